/*
 * Exercises the file-backed registry: values set through registry::Transaction or the RegXxxA
 * handle calls are written to a readable text file named by the PLATFORM_REGISTRY variable and
 * read back through registry::GetValue, Values and SubKeys. The fixture points that variable at a
 * fresh path in a directory that does not exist yet, and registry::ResetCacheForTests is called
 * wherever a read must start from the file rather than from what the process holds. Later tests
 * fork processes that write at once, hold the writer lock beside the file, or die halfway through
 * a write, checking that no update is lost, that a held lock makes writers give up within bounds
 * while readers go on, and that damaged, unreadable or read-only files are refused and left as
 * they were.
 */
#include "platform/com/registry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/com/activation.h"
#include "tests/platform/BoundedCall.h"
#include "tests/platform/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// Commits a transaction of one value and answers its HRESULT: S_OK, or one of the read and write
// failure codes.
HRESULT Set(const std::string& key, const std::string& name, const std::string& value) {
  registry::Transaction t;
  t.SetValue(key, name, value);
  return t.Commit();
}

LSTATUS SetSz(HKEY key, const char* name, const char* value) {
  // The length passed counts the terminating NUL, as REG_SZ data carries it.
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), std::strlen(value) + 1);
}

// Sorted names, so that comparisons do not depend on the order the directory yields.
std::vector<std::string> DirEntries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets its own registry file, in a directory that does not exist yet.
class RegistryTest : public ::testing::Test {
 protected:
  // dir_ is only a name here: the first write has to create it, and reads must not.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "registry-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    dir_ = root_ + "/config";
    file_ = dir_ + "/registry.reg";
    Use(file_);
  }
  void TearDown() override {
    // The variable and the cache are process-wide, so both are cleared or the next test would
    // start with this test's file and contents.
    unsetenv("PLATFORM_REGISTRY");
    registry::ResetCacheForTests();
    fs::remove_all(root_);
  }
  // Points the registry at path and drops whatever was loaded from the previous file.
  static void Use(const std::string& path) {
    setenv("PLATFORM_REGISTRY", path.c_str(), 1);
    registry::ResetCacheForTests();
  }
  // Writes the file directly, past the registry, to give it hand-made or damaged content.
  void WriteRegistry(const std::string& text) {
    fs::create_directories(dir_);
    WriteAll(file_, text);
  }

  std::string root_, dir_, file_;
};

