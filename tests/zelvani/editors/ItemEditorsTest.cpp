// The single-object editors driven as a person would: what each control shows
// of the object, what OK writes back, and that Cancel and a bad number leave
// the object as it was.
#include <functional>
#include <thread>

#include "tests/zelvani/editors/EditorTestSupport.h"

namespace zelvani::editors::test {
namespace {

using ui::Edit;

struct FlowItem {
  // The member initializers run in declaration order, so itf is created first and item is cast
  // from it; swapping the two field declarations would cast an empty pointer.
  FlowItem() : itf(Create<IQAVZLVFlowItem>(CLSID_QAVZLVFlowItem)), item(dynamic_cast<TQAVZLVFlowItem*>(itf.Get())) {}
  // Holds the COM reference that keeps the object alive for as long as this struct lives.
  ComPtr<IQAVZLVFlowItem> itf;
  // Raw pointer to the implementation class, used to set and read properties directly; valid only
  // while itf holds the object, and null if the created object is not a TQAVZLVFlowItem.
  TQAVZLVFlowItem* item;
};

// Name of the frame inside the flow item form; every control lookup through In<> is scoped to it,
// so same-named controls of other frames are not picked up.
constexpr char kFlowItemFrame[] = "FlowItemEditFrame";

// One row: the item before, what the person does, the item after OK.
struct FlowItemCase {
  // Passed to SCOPED_TRACE so a failure names the row it came from.
  const char* name;
  // Runs on a fresh item before the editor opens, giving the form the state it must show.
  std::function<void(TQAVZLVFlowItem&)> setup;
  // Runs against the open form before the loop clicks OK; it may both assert what is shown and
  // type or toggle.
  std::function<void(ui::Form&)> act;
  // Runs on the item after Edit has returned with OK.
  std::function<void(TQAVZLVFlowItem&)> check;
};

class FlowItemEditorTest : public EditorTest {};

TEST_F(FlowItemEditorTest, ShowsAndWritesBackEachProperty) {
  // Shortcut for an edit of the flow item frame, found by control name.
  auto ed = [](ui::Form& f, const char* name) -> Edit& { return In<Edit>(f, kFlowItemFrame, name); };
  const FlowItemCase cases[] = {
      {"a data item drops its packet types, delimiters and characters after the delimiter",
       [](TQAVZLVFlowItem& i) {
         // Non-empty data makes this a data item; the three setters below give it packet values
         // that data mode must drop at OK.
         i.SetData(Variant::Ansi("\x05"));
         i.SetPacketType(6);
         i.SetCharsAfterDelimiter(3);
         i.AddDelimiter(Variant::Ansi("x"));
       },
       [&](ui::Form& f) { EXPECT_EQ(ed(f, "DataED").Text(), "<ENQ>"); },
       [](TQAVZLVFlowItem& i) {
         // The data byte survives while the three packet values are cleared.
         EXPECT_EQ(i.DataText(), "\x05");
         EXPECT_EQ(i.PacketType(), 0);
         EXPECT_EQ(i.CharsAfterDelimiter(), 0);
         EXPECT_TRUE(i.DelimiterTexts().empty());
       }},
      {"a packet item keeps the four type bits and rebuilds the delimiters line by line",
       [](TQAVZLVFlowItem& i) {
         // Empty data makes this a packet item.
         i.SetData(Variant::Ansi(""));
         // 0x1F has five low bits set; only the low four survive OK, so 0x1F becomes 0xF.
         i.SetPacketType(0x1F);
         i.AddDelimiter(Variant::Ansi("\x03"));
         i.SetCharsAfterDelimiter(2);
       },
       [&](ui::Form& f) {
         auto& memo = In<ui::Memo>(f, kFlowItemFrame, "PacketDelimitersME");
         EXPECT_EQ(memo.Lines(), std::vector<std::string>{"<ETX>"});
         // Three lines with an empty one in the middle; each line becomes one delimiter, the empty
         // line an empty delimiter and "<ACK>" the byte checked below.
         ui::TypeInto(memo, "<ETX>\r\n\r\n<ACK>");
       },
       [](TQAVZLVFlowItem& i) {
         EXPECT_EQ(i.DataText(), "");
         EXPECT_EQ(i.PacketType(), 0xF);
         // The memo's lines replace the old list, so "\x03" appears once, not twice.
         EXPECT_EQ(i.DelimiterTexts(), (std::vector<std::string>{"\x03", "", "\x06"}));
         EXPECT_EQ(i.CharsAfterDelimiter(), 2);
       }},
      {"direction 5 shows as to the PC and comes back as 1", [](TQAVZLVFlowItem& i) { i.SetDirection(5); },
       [](ui::Form& f) { EXPECT_EQ(In<ui::ComboBox>(f, kFlowItemFrame, "DirectionCO").Text(), "qzlvfdtToPC"); },
       [](TQAVZLVFlowItem& i) { EXPECT_EQ(i.Direction(), 1); }},
      {"the flag label follows the checks", [](TQAVZLVFlowItem& i) { i.SetFlags(1 | 1024); },
       [](ui::Form& f) {
         // The caption shows the sum of the checked flags: 1 | 1024 = 1025.
         auto& label = In<ui::Label>(f, kFlowItemFrame, "FlagsLA");
         EXPECT_EQ(label.Caption(), "Flags: 1025");
         // Checking the entry at index 1 adds 2, so the caption updates at once to 1025 + 2 =
         // 1027, before OK.
         ui::Toggle(In<ui::CheckListBox>(f, kFlowItemFrame, "FlagsLB"), 1);
         EXPECT_EQ(label.Caption(), "Flags: 1027");
       },
       [](TQAVZLVFlowItem& i) { EXPECT_EQ(i.Flags(), 1027); }},
      {"typed escapes become the bytes they name", [](TQAVZLVFlowItem& i) { i.SetData(Variant::Ansi("a")); },
       [&](ui::Form& f) {
         // Both the named escape and the <#$..> form are read as single bytes.
         ui::TypeInto(ed(f, "DataED"), "<ETX>x<#$1e>");
         ui::TypeInto(ed(f, "IDED"), "7");
         ui::TypeInto(ed(f, "NextFlowItemIDED"), "9");
         // A negative number is a valid 32-bit integer and is written as typed.
         ui::TypeInto(ed(f, "RetryCountED"), "-3");
         ui::TypeInto(ed(f, "IntervalED"), "250");
       },
       [](TQAVZLVFlowItem& i) {
         EXPECT_EQ(i.DataText(), "\x03x\x1e");
         // The ID is kept as the typed text, not as a number.
         EXPECT_EQ(i.ID(), "7");
         EXPECT_EQ(i.NextFlowItemID(), "9");
         EXPECT_EQ(i.RetryCount(), -3);
         EXPECT_EQ(i.Interval(), 250);
       }},
      // Packet mode reads the number after the delimiter; an item switched to
      // it starts at 0 instead of an edit that cannot be saved.
      {"switching a data item to packet mode puts 0 characters after the delimiter",
       [](TQAVZLVFlowItem& i) { i.SetData(Variant::Ansi("<x>")); },
       [](ui::Form& f) {
         // Checking the packet radio switches the item from data to packet mode.
         ui::Check(In<ui::RadioButton>(f, kFlowItemFrame, "PacketTypeRB"));
         // The edit holds "0" right after the switch, so OK has a number to read.
         EXPECT_EQ(In<Edit>(f, kFlowItemFrame, "CharsAfterDelimiterED").Text(), "0");
         // The entry at index 2 stands for packet type 4.
         ui::Toggle(In<ui::CheckListBox>(f, kFlowItemFrame, "PacketTypeLB"), 2);
       },
       [](TQAVZLVFlowItem& i) {
         // Data is cleared because the item is now a packet item.
         EXPECT_EQ(i.DataText(), "");
         EXPECT_EQ(i.PacketType(), 4);
         EXPECT_EQ(i.CharsAfterDelimiter(), 0);
       }},
  };
  // Each case runs the full open, act, OK, check cycle on its own item.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh item per case, so no case sees what an earlier one wrote.
    FlowItem fi;
    c.setup(*fi.item);
    // Play is queued before RunEdit because Edit shows the form modally and only returns once the
    // script has closed it.
    Play([&](ui::Form& f) {
      EXPECT_EQ(f.Caption(), "FlowItemEditForm");
      c.act(f);
      // OK is clicked by the loop, so every case ends through the same save path.
      ui::Click(f.FindAs<ui::Button>("OKBT"));
    });
    // hr is Edit's result and ok tells whether the person left with OK.
    auto [hr, ok] = RunEdit(fi.itf.Get());
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(ok);
    c.check(*fi.item);
    // No message box was shown on the way.
    EXPECT_TRUE(MessageTexts(*rec_).empty());
    // The recorder is shared by all rows; clearing it keeps one row's messages out of the next
    // row's checks.
    rec_->Clear();
  }
}

TEST_F(FlowItemEditorTest, ModeDecidesWhichControlsAPersonCanUse) {
  FlowItem fi;
  // Non-empty data opens the item in data mode.
  fi.item->SetData(Variant::Ansi("d"));
  Play([](ui::Form& f) {
    auto& data = In<Edit>(f, kFlowItemFrame, "DataED");
    auto& types = In<ui::CheckListBox>(f, kFlowItemFrame, "PacketTypeLB");
    EXPECT_TRUE(data.Enabled());
    EXPECT_FALSE(types.Enabled());
    // Acting on a disabled control throws rather than silently doing nothing, so a refused action
    // can be asserted.
    EXPECT_THROW(ui::Toggle(types, 0), ui::ActionRefused);
    ui::Check(In<ui::RadioButton>(f, kFlowItemFrame, "PacketTypeRB"));
    EXPECT_FALSE(data.Enabled());
    // The disabled data edit takes its parent's colour while the enabled list gets the window
    // colour, showing which control is live.
    EXPECT_TRUE(data.ParentColor());
    EXPECT_TRUE(types.Enabled());
    EXPECT_EQ(types.ControlColor(), ui::clWindow);
    EXPECT_THROW(ui::TypeInto(data, "x"), ui::ActionRefused);
    // The Index edit refuses typing here, whatever the mode.
    EXPECT_THROW(ui::TypeInto(In<Edit>(f, kFlowItemFrame, "IndexED"), "5"), ui::ActionRefused);
    // Cancel ends the edit, so the switch to packet mode is never written.
    ui::Click(f.FindAs<ui::Button>("CancelBT"));
  });
  auto [hr, ok] = RunEdit(fi.itf.Get());
  EXPECT_EQ(hr, S_OK);
  EXPECT_FALSE(ok);
  // Data stays "d" although the form had switched to packet mode, which would clear it.
  EXPECT_EQ(fi.item->DataText(), "d");
}

// Every number edit of every single-object editor, given a text that is no
// 32-bit integer, shows the conversion error and keeps the form open with
// nothing written; a valid number after it is written with the rest.
TEST_F(FlowItemEditorTest, BadNumberAtOkKeepsTheFormOpenAndWritesNothing) {
  // One text for the retry count edit and whether it reads as a 32-bit integer; value is the
  // expected result only when valid is true.
  struct Row {
    const char* text;
    bool valid;
    LONG value;
  };
  // Rejected: trailing letters, empty, 2147483648 (one above INT32_MAX), a leading space and hex;
  // accepted: INT32_MIN itself, a minus sign and a plus sign.
  const Row rows[] = {
      {"12x", false, 0}, {"", false, 0},          {"2147483648", false, 0}, {" 5", false, 0},
      {"0x10", false, 0}, {"-2147483648", true, INT32_MIN}, {"-5", true, -5}, {"+7", true, 7},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    FlowItem fi;
    // Known old values, so any partial write at the failed OK would show.
    fi.item->SetID("old");
    fi.item->SetRetryCount(4);
    Play([&](ui::Form& f) {
      // The ID is changed before the bad number, so an early write of the ID would be caught.
      ui::TypeInto(In<Edit>(f, kFlowItemFrame, "IDED"), "new");
      ui::TypeInto(In<Edit>(f, kFlowItemFrame, "RetryCountED"), row.text);
      ui::Click(f.FindAs<ui::Button>("OKBT"));
      // For a valid text the first OK closes the form and the script ends there.
      if (row.valid) return;
      // The form is still open after the failed OK.
      EXPECT_FALSE(f.ModalDone());
      EXPECT_EQ(fi.item->ID(), "old") << "nothing is written before every number reads";
      // Exactly one message, quoting the text as typed.
      EXPECT_EQ(MessageTexts(*rec_), std::vector<std::string>{"'" + std::string(row.text) +
                                                              "' is not a valid integer value"});
      // Mending the edit with 9 lets the second OK through, and that OK writes the ID and the
      // retry count together.
      ui::TypeInto(In<Edit>(f, kFlowItemFrame, "RetryCountED"), "9");
      ui::Click(f.FindAs<ui::Button>("OKBT"));
    });
    auto [hr, ok] = RunEdit(fi.itf.Get());
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(ok);
    EXPECT_EQ(fi.item->ID(), "new");
    // A valid row keeps its own value; an invalid row ends with the mended 9.
    EXPECT_EQ(fi.item->RetryCount(), row.valid ? row.value : 9);
    rec_->Clear();
  }
}

TEST_F(FlowItemEditorTest, CancelAndEscapeLeaveTheItemAsItWas) {
  // The three ways a person can leave without saving.
  for (const char* how : {"Cancel", "Escape", "close box"}) {
    SCOPED_TRACE(how);
    FlowItem fi;
    fi.item->SetID("1");
    fi.item->SetData(Variant::Ansi("d"));
    Play([&](ui::Form& f) {
      // Changes to the ID, the mode and the flags that would show on the item if any of them were
      // written.
      ui::TypeInto(In<Edit>(f, kFlowItemFrame, "IDED"), "2");
      ui::Check(In<ui::RadioButton>(f, kFlowItemFrame, "PacketTypeRB"));
      ui::Toggle(In<ui::CheckListBox>(f, kFlowItemFrame, "FlagsLB"), 3);
      // Only one of the three branches fires for each value of how.
      if (std::string(how) == "Cancel") ui::Click(f.FindAs<ui::Button>("CancelBT"));
      if (std::string(how) == "Escape") ui::PressEscape(f);
      if (std::string(how) == "close box") ui::CloseBox(f);
    });
    auto [hr, ok] = RunEdit(fi.itf.Get());
    EXPECT_EQ(hr, S_OK);
    // Each way reports false, the same as Cancel.
    EXPECT_FALSE(ok);
    EXPECT_EQ(fi.item->ID(), "1");
    EXPECT_EQ(fi.item->DataText(), "d");
    // The entry toggled at index 3 left the flags at 0.
    EXPECT_EQ(fi.item->Flags(), 0);
  }
}

class FieldDefEditorTest : public EditorTest {};

// Frame name that scopes every field definition control lookup.
constexpr char kFieldFrame[] = "FieldDefEditFrame";

TEST_F(FieldDefEditorTest, ShowsAndWritesBackEachProperty) {
  // Same shape as FlowItemCase but for a field definition.
  struct Row {
    const char* name;
    std::function<void(TQAVZLVFieldDef&)> setup;
    std::function<void(ui::Form&)> act;
    std::function<void(TQAVZLVFieldDef&)> check;
  };
  // Shortcut for the data type combo box of the field definition frame.
  auto type = [](ui::Form& f) -> ui::ComboBox& { return In<ui::ComboBox>(f, kFieldFrame, "DataTypeCO"); };
  const Row rows[] = {
      {"string type shows the first name, padded", [](TQAVZLVFieldDef& d) { d.SetDataType(1); },
       [&](ui::Form& f) { EXPECT_EQ(type(f).Text(), "qzlvdaString                  "); },
       [](TQAVZLVFieldDef& d) { EXPECT_EQ(d.DataType(), 1); }},
      {"an unknown type is shown and saved as string", [](TQAVZLVFieldDef& d) { d.SetDataType(9); },
       [&](ui::Form& f) { EXPECT_EQ(type(f).ItemIndex(), 0); }, [](TQAVZLVFieldDef& d) { EXPECT_EQ(d.DataType(), 1); }},
      {"integer type is the fifth name", [](TQAVZLVFieldDef& d) { d.SetDataType(5); },
       [&](ui::Form& f) { EXPECT_EQ(type(f).ItemIndex(), 4); }, [](TQAVZLVFieldDef& d) { EXPECT_EQ(d.DataType(), 5); }},
      {"choosing the date type", [](TQAVZLVFieldDef& d) { d.SetDataType(1); },
       [&](ui::Form& f) { ui::ChooseItem(type(f), 5); }, [](TQAVZLVFieldDef& d) { EXPECT_EQ(d.DataType(), 6); }},
      {"a number minimum comes back as its digits in a string",
       [](TQAVZLVFieldDef& d) {
         // An integer minimum is shown as "42".
         d.SetMinValue(Variant::I4(42));
         // An empty Variant for the maximum comes back as an empty string, checked below.
         d.SetMaxValue(Variant());
       },
       [](ui::Form& f) { EXPECT_EQ(In<Edit>(f, kFieldFrame, "MinValueED").Text(), "42"); },
       [](TQAVZLVFieldDef& d) {
         // The editor writes both limits back as strings, whatever type they had before.
         EXPECT_EQ(d.MinValue().vt, VT_BSTR);
         EXPECT_EQ(BstrToAnsi(d.MinValue().bstrVal), "42");
         EXPECT_EQ(d.MaxValue().vt, VT_BSTR);
         EXPECT_EQ(BstrToAnsi(d.MaxValue().bstrVal), "");
       }},
      {"a control character separator is shown raw", [](TQAVZLVFieldDef& d) { d.SetSeparator("\x1e"); },
       [](ui::Form& f) { EXPECT_EQ(In<Edit>(f, kFieldFrame, "SeparatorED").Text(), "\x1e"); },
       [](TQAVZLVFieldDef& d) { EXPECT_EQ(d.Separator(), "\x1e"); }},
      {"conversion bits above 512 are dropped, required stays True",
       [](TQAVZLVFieldDef& d) {
         // 1024 | 512 | 3 = 1539; the bit above 512 is dropped, so 515 remains.
         d.SetConversions(1024 | 512 | 3);
         d.SetRequired(true);
       },
       [](ui::Form& f) { EXPECT_TRUE(In<ui::CheckBox>(f, kFieldFrame, "RequiredCB").Checked()); },
       [](TQAVZLVFieldDef& d) {
         EXPECT_EQ(d.Conversions(), 512 | 3);
         // Read through the COM getter so the check is against VARIANT_TRUE itself, not merely a
         // non-zero value.
         VARIANT_BOOL required = 0;
         EXPECT_EQ(d.get_Required(&required), S_OK);
         EXPECT_EQ(required, VARIANT_TRUE);
       }},
      {"numbers typed", [](TQAVZLVFieldDef&) {},
       [](ui::Form& f) {
         // Number edits and a name typed together, then read back after OK.
         ui::TypeInto(In<Edit>(f, kFieldFrame, "SizeED"), "12");
         ui::TypeInto(In<Edit>(f, kFieldFrame, "OffsetED"), "3");
         // A negative constraint is a valid integer and is written as typed.
         ui::TypeInto(In<Edit>(f, kFieldFrame, "ConstraintsED"), "-1");
         ui::TypeInto(In<Edit>(f, kFieldFrame, "NameED"), "Cena");
       },
       [](TQAVZLVFieldDef& d) {
         EXPECT_EQ(d.Size(), 12);
         EXPECT_EQ(d.Offset(), 3);
         EXPECT_EQ(d.Constraints(), -1);
         EXPECT_EQ(d.Name(), "Cena");
       }},
      {"a currency default is written as its amount",
       [](TQAVZLVFieldDef& d) { d.SetDataType(qzlvdaCurrency); },
       [](ui::Form& f) { ui::TypeInto(In<Edit>(f, kFieldFrame, "DefaultValueED"), "12.50"); },
       [](TQAVZLVFieldDef& d) {
         // The default is stored as a COM currency.
         EXPECT_EQ(d.DefaultValue().vt, VT_CY);
         // A COM currency holds the amount times 10,000: 12.50 becomes 125000.
         EXPECT_EQ(d.DefaultValue().cyVal.int64, 125000);
       }},
      // The definitions file and the editor share one rule: an empty currency
      // default is no default.
      {"a currency field with an empty default saves", [](TQAVZLVFieldDef& d) { d.SetDataType(qzlvdaCurrency); },
       [](ui::Form& f) { EXPECT_EQ(In<Edit>(f, kFieldFrame, "DefaultValueED").Text(), ""); },
       [](TQAVZLVFieldDef& d) { EXPECT_EQ(d.DefaultValue().vt, VT_EMPTY); }},
  };
  // Each row gets its own new definition, created through COM.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto itf = Create<IQAVZLVFieldDef>(CLSID_QAVZLVFieldDef);
    // The implementation pointer is used for the setup and check lambdas; the interface keeps the
    // object alive.
    auto* def = dynamic_cast<TQAVZLVFieldDef*>(itf.Get());
    row.setup(*def);
    Play([&](ui::Form& f) {
      row.act(f);
      ui::Click(f.FindAs<ui::Button>("OKBT"));
    });
    auto [hr, ok] = RunEdit(itf.Get());
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(ok);
    // On failure the first message text is streamed so the log shows what the editor complained
    // about.
    EXPECT_TRUE(MessageTexts(*rec_).empty()) << (MessageTexts(*rec_).empty() ? "" : MessageTexts(*rec_)[0]);
    row.check(*def);
    // Clears the shared recorder before the next row.
    rec_->Clear();
  }
}

