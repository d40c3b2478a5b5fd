// Text controls of the headless model: the single-line edit, the memo (lines of
// text) and the rich edit in plain-text mode.
//
// OnChange fires on every change of the text, by a person or by code (setting
// the text it already holds is no change and fires nothing). A memo holds its
// text as it was given, a line break at its very end included, with CR LF as
// its one kind of line break (CR LF, LF and CR each count as one). Lines is the
// view by lines: the text split at its line breaks, a line break at the very
// end ending the last line rather than starting another, as every plain-text
// editor counts them.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/ControlNotation.h"

#include <functional>

namespace ui {

class COM_API CustomEdit : public Control {
 public:
  virtual std::string Text() const = 0;
  // Fires OnChange when the text changes.
  virtual void SetText(std::string_view text) = 0;
  // A read-only control shows its text; a person cannot change it.
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);
  // Whether a person may type line breaks into it.
  virtual bool MultiLine() const = 0;

  NotifyEvent OnChange;

 protected:
  // After a change of the content: notify, then OnChange.
  void TextChanged();

 private:
  bool readOnly_ = false;
};

class COM_API Edit : public CustomEdit {
 public:
  Edit() { SetColor(clWindow); }
  ControlKind Kind() const override { return ControlKind::Edit; }
  std::string Text() const override { return text_; }
  // The text as it stands: a line break given by code is kept (the home
  // platform's edit keeps it too); a person cannot type one (UserActions.h).
  void SetText(std::string_view text) override;
  bool MultiLine() const override { return false; }
  // A person sees the text with its control bytes in the escape notation
  // (ControlNotation.h). Whether what the person types there is read in the
  // notation: set for an edit whose value goes on the wire (a separator);
  // every other edit keeps exactly the characters typed.
  bool ReadsNotation() const { return readsNotation_; }
  void SetReadsNotation(bool reads) { readsNotation_ = reads; }

 private:
  std::string text_;
  bool readsNotation_ = false;
};

class COM_API Memo : public CustomEdit {
 public:
  Memo() { SetColor(clWindow); }
  ControlKind Kind() const override { return ControlKind::Memo; }
  std::string Text() const override;
  void SetText(std::string_view text) override;
  bool MultiLine() const override { return true; }

  const std::vector<std::string>& Lines() const;
  int LineCount() const { return static_cast<int>(Lines().size()); }
  // Each of these is one change of the text (one OnChange). Lines set as lines
  // are joined with CR LF and keep a last empty line as a line.
  void SetLines(std::vector<std::string> lines);
  void AddLine(std::string line);
  void ClearLines();

  // A change of the text that a renderer's widget holds: OnChange fires now,
  // and SOURCE gives the new text only when the text is next read, so that a
  // long text is not copied on every key. Setting the text drops the source.
  void SetTextSource(std::function<std::string()> source);
  // The text changed in a widget and was not read since.
  bool TextPending() const { return static_cast<bool>(source_); }

  // The line the caret is on (0 = the first); a renderer puts the cursor at
  // the start of that line and scrolls it into view. It is a position only:
  // changing it changes no text and fires no OnChange.
  int CaretLine() const { return caretLine_; }
  void SetCaretLine(int line);

  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool wrap);
  enum class ScrollBars { None, Horizontal, Vertical, Both };
  ScrollBars Bars() const { return scrollBars_; }
  void SetScrollBars(ScrollBars bars);

 private:
  // Takes the pending text from the source, once.
  void Resolve() const;
  void Replace(std::string text);

  mutable std::string text_;
  mutable std::vector<std::string> lines_;
  mutable bool linesValid_ = true;
  mutable std::function<std::string()> source_;
  int caretLine_ = 0;
  bool wordWrap_ = true;
  ScrollBars scrollBars_ = ScrollBars::None;
};

// A rich edit used for plain text only: a memo with a font.
class COM_API RichEdit : public Memo {
 public:
  ControlKind Kind() const override { return ControlKind::RichEdit; }
  const std::string& FontName() const { return fontName_; }
  // Height of the characters in pixels.
  int FontHeight() const { return fontHeight_; }
  // The font's character set (238 = Central European).
  int FontCharset() const { return fontCharset_; }
  void SetFont(std::string name, int height, int charset);

 private:
  std::string fontName_ = "MS Sans Serif";
  int fontHeight_ = 13;
  int fontCharset_ = 1;
};

}  // namespace ui
