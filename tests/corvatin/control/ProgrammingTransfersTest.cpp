// The engine's readers and writers of programming data. Against the simulated
// register over a pseudo-terminal: each writer's fields in the order the
// register takes them (as the register received them), each reader filling
// its record from a record the register serves, and every kind travelling to
// the register and back. Without a register (the engine's packets kept in the
// test): delete flags and their polarity, the tax-rate and card-discount
// texts, the flag word's bytes and the speed code, the checks of the data
// type, bad input (texts where numbers belong, Null, missing fields, a null
// record), which fails with a description and never crashes, and values that
// the register's fields cannot take, which answer False and send nothing.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "corvatin/control/CorvatinServer.h"
#include "corvatin/control/QAVECRObj.h"
#include "corvatin/records/QAVECRCashier.h"
#include "corvatin/records/QAVECRDiscountCard.h"
#include "corvatin/records/QAVECRPLU.h"
#include "corvatin/records/QAVECRStatus.h"
#include "corvatin/records/QAVECRTaxRates.h"
#include "corvatin/records/QAVECRVersion.h"
#include "platform/com/ansi.h"
#include "platform/com/error.h"
#include "tests/corvatin/control/ControlTestSupport.h"
#include "tests/corvatin/control/ECRSimulator.h"

namespace corvatin {
namespace {

using Record = ECRSimulator::Record;
using Fields = ECRSimulator::Fields;

// The simulator opens this port name and the engine is pointed at the same name, which is what
// joins the two ends of the pseudo-terminal.
constexpr const char* kPort = "COM7";

// gtest comparisons and messages work on UTF-8 std::string, so UTF-16 texts from the records pass
// through here first.
std::string Utf8(std::u16string_view s) { return WideToUtf8(s); }

// Calls a method by name through IDispatch, as a script host does; arguments
// in the order a script writes them.
HRESULT InvokeByName(IDispatch* object, const char16_t* member, std::vector<Variant> args, Variant* result) {
  // GetIDsOfNames takes non-const LPOLESTR pointers, so the name is first copied into a writable
  // buffer.
  std::u16string name(member);
  LPOLESTR names[] = {name.data()};
  DISPID id = DISPID_UNKNOWN;
  // The name lookup is checked with EXPECT rather than ASSERT, so a misspelled member still
  // reaches Invoke with DISPID_UNKNOWN and fails there as well.
  EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK) << Utf8(member);
  // IDispatch::Invoke takes rgvarg with the last argument first. The script-order list is
  // therefore reversed, so {record, mode} reaches the engine as rgvarg[0] = mode and rgvarg[1] =
  // record.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{};
  params.rgvarg = reversed.data();
  params.cArgs = static_cast<UINT>(reversed.size());
  // No named arguments are passed and no EXCEPINFO is requested. Callers read any failure through
  // LastDescription instead.
  return object->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
}
// A UTF-8 text as the register holds it in a field of SIZE characters:
// Windows-1250, padded with blanks.
std::string Padded(std::string_view utf8, std::size_t size) {
  // Utf8ToAnsi gives the register's single-byte text. The resize then pads with blanks or cuts, so
  // "K1" in a field of 4 becomes "K1" followed by two blanks.
  std::string s = Utf8ToAnsi(utf8);
  s.resize(size, ' ');
  return s;
}
// A CY holds ten-thousandths in its int64, so Money(125 * kUnit / 10) is 125000, that is 12.5.
CY Money(LONGLONG tenThousandths) { return CY{tenThousandths}; }
// This is one whole unit in CY's fixed-point scale. Ten-thousandths per unit is why 23 * kUnit is
// 230000.
constexpr LONGLONG kUnit = 10000;

// The description of the last failure on this thread (UTF-8).
std::string LastDescription() { return WideToUtf8(TakeErrorDescription()); }

// ---------------------------------------------------------------------------
// Records made and filled for the tests

ComPtr<IQAVECRPLU> Article(LONG type, LONG attributes) {
  // Every field a writer sends is set to a value that can be recognised in the stored fields. EAN
  // is set to "not sent" so later checks can show that a property without a packet field is
  // neither sent nor overwritten by a reader.
  ComPtr<IQAVECRPLU> plu = Create<IQAVECRPLU>(CLSID_QAVECRPLU);
  // Values() is reached through the implementation class. This and the other record helpers
  // therefore need Create to return a TQAVECRPLU; any other class makes the reference dynamic_cast
  // throw std::bad_cast.
  auto& v = dynamic_cast<TQAVECRPLU&>(*plu.Get()).Values();
  v.SetText(PLUProperty::Code, u"5901234");
  v.SetText(PLUProperty::Name, u"Kawa żółta");
  // 125 * kUnit / 10 is 125000 ten-thousandths, which the writer rows expect on the line as
  // "12.5".
  v.SetCurrency(PLUProperty::Price, Money(125 * kUnit / 10));
  v.SetText(PLUProperty::TaxRateName, u"B");
  v.SetLong(PLUProperty::Precision, 2);
  v.SetLong(PLUProperty::PLUType, type);
  v.SetLong(PLUProperty::PLUAttributes, attributes);
  v.SetLong(PLUProperty::DepartmentIndex, 3);
  v.SetLong(PLUProperty::HALOIndex, 1);
  v.SetText(PLUProperty::LinkedCode, u"590");
  v.SetText(PLUProperty::EAN, u"not sent");
  return plu;
}

ComPtr<IQAVECRCashier> Cashier() {
  // Code, name and password are the three fields a cashier packet carries, padded to 4, 18 and 6
  // characters. FirstName has no field and must not appear among the stored texts.
  ComPtr<IQAVECRCashier> c = Create<IQAVECRCashier>(CLSID_QAVECRCashier);
  auto& v = dynamic_cast<TQAVECRCashier&>(*c.Get()).Values();
  v.SetText(CashierProperty::Code, u"K1");
  v.SetText(CashierProperty::Name, u"Łucja Świątek");
  v.SetText(CashierProperty::Password, u"1234");
  v.SetText(CashierProperty::FirstName, u"not sent");
  return c;
}

ComPtr<IQAVECRTaxRates> TaxRates(std::initializer_list<LONGLONG> rates) {
  ComPtr<IQAVECRTaxRates> list = Create<IQAVECRTaxRates>(CLSID_QAVECRTaxRates);
  VARIANT_BOOL ok;
  // Each rate is added under the name "X". The answer left in ok is not checked, so the list holds
  // whatever Add accepted.
  for (LONGLONG r : rates) list->Add(Money(r), Bstr(u"X").Get(), &ok);
  return list;
}

ComPtr<IQAVECRHALO> HALO(std::initializer_list<LONGLONG> limits) {
  ComPtr<IQAVECRHALO> list = Create<IQAVECRHALO>(CLSID_QAVECRHALO);
  VARIANT_BOOL ok;
  // Limits are kept in the order given. HALO({}) gives an empty list, which the round trip uses as
  // a reader's target.
  for (LONGLONG l : limits) list->Add(Money(l), &ok);
  return list;
}

ComPtr<IQAVECRDiscountCard> Card(std::initializer_list<LONGLONG> discounts) {
  ComPtr<IQAVECRDiscountCard> card = Create<IQAVECRDiscountCard>(CLSID_QAVECRDiscountCard);
  VARIANT_BOOL ok;
  // Discounts are appended in order; the card's six position and length values are set after them.
  // In the writer rows these values appear as the card packet's last six fields: "1", "8", the
  // 16-character template, "9", "6" and "15".
  for (LONGLONG d : discounts) card->AddDiscount(Money(d), &ok);
  auto& v = dynamic_cast<TQAVECRDiscountCard&>(*card.Get()).Values();
  v.SetLong(DiscountCardProperty::IdentifierPosition, 1);
  v.SetLong(DiscountCardProperty::IdentifierLength, 8);
  v.SetText(DiscountCardProperty::IdentifierTemplate, u"99??");
  v.SetLong(DiscountCardProperty::DatePosition, 9);
  v.SetLong(DiscountCardProperty::DateLength, 6);
  v.SetLong(DiscountCardProperty::DiscountIdentifierPosition, 15);
  v.SetText(DiscountCardProperty::CardName, u"not sent");
  return card;
}

// Collects a HALO list's values in index order as raw ten-thousandths, so a limit of 5 units
// compares as 50000.
std::vector<LONGLONG> HALOValues(IQAVECRHALO* halo) {
  LONG n = 0;
  halo->get_Count(&n);
  std::vector<LONGLONG> values;
  for (LONG i = 0; i < n; ++i) {
    CY v{};
    halo->get_Values(i, &v);
    values.push_back(v.int64);
  }
  return values;
}

// ---------------------------------------------------------------------------
// Against the simulated register

class ProgrammingE2ETest : public ::testing::Test {
 protected:
  // The order matters. The simulator must exist on the port before UseRegister points the engine
  // at it, and Serve and Start come only after that succeeds. ASSERT_NO_FATAL_FAILURE stops SetUp
  // if the helper asserted.
  void SetUp() override {
    sim_.emplace(kPort);
    engine_ = std::make_unique<TQAVECRObj>();
    ASSERT_NO_FATAL_FAILURE(UseRegister(e(), kPort));
    sim_->Serve();
    sim_->Start();
  }
  void TearDown() override {
    // Teardown runs in the reverse order of SetUp: the simulator stops first, then the engine is
    // released, and the simulator object goes last.
    sim_->Stop();
    engine_.reset();
    sim_.reset();
  }

  IQAVECR* e() { return engine_.get(); }
  ECRSimulator& sim() { return *sim_; }

  // Splits a result into its two layers. The HRESULT must be S_OK, and if it is not, the failure
  // description is printed. The VARIANT_BOOL then gives the member's own True or False answer.
  static bool Ok(HRESULT hr, VARIANT_BOOL r) {
    EXPECT_EQ(hr, S_OK) << LastDescription();
    return r == VARIANT_TRUE;
  }
  template <class F>
  bool Call(F&& member) {
    // Starts as False, so a member that never writes its out-parameter counts as a failure.
    VARIANT_BOOL r = VARIANT_FALSE;
    const HRESULT hr = member(&r);
    return Ok(hr, r);
  }
  // Formats the engine's last error message (converted to ANSI) and its code, in parentheses, for
  // failure messages.
  std::string Message() { return Utf8ToAnsi(engine_->LastErrorMessage()) + " (" + std::to_string(engine_->LastErrorCode()) + ")"; }

  // Writes one record of DATATYPE in a write session of its own; the record
  // the register stored.
  Record Write(LONG dataType, const std::function<HRESULT(VARIANT_BOOL*)>& writer) {
    // Counting the stored records before and after checks that exactly one record arrived. A
    // writer that sends nothing, or more than one packet, fails here.
    const std::size_t before = sim().Stored().size();
    // Each write runs in a session of its own: Connect, then BeginWrite for the data type, the
    // writer, and Disconnect. This keeps one row's packets out of the next row's count.
    EXPECT_TRUE(Call([&](VARIANT_BOOL* r) { return e()->Connect(r); }));
    EXPECT_TRUE(Call([&](VARIANT_BOOL* r) { return e()->BeginWrite(dataType, r); })) << Message();
    EXPECT_TRUE(Call(writer)) << Message();
    EXPECT_TRUE(Call([&](VARIANT_BOOL* r) { return e()->Disconnect(r); }));
    const std::vector<Record> stored = sim().Stored();
    // On a miscount the empty Record is returned, so the caller's id and field comparisons fail as
    // well and name the row.
    if (stored.size() != before + 1) {
      ADD_FAILURE() << "the register stored " << stored.size() - before << " records";
      return {};
    }
    // The record this session wrote is the last one stored, because sessions run one after
    // another.
    return stored.back();
  }

