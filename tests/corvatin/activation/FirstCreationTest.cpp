// Threads that create their first objects at the same moment, in a process
// where neither module is loaded yet: each thread asks for a class of one of
// the two modules, or for a class that no module serves, so that modules load,
// factories are looked up and first errors are set all at once. Each round
// runs in a process of its own (a fresh start, no module loaded), bounded in
// time: a crash, a hang or a finding of a sanitizer fails the round.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "corvatin/Corvatin.h"
#include "platform/com/activation.h"
#include "platform/com/registry.h"
#include "zelvani/Zelvani.h"

namespace corvatin {
namespace {

constexpr char kRegistryVariable[] = "FIRST_CREATION_REGISTRY";

// A class registered under the engine's module, which serves no factory for
// it, and a class registered nowhere.
const CLSID kUnservedClass = CLSID_QAVZLVDevice;
const CLSID kUnknownClass = MakeGuid("{5A0C3E61-7B2F-4D7E-9C1A-0E4B8D2F6A13}");

// Both modules registered into a registry of the test's own, once; a round's
// process finds it through the environment its parent left.
void UseRegisteredModules() {
  if (const char* file = std::getenv(kRegistryVariable)) {
    setenv("PLATFORM_REGISTRY", file, 1);
    return;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "first-creation-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string file = pattern + "/registry.reg";
  setenv("PLATFORM_REGISTRY", file.c_str(), 1);
  for (const char* module : {ZELVANI_MODULE_PATH, CORVATIN_MODULE_PATH}) {
    const std::string cmd = std::string(COMREG_PATH) + " " + module + " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << module;
  }
  registry::Transaction t;
  t.SetValue("HKEY_CLASSES_ROOT\\CLSID\\" + GuidToString(kUnservedClass) + "\\InprocServer32", "",
             std::filesystem::canonical(ZELVANI_MODULE_PATH).string());
  ASSERT_EQ(t.Commit(), S_OK);
  registry::ResetCacheForTests();
  setenv(kRegistryVariable, file.c_str(), 1);
}

// One round: every thread waits until all are ready, then creates its object.
// Exits with the number of threads whose answer was wrong.
[[noreturn]] void CreateFirstObjectsAtOnce() {
  alarm(10);  // a hang ends the round with SIGALRM
  struct Row {
    CLSID clsid;
    HRESULT expected;
  };
  const Row rows[] = {
      {CLSID_QAVZLVValue, S_OK},        {CLSID_QAVZLVValues, S_OK},        {CLSID_DispatchCollection, S_OK},
      {CLSID_QAVECRPLU, S_OK},          {CLSID_QAVECRTaxRates, S_OK},      {CLSID_QAVECRCashier, S_OK},
      {kUnservedClass, CLASS_E_CLASSNOTAVAILABLE}, {kUnknownClass, REGDB_E_CLASSNOTREG},
  };
  std::atomic<int> ready{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  const int count = 2 * static_cast<int>(std::size(rows));
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&, row = rows[i % std::size(rows)]] {
      ready.fetch_add(1);
      while (ready.load() < count) std::this_thread::yield();
      IUnknown* object = nullptr;
      const HRESULT hr = CoCreateInstance(row.clsid, nullptr, CLSCTX_INPROC_SERVER, IUnknown::Iid,
                                          reinterpret_cast<void**>(&object));
      if (hr != row.expected) wrong.fetch_add(1);
      if (object) object->Release();
    });
  }
  for (std::thread& t : threads) t.join();
  std::exit(wrong.load());
}

TEST(FirstCreationTest, ThreadsCreateTheirFirstObjectsAtOnceInFreshProcesses) {
  ASSERT_NO_FATAL_FAILURE(UseRegisteredModules());
  // Each round re-runs this program from its start, so that no module is loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int rounds = 40;
  if (const char* n = std::getenv("FIRST_CREATION_ROUNDS")) rounds = std::atoi(n);
  for (int round = 0; round < rounds && !HasFailure(); ++round)
    EXPECT_EXIT(CreateFirstObjectsAtOnce(), ::testing::ExitedWithCode(0), "") << "round " << round;
  const std::filesystem::path folder = std::filesystem::path(std::getenv(kRegistryVariable)).parent_path();
  unsetenv(kRegistryVariable);
  unsetenv("PLATFORM_REGISTRY");
  registry::ResetCacheForTests();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace corvatin
