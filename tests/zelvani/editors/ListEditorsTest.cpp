// The list editors: a working copy that reaches the caller's collection only
// on OK, selection changes that commit the shown item, node captions, the
// empty list, the tool bar that never changes the list, and a bad number met
// on a selection change.
#include <functional>

#include "tests/zelvani/editors/EditorTestSupport.h"

namespace zelvani::editors::test {
namespace {

using ui::Edit;

// One list editor: a collection of two items with IDs "a" and "b", how to run
// its Edit, read an item's ID, and the names of its tree and item frame.
struct ListKind {
  // Used in SCOPED_TRACE.
  const char* name;
  // Expected caption of the list form.
  const char* caption;
  // Name of the tree view that lists the items.
  const char* tree;
  // Name of the frame that shows the selected item.
  const char* itemFrame;
  std::function<ComPtr<IDispatch>()> make;  // the collection, holding "a" and "b"
  // Reads each item's ID through the collection's implementation class, in list order.
  std::function<std::vector<std::string>(IDispatch*)> ids;
  // Raw, non-owning pointers, used only to compare object identity before and after Edit.
  std::function<std::vector<IUnknown*>(IDispatch*)> objects;
  // Calls Edit on the collection through its own interface.
  std::function<HRESULT(IDispatch*, VARIANT_BOOL*)> edit;
};

// Coll and Item are the COM interfaces of the collection and its item; Impl is the implementation
// class whose Items() lists the contents.
template <class Coll, class Item, class Impl>
ListKind Kind(const char* name, const char* caption, const char* tree, const char* frame, REFCLSID collClsid,
              REFCLSID itemClsid) {
  // The four functions are left empty here and filled in below.
  ListKind k{name, caption, tree, frame, {}, {}, {}, {}};
  // Each call builds a new collection and adds two new items with IDs "a" and "b", in that order.
  k.make = [&collClsid, &itemClsid] {
    ComPtr<Coll> c = Create<Coll>(collClsid);
    for (const char* id : {"a", "b"}) {
      ComPtr<Item> item = Create<Item>(itemClsid);
      EXPECT_EQ(item->put_ID(B(id).Get()), S_OK);
      LONG at = 0;
      EXPECT_EQ(c->Add(item.Get(), &at), S_OK);
    }
    return QueryAs<IDispatch>(c.Get());
  };
  // IDs are read through the item interface's get_ID.
  k.ids = [](IDispatch* d) {
    std::vector<std::string> ids;
    for (const auto& item : dynamic_cast<Impl*>(d)->Items()) ids.push_back(ReadText(item.Get(), &Item::get_ID, "id"));
    return ids;
  };
  k.objects = [](IDispatch* d) {
    std::vector<IUnknown*> objects;
    for (const auto& item : dynamic_cast<Impl*>(d)->Items()) objects.push_back(item.Get());
    return objects;
  };
  // Asks the collection for Coll and calls its Edit.
  k.edit = [](IDispatch* d, VARIANT_BOOL* r) { return QueryAs<Coll>(d)->Edit(r); };
  return k;
}

// The six list editors, each with its form caption, tree and item frame names.
std::vector<ListKind> Kinds() {
  return {
      Kind<IQAVZLVFlowItems, IQAVZLVFlowItem, TQAVZLVFlowItems>("flow items", "FlowItemsEditForm", "FlowItemsTV",
                                                                  "FlowItemEditFrame", CLSID_QAVZLVFlowItems,
                                                                  CLSID_QAVZLVFlowItem),
      Kind<IQAVZLVFlows, IQAVZLVFlow, TQAVZLVFlows>("flows", "FlowsEditForm", "FlowsTV", "FlowEditFrame",
                                                     CLSID_QAVZLVFlows, CLSID_QAVZLVFlow),
      Kind<IQAVZLVFieldDefs, IQAVZLVFieldDef, TQAVZLVFieldDefs>("field definitions", "FieldDefsEditForm",
                                                                 "FieldDefsTV", "FieldDefEditFrame",
                                                                 CLSID_QAVZLVFieldDefs, CLSID_QAVZLVFieldDef),
      Kind<IQAVZLVPacketDefs, IQAVZLVPacketDef, TQAVZLVPacketDefs>("packet definitions", "PacketDefsEditForm",
                                                                    "PacketDefsTV", "PacketDefEditFrame",
                                                                    CLSID_QAVZLVPacketDefs, CLSID_QAVZLVPacketDef),
      Kind<IQAVZLVFrameItems, IQAVZLVFrameItem, TQAVZLVFrameItems>("frame items", "PacketStructItemsEditForm",
                                                                    "PacketStructItemsTV", "PacketStructItemEditFrame",
                                                                    CLSID_QAVZLVFrameItems, CLSID_QAVZLVFrameItem),
      Kind<IQAVZLVFrames, IQAVZLVFrame, TQAVZLVFrames>("frames", "PacketStructsEditForm", "PacketStructsTV",
                                                        "PacketStructEditFrame", CLSID_QAVZLVFrames,
                                                        CLSID_QAVZLVFrame),
  };
}

class ListEditorTest : public EditorTest {
 protected:
  // Runs Edit and turns the VARIANT_BOOL into a bool.
  std::pair<HRESULT, bool> Run(const ListKind& k, IDispatch* list) {
    // Starts at VARIANT_FALSE, so only an explicit VARIANT_TRUE from Edit counts as OK.
    VARIANT_BOOL r = VARIANT_FALSE;
    const HRESULT hr = k.edit(list, &r);
    // Every script queued with Play must have run by the time Edit returns.
    EXPECT_EQ(rec_->PendingScripts(), 0u);
    return {hr, r == VARIANT_TRUE};
  }
  // The list form's tree, found by the name stored in the kind.
  static ui::TreeView& Tree(ui::Form& f, const ListKind& k) { return f.FindAs<ui::TreeView>(k.tree); }
  // The ID edit of the item frame that the list shows (the first one met).
  static Edit& ID(ui::Form& f, const ListKind& k) { return In<Edit>(f, k.itemFrame, "IDED"); }
};

// Every list kind, first with Cancel and then with OK.
TEST_F(ListEditorTest, ChangesReachTheCollectionOnlyOnOk) {
  for (const auto& k : Kinds()) {
    for (bool ok : {false, true}) {
      SCOPED_TRACE(std::string(k.name) + (ok ? " OK" : " Cancel"));
      // A new collection for each run, holding "a" and "b".
      ComPtr<IDispatch> list = k.make();
      // Object identity before the edit, compared after it.
      const std::vector<IUnknown*> before = k.objects(list.Get());
      Play([&](ui::Form& f) {
        EXPECT_EQ(f.Caption(), k.caption);
        ASSERT_EQ(Tree(f, k).Count(), 2);
        // The first item is selected when the form opens.
        EXPECT_EQ(Tree(f, k).Selected(), &Tree(f, k).Item(0));
        ui::TypeInto(ID(f, k), "a2");
        // Away and back: the change to the first item is kept.
        ui::Select(Tree(f, k).Item(1));
        EXPECT_EQ(ID(f, k).Text(), "b");
        ui::TypeInto(ID(f, k), "b2");
        // Coming back shows the committed "a2".
        ui::Select(Tree(f, k).Item(0));
        EXPECT_EQ(ID(f, k).Text(), "a2");
        // The captions are those of the loaded list.
        EXPECT_EQ(Tree(f, k).Item(0).Text().find("a2"), std::string::npos);
        // The four tool buttons never change the list: they show disabled,
        // with their hints, and a person cannot run them.
        for (ui::ToolButton* b : f.FindAs<ui::ToolBar>("ToolBar1").Buttons()) {
          // Each tool button's action is disabled and has a hint text.
          EXPECT_FALSE(b->BoundAction()->Enabled());
          EXPECT_FALSE(b->BoundAction()->Hint().empty());
          // Clicking a disabled button throws.
          EXPECT_THROW(ui::Click(*b), ui::ActionRefused);
        }
        // The tree still has two nodes after the clicks.
        EXPECT_EQ(Tree(f, k).Count(), 2);
        ui::Click(f.FindAs<ui::Button>(ok ? "OKBT" : "CancelBT"));
      });
      EXPECT_EQ(Run(k, list.Get()), std::make_pair(S_OK, ok));
      EXPECT_TRUE(MessageTexts(*rec_).empty());
      // Only OK writes both IDs back; Cancel leaves "a" and "b".
      EXPECT_EQ(k.ids(list.Get()), ok ? (std::vector<std::string>{"a2", "b2"}) : (std::vector<std::string>{"a", "b"}));
      const std::vector<IUnknown*> after = k.objects(list.Get());
      if (ok) {
        // After OK the first slot holds a different object from before.
        EXPECT_NE(after[0], before[0]) << "OK copies the working list back as new objects";
      } else {
        // After Cancel the caller's collection holds the very same objects.
        EXPECT_EQ(after, before);
      }
      // Clears the shared recorder for the next run.
      rec_->Clear();
    }
  }
}

TEST_F(ListEditorTest, EmptyListShowsNoItemAndCopiesBackEmpty) {
  for (const auto& k : Kinds()) {
    SCOPED_TRACE(k.name);
    ComPtr<IDispatch> full = k.make();
    // An empty collection of the same class.
    ComPtr<IDispatch> list = k.make();
    // Only the cast matching the collection's class succeeds, so exactly one RemoveAll runs.
    if (auto* c = dynamic_cast<TQAVZLVFlowItems*>(list.Get())) c->RemoveAll();
    if (auto* c = dynamic_cast<TQAVZLVFlows*>(list.Get())) c->RemoveAll();
    if (auto* c = dynamic_cast<TQAVZLVFieldDefs*>(list.Get())) c->RemoveAll();
    if (auto* c = dynamic_cast<TQAVZLVPacketDefs*>(list.Get())) c->RemoveAll();
    if (auto* c = dynamic_cast<TQAVZLVFrameItems*>(list.Get())) c->RemoveAll();
    if (auto* c = dynamic_cast<TQAVZLVFrames*>(list.Get())) c->RemoveAll();
    Play([&](ui::Form& f) {
      // The tree shows no nodes.
      EXPECT_EQ(Tree(f, k).Count(), 0);
      // With nothing to show, the item frame is hidden.
      EXPECT_FALSE(f.FindAs<ui::Control>(k.itemFrame).Visible());
      ui::Click(f.FindAs<ui::Button>("OKBT"));
    });
    EXPECT_EQ(Run(k, list.Get()), std::make_pair(S_OK, true));
    // OK on the empty list leaves the collection empty.
    EXPECT_TRUE(k.ids(list.Get()).empty());
  }
}

TEST_F(ListEditorTest, NodeCaptionsNameEachItem) {
  // A flow item list filled through the implementation class.
  auto items = Create<IQAVZLVFlowItems>(CLSID_QAVZLVFlowItems);
  auto* list = dynamic_cast<TQAVZLVFlowItems*>(items.Get());
  struct Row {
    const char* id;
    LONG direction;
    Variant data;
    const char* caption;
  };
  // Direction 0 shows "PC -->" and directions 1 and 7 show "PC <--"; empty data shows "Packet" and
  // an integer shows its digits.
  const Row rows[] = {
      {"1", 0, Variant::Ansi("\x05"), "ID = 1: PC --> <ENQ>"},
      {"2", 1, Variant::Ansi(""), "ID = 2: PC <-- Packet"},
      {"3", 7, Variant::I4(6), "ID = 3: PC <-- 6"},
  };
  for (const auto& row : rows) {
    auto item = Create<IQAVZLVFlowItem>(CLSID_QAVZLVFlowItem);
    auto* i = dynamic_cast<TQAVZLVFlowItem*>(item.Get());
    i->SetID(row.id);
    i->SetDirection(row.direction);
    i->SetData(row.data);
    // Items are added in row order, so node n matches row n.
    list->Append(item.Get());
  }
  Play([&](ui::Form& f) {
    auto& tree = f.FindAs<ui::TreeView>("FlowItemsTV");
    // One caption per node, in list order.
    for (int n = 0; n < 3; ++n) EXPECT_EQ(tree.Item(n).Text(), rows[n].caption);
    ui::Click(f.FindAs<ui::Button>("CancelBT"));
  });
  VARIANT_BOOL r;
  EXPECT_EQ(items->Edit(&r), S_OK);

  auto frameItems = Create<IQAVZLVFrameItems>(CLSID_QAVZLVFrameItems);
  // Type 5 has a name in the list; type 7 does not.
  for (LONG type : {5L, 7L}) {
    auto item = Create<IQAVZLVFrameItem>(CLSID_QAVZLVFrameItem);
    auto* i = dynamic_cast<TQAVZLVFrameItem*>(item.Get());
    i->SetID("X");
    i->SetItemType(type);
    dynamic_cast<TQAVZLVFrameItems*>(frameItems.Get())->Append(item.Get());
  }
  auto fields = Create<IQAVZLVFieldDefs>(CLSID_QAVZLVFieldDefs);
  auto field = Create<IQAVZLVFieldDef>(CLSID_QAVZLVFieldDef);
  dynamic_cast<TQAVZLVFieldDef*>(field.Get())->SetID("4");
  dynamic_cast<TQAVZLVFieldDef*>(field.Get())->SetName("Cena");
  dynamic_cast<TQAVZLVFieldDefs*>(fields.Get())->Append(field.Get());
  Play([&](ui::Form& f) {
    auto& tree = f.FindAs<ui::TreeView>("PacketStructItemsTV");
    // The checksum type shows its name after the ID.
    EXPECT_EQ(tree.Item(0).Text(), "ID = X: qzlvpstChecksum");
    // Type 7 has no name, so nothing follows the colon.
    EXPECT_EQ(tree.Item(1).Text(), "ID = X: ");
    ui::Click(f.FindAs<ui::Button>("CancelBT"));
  });
  EXPECT_EQ(frameItems->Edit(&r), S_OK);
  Play([&](ui::Form& f) {
    // A field definition node shows its ID and name.
    EXPECT_EQ(f.FindAs<ui::TreeView>("FieldDefsTV").Item(0).Text(), "ID = 4: Cena");
    ui::Click(f.FindAs<ui::Button>("CancelBT"));
  });
  EXPECT_EQ(fields->Edit(&r), S_OK);
}

TEST_F(ListEditorTest, FlowLimitsAreShownReadOnlyAndWrittenBackAsLoaded) {
  auto flows = Create<IQAVZLVFlows>(CLSID_QAVZLVFlows);
  auto* f = dynamic_cast<TQAVZLVFlows*>(flows.Get());
  // Four known limits; only WCK and NAK are checked after OK.
  f->SetConnectionRepetitionsLimit(3);
  f->SetDataSendRepetitionsLimit(4);
  f->SetWCKLimit(5);
  f->SetNAKLimit(6);
  Play([&](ui::Form& form) {
    // The limit edit is looked up on the form itself, outside any item frame.
    auto& limit = form.FindAs<Edit>("WCKLimitED");
    EXPECT_EQ(limit.Text(), "5");
    // The edit is read-only, so typing is refused.
    EXPECT_THROW(ui::TypeInto(limit, "9"), ui::ActionRefused);
    // A program changes the collection meanwhile: OK writes back what was shown.
    f->SetWCKLimit(50);
    ui::Click(form.FindAs<ui::Button>("OKBT"));
  });
  VARIANT_BOOL r;
  EXPECT_EQ(flows->Edit(&r), S_OK);
  EXPECT_EQ(r, VARIANT_TRUE);
  // OK writes back the 5 that was shown, replacing the 50.
  EXPECT_EQ(f->WCKLimit(), 5);
  // The NAK limit is also written back as it was loaded.
  EXPECT_EQ(f->NAKLimit(), 6);
}

// A bad number met while moving to another item leaves the shown item
// untouched and the selection on it, so the person can mend it there.
TEST_F(ListEditorTest, BadNumberOnSelectionChangeKeepsTheShownItem) {
  // Two field definitions, each of size 2.
  auto fields = Create<IQAVZLVFieldDefs>(CLSID_QAVZLVFieldDefs);
  for (const char* id : {"a", "b"}) {
    auto field = Create<IQAVZLVFieldDef>(CLSID_QAVZLVFieldDef);
    dynamic_cast<TQAVZLVFieldDef*>(field.Get())->SetID(id);
    dynamic_cast<TQAVZLVFieldDef*>(field.Get())->SetSize(2);
    dynamic_cast<TQAVZLVFieldDefs*>(fields.Get())->Append(field.Get());
  }
  Play([&](ui::Form& f) {
    auto& tree = f.FindAs<ui::TreeView>("FieldDefsTV");
    // The ID change and the empty size are both made on the first item.
    ui::TypeInto(In<Edit>(f, "FieldDefEditFrame", "IDED"), "a2");
    ui::TypeInto(In<Edit>(f, "FieldDefEditFrame", "SizeED"), "");
    // Selecting the second item tries to commit the first and fails on the empty size.
    ui::Select(tree.Item(1));
    EXPECT_EQ(MessageTexts(*rec_), std::vector<std::string>{"'' is not a valid integer value"});
    // The selection stays on the first item.
    EXPECT_EQ(tree.Selected(), &tree.Item(0));
    // The typed ID is still shown, not reloaded.
    EXPECT_EQ(In<Edit>(f, "FieldDefEditFrame", "IDED").Text(), "a2");
    // Mending the size lets the next selection change commit.
    ui::TypeInto(In<Edit>(f, "FieldDefEditFrame", "SizeED"), "8");
    ui::Select(tree.Item(1));
    // The second item is now shown.
    EXPECT_EQ(In<Edit>(f, "FieldDefEditFrame", "IDED").Text(), "b");
    ui::Click(f.FindAs<ui::Button>("OKBT"));
  });
  VARIANT_BOOL r;
  EXPECT_EQ(fields->Edit(&r), S_OK);
  auto* list = dynamic_cast<TQAVZLVFieldDefs*>(fields.Get());
  // OK wrote both the mended size and the ID typed before it.
  EXPECT_EQ(dynamic_cast<TQAVZLVFieldDef*>(list->At(0).Get())->ID(), "a2");
  EXPECT_EQ(dynamic_cast<TQAVZLVFieldDef*>(list->At(0).Get())->Size(), 8);
}

// A bad number at OK keeps a list editor open; Cancel then leaves the caller's
// collection whole.
TEST_F(ListEditorTest, BadNumberAtOkKeepsTheListOpen) {
  // A list of one flow that holds one flow item.
  auto flows = Create<IQAVZLVFlows>(CLSID_QAVZLVFlows);
  auto flow = Create<IQAVZLVFlow>(CLSID_QAVZLVFlow);
  dynamic_cast<TQAVZLVFlow*>(flow.Get())->SetID("F");
  auto item = Create<IQAVZLVFlowItem>(CLSID_QAVZLVFlowItem);
  // The flow's item list holds the item, so the flows form shows a flow item frame as well.
  dynamic_cast<TQAVZLVFlow*>(flow.Get())->Items()->Append(item.Get());
  dynamic_cast<TQAVZLVFlows*>(flows.Get())->Append(flow.Get());
  Play([&](ui::Form& f) {
    ui::TypeInto(In<Edit>(f, "FlowEditFrame", "IDED"), "G");
    // "1e3" is not an integer, so OK must fail.
    ui::TypeInto(In<Edit>(f, "FlowItemEditFrame", "IntervalED"), "1e3");
    ui::Click(f.FindAs<ui::Button>("OKBT"));
    // The failed OK keeps the form open.
    EXPECT_FALSE(f.ModalDone());
    ui::Click(f.FindAs<ui::Button>("CancelBT"));
  });
  VARIANT_BOOL r;
  EXPECT_EQ(flows->Edit(&r), S_OK);
  // Leaving by Cancel reports false.
  EXPECT_EQ(r, VARIANT_FALSE);
  // One message, quoting the text as typed.
  EXPECT_EQ(MessageTexts(*rec_), std::vector<std::string>{"'1e3' is not a valid integer value"});
  auto* list = dynamic_cast<TQAVZLVFlows*>(flows.Get());
  // The caller's list still holds the very same flow object.
  EXPECT_EQ(list->At(0).Get(), flow.Get());
  // The ID typed before the bad number was not written.
  EXPECT_EQ(dynamic_cast<TQAVZLVFlow*>(flow.Get())->ID(), "F");
}

}  // namespace
}  // namespace zelvani::editors::test
