// The protocol editor: a whole packet library at once, its flows, frames and
// packet definitions each in a list editor on a tab of its own and the
// definitions file as plain text on a fourth tab.
//
// The editor never edits the caller's library directly: it reads a working
// library afresh from the library's file, the list editors work on deep copies
// of that library's collections, and OK copies the three edited collections
// into the caller's library (whose frames keep looking definitions up in the
// caller's library). Leaving the text tab after a change, or pressing OK on it,
// writes the text to the file and reloads the lists from it; Cancel drops the
// text typed since the tab was last left. The text tab is the only place that
// writes a packet library file. The text is first loaded from a scratch copy:
// a text that does not load never replaces the file, and keeps the person on
// the text tab with a message naming the line that failed, the caret on that
// line, the lists as they were and the change still pending. Values changed in
// the lists are dropped by the reload only when the person agrees. The file
// keeps its kind of line end and is replaced whole (a new file in the same
// folder renamed over it, with the old file's permissions); a file that cannot
// be written is shown the same way.
#pragma once

#include "platform/ui/Form.h"
#include "zelvani/editors/TFlowsEditFrame.h"
#include "zelvani/editors/TPacketDefsEditFrame.h"
#include "zelvani/editors/TPacketStructsEditFrame.h"
#include "zelvani/model/PacketLibraryReader.h"

namespace zelvani::editors {

class TPacketLibraryEditForm : public ui::Form {
 public:
  TPacketLibraryEditForm();

  // The three lists from the working library.
  void LoadLists();
  // Leaving the text tab: refused when a pending text is not written.
  void PageControlChanging(bool& allowChange);
  // A pending change of the text: loaded from a scratch copy, then, when it
  // loads (and the person agrees to drop changes made in the lists), written
  // to the file and the lists reloaded from it. False when the person went
  // back; throws when the text does not load (the file untouched, the caret
  // on the line that failed) or the file cannot be written.
  bool WriteText();
  // A value was changed in one of the lists since they were loaded.
  bool ListsChanged() const;
  void PageControlChange();
  void RTFChange() { FModified = true; }

  ui::PageControl* PageControl;
  ui::TabSheet* Flows;
  ui::TabSheet* Frames;
  ui::TabSheet* Packets;
  ui::TabSheet* PacketLibraryFile;
  TFlowsEditFrame* FlowsEditFrame;
  TPacketStructsEditFrame* PacketStructsEditFrame;
  TPacketDefsEditFrame* PacketDefsEditFrame;
  ui::RichEdit* RTF;
  ui::Panel* Panel;
  ui::Button* OKBT;
  ui::Button* CancelBT;

  ComPtr<IQAVZLVPacketLibrary> FLibrary;
  bool FModified = false;

 private:
  [[noreturn]] void TextDoesNotLoad(const std::string& name, const DefinitionsReadFailure& failure);
};

// Runs the protocol editor modally on LIBRARY; True when the user closed it
// with OK. A library file that cannot be read fails with its reason and no
// window is left open.
bool EditPacketLibrary(IQAVZLVPacketLibrary* library);

// Replaces the file NAME (ANSI) by TEXT as a whole: a new file in the same
// folder, written, flushed and renamed over the old one with its permissions.
// A read-only file is refused. Throws with the reason; the old file then stays
// as it was.
void ReplaceFileText(const std::string& name, const std::string& text);

}  // namespace zelvani::editors