TEST_F(RegistryTest, MissingFileIsAnEmptyRegistry) {
  // A missing file reads as empty and reports no load error.
  EXPECT_EQ(registry::GetValue("HKCR\\CLSID"), std::nullopt);
  EXPECT_EQ(registry::LastLoadError(), "");
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  char name[16];
  DWORD size = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(HKEY_LOCAL_MACHINE, 0, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  EXPECT_FALSE(fs::exists(file_)) << "reading must not create the file";
}

TEST_F(RegistryTest, ValuesRoundTripThroughTheReadableFile) {
  registry::Transaction t;
  t.SetValue("HKCR\\CLSID\\{00000001-0000-0000-C000-000000000046}", "", "Zelvani.Doc");
  t.SetValue("HKEY_CLASSES_ROOT\\CLSID\\{00000001-0000-0000-C000-000000000046}\\InprocServer32", "", "/lib/z.so");
  t.SetValue("HKCR\\CLSID\\{00000001-0000-0000-C000-000000000046}\\InprocServer32", "ThreadingModel", "Both");
  t.CreateKey("HKCU\\Software\\Empty");
  t.SetValue("HKLM\\Zeta", "x", "1");
  t.SetValue("HKLM\\Alpha", "x", "2");
  std::string error;
  ASSERT_EQ(t.Commit(&error), S_OK) << error;

  // Keys appear in the order they were first made (Zeta before Alpha, not sorted), with the
  // missing parents HKEY_CLASSES_ROOT\CLSID and HKEY_CURRENT_USER\Software written as empty
  // sections, short root names spelt out, the default value as @, and a blank line before each
  // section after the first.
  EXPECT_EQ(ReadAll(file_),
            "[HKEY_CLASSES_ROOT\\CLSID]\n"
            "\n[HKEY_CLASSES_ROOT\\CLSID\\{00000001-0000-0000-C000-000000000046}]\n"
            "@=\"Zelvani.Doc\"\n"
            "\n[HKEY_CLASSES_ROOT\\CLSID\\{00000001-0000-0000-C000-000000000046}\\InprocServer32]\n"
            "@=\"/lib/z.so\"\n"
            "\"ThreadingModel\"=\"Both\"\n"
            "\n[HKEY_CURRENT_USER\\Software]\n"
            "\n[HKEY_CURRENT_USER\\Software\\Empty]\n"
            "\n[HKEY_LOCAL_MACHINE\\Zeta]\n"
            "\"x\"=\"1\"\n"
            "\n[HKEY_LOCAL_MACHINE\\Alpha]\n"
            "\"x\"=\"2\"\n");

  // Dropping the cache makes the reads below parse the file just written.
  registry::ResetCacheForTests();
  const std::string server = "HKCR\\CLSID\\{00000001-0000-0000-C000-000000000046}\\InprocServer32";
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(registry::Values(server), (Pairs{{"", "/lib/z.so"}, {"ThreadingModel", "Both"}}));
  // Subkeys come back in creation order too, not sorted.
  EXPECT_EQ(registry::SubKeys("HKEY_LOCAL_MACHINE"), (std::vector<std::string>{"Zeta", "Alpha"}));
  EXPECT_EQ(registry::SubKeys("HKCU\\Software"), std::vector<std::string>{"Empty"});
  EXPECT_EQ(registry::GetValue("HKCR\\CLSID\\{00000001-0000-0000-C000-000000000046}"), "Zelvani.Doc");
}

TEST_F(RegistryTest, EscapesSurviveWritingAndReading) {
  // The name holds a quote, a backslash and an equals sign; the value holds quotes, backslashes, a
  // newline, a carriage return and two bytes above 0x7F.
  const std::string name = "a\"b\\c=d";
  const std::string value = "C:\\dir\\\"q\"\nline2\r\x8a\x9e";
  ASSERT_EQ(Set("HKCU\\K", name, value), S_OK);
  // In the file quotes and backslashes are escaped with a backslash, newline and carriage return
  // become \n and \r, and the high bytes are written as they are.
  EXPECT_NE(ReadAll(file_).find("\n\"a\\\"b\\\\c=d\"=\"C:\\\\dir\\\\\\\"q\\\"\\nline2\\r\x8a\x9e\"\n"),
            std::string::npos)
      << ReadAll(file_);
  registry::ResetCacheForTests();
  EXPECT_EQ(registry::GetValue("HKCU\\K", name), value);

  // A hand-edited file: CRLF line ends, comments, blanks around '=', short root names.
  WriteRegistry("; edited by hand\r\n[HKCU\\Hand]\r\n  @ = \"x\\ny\"\r\n\r\n\"n\"=\"\"\r\n");
  registry::ResetCacheForTests();
  // The short root name in the section header and the blanks around @ are accepted, and the escape
  // \n in the value decodes to a newline.
  EXPECT_EQ(registry::GetValue("HKEY_CURRENT_USER\\Hand"), "x\ny");
  EXPECT_EQ(registry::GetValue("HKCU\\Hand", "n"), "");
}

TEST_F(RegistryTest, NamesAreCaseInsensitiveAndKeepTheirFirstSpelling) {
  ASSERT_EQ(Set("HKCU\\Software\\MyApp", "Colour", "red"), S_OK);
  // The second Set finds the existing key and value despite their different case and replaces the
  // value, while the spellings MyApp and Colour stay as first written.
  ASSERT_EQ(Set("hkcu\\SOFTWARE\\myapp", "COLOUR", "blue"), S_OK);
  ASSERT_EQ(Set("HKEY_current_user\\software\\MYAPP\\Sub", "", "x"), S_OK);
  registry::ResetCacheForTests();
  EXPECT_EQ(registry::GetValue("HKCU\\software\\MYAPP", "colour"), "blue");
  EXPECT_EQ(registry::SubKeys("HKCU"), std::vector<std::string>{"Software"});
  EXPECT_EQ(registry::SubKeys("HKCU\\Software"), std::vector<std::string>{"MyApp"});
  EXPECT_EQ(registry::Values("HKCU\\Software\\MyApp").at(0).first, "Colour");
  // Only ASCII letters fold: these Windows-1250 letters are Á and á.
  ASSERT_EQ(Set("HKCU\\\xC1", "", "upper"), S_OK);
  // The two bytes do not fold to each other, so this names another key, never written.
  EXPECT_EQ(registry::GetValue("HKCU\\\xE1"), std::nullopt);
}

TEST_F(RegistryTest, CreateSetAndQueryThroughHandles) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Vendor\\App", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, &disposition),
            ERROR_SUCCESS);
  // Creating the key writes its section to the file at once, before any value is set.
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  EXPECT_NE(ReadAll(file_).find("[HKEY_LOCAL_MACHINE\\Software\\Vendor\\App]"), std::string::npos);
  EXPECT_EQ(registry::SubKeys("HKLM\\Software"), std::vector<std::string>{"Vendor"});
  HKEY again = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "software\\vendor\\app", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &again, &disposition),
            ERROR_SUCCESS);
  // A differently cased path opens the same key and is reported as opened, not created.
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);

  // A null name sets the key's default value.
  ASSERT_EQ(SetSz(key, "Path", "C:\\x"), ERROR_SUCCESS);
  ASSERT_EQ(SetSz(key, nullptr, "default"), ERROR_SUCCESS);
  DWORD dword = 7;
  // Only string data is accepted; type 4 is refused, and Path keeps its string.
  EXPECT_EQ(RegSetValueExA(key, "Path", 0, 4 /* REG_DWORD */, reinterpret_cast<BYTE*>(&dword), 4),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(registry::GetValue("HKLM\\Software\\Vendor\\App", "Path"), "C:\\x");  // no trailing NUL kept
  EXPECT_EQ(registry::GetValue("HKLM\\Software\\Vendor\\App"), "default");

  registry::ResetCacheForTests();  // the handle outlives the cache
  DWORD type = 0, size = 0;
  // A null buffer asks for type and size only; 5 is the four characters of C:\x plus the NUL the
  // query adds back, and the name matches despite its case.
  ASSERT_EQ(RegQueryValueExA(key, "PATH", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 5u);
  char buf[8] = {};
  size = 4;
  // A buffer of 4 is one byte short: the call fails with ERROR_MORE_DATA and writes the size it
  // needs back.
  EXPECT_EQ(RegQueryValueExA(key, "Path", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 5u);
  size = 5;
  ASSERT_EQ(RegQueryValueExA(key, "Path", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "C:\\x");
  EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);

  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // A handle closes once; closing it again finds it unknown.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, EnumeratesKeysAndValuesInOrder) {
  registry::Transaction t;
  // alpha is made between Beta and Gamma so that creation order differs from alphabetical order.
  for (const char* name : {"Beta", "alpha", "Gamma"}) t.CreateKey(std::string("HKCU\\E\\") + name);
  t.SetValue("HKCU\\E", "Two", "2");
  t.SetValue("HKCU\\E", "", "default");
  ASSERT_EQ(t.Commit(), S_OK);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "E", 0, KEY_READ, &key), ERROR_SUCCESS);

  char name[16];
  std::vector<std::string> keys;
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof name;
    LSTATUS status = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(status, ERROR_SUCCESS);
    // On success size is the name's length without its NUL.
    EXPECT_EQ(size, std::strlen(name));
    keys.push_back(name);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"Beta", "alpha", "Gamma"}));
  DWORD small = 4;  // "Beta" needs 5 with its NUL
  EXPECT_EQ(RegEnumKeyExA(key, 0, name, &small, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  DWORD nameSize = sizeof name, type = 0, dataSize = 0;
  BYTE data[16];
  // Value 0 is Two, the first one set; its data size 2 is the text 2 with its NUL.
  ASSERT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, &type, nullptr, &dataSize), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Two");
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(dataSize, 2u);
  nameSize = sizeof name;
  dataSize = 3;
  // Value 1 is the default value, set after Two; a 3-byte buffer fails and reports 8, the seven
  // letters of default plus the NUL.
  EXPECT_EQ(RegEnumValueA(key, 1, name, &nameSize, nullptr, nullptr, data, &dataSize), ERROR_MORE_DATA);
  EXPECT_EQ(dataSize, 8u);
  nameSize = sizeof name;
  dataSize = sizeof data;
  ASSERT_EQ(RegEnumValueA(key, 1, name, &nameSize, nullptr, nullptr, data, &dataSize), ERROR_SUCCESS);
  // The default value enumerates under an empty name of length 0.
  EXPECT_EQ(nameSize, 0u);
  EXPECT_STREQ(reinterpret_cast<char*>(data), "default");
  nameSize = sizeof name;
  EXPECT_EQ(RegEnumValueA(key, 2, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);
}

TEST_F(RegistryTest, DeletesKeysTreesAndValues) {
  registry::Transaction t;
  t.SetValue("HKCU\\T\\A\\B", "v", "1");
  t.SetValue("HKCU\\T\\C", "v", "2");
  t.SetValue("HKCU\\T", "w", "3");
  ASSERT_EQ(t.Commit(), S_OK);
  HKEY deep = nullptr, top = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "T\\A\\B", 0, KEY_ALL_ACCESS, &deep), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "T", 0, KEY_ALL_ACCESS, &top), ERROR_SUCCESS);

  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "T\\A"), ERROR_ACCESS_DENIED) << "it has a subkey";
  // The lowercase path still matches, and the tree delete removes A together with B below it.
  ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "t\\a"), ERROR_SUCCESS);
  // Deleting the same tree again finds nothing, so the first delete really removed it.
  EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "T\\A"), ERROR_FILE_NOT_FOUND);
  registry::ResetCacheForTests();
  EXPECT_EQ(registry::SubKeys("HKCU\\T"), std::vector<std::string>{"C"});

  // A handle to the deleted key finds nothing and does not bring the key back.
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(deep, "v", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(SetSz(deep, "v", "again"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(registry::SubKeys("HKCU\\T"), std::vector<std::string>{"C"});

  EXPECT_EQ(RegDeleteValueA(top, "missing"), ERROR_FILE_NOT_FOUND);
  // Value names match regardless of case here too.
  EXPECT_EQ(RegDeleteValueA(top, "W"), ERROR_SUCCESS);
  EXPECT_EQ(registry::GetValue("HKCU\\T", "w"), std::nullopt);

  ASSERT_EQ(RegDeleteTreeA(top, nullptr), ERROR_SUCCESS);  // contents only
  EXPECT_TRUE(registry::SubKeys("HKCU\\T").empty());
  EXPECT_EQ(registry::SubKeys("HKCU"), std::vector<std::string>{"T"});
  // With its contents gone, T itself can now be deleted with RegDeleteKeyA.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "T"), ERROR_SUCCESS);
  EXPECT_TRUE(registry::SubKeys("HKCU").empty());
  RegCloseKey(deep);
  RegCloseKey(top);
}

TEST_F(RegistryTest, DamagedFileIsRefusedAndNeverOverwritten) {
  const std::string damaged = "[HKEY_CURRENT_USER\\K]\n\"a\"=\"1\"\n\"b\"=unquoted\n";
  WriteRegistry(damaged);
  EXPECT_EQ(registry::GetValue("HKCU\\K", "a"), std::nullopt);
  // The load error names both the file and the line that failed.
  EXPECT_NE(registry::LastLoadError().find("registry file " + file_ + " line 3: "), std::string::npos)
      << registry::LastLoadError();
  HKEY key = nullptr;
  // While the file stays damaged, handle calls report ERROR_BADDB, for opening, creating and
  // setting alike.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "K", 0, KEY_READ, &key), ERROR_BADDB);
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "New", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_BADDB);
  EXPECT_EQ(SetSz(HKEY_CURRENT_USER, "x", "y"), ERROR_BADDB);
  registry::Transaction t;
  t.SetValue("HKCU\\K", "a", "2");
  std::string error;
  // The commit is refused as a read failure and its error carries the failing line; the damaged
  // file is then checked byte for byte.
  EXPECT_EQ(t.Commit(&error), REGDB_E_READREGDB);
  EXPECT_NE(error.find("line 3"), std::string::npos) << error;
  EXPECT_EQ(ReadAll(file_), damaged);
  // Only registry.reg.lock sits beside the file; no temporary file is left.
  EXPECT_EQ(DirEntries(dir_), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));

  // Once repaired by hand, the file is read again.
  WriteRegistry("[HKEY_CURRENT_USER\\K]\n\"a\"=\"fixed\"\n");
  // No cache reset here: the registry notices on its own that the file has changed.
  EXPECT_EQ(registry::GetValue("HKCU\\K", "a"), "fixed");
  EXPECT_EQ(registry::LastLoadError(), "");
}

