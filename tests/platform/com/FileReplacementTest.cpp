/*
 * Checks com::FileReplacement, which replaces a file's whole content, by giving each test a fresh
 * temporary directory with data.txt in it, calling Replace and then checking the text, the
 * permissions, the links and the names left in the directory. Failures are checked through Why()
 * and a word of Detail(), and calls that could wait on a FIFO run under bounded_call::WithinBound.
 * The stale-temporary test relies on the name FILE.tmp.PID.N and on a live writer holding flock on
 * its temporary, as LeaveKilledWritersTemporaryFile sets up.
 */
#include "platform/com/filereplacement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/BoundedCall.h"
#include "tests/platform/TestFiles.h"

namespace {

namespace fs = std::filesystem;

class FileReplacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern string itself becomes the new
    // directory's path; it must be writable, hence data().
    std::string pattern = (fs::temp_directory_path() / "file-replacement-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    file_ = dir_ + "/data.txt";
  }
  void TearDown() override {
    std::error_code ignored;
    // Errors are ignored so that a directory holding a FIFO, a link loop or a read-only file still
    // goes; tests also call TearDown themselves to start over.
    fs::remove_all(dir_, ignored);
  }
  // Sorted so that tests compare against a fixed list whatever order the directory yields.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_, file_;
};

TEST_F(FileReplacementTest, ReplacesTheWholeFileKeepingItsPermissions) {
  WriteAll(file_, "old text that is longer");
  ASSERT_EQ(::chmod(file_.c_str(), 0640), 0);
  std::ifstream reader(file_, std::ios::binary);  // opened before: keeps seeing the old file whole
  com::FileReplacement replacement(file_);
  ASSERT_TRUE(replacement.Replace("new")) << replacement.Detail();
  std::ostringstream old;
  old << reader.rdbuf();
  EXPECT_EQ(old.str(), "old text that is longer");
  EXPECT_EQ(ReadAll(file_), "new");
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  // The mask 07777 also keeps the setuid, setgid and sticky bits, so a stray one would show here
  // too.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // No temporary file is left beside the replaced file.
  EXPECT_EQ(Entries(), std::vector<std::string>{"data.txt"});
}

TEST_F(FileReplacementTest, WhatMayNotBeWrittenIsRefusedAndLeftAlone) {
  struct Row {
    const char* name;
    std::function<void(const std::string&)> make;
    com::FileReplacement::Failure why;
    const char* detail;
  };
  // Each row makes one kind of path that Replace must refuse, with the failure it should report
  // and a word its detail must contain; in the last row the two links name each other, so
  // resolving never reaches a file.
  const Row rows[] = {
      {"read-only file",
       [](const std::string& p) {
         WriteAll(p, "kept");
         ::chmod(p.c_str(), 0444);
       },
       com::FileReplacement::Failure::ReadOnly, "read-only"},
      {"folder", [](const std::string& p) { fs::create_directory(p); }, com::FileReplacement::Failure::NotRegular,
       "not a regular file"},
      {"FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, com::FileReplacement::Failure::NotRegular,
       "not a regular file"},
      {"loop of links",
       [](const std::string& p) {
         ::symlink((p + ".b").c_str(), p.c_str());
         ::symlink(p.c_str(), (p + ".b").c_str());
       },
       com::FileReplacement::Failure::System, "resolve"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // TearDown then SetUp gives each row a fresh, empty directory, so what one row made cannot
    // reach the next.
    TearDown();
    SetUp();
    row.make(file_);
    const std::vector<std::string> before = Entries();
    bounded_call::WithinBound(
        [&] {
          com::FileReplacement replacement(file_);
          EXPECT_FALSE(replacement.Replace("new"));
          EXPECT_EQ(replacement.Why(), row.why);
          EXPECT_NE(replacement.Detail().find(row.detail), std::string::npos) << replacement.Detail();
        },
        [&] {
          // Opening for reading and writing without blocking gives a FIFO both ends, which on
          // Linux releases any open of it that waits for a peer; for the other rows the open fails
          // or just opens and closes.
          const int fd = ::open(file_.c_str(), O_RDWR | O_NONBLOCK);
          if (fd >= 0) ::close(fd);
        });
    EXPECT_EQ(Entries(), before) << "nothing is left beside it";
    if (std::string(row.name) == "read-only file") {
      EXPECT_EQ(ReadAll(file_), "kept");
    }
  }
}

// Links are followed to the file itself, also to one that does not exist
// yet; the links stay.
TEST_F(FileReplacementTest, AChainOfLinksLeadsToTheFileItself) {
  fs::create_directory(dir_ + "/real");
  const std::string target = dir_ + "/real/data.txt";
  ASSERT_EQ(::symlink("real/data.txt", (dir_ + "/second").c_str()), 0);  // relative to its folder
  ASSERT_EQ(::symlink((dir_ + "/second").c_str(), file_.c_str()), 0);
  com::FileReplacement replacement(file_);
  // The relative target real/data.txt is resolved against the directory of the link second, not
  // the working directory.
  EXPECT_EQ(replacement.Target(), dir_ + "/real/data.txt");
  ASSERT_TRUE(replacement.Replace("first")) << replacement.Detail();
  EXPECT_EQ(ReadAll(target), "first");
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_TRUE(fs::is_symlink(dir_ + "/second"));
  // Now that the file exists, a second replacement must still go through both links rather than
  // replace the link file_ itself.
  ASSERT_TRUE(com::FileReplacement(file_).Replace("second"));
  EXPECT_EQ(ReadAll(file_), "second");
  // Only the file is in real, so no temporary was left beside the target either.
  EXPECT_EQ(fs::directory_iterator(dir_ + "/real")->path().filename(), "data.txt");
}

// Temporary files of killed writers go; those of writers still at work, and
// files that only look alike, stay.
TEST_F(FileReplacementTest, StaleTemporaryFilesOfTheSameFileAreRemoved) {
  WriteAll(file_, "old");
  // The child died holding the lock on this temporary, so that lock went with it and the file
  // counts as stale.
  const std::string killed = LeaveKilledWritersTemporaryFile(file_, "ha");
  ASSERT_TRUE(std::filesystem::exists(killed));
  // Fits the name scheme, but nobody has ever locked it, so it counts as stale too.
  WriteAll(file_ + ".tmp.7.3", "left by a writer killed before it took its lock");
  const std::string busy = file_ + ".tmp.1.1";
  WriteAll(busy, "being written");
  // This process holds the lock, as a writer still at work would, so the file must stay.
  const int held = ::open(busy.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  WriteAll(file_ + ".tmp.notes", "mine");
  WriteAll(dir_ + "/other.txt.tmp.1.2", "another file's");
  // A link whose name fits the scheme; the expected list below shows it is kept.
  ASSERT_EQ(::symlink(file_.c_str(), (file_ + ".tmp.2.2").c_str()), 0);

  ASSERT_TRUE(com::FileReplacement(file_).Replace("new"));
  ::close(held);
  // The killed writer's file and data.txt.tmp.7.3 are gone; the locked one, the link, the one with
  // a non-numeric suffix and the other file's temporary remain.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"data.txt", "data.txt.tmp.1.1", "data.txt.tmp.2.2",
                                                 "data.txt.tmp.notes", "other.txt.tmp.1.2"}));
  EXPECT_EQ(ReadAll(file_), "new");
}

}  // namespace
