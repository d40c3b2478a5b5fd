// The controls of the forms layer outside a modal loop: which events fire on a
// change made by code and which only on a person's action, the actions a
// person could not make, the lines of a memo, tree positions, page changes that
// are refused, and notifications that stop at an unchanged value.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/UserActions.h"
#include "platform/win/input.h"

namespace {

using Log = std::vector<std::string>;

// One of every control, each event writing its name to the log.
struct Panel {
  // Declared first because every reference below is bound by adding to it, and members are built
  // in declaration order; declared lower, Add would run on a frame not yet constructed.
  ui::Frame frame;
  // Shared by every handler below; each case builds a fresh Panel, so entries from one case never
  // carry into another.
  Log log;
  ui::Edit& edit = frame.Add<ui::Edit>("Edit");
  ui::Edit& readOnly = frame.Add<ui::Edit>("ReadOnlyED");
  ui::Memo& memo = frame.Add<ui::Memo>("Memo");
  ui::RichEdit& rich = frame.Add<ui::RichEdit>("RTF");
  ui::CheckBox& box = frame.Add<ui::CheckBox>("Box");
  ui::RadioButton& radio1 = frame.Add<ui::RadioButton>("Radio1");
  ui::RadioButton& radio2 = frame.Add<ui::RadioButton>("Radio2");
  ui::CheckListBox& checks = frame.Add<ui::CheckListBox>("Checks");
  ui::ComboBox& combo = frame.Add<ui::ComboBox>("Combo");
  ui::TreeView& tree = frame.Add<ui::TreeView>("Tree");
  ui::PageControl& pages = frame.Add<ui::PageControl>("Pages");
  // Added first, page0 is index 0, the page every test expects active after construction; onPage1
  // sits on page1, which is therefore not shown until page 1 is selected.
  ui::TabSheet& page0 = pages.AddPage("Page0", "First");
  ui::TabSheet& page1 = pages.AddPage("Page1", "Second");
  ui::Edit& onPage1 = page1.Add<ui::Edit>("OnPage1");
  ui::Button& button = frame.Add<ui::Button>("Button");
  ui::ActionList& actions = frame.Add<ui::ActionList>("ActionList");
  ui::Action& insert = actions.Add<ui::Action>("InsertItem");
  ui::ToolBar& bar = frame.Add<ui::ToolBar>("ToolBar1");
  ui::ToolButton& tool = bar.Add<ui::ToolButton>("ToolButton1");
  // Disabled in the constructor, so inDisabled is refused for a person though it is itself
  // enabled.
  ui::Panel& disabledPanel = frame.Add<ui::Panel>("DisabledPanel");
  ui::Edit& inDisabled = disabledPanel.Add<ui::Edit>("InDisabled");