  // Serves RECORD in a read of DATATYPE and runs the reader on it.
  void Read(LONG dataType, const Record& record, const std::function<HRESULT(VARIANT_BOOL*)>& reader) {
    // The record is offered under the first character of its id. A report record such as "W1"
    // would therefore be served to a read whose identifier is W.
    sim().Offer(record.id.substr(0, 1), {record});
    ASSERT_TRUE(Call([&](VARIANT_BOOL* r) { return e()->Connect(r); }));
    ASSERT_TRUE(Call([&](VARIANT_BOOL* r) {
      // Empty Variants for both range bounds, with ecrrtNone, request the whole set in the
      // non-resetting read mode.
      return e()->BeginRead(dataType, Variant(), Variant(), ecrrtNone, ecrrmNotResetting, r);
    })) << Message();
    EXPECT_TRUE(Call(reader)) << Message();
    // A reader that answers True must also leave the error code at 0.
    EXPECT_EQ(engine_->LastErrorCode(), 0);
    // Only one record was offered, so after reading it the engine must report end of data. A
    // reader that left its packet untaken would fail here.
    EXPECT_TRUE(engine_->Eof()) << "the only record carries the end of data";
    // ConfirmRead closes the read before Disconnect, in the order a script calls them.
    EXPECT_TRUE(Call([&](VARIANT_BOOL* r) { return e()->ConfirmRead(r); }));
    EXPECT_TRUE(Call([&](VARIANT_BOOL* r) { return e()->Disconnect(r); }));
  }