TEST_F(RegistryTest, RejectsEachKindOfBrokenLine) {
  // Each text is broken one way: a value before any section, an unknown root, a section header
  // without its closing bracket, an unterminated string, the unknown escape \q, a missing '=',
  // text after the value, and an unquoted name.
  const char* broken[] = {
      "\"a\"=\"value before any key\"",  "[HKEY_NOWHERE\\K]",        "[HKEY_CURRENT_USER\\K",
      "[HKCU\\K]\n\"a\"=\"unterminated", "[HKCU\\K]\n\"a\"=\"\\q\"", "[HKCU\\K]\n\"a\" \"b\"",
      "[HKCU\\K]\n\"a\"=\"b\" trailing", "[HKCU\\K]\nplain=\"b\"",
  };
  for (const char* text : broken) {
    SCOPED_TRACE(text);
    // The leading comment line keeps the broken text off the file's first line.
    WriteRegistry(std::string("; first line\n") + text + "\n");
    registry::ResetCacheForTests();
    // A refused file reads as empty, with the line it failed at in the load error.
    EXPECT_TRUE(registry::SubKeys("HKCU").empty());
    std::string error = registry::LastLoadError();
    EXPECT_NE(error.find(" line "), std::string::npos) << error;
  }
}

TEST_F(RegistryTest, UnreadableFileIsRefused) {
  fs::create_directories(file_);  // a directory where the file should be: read() fails even for root
  EXPECT_EQ(registry::GetValue("HKCU\\K"), std::nullopt);
  EXPECT_NE(registry::LastLoadError().find(file_), std::string::npos);
  HKEY key = nullptr;
  // Opening even an empty subkey path reports ERROR_CANTREAD, unlike the ERROR_BADDB of a file
  // that was read but is damaged.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "", 0, KEY_READ, &key), ERROR_CANTREAD);
  EXPECT_EQ(Set("HKCU\\K", "a", "1"), REGDB_E_READREGDB);
  // The failed write did not put a file in the directory's place.
  EXPECT_TRUE(fs::is_directory(file_));
}

