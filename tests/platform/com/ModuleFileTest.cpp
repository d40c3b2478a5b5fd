// A module named as on the home platform: its Linux file name, and finding it
// in a directory under either name.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/com/modulefile.h"

namespace com {
namespace {

namespace fs = std::filesystem;

TEST(ModuleFileTest, HomePlatformModuleNames) {
  struct Row {
    const char* name;
    const char* expected;
  } rows[] = {
      {"Corvatin.ocx", "libcorvatin.so"},
      {"Zelvani.dll", "libzelvani.so"},
      {"TOOL.EXE", "libtool.so"},
      {"libx.so", "libx.so"},
      {".dll", ".dll"},  // no name before the extension
      {"Quelm.pkd", "Quelm.pkd"},
  };
  for (const Row& r : rows) EXPECT_EQ(LinuxModuleName(r.name), r.expected) << r.name;
}

TEST(ModuleFileTest, FoundInADirectoryUnderEitherNameAsARegularFileOnly) {
  std::string pattern = (fs::temp_directory_path() / "modulefile-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  std::ofstream(dir / "libsample.so") << "x";
  std::ofstream(dir / "Both.dll") << "x";
  std::ofstream(dir / "libboth.so") << "x";
  fs::create_directory(dir / "libfolder.so");
  ASSERT_EQ(mkfifo((dir / "libpipe.so").c_str(), 0600), 0);
  struct Row {
    const char* name;
    const char* found;  // null: none
  } rows[] = {
      {"Sample.ocx", "libsample.so"},  // under its Linux name
      {"libsample.so", "libsample.so"},
      {"Both.dll", "Both.dll"},  // the name as given comes first
      {"Folder.dll", nullptr},   // a directory
      {"Pipe.dll", nullptr},     // a FIFO is never opened
      {"Missing.ocx", nullptr},
      {"sub/Sample.ocx", nullptr},  // a path is not a name
  };
  for (const Row& r : rows) {
    const auto path = FindModuleFileIn(dir.string(), r.name);
    if (r.found) {
      EXPECT_EQ(path, (dir / r.found).string()) << r.name;
    } else {
      EXPECT_EQ(path, std::nullopt) << r.name;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace com