  // The registry and system-directory scopes are declared before sim_ and engine_. They are
  // therefore built before both and destroyed after both, covering the engine's whole life.
  zelvani::ScopedTestRegistry registry_;
  ScopedSystemDirectory system_;
  // sim_ is optional so SetUp can construct the simulator on kPort and TearDown can destroy it at
  // a point it chooses.
  std::optional<ECRSimulator> sim_;
  std::unique_ptr<TQAVECRObj> engine_;
};

// Each row writes one record in its own session, then compares the identifier and every field text
// the register stored, in field order and with padding.
TEST_F(ProgrammingE2ETest, WritersSendTheirFieldsInTheRegistersOrder) {
  ComPtr<IQAVECRLinkedCodeRec> linked = Create<IQAVECRLinkedCodeRec>(CLSID_QAVECRLinkedCodeRec);
  linked->put_Code(Wide("5901234").Get());
  linked->put_LinkedCode(Wide("5900001").Get());
  ComPtr<IQAVECRPLUShortcutRec> shortcut = Create<IQAVECRPLUShortcutRec>(CLSID_QAVECRPLUShortcutRec);
  shortcut->put_KeyIndex(12);
  shortcut->put_Code(Wide("5901234").Get());
  shortcut->put_Name(Wide("not sent").Get());
  ComPtr<IQAVECRDiscounts> discounts = Create<IQAVECRDiscounts>(CLSID_QAVECRDiscounts);
  VARIANT_BOOL added;
  // Only the first discount of a type counts; types not in the list send 0.
  discounts->Add(ecrdtStdAmountDiscount, Money(3 * kUnit), nullptr, &added);
  // The second amount of the same type is the ignored one. The discounts row expects "3" at that
  // type's position, "1.5" at the mark-up's position and 0 everywhere else.
  discounts->Add(ecrdtStdAmountDiscount, Money(4 * kUnit), nullptr, &added);
  discounts->Add(ecrdtMaxPercentageMarkUp, Money(15 * kUnit / 10), nullptr, &added);
  ComPtr<IQAVECRPLU> department = Article(ecrptDepartment, ecrpaPriceOpen | ecrpaSingleSale);
  // The department is the same article with a shorter code, so its name, price, tax-rate and
  // attribute texts line up with the article rows.
  department->put_Code(Wide("5901").Get());  // a department's code has four characters
  ComPtr<IQAVECRPLU> packing = Article(ecrptPacking, ecrpaSingleSale);
  // 989900 ten-thousandths is written as " FFFF". The remaining three of the six fields send "
  // 0000"; the extended data type sends a seventh " 0000".
  ComPtr<IQAVECRTaxRates> rates = TaxRates({23 * kUnit, 8 * kUnit, 989900});
  ComPtr<IQAVECRCashier> cashier = Cashier();
  ComPtr<IQAVECRHALO> halo = HALO({5 * kUnit, 250 * kUnit});
  ComPtr<IQAVECRDiscountCard> card = Card({5 * kUnit, 125 * kUnit / 10});

  // The article name padded to its 18-character field; the department and article rows share it.
  const std::string kawa = Padded("Kawa żółta", 18);
  // The rows cover several rules. The department's first field is its delete flag, "1" for update
  // and "0" for delete. "00011" marks a packing article with SingleSale, and "10010" a department
  // with PriceOpen and SingleSale. The article change drops the delete flag and the name. The card
  // sends its delete flag first, then ten discounts in tenths ("50", "125"). A Boolean identifier
  // sends "True".
  struct Row {
    const char* what;
    LONG dataType;
    std::function<HRESULT(VARIANT_BOOL*)> write;
    const char* id;
    Fields fields;
  } rows[] = {
      {"cashier", ecrdtCashier, [&](VARIANT_BOOL* r) { return e()->WriteCashier(cashier.Get(), r); }, "D",
       {Padded("K1", 4), Padded("Łucja Świątek", 18), Padded("1234", 6)}},
      {"linked code", ecrdtLinkedCodes, [&](VARIANT_BOOL* r) { return e()->WriteLinkedCodeRec(linked.Get(), r); },
       "h", {Padded("5901234", 13), Padded("5900001", 13)}},
      {"key shortcut", ecrdtPLUShortcuts,
       [&](VARIANT_BOOL* r) { return e()->WritePLUShortcutRec(shortcut.Get(), r); }, "J",
       {"12", Padded("5901234", 13)}},
      {"department", ecrdtDepartment,
       [&](VARIANT_BOOL* r) { return e()->WritePLU(department.Get(), ecrwmUpdate, r); }, "H",
       {"1", Padded("5901", 4), kawa, "12.5", "B", "10010", "1"}},
      {"deleted department", ecrdtDepartment,
       [&](VARIANT_BOOL* r) { return e()->WritePLU(department.Get(), ecrwmDelete, r); }, "H",
       {"0", Padded("5901", 4), kawa, "12.5", "B", "10010", "1"}},
      {"packing article", ecrdtPLU, [&](VARIANT_BOOL* r) { return e()->WritePLU(packing.Get(), ecrwmInsert, r); },
       "I", {"1", Padded("5901234", 13), kawa, "12.5", "B", "2", "00011", "3", "1", Padded("590", 13)}},
      {"article change", ecrdtPLUChange,
       [&](VARIANT_BOOL* r) { return e()->WritePLU(packing.Get(), ecrwmInsertOrUpdate, r); }, "r",
       {Padded("5901234", 13), "12.5", "2", "00010", "3", "1", Padded("590", 13)}},
      {"tax rates", ecrdtTaxRates, [&](VARIANT_BOOL* r) { return e()->WriteTaxRates(rates.Get(), r); }, "K",
       {" 2300", " 0800", " FFFF", " 0000", " 0000", " 0000"}},
      {"tax rates with G", ecrdtTaxRatesEx, [&](VARIANT_BOOL* r) { return e()->WriteTaxRates(rates.Get(), r); },
       "0", {" 2300", " 0800", " FFFF", " 0000", " 0000", " 0000", " 0000"}},
      {"HALO limits", ecrdtHALO, [&](VARIANT_BOOL* r) { return e()->WriteHALO(halo.Get(), r); }, "E",
       {"5", "250", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}},
      {"discounts", ecrdtDiscounts, [&](VARIANT_BOOL* r) { return e()->WriteDiscounts(discounts.Get(), r); }, "G",
       {"0", "0", "0", "1.5", "3", "0", "0", "0"}},
      {"discount card", ecrdtDiscountCard,
       [&](VARIANT_BOOL* r) { return e()->WriteDiscountCard(card.Get(), ecrwmInsertOrUpdate, r); }, "j",
       {"0", "50", "125", "0", "0", "0", "0", "0", "0", "0", "0", "1", "8", Padded("99??", 16), "9", "6", "15"}},
      {"deleted discount card", ecrdtDiscountCard,
       [&](VARIANT_BOOL* r) { return e()->WriteDiscountCard(card.Get(), ecrwmDelete, r); }, "j",
       {"1", "50", "125", "0", "0", "0", "0", "0", "0", "0", "0", "1", "8", Padded("99??", 16), "9", "6", "15"}},
      {"unique identifier", ecrdtUniqueID,
       [&](VARIANT_BOOL* r) { return e()->WriteIdentifier(Variant::Str(u"AB12"), r); }, "M", {Padded("AB12", 16)}},
      // A Boolean identifier travels as its English text.
      {"identifier from a Boolean", ecrdtTaxPayerID,
       [&](VARIANT_BOOL* r) { return e()->WriteIdentifier(Variant::Bool(true), r); }, "N", {Padded("True", 13)}},
  };
  // Rows are written in table order, each in its own session. A failing row does not stop the
  // rest, and Write reports any miscount itself.
  for (const Row& row : rows) {
    const Record stored = Write(row.dataType, row.write);
    EXPECT_EQ(stored.id, row.id) << row.what;
    // Fields are compared as whole texts, padding included, so a field sent unpadded or too long
    // fails here.
    EXPECT_EQ(stored.fields, row.fields) << row.what;
  }
}

// The writer splits the DATE into a day part and a time part. Converting each stored text with
// VT_DATE gives 37755.0 and 0.4375, and the reader must join them back into the original value.
TEST_F(ProgrammingE2ETest, DateAndTimeGoInTwoFieldsAndComeBackAsOne) {
  const DATE when = 37755.4375;  // 2003-05-14 10:30
  const Record stored = Write(ecrdtDateTime, [&](VARIANT_BOOL* r) { return e()->WriteDateTime(when, r); });
  ASSERT_EQ(stored.id, "L");
  ASSERT_EQ(stored.fields.size(), 2u);
  // The date field takes the day, the time field the time of day.
  Variant day, time;
  // TryAs parses each stored text by the Variant conversion rules, so the check does not depend on
  // the exact text layout the writer uses.
  ASSERT_EQ(Variant::Ansi(stored.fields[0]).TryAs(VT_DATE, day), S_OK) << stored.fields[0];
  ASSERT_EQ(Variant::Ansi(stored.fields[1]).TryAs(VT_DATE, time), S_OK) << stored.fields[1];
  EXPECT_DOUBLE_EQ(day.date, 37755.0);
  EXPECT_DOUBLE_EQ(time.date, 0.4375);

  DATE back = 0;
  // The stored record is served back unchanged, so the round trip covers both the writer's split
  // and the reader's join.
  Read(ecrdtDateTime, stored, [&](VARIANT_BOOL* r) { return e()->ReadDateTime(&back, r); });
  EXPECT_DOUBLE_EQ(back, when);
}

// Each row serves one attribute text to ReadPLU and checks the attribute bits and the PLU type the
// reader derives from it. For an article, the fourth character decides packing ("00011" is a
// packing article with SingleSale). A department stays a department whatever its text.
TEST_F(ProgrammingE2ETest, ArticleAttributeTextsReadBack) {
  struct Row {
    LONG dataType;
    const char* id;
    const char* text;
    LONG attributes;
    LONG type;
  } rows[] = {
      {ecrdtPLU, "I", "00011", ecrpaSingleSale, ecrptPacking},
      {ecrdtPLU, "I", "10100", ecrpaPriceOpen | ecrpaAutoRepeat, ecrptPLU},
      {ecrdtPLU, "I", "11101", ecrpaPriceOpen | ecrpaPriceFixed | ecrpaAutoRepeat | ecrpaSingleSale, ecrptPLU},
      // Any character other than "0" counts as set.
      {ecrdtPLU, "I", "0X0Y0", ecrpaPriceFixed, ecrptPacking},
      // A department's fourth character is SingleSale; it is always a department.
      {ecrdtDepartment, "H", "10010", ecrpaPriceOpen | ecrpaSingleSale, ecrptDepartment},
      {ecrdtDepartment, "H", "00000", 0, ecrptDepartment},
      // The field's blanks are characters other than "0".
      {ecrdtDepartment, "H", "1", 15, ecrptDepartment},
  };
  for (const Row& row : rows) {
    // The fields follow the writer's order. An article has ten: flag, code, name, price, tax,
    // precision, attributes, department, HALO and linked code. A department has seven, with no
    // precision and no linked code, and its HALO index is last.
    Record served{row.id, {}};
    if (row.dataType == ecrdtPLU)
      served.fields = {"1", "5901234", "KAWA", "9.99", "A", "3", row.text, "7", "2", "590"};
    else
      served.fields = {"1", "12", "NAPOJE", "0", "C", row.text, "4"};
    // The target starts as ecrptPLU with attributes -1, that is every bit set. Any bit the reader
    // fails to clear, or a type it fails to set, shows in the comparison.
    ComPtr<IQAVECRPLU> plu = Article(ecrptPLU, -1);  // what a reader must overwrite
    Read(row.dataType, served, [&](VARIANT_BOOL* r) { return e()->ReadPLU(plu.Get(), r); });
    const auto& v = dynamic_cast<TQAVECRPLU&>(*plu.Get()).Values();
    EXPECT_EQ(v.Long(PLUProperty::PLUAttributes), row.attributes) << row.id << " \"" << row.text << "\"";
    EXPECT_EQ(v.Long(PLUProperty::PLUType), row.type) << row.id << " \"" << row.text << "\"";
    if (row.dataType == ecrdtPLU) {
      // Texts come back padded to their field widths, 13 characters for a code.
      EXPECT_EQ(Utf8(v.Text(PLUProperty::Code)), Padded("5901234", 13));
      // "9.99" becomes 99900 ten-thousandths. Precision 3, department 7 and HALO 2 come from
      // fields 6, 8 and 9.
      EXPECT_EQ(v.Currency(PLUProperty::Price).int64, 99900);
      EXPECT_EQ(Utf8(v.Text(PLUProperty::TaxRateName)), "A");
      EXPECT_EQ(v.Long(PLUProperty::Precision), 3);
      EXPECT_EQ(v.Long(PLUProperty::DepartmentIndex), 7);
      EXPECT_EQ(v.Long(PLUProperty::HALOIndex), 2);
      EXPECT_EQ(Utf8(v.Text(PLUProperty::LinkedCode)), Padded("590", 13));
    } else {
      EXPECT_EQ(Utf8(v.Text(PLUProperty::Name)), Padded("NAPOJE", 18));
      // The department's price "0" reads as 0, and its HALO index "4" comes from its seventh and
      // last field.
      EXPECT_EQ(v.Currency(PLUProperty::Price).int64, 0);
      EXPECT_EQ(v.Long(PLUProperty::HALOIndex), 4);
      EXPECT_EQ(v.Long(PLUProperty::Precision), 2) << "a department has no precision field";
    }
    EXPECT_EQ(Utf8(v.Text(PLUProperty::EAN)), "not sent") << "a property without a field is left";
  }
}

// Every record but the last of a read ends like a record the PC writes; each
// must still be taken as the register's record, whose fields carry amounts
// (a rate not in use reads as 98.99), not the writer's rate texts.
TEST_F(ProgrammingE2ETest, SeveralTaxRateRecordsReadInOneTransfer) {
  // Each row offers several records under one identifier before the read starts, so they arrive in
  // one transfer. Every ReadTaxRates call must fill a fresh list from the next record until Eof.
  struct Row {
    LONG dataType;
    const char* id;
    std::vector<Fields> records;
    std::vector<std::vector<LONGLONG>> rates;
  } rows[] = {
      {ecrdtTaxRates, "K",
       {{"23", "8", "-1", "5", "0", "0"}, {"22", "7", "3", "-1", "0", "0"}, {"23", "8", "5", "0", "0", "-1"}},
       {{230000, 80000, 989900, 50000, 0, 0}, {220000, 70000, 30000, 989900, 0, 0},
        {230000, 80000, 50000, 0, 0, 989900}}},
      {ecrdtTaxRatesEx, "0",
       {{"23", "8", "-1", "5", "0", "0", "4.5"}, {"-1", "12.5", "0", "0", "0", "0", "0"}},
       {{230000, 80000, 989900, 50000, 0, 0, 45000}, {989900, 125000, 0, 0, 0, 0, 0}}},
  };
  // The raw values are whole units. "-1" marks a rate not in use and reads as 989900, and "4.5"
  // reads as 45000.
  for (const Row& row : rows) {
    std::vector<Record> served;
    for (const Fields& f : row.records) served.push_back({row.id, f});
    sim().Offer(row.id, served);
    ASSERT_TRUE(Call([&](VARIANT_BOOL* r) { return e()->Connect(r); }));
    ASSERT_TRUE(Call([&](VARIANT_BOOL* r) {
      return e()->BeginRead(row.dataType, Variant(), Variant(), ecrrtNone, ecrrmNotResetting, r);
    })) << Message();
    std::vector<std::vector<LONGLONG>> read;
    // guard caps the loop at ten reads, so a reader that never reaches Eof cannot loop forever.
    // The comparison below then fails on the extra lists.
    for (int guard = 0; !engine_->Eof() && guard < 10; ++guard) {
      // A new empty list is made for each record, so values left over from the previous record
      // could only come from the reader itself.
      ComPtr<IQAVECRTaxRates> rates = TaxRates({});
      ASSERT_TRUE(Call([&](VARIANT_BOOL* r) { return e()->ReadTaxRates(rates.Get(), r); }))
          << row.id << " record " << read.size() + 1 << ": " << Message() << " " << LastDescription();
      std::vector<LONGLONG> values;
      for (const auto& rate : dynamic_cast<TQAVECRTaxRates&>(*rates.Get()).Rates()) values.push_back(rate.Value.int64);
      read.push_back(values);
    }
    // Comparing whole vectors checks the number of records and the order of the rates within each
    // one.
    EXPECT_EQ(read, row.rates) << row.id;
    EXPECT_TRUE(Call([&](VARIANT_BOOL* r) { return e()->ConfirmRead(r); }));
    EXPECT_TRUE(Call([&](VARIANT_BOOL* r) { return e()->Disconnect(r); }));
  }
}

TEST_F(ProgrammingE2ETest, ListsAreClearedAndRefilled) {
  // Tax rates: a rate not in use (FFFF, read as -1) is 98.99; names by position.
  ComPtr<IQAVECRTaxRates> rates = TaxRates({1, 2, 3, 4, 5, 6, 7, 8, 9});
  // (The register's values: the library puts them on the line in hundredths.)
  Read(ecrdtTaxRatesEx, {"0", {"23", "8", "-1", "5", "0", "0", "5"}},
       [&](VARIANT_BOOL* r) { return e()->ReadTaxRates(rates.Get(), r); });
  const auto& list = dynamic_cast<TQAVECRTaxRates&>(*rates.Get()).Rates();
  ASSERT_EQ(list.size(), 7u);
  const LONGLONG expected[] = {230000, 80000, 989900, 50000, 0, 0, 50000};
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].Value.int64, expected[i]) << i;
    // Names follow positions: index 0 is "A" and index 6 is "G".
    EXPECT_EQ(list[i].Name, std::u16string(1, char16_t(u'A' + i)));
  }
  // The short data type has six.
  Read(ecrdtTaxRates, {"K", {"23", "8", "-1", "5", "0", "0"}},
       [&](VARIANT_BOOL* r) { return e()->ReadTaxRates(rates.Get(), r); });
  // The same list object, read again with the six-rate data type, shrinks from seven entries to
  // six.
  EXPECT_EQ(list.size(), 6u);

  // HALO: zero fields are empty slots, skipped rather than ending the list.
  ComPtr<IQAVECRHALO> halo = HALO({1});
  Read(ecrdtHALO, {"E", {"5", "0", "7", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "12.25"}},
       [&](VARIANT_BOOL* r) { return e()->ReadHALO(halo.Get(), r); });
  // Fifteen fields give three values. The 12.25 in the last field is still taken as 122500, after
  // the zeros before it.
  EXPECT_EQ(HALOValues(halo.Get()), (std::vector<LONGLONG>{50000, 70000, 122500}));

  // Discounts: all eight types in order, zeros included.
  ComPtr<IQAVECRDiscounts> discounts = Create<IQAVECRDiscounts>(CLSID_QAVECRDiscounts);
  VARIANT_BOOL added;
  // A one-entry list of another type, which the read must discard, leaving exactly the eight from
  // the record.
  discounts->Add(ecrdtAmount, Money(1), nullptr, &added);
  Read(ecrdtDiscounts, {"G", {"5", "10", "0", "0", "2.5", "0", "0", "1"}},
       [&](VARIANT_BOOL* r) { return e()->ReadDiscounts(discounts.Get(), r); });
  LONG count = 0;
  discounts->get_Count(&count);
  ASSERT_EQ(count, 8);
  const LONGLONG values[] = {50000, 100000, 0, 0, 25000, 0, 0, 10000};
  // Each item's type equals its position, so the record's fields map to discount types 0 to 7 in
  // order, zeros included.
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IQAVECRDiscount> d;
    ASSERT_EQ(discounts->get_Items(i, d.Out()), S_OK);
    LONG type = -1;
    CY value{};
    d->get_DiscountType(&type);
    d->get_Value(&value);
    EXPECT_EQ(type, i);
    EXPECT_EQ(value.int64, values[i]) << i;
  }

  // Discount card: ten discounts in tenths, then its six values.
  ComPtr<IQAVECRDiscountCard> card = Card({1, 2, 3});
  // The first ten fields are the card's discounts in tenths: "50" reads as 50000, "125" as 125000
  // and "999" as 999000. After them come identifier position, identifier length, template, date
  // position, date length and discount identifier position.
  Read(ecrdtDiscountCard, {"j", {"50", "125", "0", "0", "0", "0", "0", "0", "0", "999", "2", "10", "12??", "12", "6", "22"}},
       [&](VARIANT_BOOL* r) { return e()->ReadDiscountCard(card.Get(), r); });
  const auto& c = dynamic_cast<TQAVECRDiscountCard&>(*card.Get());
  // The card started with three discounts; after the read it holds exactly ten.
  ASSERT_EQ(c.Discounts().size(), 10u);
  EXPECT_EQ(c.Discounts()[0].Value.int64, 50000);
  EXPECT_EQ(c.Discounts()[1].Value.int64, 125000);
  EXPECT_EQ(c.Discounts()[2].Value.int64, 0);
  EXPECT_EQ(c.Discounts()[9].Value.int64, 999000);
  EXPECT_EQ(c.Values().Long(DiscountCardProperty::IdentifierPosition), 2);
  EXPECT_EQ(c.Values().Long(DiscountCardProperty::IdentifierLength), 10);
  // The template comes back padded to its 16-character field. CardName has no field and keeps "not
  // sent".
  EXPECT_EQ(Utf8(c.Values().Text(DiscountCardProperty::IdentifierTemplate)), Padded("12??", 16));
  EXPECT_EQ(c.Values().Long(DiscountCardProperty::DatePosition), 12);
  EXPECT_EQ(c.Values().Long(DiscountCardProperty::DateLength), 6);
  EXPECT_EQ(c.Values().Long(DiscountCardProperty::DiscountIdentifierPosition), 22);
  EXPECT_EQ(Utf8(c.Values().Text(DiscountCardProperty::CardName)), "not sent");
}

