#include "platform/ui/Edits.h"

namespace ui {

namespace {

// Splits at CR LF, LF or CR; a line break at the very end only ends the last
// line, and an empty text has no lines.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

// The text with each of its line breaks (CR LF, LF or CR) as CR LF.
std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += "\r\n";
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

void CustomEdit::SetReadOnly(bool readOnly) {
  if (readOnly_ == readOnly) return;
  readOnly_ = readOnly;
  Changed(Property::ReadOnly);
}

void CustomEdit::TextChanged() {
  Changed(Property::Text);
  if (OnChange) OnChange(*this);
}

void Edit::SetText(std::string_view text) {
  if (text_ == text) return;
  text_ = text;
  TextChanged();
}

void Memo::Resolve() const {
  if (!source_) return;
  // The source is dropped first: it may read this memo again.
  const std::function<std::string()> source = std::move(source_);
  source_ = nullptr;
  text_ = WithCrLf(source());
  linesValid_ = false;
}

std::string Memo::Text() const {
  Resolve();
  return text_;
}

const std::vector<std::string>& Memo::Lines() const {
  Resolve();
  if (!linesValid_) {
    lines_ = SplitLines(text_);
    linesValid_ = true;
  }
  return lines_;
}

void Memo::Replace(std::string text) {
  Resolve();
  if (text_ == text) return;
  text_ = std::move(text);
  linesValid_ = false;
  TextChanged();
}

void Memo::SetText(std::string_view text) { Replace(WithCrLf(text)); }

void Memo::SetLines(std::vector<std::string> lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += "\r\n";
    text += lines[i];
  }
  // A last empty line is a line of its own: the text ends with a line break
  // after the line before it, and one more.
  if (!lines.empty() && lines.back().empty()) text += "\r\n";
  Replace(WithCrLf(text));
}

void Memo::AddLine(std::string line) {
  std::vector<std::string> lines = Lines();
  lines.push_back(std::move(line));
  SetLines(std::move(lines));
}

void Memo::ClearLines() { SetLines({}); }

void Memo::SetTextSource(std::function<std::string()> source) {
  source_ = std::move(source);
  linesValid_ = false;
  TextChanged();
}

void Memo::SetCaretLine(int line) {
  if (line < 0) line = 0;
  if (caretLine_ == line) return;
  caretLine_ = line;
  Changed(Property::Caret);
}

void Memo::SetWordWrap(bool wrap) {
  if (wordWrap_ == wrap) return;
  wordWrap_ = wrap;
  Changed(Property::Appearance);
}

void Memo::SetScrollBars(ScrollBars bars) {
  if (scrollBars_ == bars) return;
  scrollBars_ = bars;
  Changed(Property::Appearance);
}

void RichEdit::SetFont(std::string name, int height, int charset) {
  if (fontName_ == name && fontHeight_ == height && fontCharset_ == charset) return;
  fontName_ = std::move(name);
  fontHeight_ = height;
  fontCharset_ = charset;
  Changed(Property::Appearance);
}

}  // namespace ui