// A FIFO where the file should be is refused as unreadable without being
// opened for reading, which would wait for a writer for good: every reader of
// the registry fails at once with a read error, and nothing replaces it.
TEST_F(RegistryTest, AFifoInPlaceOfTheFileIsRefusedWithoutBlocking) {
  fs::create_directories(dir_);
  bounded_call::Fifo fifo(file_);
  HKEY key = nullptr;
  CLSID clsid{};
  IUnknown* object = nullptr;
  // Each row is one route into the registry with the code it must fail with: the handle calls give
  // ERROR_CANTREAD, the transaction and the class lookups REGDB_E_READREGDB, and the GetValue row
  // maps a missing value to ERROR_CANTREAD itself.
  struct Row {
    const char* what;
    std::function<long()> call;
    long expected;
  } rows[] = {
      {"opening a key", [&] { return RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &key); }, ERROR_CANTREAD},
      {"creating a key",
       [&] { return RegCreateKeyExA(HKEY_CURRENT_USER, "K", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr); },
       ERROR_CANTREAD},
      {"setting a value", [&] { return SetSz(HKEY_CURRENT_USER, "a", "1"); }, ERROR_CANTREAD},
      {"a transaction", [&] { return Set("HKCU\\K", "a", "1"); }, REGDB_E_READREGDB},
      {"a value read", [&] { return registry::GetValue("HKCR\\CLSID") ? 0L : ERROR_CANTREAD; }, ERROR_CANTREAD},
      {"a class by its program identifier", [&] { return CLSIDFromProgID(u"Some.Class", &clsid); }, REGDB_E_READREGDB},
      {"an object of a class", [&] {
         // The class identifier is made up; the call must fail with the read error, and no object
         // may be handed out.
         return CoCreateInstance(MakeGuid("{00000000-1111-2222-3333-444444444444}"), nullptr, CLSCTX_INPROC_SERVER,
                                 IUnknown::Iid, reinterpret_cast<void**>(&object));
       },
       REGDB_E_READREGDB},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    registry::ResetCacheForTests();  // each call is the first to read the file
    long result = 0;
    bounded_call::WithinBound([&] { result = r.call(); }, [&] { fifo.Unblock(); });
    EXPECT_EQ(result, r.expected);
  }
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(object, nullptr);
  // The load error gives the reason the FIFO is refused.
  EXPECT_NE(registry::LastLoadError().find("not a regular file"), std::string::npos) << registry::LastLoadError();
  struct stat st {};
  ASSERT_EQ(lstat(file_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is still in place";
}

TEST_F(RegistryTest, FileWithoutReadPermissionIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads files regardless of their permissions";
  ASSERT_EQ(Set("HKCU\\K", "a", "1"), S_OK);
  const std::string before = ReadAll(file_);
  // Mode 0 makes the file unreadable to this user, so both the read and the write below are
  // refused.
  ASSERT_EQ(chmod(file_.c_str(), 0), 0);
  EXPECT_EQ(registry::GetValue("HKCU\\K", "a"), std::nullopt);
  EXPECT_EQ(Set("HKCU\\K", "a", "2"), REGDB_E_READREGDB);
  // Permission is restored so that ReadAll can confirm the refused write changed nothing.
  ASSERT_EQ(chmod(file_.c_str(), 0600), 0);
  EXPECT_EQ(ReadAll(file_), before);
}

TEST_F(RegistryTest, WriteFailureIsReported) {
  // A plain file where the directory should be: reading then finds no registry, as for a missing
  // file, so only the write fails.
  WriteAll(root_ + "/plain", "not a directory");
  Use(root_ + "/plain/registry.reg");
  std::string error;
  registry::Transaction t;
  t.SetValue("HKCU\\K", "a", "1");
  EXPECT_EQ(t.Commit(&error), REGDB_E_WRITEREGDB);
  EXPECT_NE(error.find("plain"), std::string::npos) << error;
  HKEY key = nullptr;
  // The handle call reports the same failure as ERROR_CANTWRITE, and the plain file is left
  // untouched.
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "K", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_CANTWRITE);
  EXPECT_EQ(ReadAll(root_ + "/plain"), "not a directory");
}

