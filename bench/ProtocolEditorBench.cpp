// The protocol editor on a library of 3,000 packet definitions (about 850 KB):
// the three lists loaded from the working library, the text written and the
// lists reloaded from it, and one key typed into the text as a renderer hands
// it over. "tree changes" counts the node changes a renderer hears of per
// load of the lists: one per tree, however many nodes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/GeneratedLibrary.h"
#include "platform/com/ansi.h"
#include "platform/ui/UserActions.h"
#include "zelvani/editors/TPacketLibraryEditForm.h"
#include "zelvani/model/QAVZLVPacketLibrary.h"

namespace {

using namespace zelvani;

constexpr int kDefinitions = 3000;

// The editor's form with its working library read from a generated file.
struct Editor {
  Editor() : path((std::filesystem::temp_directory_path() /
                   ("protocol-editor-bench-" + std::to_string(::getpid()) + ".pkd"))
                      .string()) {
    text = bench::GenerateLibrary(kDefinitions);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    VARIANT_BOOL ok = VARIANT_FALSE;
    Bstr name = Bstr::Attach(AnsiToBstr(path));
    loaded = SUCCEEDED(form.FLibrary->LoadFromFile(name.Get(), &ok)) && ok;
    form.Subscribe([this](ui::Control&, ui::Property what) { treeChanges += what == ui::Property::Nodes; });
  }
  ~Editor() { std::filesystem::remove(path); }

  std::string path;
  std::string text;
  editors::TPacketLibraryEditForm form;
  bool loaded = false;
  long treeChanges = 0;
};

void BM_LoadListsOf3000Definitions(benchmark::State& state) {
  Editor editor;
  if (!editor.loaded) {
    state.SkipWithError("the generated library did not load");
    return;
  }
  long loads = 0;
  for (auto _ : state) {
    editor.form.LoadLists();
    ++loads;
  }
  state.counters["definitions"] = editor.form.PacketDefsEditFrame->Tree().Count();
  state.counters["tree changes"] = static_cast<double>(editor.treeChanges) / static_cast<double>(loads);
  state.counters["bytes"] = static_cast<double>(editor.text.size());
}
BENCHMARK(BM_LoadListsOf3000Definitions)->Unit(benchmark::kMillisecond);

// Leaving the changed text tab: the text loaded from a scratch copy, written
// to the file, and the lists reloaded from it.
void BM_WriteTextAndReloadLists(benchmark::State& state) {
  Editor editor;
  if (!editor.loaded) {
    state.SkipWithError("the generated library did not load");
    return;
  }
  editor.form.LoadLists();
  int round = 0;
  for (auto _ : state) {
    std::string changed = editor.text;
    changed.replace(changed.find("Flow0;"), 5, "FlowZ" + std::to_string(round++ % 10));
    editor.form.RTF->SetText(changed);
    editor.form.FModified = true;
    if (!editor.form.WriteText()) {
      state.SkipWithError("the text was not written");
      break;
    }
  }
}
BENCHMARK(BM_WriteTextAndReloadLists)->Unit(benchmark::kMillisecond);

// One key typed into the whole text, as the renderer hands it over: the model
// hears of the change and reads the text only when it needs it.
void BM_TypeAKeyIntoTheText(benchmark::State& state) {
  Editor editor;
  editor.form.RTF->SetText(editor.text);
  editor.form.PageControl->SetActivePage(editor.form.PacketLibraryFile);
  const std::string widget = editor.text + "x";
  for (auto _ : state) ui::TypeInto(*editor.form.RTF, [&widget] { return widget; });
  state.counters["bytes"] = static_cast<double>(editor.text.size());
}
BENCHMARK(BM_TypeAKeyIntoTheText)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
