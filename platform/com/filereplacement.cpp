/*
 * Replaces a file's contents as a whole by writing a temporary file beside it and renaming that
 * file over the target. The constructor resolves the path once through trailing links into
 * target_, and Replace uses that one name for its checks, the temporary file, the rename and the
 * folder sync. Before creating its own temporary file, Replace deletes temporaries of the same
 * file that no process holds a flock on. Each writer keeps an exclusive flock on its temporary
 * file until after the rename, which is how live files are told from stale ones. Every failure
 * goes through Fail, which records the kind, the errno and a one-line text, and returns false.
 */
#include "platform/com/filereplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "platform/com/regularfile.h"

namespace com {

namespace {

constexpr int kMaxLinks = 40;  // as the system allows in one path

// Gives the directory part with no trailing slash, so callers append "/" and a name: "a/b" gives
// "a", "/b" gives "/", and "b" gives ".".
std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SysText(const char* action, const std::string& subject, int err) {
  return std::string(action) + " " + subject + ": " + std::strerror(err);
}

// Follows the links at the end of PATH; the last name need not exist.
std::string FollowLinks(const std::string& path, int& error) {
  std::string current = path;
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st {};
    // Stops at the first name that is not a link, including one lstat cannot see, so a dangling
    // link resolves to the missing file it points at.
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(current.c_str(), buf, sizeof buf);
    // readlink neither adds a NUL nor reports truncation, so a result that fills the whole buffer
    // is refused as too long.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof buf) {
      error = n < 0 ? errno : ENAMETOOLONG;
      return "";
    }
    const std::string next(buf, static_cast<std::size_t>(n));
    // A relative link target counts from the link's own folder: "/etc/x" pointing to "y" continues
    // with "/etc/y".
    current = next.front() == '/' ? next : Folder(current) + "/" + next;
  }
  error = ELOOP;
  return "";
}

// The suffix a writer gives its temporary file: "<pid>.<n>".
bool IsTemporarySuffix(std::string_view s) {
  const std::size_t dot = s.find('.');
  // Both sides of the first dot must be nonempty digits: "123.4" passes, while ".4", "123." and
  // "1.2.3" fail, because the second dot is not a digit.
  if (dot == 0 || dot == std::string_view::npos || dot + 1 == s.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (i != dot && (s[i] < '0' || s[i] > '9')) return false;
  return true;
}

// Owns one descriptor and closes it on destruction or reset; release hands it out without closing
// it.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

}  // namespace

FileReplacement::FileReplacement(const std::string& path) {
  int error = 0;
  // A path with an embedded NUL would be cut short by the system calls, so it resolves to nothing,
  // and Replace then returns false at once with this failure.
  target_ = path.find('\0') == std::string::npos ? FollowLinks(path, error) : std::string();
  if (target_.empty()) Fail(Failure::System, error ? error : ENOENT, SysText("cannot resolve", path, error ? error : ENOENT));
}

bool FileReplacement::Fail(Failure why, int error, std::string detail) {
  failure_ = why;
  error_ = error;
  detail_ = std::move(detail);
  return false;
}

void FileReplacement::RemoveStaleTemporaries() const {
  const std::string folder = Folder(target_);
  const std::string prefix = BaseName(target_) + ".tmp.";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.substr(0, prefix.size()) != prefix || !IsTemporarySuffix(name.substr(prefix.size()))) continue;
    const std::string path = folder + "/" + std::string(name);
    // O_NONBLOCK keeps the open from waiting on a FIFO that has a matching name, and O_NOFOLLOW
    // refuses a link.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    struct stat open {};
    struct stat named {};
    if (fd.get() < 0 || ::fstat(fd.get(), &open) != 0 || !S_ISREG(open.st_mode)) continue;
    // Held by a writer that is still at work: not stale.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // Unlinks only while the name still points at the locked inode; if the name was renamed or
    // replaced after the open, the file is left alone.
    if (::lstat(path.c_str(), &named) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino)
      ::unlink(path.c_str());
  }
  ::closedir(dir);
}

bool FileReplacement::Replace(std::string_view text) {
  if (target_.empty()) return false;
  failure_ = Failure::None;
  error_ = 0;
  detail_.clear();
  struct stat st {};
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  // A missing target is allowed, because the rename creates it.
  if (!exists && errno != ENOENT) return Fail(Failure::System, errno, SysText("cannot look at", target_, errno));
  if (exists && !S_ISREG(st.st_mode)) return Fail(Failure::NotRegular, 0, target_ + ": not a regular file");
  // The mode-bit test refuses a file marked read-only even for a user whom access would let write,
  // such as root.
  if (exists && ((st.st_mode & 0222) == 0 || ::access(target_.c_str(), W_OK) != 0))
    return Fail(Failure::ReadOnly, EACCES, target_ + ": the file is read-only");

  RemoveStaleTemporaries();

  // A new temporary file, locked by this writer until it is renamed, so that
  // no other writer takes it for stale.
  static std::atomic<unsigned> counter{0};
  std::string temp;
  Fd fd;
  // Up to 100 names are tried. A taken name (EEXIST) or a file that was lost right after creation
  // moves on to the next counter value.
  for (int attempt = 0; attempt < 100 && fd.get() < 0; ++attempt) {
    temp = target_ + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    fd.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (fd.get() < 0) {
      if (errno == EEXIST) continue;
      return Fail(Failure::System, errno, SysText("cannot create", temp, errno));
    }
    // Another writer that found it unlocked in between removes it: take another.
    struct stat own {};
    // An st_nlink of 0 means another writer's sweep unlinked the file between its creation and
    // this flock, so the descriptor is closed and the loop tries again.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(fd.get(), &own) != 0 || own.st_nlink == 0) fd.reset(-1);
  }
  if (fd.get() < 0) return Fail(Failure::System, EEXIST, "cannot create a temporary file next to " + target_);
  auto fail = [&](const char* action) {
    const int err = errno;
    ::unlink(temp.c_str());
    return Fail(Failure::System, err, SysText(action, temp, err));
  };
  // A new file gets 0666 minus the umask; an existing file's permission bits, setuid, setgid and
  // sticky included, are copied.
  if (exists && ::fchmod(fd.get(), st.st_mode & 07777) != 0) return fail("cannot set the permissions of");
  if (!WriteAll(fd.get(), text)) return fail("cannot write");
  if (::fsync(fd.get()) != 0) return fail("cannot sync");
  if (::rename(temp.c_str(), target_.c_str()) != 0) return fail("cannot rename into place");
  // Closed only now: the lock stays until the name is gone.
  if (::close(fd.release()) != 0) return Fail(Failure::System, errno, SysText("cannot close", target_, errno));
  // Syncing the folder makes the rename durable. If the folder cannot be opened or synced, that is
  // ignored and Replace still succeeds.
  Fd folder(::open(Folder(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
  return true;
}

}  // namespace com