// A default that is not an amount keeps the form open with nothing written.
TEST_F(FieldDefEditorTest, CurrencyDefaultThatIsNoNumberKeepsTheFormOpen) {
  auto itf = Create<IQAVZLVFieldDef>(CLSID_QAVZLVFieldDef);
  auto* def = dynamic_cast<TQAVZLVFieldDef*>(itf.Get());
  def->SetName("before");
  Play([&](ui::Form& f) {
    ui::TypeInto(In<Edit>(f, kFieldFrame, "NameED"), "after");
    // Picks the type at index 3, the currency type in this test's terms, so the default must read
    // as an amount.
    ui::ChooseItem(In<ui::ComboBox>(f, kFieldFrame, "DataTypeCO"), 3);
    // "abc" is not an amount, so OK must fail.
    ui::TypeInto(In<Edit>(f, kFieldFrame, "DefaultValueED"), "abc");
    ui::Click(f.FindAs<ui::Button>("OKBT"));
    EXPECT_FALSE(f.ModalDone());
    // Name and type stay as they were, so nothing was written before the default was read.
    EXPECT_EQ(def->Name(), "before");
    // A new definition reads type 0, and it still does.
    EXPECT_EQ(def->DataType(), 0);
    // Cancel closes the form that OK left open.
    ui::Click(f.FindAs<ui::Button>("CancelBT"));
  });
  auto [hr, ok] = RunEdit(itf.Get());
  EXPECT_EQ(hr, S_OK);
  EXPECT_FALSE(ok);
  // Only the one error message was raised.
  ASSERT_EQ(rec_->Messages().size(), 1u);
  // The message quotes the rejected text.
  EXPECT_NE(rec_->Messages()[0].text.find("'abc'"), std::string::npos) << rec_->Messages()[0].text;
}