  // The setup calls run before any handler is assigned, so whatever they might fire reaches no log
  // and every Panel starts with an empty log.
  Panel() {
    readOnly.SetReadOnly(true);
    checks.SetItems({"a", "b", "c"});
    combo.SetItems({"x", "y"});
    tree.AddNode("n0");
    tree.AddNode("n1");
    tool.SetAction(&insert);
    disabledPanel.SetEnabled(false);
    // Each handler captures this, so a Panel must stay where it was built: a copy or move would
    // keep logging into the old object; name points at a string literal and so outlives the
    // handler.
    auto note = [this](const char* name) { return [this, name](ui::Control&) { log.push_back(name); }; };
    edit.OnChange = note("Edit.OnChange");
    memo.OnChange = note("Memo.OnChange");
    rich.OnChange = note("RTF.OnChange");
    box.OnClick = note("Box.OnClick");
    radio1.OnClick = note("Radio1.OnClick");
    radio2.OnClick = note("Radio2.OnClick");
    checks.OnClickCheck = note("Checks.OnClickCheck");
    checks.OnClick = note("Checks.OnClick");
    combo.OnChange = note("Combo.OnChange");
    combo.OnSelect = note("Combo.OnSelect");
    // A null node stands for a cleared selection and is logged as "nil", as the case clearing the
    // tree selection by code expects.
    tree.OnChange = [this](ui::TreeView&, ui::TreeNode* node) {
      log.push_back("Tree.OnChange " + (node ? node->Text() : std::string("nil")));
    };
    // Logs the index before the change and leaves the allow flag as it came, so the change goes
    // on; a person selecting page 1 yields "from 0" then "to 1".
    pages.OnChanging = [this](ui::PageControl& p, bool&) {
      log.push_back("Pages.OnChanging from " + std::to_string(p.ActivePageIndex()));
    };
    // Reads the index through the captured panel after the change has been made, hence "to 1".
    pages.OnChange = [this](ui::Control&) { log.push_back("Pages.OnChange to " + std::to_string(pages.ActivePageIndex())); };
    button.OnClick = note("Button.OnClick");
    insert.OnExecute = note("InsertItem.OnExecute");
  }
};

// Each case runs on a fresh Panel and compares the whole log in order, so an extra, missing or
// reordered event fails; for example choosing a combo item must give OnChange before OnSelect.
TEST(Controls, EventsFireOnTheChangesTheFormsExpect) {
  struct Case {
    const char* name;
    std::function<void(Panel&)> act;
    Log expected;
  };
  const Case cases[] = {
      {"edit text set by code", [](Panel& p) { p.edit.SetText("a"); }, {"Edit.OnChange"}},
      {"edit text typed", [](Panel& p) { ui::TypeInto(p.edit, "a"); }, {"Edit.OnChange"}},
      {"edit set to the text it holds",
       [](Panel& p) {
         // The first SetText fires a change; the log is cleared so only the second, identical text
         // counts, and it must fire nothing.
         p.edit.SetText("a");
         p.log.clear();
         p.edit.SetText("a");
       },
       {}},
      {"memo line added by code", [](Panel& p) { p.memo.AddLine("x"); }, {"Memo.OnChange"}},
      {"memo lines replaced by code", [](Panel& p) { p.memo.SetLines({"x", "y"}); }, {"Memo.OnChange"}},
      {"memo typed", [](Panel& p) { ui::TypeInto(p.memo, "x\r\ny"); }, {"Memo.OnChange"}},
      {"rich edit loaded by code", [](Panel& p) { p.rich.SetText("[Flows]"); }, {"RTF.OnChange"}},
      {"rich edit typed at the end", [](Panel& p) { ui::TypeAtEnd(p.rich, "x"); }, {"RTF.OnChange"}},
      {"check box set by code", [](Panel& p) { p.box.SetChecked(true); }, {"Box.OnClick"}},
      {"check box clicked twice", [](Panel& p) { ui::Click(p.box), ui::Click(p.box); }, {"Box.OnClick", "Box.OnClick"}},
      {"radio checked by code", [](Panel& p) { p.radio1.SetChecked(true); }, {"Radio1.OnClick"}},
      // The sibling that loses its check hears nothing.
      {"radio checked by a person unchecks its sibling",
       [](Panel& p) {
         // Radio1 is checked by code and the log cleared, so only what the person's check of
         // radio2 fires is compared: its own OnClick, nothing for radio1.
         p.radio1.SetChecked(true);
         p.log.clear();
         ui::Check(p.radio2);
       },
       {"Radio2.OnClick"}},
      {"radio checked again",
       [](Panel& p) {
         p.radio1.SetChecked(true);
         p.log.clear();
         ui::Check(p.radio1);
       },
       {}},
      {"radio unchecked by code",
       [](Panel& p) {
         // Checking by code fires OnClick, but unchecking by code must fire nothing.
         p.radio1.SetChecked(true);
         p.log.clear();
         p.radio1.SetChecked(false);
       },
       {}},
      {"check list checked by code", [](Panel& p) { p.checks.SetChecked(1, true); }, {}},
      {"check list toggled", [](Panel& p) { ui::Toggle(p.checks, 1); }, {"Checks.OnClickCheck"}},
      {"check list item selected", [](Panel& p) { ui::SelectItem(p.checks, 2); }, {"Checks.OnClick"}},
      {"combo index set by code", [](Panel& p) { p.combo.SetItemIndex(1); }, {}},
      {"combo item chosen", [](Panel& p) { ui::ChooseItem(p.combo, "y"); }, {"Combo.OnChange", "Combo.OnSelect"}},
      {"combo item chosen again",
       [](Panel& p) {
         // No clear is needed: setting the index by code fires nothing, so an empty log shows that
         // choosing the item already chosen fires nothing either.
         p.combo.SetItemIndex(1);
         ui::ChooseItem(p.combo, 1);
       },
       {}},
      {"tree selection by code", [](Panel& p) { p.tree.SetSelected(&p.tree.Item(1)); }, {"Tree.OnChange n1"}},
      {"tree selection by a person", [](Panel& p) { ui::Select(p.tree.Item(0)); }, {"Tree.OnChange n0"}},
      {"tree selection cleared by code", [](Panel& p) {
         // Without a clear both selections are logged, the node's text first and then "nil".
         p.tree.SetSelected(&p.tree.Item(0));
         p.tree.SetSelected(nullptr);
       }, {"Tree.OnChange n0", "Tree.OnChange nil"}},
      {"tree nodes cleared",
       [](Panel& p) {
         // Clearing the nodes also drops the selection, yet must fire no OnChange.
         p.tree.SetSelected(&p.tree.Item(0));
         p.log.clear();
         p.tree.Clear();
       },
       {}},
      {"page set by code", [](Panel& p) { p.pages.SetActivePageIndex(1); }, {}},
      {"page selected by a person", [](Panel& p) { ui::SelectPage(p.pages, 1); },
       {"Pages.OnChanging from 0", "Pages.OnChange to 1"}},
      {"active page selected again", [](Panel& p) { ui::SelectPage(p.pages, 0); }, {}},
      {"button clicked", [](Panel& p) { ui::Click(p.button); }, {"Button.OnClick"}},
      {"tool button runs its action", [](Panel& p) { ui::Click(p.tool); }, {"InsertItem.OnExecute"}},
      {"action by its shortcut", [](Panel& p) { ui::Execute(p.insert); }, {"InsertItem.OnExecute"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Panel p;
    c.act(p);
    EXPECT_EQ(p.log, c.expected);
  }
}

// Each case must throw ActionRefused; the checks after it compare against the state a fresh Panel
// starts with, so a refused action that changed anything first would still fail.
TEST(Controls, ActionsAPersonCouldNotMakeAreRefusedAndChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(Panel&)> act;
  };
  const Case cases[] = {
      {"typing into a read-only edit", [](Panel& p) { ui::TypeInto(p.readOnly, "x"); }},
      {"typing into a disabled edit",
       [](Panel& p) {
         // Disabling by code fires no event, so the empty-log check below still holds for this
         // case.
         p.edit.SetEnabled(false);
         ui::TypeInto(p.edit, "x");
       }},
      {"typing into a hidden edit",
       [](Panel& p) {
         p.edit.SetVisible(false);
         ui::TypeInto(p.edit, "x");
       }},
      {"typing into an edit of a disabled panel", [](Panel& p) { ui::TypeInto(p.inDisabled, "x"); }},
      {"typing into an edit of a page not shown", [](Panel& p) { ui::TypeInto(p.onPage1, "x"); }},
      {"typing a line break into a single-line edit", [](Panel& p) { ui::TypeInto(p.edit, "a\r\nb"); }},
      {"a bare LF into a single-line edit", [](Panel& p) { ui::TypeAtEnd(p.edit, "\n"); }},
      {"typing into a read-only memo",
       [](Panel& p) {
         // Only the memo is read-only here; a plain memo takes typing at the end.
         p.memo.SetReadOnly(true);
         ui::TypeAtEnd(p.memo, "x");
       }},
      {"clicking a disabled button",
       [](Panel& p) {
         p.button.SetEnabled(false);
         ui::Click(p.button);
       }},
      {"clicking a hidden check box",
       [](Panel& p) {
         p.box.SetVisible(false);
         ui::Click(p.box);
       }},
      {"checking a disabled radio button",
       [](Panel& p) {
         p.radio1.SetEnabled(false);
         ui::Check(p.radio1);
       }},
      {"toggling a check that is not in the list", [](Panel& p) { ui::Toggle(p.checks, 3); }},
      {"toggling in a disabled check list",
       [](Panel& p) {
         p.checks.SetEnabled(false);
         ui::Toggle(p.checks, 0);
       }},
      {"choosing a combo item past the end", [](Panel& p) { ui::ChooseItem(p.combo, 2); }},
      {"choosing a combo item by a text it lacks", [](Panel& p) { ui::ChooseItem(p.combo, "z"); }},
      {"selecting a node of a disabled tree",
       [](Panel& p) {
         p.tree.SetEnabled(false);
         ui::Select(p.tree.Item(1));
       }},
      {"selecting a page whose tab is hidden",
       [](Panel& p) {
         // The page exists, but with its tab hidden a person cannot reach it.
         p.page1.SetTabVisible(false);
         ui::SelectPage(p.pages, 1);
       }},
      {"selecting a page that does not exist", [](Panel& p) { ui::SelectPage(p.pages, 2); }},
      {"clicking a tool button of a disabled action",
       [](Panel& p) {
         // A disabled action is refused both through its tool button and directly.
         p.insert.SetEnabled(false);
         ui::Click(p.tool);
       }},
      {"running a disabled action by its shortcut",
       [](Panel& p) {
         p.insert.SetEnabled(false);
         ui::Execute(p.insert);
       }},
  };
  // A fresh Panel per case keeps one refused action's setup out of the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Panel p;
    EXPECT_THROW(c.act(p), ui::ActionRefused);
    EXPECT_TRUE(p.log.empty()) << "no event for a refused action";
    EXPECT_EQ(p.edit.Text(), "");
    EXPECT_EQ(p.readOnly.Text(), "");
    EXPECT_EQ(p.memo.LineCount(), 0);
    // -1 is the combo's index with no item chosen, as a new Panel has.
    EXPECT_EQ(p.combo.ItemIndex(), -1);
    EXPECT_EQ(p.pages.ActivePageIndex(), 0);
    EXPECT_FALSE(p.box.Checked());
    EXPECT_EQ(p.tree.Selected(), nullptr);
  }
}

// The CR was put there by code; a person may keep that one CR in a new text but may add neither a
// second CR nor an LF, and may empty the edit.
TEST(Controls, ALineBreakPutThereByCodeSurvivesAPersonsEdit) {
  ui::Edit separator;
  separator.SetText("\r");
  ui::TypeInto(separator, ";\r");
  EXPECT_EQ(separator.Text(), ";\r");
  EXPECT_THROW(ui::TypeInto(separator, "\r\r"), ui::ActionRefused) << "a second CR is typed";
  EXPECT_THROW(ui::TypeInto(separator, ";\n"), ui::ActionRefused) << "an LF is typed";
  ui::TypeInto(separator, "");
  EXPECT_EQ(separator.Text(), "");
}

// Typing into onPage1 is accepted only while page 1 is the active page.
TEST(Controls, AnEditOnAPageIsTypedIntoOnceItsPageIsSelected) {
  Panel p;
  ui::SelectPage(p.pages, 1);
  ui::TypeInto(p.onPage1, "typed");
  EXPECT_EQ(p.onPage1.Text(), "typed");
  // This overload selects by sheet; going back to page0 hides page1 again, so typing there is
  // refused once more.
  ui::SelectPage(p.page0);
  EXPECT_THROW(ui::TypeInto(p.onPage1, "again"), ui::ActionRefused);
}

// A memo keeps its text as given, a final line break included (CR LF its one
// kind of break); its lines count a final break as ending the last line.
TEST(Controls, MemoLinesAndText) {
  // For each text, the lines it splits into and the text kept after bare LFs and CRs become CR LF:
  // "a\nb\rc" gives lines a, b, c and keeps "a\r\nb\r\nc"; "a\r\n" is one line, "\r\n\r\n" two
  // empty ones.
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
    std::string kept;
  };
  const Case cases[] = {
      {"empty", "", {}, ""},
      {"one line", "abc", {"abc"}, "abc"},
      {"CR LF", "a\r\nb", {"a", "b"}, "a\r\nb"},
      {"bare LF and CR", "a\nb\rc", {"a", "b", "c"}, "a\r\nb\r\nc"},
      {"final line break kept", "a\r\n", {"a"}, "a\r\n"},
      {"final LF kept as CR LF", "a\nb\n", {"a", "b"}, "a\r\nb\r\n"},
      {"empty lines inside are lines", "a\r\n\r\nb", {"a", "", "b"}, "a\r\n\r\nb"},
      {"two line breaks only", "\r\n\r\n", {"", ""}, "\r\n\r\n"},
      {"control bytes stay", "\x02x\x03", {"\x02x\x03"}, "\x02x\x03"},
      // Windows-1250 letters are bytes like any other.
      {"Polish letters", "\xB3\xB9" "d\r\n\xA3" "\xF3" "d\xBC", {"\xB3\xB9" "d", "\xA3" "\xF3" "d\xBC"},
       "\xB3\xB9" "d\r\n\xA3" "\xF3" "d\xBC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Memo memo;
    memo.SetText(c.text);
    EXPECT_EQ(memo.Lines(), c.lines);
    EXPECT_EQ(memo.Text(), c.kept);
    // What a person sees is what is kept: the text read back sets no change.
    int changes = 0;
    // Attached after the first SetText, so only the write-back of the already normalized text is
    // counted, and it must count zero.
    memo.OnChange = [&](ui::Control&) { ++changes; };
    memo.SetText(memo.Text());
    EXPECT_EQ(changes, 0);
  }
  ui::Memo memo;
  // Set as lines, a last empty line is kept and written as a final break: "a\r\n\r\n", which read
  // back as text gives the same two lines by the rule above.
  memo.SetLines({"a", ""});
  EXPECT_EQ(memo.LineCount(), 2) << "lines set as lines are kept, a last empty one too";
  EXPECT_EQ(memo.Text(), "a\r\n\r\n");
  memo.AddLine("b");
  EXPECT_EQ(memo.Lines(), (std::vector<std::string>{"a", "", "b"}));
}

// A text a widget holds is read from it only when someone reads the memo, once
// per change however many keys were typed; code setting the text drops it.
TEST(Controls, MemoTextHeldByAWidgetIsReadWhenNeeded) {
  // Each typed key hands the memo a reader instead of a text; the changes are told at once but the
  // reader is called only when the text is read.
  ui::Frame frame;
  ui::Memo& memo = frame.Add<ui::Memo>("Memo");
  memo.SetText("start\r\n");
  int changes = 0, reads = 0;
  memo.OnChange = [&](ui::Control&) { ++changes; };
  // Mirrors the widget, which breaks lines with LF; each pass adds one key, ending at
  // "start\nabc".
  std::string widget = "start\n";
  for (char key : std::string("abc")) {
    widget += key;
    ui::TypeInto(memo, [&] {
      ++reads;
      return widget;
    });
  }
  // Three keys gave three changes and no read; the first read below calls the reader once and
  // turns the LF into CR LF.
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(reads, 0);
  EXPECT_TRUE(memo.TextPending());
  EXPECT_EQ(memo.Text(), "start\r\nabc");
  EXPECT_EQ(memo.Lines(), (std::vector<std::string>{"start", "abc"}));
  EXPECT_EQ(reads, 1);
  EXPECT_FALSE(memo.TextPending());
  // This reader is left pending; SetText replaces it, so the text read next is the one code set.
  ui::TypeInto(memo, [&] { return std::string("lost"); });
  memo.SetText("by code");
  EXPECT_EQ(memo.Text(), "by code");
  memo.SetReadOnly(true);
  // A read-only memo refuses even a deferred text.
  EXPECT_THROW(ui::TypeInto(memo, [] { return std::string(); }), ui::ActionRefused);
}

// Node changes inside an update (nested or not) are told once, at its end; a
// selection is told as it happens.
TEST(Controls, TreeNodeChangesInsideAnUpdateAreToldOnce) {
  // Counts Nodes and Selected notifications separately; a bool adds as 0 or 1.
  ui::Frame frame;
  ui::TreeView& tree = frame.Add<ui::TreeView>("Tree");
  int nodes = 0, selections = 0;
  frame.Subscribe([&](ui::Control&, ui::Property what) {
    nodes += what == ui::Property::Nodes;
    selections += what == ui::Property::Selected;
  });
  {
    // Nested updates: the inner one ending tells nothing while the outer is open, and the outer's
    // end tells one Nodes change for the clear, 200 additions and a rename together.
    ui::TreeUpdate outer(tree);
    tree.Clear();
    {
      ui::TreeUpdate inner(tree);
      // AddNode returns the new root, which receives one child, so 100 passes give 200 nodes.
      for (int i = 0; i < 100; ++i) tree.AddChildNode(tree.AddNode("n" + std::to_string(i)), "c");
    }
    tree.Item(0).SetText("renamed");
    EXPECT_EQ(nodes, 0);
    // A selection inside an update is told at once, not held to its end.
    tree.SetSelected(&tree.Item(0));
    EXPECT_EQ(selections, 1);
  }
  EXPECT_EQ(nodes, 1);
  EXPECT_EQ(tree.Count(), 200);
  { ui::TreeUpdate nothing(tree); }
  EXPECT_EQ(nodes, 1) << "an update without a change tells nothing";
  // Outside an update each node change is told by itself.
  tree.AddNode("after");
  EXPECT_EQ(nodes, 2);
}

// Absolute index counts every node in depth-first order, a parent before its children: a=0, a0=1,
// a00=2, a1=3, b=4; Index counts only siblings, so a1 and b are both 1.
TEST(Controls, TreePositionsCountEveryNodeDepthFirst) {
  ui::TreeView tree;
  ui::TreeNode& a = tree.AddNode("a");
  ui::TreeNode& a0 = tree.AddChildNode(a, "a0");
  ui::TreeNode& a00 = tree.AddChildNode(a0, "a00");
  ui::TreeNode& a1 = tree.AddChildNode(a, "a1");
  ui::TreeNode& b = tree.AddNode("b");
  struct Case {
    ui::TreeNode* node;
    int absolute;
    int index;
  };
  const Case cases[] = {{&a, 0, 0}, {&a0, 1, 0}, {&a00, 2, 0}, {&a1, 3, 1}, {&b, 4, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node->Text());
    EXPECT_EQ(c.node->AbsoluteIndex(), c.absolute);
    EXPECT_EQ(c.node->Index(), c.index);
    EXPECT_EQ(&tree.Item(c.absolute), c.node);
  }
  EXPECT_EQ(tree.Count(), 5);
  // 5 is one past the last of five nodes; both ends throw rather than return a node.
  EXPECT_THROW(tree.Item(5), std::out_of_range);
  EXPECT_THROW(tree.Item(-1), std::out_of_range);
  ui::TreeView other;
  // The node belongs to tree, not other, so other refuses it.
  EXPECT_THROW(other.SetSelected(&a), std::invalid_argument) << "a node of another tree";
  tree.SetSelected(&a1);
  EXPECT_TRUE(a1.Selected());
  // Clearing drops the selection along with the nodes.
  tree.Clear();
  EXPECT_EQ(tree.Selected(), nullptr);
  EXPECT_EQ(tree.Count(), 0);
}

TEST(Controls, APageChangeCanBeRefusedOrFail) {
  Panel p;
  // Replacing OnChanging removes the logging handler, so the log can only hold OnChange entries.
  p.pages.OnChanging = [](ui::PageControl&, bool& allow) { allow = false; };
  EXPECT_FALSE(ui::SelectPage(p.pages, 1));
  EXPECT_EQ(p.pages.ActivePageIndex(), 0);
  EXPECT_TRUE(p.log.empty()) << "OnChange does not follow a refused change";
  // An exception from OnChanging reaches the caller and leaves the page unchanged.
  p.pages.OnChanging = [](ui::PageControl&, bool&) { throw std::runtime_error("cannot leave"); };
  EXPECT_THROW(ui::SelectPage(p.pages, 1), std::runtime_error) << "outside a modal loop the error reaches the caller";
  EXPECT_EQ(p.pages.ActivePageIndex(), 0);
  // With no OnChanging handler the change is allowed, and only OnChange is logged.
  p.pages.OnChanging = nullptr;
  EXPECT_TRUE(ui::SelectPage(p.pages, 1));
  EXPECT_EQ(p.log, Log{"Pages.OnChange to 1"});
}

// Observers hear changes by code that fire no event, such as the combo index or a check, but the
// repeated identical text adds nothing: four notifications for five calls.
TEST(Controls, ObserversHearEachRealChangeOnce) {
  Panel p;
  std::vector<std::pair<std::string, ui::Property>> heard;
  // The returned id is what Unsubscribe takes.
  const int id = p.frame.Subscribe([&](ui::Control& c, ui::Property what) { heard.emplace_back(c.Name(), what); });
  p.edit.SetText("a");
  p.edit.SetText("a");
  p.combo.SetItemIndex(0);
  p.checks.SetChecked(0, true);
  p.tree.SetSelected(&p.tree.Item(0));
  const std::vector<std::pair<std::string, ui::Property>> expected = {{"Edit", ui::Property::Text},
                                                                      {"Combo", ui::Property::ItemIndex},
                                                                      {"Checks", ui::Property::Checked},
                                                                      {"Tree", ui::Property::Selected}};
  EXPECT_EQ(heard, expected);
  p.frame.Unsubscribe(id);
  p.edit.SetText("b");
  EXPECT_EQ(heard.size(), expected.size()) << "nothing after unsubscribing";
}

// The observer writes the edit's own text back through the person's path; since that text is
// unchanged it must tell nothing again, leaving one notification and one OnChange.
TEST(Controls, ARendererWritingBackWhatItHeardMakesNoLoop) {
  // A renderer mirrors the model into a widget; the widget's own change signal
  // routes the same text back through the person's call.
  Panel p;
  int notifications = 0;
  p.frame.Subscribe([&](ui::Control& c, ui::Property what) {
    if (&c != &p.edit || what != ui::Property::Text) return;
    // An ASSERT inside the lambda returns only from the lambda, so the cap of 10 turns a feedback
    // loop into a failure instead of endless recursion.
    ASSERT_LT(++notifications, 10) << "feedback loop";
    ui::TypeInto(p.edit, p.edit.Text());
  });
  ui::TypeInto(p.edit, "once");
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(p.log, Log{"Edit.OnChange"});
}

TEST(Controls, AnObserverMayUnsubscribeWhileNotified) {
  ui::Frame frame;
  ui::Edit& edit = frame.Add<ui::Edit>("E");
  int first = 0, second = 0;
  int id = 0;
  // The id is read by reference when the observer runs; Subscribe has returned and set it before
  // the first SetText.
  id = frame.Subscribe([&](ui::Control&, ui::Property) {
    ++first;
    frame.Unsubscribe(id);
  });
  frame.Subscribe([&](ui::Control&, ui::Property) { ++second; });
  edit.SetText("a");
  edit.SetText("b");
  // The first observer removed itself during the first round; the second still heard both changes,
  // so removal mid-round skips no other observer.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
}

TEST(Controls, FindByNameAndKind) {
  Panel p;
  // FindAs searches nested controls, pages included; a name of another kind throws, while Find
  // returns null for an unknown name.
  EXPECT_EQ(&p.frame.FindAs<ui::Edit>("OnPage1"), &p.onPage1) << "found inside a page";
  EXPECT_EQ(p.frame.Find("Nothing"), nullptr);
  EXPECT_THROW(p.frame.FindAs<ui::Memo>("Edit"), std::out_of_range) << "another kind";
  // The root is a Frame, so the control has no owner form, only a root.
  EXPECT_EQ(p.onPage1.OwnerForm(), nullptr);
  EXPECT_EQ(&p.onPage1.Root(), &p.frame);
  // The caption comes from the bound action, so it follows a later change of the action's caption.
  EXPECT_EQ(p.tool.Caption(), "") << "a tool button shows its action's caption";
  p.insert.SetCaption("Insert new item");
  EXPECT_EQ(p.tool.Caption(), "Insert new item");
}

TEST(Controls, TheHourglassShowsWhileWorkAndTheCursorBeforeComesBack) {
  const HCURSOR before = GetCursor();
  {
    // Each WaitCursor restores on destruction the cursor shown when it began: the inner one gives
    // back the hourglass, the outer one the cursor from before.
    ui::WaitCursor outer;
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_WAIT));
    {
      ui::WaitCursor inner;
    }
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_WAIT)) << "an inner one gives back the hourglass";
  }
  EXPECT_EQ(GetCursor(), before);
}

