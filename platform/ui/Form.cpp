/*
 * Runs modal loops for forms on one thread, fixed by the first form constructed or the first
 * ShowModal when no form claimed it, and keeps a stack of the forms now inside their loop.
 * ShowModal pushes the form, fires OnShow through Perform, hands the form to its presenter and
 * pops it again in a scope guard, so an exception leaves the stack right too. Perform shows a
 * handler's exception with HandleException and then calls CloseIfDone, which asks OnCloseQuery
 * before marking the loop done. Tab order, the Escape answer and the wait cursor's hook live here
 * too.
 */
#include "platform/ui/Form.h"

#include <atomic>
#include <mutex>

#include "platform/ui/dialogs.h"
#include "platform/win/application.h"
#include "platform/win/input.h"
#include "platform/win/threads.h"

namespace ui {

namespace {

// 0 until a thread claims it; claims use compare_exchange from 0, so only the first one sticks,
// and the atomic lets any thread read it for CheckFormsThread.
std::atomic<DWORD> formsThread{0};

// The forms in their modal loop, innermost last; only the forms' thread
// touches it.
std::vector<Form*>& ModalStack() {
  static std::vector<Form*> stack;
  return stack;
}

}  // namespace

DWORD FormsThreadId() { return formsThread.load(); }

void CheckFormsThread(const char* what) {
  const DWORD owner = formsThread.load();
  const DWORD caller = GetCurrentThreadId();
  // While the owner is still 0 nothing is checked, so any thread passes until a form exists.
  if (owner != 0 && owner != caller)
    throw WrongThread(std::string(what) + ": forms are shown on the thread that created the first form (thread " +
                      std::to_string(owner) + "), not on thread " + std::to_string(caller));
}

Form* TopModalForm() {
  // A thread other than the forms' thread gets null and never reads the stack, which only that
  // thread touches.
  if (formsThread.load() != GetCurrentThreadId()) return nullptr;
  auto& stack = ModalStack();
  return stack.empty() ? nullptr : stack.back();
}

void HandleException() {
  std::string text;
  try {
    // Rethrows the exception being handled, so this must run inside a catch block; with no active
    // exception the bare throw calls std::terminate.
    throw;
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "Unknown exception";
  }
  std::string caption = win::App().Title();
  if (caption.empty()) caption = "Error";
  MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

Form::Form() {
  DWORD expected = 0;
  // The exchange fails quietly when a thread is already set, so a form built on another thread
  // still constructs and fails only when shown.
  formsThread.compare_exchange_strong(expected, GetCurrentThreadId());
}

Form::~Form() {
  // A form destroyed inside its own loop (an exception unwinding through a
  // presenter) must not stay on the stack.
  if (inModalLoop_) std::erase(ModalStack(), this);
}

void Form::SetCaption(std::string caption) {
  if (caption_ == caption) return;
  caption_ = std::move(caption);
  Changed(Property::Caption);
}

void Form::SetBorder(BorderStyle border) {
  if (border_ == border) return;
  border_ = border;
  Changed(Property::Appearance);
}

void Form::SetClientSize(int width, int height) {
  if (clientWidth_ == width && clientHeight_ == height) return;
  clientWidth_ = width;
  clientHeight_ = height;
  Changed(Property::Bounds);
}

void Form::SetActiveControl(Control* control) {
  if (activeControl_ == control) return;
  activeControl_ = control;
  Changed(Property::Focus);
}

void Form::SetModalResult(int result) {
  if (modalResult_ == result) return;
  modalResult_ = result;
  Changed(Property::ModalResult);
}

int Form::ShowModal() {
  CheckFormsThread("ShowModal");
  if (inModalLoop_) throw std::logic_error("ShowModal: the form " + Name() + " is already modal");
  // The first form may have been made on this thread before any other form
  // existed; a form made elsewhere still shows here only.
  DWORD expected = 0;
  formsThread.compare_exchange_strong(expected, GetCurrentThreadId());
  // Taken before any state changes, so a throw here leaves the form as it was.
  std::shared_ptr<Presenter> presenter = ModalPresenter();
  // A result left from an earlier run would otherwise close the form at once.
  SetModalResult(mrNone);
  modalDone_ = false;
  inModalLoop_ = true;
  ModalStack().push_back(this);
  Changed(Property::Modal);
  // Runs on return and on unwinding alike: pops the form, clears the flag and tells of it.
  struct Leave {
    Form& form;
    ~Leave() {
      std::erase(ModalStack(), &form);
      form.inModalLoop_ = false;
      form.Changed(Property::Modal);
    }
  } leave{*this};
  Perform([this] {
    if (OnShow) OnShow(*this);
  });
  // OnShow may already have closed the form, in which case the presenter never runs; a presenter
  // that returns without the form done ends it as mrCancel.
  if (!modalDone_) presenter->RunModal(*this);
  if (!modalDone_) ForceEnd(mrCancel);
  return modalResult_;
}

void Form::Perform(const std::function<void()>& action) {
  // Outside a loop exceptions reach the caller and no closing check follows.
  if (!inModalLoop_) {
    action();
    return;
  }
  try {
    action();
  } catch (...) {
    HandleException();
  }
  // Runs after a caught exception too, so a result set before the throw still closes the form.
  CloseIfDone();
}

void Form::CloseIfDone() {
  if (modalDone_ || modalResult_ == mrNone) return;
  bool canClose = true;
  try {
    if (OnCloseQuery) OnCloseQuery(*this, canClose);
  } catch (...) {
    // A throw and a refusal both put the result back to mrNone; a later action must set a result
    // again to close.
    SetModalResult(mrNone);
    HandleException();
    return;
  }
  if (!canClose) {
    SetModalResult(mrNone);
    return;
  }
  modalDone_ = true;
  Changed(Property::Modal);
}

bool Form::EndModal(int result) {
  // Outside a loop this returns false; an already done form returns true without asking again.
  if (!inModalLoop_ || modalDone_) return modalDone_;
  // Going through Perform consults OnCloseQuery: EndModal(mrOk) on a form whose OnCloseQuery sets
  // canClose to false leaves the result 0 and returns false.
  Perform([&] { SetModalResult(result); });
  return modalDone_;
}

void Form::ForceEnd(int result) {
  // mrNone becomes mrCancel, so a forced end leaves a non-zero result.
  SetModalResult(result == mrNone ? mrCancel : result);
  if (!modalDone_) {
    modalDone_ = true;
    Changed(Property::Modal);
  }
}

namespace {

// Depth first, a parent before its children, children in their stored order.
void CollectButtons(const Control& c, std::vector<const Button*>& out) {
  for (const auto& child : c.Children()) {
    if (auto* b = dynamic_cast<const Button*>(child.get())) out.push_back(b);
    CollectButtons(*child, out);
  }
}

void CollectTexts(const Control& c, std::vector<std::pair<std::string, std::string>>& out) {
  for (const auto& child : c.Children()) {
    if (auto* l = dynamic_cast<const Label*>(child.get()))
      out.emplace_back(l->Name(), l->Caption());
    else if (auto* b = dynamic_cast<const Button*>(child.get()))
      out.emplace_back(b->Name(), b->Caption());
    CollectTexts(*child, out);
  }
}

}  // namespace

int Form::EscapeResult() const {
  std::vector<const Button*> buttons;
  CollectButtons(*this, buttons);
  // The first cancel button in that order with a result wins; a cancel button whose result is
  // mrNone is passed over.
  for (const Button* b : buttons)
    if (b->Cancel() && b->ModalResult() != mrNone) return b->ModalResult();
  return mrCancel;
}

FormRequest Form::Describe() const {
  FormRequest request;
  request.name = Name();
  request.caption = caption_;
  CollectTexts(*this, request.texts);
  request.defaultResult = EscapeResult();
  return request;
}

bool IsTabStop(const Control& control) {
  switch (control.Kind()) {
    case ControlKind::Edit:
    case ControlKind::Memo:
    case ControlKind::RichEdit:
    case ControlKind::ComboBox:
    case ControlKind::CheckListBox:
    case ControlKind::TreeView:
    case ControlKind::Button:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
    case ControlKind::PageControl:
      return true;
    default:
      return false;
  }
}

namespace {

void CollectTabStops(const Control& c, std::vector<Control*>& out) {
  for (const auto& child : c.Children()) {
    // Hidden and disabled stops are collected as well.
    if (IsTabStop(*child)) out.push_back(child.get());
    CollectTabStops(*child, out);
  }
}

}  // namespace

std::vector<Control*> TabOrder(const Control& root) {
  std::vector<Control*> stops;
  CollectTabStops(root, stops);
  return stops;
}

namespace {

// Only the forms' thread shows an hourglass on screen.
std::function<void(bool)>& WaitHook() {
  static std::function<void(bool)> hook;
  return hook;
}

void TellWaitHook(bool waiting) {
  const DWORD forms = FormsThreadId();
  // Before any form exists (thread 0) every thread may tell the hook.
  if (WaitHook() && (forms == 0 || forms == GetCurrentThreadId())) WaitHook()(waiting);
}

}  // namespace

std::function<void(bool)> WaitCursor::SetHook(std::function<void(bool)> hook) {
  // The swap leaves the old hook in the parameter, which is returned; passing null removes the
  // hook.
  std::swap(WaitHook(), hook);
  return hook;
}

// previous_ keeps the cursor SetCursor replaced; nested objects restore in reverse order of
// destruction.
WaitCursor::WaitCursor() : previous_(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) { TellWaitHook(true); }

WaitCursor::~WaitCursor() {
  SetCursor(static_cast<HCURSOR>(previous_));
  TellWaitHook(false);
}

}  // namespace ui