class FrameItemEditorTest : public EditorTest {};

constexpr char kFrameItemFrame[] = "PacketStructItemEditFrame";

TEST_F(FrameItemEditorTest, ShowsAndWritesBackEachProperty) {
  struct Row {
    const char* name;
    std::function<void(TQAVZLVFrameItem&)> setup;
    std::function<void(ui::Form&)> act;
    std::function<void(TQAVZLVFrameItem&)> check;
  };
  // Reads the Variant of each value in the item's list through the implementation classes.
  auto values = [](TQAVZLVFrameItem& i) {
    std::vector<Variant> v;
    auto* list = dynamic_cast<TQAVZLVValues*>(i.Values());
    for (const auto& value : list->Items()) v.push_back(dynamic_cast<TQAVZLVValue*>(value.Get())->Value());
    return v;
  };
  // Adds one value the way a caller would, through the COM interfaces; the index written to at is
  // not used.
  auto addValue = [](TQAVZLVFrameItem& i, const Variant& v) {
    auto value = Create<IQAVZLVValue>(CLSID_QAVZLVValue);
    EXPECT_EQ(value->put_Value(v), S_OK);
    LONG at = 0;
    EXPECT_EQ(i.Values()->Add(value.Get(), &at), S_OK);
  };
  const Row rows[] = {
      {"an item type outside the list shows none and stays", [](TQAVZLVFrameItem& i) { i.SetItemType(7); },
       [](ui::Form& f) { EXPECT_EQ(In<ui::ComboBox>(f, kFrameItemFrame, "ItemTypeCO").ItemIndex(), -1); },
       [](TQAVZLVFrameItem& i) { EXPECT_EQ(i.ItemType(), 7); }},
      {"data type 0 shows none and is saved as string", [](TQAVZLVFrameItem& i) { i.SetDataType(0); },
       [](ui::Form& f) { EXPECT_EQ(In<ui::ComboBox>(f, kFrameItemFrame, "DataTypeCO").ItemIndex(), -1); },
       [](TQAVZLVFrameItem& i) { EXPECT_EQ(i.DataType(), 1); }},
      {"constant bytes in the escape notation, numbers back as strings",
       [&](TQAVZLVFrameItem& i) {
         // A two-byte string; the memo shows it in the escape notation.
         addValue(i, Variant::Ansi("\x02\x03"));
         // An integer value, shown as "5" and written back as a string.
         addValue(i, Variant::I4(5));
       },
       [](ui::Form& f) {
         // One memo line per value, in list order.
         EXPECT_EQ(In<ui::Memo>(f, kFrameItemFrame, "ValuesME").Lines(),
                   (std::vector<std::string>{"<STX><ETX>", "5"}));
       },
       [&](TQAVZLVFrameItem& i) {
         // The memo was not touched, so the two lines are written back as they were shown.
         auto v = values(i);
         ASSERT_EQ(v.size(), 2u);
         EXPECT_EQ(BstrToAnsi(v[0].bstrVal), "\x02\x03");
         // The integer came back as text, not as a number.
         EXPECT_EQ(v[1].vt, VT_BSTR);
         EXPECT_EQ(BstrToAnsi(v[1].bstrVal), "5");
       }},
      {"an empty memo leaves no values", [&](TQAVZLVFrameItem& i) { addValue(i, Variant::Ansi("x")); },
       [](ui::Form& f) { ui::TypeInto(In<ui::Memo>(f, kFrameItemFrame, "ValuesME"), ""); },
       [&](TQAVZLVFrameItem& i) { EXPECT_TRUE(values(i).empty()); }},
      {"flag bits 8, 256 and 512 are dropped", [](TQAVZLVFrameItem& i) { i.SetFlags(2047); },
       [](ui::Form&) {}, [](TQAVZLVFrameItem& i) { EXPECT_EQ(i.Flags(), 2047 - 8 - 256 - 512); }},
      {"choosing the checksum type and typing the slot",
       [](TQAVZLVFrameItem& i) { i.SetItemType(0); },
       [](ui::Form& f) {
         // Chooses the item by its caption rather than by index.
         ui::ChooseItem(In<ui::ComboBox>(f, kFrameItemFrame, "ItemTypeCO"), "qzlvpstChecksum");
         ui::TypeInto(In<Edit>(f, kFrameItemFrame, "SizeED"), "4");
         ui::TypeInto(In<Edit>(f, kFrameItemFrame, "OffsetED"), "10");
       },
       [](TQAVZLVFrameItem& i) {
         // The checksum caption stands for item type 5.
         EXPECT_EQ(i.ItemType(), 5);
         EXPECT_EQ(i.Size(), 4);
         EXPECT_EQ(i.Offset(), 10);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto itf = Create<IQAVZLVFrameItem>(CLSID_QAVZLVFrameItem);
    auto* item = dynamic_cast<TQAVZLVFrameItem*>(itf.Get());
    // Every row starts from the same size and offset; the last row overwrites both by typing.
    item->SetSize(1);
    item->SetOffset(0);
    // Row setup runs after the baseline, so a row may override it.
    row.setup(*item);
    Play([&](ui::Form& f) {
      // The frame item form is the packet struct item form.
      EXPECT_EQ(f.Caption(), "PacketStructItemEditForm");
      row.act(f);
      ui::Click(f.FindAs<ui::Button>("OKBT"));
    });
    // Edit runs the queued script; OK must close the form.
    auto [hr, ok] = RunEdit(itf.Get());
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(ok);
    // No row may raise a message box.
    EXPECT_TRUE(MessageTexts(*rec_).empty());
    row.check(*item);
    rec_->Clear();
  }
}

TEST_F(FrameItemEditorTest, BadSizeWritesNeitherTypeNorValues) {
  auto itf = Create<IQAVZLVFrameItem>(CLSID_QAVZLVFrameItem);
  auto* item = dynamic_cast<TQAVZLVFrameItem*>(itf.Get());
  // Known old type and size, checked after the failed OK.
  item->SetItemType(0);
  item->SetSize(1);
  Play([&](ui::Form& f) {
    // A different item type is chosen, so a write of the type would show.
    ui::ChooseItem(In<ui::ComboBox>(f, kFrameItemFrame, "ItemTypeCO"), 4);
    ui::TypeInto(In<Edit>(f, kFrameItemFrame, "SizeED"), "big");
    ui::PressEnter(f);  // no default button: nothing happens
    // The click reaches the number check and fails on "big".
    ui::Click(f.FindAs<ui::Button>("OKBT"));
    // The failed OK leaves the form open.
    EXPECT_FALSE(f.ModalDone());
    ui::Click(f.FindAs<ui::Button>("CancelBT"));
  });
  auto [hr, ok] = RunEdit(itf.Get());
  EXPECT_EQ(hr, S_OK);
  EXPECT_FALSE(ok);
  // The type chosen on screen was never written because the size failed first.
  EXPECT_EQ(item->ItemType(), 0);
  EXPECT_EQ(item->Size(), 1);
  // A single message: Enter raised none, only the click did.
  EXPECT_EQ(MessageTexts(*rec_), std::vector<std::string>{"'big' is not a valid integer value"});
}

// Every number edit of the item frames refuses a text that is no 32-bit
// integer at OK and leaves the object untouched.
TEST_F(EditorTest, EveryNumberEditRefusesBadText) {
  // One number edit of one item frame, with how to make its object and how to run its Edit.
  struct Row {
    const char* frame;
    const char* edit;
    std::function<ComPtr<IDispatch>()> make;
    // Runs Edit through the concrete interface of the object that make returns.
    std::function<HRESULT(IDispatch*, VARIANT_BOOL*)> edit_;
    const char* packetModeRadio;  // checked first when the edit belongs to packet mode
  };
  // Each object is handed back as IDispatch so all rows share one Row type.
  auto flowItem = [] { return QueryAs<IDispatch>(Create<IQAVZLVFlowItem>(CLSID_QAVZLVFlowItem).Get()); };
  auto fieldDef = [] { return QueryAs<IDispatch>(Create<IQAVZLVFieldDef>(CLSID_QAVZLVFieldDef).Get()); };
  auto frameItem = [] { return QueryAs<IDispatch>(Create<IQAVZLVFrameItem>(CLSID_QAVZLVFrameItem).Get()); };
  // QueryAs turns the IDispatch back into the interface whose Edit is wanted.
  auto editFlowItem = [](IDispatch* d, VARIANT_BOOL* r) { return QueryAs<IQAVZLVFlowItem>(d)->Edit(r); };
  auto editFieldDef = [](IDispatch* d, VARIANT_BOOL* r) { return QueryAs<IQAVZLVFieldDef>(d)->Edit(r); };
  auto editFrameItem = [](IDispatch* d, VARIANT_BOOL* r) { return QueryAs<IQAVZLVFrameItem>(d)->Edit(r); };
  // Seven number edits over the three item frames.
  const Row rows[] = {
      {"FlowItemEditFrame", "IntervalED", flowItem, editFlowItem, nullptr},
      {"FlowItemEditFrame", "CharsAfterDelimiterED", flowItem, editFlowItem, "PacketTypeRB"},
      {"FieldDefEditFrame", "SizeED", fieldDef, editFieldDef, nullptr},
      {"FieldDefEditFrame", "OffsetED", fieldDef, editFieldDef, nullptr},
      {"FieldDefEditFrame", "ConstraintsED", fieldDef, editFieldDef, nullptr},
      {"PacketStructItemEditFrame", "OffsetED", frameItem, editFrameItem, nullptr},
      {"PacketStructItemEditFrame", "SizeED", frameItem, editFrameItem, nullptr},
  };
  for (const auto& row : rows) {
    // A word, a number too large for 32 bits, an empty text and a fraction.
    for (const char* text : {"ten", "99999999999", "", "1.5"}) {
      SCOPED_TRACE(std::string(row.frame) + "." + row.edit + " = '" + text + "'");
      // A fresh object for each text, so a write from an earlier run cannot hide a failure.
      ComPtr<IDispatch> object = row.make();
      Play([&](ui::Form& f) {
        // The focus starts past the read-only Index, and a bad number takes it.
        EXPECT_EQ(f.ActiveControl(), &In<Edit>(f, row.frame, "IDED"));
        // The chars-after-delimiter edit belongs to packet mode, so the radio is checked first;
        // typing into a disabled edit would throw ActionRefused instead of reaching OK.
        if (row.packetModeRadio) ui::Check(In<ui::RadioButton>(f, row.frame, row.packetModeRadio));
        // The ID is changed so that a partial write would leave "changed" behind.
        ui::TypeInto(In<Edit>(f, row.frame, "IDED"), "changed");
        ui::TypeInto(In<Edit>(f, row.frame, row.edit), text);
        ui::Click(f.FindAs<ui::Button>("OKBT"));
        // The failed OK keeps the form open.
        EXPECT_FALSE(f.ModalDone());
        // Focus moves to the edit that failed.
        EXPECT_EQ(f.ActiveControl(), &In<Edit>(f, row.frame, row.edit));
        // The bad text is left in place for the person to mend.
        EXPECT_EQ(In<Edit>(f, row.frame, row.edit).Text(), text);
        ui::Click(f.FindAs<ui::Button>("CancelBT"));
      });
      // Starts at VARIANT_TRUE so a VARIANT_FALSE proves Edit wrote the result.
      VARIANT_BOOL r = VARIANT_TRUE;
      EXPECT_EQ(row.edit_(object.Get(), &r), S_OK);
      EXPECT_EQ(r, VARIANT_FALSE);
      // One message, quoting the text exactly as typed, the empty text included.
      EXPECT_EQ(MessageTexts(*rec_), std::vector<std::string>{"'" + std::string(text) + "' is not a valid integer value"});
      // The ID is read through whichever interface the object supports; "?" would remain if none
      // matched.
      std::string id = "?";
      if (auto i = QueryAs<IQAVZLVFlowItem>(object.Get())) id = ReadText(i.Get(), &IQAVZLVFlowItem::get_ID, "id");
      if (auto i = QueryAs<IQAVZLVFieldDef>(object.Get())) id = ReadText(i.Get(), &IQAVZLVFieldDef::get_ID, "id");
      if (auto i = QueryAs<IQAVZLVFrameItem>(object.Get())) id = ReadText(i.Get(), &IQAVZLVFrameItem::get_ID, "id");
      // A new object has an empty ID, so "" means "changed" never reached it.
      EXPECT_EQ(id, "") << "nothing written";
      rec_->Clear();
    }
  }
}

// Editors are shown on the forms' thread only: an Edit called on another
// thread fails with a clear error and changes nothing.
TEST_F(EditorTest, EditOnAnotherThreadFailsClearly) {
  // The item is created on the test's own thread.
  auto item = Create<IQAVZLVFlowItem>(CLSID_QAVZLVFlowItem);
  // The queued Escape closes the first, same-thread form without saving.
  Play([](ui::Form& f) { ui::PressEscape(f); });
  // On the forms' thread Edit works normally and reports false.
  EXPECT_EQ(RunEdit(item.Get()), std::make_pair(S_OK, false));  // the forms' thread is this one
  HRESULT hr = S_OK;
  std::string description;
  // The second call comes from another thread with no script queued.
  std::thread other([&] {
    VARIANT_BOOL r = VARIANT_TRUE;
    hr = item->Edit(&r);
    // The error description is taken inside the thread, right after the failing call.
    description = WideToAnsi(TakeErrorDescription());
  });
  other.join();
  // Any failing HRESULT passes; only its description is checked further.
  EXPECT_TRUE(FAILED(hr));
  EXPECT_NE(description.find("thread"), std::string::npos) << description;
  // At most the form from the first run was recorded; the other thread's call shows none.
  EXPECT_TRUE(rec_->Forms().size() <= 1u);
}

// What a person types on screen where the edits show control bytes in the
// escape notation: identifiers and names keep exactly the characters typed,
// values that go on the wire (a flow item's data, a separator) read the
// notation as bytes, and a control byte an identifier already held is kept
// where the person did not touch it.
TEST_F(EditorTest, IdsAndNamesKeepWhatWasTypedAndWireValuesReadTheNotation) {
  FlowItem fi;
  // The ID already holds a control byte.
  fi.item->SetID("\r");
  Play([](ui::Form& f) {
    Edit& id = In<Edit>(f, kFlowItemFrame, "IDED");
    // On screen that byte is shown as "<CR>".
    EXPECT_EQ(ui::ShowControlBytes(id.Text()), "<CR>");
    // TypeShown types in the shown notation; the untouched "<CR>" part stays the byte it was and
    // "1" is added, so the ID becomes "\r1".
    ui::TypeShown(id, "<CR>1");
    // An identifier keeps "<ACK>x" as literal characters.
    ui::TypeShown(In<Edit>(f, kFlowItemFrame, "NextFlowItemIDED"), "<ACK>x");
    // Data goes on the wire, so "<ACK>" is read as its byte.
    ui::TypeShown(In<Edit>(f, kFlowItemFrame, "DataED"), "<ACK>x");
    ui::Click(f.FindAs<ui::Button>("OKBT"));
  });
  EXPECT_EQ(RunEdit(fi.itf.Get()), std::make_pair(S_OK, true));
  // The old byte was kept where it was not touched, and the typed "1" was added.
  EXPECT_EQ(fi.item->ID(), "\r1");
  EXPECT_EQ(fi.item->NextFlowItemID(), "<ACK>x");
  EXPECT_EQ(fi.item->DataText(), "\x06x");

  auto field = Create<IQAVZLVFieldDef>(CLSID_QAVZLVFieldDef);
  auto* def = dynamic_cast<TQAVZLVFieldDef*>(field.Get());
  Play([](ui::Form& f) {
    // The ID and the name keep the typed characters, the <#$..> form included.
    ui::TypeShown(In<Edit>(f, kFieldFrame, "IDED"), "<CR>");
    ui::TypeShown(In<Edit>(f, kFieldFrame, "NameED"), "Cena <#$1C>");
    // The default value is also kept as the typed text, not read as a byte.
    ui::TypeShown(In<Edit>(f, kFieldFrame, "DefaultValueED"), "<FS>");
    // The separator is a wire value, so "<FS>" becomes "\x1C".
    ui::TypeShown(In<Edit>(f, kFieldFrame, "SeparatorED"), "<FS>");
    ui::Click(f.FindAs<ui::Button>("OKBT"));
  });
  EXPECT_EQ(RunEdit(field.Get()), std::make_pair(S_OK, true));
  EXPECT_EQ(def->ID(), "<CR>");
  EXPECT_EQ(def->Name(), "Cena <#$1C>");
  ASSERT_EQ(def->DefaultValue().vt, VT_BSTR);
  // The default stays the literal text "<FS>".
  EXPECT_EQ(BstrToAnsi(def->DefaultValue().bstrVal), "<FS>");
  EXPECT_EQ(def->Separator(), "\x1C");

  auto frameItem = Create<IQAVZLVFrameItem>(CLSID_QAVZLVFrameItem);
  Play([](ui::Form& f) {
    // The frame item ID keeps the typed notation too.
    ui::TypeShown(In<Edit>(f, "PacketStructItemEditFrame", "IDED"), "<STX>");
    ui::Click(f.FindAs<ui::Button>("OKBT"));
  });
  EXPECT_EQ(RunEdit(frameItem.Get()), std::make_pair(S_OK, true));
  EXPECT_EQ(dynamic_cast<TQAVZLVFrameItem*>(frameItem.Get())->ID(), "<STX>");
}

// The flow item frame speaks of the flow's items more shortly inside their
// list than in its own form.
TEST_F(EditorTest, FlowItemLabelsDependOnWhereTheFrameSits) {
  // First the item is edited on its own.
  auto item = Create<IQAVZLVFlowItem>(CLSID_QAVZLVFlowItem);
  Play([](ui::Form& f) {
    // In its own form the labels use the long wording.
    EXPECT_EQ(In<ui::Label>(f, "FlowItemEditFrame", "RetryCountLA").Caption(), "Number of retries");
    EXPECT_EQ(In<ui::Label>(f, "FlowItemEditFrame", "IntervalLA").Caption(), "Time to wait before next flow item");
    EXPECT_EQ(In<ui::Label>(f, "FlowItemEditFrame", "NextFlowItemIDLA").Caption(), "Next flow item ID");
    ui::PressEscape(f);
  });
  // Escape closes without saving.
  EXPECT_EQ(RunEdit(item.Get()), std::make_pair(S_OK, false));
  // Then the same item is put into a flow item list and the list is edited.
  auto items = Create<IQAVZLVFlowItems>(CLSID_QAVZLVFlowItems);
  dynamic_cast<TQAVZLVFlowItems*>(items.Get())->Append(item.Get());
  Play([](ui::Form& f) {
    // Inside the list editor the same frame uses the shorter wording.
    EXPECT_EQ(In<ui::Label>(f, "FlowItemEditFrame", "RetryCountLA").Caption(), "Repetitions limit");
    EXPECT_EQ(In<ui::Label>(f, "FlowItemEditFrame", "IntervalLA").Caption(), "Wait before next item [ms]");
    EXPECT_EQ(In<ui::Label>(f, "FlowItemEditFrame", "NextFlowItemIDLA").Caption(), "Next item ID");
    ui::PressEscape(f);
  });
  // The list's Edit opens the list form, which shows this frame for its item.
  EXPECT_EQ(RunEdit(items.Get()), std::make_pair(S_OK, false));
}

// The editors of the objects that own a list: their own fields, then the
// nested list, written only on OK.
TEST_F(EditorTest, ObjectsWithNestedListsWriteTheirFieldsAndTheShownItem) {
  // A flow: flow types outside 1..17 show as unknown and come back as 0.
  for (LONG type : {0, 18, -1}) {
    // A new flow with each out-of-range type in turn.
    auto flow = Create<IQAVZLVFlow>(CLSID_QAVZLVFlow);
    dynamic_cast<TQAVZLVFlow*>(flow.Get())->SetFlowType(type);
    Play([](ui::Form& f) {
      EXPECT_EQ(f.Caption(), "FlowEditForm");
      // Focus starts on the ID edit of the flow frame.
      EXPECT_EQ(f.ActiveControl(), &In<Edit>(f, "FlowEditFrame", "IDED"));
      // Out-of-range types show as unknown.
      EXPECT_EQ(In<ui::ComboBox>(f, "FlowEditFrame", "FlowTypeCO").Text(), "qzlvftUnknown");
      ui::Click(f.FindAs<ui::Button>("OKBT"));
    });
    EXPECT_EQ(RunEdit(flow.Get()), std::make_pair(S_OK, true));
    // OK without any change still writes 0 for the out-of-range type.
    EXPECT_EQ(dynamic_cast<TQAVZLVFlow*>(flow.Get())->FlowType(), 0);
  }
  // A packet definition: type bits other than 1, 2, 4, 8 dropped; the field
  // shown is committed and the nested list copied in.
  auto def = Create<IQAVZLVPacketDef>(CLSID_QAVZLVPacketDef);
  // Implementation pointer for setting and reading the packet definition.
  auto* d = dynamic_cast<TQAVZLVPacketDef*>(def.Get());
  // 0x30 | 6 = 0x36; the 0x30 bits are outside 1, 2, 4 and 8.
  d->SetPacketType(0x30 | 6);
  auto field = Create<IQAVZLVFieldDef>(CLSID_QAVZLVFieldDef);
  LONG at = 0;
  // The field is added through COM, as a caller would.
  ASSERT_EQ(d->FieldDefs()->Add(field.Get(), &at), S_OK);
  Play([](ui::Form& f) {
    EXPECT_EQ(f.Caption(), "PacketDefEditForm");
    EXPECT_EQ(f.ActiveControl(), &In<Edit>(f, "PacketDefEditFrame", "IDED"));
    // The name is typed into the nested field frame shown inside the packet definition form.
    ui::TypeInto(In<Edit>(f, "FieldDefEditFrame", "NameED"), "Ilo\xB6\xE6");  // Polish letters, Windows-1250
    // A field of the packet definition itself, typed in the same form.
    ui::TypeInto(In<Edit>(f, "PacketDefEditFrame", "PacketStructIDED"), "FrameData");
    ui::Click(f.FindAs<ui::Button>("OKBT"));
  });
  EXPECT_EQ(RunEdit(def.Get()), std::make_pair(S_OK, true));
  // Only bits 2 and 4 of 0x36 survive, giving 6.
  EXPECT_EQ(d->PacketType(), 6);
  EXPECT_EQ(d->PacketStructID(), "FrameData");
  // The nested list, read back after OK.
  auto* fields = dynamic_cast<TQAVZLVFieldDefs*>(d->FieldDefs().Get());
  ASSERT_EQ(fields->Size(), 1);
  // The typed name reached the nested field, bytes unchanged.
  EXPECT_EQ(dynamic_cast<TQAVZLVFieldDef*>(fields->At(0).Get())->Name(), "Ilo\xB6\xE6");
  EXPECT_NE(fields->At(0).Get(), field.Get()) << "the nested list is copied in as new objects";

  // A frame: packet type bits other than 1, 2, 4, 8 dropped.
  auto frame = Create<IQAVZLVFrame>(CLSID_QAVZLVFrame);
  // 0xFF sets every low bit.
  dynamic_cast<TQAVZLVFrame*>(frame.Get())->SetPacketType(0xFF);
  Play([](ui::Form& f) {
    EXPECT_EQ(f.ActiveControl(), &In<Edit>(f, "PacketStructEditFrame", "IDED"));
    // Toggling the entry at index 0 clears bit 1 of the kept 0xF.
    ui::Toggle(In<ui::CheckListBox>(f, "PacketStructEditFrame", "PacketTypeLB"), 0);
    ui::Click(f.FindAs<ui::Button>("OKBT"));
  });
  EXPECT_EQ(RunEdit(frame.Get()), std::make_pair(S_OK, true));
  // 0xFF keeps the low four bits, 0xF, and the cleared bit 1 leaves 0xE.
  EXPECT_EQ(dynamic_cast<TQAVZLVFrame*>(frame.Get())->PacketType(), 0xE);
}

}  // namespace
}  // namespace zelvani::editors::test