TEST_F(ProgrammingE2ETest, PlainRecordsReadBack) {
  ComPtr<IQAVECRCashier> cashier = Create<IQAVECRCashier>(CLSID_QAVECRCashier);
  Read(ecrdtCashier, {"D", {"K7", Utf8ToAnsi("Łucja"), "0000"}},
       [&](VARIANT_BOOL* r) { return e()->ReadCashier(cashier.Get(), r); });
  const auto& cv = dynamic_cast<TQAVECRCashier&>(*cashier.Get()).Values();
  // The 4-character code field pads "K7" with two blanks, and the 6-character password field pads
  // "0000" the same way.
  EXPECT_EQ(Utf8(cv.Text(CashierProperty::Code)), "K7  ");
  EXPECT_EQ(Utf8(cv.Text(CashierProperty::Name)), AnsiToUtf8(Padded("Łucja", 18)));
  EXPECT_EQ(Utf8(cv.Text(CashierProperty::Password)), "0000  ");
  // The cashier packet has no index field, and Index reads -1 after the read.
  EXPECT_EQ(cv.Long(CashierProperty::Index), -1);

  ComPtr<IQAVECRLinkedCodeRec> linked = Create<IQAVECRLinkedCodeRec>(CLSID_QAVECRLinkedCodeRec);
  Read(ecrdtLinkedCodes, {"h", {"111", "222"}}, [&](VARIANT_BOOL* r) { return e()->ReadLinkedCodeRec(linked.Get(), r); });
  Bstr code, linkedCode;
  linked->get_Code(code.Out());
  linked->get_LinkedCode(linkedCode.Out());
  // Both codes are 13-character fields, so "111" and "222" come back with ten blanks each.
  EXPECT_EQ(Utf8(code.Get()), Padded("111", 13));
  EXPECT_EQ(Utf8(linkedCode.Get()), Padded("222", 13));

  ComPtr<IQAVECRPLUShortcutRec> shortcut = Create<IQAVECRPLUShortcutRec>(CLSID_QAVECRPLUShortcutRec);
  Read(ecrdtPLUShortcuts, {"J", {"17", "333"}}, [&](VARIANT_BOOL* r) { return e()->ReadPLUShortcutRec(shortcut.Get(), r); });
  LONG key = 0;
  Bstr shortcutCode;
  shortcut->get_KeyIndex(&key);
  shortcut->get_Code(shortcutCode.Out());
  EXPECT_EQ(key, 17);
  EXPECT_EQ(Utf8(shortcutCode.Get()), Padded("333", 13));

  ComPtr<IQAVECRVersion> version = Create<IQAVECRVersion>(CLSID_QAVECRVersion);
  // Three version texts, each read into a 12-character field.
  Read(ecrdtVersion, {"e", {"APP 1.02", "FM 3.1", "DRUK 7"}}, [&](VARIANT_BOOL* r) { return e()->ReadVersion(version.Get(), r); });
  const auto& vv = dynamic_cast<TQAVECRVersion&>(*version.Get()).Values();
  EXPECT_EQ(Utf8(vv.Text(VersionProperty::ApplicationModule)), Padded("APP 1.02", 12));
  EXPECT_EQ(Utf8(vv.Text(VersionProperty::FiscalModule)), Padded("FM 3.1", 12));
  EXPECT_EQ(Utf8(vv.Text(VersionProperty::PrintingDevice)), Padded("DRUK 7", 12));

  Variant id;
  Read(ecrdtUniqueID, {"M", {"XYZ"}}, [&](VARIANT_BOOL* r) { return e()->ReadIdentifier(&id, r); });
  // The identifier comes back as a Variant. Converted to a BSTR, it is the 16-character field with
  // its padding.
  EXPECT_EQ(BstrToAnsi(id.As(VT_BSTR).bstrVal), Padded("XYZ", 16));
}

// Each row serves a status record. Its first field is the state number and its last the flag text;
// between them come three buffer numbers and three version texts.
TEST_F(ProgrammingE2ETest, StatusTakesItsStateAndTextApart) {
  struct Row {
    const char* state;
    const char* text;
    bool fiscal, readOnly, clientDisplay, paperOut, printerError;
  } rows[] = {
      {"1", "010", true, false, true, true, false},
      {"2", "101", false, true, false, false, true},
      {"0", "000", false, false, true, false, false},
      {"3", "1X9", false, false, false, true, true},
  };
  // State "1" gives Fiscal, "2" gives ReadOnly, and "0" or "3" gives neither. In the text, a "0"
  // first character sets ClientDisplay and "1" clears it. The second and third characters set
  // PaperOut and PrintingDeviceError when they are anything but "0", so "1X9" sets both.
  for (const Row& row : rows) {
    ComPtr<IQAVECRStatus> status = Create<IQAVECRStatus>(CLSID_QAVECRStatus);
    Read(ecrdtStatus, {"p", {row.state, "4096", "101", "250", "APP 2", "FM 1", "PR 3", row.text}},
         [&](VARIANT_BOOL* r) { return e()->ReadStatus(status.Get(), r); });
    auto& s = dynamic_cast<TQAVECRStatus&>(*status.Get());
    const std::string why = std::string(row.state) + " \"" + row.text + "\"";
    EXPECT_EQ(s.Values().Bool(StatusProperty::Fiscal), row.fiscal) << why;
    EXPECT_EQ(s.Values().Bool(StatusProperty::ReadOnly), row.readOnly) << why;
    EXPECT_EQ(s.Values().Bool(StatusProperty::ClientDisplay), row.clientDisplay) << why;
    EXPECT_EQ(s.Values().Bool(StatusProperty::PaperOut), row.paperOut) << why;
    EXPECT_EQ(s.Values().Bool(StatusProperty::PrintingDeviceError), row.printerError) << why;
    // The three buffer numbers come from fields 2 to 4, in that order.
    EXPECT_EQ(s.Values().Long(StatusProperty::ReceiptBufferFreeMemory), 4096);
    EXPECT_EQ(s.Values().Long(StatusProperty::FirstReceiptInBuffer), 101);
    EXPECT_EQ(s.Values().Long(StatusProperty::LastReceiptInBuffer), 250);
    // The versions go into the status record's own version record.
    const auto& v = dynamic_cast<TQAVECRVersion&>(*s.Version()).Values();
    EXPECT_EQ(Utf8(v.Text(VersionProperty::ApplicationModule)), Padded("APP 2", 12));
    EXPECT_EQ(Utf8(v.Text(VersionProperty::FiscalModule)), Padded("FM 1", 12));
    EXPECT_EQ(Utf8(v.Text(VersionProperty::PrintingDevice)), Padded("PR 3", 12));
  }
}

// Every record the control writes comes back from the register as it went.
TEST_F(ProgrammingE2ETest, EveryWrittenKindReadsBackAsItWent) {
  ComPtr<IQAVECRCashier> cashier = Cashier();
  ComPtr<IQAVECRPLU> article = Article(ecrptPacking, ecrpaPriceOpen | ecrpaAutoRepeat);
  // A zero sits between two limits. After the round trip only 15 and 1.25 remain, because a zero
  // field reads as an empty slot.
  ComPtr<IQAVECRHALO> halo = HALO({15 * kUnit, 0, 125 * kUnit / 100});
  // The third discount, 100 * kUnit, is sent in tenths and read back as 1000000.
  ComPtr<IQAVECRDiscountCard> card = Card({5 * kUnit, 125 * kUnit / 10, 100 * kUnit});
  ComPtr<IQAVECRFlags> flags;
  // The flags object is the engine's own. Setting it here changes what WriteFlags sends, and
  // ReadFlags fills the same object.
  ASSERT_EQ(e()->get_Flags(flags.Out()), S_OK);
  flags->put_ScalesCodeType(2);
  flags->put_ScalesType(1);
  flags->put_PLUStaling(30);
  flags->put_Print(ecrpfPrintTOTAL | ecrpfPLUSaleReportPermitted);  // bits 3 and 16
  flags->put_Misc(ecrftNoDiscountsFromCard);                         // bit 33

  Record r = Write(ecrdtCashier, [&](VARIANT_BOOL* x) { return e()->WriteCashier(cashier.Get(), x); });
  ComPtr<IQAVECRCashier> cashierBack = Create<IQAVECRCashier>(CLSID_QAVECRCashier);
  // The name returns padded to 18 characters after passing through the register's code page.
  Read(ecrdtCashier, r, [&](VARIANT_BOOL* x) { return e()->ReadCashier(cashierBack.Get(), x); });
  EXPECT_EQ(Utf8(dynamic_cast<TQAVECRCashier&>(*cashierBack.Get()).Values().Text(CashierProperty::Name)),
            AnsiToUtf8(Padded("Łucja Świątek", 18)));

  r = Write(ecrdtPLU, [&](VARIANT_BOOL* x) { return e()->WritePLU(article.Get(), ecrwmInsert, x); });
  ComPtr<IQAVECRPLU> articleBack = Create<IQAVECRPLU>(CLSID_QAVECRPLU);
  Read(ecrdtPLU, r, [&](VARIANT_BOOL* x) { return e()->ReadPLU(articleBack.Get(), x); });
  const auto& a = dynamic_cast<TQAVECRPLU&>(*articleBack.Get()).Values();
  // The attribute bits and the packing type survive the round trip through the attribute text, and
  // the price 12.5 returns as 125000.
  EXPECT_EQ(a.Long(PLUProperty::PLUAttributes), ecrpaPriceOpen | ecrpaAutoRepeat);
  EXPECT_EQ(a.Long(PLUProperty::PLUType), ecrptPacking);
  EXPECT_EQ(a.Currency(PLUProperty::Price).int64, 125000);

  r = Write(ecrdtHALO, [&](VARIANT_BOOL* x) { return e()->WriteHALO(halo.Get(), x); });
  ComPtr<IQAVECRHALO> haloBack = HALO({});
  Read(ecrdtHALO, r, [&](VARIANT_BOOL* x) { return e()->ReadHALO(haloBack.Get(), x); });
  EXPECT_EQ(HALOValues(haloBack.Get()), (std::vector<LONGLONG>{150000, 12500})) << "the empty slot is skipped";

  r = Write(ecrdtDiscountCard, [&](VARIANT_BOOL* x) { return e()->WriteDiscountCard(card.Get(), ecrwmUpdate, x); });
  r.fields.erase(r.fields.begin());  // the register reads a card without its delete flag
  // Card({}) starts with no discounts; the read still fills ten.
  ComPtr<IQAVECRDiscountCard> cardBack = Card({});
  Read(ecrdtDiscountCard, r, [&](VARIANT_BOOL* x) { return e()->ReadDiscountCard(cardBack.Get(), x); });
  const auto& cb = dynamic_cast<TQAVECRDiscountCard&>(*cardBack.Get());
  ASSERT_EQ(cb.Discounts().size(), 10u);
  EXPECT_EQ(cb.Discounts()[1].Value.int64, 125000);
  EXPECT_EQ(cb.Discounts()[2].Value.int64, 1000000);

  // The extended word is written first, then the short one. After each write the flags are
  // changed, so only the read can bring back the written values.
  for (LONG dataType : {ecrdtFlagsEx, ecrdtFlags}) {
    r = Write(dataType, [&](VARIANT_BOOL* x) { return e()->WriteFlags(x); });
    flags->put_ScalesCodeType(0);
    flags->put_Print(ecrpfEconomyPrint);  // not in the word: cleared by a read
    flags->put_Misc(0);
    Read(dataType, r, [&](VARIANT_BOOL* x) { return e()->ReadFlags(x); });
    LONG scalesCode = -1, print = -1, misc = -1, staling = -1;
    flags->get_ScalesCodeType(&scalesCode);
    flags->get_Print(&print);
    flags->get_Misc(&misc);
    flags->get_PLUStaling(&staling);
    EXPECT_EQ(scalesCode, 2) << dataType;
    EXPECT_EQ(staling, 30) << dataType;
    EXPECT_EQ(print, ecrpfPrintTOTAL | ecrpfPLUSaleReportPermitted) << dataType;
    // Bit 33 travels only in the extended word.
    EXPECT_EQ(misc, dataType == ecrdtFlagsEx ? ecrftNoDiscountsFromCard : 0) << dataType;
    // Bit 33 is put back before the short word is written. The short word's read returning 0 then
    // shows that the short word drops the bit rather than that it was never set.
    flags->put_Misc(ecrftNoDiscountsFromCard);
  }
}