TEST_F(RegistryTest, WritesReplaceTheFileWholeAndLeaveNoTemporaryFiles) {
  ASSERT_EQ(Set("HKCU\\K", "a", "1"), S_OK);  // also creates the missing directory
  ASSERT_EQ(chmod(file_.c_str(), 0640), 0);
  std::ifstream oldFile(file_, std::ios::binary);
  ASSERT_EQ(Set("HKCU\\K", "a", "2"), S_OK);
  // A reader that opened the old file still sees it whole: the new one was renamed over it.
  std::ostringstream old;
  old << oldFile.rdbuf();
  EXPECT_EQ(old.str(), "[HKEY_CURRENT_USER\\K]\n\"a\"=\"1\"\n");
  EXPECT_EQ(ReadAll(file_), "[HKEY_CURRENT_USER\\K]\n\"a\"=\"2\"\n");
  struct stat st {};
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "permissions are kept";
  // No temporary file is left beside the replaced file.
  EXPECT_EQ(DirEntries(dir_), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
}

TEST_F(RegistryTest, SeesChangesByOtherWritersAndFollowsTheVariable) {
  ASSERT_EQ(Set("HKCU\\K", "a", "1"), S_OK);
  ASSERT_EQ(registry::GetValue("HKCU\\K", "a"), "1");
  // Another writer renames a whole new file into place.
  WriteAll(file_ + ".new", "[HKEY_CURRENT_USER\\K]\n\"a\"=\"from another process\"\n");
  fs::rename(file_ + ".new", file_);
  // Seen without a cache reset.
  EXPECT_EQ(registry::GetValue("HKCU\\K", "a"), "from another process");
  // Rewriting the same file in place is seen as well.
  WriteAll(file_, "[HKEY_CURRENT_USER\\K]\n\"a\"=\"edited in place\"\n");
  EXPECT_EQ(registry::GetValue("HKCU\\K", "a"), "edited in place");

  const std::string other = root_ + "/other.reg";
  WriteAll(other, "[HKEY_CURRENT_USER\\K]\n\"a\"=\"other\"\n");
  // Changing the variable alone, with no cache reset, moves reads to the other file; setting it
  // back returns to the first.
  setenv("PLATFORM_REGISTRY", other.c_str(), 1);
  EXPECT_EQ(registry::FilePath(), other);
  EXPECT_EQ(registry::GetValue("HKCU\\K", "a"), "other");
  setenv("PLATFORM_REGISTRY", file_.c_str(), 1);
  EXPECT_EQ(registry::GetValue("HKCU\\K", "a"), "edited in place");
}

TEST_F(RegistryTest, ConcurrentWritersLoseNoUpdate) {
  constexpr int kEach = 25;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "C", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Another process: its writes go through the lock, and this process's cache
  // is stale each time it writes.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int failures = 0;
    // The child's exit status is its count of failed writes, so 0 means every write went in.
    for (int i = 0; i < kEach; ++i) failures += Set("HKCU\\C", "p" + std::to_string(i), "x") != S_OK;
    _exit(failures);
  }
  auto writer = [&](const char* prefix) {
    // Two threads write through one shared handle at the same time as the child.
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(SetSz(key, (prefix + std::to_string(i)).c_str(), "x"), ERROR_SUCCESS);
  };
  std::thread a(writer, "a"), b(writer, "b");
  a.join();
  b.join();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  RegCloseKey(key);
  registry::ResetCacheForTests();
  // Every write of all three writers is found: 3 × 25 = 75 values.
  EXPECT_EQ(registry::Values("HKCU\\C").size(), 3u * kEach);
}

}  // namespace

