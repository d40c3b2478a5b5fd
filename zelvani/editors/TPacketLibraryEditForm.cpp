#include "zelvani/editors/TPacketLibraryEditForm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/com/ansi.h"
#include "platform/ui/dialogs.h"
#include "zelvani/model/QAVZLVPacketLibrary.h"

#include "platform/com/filereplacement.h"
#include "platform/com/regularfile.h"
#include "zelvani/model/EditorHook.h"
#include "zelvani/model/PacketLibraryReader.h"

namespace zelvani::editors {

namespace {

constexpr char kWhat[] = "Cannot read the packet library";

std::string LowerAsciiLetters(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

[[noreturn]] void FileError(const std::string& what, const std::string& name, int err) {
  throw ComError(E_FAIL, what + " \"" + name + "\". " + std::strerror(err));
}

// The definitions file's text as the text tab shows it.
std::string LibraryText(const std::string& name) {
  if (name.empty()) throw ComError(E_FAIL, "The packet library has no file name");
  std::optional<std::string> text = ReadDefinitionsFile(name);
  if (!text) throw ComError(E_FAIL, "Cannot open file \"" + name + "\". The file does not exist");
  return *std::move(text);
}

// A new library loaded from NAME; throws with the reason when it does not load.
ComPtr<IQAVZLVPacketLibrary> LoadLibrary(const std::string& name) {
  ComPtr<IQAVZLVPacketLibrary> library = Create<IQAVZLVPacketLibrary>(CLSID_QAVZLVPacketLibrary);
  VARIANT_BOOL loaded = VARIANT_FALSE;
  const Bstr file = ModelText(name);
  CheckCall(library->LoadFromFile(file.Get(), &loaded), "Cannot load the packet library");
  if (!loaded) throw ComError(E_FAIL, "The packet library file \"" + name + "\" cannot be loaded");
  return library;
}

// The text tab's text (CR LF line breaks) as the file NAME keeps its text:
// each line break as the file has its first one (CR LF, LF or CR), so that
// only what the person changed differs in the file's bytes. A file that is
// gone, empty or without a line end takes CR LF, as the text is saved on the
// home platform.
std::string FileText(const std::string& text, const std::string& name) {
  std::string_view end = "\r\n";
  if (const std::optional<std::string> old = ReadDefinitionsFile(name); old && !old->empty()) {
    const std::string_view kept = *old;
    if (const std::size_t at = kept.find_first_of("\r\n"); at != std::string_view::npos)
      end = kept[at] == '\n' ? "\n" : kept.substr(at, 2) == "\r\n" ? "\r\n" : "\r";
  }
  if (end == "\r\n") return text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += end;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A scratch file holding TEXT, removed when the object goes.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& text) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zelvani-library-XXXXXX").string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) FileError("Cannot write a scratch copy of the text", pattern, errno);
    path_ = pattern;
    if (!com::WriteAll(fd, text)) {
      const int err = errno;
      ::close(fd);
      FileError("Cannot write a scratch copy of the text", path_, err);
    }
    ::close(fd);
  }
  ~ScratchFile() { ::unlink(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  // The file's name as the model takes names (ANSI).
  std::string Name() const { return Utf8ToAnsi(path_); }

 private:
  std::string path_;
};

}  // namespace

void ReplaceFileText(const std::string& name, const std::string& text) {
  com::FileReplacement file(AnsiToUtf8(name));
  if (file.Replace(text)) return;
  switch (file.Why()) {
    case com::FileReplacement::Failure::ReadOnly:
      throw ComError(E_ACCESSDENIED, "Cannot write file \"" + name + "\". The file is read-only");
    case com::FileReplacement::Failure::NotRegular:
      throw ComError(E_FAIL, "Cannot write file \"" + name + "\". It is not a regular file");
    default: FileError("Cannot write file", name, file.Error());
  }
}

TPacketLibraryEditForm::TPacketLibraryEditForm() {
  SetName("TPacketLibraryEditForm");
  SetCaption("Protocol Editor");
  SetClientSize(711, 495);
  PageControl = &Add<ui::PageControl>("PageControl");
  PageControl->SetBounds(0, 0, 712, 461);
  PageControl->SetAlignment(ui::Align::Client);
  Flows = &PageControl->AddPage("Flows", "Flows");
  Frames = &PageControl->AddPage("Frames", "Frames");
  Packets = &PageControl->AddPage("Packets", "Packets");
  PacketLibraryFile = &PageControl->AddPage("PacketLibraryFile", "Packet library file");
  FlowsEditFrame = &Flows->Add<TFlowsEditFrame>("FlowsEditFrame");
  FlowsEditFrame->SetAlignment(ui::Align::Top);
  FlowsEditFrame->SetBounds(0, 0, 704, 433);
  PacketStructsEditFrame = &Frames->Add<TPacketStructsEditFrame>("PacketStructsEditFrame");
  PacketStructsEditFrame->SetBounds(0, 0, 704, 433);
  PacketDefsEditFrame = &Packets->Add<TPacketDefsEditFrame>("PacketDefsEditFrame");
  PacketDefsEditFrame->SetAlignment(ui::Align::Top);
  PacketDefsEditFrame->SetBounds(0, 0, 704, 433);
  RTF = &PacketLibraryFile->Add<ui::RichEdit>("RTF");
  RTF->SetBounds(0, 0, 705, 434);
  RTF->SetAlignment(ui::Align::Client);
  RTF->SetFont("Courier New", 13, 238);
  RTF->SetScrollBars(ui::Memo::ScrollBars::Both);
  RTF->SetWordWrap(false);
  Panel = &Add<ui::Panel>("Panel");
  Panel->SetAlignment(ui::Align::Bottom);
  Panel->SetBounds(0, 460, 711, 35);
  OKBT = &Panel->Add<ui::Button>("OKBT");
  OKBT->SetCaption("OK");
  OKBT->SetModalResult(ui::mrOk);
  OKBT->SetBounds(275, 5, 75, 25);
  CancelBT = &Panel->Add<ui::Button>("CancelBT");
  CancelBT->SetCaption("Cancel");
  CancelBT->SetModalResult(ui::mrCancel);
  CancelBT->SetCancel(true);
  CancelBT->SetBounds(360, 5, 75, 25);

  PageControl->OnChanging = [this](ui::PageControl&, bool& allow) { PageControlChanging(allow); };
  PageControl->OnChange = [this](ui::Control&) { PageControlChange(); };
  RTF->OnChange = [this](ui::Control&) { RTFChange(); };
  // OK first writes a pending text, as leaving the text tab does, then reads
  // every number of the three lists: a text that does not load or a bad
  // number is shown and the editor stays open.
  OnCloseQuery = [this](ui::Form&, bool& canClose) {
    if (ModalResult() != ui::mrOk) return;
    if (!WriteText()) {
      canClose = false;
      return;
    }
    FlowsEditFrame->Validate();
    PacketStructsEditFrame->Validate();
    PacketDefsEditFrame->Validate();
  };

  FLibrary = Create<IQAVZLVPacketLibrary>(CLSID_QAVZLVPacketLibrary);
}

void TPacketLibraryEditForm::LoadLists() {
  FlowsEditFrame->LoadList(ReadObject(FLibrary.Get(), &IQAVZLVPacketLibrary::get_Flows, kWhat).Get());
  PacketStructsEditFrame->LoadList(ReadObject(FLibrary.Get(), &IQAVZLVPacketLibrary::get_PacketStructs, kWhat).Get());
  PacketDefsEditFrame->LoadList(ReadObject(FLibrary.Get(), &IQAVZLVPacketLibrary::get_PacketDefs, kWhat).Get());
}

void TPacketLibraryEditForm::PageControlChanging(bool& allowChange) {
  allowChange = PageControl->ActivePage() != PacketLibraryFile || WriteText();
}

bool TPacketLibraryEditForm::ListsChanged() const {
  return FlowsEditFrame->Modified() || PacketStructsEditFrame->Modified() || PacketDefsEditFrame->Modified();
}

bool TPacketLibraryEditForm::WriteText() {
  if (!FModified) return true;
  const std::string name = ReadText(FLibrary.Get(), &IQAVZLVPacketLibrary::get_FileName, kWhat);
  const std::string text = FileText(RTF->Text(), name);
  // The text is loaded from a scratch copy first: the file is replaced only by
  // a text that loads, so a broken text never takes the file's place.
  ComPtr<IQAVZLVPacketLibrary> reloaded = Create<IQAVZLVPacketLibrary>(CLSID_QAVZLVPacketLibrary);
  auto* library = OwnClass<TQAVZLVPacketLibrary>(reloaded.Get());
  if (!library) throw ComError(E_NOINTERFACE, "The packet library class cannot load a text");
  {
    const ui::WaitCursor wait;
    const ScratchFile scratch(text);
    DefinitionsReadFailure failure;
    if (!library->Load(scratch.Name(), &failure)) TextDoesNotLoad(name, failure);
  }
  library->SetFileName(name);
  // Loading the text replaces the lists: changes made in them are dropped only
  // when the person says so.
  if (ListsChanged() && MessageBoxA(nullptr,
                                    "The lists were changed since they were loaded from the text. Apply the "
                                    "text and drop the changes made in the lists?\n\nNo goes back to the editor.",
                                    Caption().c_str(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
    return false;
  // A failure here leaves the page, the lists and the pending change as they
  // are; the form shows the message.
  const ui::WaitCursor wait;
  ReplaceFileText(name, text);
  FLibrary = std::move(reloaded);
  LoadLists();
  FModified = false;
  return true;
}

void TPacketLibraryEditForm::TextDoesNotLoad(const std::string& name, const DefinitionsReadFailure& failure) {
  std::string where = "The text cannot be loaded";
  if (failure.lineNumber > 0) {
    where += " at line " + std::to_string(failure.lineNumber);
    RTF->SetCaretLine(failure.lineNumber - 1);
  }
  SetActiveControl(RTF);
  std::string why = failure.text.empty() ? std::string("it holds no complete definitions") : failure.text;
  while (!why.empty() && why.back() == '.') why.pop_back();
  throw ComError(E_FAIL,
                 where + ": " + why + ". The file \"" + name + "\" was not changed; the text stays on its tab.");
}

void TPacketLibraryEditForm::PageControlChange() {
  if (PageControl->ActivePage() == PacketLibraryFile) SetActiveControl(RTF);
}

bool EditPacketLibrary(IQAVZLVPacketLibrary* library) {
  if (!library) throw ComError(E_POINTER, "No packet library to edit");
  TPacketLibraryEditForm form;
  const std::string name = ReadText(library, &IQAVZLVPacketLibrary::get_FileName, kWhat);
  form.PacketLibraryFile->SetCaption(LowerAsciiLetters(name));
  if (name.empty()) throw ComError(E_FAIL, "The packet library has no file name");
  form.FLibrary = LoadLibrary(name);
  form.LoadLists();
  form.RTF->SetText(LibraryText(ReadText(form.FLibrary.Get(), &IQAVZLVPacketLibrary::get_FileName, kWhat)));
  form.FModified = false;
  form.PageControl->SetActivePage(form.Flows);
  if (form.ShowModal() != ui::mrOk) return false;
  ComPtr<IQAVZLVFrames> frames = ReadObject(library, &IQAVZLVPacketLibrary::get_PacketStructs, kWhat);
  form.FlowsEditFrame->SaveList(ReadObject(library, &IQAVZLVPacketLibrary::get_Flows, kWhat).Get());
  form.PacketStructsEditFrame->SaveList(frames.Get());
  form.PacketDefsEditFrame->SaveList(ReadObject(library, &IQAVZLVPacketLibrary::get_PacketDefs, kWhat).Get());
  // The frames were copied from the editor's working library: they look packet
  // definitions up in the caller's library again.
  CheckCall(frames->put_PacketLibraray(library), "Cannot bind the frames to the packet library");
  return true;
}

namespace {

const bool kInstalled = (InstallEditor(EditorKind::PacketLibrary,
                                       [](IDispatch* target) {
                                         ComPtr<IQAVZLVPacketLibrary> library =
                                             QueryAs<IQAVZLVPacketLibrary>(target);
                                         if (!library) throw ComError(E_NOINTERFACE, "The object is no packet library");
                                         return EditPacketLibrary(library.Get());
                                       }),
                         true);

}  // namespace

}  // namespace zelvani::editors