// A script host reaches the members by name: the record as an object argument,
// the clock through a date passed by reference.
TEST_F(ProgrammingE2ETest, AScriptHostWritesAndReadsByName) {
  // Binds the engine, so each call names only the member and its arguments.
  auto invoke = [&](const char16_t* member, std::vector<Variant> args, Variant* result) {
    return InvokeByName(e(), member, std::move(args), result);
  };
  ComPtr<IQAVECRPLU> article = Article(ecrptPLU, ecrpaPriceFixed);
  ASSERT_TRUE(Call([&](VARIANT_BOOL* r) { return e()->Connect(r); }));
  ASSERT_TRUE(Call([&](VARIANT_BOOL* r) { return e()->BeginWrite(ecrdtPLU, r); }));
  Variant result;
  // The record goes as a VT_DISPATCH and the write mode as a VT_I2. The engine's dispatch layer
  // must convert both to the types the method takes.
  ASSERT_EQ(invoke(u"WritePLU", {Variant::Dispatch(article.Get()), Variant::I2(ecrwmDelete)}, &result), S_OK)
      << LastDescription();
  EXPECT_EQ(result.As(VT_BOOL).boolVal, VARIANT_TRUE) << Message();
  ASSERT_TRUE(Call([&](VARIANT_BOOL* r) { return e()->Disconnect(r); }));
  const std::vector<Record> stored = sim().Stored();
  ASSERT_EQ(stored.size(), 1u);
  // Field 1 "0" is the article's delete flag, and field 7 "01000" is the attribute text of a plain
  // article with PriceFixed only.
  EXPECT_EQ(stored[0].fields.at(0), "0");
  EXPECT_EQ(stored[0].fields.at(6), "01000");

  // The date and the time are served as two texts, which the reader converts and joins.
  sim().Offer("L", {{"L", {"2024-02-29", "23:59"}}});
  ASSERT_TRUE(Call([&](VARIANT_BOOL* r) { return e()->Connect(r); }));
  ASSERT_TRUE(Call([&](VARIANT_BOOL* r) {
    return e()->BeginRead(ecrdtDateTime, Variant(), Variant(), ecrrtNone, ecrrmNotResetting, r);
  }));
  DATE when = 0;
  Variant byRef;
  // A VT_DATE | VT_BYREF argument points at `when`, so the reader writes through the pointer the
  // way a script variable is filled.
  byRef.vt = VT_DATE | VT_BYREF;
  byRef.pdate = &when;
  ASSERT_EQ(invoke(u"ReadDateTime", {byRef}, &result), S_OK) << LastDescription();
  EXPECT_EQ(result.As(VT_BOOL).boolVal, VARIANT_TRUE) << Message();
  SYSTEMTIME st{};
  // The check goes through SYSTEMTIME, so it compares calendar parts down to the minute rather
  // than the raw DATE number.
  ASSERT_TRUE(VariantTimeToSystemTime(when, &st));
  EXPECT_EQ(std::vector<int>({st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute}),
            std::vector<int>({2024, 2, 29, 23, 59}));
}

// ---------------------------------------------------------------------------
// Without a register: the engine's packets kept in the test

// The engine with its transfers kept here: a read takes the next packet of
// `incoming` (made from the default library, its fields set to the variants
// given), a write keeps the values of the packet it would have sent.
class TKeptEngine final : public TQAVECRObj {
 public:
  // One packet to be served: its identifier and the values of its fields from field 1 on.
  struct Incoming {
    std::string id;
    std::vector<Variant> fields;
  };

  // Replaces the transfer. With nothing queued, it sets qzlvpeNoData and answers false. Otherwise
  // it makes the library's read packet for the identifier and fills fields 1 to n; any further
  // fields stay as the packet was made.
  bool ReadPacket() override {
    if (incoming.empty()) {
      SetEngineError(qzlvpeNoData);
      return false;
    }
    Incoming in = std::move(incoming.front());
    incoming.pop_front();
    // An identifier the library cannot build is a mistake in the test data, so it throws instead
    // of setting an engine error.
    if (!CreateCurrentPacket(in.id, qzlvptRead)) throw std::logic_error("no read packet " + in.id);
    for (std::size_t i = 0; i < in.fields.size(); ++i) SetFieldValue(static_cast<LONG>(i + 1), in.fields[i]);
    SetEngineError(0);
    // Counts only packets actually taken, so a check can tell whether a reader consumed its packet
    // before failing.
    ++reads;
    return true;
  }
  // Keeps a copy of every field value, 1-based and in order, instead of sending the packet.
  // Nothing goes out, and the engine sees a successful write.
  bool WritePacket() override {
    std::vector<Variant> fields;
    LONG count = 0;
    Packet()->get_FieldsCount(&count);
    for (LONG n = 1; n <= count; ++n) {
      Variant v = FieldValue(n);
      // A field still holding the VT_I2 -1 mark is kept as the kAsCreated text; any other value is
      // kept as it is.
      fields.push_back(v.vt == VT_I2 && v.iVal == -1 ? Variant::Ansi(kAsCreated) : std::move(v));
    }
    sent.push_back(std::move(fields));
    return true;
  }
  // Marks every field of a new write packet, so that a test sees which fields
  // a writer leaves as the packet was made. The mark is a value that goes into
  // any field (the -1 of an index not set, of a type no writer puts), so that
  // the packet is still sent.
  bool CreateWritePacket() override {
    if (TQAVECRObj::CreateWritePacket()) return true;
    LONG count = 0;
    Packet()->get_FieldsCount(&count);
    Variant mark;
    mark.vt = VT_I2;
    mark.iVal = -1;
    for (LONG n = 1; n <= count; ++n) SetFieldValue(n, mark);
    return false;
  }
  // The text that Sent() shows for a field that no writer set.
  static constexpr const char* kAsCreated = "<as created>";

  std::deque<Incoming> incoming;
  // One entry per written packet, with its fields in order. Begin clears it, and Sent() reads the
  // last entry.
  std::vector<std::vector<Variant>> sent;
  int reads = 0;
};

// Turns a field value into the text the comparisons use. Empty becomes "<empty>", Booleans become
// True or False through VARIANT_ALPHABOOL, and anything that will not convert becomes "<?>".
std::string Text(const Variant& v) {
  if (v.IsEmpty()) return "<empty>";
  Variant t;
  return SUCCEEDED(v.TryAs(VT_BSTR, t, VARIANT_ALPHABOOL)) ? BstrToAnsi(t.bstrVal) : "<?>";
}

class ProgrammingOfflineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine takes its packets from the simulator's library file, so identifiers and field
    // counts match those used against the register. Protocol() must succeed before any transfer.
    engine_.SetPacketLibraryFile(ECRSimulator::Library());
    ASSERT_TRUE(engine_.Protocol());
  }

  // Starts a transfer of DATATYPE (its start packet is not kept).
  void Begin(LONG dataType) {
    // DoBeginWrite sets the data type without a connection. Clearing `sent` afterwards drops the
    // start packet, so Sent() shows only the writer's packet.
    ASSERT_TRUE(engine_.DoBeginWrite(dataType));
    engine_.sent.clear();
  }
  // The texts of the last packet written.
  std::vector<std::string> Sent() {
    std::vector<std::string> texts;
    // Returns an empty list when nothing was written, so a row can check for emptiness before
    // indexing.
    if (engine_.sent.empty()) return texts;
    for (const Variant& v : engine_.sent.back()) texts.push_back(Text(v));
    return texts;
  }
  // Queues a packet for the next ReadPacket. Fields beyond those given stay as the library made
  // them.
  void Serve(const std::string& id, std::vector<Variant> fields) { engine_.incoming.push_back({id, std::move(fields)}); }

  // Runs a member; the HRESULT, with the result in *OK.
  template <class F>
  static HRESULT Run(F&& member, bool* ok) {
    // Starts as True, so a member that fails must write False itself for a test's EXPECT_FALSE(ok)
    // to pass.
    VARIANT_BOOL r = VARIANT_TRUE;
    const HRESULT hr = member(&r);
    *ok = r == VARIANT_TRUE;
    return hr;
  }

  IQAVECR* e() { return &engine_; }

  // Calls a method by name through the engine's IDispatch, as a script host
  // does; arguments in the order a script writes them.
  HRESULT Invoke(const char16_t* member, std::vector<Variant> args, Variant* result) {
    return InvokeByName(e(), member, std::move(args), result);
  }

  zelvani::ScopedTestRegistry registry_;
  // TKeptEngine is used directly, with public members, so the tests can queue packets, inspect
  // `sent` and set or read the flag word.
  TKeptEngine engine_;
};

// Field 1 of each written record is its delete flag. Each row writes one record and checks only
// that field.
TEST_F(ProgrammingOfflineTest, DeleteFlagsHaveThePolarityOfTheirKind) {
  ComPtr<IQAVECRPLU> plu = Article(ecrptPLU, 0);
  // A four-character code, so the same record fits a department's code field as well as an
  // article's.
  plu->put_Code(Wide("5901").Get());  // fits a department's code too
  ComPtr<IQAVECRDiscountCard> card = Card({});
  struct Row {
    LONG dataType;
    LONG writeMode;
    const char* field1;
  } rows[] = {
      // Departments and articles send 1 and 0 to delete; only delete changes it.
      {ecrdtDepartment, ecrwmInsertOrUpdate, "1"}, {ecrdtDepartment, ecrwmInsert, "1"},
      {ecrdtDepartment, ecrwmUpdate, "1"},         {ecrdtDepartment, ecrwmDelete, "0"},
      {ecrdtPLU, ecrwmInsertOrUpdate, "1"},        {ecrdtPLU, ecrwmUpdate, "1"},
      {ecrdtPLU, ecrwmDelete, "0"},                {ecrdtPLU, 17, "1"},
      // A discount card sends 1 to delete.
      {ecrdtDiscountCard, ecrwmInsertOrUpdate, "0"}, {ecrdtDiscountCard, ecrwmInsert, "0"},
      {ecrdtDiscountCard, ecrwmUpdate, "0"},         {ecrdtDiscountCard, ecrwmDelete, "1"},
      // An article change has no delete flag: field 1 is its code.
      {ecrdtPLUChange, ecrwmDelete, "5901"},
  };
  // Mode 17 is none of the named modes and is written like any mode that is not delete, with "1".
  for (const Row& row : rows) {
    Begin(row.dataType);
    bool ok = false;
    // Only the discount card rows use WriteDiscountCard. Every other row, the article change
    // included, uses WritePLU, whose packet follows the data type set by Begin.
    const HRESULT hr = row.dataType == ecrdtDiscountCard
                           ? Run([&](VARIANT_BOOL* r) { return e()->WriteDiscountCard(card.Get(), row.writeMode, r); }, &ok)
                           : Run([&](VARIANT_BOOL* r) { return e()->WritePLU(plu.Get(), row.writeMode, r); }, &ok);
    ASSERT_EQ(hr, S_OK) << LastDescription();
    EXPECT_TRUE(ok);
    // Checked first, so the index below cannot run past an empty list.
    ASSERT_FALSE(Sent().empty());
    EXPECT_EQ(Sent()[0], row.field1) << "data type " << row.dataType << ", mode " << row.writeMode;
  }
}