namespace {

// Another process that holds the registry's writer lock and then stops, as a
// writer caught by a debugger or SIGSTOP does; killed when the test ends.
class StoppedWriter {
 public:
  // The child opens or creates FILE.lock, takes flock on it and stops itself while holding it; if
  // it cannot take the lock it exits with 1.
  explicit StoppedWriter(const std::string& registryFile) {
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = ::open((registryFile + ".lock").c_str(), O_RDWR | O_CREAT, 0666);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) _exit(1);
      ::raise(SIGSTOP);
      _exit(0);
    }
    int status = 0;
    // WUNTRACED makes waitpid return when the child stops, not only when it exits; stopped_ is
    // true only if it did stop, and so holds the lock.
    stopped_ = pid_ > 0 && waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
  }
  ~StoppedWriter() { Kill(); }
  bool Stopped() const { return stopped_; }
  // After the first call pid_ is -1, so the destructor after an explicit Kill does nothing;
  // waitpid reaps the child, and its lock goes with the process.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool stopped_ = false;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(RegistryTest, AStoppedWriterDelaysOtherWritersABoundedTimeAndReadersNotAtAll) {
  ASSERT_EQ(Set("HKCU\\K", "a", "1"), S_OK);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "K", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  StoppedWriter holder(file_);
  ASSERT_TRUE(holder.Stopped());
  bounded_call::WithinBound(
      [&] {
        // Two writers of this process wait for the lock; a reader goes on meanwhile.
        std::atomic<int> writing{2};
        double handleSeconds = 0;
        double commitSeconds = 0;
        std::thread handleWriter([&] {
          const auto start = std::chrono::steady_clock::now();
          // The handle write waits on the held lock, gives up and reports ERROR_CANTWRITE.
          EXPECT_EQ(SetSz(key, "a", "2"), ERROR_CANTWRITE);
          handleSeconds = SecondsSince(start);
          --writing;
        });
        std::thread commitWriter([&] {
          const auto start = std::chrono::steady_clock::now();
          registry::Transaction t;
          t.SetValue("HKCU\\K", "b", "2");
          std::string error;
          EXPECT_EQ(t.Commit(&error), REGDB_E_WRITEREGDB);
          // The commit's error says the file is locked.
          EXPECT_NE(error.find("locked"), std::string::npos) << error;
          commitSeconds = SecondsSince(start);
          --writing;
        });
        double slowestRead = 0;
        int reads = 0;
        // Reads go on every 20 ms until both writers have given up; each must return the old value
        // quickly, since the held lock must not hold them back.
        while (writing > 0) {
          const auto start = std::chrono::steady_clock::now();
          EXPECT_EQ(registry::GetValue("HKCU\\K", "a"), "1");
          slowestRead = std::max(slowestRead, SecondsSince(start));
          ++reads;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        handleWriter.join();
        commitWriter.join();
        // More than 10 reads at 20 ms apart means the writers waited over about 0.2 s, with reads
        // going on all that time.
        EXPECT_GT(reads, 10);
        EXPECT_LT(slowestRead, 0.5);
        for (double waited : {handleSeconds, commitSeconds}) {
          // Each writer waited at least 1 s and less than 9 s.
          EXPECT_GE(waited, 1.0) << "a writer gives the holder a while";
          EXPECT_LT(waited, 9.0) << "and then gives up";
        }
      },
      [&] { holder.Kill(); });
  // A holder that is killed releases the lock at once.
  holder.Kill();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SetSz(key, "a", "3"), ERROR_SUCCESS);
  // Under 1 s shows the writer took the freed lock at once rather than waiting a full while.
  EXPECT_LT(SecondsSince(start), 1.0);
  RegCloseKey(key);
  EXPECT_EQ(registry::GetValue("HKCU\\K", "a"), "3");
}

