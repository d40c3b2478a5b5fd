// Files for the tests of the routines that read, write and replace them: a
// file's whole text read and written, and a writer killed halfway.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A writer killed halfway through replacing a file: a child process creates
// its temporary file beside FILE as the replace routine names it, takes the
// lock a live writer holds on it, writes the first BYTES and is killed with
// SIGKILL, leaving the temporary file behind. Answers the file's name.
inline std::string LeaveKilledWritersTemporaryFile(const std::string& file, std::string_view bytes) {
  const pid_t child = fork();
  EXPECT_GE(child, 0);
  if (child == 0) {
    const std::string temp = file + ".tmp." + std::to_string(getpid()) + ".0";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0 ||
        ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      _exit(1);
    }
    ::raise(SIGKILL);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  return file + ".tmp." + std::to_string(child) + ".0";
}