TEST_F(ProgrammingOfflineTest, TaxRateTexts) {
  struct Row {
    LONGLONG rate;  // ten-thousandths
    const char* text;
  } rows[] = {
      {23 * kUnit, "2300"}, {8 * kUnit, "0800"},  {kUnit / 2, "0050"},   {0, "0000"},
      {989900, "FFFF"},     {100 * kUnit, "10000"},
      // Hundredths of a percent rounded, halves to even.
      {1250, "0012"},       {1350, "0014"},       {1251, "0013"},        {989901, "9899"},
  };
  // Rates go out as hundredths in four digits: 23 gives "2300" and 0.5 gives "0050". 100 needs
  // five, "10000". Only exactly 989900 becomes "FFFF"; 989901 gives "9899". Rounding examples:
  // 1250 is 12.5 hundredths and goes to 12, 1350 is 13.5 and goes to 14, and 1251 goes to 13.
  for (const Row& row : rows) {
    Begin(ecrdtTaxRates);
    ComPtr<IQAVECRTaxRates> rates = TaxRates({row.rate});
    bool ok = false;
    ASSERT_EQ(Run([&](VARIANT_BOOL* r) { return e()->WriteTaxRates(rates.Get(), r); }, &ok), S_OK);
    // Only one rate is given, so the other five of the six fields are "0000".
    EXPECT_EQ(Sent(), (std::vector<std::string>{row.text, "0000", "0000", "0000", "0000", "0000"})) << row.rate;
  }
  // Any data type other than the extended one writes six rates.
  Begin(ecrdtCashier);
  // Seven rates are written under the cashier data type. The writer fills only as many fields as
  // the current packet has.
  ComPtr<IQAVECRTaxRates> seven = TaxRates({1 * kUnit, 2 * kUnit, 3 * kUnit, 4 * kUnit, 5 * kUnit, 6 * kUnit, 7 * kUnit});
  bool ok = false;
  ASSERT_EQ(Run([&](VARIANT_BOOL* r) { return e()->WriteTaxRates(seven.Get(), r); }, &ok), S_OK);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"0100", "0200", "0300"}))
      << "the cashier packet has three fields; the rates beyond them are dropped";
}

// Discounts go out in tenths: 12.5 gives "125" and 5 gives "50".
TEST_F(ProgrammingOfflineTest, DiscountCardDiscountsInTenths) {
  struct Row {
    LONGLONG discount;
    std::string tenths;
  } rows[] = {
      {125 * kUnit / 10, "125"}, {5 * kUnit, "50"}, {0, "0"},
      // Rounded, halves to even.
      {500, "0"},                 {1500, "2"},       {1501, "2"}, {-1500, "-2"},
  };
  // Rounding examples: 500 ten-thousandths is 0.5 tenths and goes to 0, 1500 is 1.5 and goes to 2,
  // 1501 goes to 2, and -1500 goes to -2.
  for (const Row& row : rows) {
    Begin(ecrdtDiscountCard);
    ComPtr<IQAVECRDiscountCard> card = Card({row.discount});
    bool ok = false;
    ASSERT_EQ(Run([&](VARIANT_BOOL* r) { return e()->WriteDiscountCard(card.Get(), ecrwmInsert, r); }, &ok), S_OK);
    // The card packet has 17 fields: the delete flag, ten discounts and six card values. Index 1
    // is therefore the first discount.
    ASSERT_EQ(Sent().size(), 17u);
    EXPECT_EQ(Sent()[1], row.tenths) << row.discount;
    // The card holds a single discount, so the second discount field is 0.
    EXPECT_EQ(Sent()[2], "0") << "a discount past the card's list";
  }
}

// Rows set the flag groups and the port speed, write the flag record, and compare every field
// text.
TEST_F(ProgrammingOfflineTest, FlagWordBytesAndSpeedCode) {
  ComPtr<IQAVECRFlags> flags;
  ASSERT_EQ(e()->get_Flags(flags.Out()), S_OK);
  ComPtr<IQAVECRCommOptions> options;
  ASSERT_EQ(e()->get_CommOptions(options.Out()), S_OK);
  struct Row {
    LONG dataType;
    LONG keyboard, print, misc, sale;
    LONG speed;
    std::vector<std::string> fields;
  } rows[] = {
      // Speed codes; any other speed leaves the field as the packet was made.
      {ecrdtFlags, 0, 0, 0, 0, 2400, {"3", "1", "9", "0", "0", "0", "0"}},
      {ecrdtFlags, 0, 0, 0, 0, 4800, {"3", "1", "9", "1", "0", "0", "0"}},
      {ecrdtFlags, 0, 0, 0, 0, 9600, {"3", "1", "9", "2", "0", "0", "0"}},
      {ecrdtFlags, 0, 0, 0, 0, 19200, {"3", "1", "9", "3", "0", "0", "0"}},
      {ecrdtFlags, 0, 0, 0, 0, 115200, {"3", "1", "9", "<as created>", "0", "0", "0"}},
      // Bits 0 (code keys only), 15 (print inaccessible), 20 (online).
      {ecrdtFlags, ecrkfCodeKeysOnly, ecrpfPrintInaccessibleDirectly, ecrftOnline, 0, 9600,
       {"3", "1", "9", "2", "1", "128", "16"}},
      // The short word drops bits 24 and above.
      {ecrdtFlags, ecrkfPLUChangesLocked, 0, ecrftNoDiscountsFromCard, ecrsfPriceInPennies, 9600,
       {"3", "1", "9", "2", "0", "0", "0"}},
      // The extended word: bytes 0-4 from field 6; field 5 as made.
      {ecrdtFlagsEx, ecrkfPLUChangesLocked, 0, ecrftNoDiscountsFromCard, ecrsfPriceInPennies, 9600,
       {"3", "1", "9", "2", "<as created>", "0", "0", "0", "65", "2"}},
      {ecrdtFlagsEx, ecrkfCodeKeysOnly, ecrpfPrintInaccessibleDirectly, ecrftOnline,
       ecrsfDepartment42WithoutDiscount, 19200, {"3", "1", "9", "3", "<as created>", "1", "128", "16", "0", "1"}},
  };
  // Scales code type 3, scales type 1 and staling 9 are the same in every row and fill fields 1 to
  // 3. Field 4 is the speed code: 2400 gives 0, 4800 gives 1, 9600 gives 2 and 19200 gives 3.
  flags->put_ScalesCodeType(3);
  flags->put_ScalesType(1);
  flags->put_PLUStaling(9);
  // Each byte field holds eight bits of the word, byte n holding bits 8n to 8n+7. Bits 0, 15 and
  // 20 give 1, 128 and 16. In the extended word the fourth byte carries bits 24 to 31 (65 in the
  // row here), and the fifth carries bits 32 and up, so bit 33 gives 2.
  for (const Row& row : rows) {
    flags->put_Keyboard(row.keyboard);
    flags->put_Print(row.print);
    flags->put_Misc(row.misc);
    flags->put_Sale(row.sale);
    // The speed is set in the communication options rather than in the flags, yet WriteFlags puts
    // its code in field 4.
    options->put_Speed(row.speed);
    Begin(row.dataType);
    bool ok = false;
    ASSERT_EQ(Run([&](VARIANT_BOOL* r) { return e()->WriteFlags(r); }, &ok), S_OK) << LastDescription();
    EXPECT_TRUE(ok);
    EXPECT_EQ(Sent(), row.fields) << "data type " << row.dataType << ", speed " << row.speed;
  }
}

// ReadFlags rebuilds the word from the byte fields of a served record. Fields 1 to 4 carry scales
// code type, scales type, staling and speed code.
TEST_F(ProgrammingOfflineTest, FlagBytesMergeIntoTheWord) {
  ComPtr<IQAVECRFlags> flags;
  ASSERT_EQ(e()->get_Flags(flags.Out()), S_OK);
  struct Row {
    LONG dataType;
    std::vector<LONG> bytes;  // from field 5
    std::uint64_t word;
  } rows[] = {
      {ecrdtFlags, {0x01, 0x80, 0x10}, (1ull << 0) | (1ull << 15) | (1ull << 20)},
      {ecrdtFlags, {0xFF, 0xFF, 0xFF}, 0xFFFFFFull & ~((1ull << 18) | (7ull << 21))},
      // Extended: field 5 is not read; field 10 = 1 is bit 32, field 9 = 255 bits 24-31.
      {ecrdtFlagsEx, {0xFF, 0, 0, 0, 0, 1}, 1ull << 32},
      {ecrdtFlagsEx, {0, 0, 0, 0, 0xFF, 0}, 0xFF000000ull},
      {ecrdtFlagsEx, {0, 0x08, 0, 0, 0, 0x02}, (1ull << 3) | (1ull << 33)},
  };
  // The second row shows that the read keeps only the bits the word takes: three bytes of 0xFF
  // give every bit from 0 to 23 except 18 and 21 to 23.
  for (const Row& row : rows) {
    Begin(row.dataType);
    std::vector<Variant> fields{Variant::I4(1), Variant::I4(2), Variant::I4(3), Variant::I4(0)};
    for (LONG b : row.bytes) fields.push_back(Variant::I4(b));
    // "A" and "s" are the identifiers PacketIdTest expects for the short and the extended flag
    // record.
    Serve(row.dataType == ecrdtFlags ? "A" : "s", fields);
    // Power is set before the read and must keep its value. This shows the read replaces the word
    // without touching Power.
    flags->put_Power(1);
    bool ok = false;
    ASSERT_EQ(Run([&](VARIANT_BOOL* r) { return e()->ReadFlags(r); }, &ok), S_OK) << LastDescription();
    EXPECT_TRUE(ok);
    EXPECT_EQ(engine_.GetFlagsWord(), row.word) << "data type " << row.dataType;
    LONG power = 0, staling = 0;
    flags->get_Power(&power);
    flags->get_PLUStaling(&staling);
    EXPECT_EQ(power, 1) << "power is not in the word";
    // Staling comes from field 3, which holds 3 in every row.
    EXPECT_EQ(staling, 3);
  }
}

// With the data type set to cashier, each of these members must refuse with ecrecUnknownDataType
// and send nothing.
TEST_F(ProgrammingOfflineTest, MembersThatCheckTheDataTypeRefuseOthers) {
  ComPtr<IQAVECRPLU> plu = Article(ecrptPLU, 0);
  struct Row {
    const char* member;
    bool reads;
    std::function<HRESULT(VARIANT_BOOL*)> call;
  } rows[] = {
      {"ReadPLU", true, [&](VARIANT_BOOL* r) { return e()->ReadPLU(plu.Get(), r); }},
      {"WritePLU", false, [&](VARIANT_BOOL* r) { return e()->WritePLU(plu.Get(), ecrwmInsert, r); }},
      {"ReadFlags", true, [&](VARIANT_BOOL* r) { return e()->ReadFlags(r); }},
      {"WriteFlags", false, [&](VARIANT_BOOL* r) { return e()->WriteFlags(r); }},
  };
  for (const Row& row : rows) {
    Begin(ecrdtCashier);
    // A cashier record is queued, so a reader has a packet to take before it checks the type.
    Serve("D", {Variant::Ansi("K1"), Variant::Ansi("Anna"), Variant::Ansi("1")});
    const int readsBefore = engine_.reads;
    bool ok = true;
    ASSERT_EQ(Run(row.call, &ok), S_OK) << row.member;
    EXPECT_FALSE(ok) << row.member;
    EXPECT_EQ(engine_.LastErrorCode(), ecrecUnknownDataType) << row.member;
    EXPECT_EQ(AnsiToUtf8(engine_.LastErrorMessage()), "Nieznany typ danych...");
    EXPECT_TRUE(engine_.sent.empty()) << row.member << " sent its packet";
    // A reader has taken the packet by then.
    EXPECT_EQ(engine_.reads - readsBefore, row.reads ? 1 : 0) << row.member;
    // Clearing the queue keeps a packet that a writer left untaken from reaching the next row's
    // reader.
    engine_.incoming.clear();
  }
  // An article change cannot be read.
  Begin(ecrdtPLUChange);
  // An article packet is queued under ecrdtPLUChange. ReadPLU must still refuse, because that data
  // type has no reader.
  Serve("I", {});
  bool ok = true;
  ASSERT_EQ(Run([&](VARIANT_BOOL* r) { return e()->ReadPLU(plu.Get(), r); }, &ok), S_OK);
  EXPECT_FALSE(ok);
  EXPECT_EQ(engine_.LastErrorCode(), ecrecUnknownDataType);
}