// Writers that reach one file through a link and through its own name, in
// two processes at once, exclude each other: every write is kept.
TEST_F(RegistryTest, WritersThroughALinkAndThroughTheFileLoseNothing) {
  constexpr int kEach = 30;
  fs::create_directories(dir_);
  const std::string link = root_ + "/link.reg";
  ASSERT_EQ(::symlink(file_.c_str(), link.c_str()), 0);
  ASSERT_EQ(Set("HKCU\\L", "", "start"), S_OK);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child writes through the link, the parent through the file's own name.
    Use(link);
    int failures = 0;
    for (int i = 0; i < kEach; ++i) failures += Set("HKCU\\L", "link" + std::to_string(i), "x") != S_OK;
    _exit(failures);
  }
  for (int i = 0; i < kEach; ++i) EXPECT_EQ(Set("HKCU\\L", "file" + std::to_string(i), "x"), S_OK);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  registry::ResetCacheForTests();
  // Both writers' 30 values each, plus the default value start: 2 × 30 + 1 = 61.
  EXPECT_EQ(registry::Values("HKCU\\L").size(), 2u * kEach + 1);
  EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
}

// A link to a file that does not exist yet: the first write creates that
// file, beside which the lock lies, and the link stays.
TEST_F(RegistryTest, ALinkToAFileNotYetWrittenLeadsTheFirstWriteToIt) {
  fs::create_directories(dir_);
  const std::string link = root_ + "/link.reg";
  ASSERT_EQ(::symlink("config/registry.reg", link.c_str()), 0);  // relative to the link's folder
  Use(link);
  ASSERT_EQ(Set("HKCU\\K", "a", "1"), S_OK);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadAll(file_), "[HKEY_CURRENT_USER\\K]\n\"a\"=\"1\"\n");
  // The lock lies beside the file the link leads to; none is made beside the link.
  EXPECT_EQ(DirEntries(dir_), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
  EXPECT_FALSE(fs::exists(link + ".lock"));
}

