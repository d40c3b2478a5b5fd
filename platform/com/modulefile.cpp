/*
 * Maps home-platform module names to Linux file names and searches for module files. A name
 * containing '/' is only checked as a regular file. A bare name is expanded by NamesOf into itself
 * plus its Linux alias and matched first against modules already loaded in the process. It is then
 * probed by FindModuleFileIn in the program's directory, the current directory, SystemDirectory
 * and each LD_LIBRARY_PATH entry, and the first regular file found wins.
 */
#include "platform/com/modulefile.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/com/regularfile.h"

namespace com {

namespace {

std::string BaseName(const std::string& path) {
  auto p = path.rfind('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

std::string DirName(const std::string& path) {
  auto p = path.rfind('/');
  return p == std::string::npos ? std::string(".") : p == 0 ? std::string("/") : path.substr(0, p);
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A loaded module whose file's base name is one of `names`.
std::optional<std::string> LoadedModule(const std::vector<std::string>& names) {
  struct Search {
    const std::vector<std::string>* names;
    std::optional<std::string> found;
  } search{&names, std::nullopt};
  // The callback returns 1 to stop the walk at the first match; the main program's entry has an
  // empty name and is skipped.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto* s = static_cast<Search*>(data);
        if (!info->dlpi_name || !*info->dlpi_name) return 0;
        const std::string path = info->dlpi_name;
        for (const std::string& n : *s->names) {
          // A loaded module counts only if its recorded path still names a regular file.
          if (BaseName(path) == n && RegularFile::IsRegular(path)) {
            s->found = path;
            return 1;
          }
        }
        return 0;
      },
      &search);
  return search.found;
}

std::string ProgramDirectory() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  // Gives an empty string when the link cannot be read; FindModuleFileIn then skips that empty
  // directory.
  if (n <= 0) return {};
  return DirName(std::string(buf, static_cast<size_t>(n)));
}

std::vector<std::string> NamesOf(const std::string& name) {
  std::vector<std::string> names{name};
  // No alias is added when LinuxModuleName keeps the name, so "libfoo.so" is probed once.
  if (std::string alias = LinuxModuleName(name); alias != name) names.push_back(alias);
  return names;
}

}  // namespace

std::string SystemDirectory() {
  std::string dir;
  if (const char* p = std::getenv("PLATFORM_SYSTEM_DIR"); p && *p) {
    dir = p;
  } else if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') {
    dir = std::string(x) + "/platform/system";
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    dir = std::string(h) + "/.local/share/platform/system";
  }
  // "/a/b/" and "/a/b" name the same directory; the answer never ends in '/'
  // (a file name is appended after a separator), except the root itself.
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string LinuxModuleName(const std::string& name) {
  const std::string lower = Lower(name);
  for (const char* ext : {".dll", ".ocx", ".exe"}) {
    const std::size_t n = std::strlen(ext);
    // The extension must follow a stem: ".dll" alone is kept, while "Foo.DLL" matches on the
    // lowered copy and gives "libfoo.so".
    if (lower.size() > n && lower.compare(lower.size() - n, n, ext) == 0)
      return "lib" + lower.substr(0, lower.size() - n) + ".so";
  }
  // Unmatched names come back in their original case.
  return name;
}

std::optional<std::string> FindModuleFile(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (RegularFile::IsRegular(name)) return name;
    return std::nullopt;
  }
  const std::vector<std::string> names = NamesOf(name);
  if (auto loaded = LoadedModule(names)) return loaded;
  std::vector<std::string> dirs{ProgramDirectory(), ".", SystemDirectory()};
  if (const char* p = std::getenv("LD_LIBRARY_PATH"); p && *p) {
    std::string all = p;
    std::size_t start = 0;
    // Using <= keeps empty entries, a trailing one included: "a::b:" gives "a", "", "b" and "".
    // FindModuleFileIn then drops the empty ones.
    while (start <= all.size()) {
      std::size_t end = all.find(':', start);
      if (end == std::string::npos) end = all.size();
      dirs.push_back(all.substr(start, end - start));
      start = end + 1;
    }
  }
  for (const std::string& dir : dirs) {
    if (auto path = FindModuleFileIn(dir, name)) return path;
  }
  return std::nullopt;
}

std::optional<std::string> FindModuleFileIn(const std::string& dir, const std::string& name) {
  // A name containing '/' is refused, so the result always lies directly in DIR.
  if (dir.empty() || name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  for (const std::string& n : NamesOf(name)) {
    const std::string path = dir + "/" + n;
    if (RegularFile::IsRegular(path)) return path;
  }
  return std::nullopt;
}

}  // namespace com