TEST_F(ProgrammingOfflineTest, NoPacketLeavesTheRecordAsItWas) {
  Begin(ecrdtPLU);
  ComPtr<IQAVECRPLU> plu = Article(ecrptPacking, 5);
  bool ok = true;
  // No packet is queued, so the reader fails with qzlvpeNoData before touching the record.
  // Attributes 5 and the code remain.
  ASSERT_EQ(Run([&](VARIANT_BOOL* r) { return e()->ReadPLU(plu.Get(), r); }, &ok), S_OK);
  EXPECT_FALSE(ok);
  EXPECT_EQ(engine_.LastErrorCode(), qzlvpeNoData);
  const auto& v = dynamic_cast<TQAVECRPLU&>(*plu.Get()).Values();
  EXPECT_EQ(v.Long(PLUProperty::PLUAttributes), 5);
  EXPECT_EQ(Utf8(v.Text(PLUProperty::Code)), "5901234");

  // A data type without a packet identifier makes no write packet: 10000.
  engine_.DoBeginWrite(99);
  ComPtr<IQAVECRCashier> cashier = Cashier();
  // The return of DoBeginWrite(99) is not asserted. 99 has no identifier, so the writer then
  // answers False with ecrecUnknownDataType and keeps nothing.
  ASSERT_EQ(Run([&](VARIANT_BOOL* r) { return e()->WriteCashier(cashier.Get(), r); }, &ok), S_OK);
  EXPECT_FALSE(ok);
  EXPECT_EQ(engine_.LastErrorCode(), ecrecUnknownDataType);
  EXPECT_TRUE(engine_.sent.empty());
}

TEST_F(ProgrammingOfflineTest, ANullRecordFailsWithEPointerAndTakesNoPacket) {
  using Member = std::function<HRESULT(VARIANT_BOOL*)>;
  const std::pair<const char*, Member> members[] = {
      {"ReadCashier", [&](VARIANT_BOOL* r) { return e()->ReadCashier(nullptr, r); }},
      {"WriteCashier", [&](VARIANT_BOOL* r) { return e()->WriteCashier(nullptr, r); }},
      {"ReadDiscounts", [&](VARIANT_BOOL* r) { return e()->ReadDiscounts(nullptr, r); }},
      {"WriteDiscounts", [&](VARIANT_BOOL* r) { return e()->WriteDiscounts(nullptr, r); }},
      {"ReadTaxRates", [&](VARIANT_BOOL* r) { return e()->ReadTaxRates(nullptr, r); }},
      {"WriteTaxRates", [&](VARIANT_BOOL* r) { return e()->WriteTaxRates(nullptr, r); }},
      {"ReadHALO", [&](VARIANT_BOOL* r) { return e()->ReadHALO(nullptr, r); }},
      {"WriteHALO", [&](VARIANT_BOOL* r) { return e()->WriteHALO(nullptr, r); }},
      {"ReadPLU", [&](VARIANT_BOOL* r) { return e()->ReadPLU(nullptr, r); }},
      {"WritePLU", [&](VARIANT_BOOL* r) { return e()->WritePLU(nullptr, 0, r); }},
      {"ReadPLUShortcutRec", [&](VARIANT_BOOL* r) { return e()->ReadPLUShortcutRec(nullptr, r); }},
      {"WritePLUShortcutRec", [&](VARIANT_BOOL* r) { return e()->WritePLUShortcutRec(nullptr, r); }},
      {"ReadDateTime", [&](VARIANT_BOOL* r) { return e()->ReadDateTime(nullptr, r); }},
      {"ReadLinkedCodeRec", [&](VARIANT_BOOL* r) { return e()->ReadLinkedCodeRec(nullptr, r); }},
      {"WriteLinkedCodeRec", [&](VARIANT_BOOL* r) { return e()->WriteLinkedCodeRec(nullptr, r); }},
      {"WriteDiscountCard", [&](VARIANT_BOOL* r) { return e()->WriteDiscountCard(nullptr, 0, r); }},
      {"ReadDiscountCard", [&](VARIANT_BOOL* r) { return e()->ReadDiscountCard(nullptr, r); }},
      {"ReadVersion", [&](VARIANT_BOOL* r) { return e()->ReadVersion(nullptr, r); }},
      {"ReadStatus", [&](VARIANT_BOOL* r) { return e()->ReadStatus(nullptr, r); }},
  };
  // One cashier packet is queued for all members. `reads` staying at 0 shows that every null check
  // comes before any packet is taken.
  Begin(ecrdtCashier);
  Serve("D", {});
  for (const auto& [name, member] : members) {
    bool ok = true;
    EXPECT_EQ(Run(member, &ok), E_POINTER) << name;
    EXPECT_FALSE(ok) << name;
    EXPECT_FALSE(LastDescription().empty()) << name;
  }
  EXPECT_EQ(engine_.reads, 0);
  EXPECT_TRUE(engine_.sent.empty());
}

// Field values that do not convert, Null, values out of range: the member
// fails with a description that names the field; nothing is sent, the record
// keeps what was stored before the failing field.
TEST_F(ProgrammingOfflineTest, BadFieldsFailTheReaderWithADescription) {
  // A valid article record. Each row replaces one field and serves the result.
  const Variant article[] = {Variant::I4(1),        Variant::Ansi("5901"), Variant::Ansi("KAWA"),
                             Variant::Ansi("9.99"), Variant::Ansi("A"),    Variant::I4(2),
                             Variant::Ansi("10000"), Variant::I4(1),       Variant::I4(1),
                             Variant::Ansi("")};
  struct Row {
    const char* what;
    LONG dataType;
    const char* id;
    LONG field;  // 1-based; replaced with `value`
    Variant value;
    const char* mentions;
  } rows[] = {
      {"text in a price", ecrdtPLU, "I", 4, Variant::Ansi("12,3zł"), "Field 4"},
      {"Null in a precision", ecrdtPLU, "I", 6, Variant::Null(), "Field 6"},
      {"a price past the currency's range", ecrdtPLU, "I", 4, Variant::R8(1e300), "Field 4"},
      {"an index past a long", ecrdtPLU, "I", 8, Variant::Ansi("99999999999"), "Field 8"},
      {"Null attributes", ecrdtPLU, "I", 7, Variant::Null(), "Field 7"},
  };
  for (const Row& row : rows) {
    Begin(row.dataType);
    std::vector<Variant> fields(std::begin(article), std::end(article));
    // The field number is 1-based, hence the -1.
    fields[static_cast<std::size_t>(row.field - 1)] = row.value;
    Serve(row.id, fields);
    ComPtr<IQAVECRPLU> plu = Article(ecrptPLU, 5);
    bool ok = true;
    const HRESULT hr = Run([&](VARIANT_BOOL* r) { return e()->ReadPLU(plu.Get(), r); }, &ok);
    // The failure comes through the HRESULT and the thread's description. LastErrorCode stays 0,
    // unlike the False answers elsewhere.
    EXPECT_TRUE(FAILED(hr)) << row.what;
    EXPECT_FALSE(ok);
    const std::string description = LastDescription();
    EXPECT_NE(description.find(row.mentions), std::string::npos) << row.what << ": " << description;
    EXPECT_EQ(engine_.LastErrorCode(), 0) << "unchanged by the failure";
    // Fields before the failing one are stored.
    const auto& v = dynamic_cast<TQAVECRPLU&>(*plu.Get()).Values();
    // Field 2 comes before every failing field in these rows, so the code "5901" is already stored
    // when the reader stops.
    EXPECT_EQ(Utf8(v.Text(PLUProperty::Code)), "5901") << row.what;
  }

  // The flag word's bytes: Null, a text.
  const std::pair<Variant, const char*> flagFields[] = {
      {Variant::Null(), "Field 6"},
      {Variant::Ansi("x1"), "Field 6"},
  };
  for (const auto& [value, mentions] : flagFields) {
    Begin(ecrdtFlags);
    // A known word is set first, so a failed read can be seen to leave it unchanged.
    engine_.SetFlagsWord(1ull << 20);
    // Field 5 is a valid byte 1 and field 6 carries the bad value. The reader has already
    // converted part of the word when it fails, yet the stored word must not change.
    Serve("A", {Variant::I4(0), Variant::I4(0), Variant::I4(0), Variant::I4(0), Variant::I4(1), value, Variant::I4(0)});
    bool ok = true;
    EXPECT_TRUE(FAILED(Run([&](VARIANT_BOOL* r) { return e()->ReadFlags(r); }, &ok))) << Text(value);
    const std::string description = LastDescription();
    EXPECT_NE(description.find(mentions), std::string::npos) << description;
    EXPECT_EQ(engine_.GetFlagsWord(), 1ull << 20) << "the word is stored whole or not at all";
  }

  // Tax rates, HALO, discounts, discount card: a text where money belongs.
  ComPtr<IQAVECRTaxRates> rates = TaxRates({kUnit});
  ComPtr<IQAVECRHALO> halo = HALO({kUnit});
  ComPtr<IQAVECRDiscounts> discounts = Create<IQAVECRDiscounts>(CLSID_QAVECRDiscounts);
  ComPtr<IQAVECRDiscountCard> card = Card({kUnit});
  struct ListRow {
    const char* what;
    LONG dataType;
    const char* id;
    std::function<HRESULT(VARIANT_BOOL*)> read;
  } lists[] = {
      {"tax rates", ecrdtTaxRates, "K", [&](VARIANT_BOOL* r) { return e()->ReadTaxRates(rates.Get(), r); }},
      {"HALO", ecrdtHALO, "E", [&](VARIANT_BOOL* r) { return e()->ReadHALO(halo.Get(), r); }},
      {"discounts", ecrdtDiscounts, "G", [&](VARIANT_BOOL* r) { return e()->ReadDiscounts(discounts.Get(), r); }},
      {"discount card", ecrdtDiscountCard, "j", [&](VARIANT_BOOL* r) { return e()->ReadDiscountCard(card.Get(), r); }},
  };
  for (const ListRow& row : lists) {
    Begin(row.dataType);
    // Field 1 "5" converts and field 2 "abc" does not, so every description must name Field 2.
    Serve(row.id, {Variant::Ansi("5"), Variant::Ansi("abc")});
    bool ok = true;
    EXPECT_TRUE(FAILED(Run(row.read, &ok))) << row.what;
    const std::string description = LastDescription();
    EXPECT_NE(description.find("Field 2"), std::string::npos) << row.what << ": " << description;
  }
  // A list is cleared and holds what came before the failing field.
  EXPECT_EQ(dynamic_cast<TQAVECRTaxRates&>(*rates.Get()).Rates().size(), 1u);
  // The "5" from field 1 became 50000 before field 2 failed; the limit the list started with is
  // gone.
  EXPECT_EQ(HALOValues(halo.Get()), (std::vector<LONGLONG>{50000}));
}

