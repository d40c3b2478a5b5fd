// Loading a packet library of 2,000 packet definitions: the definitions file is
// read four times (flows, frames, packet definitions, report switch). Target:
// under 50 ms per load.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/GeneratedLibrary.h"
#include "platform/com/ansi.h"
#include "zelvani/model/QAVZLVPacketLibrary.h"

namespace {

using namespace zelvani;

// Each timed iteration reloads the same 2,000-definition file through the library's interface, so
// the time per iteration is the cost of one whole load.
void BM_LoadLibrary2000(benchmark::State& state) {
  // The process id in the file name keeps concurrent benchmark processes from writing the same
  // temporary file.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("library-load-bench-" + std::to_string(::getpid()) + ".pkd"))
                               .string();
  {
    // The inner scope closes the stream, so the whole text is flushed to disk before the first
    // load reads it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bench::GenerateLibrary(2000);
  }
  ComPtr<IQAVZLVPacketLibrary> library = Create<IQAVZLVPacketLibrary>(CLSID_QAVZLVPacketLibrary);
  Bstr name = Bstr::Attach(AnsiToBstr(path));
  for (auto _ : state) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    // A load can answer S_OK with ok False, so both are checked; the first failure ends the timed
    // loop.
    if (FAILED(library->LoadFromFile(name.Get(), &ok)) || !ok) {
      state.SkipWithError("the generated library did not load");
      break;
    }
  }
  // The reference cast throws std::bad_cast if the object is not a TQAVZLVPacketLibrary.
  auto& lib = dynamic_cast<TQAVZLVPacketLibrary&>(*library);
  LONG count = 0;
  lib.PacketDefs()->get_Count(&count);
  state.counters["definitions"] = count;
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::remove(path);
}
BENCHMARK(BM_LoadLibrary2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