TEST(Controls, StatusBarTextsAndFocusAreHeard) {
  ui::Form form;
  ui::StatusBar& bar = form.Add<ui::StatusBar>("StatusBar");
  ui::Edit& edit = form.Add<ui::Edit>("Edit");
  std::vector<ui::Property> heard;
  form.Subscribe([&](ui::Control&, ui::Property what) { heard.push_back(what); });
  // Five status bar calls tell four Panels changes because the repeated identical panel text tells
  // nothing; the focus change adds Focus.
  bar.SetPanelCount(2);
  bar.SetPanelText(1, "Receiving... ");
  bar.SetPanelText(1, "Receiving... ");
  bar.SetSimplePanel(true);
  bar.SetSimpleText("Transmiting... ");
  form.SetActiveControl(&edit);
  EXPECT_EQ(heard, (std::vector<ui::Property>{ui::Property::Panels, ui::Property::Panels, ui::Property::Panels,
                                              ui::Property::Panels, ui::Property::Focus}));
  EXPECT_EQ(bar.PanelText(1), "Receiving... ");
  // Two panels hold indices 0 and 1, so 2 and -1 are both out of range.
  EXPECT_THROW(bar.PanelText(2), std::out_of_range);
  EXPECT_THROW(bar.SetPanelText(-1, "x"), std::out_of_range);
}

}  // namespace