// A value that its field on the register cannot take is refused as the
// control's other failures are: through IDispatch the member succeeds and
// answers False, LastErrorCode and LastErrorMessage name an invalid packet,
// nothing is sent, and a refused flag word is not stored.
TEST_F(ProgrammingOfflineTest, ValuesTheRegisterCannotTakeAnswerFalseAndSendNothing) {
  // -kUnit / 20 is -500 ten-thousandths, a negative rate that the writer refuses.
  ComPtr<IQAVECRTaxRates> negative = TaxRates({23 * kUnit, -kUnit / 20});
  // 922337203685.4775 tenths do not fit the register's integer.
  ComPtr<IQAVECRDiscountCard> huge = Card({5 * kUnit, 922337203685477LL});
  // Amounts wider than their fields (ten characters of hundredths for a price
  // and a HALO limit, eight for a discount) would be cut to other amounts.
  ComPtr<IQAVECRPLU> pricey = Article(ecrptPLU, 0);
  // The largest CY value as a price, far past the ten characters of hundredths a price field
  // holds.
  pricey->put_Price(CY{9223372036854775807LL});
  // 100000000 units is 10000000000 hundredths, eleven digits, one more than a HALO limit's field
  // holds.
  ComPtr<IQAVECRHALO> wideLimit = HALO({5 * kUnit, 100000000 * kUnit});
  ComPtr<IQAVECRDiscounts> wideDiscount = Create<IQAVECRDiscounts>(CLSID_QAVECRDiscounts);
  VARIANT_BOOL added;
  // 1000000 units is 100000000 hundredths, nine digits, one past the eight of a discount field.
  wideDiscount->Add(ecrdtMaxAmountMarkUp, Money(1000000 * kUnit), nullptr, &added);
  // A flag record whose field 6 holds BYTE.
  auto flagBytes = [](Variant byte) {
    // Seven fields of 0, as many as the short flag record has, with field 6 replaced by the byte
    // under test.
    std::vector<Variant> fields(7, Variant::I4(0));
    fields[5] = std::move(byte);
    return fields;
  };
  struct Row {
    const char* what;
    LONG dataType;
    const char16_t* member;
    std::vector<Variant> args;
    std::vector<Variant> served;  // the register's flag record, for the reader
  } rows[] = {
      {"a negative tax rate", ecrdtTaxRates, u"WriteTaxRates", {Variant::Dispatch(negative.Get())}, {}},
      {"a huge card discount", ecrdtDiscountCard, u"WriteDiscountCard",
       {Variant::Dispatch(huge.Get()), Variant::I4(ecrwmInsert)}, {}},
      {"a huge price", ecrdtPLU, u"WritePLU", {Variant::Dispatch(pricey.Get()), Variant::I4(ecrwmInsert)}, {}},
      {"a HALO limit of 100000000", ecrdtHALO, u"WriteHALO", {Variant::Dispatch(wideLimit.Get())}, {}},
      {"a discount of 1000000", ecrdtDiscounts, u"WriteDiscounts", {Variant::Dispatch(wideDiscount.Get())}, {}},
      {"a flag byte of 256", ecrdtFlags, u"ReadFlags", {}, flagBytes(Variant::I4(256))},
      {"a flag byte of -1", ecrdtFlags, u"ReadFlags", {}, flagBytes(Variant::I4(-1))},
  };
  // Every row goes through IDispatch with the same flag word preset, so one set of checks covers
  // writers and readers alike. The member answers False, the engine reports qzlvpeInvalidPacket,
  // nothing is kept and the word is unchanged.
  for (const Row& row : rows) {
    Begin(row.dataType);
    if (!row.served.empty()) Serve("A", row.served);
    // Set on writer rows too, so the word check at the end is meaningful for every row.
    engine_.SetFlagsWord(1ull << 20);
    Variant result;
    ASSERT_EQ(Invoke(row.member, row.args, &result), S_OK) << row.what << ": " << LastDescription();
    EXPECT_EQ(result.vt, VT_BOOL) << row.what;
    EXPECT_EQ(result.boolVal, VARIANT_FALSE) << row.what;
    EXPECT_EQ(engine_.LastErrorCode(), qzlvpeInvalidPacket) << row.what;
    EXPECT_EQ(AnsiToUtf8(engine_.LastErrorMessage()), "Nieprawidłowa budowa pakietu") << row.what;
    EXPECT_TRUE(engine_.sent.empty()) << row.what;
    EXPECT_EQ(engine_.GetFlagsWord(), 1ull << 20) << row.what << ": the word is stored whole or not at all";
  }

  // The widest amounts that fit, and amounts the field rounds, are sent.
  ComPtr<IQAVECRHALO> fitting = HALO({99999999 * kUnit + 9900, 123450, -5 * kUnit});
  // 99999999.99 fills all ten characters exactly, 12.345 is rounded to a hundredth, and -5 fits.
  // All three go out in one packet.
  Begin(ecrdtHALO);
  bool ok = false;
  ASSERT_EQ(Run([&](VARIANT_BOOL* r) { return e()->WriteHALO(fitting.Get(), r); }, &ok), S_OK) << LastDescription();
  EXPECT_TRUE(ok);
  EXPECT_EQ(engine_.sent.size(), 1u);
  EXPECT_EQ(engine_.LastErrorCode(), 0);
}

TEST_F(ProgrammingOfflineTest, FieldsAreConvertedAsVariantsConvert) {
  // Numeric text is trimmed; a Boolean becomes True/False in a text field;
  // a field the packet does not carry (Empty) reads as 0 or "".
  Begin(ecrdtPLU);
  // Fields 2 and 3 are Booleans going into code and name. Field 4 is a price text with blanks
  // around it, and field 6 a precision text " 3". Fields 7 to 10 are not given and stay Empty.
  Serve("I", {Variant::I4(1), Variant::Bool(true), Variant::Bool(false), Variant::Ansi("  12.5 "), Variant::Ansi("A"),
              Variant::Ansi(" 3 ")});
  ComPtr<IQAVECRPLU> plu = Article(ecrptPacking, 5);
  bool ok = false;
  ASSERT_EQ(Run([&](VARIANT_BOOL* r) { return e()->ReadPLU(plu.Get(), r); }, &ok), S_OK) << LastDescription();
  EXPECT_TRUE(ok);
  const auto& v = dynamic_cast<TQAVECRPLU&>(*plu.Get()).Values();
  EXPECT_EQ(Utf8(v.Text(PLUProperty::Code)), "True");
  EXPECT_EQ(Utf8(v.Text(PLUProperty::Name)), "False");
  // "  12.5 " is trimmed and converts to 125000.
  EXPECT_EQ(v.Currency(PLUProperty::Price).int64, 125000);
  EXPECT_EQ(v.Long(PLUProperty::Precision), 3);
  // Fields 7-10 were not given: the record takes what the packet holds.
  EXPECT_EQ(v.Long(PLUProperty::DepartmentIndex), 0);
  // The Empty attribute field reads as an empty text. That gives a plain article, ecrptPLU,
  // replacing the ecrptPacking the record started with.
  EXPECT_EQ(v.Long(PLUProperty::PLUType), ecrptPLU);

  // Date and time: two dates add as numbers, two texts join, Null fails.
  struct Row {
    Variant date, time;
    bool converts;
    DATE expected;
  } rows[] = {
      {Variant::Date(37755.0), Variant::Date(0.4375), true, 37755.4375},
      {Variant::Ansi("2003-05-14 "), Variant::Ansi("10:30"), true, 37755.4375},
      {Variant::Date(37755.0), Variant::Null(), false, 0},
      {Variant::Ansi("14 maja"), Variant::Date(0.5), false, 0},
  };
  // Two DATE parts add to 37755.4375, and two texts give the same value. Null in either field, or
  // a text that does not parse, fails the read.
  for (const Row& row : rows) {
    Begin(ecrdtDateTime);
    Serve("L", {row.date, row.time});
    // Starts at -1, so a failed read can be seen to leave it unchanged.
    DATE when = -1;
    const HRESULT hr = Run([&](VARIANT_BOOL* r) { return e()->ReadDateTime(&when, r); }, &ok);
    EXPECT_EQ(SUCCEEDED(hr), row.converts) << Text(row.date) << " + " << Text(row.time);
    if (row.converts) {
      EXPECT_DOUBLE_EQ(when, row.expected);
    } else {
      EXPECT_EQ(when, -1) << "unchanged";
      EXPECT_FALSE(LastDescription().empty());
    }
  }
}

// Texts the register sent short: a character that is not there is a flag not
// set, and an article text without its fourth character is a plain article.
TEST_F(ProgrammingOfflineTest, ShortAttributeAndStateTextsLeaveFlagsUnset) {
  // For an article, "0001" is packing through its fourth character, and "" gives no attributes and
  // a plain article. A department stays ecrptDepartment whatever its text, and "01" gives
  // PriceFixed.
  struct Row {
    LONG dataType;
    const char* text;
    LONG attributes;
    LONG type;
  } rows[] = {
      {ecrdtPLU, "1", ecrpaPriceOpen, ecrptPLU},
      {ecrdtPLU, "101", ecrpaPriceOpen | ecrpaAutoRepeat, ecrptPLU},
      {ecrdtPLU, "0001", 0, ecrptPacking},
      {ecrdtPLU, "", 0, ecrptPLU},
      {ecrdtDepartment, "", 0, ecrptDepartment},
      {ecrdtDepartment, "01", ecrpaPriceFixed, ecrptDepartment},
  };
  for (const Row& row : rows) {
    Begin(row.dataType);
    // Ten fields of 1, with the attribute text at index 6 for an article (field 7) or at index 5
    // for a department (field 6).
    std::vector<Variant> fields(10, Variant::I4(1));
    fields[row.dataType == ecrdtPLU ? 6 : 5] = Variant::Ansi(row.text);
    Serve(row.dataType == ecrdtPLU ? "I" : "H", fields);
    // The record starts as packing with every bit set, so every flag the short text lacks must be
    // cleared.
    ComPtr<IQAVECRPLU> plu = Article(ecrptPacking, -1);
    bool ok = false;
    ASSERT_EQ(Run([&](VARIANT_BOOL* r) { return e()->ReadPLU(plu.Get(), r); }, &ok), S_OK) << LastDescription();
    const auto& v = dynamic_cast<TQAVECRPLU&>(*plu.Get()).Values();
    EXPECT_EQ(v.Long(PLUProperty::PLUAttributes), row.attributes) << "\"" << row.text << "\"";
    EXPECT_EQ(v.Long(PLUProperty::PLUType), row.type) << "\"" << row.text << "\"";
  }

  struct StateRow {
    const char* text;
    bool clientDisplay, paperOut, printerError;
  } states[] = {{"", false, false, false}, {"0", true, false, false}, {"01", true, true, false}};
  for (const StateRow& row : states) {
    Begin(ecrdtStatus);
    // State 1, three zero buffer numbers and three version texts, followed by the flag text under
    // test.
    Serve("p", {Variant::I4(1), Variant::I4(0), Variant::I4(0), Variant::I4(0), Variant::Ansi("a"),
                Variant::Ansi("b"), Variant::Ansi("c"), Variant::Ansi(row.text)});
    ComPtr<IQAVECRStatus> status = Create<IQAVECRStatus>(CLSID_QAVECRStatus);
    // PaperOut and PrintingDeviceError start True, so a missing character must clear them, not
    // merely leave them as they were.
    status->put_PaperOut(VARIANT_TRUE);
    status->put_PrintingDeviceError(VARIANT_TRUE);
    bool ok = false;
    ASSERT_EQ(Run([&](VARIANT_BOOL* r) { return e()->ReadStatus(status.Get(), r); }, &ok), S_OK);
    const auto& v = dynamic_cast<TQAVECRStatus&>(*status.Get()).Values();
    // An empty text leaves ClientDisplay false, while "0" sets it, as in the full-length rows.
    EXPECT_EQ(v.Bool(StatusProperty::ClientDisplay), row.clientDisplay) << "\"" << row.text << "\"";
    EXPECT_EQ(v.Bool(StatusProperty::PaperOut), row.paperOut) << "\"" << row.text << "\"";
    EXPECT_EQ(v.Bool(StatusProperty::PrintingDeviceError), row.printerError) << "\"" << row.text << "\"";
  }
}

TEST_F(ProgrammingOfflineTest, HALOLimitsPastThePacketAreDropped) {
  // Seventeen limits are given but the HALO packet has fifteen fields. The last two are dropped
  // and the write still answers True.
  ComPtr<IQAVECRHALO> halo = HALO({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17});
  Begin(ecrdtHALO);
  bool ok = false;
  ASSERT_EQ(Run([&](VARIANT_BOOL* r) { return e()->WriteHALO(halo.Get(), r); }, &ok), S_OK) << LastDescription();
  EXPECT_TRUE(ok);
  ASSERT_EQ(engine_.sent.back().size(), 15u);
  // The fifteenth field holds the raw CY value 15, the last limit that fits.
  EXPECT_EQ(engine_.sent.back()[14].cyVal.int64, 15);
}

}  // namespace
}  // namespace corvatin
