/*
 * Each person's action is a check step followed by a run step. The helpers in the anonymous
 * namespace test reachability, indices and line breaks, and throw ActionRefused through Refuse.
 * Run then hands the change to the owning form's Perform, or calls it directly for a control with
 * no form. Checks always come before Run, so a refused action changes nothing. The key actions
 * walk TabOrder or search the control tree for a button, and go through Click so its checks apply
 * again.
 */
#include "platform/ui/UserActions.h"

#include <algorithm>

namespace ui {

namespace {

// The message is "what: name why", with "the control" for an unnamed one; for example
// Refuse("Click", ok, "is disabled") on a button named OK gives "Click: OK is disabled".
[[noreturn]] void Refuse(const char* what, const Control& control, const std::string& why) {
  throw ActionRefused(std::string(what) + ": " + (control.Name().empty() ? "the control" : control.Name()) + " " + why);
}

// A person can reach the control: it shows, it and its parents are enabled,
// and it is on the innermost modal form (when one is modal) that has not closed.
void CheckReachable(Control& control, const char* what) {
  CheckFormsThread(what);
  if (!control.Showing()) Refuse(what, control, "is not showing");
  if (!control.EnabledInTree()) Refuse(what, control, "is disabled");
  Form* form = control.OwnerForm();
  // A control with no owner form has a null form, which never equals top, so it is refused while
  // any form is modal.
  if (Form* top = TopModalForm(); top && form != top)
    Refuse(what, control, "is not on the modal form " + top->Name());
  // A modal form whose result is already set still shows until its loop returns; this catches
  // actions that arrive in between.
  if (form && form->InModalLoop() && form->ModalDone()) Refuse(what, control, "is on a form that has closed");
}

void CheckIndex(const char* what, const Control& control, int index, int count) {
  // With a count of zero every index is refused.
  if (index < 0 || index >= count) Refuse(what, control, "has no item " + std::to_string(index));
}

// Runs the action as the form's modal loop runs a person's action.
void Run(Control& control, const std::function<void()>& action) {
  if (Form* form = control.OwnerForm())
    form->Perform(action);
  else
    action();
}

// `result` is the text the edit would hold. A person cannot type a line break
// into a single-line edit, but one that code put there (a separator holding CR)
// survives the person's editing of the rest, as it does when a renderer hands
// back the whole text.
void CheckTypable(CustomEdit& edit, std::string_view result, const char* what) {
  CheckReachable(edit, what);
  if (edit.ReadOnly()) Refuse(what, edit, "is read-only");
  // A multi-line edit takes any line break, so the count below is skipped.
  if (edit.MultiLine()) return;
  const std::string before = edit.Text();
  // Counts are compared rather than searched: a text that held one CR may still hold one, but a
  // result with two CRs is refused.
  for (char c : {'\r', '\n'})
    if (std::count(result.begin(), result.end(), c) > std::count(before.begin(), before.end(), c))
      Refuse(what, edit, "takes a single line");
}

template <class T>
T* FindButton(const Control& c, bool (Button::*flag)() const) {
  // The search is depth-first with each child tested before its own children, so the first match
  // in the model's child order wins; the root passed in is never tested itself.
  for (const auto& child : c.Children()) {
    if (auto* b = dynamic_cast<Button*>(child.get()); b && (b->*flag)() && b->Showing() && b->EnabledInTree())
      return b;
    if (T* found = FindButton<T>(*child, flag)) return found;
  }
  return nullptr;
}

}  // namespace

void TypeInto(CustomEdit& edit, std::string_view text) {
  CheckTypable(edit, text, "TypeInto");
  Run(edit, [&] { edit.SetText(text); });
}

void TypeInto(Memo& memo, std::function<std::string()> source) {
  CheckReachable(memo, "TypeInto");
  if (memo.ReadOnly()) Refuse("TypeInto", memo, "is read-only");
  Run(memo, [&] { memo.SetTextSource(std::move(source)); });
}

void TypeAtEnd(CustomEdit& edit, std::string_view text) {
  // The result is built before the check so that a line break in the appended text counts; typing
  // "\n" at the end of a single-line edit is refused.
  const std::string result = edit.Text() + std::string(text);
  CheckTypable(edit, result, "TypeAtEnd");
  Run(edit, [&] { edit.SetText(result); });
}

void TypeShown(Edit& edit, std::string_view shown) {
  CheckReachable(edit, "TypeShown");
  if (edit.ReadOnly()) Refuse("TypeShown", edit, "is read-only");
  // This test is on SHOWN before ReadShownText reads it, so a break that only the notation
  // produces passes.
  if (shown.find_first_of("\r\n") != std::string_view::npos) Refuse("TypeShown", edit, "takes a single line");
  const std::string text = ReadShownText(shown, edit.Text(), edit.ReadsNotation());
  Run(edit, [&] { edit.SetText(text); });
}

void Click(Button& button) {
  CheckReachable(button, "Click");
  Run(button, [&] { button.PerformClick(); });
}

void Click(ToolButton& button) {
  CheckReachable(button, "Click");
  // A button with no bound action skips this test.
  if (Action* action = button.BoundAction(); action && (!action->Enabled() || !action->Visible()))
    Refuse("Click", button, "runs the disabled action " + action->Name());
  Run(button, [&] { button.PerformClick(); });
}

void Click(CheckBox& box) {
  CheckReachable(box, "Click");
  // The new state is read from the box inside Perform, at the moment it runs.
  Run(box, [&] { box.SetChecked(!box.Checked()); });
}

void Check(RadioButton& button) {
  CheckReachable(button, "Check");
  Run(button, [&] { button.SetChecked(true); });
}

void Toggle(CheckListBox& list, int index) {
  CheckReachable(list, "Toggle");
  CheckIndex("Toggle", list, index, list.ItemCount());
  Run(list, [&] {
    // The item is selected before its check flips, so OnClickCheck sees the toggled item as the
    // current one.
    list.SetItemIndex(index);
    list.SetChecked(index, !list.Checked(index));
    if (list.OnClickCheck) list.OnClickCheck(list);
  });
}

void SelectItem(CheckListBox& list, int index) {
  CheckReachable(list, "SelectItem");
  CheckIndex("SelectItem", list, index, list.ItemCount());
  Run(list, [&] {
    list.SetItemIndex(index);
    if (list.OnClick) list.OnClick(list);
  });
}

void ChooseItem(ComboBox& combo, int index) {
  CheckReachable(combo, "ChooseItem");
  CheckIndex("ChooseItem", combo, index, combo.ItemCount());
  // Choosing the selected item returns after the checks, so a bad index still throws but no event
  // fires.
  if (combo.ItemIndex() == index) return;
  Run(combo, [&] {
    combo.SetItemIndex(index);
    if (combo.OnChange) combo.OnChange(combo);
    if (combo.OnSelect) combo.OnSelect(combo);
  });
}

void ChooseItem(ComboBox& combo, std::string_view text) {
  // With duplicate texts the lowest index wins.
  for (int i = 0; i < combo.ItemCount(); ++i)
    if (combo.Items()[static_cast<size_t>(i)] == text) return ChooseItem(combo, i);
  // Reachability is checked first so that an unreachable combo is reported as such, not as missing
  // the item.
  CheckReachable(combo, "ChooseItem");
  Refuse("ChooseItem", combo, "has no item \"" + std::string(text) + "\"");
}

void Select(TreeNode& node) {
  TreeView& tree = node.Owner();
  // Only the tree is checked; the node's own position is not.
  CheckReachable(tree, "Select");
  Run(tree, [&] { tree.SetSelected(&node); });
}

bool SelectPage(PageControl& pages, int index) {
  CheckReachable(pages, "SelectPage");
  CheckIndex("SelectPage", pages, index, pages.PageCount());
  return SelectPage(pages.Page(index));
}

bool SelectPage(TabSheet& page) {
  PageControl& pages = page.Pages();
  CheckReachable(pages, "SelectPage");
  // Only the page's own Enabled is tested; its ancestors were covered by the check on pages.
  if (!page.TabVisible() || !page.Visible()) Refuse("SelectPage", page, "has no tab to click");
  if (!page.Enabled()) Refuse("SelectPage", page, "is disabled");
  bool changed = false;
  Run(pages, [&] { changed = pages.ChangePage(page); });
  return changed;
}

void Execute(Action& action) {
  // An action has no place on screen, so only the thread, its state and the modal form are
  // checked.
  CheckFormsThread("Execute");
  if (!action.Enabled() || !action.Visible()) Refuse("Execute", action, "is disabled");
  Form* form = action.OwnerForm();
  if (Form* top = TopModalForm(); top && form != top)
    Refuse("Execute", action, "is not on the modal form " + top->Name());
  Run(action, [&] { action.Execute(); });
}

void PressTab(Form& form, bool back) {
  CheckReachable(form, "PressTab");
  const std::vector<Control*> stops = TabOrder(form);
  const auto n = static_cast<std::ptrdiff_t>(stops.size());
  // When the active control is null or not a tab stop, at equals n.
  const auto at = std::find(stops.begin(), stops.end(), form.ActiveControl()) - stops.begin();
  // From no control the walk starts before the first (or after the last).
  const std::ptrdiff_t start = at < n ? at : (back ? 0 : n - 1);
  // At most n steps, so each stop is tried once, the current one last; with no stops, nothing
  // happens.
  for (std::ptrdiff_t step = 1; step <= n; ++step) {
    // C++ % keeps the sign, so the double modulo wraps negatives; for n=3, start 0 and a step back
    // gives ((−1)%3+3)%3 = 2.
    Control* next = stops[static_cast<size_t>(((start + (back ? -step : step)) % n + n) % n)];
    if (next->Showing() && next->EnabledInTree()) {
      form.Perform([&] { form.SetActiveControl(next); });
      return;
    }
  }
}

void PressEnter(Form& form) {
  CheckReachable(form, "PressEnter");
  // FindButton already required the button to show and be enabled; Click checks it again before
  // pressing.
  if (Button* b = FindButton<Button>(form, &Button::Default)) Click(*b);
}

void PressEscape(Form& form) {
  CheckReachable(form, "PressEscape");
  if (Button* b = FindButton<Button>(form, &Button::Cancel)) Click(*b);
}

void CloseBox(Form& form) {
  CheckReachable(form, "CloseBox");
  form.Perform([&] { form.SetModalResult(mrCancel); });
}

}  // namespace ui
