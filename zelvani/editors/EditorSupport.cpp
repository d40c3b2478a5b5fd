/*
 * Shared editor helpers: strict integer parsing that, given an edit, shows the failing edit before
 * rethrowing; visibility, enabled state and layout of controls; and conversion between a model
 * value list and text lines. Each value is read as a variant turned into text and shown in escape
 * notation; lines are turned back the reverse way.
 */
#include "zelvani/editors/EditorSupport.h"

#include <charconv>

#include "zelvani/model/Errors.h"
#include "zelvani/model/TextHelpers.h"
#include "zelvani/model/ZelvaniServer.h"

namespace zelvani::editors {

LONG ParseInteger(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // A sign alone or an empty text leaves no digits and fails. Checking every character first means
  // from_chars never sees a sign, space or second sign.
  bool valid = !digits.empty();
  for (char c : digits) valid = valid && c >= '0' && c <= '9';
  long long value = 0;
  if (valid) {
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    valid = ec == std::errc() && end == digits.data() + digits.size();
    // Parsing in long long and negating afterwards lets "-2147483648" through: 2147483648 becomes
    // INT32_MIN, which is in range. "2147483648" stays out of range and throws. A number too long
    // even for long long fails through ec.
    if (negative) value = -value;
    valid = valid && value >= INT32_MIN && value <= INT32_MAX;
  }
  if (!valid) throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return static_cast<LONG>(value);
}

LONG ParseInteger(ui::Edit& edit) {
  try {
    return ParseInteger(edit.Text());
  } catch (const EConvertError&) {
    // Every ancestor is walked, so each enclosing tab sheet, nested ones included, becomes its
    // pages' active page before the edit takes focus. The bare throw rethrows the same
    // EConvertError.
    for (ui::Control* c = edit.Parent(); c; c = c->Parent())
      if (auto* page = dynamic_cast<ui::TabSheet*>(c)) page->Pages().SetActivePage(page);
    if (ui::Form* form = edit.OwnerForm()) form->SetActiveControl(&edit);
    throw;
  }
}

void SetControlState(ui::Control& control, bool enabled, bool visible) {
  control.SetVisible(visible);
  control.SetEnabled(enabled);
  const ui::ControlKind kind = control.Kind();
  // Visibility and enabled state are set for every kind; only the colour handling is skipped for
  // these kinds.
  if (kind == ui::ControlKind::Label || kind == ui::ControlKind::CheckBox || kind == ui::ControlKind::RadioButton)
    return;
  if (enabled) {
    control.SetParentColor(false);
    control.SetColor(ui::clWindow);
  } else {
    control.SetParentColor(true);
  }
}

ui::Label& AddLabel(ui::Control& parent, const std::string& name, const std::string& caption, int left, int top) {
  ui::Label& label = parent.Add<ui::Label>(name);
  label.SetCaption(caption);
  label.SetBounds(left, top, 120, 13);
  return label;
}

ui::Edit& LabeledEdit(ui::Control& parent, const std::string& name, const std::string& caption, int left, int top,
                      int width, bool readOnly) {
  std::string labelName = name;
  // "CodeED" gives the label "CodeLA"; "ED" alone is too short to strip and gives "EDLA".
  if (labelName.size() > 2 && labelName.ends_with("ED")) labelName.resize(labelName.size() - 2);
  AddLabel(parent, labelName + "LA", caption, left, top);
  ui::Edit& edit = parent.Add<ui::Edit>(name);
  edit.SetBounds(left, top + 16, width, 21);
  if (readOnly) {
    edit.SetReadOnly(true);
    edit.SetParentColor(true);
  }
  return edit;
}

std::string IntegerText(LONG value) { return std::to_string(value); }

std::string VariantText(const VARIANT& v) {
  Variant direct;
  // Copying with indirection resolves a by-reference variant, so the Empty/Null test sees the real
  // type.
  ThrowIfFailed(VariantCopyInd(&direct, &v), "The value cannot be read");
  if (direct.vt == VT_EMPTY || direct.vt == VT_NULL) return {};
  Variant text;
  // VARIANT_ALPHABOOL yields "True"/"False" rather than numeric text for booleans.
  ThrowIfFailed(VariantChangeType(&text, &direct, VARIANT_ALPHABOOL, VT_BSTR), "The value has no text form");
  return BstrToAnsi(text.bstrVal);
}

std::vector<std::string> ValueLines(IQAVZLVValues* values) {
  std::vector<std::string> lines;
  const LONG count = CountOf(values);
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IQAVZLVValue> value = ItemAt<IQAVZLVValues, IQAVZLVValue>(values, i);
    lines.push_back(ControlCharsToText(VariantText(ReadVariant(value.Get(), &IQAVZLVValue::get_Value,
                                                               "Cannot read a value"))));
  }
  return lines;
}

void FillValues(IQAVZLVValues* values, const std::vector<std::string>& lines) {
  // Clearing first leaves exactly one value per line, in line order.
  CheckCall(values->Clear(), "Cannot clear the values");
  for (const std::string& line : lines) {
    ComPtr<IQAVZLVValue> value = Create<IQAVZLVValue>(CLSID_QAVZLVValue);
    LONG position = 0;
    CheckCall(values->Add(value.Get(), &position), "Cannot add a value");
    const LONG last = CountOf(values) - 1;
    ComPtr<IQAVZLVValue> added = ItemAt<IQAVZLVValues, IQAVZLVValue>(values, last);
    CheckCall(added->put_Value(Variant::Ansi(TextToControlChars(line))), "Cannot write a value");
  }
}

}  // namespace zelvani::editors