// What writers killed on the way left beside the file goes at the next
// write; other files that only look alike stay.
TEST_F(RegistryTest, AKilledWritersTemporaryFileIsRemovedByTheNextWrite) {
  ASSERT_EQ(Set("HKCU\\K", "a", "1"), S_OK);
  // The child leaves registry.reg.tmp.PID.0 holding the first bytes of a section header.
  const std::string killed = LeaveKilledWritersTemporaryFile(file_, "[HKEY_CURR");
  ASSERT_TRUE(std::filesystem::exists(killed));
  WriteAll(file_ + ".tmp.notes", "mine");
  WriteAll(dir_ + "/other.reg.tmp.1.2", "another file's");
  // The file, its lock, the killed writer's temporary and the two look-alikes make five.
  ASSERT_EQ(DirEntries(dir_).size(), 5u);
  ASSERT_EQ(Set("HKCU\\K", "a", "2"), S_OK);
  // Only the killed writer's temporary is gone.
  EXPECT_EQ(DirEntries(dir_), (std::vector<std::string>{"other.reg.tmp.1.2", "registry.reg", "registry.reg.lock",
                                                        "registry.reg.tmp.notes"}));
}

TEST_F(RegistryTest, AReadOnlyFileIsRefusedAndLeftAsItWas) {
  ASSERT_EQ(Set("HKCU\\K", "a", "1"), S_OK);
  const std::string before = ReadAll(file_);
  ASSERT_EQ(chmod(file_.c_str(), 0444), 0);
  registry::Transaction t;
  t.SetValue("HKCU\\K", "a", "2");
  std::string error;
  EXPECT_EQ(t.Commit(&error), REGDB_E_WRITEREGDB);
  EXPECT_NE(error.find("read-only"), std::string::npos) << error;
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "K", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // The handle opens with full access, yet writing through it is refused.
  EXPECT_EQ(SetSz(key, "a", "3"), ERROR_CANTWRITE);
  RegCloseKey(key);
  EXPECT_EQ(ReadAll(file_), before);
  // The registry still reads the old value.
  EXPECT_EQ(registry::GetValue("HKCU\\K", "a"), "1");
  // No temporary file is left beside the refused file.
  EXPECT_EQ(DirEntries(dir_), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
}

}  // namespace
