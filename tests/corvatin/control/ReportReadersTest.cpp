// The report and receipt readers against the simulated register: every layout
// read from a served packet (the field texts on the line -> the record's
// properties and lists), both families (the fetching readers; the record-kind
// readers after ReadNextRecordType) read record by record to the end of data,
// the sale lines, the scaling of receipt quantities, and bad input: missing
// and extra fields, texts that are no numbers, negative and huge values,
// Null dates, a record kind the report does not have, a data type without a
// layout, no record object.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "corvatin/control/CorvatinServer.h"
#include "corvatin/control/PacketIdentifiers.h"
#include "corvatin/control/QAVECRObj.h"
#include "platform/com/ansi.h"
#include "platform/com/interfaces.h"
#include "tests/corvatin/control/ControlTestSupport.h"
#include "tests/corvatin/control/ECRSimulator.h"

namespace corvatin {
namespace {

using namespace std::chrono_literals;
using Record = ECRSimulator::Record;
using Fields = ECRSimulator::Fields;
// (type, value in ten-thousandths) of an amount, (type, value) of a counter.
using Amounts = std::vector<std::pair<LONG, LONGLONG>>;
using Counters = std::vector<std::pair<LONG, LONG>>;

constexpr const char* kPort = "COM8";

// Calls GET with the Bstr's out slot and returns the text as UTF-8, so callers compare with plain
// literals. A getter that fails is recorded as a test failure, but whatever text it left is still
// returned.
template <class Getter>
std::string TextOf(Getter get) {
  Bstr b;
  EXPECT_EQ(get(b.Out()), S_OK);
  return Utf8(b.Get());
}

// Flattens an amounts list into (type, value) pairs in list order. The value is the currency's
// int64, the amount times 10000, so a field "1.00" shows as 10000.
Amounts AmountsOf(IQAVECRAmounts* list) {
  Amounts out;
  LONG n = 0;
  list->get_Count(&n);
  for (LONG i = 0; i < n; ++i) {
    ComPtr<IQAVECRAmount> a;
    list->get_Items(i, a.Out());
    // -2 matches no type a test expects, so an item whose getter writes nothing shows up as a
    // mismatch rather than as a plausible value.
    LONG type = -2;
    CY value{};
    a->get_AmountType(&type);
    a->get_Value(&value);
    out.emplace_back(type, value.int64);
  }
  return out;
}

// Same walk as AmountsOf for counters, whose values are whole numbers, so a field "11.00" read as
// a counter compares as 11.
Counters CountersOf(IQAVECRCounters* list) {
  Counters out;
  LONG n = 0;
  list->get_Count(&n);
  for (LONG i = 0; i < n; ++i) {
    ComPtr<IQAVECRCounter> c;
    list->get_Items(i, c.Out());
    LONG type = -2, value = -2;
    c->get_CounterType(&type);
    c->get_Value(&value);
    out.emplace_back(type, value);
  }
  return out;
}

// Each sale line as "info gross/nett/tax" in ten-thousandths.
std::vector<std::string> LinesOf(IQAVECRSale* sale) {
  std::vector<std::string> out;
  LONG n = 0;
  sale->get_Count(&n);
  for (LONG i = 0; i < n; ++i) {
    // g is the gross, t the nett and x the tax, in the order of the text. A line with gross
    // 100.00, tax 10.00 and no nett prints "A 1000000/0/100000".
    CY g{}, t{}, x{};
    Bstr info;
    sale->get_Grosses(i, &g);
    sale->get_Netts(i, &t);
    sale->get_Taxes(i, &x);
    sale->get_Infos(i, info.Out());
    out.push_back(Utf8(info.Get()) + " " + std::to_string(g.int64) + "/" + std::to_string(t.int64) + "/" +
                  std::to_string(x.int64));
  }
  return out;
}

// The default library with the body of the definition whose line begins with
// HEADER replaced, and EXTRA definitions appended.
std::string LibraryText(const std::vector<std::pair<std::string, std::string>>& bodies, const std::string& extra = "") {
  // Starts from the default library file, so only the named definitions differ from what the
  // simulator and engine load by default.
  std::ifstream in(ECRSimulator::Library(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  for (const auto& [header, body] : bodies) {
    // The header is searched after a newline so that it matches only at a line start, and it
    // carries its trailing ";", so "O1;" cannot hit a line beginning "O10;".
    const std::size_t at = s.find("\n" + header);
    if (at == std::string::npos) throw std::runtime_error("no definition " + header);
    // The body is what lies between the first "{\n" after the header and the next "}". The braces
    // stay and only the text between them is swapped, so a body must hold no "}" of its own; the
    // bodies given here end in a newline, which keeps the closing brace on its own line.
    const std::size_t open = s.find("{\n", at);
    const std::size_t close = s.find("}", open);
    s.replace(open + 2, close - open - 2, body);
  }
  // EXTRA is appended after all replacements, so a new definition is added without touching any
  // existing one.
  return s + extra;
}

// Each test calls Open to start a simulated register and connect an engine to it. Read then offers
// records and begins a transfer, and the reader members are called through e() on record objects
// the test creates.
class ReportReadersTest : public ::testing::Test {
 protected:
  // The register speaking LIBRARY (a text; empty: the default library), the
  // engine connected to it with the same library.
  void Open(const std::string& libraryText = "") {
    // A custom text is written to Custom.pkd in the scoped system directory, and the simulator and
    // the engine are both given that file, so they agree on every layout.
    std::string library = ECRSimulator::Library();
    if (!libraryText.empty()) {
      library = system_.path() + "/Custom.pkd";
      std::ofstream(library, std::ios::binary) << libraryText;
    }
    // emplace replaces any earlier simulator, which lets a test call TearDown and then Open again
    // with another library.
    sim_.emplace(kPort, library);
    engine_ = std::make_unique<TQAVECRObj>();
    // An empty path leaves the engine on its default library, the same file the simulator got in
    // that case.
    ASSERT_NO_FATAL_FAILURE(UseRegister(engine_.get(), kPort, libraryText.empty() ? "" : library));
    // Serve and Start come before DoConnect so that the register is there to answer the connect.
    sim_->Serve();
    sim_->Start();
    ASSERT_TRUE(engine_->DoConnect()) << engine_->LastErrorMessage();
  }
  // The simulator is stopped first and the engine released before the simulator object is
  // destroyed. Tests may call this themselves between rows; afterwards sim_ is empty, so a later
  // call skips the Stop.
  void TearDown() override {
    if (sim_) sim_->Stop();
    engine_.reset();
    sim_.reset();
  }

  // Begins a read of DATATYPE whose start packet has identifier START and
  // whose records the register serves.
  void Read(LONG dataType, const std::string& start, std::vector<Record> records) {
    // Records are offered under START before the read begins, so the register has them when
    // DoBeginRead asks for START. The empty Variants and ecrrtNone ask for no range.
    sim_->Offer(start, std::move(records));
    ASSERT_TRUE(engine_->DoBeginRead(dataType, Variant(), Variant(), ecrrtNone, ecrrmNotResetting))
        << engine_->LastErrorMessage();
  }
  LONG NextKind() {
    // -2 stays if DoReadNextRecordType writes nothing, and it indexes no reader.
    LONG kind = -2;
    EXPECT_TRUE(engine_->DoReadNextRecordType(kind)) << engine_->LastErrorMessage();
    return kind;
  }
  // Runs a reader; its COM result and Boolean.
  template <class F>
  std::pair<HRESULT, bool> Run(F&& member) {
    // ok starts false, so a member that returns without setting it counts as failed.
    VARIANT_BOOL ok = VARIANT_FALSE;
    const HRESULT hr = member(&ok);
    return {hr, ok == VARIANT_TRUE};
  }
  template <class F>
  bool Ok(F&& member) {
    // Ok requires S_OK. A reader that reports failure through its Boolean and LastErrorCode is
    // therefore checked with EXPECT_FALSE(Ok(...)), while a conversion failure, which returns a
    // failing HRESULT, is checked through Run.
    auto [hr, ok] = Run(member);
    EXPECT_EQ(hr, S_OK) << WideToUtf8(TakeErrorDescription());
    return ok;
  }

  zelvani::ScopedTestRegistry registry_;
  ScopedSystemDirectory system_;
  // Optional so that Open can construct it on demand and TearDown can destroy it before the next
  // Open.
  std::optional<ECRSimulator> sim_;
  std::unique_ptr<TQAVECRObj> engine_;
  // The engine as its COM interface, so the reader members are called the way a host calls them.
  IQAVECR* e() { return engine_.get(); }
};

// ---------------------------------------------------------------- fetching readers

TEST_F(ReportReadersTest, CashReportLayoutsFillAmountsAndCounters) {
  struct Row {
    LONG dataType;
    const char* id;
    Fields fields;
    Amounts amounts;
    Counters counters;
  };
  // Field k reads as k, so amount k shows as k times 10000.
  const Fields eight = {"1.00", "2.00", "3.00", "4.00", "5.00", "6.00", "7.00", "8.00"};
  const Amounts eightAmounts = {{ecratCash, 10000},       {ecratCheque, 20000},     {ecratCreditCard, 30000},
                                {ecratCredit, 40000},     {ecratVoucher, 50000},    {ecratDepositOut, 60000},
                                {ecratCashPaidIn, 70000}, {ecratCashPaidOut, 80000}};
  // The Ex layout adds fields 9 to 11: storno, discounts and mark-ups.
  Fields eleven = eight;
  eleven.insert(eleven.end(), {"9.00", "10.00", "11.00"});
  Amounts elevenAmounts = eightAmounts;
  elevenAmounts.insert(elevenAmounts.end(), {{ecratStorno, 90000}, {ecratDiscounts, 100000}, {ecratMarkUps, 110000}});
  Fields seventeen = eleven;
  // Fields 12 to 14 are whole numbers because the ExEx layout reads them as counters. Fields 15 to
  // 17 are amounts, giving 150000 to 170000.
  seventeen.insert(seventeen.end(), {"12", "13", "14", "15.00", "16.00", "17.00"});
  Amounts seventeenAmounts = elevenAmounts;
  seventeenAmounts.insert(seventeenAmounts.end(),
                          {{ecratItemDiscounts, 150000}, {ecratReceiptDiscounts, 160000}, {ecratCancelled, 170000}});
  const Row rows[] = {
      {ecrdtCashReport, "R", eight, eightAmounts, {}},
      // Field 11 is read twice: the mark-ups amount and the cancelled receipts count.
      {ecrdtCashReportEx, "f", eleven, elevenAmounts, {{ecrctCancelledReceipts, 11}}},
      {ecrdtCashReportExEx,
       "o",
       seventeen,
       seventeenAmounts,
       {{ecrctCancelledReceipts, 11}, {ecrctStornoItems, 12}, {ecrctDiscountedItems, 13}, {ecrctDiscountedReceipts, 14}}},
  };
  Open();
  // One report object serves every row and both reads of each row. The expected lists hold each
  // entry once, so every read must start from empty lists.
  auto report = Create<IQAVECRCashReport>(CLSID_QAVECRCashReport);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // Two identical records are served so that the loop can read twice and still reach the end of
    // data.
    Read(row.dataType, row.id, {{row.id, row.fields}, {row.id, row.fields}});
    // The same record read twice holds one packet's content: the reader
    // empties its lists first.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(Ok([&](VARIANT_BOOL* r) { return e()->ReadCashReport(report.Get(), r); }));
    // Both served records have been read, so no data is left.
    EXPECT_TRUE(engine_->Eof());
    ComPtr<IQAVECRAmounts> amounts;
    ComPtr<IQAVECRCounters> counters;
    report->get_Amounts(amounts.Out());
    report->get_Counters(counters.Out());
    EXPECT_EQ(AmountsOf(amounts.Get()), row.amounts);
    EXPECT_EQ(CountersOf(counters.Get()), row.counters);
  }
}

TEST_F(ReportReadersTest, CashierSaleLayoutsFillTheCashierAmountsAndCounters) {
  struct Row {
    LONG dataType;
    const char* id;
    std::size_t fields, amounts, counters;
  };
  // Layout 18: eight amounts, no counter; 20: fourteen amounts, four counters.
  const Row rows[] = {{ecrdtCashierSale, "S", 9, 8, 0},
                      {ecrdtCashierSaleEx, "g", 13, 11, 1},
                      {ecrdtCashierSaleExEx, "n", 19, 14, 4}};
  Open();
  // The same record object is reused across the layouts. Its cashier's name is set once and must
  // survive, since no layout writes it.
  auto rec = Create<IQAVECRCashierSaleRec>(CLSID_QAVECRCashierSaleRec);
  ComPtr<IQAVECRCashier> cashier;
  rec->get_Cashier(cashier.Out());
  Bstr name(u"Anna");
  cashier->put_Name(name.Get());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // Field 1 is the cashier code, and field k (from 2 on) is the text of k. Field 2 therefore
    // reads as amount 20000 and field 13 as counter 13, which lets the checks below tell which
    // field fed which entry.
    Fields fields = {"K7"};
    for (std::size_t f = 2; f <= row.fields; ++f) fields.push_back(std::to_string(f));
    Read(row.dataType, row.id, {{row.id, fields}});
    ASSERT_TRUE(Ok([&](VARIANT_BOOL* r) { return e()->ReadCashierSaleRec(rec.Get(), r); }));
    // The code comes back as "K7" followed by two spaces.
    EXPECT_EQ(TextOf([&](BSTR* b) { return cashier->get_Code(b); }), "K7  ");
    EXPECT_EQ(TextOf([&](BSTR* b) { return cashier->get_Name(b); }), "Anna") << "the cashier is not cleared";
    ComPtr<IQAVECRAmounts> amounts;
    ComPtr<IQAVECRCounters> counters;
    rec->get_Amounts(amounts.Out());
    rec->get_Counters(counters.Out());
    const Amounts a = AmountsOf(amounts.Get());
    const Counters c = CountersOf(counters.Get());
    ASSERT_EQ(a.size(), row.amounts);
    ASSERT_EQ(c.size(), row.counters);
    // In every layout the first amount, cash, comes from field 2 and the eighth, cash paid out,
    // from field 9.
    EXPECT_EQ(a.front(), (std::pair<LONG, LONGLONG>{ecratCash, 20000}));
    EXPECT_EQ(a[7], (std::pair<LONG, LONGLONG>{ecratCashPaidOut, 90000}));
    if (row.counters > 0) {
      // Fields 2 to 12 feed eleven amounts, so the cancelled receipts counter is field 13.
      EXPECT_EQ(c.front(), (std::pair<LONG, LONG>{ecrctCancelledReceipts, 13}));
    }
    if (row.counters == 4) {
      // In the ExEx layout the counters take fields 13 to 16 and the last three amounts fields 17
      // to 19, so the last counter is 16 and the last amount 190000.
      EXPECT_EQ(c.back(), (std::pair<LONG, LONG>{ecrctDiscountedReceipts, 16}));
      EXPECT_EQ(a.back(), (std::pair<LONG, LONGLONG>{ecratCancelled, 190000}));
    }
  }
}

TEST_F(ReportReadersTest, DepartmentArticleAndPackingSalesByLayout) {
  struct Row {
    LONG dataType;
    const char* id;
    Fields fields;
    double share, quantity, returnedQuantity;
    LONGLONG averagePrice, returnedAmount;
  };
  // What a layout does not set keeps the value the record held (77 / 7).
  const Row rows[] = {
      {ecrdtDepartmentSale, "T", {"D1", "Pieczywo", "120.50", "12.5"}, 12.5, 77, 77, 70000, 70000},
      {ecrdtPLUSale, "U", {"590123", "Chleb", "35.00", "10.5", "3.50", "2.25"}, 2.25, 10.5, 77, 35000, 70000},
      {ecrdtPackingReport, "d", {"B1", "Butelka", "5.00", "10", "1.50", "3"}, 77, 10, 3, 70000, 15000},
  };
  Open();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // A fresh record per row is preset to 77 and 7.00 (70000), so a property the layout leaves
    // alone can be told from one it sets.
    auto rec = Create<IQAVECRPLUSaleRec>(CLSID_QAVECRPLUSaleRec);
    // Member pointers set the three double properties in one loop.
    for (auto put : {&IQAVECRPLUSaleRec::put_Share, &IQAVECRPLUSaleRec::put_Quantity,
                     &IQAVECRPLUSaleRec::put_ReturnedQuantity})
      (rec.Get()->*put)(77);
    rec->put_AveragePrice(CY{70000});
    rec->put_ReturnedAmount(CY{70000});
    Read(row.dataType, row.id, {{row.id, row.fields}});
    ASSERT_TRUE(Ok([&](VARIANT_BOOL* r) { return e()->ReadPLUSaleRec(rec.Get(), r); }));
    // Only as many characters as the field's text are compared; what follows in the name is not
    // checked.
    EXPECT_EQ(TextOf([&](BSTR* b) { return rec->get_Name(b); }).substr(0, row.fields[1].size()), row.fields[1]);
    CY amount{}, average{}, returned{};
    double share = 0, quantity = 0, returnedQuantity = 0;
    rec->get_Amount(&amount);
    rec->get_AveragePrice(&average);
    rec->get_ReturnedAmount(&returned);
    rec->get_Share(&share);
    rec->get_Quantity(&quantity);
    rec->get_ReturnedQuantity(&returnedQuantity);
    // Department: field 4 "12.5" is the share. Article: field 4 "10.5" is the quantity, field 5
    // "3.50" the average price 35000 and field 6 "2.25" the share. Packing: field 4 is the
    // quantity 10, field 5 "1.50" the returned amount 15000 and field 6 the returned quantity 3.
    EXPECT_DOUBLE_EQ(share, row.share);
    EXPECT_DOUBLE_EQ(quantity, row.quantity);
    EXPECT_DOUBLE_EQ(returnedQuantity, row.returnedQuantity);
    EXPECT_EQ(average.int64, row.averagePrice);
    EXPECT_EQ(returned.int64, row.returnedAmount);
    // Index is expected unchanged at -1 after each layout, so no layout writes it.
    LONG index = 0;
    rec->get_Index(&index);
    EXPECT_EQ(index, -1) << "Index is the host's";
  }
}

TEST_F(ReportReadersTest, HourlyReportReadsEachHourToTheEndOfData) {
  Open();
  // Two hour records. The first has a packing balance of -4.50, which must not survive into the
  // lists after the second read.
  Read(ecrdtHourlyReport, "l", {{"l", {"9", "100.00", "12", "30", "-4.50"}}, {"l", {"10", "250.00", "20", "41", "0"}}});
  auto rec = Create<IQAVECRHourlyReportRec>(CLSID_QAVECRHourlyReportRec);
  std::vector<LONG> hours;
  // guard caps the loop at five reads, so an Eof that never comes fails the test instead of
  // hanging it.
  for (int guard = 0; !engine_->Eof() && guard < 5; ++guard) {
    ASSERT_TRUE(Ok([&](VARIANT_BOOL* r) { return e()->ReadHourlyReportRec(rec.Get(), r); }));
    LONG hour = -2;
    rec->get_Hour(&hour);
    hours.push_back(hour);
  }
  EXPECT_EQ(hours, (std::vector<LONG>{9, 10}));
  ComPtr<IQAVECRAmounts> amounts;
  ComPtr<IQAVECRCounters> counters;
  rec->get_Amounts(amounts.Out());
  rec->get_Counters(counters.Out());
  // The lists hold only the second record: total 250.00 is 2500000, a packing balance of 0 is
  // still added, and there are 20 receipts and 41 items.
  EXPECT_EQ(AmountsOf(amounts.Get()), (Amounts{{ecratTotal, 2500000}, {ecratPackingBalance, 0}}));
  EXPECT_EQ(CountersOf(counters.Get()), (Counters{{ecrctReceipts, 20}, {ecrctReceiptItems, 41}}));
}

TEST_F(ReportReadersTest, SummaryReportPutsGrossAndTaxByRate) {
  // Field 1 is a date that the reader leaves unread; fields 2 to 8 are the gross per rate and 9 to
  // 15 the tax per rate.
  Fields fields = {"2026-12-01"};
  for (int k = 0; k < 7; ++k) fields.push_back(std::to_string(100 + k) + ".00");  // gross
  for (int k = 0; k < 7; ++k) fields.push_back(std::to_string(10 + k) + ".00");   // tax
  // Field 16 is the tax total 91.00 (910000) and field 17 the sale total 800.00 (8000000). The
  // rest feed counters and attributes and, in the Ex layout, fields 25 and 26.
  fields.insert(fields.end(), {"91.00", "800.00", "50", "51", "1", "2", "3", "1", "0", "4", "6.00"});
  struct Row {
    LONG dataType;
    const char* id;
    std::size_t counters, amounts;
  };
  const Row rows[] = {{ecrdtPeriodicalSummaryReport, "b", 5, 0}, {ecrdtPeriodicalSummaryReportEx, "v", 6, 1}};
  Open();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    auto rec = Create<IQAVECRSaleRec>(CLSID_QAVECRSaleRec);
    // The plain layout has no cancelled receipts (fields 25, 26).
    Read(row.dataType, row.id, {{row.id, Fields(fields.begin(), fields.begin() + (row.amounts ? 26 : 24))}});
    ASSERT_TRUE(Ok([&](VARIANT_BOOL* r) { return e()->ReadSummaryReport(rec.Get(), r); }));
    ComPtr<IQAVECRSale> sale;
    rec->get_Sale(sale.Out());
    const std::vector<std::string> lines = LinesOf(sale.Get());
    ASSERT_EQ(lines.size(), 7u);
    // Rate A gets gross 100.00 as 1000000 and tax 10.00 as 100000. Nett is not in this layout and
    // reads 0. Rate G carries the seventh pair, 106.00 and 16.00.
    EXPECT_EQ(lines.front(), "A 1000000/0/100000");
    EXPECT_EQ(lines.back(), "G 1060000/0/160000");
    CY taxes{}, total{};
    sale->get_TaxesTotal(&taxes);
    sale->get_SaleTotal(&total);
    EXPECT_EQ(taxes.int64, 910000);
    EXPECT_EQ(total.int64, 8000000);
    LONG attributes = -2, number = -2;
    DATE date = 0;
    rec->get_Attributes(&attributes);
    rec->get_Number(&number);
    rec->get_Date(&date);
    EXPECT_EQ(attributes, ecratPLUResetOccured);
    // Number and date stay at -1, so this reader writes neither.
    EXPECT_EQ(number, -1);
    EXPECT_EQ(date, -1.0) << "field 1 is not read";
    ComPtr<IQAVECRCounters> counters;
    ComPtr<IQAVECRAmounts> amounts;
    rec->get_Counters(counters.Out());
    rec->get_Amounts(amounts.Out());
    EXPECT_EQ(CountersOf(counters.Get()).size(), row.counters);
    EXPECT_EQ(AmountsOf(amounts.Get()).size(), row.amounts);
  }
}

// ---------------------------------------------------------------- record-kind readers

TEST_F(ReportReadersTest, DailyReportsReadRecordByRecord) {
  // Fields 1 to 4 are the date, time, report number 17 and a total; fields 5 to 11 are the seven
  // line amounts 1.00 to 7.00.
  Fields sale = {"2026-12-08", "21:30", "17", "1230.00"};
  for (int k = 0; k < 7; ++k) sale.push_back(std::to_string(k + 1) + ".00");
  // Fields 12 to 18: 99.00, receipts 40, printouts 41, the reset flag 1, last receipt 4242,
  // cancelled receipts 3 and their total 12.34 (123400).
  sale.insert(sale.end(), {"99.00", "40", "41", "1", "4242", "3", "12.34"});
  // Reset records hold a date, an empty field, the time, the reason and the reset number 5. The
  // two differ only in reason, 0 and 7.
  const Fields reset = {"2026-12-07", "", "08:15", "0", "5"};
  const Fields forcedReset = {"2026-12-07", "", "08:15", "7", "5"};
  struct Row {
    LONG dataType;
    const char* start;
    Counters counters;
    Amounts amounts;
  };
  const Row rows[] = {
      {ecrdtDailyReport, "W", {{ecrctReceipts, 40}, {ecrctPrintouts, 41}, {ecrctLastReceipt, 4242}}, {}},
      {ecrdtDailyReportEx,
       "w",
       {{ecrctReceipts, 40}, {ecrctPrintouts, 41}, {ecrctLastReceipt, 4242}, {ecrctCancelledReceipts, 3}},
       {{ecratCancelled, 123400}}},
  };
  Open();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.start);
    const std::string s = row.start;
    // The plain daily sale record has no cancelled receipts (fields 17, 18).
    Fields fields(sale.begin(), sale.begin() + (row.amounts.empty() ? 16 : 18));
    // Each id is START followed by the record kind's digit: 1 the sale record, 2 and 3 the two
    // resets.
    Read(row.dataType, s, {{s + "1", fields}, {s + "2", reset}, {s + "3", forcedReset}});
    auto rec = Create<IQAVECRSaleRec>(CLSID_QAVECRSaleRec);
    auto resetRec = Create<IQAVECRResetRec>(CLSID_QAVECRResetRec);
    // Reading the kind comes first; it selects the record that the record-kind reader then parses.
    ASSERT_EQ(NextKind(), ecrnrSaleRec);
    // A record-kind reader may run twice on the same packet: same content.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(Ok([&](VARIANT_BOOL* r) { return e()->ReadSaleRec(rec.Get(), r); }));
    ComPtr<IQAVECRSale> lines;
    ComPtr<IQAVECRCounters> counters;
    ComPtr<IQAVECRAmounts> amounts;
    ComPtr<IQAVECRTaxRates> rates;
    rec->get_Sale(lines.Out());
    rec->get_Counters(counters.Out());
    rec->get_Amounts(amounts.Out());
    rec->get_TaxRates(rates.Out());
    // Line k gets its gross from field k+4, with nett and tax 0; for example "1.00" gives "A
    // 10000/0/0".
    EXPECT_EQ(LinesOf(lines.Get()), (std::vector<std::string>{"A 10000/0/0", "B 20000/0/0", "C 30000/0/0",
                                                              "D 40000/0/0", "E 50000/0/0", "F 60000/0/0",
                                                              "G 70000/0/0"}));
    EXPECT_EQ(CountersOf(counters.Get()), row.counters);
    EXPECT_EQ(AmountsOf(amounts.Get()), row.amounts);
    if (!row.amounts.empty()) {
      ComPtr<IQAVECRAmount> cancelled;
      amounts->get_Items(0, cancelled.Out());
      EXPECT_EQ(TextOf([&](BSTR* b) { return cancelled->get_Info(b); }), "Cancelled receipts total");
    }
    LONG count = -1, attributes = -2, number = -2, reportType = -2;
    rates->get_Count(&count);
    rec->get_Attributes(&attributes);
    rec->get_Number(&number);
    rec->get_ReportType(&reportType);
    // The daily sale record fills no tax rates.
    EXPECT_EQ(count, 0);
    // The flag "1" in field 15 sets ResetOccured.
    EXPECT_EQ(attributes, ecratResetOccured);
    EXPECT_EQ(number, 17);
    EXPECT_EQ(reportType, -1);
    DATE date = 0;
    rec->get_Date(&date);
    EXPECT_EQ(VarBstrFromDate(date), u"2026-12-08");

    // "2" a RAM reset, "3" an article reset; reason 0 is an error, any other
    // value a forced reset.
    for (auto [type, expectedReason] : {std::pair{ecrrtRAMReset, ecrrrError}, std::pair{ecrrtPLUReset, ecrrrForced}}) {
      // Each reset record is announced as a reset kind before it is read.
      ASSERT_EQ(NextKind(), ecrnrResetRec);
      ASSERT_TRUE(Ok([&](VARIANT_BOOL* r) { return e()->ReadResetRec(resetRec.Get(), r); }));
      LONG resetType = -2, reason = -2, resetNumber = -2;
      DATE time = 0;
      resetRec->get_ResetType(&resetType);
      resetRec->get_Reason(&reason);
      resetRec->get_Number(&resetNumber);
      resetRec->get_Time(&time);
      EXPECT_EQ(resetType, type);
      EXPECT_EQ(reason, expectedReason);
      EXPECT_EQ(resetNumber, 5);
      // The time text "08:15" reads back with seconds added.
      EXPECT_EQ(VarBstrFromDate(time), u"08:15:00");
    }
    EXPECT_TRUE(engine_->Eof());
  }
}

TEST_F(ReportReadersTest, PeriodicalReportsReadTaxChangesAndSummaries) {
  // Field 1 is a date and field 2 empty; fields 3 to 9 are the nett per rate and 10 to 16 the tax
  // per rate.
  Fields summary = {"2026-11-30", ""};
  for (int k = 0; k < 7; ++k) summary.push_back(std::to_string(100 + k) + ".00");  // nett
  for (int k = 0; k < 7; ++k) summary.push_back(std::to_string(10 + k) + ".00");   // tax
  // Totals, counters and attribute flags follow; the Ex layout adds fields 25 and 26.
  summary.insert(summary.end(), {"91.00", "800.00", "50", "51", "1", "2", "1", "1", "4", "8.00"});
  // A date, an empty field, then seven rate values, of which the plain layout takes six.
  const Fields rates = {"2026-11-02", "", "23.00", "8.00", "5.00", "0.00", "1.00", "7.00", "4.00"};
  struct Row {
    LONG dataType;
    const char* start;
    std::vector<std::string> rateNames;
    std::size_t counters, amounts;
  };
  const Row rows[] = {{ecrdtPeriodicalReport, "Z", {"A", "B", "C", "D", "E", "F"}, 4, 0},
                      {ecrdtPeriodicalReportEx, "z", {"A", "B", "C", "D", "E", "F", "G"}, 5, 1}};
  Open();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.start);
    const std::string s = row.start;
    // Two leading fields plus one per rate name: 8 fields for the plain layout, 9 for Ex.
    Fields rateFields(rates.begin(), rates.begin() + 2 + static_cast<long>(row.rateNames.size()));
    Fields summaryFields(summary.begin(), summary.begin() + (row.amounts ? 26 : 24));
    // "4" is the tax change record and "6" the summary record of a periodical report.
    Read(row.dataType, s, {{s + "4", rateFields}, {s + "6", summaryFields}});
    auto change = Create<IQAVECRTaxChangeRec>(CLSID_QAVECRTaxChangeRec);
    ASSERT_EQ(NextKind(), ecrnrTaxChangeRec);
    ASSERT_TRUE(Ok([&](VARIANT_BOOL* r) { return e()->ReadTaxChangeRec(change.Get(), r); }));
    ComPtr<IQAVECRTaxRates> taxRates;
    change->get_TaxRates(taxRates.Out());
    LONG n = 0;
    taxRates->get_Count(&n);
    ASSERT_EQ(static_cast<std::size_t>(n), row.rateNames.size());
    for (LONG i = 0; i < n; ++i) {
      // Rates are named A, B, C and so on, one per value field, in order.
      EXPECT_EQ(TextOf([&](BSTR* b) { return taxRates->get_Names(i, b); }), row.rateNames[i]);
    }
    CY first{};
    taxRates->get_Values(0, &first);
    // The first rate "23.00" reads as 230000.
    EXPECT_EQ(first.int64, 230000);

    auto rec = Create<IQAVECRSaleRec>(CLSID_QAVECRSaleRec);
    ASSERT_EQ(NextKind(), ecrnrSaleSummaryRec);
    ASSERT_TRUE(Ok([&](VARIANT_BOOL* r) { return e()->ReadSaleSummaryRec(rec.Get(), r); }));
    ComPtr<IQAVECRSale> sale;
    rec->get_Sale(sale.Out());
    const std::vector<std::string> lines = LinesOf(sale.Get());
    ASSERT_EQ(lines.size(), 7u);
    // The same positions that held gross in the summary report are nett here, giving "A
    // 0/1000000/100000".
    EXPECT_EQ(lines.front(), "A 0/1000000/100000");
    EXPECT_EQ(lines.back(), "G 0/1060000/160000");
    LONG attributes = -2;
    rec->get_Attributes(&attributes);
    // Both attribute flags are set together by this record.
    EXPECT_EQ(attributes, ecratPLUResetOccured | ecratPLUChangeOccured);
    ComPtr<IQAVECRCounters> counters;
    ComPtr<IQAVECRAmounts> amounts;
    rec->get_Counters(counters.Out());
    rec->get_Amounts(amounts.Out());
    EXPECT_EQ(CountersOf(counters.Get()).size(), row.counters);
    EXPECT_EQ(AmountsOf(amounts.Get()).size(), row.amounts);
    EXPECT_TRUE(engine_->Eof());
  }
}

TEST_F(ReportReadersTest, ReceiptReportsReadItemsSummariesAndCards) {
  struct Row {
    LONG dataType;
    const char* start;
    Fields item, summary;
    const char* name;              // the item's name after the read
    const char* cashierName;       // the cashier's name after the read
    LONG printOut;
  };
  const Row rows[] = {
      {ecrdtReceiptReport, "O",
       {"590123", "Mleko", "B", "3", "1500", "3.20", "4.80"},
       {"2", "1001", "2026-12-08", "10:05", "K1", "Ewa", "123", "10.00", "20.00", "0", "0", "0", "0", "10.00"},
       "Mleko", "Ewa", -1},
      // Layout 30 carries no item name and no cashier name: both stay.
      {ecrdtReceiptReportEx, "k",
       {"590123", "B", "3", "1500", "3.20", "4.80"},
       {"2", "1001", "77", "2026-12-08", "10:05", "K1", "123", "10.00", "20.00", "0", "0", "0", "0", "10.00"},
       "stare", "stary", 77},
  };
  Open();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.start);
    const std::string s = row.start;
    // Ids: "2" is the item, "4" the summary and "5" the discount card, holding a card code and a
    // discount of 2.50.
    Read(row.dataType, s, {{s + "2", row.item}, {s + "4", row.summary}, {s + "5", {"KARTA01", "2.50"}}});
    auto item = Create<IQAVECRReceiptItem>(CLSID_QAVECRReceiptItem);
    auto summary = Create<IQAVECRReceiptSummary>(CLSID_QAVECRReceiptSummary);
    auto card = Create<IQAVECRReceiptDiscountCard>(CLSID_QAVECRReceiptDiscountCard);
    // Old values are put in first, so a layout that does not carry the item name or the cashier's
    // name leaves them, as the Ex row expects.
    Bstr old(u"stare");
    item->put_Name(old.Get());
    ComPtr<IQAVECRCashier> cashier;
    summary->get_Cashier(cashier.Out());
    Bstr oldCashier(u"stary");
    cashier->put_Name(oldCashier.Get());
    ComPtr<IQAVECRAmounts> amounts;
    summary->get_Amounts(amounts.Out());
    VARIANT_BOOL ignored;
    // One amount is added before the read; the later size check of seven shows the summary reader
    // clears the list.
    amounts->Add(ecratSale, CY{1}, nullptr, nullptr, &ignored);

    ASSERT_EQ(NextKind(), ecrnrReceiptItem);
    ASSERT_TRUE(Ok([&](VARIANT_BOOL* r) { return e()->ReadReceiptItem(item.Get(), r); }));
    LONG itemType = -2, precision = -2;
    double quantity = 0;
    CY price{}, value{};
    item->get_ItemType(&itemType);
    item->get_QuantityPrecision(&precision);
    item->get_Quantity(&quantity);
    item->get_Price(&price);
    item->get_Value(&value);
    // The item came in record "2" and reads as a packing sale. In
    // MissingFieldsReadAsEmptyAndExtraFieldsAreIgnored a record "0" reads as a department sale.
    EXPECT_EQ(itemType, ecritPackingSale);
    EXPECT_EQ(TextOf([&](BSTR* b) { return item->get_Name(b); }).substr(0, 5), row.name);
    EXPECT_EQ(TextOf([&](BSTR* b) { return item->get_TaxRateName(b); }), "B");
    // Precision "3" and raw quantity "1500" give 1.5; the price 3.20 and value 4.80 give 32000 and
    // 48000.
    EXPECT_EQ(precision, 3);
    EXPECT_EQ(quantity, 1.5);
    EXPECT_EQ(price.int64, 32000);
    EXPECT_EQ(value.int64, 48000);

    ASSERT_EQ(NextKind(), ecrnrReceiptSummary);
    ASSERT_TRUE(Ok([&](VARIANT_BOOL* r) { return e()->ReadReceiptSummary(summary.Get(), r); }));
    LONG items = -2, receipt = -2, printOut = -2, ecr = -2;
    summary->get_ItemsCount(&items);
    summary->get_ReceiptNumber(&receipt);
    summary->get_PrintOutNumber(&printOut);
    summary->get_ECRNumber(&ecr);
    EXPECT_EQ(items, 2);
    EXPECT_EQ(receipt, 1001);
    // The plain layout has no print-out number and leaves -1; the Ex layout reads "77" from its
    // field 3.
    EXPECT_EQ(printOut, row.printOut);
    EXPECT_EQ(ecr, 123);
    EXPECT_EQ(TextOf([&](BSTR* b) { return cashier->get_Code(b); }), "K1  ");
    // The first three characters are compared: the new name in the plain row, the old one in the
    // Ex row.
    EXPECT_EQ(TextOf([&](BSTR* b) { return cashier->get_Name(b); }).substr(0, 3), std::string(row.cashierName, 3));
    const Amounts paid = AmountsOf(amounts.Get());
    ASSERT_EQ(paid.size(), 7u) << "the earlier amount is cleared";
    // Of the seven amounts, the first, total, comes from the summary's first "10.00" and the last,
    // rest, from its last "10.00".
    EXPECT_EQ(paid.front(), (std::pair<LONG, LONGLONG>{ecratTotal, 100000}));
    EXPECT_EQ(paid.back(), (std::pair<LONG, LONGLONG>{ecratRest, 100000}));

    ASSERT_EQ(NextKind(), ecrnrReceiptDiscountCard);
    ASSERT_TRUE(Ok([&](VARIANT_BOOL* r) { return e()->ReadReceiptDiscountCard(card.Get(), r); }));
    CY discount{};
    card->get_Discount(&discount);
    // "2.50" reads as 25000.
    EXPECT_EQ(discount.int64, 25000);
    EXPECT_EQ(TextOf([&](BSTR* b) { return card->get_CardCode(b); }).substr(0, 7), "KARTA01");
    EXPECT_TRUE(engine_->Eof());
  }
}

TEST_F(ReportReadersTest, EveryReportKindReadsRecordByRecordToTheEndOfData) {
  struct Row {
    LONG dataType;
    LONG rangeType;
    std::vector<std::string> ids;  // the records served, in order
  };
  const Row rows[] = {
      {ecrdtCashReport, ecrrtNone, {"R", "R"}},
      {ecrdtCashReportEx, ecrrtNone, {"f"}},
      {ecrdtCashReportExEx, ecrrtNone, {"o"}},
      {ecrdtCashierSale, ecrrtCodes, {"S", "S"}},
      {ecrdtCashierSaleEx, ecrrtCodes, {"g"}},
      {ecrdtCashierSaleExEx, ecrrtCodes, {"n"}},
      {ecrdtDepartmentSale, ecrrtNumbers, {"T", "T"}},
      {ecrdtPLUSale, ecrrtCodes, {"U"}},
      {ecrdtPackingReport, ecrrtNone, {"d"}},
      {ecrdtHourlyReport, ecrrtNone, {"l", "l", "l"}},
      {ecrdtPeriodicalSummaryReport, ecrrtNumbers, {"b"}},
      {ecrdtPeriodicalSummaryReport, ecrrtDates, {"a"}},
      {ecrdtPeriodicalSummaryReportEx, ecrrtNumbers, {"v"}},
      {ecrdtPeriodicalSummaryReportEx, ecrrtDates, {"u"}},
      {ecrdtDailyReport, ecrrtNone, {"W1", "W2", "W3", "W1"}},
      {ecrdtDailyReportEx, ecrrtNone, {"w1", "w2", "w3"}},
      {ecrdtPeriodicalReport, ecrrtNumbers, {"Z1", "Z2", "Z3", "Z4", "Z6"}},
      {ecrdtPeriodicalReport, ecrrtDates, {"Y1", "Y2", "Y3", "Y4", "Y6"}},
      {ecrdtPeriodicalReportEx, ecrrtNumbers, {"z1", "z2", "z3", "z4", "z6"}},
      {ecrdtPeriodicalReportEx, ecrrtDates, {"y1", "y2", "y3", "y4", "y6"}},
      {ecrdtReceiptReport, ecrrtNumbers, {"O0", "O1", "O2", "O3", "O5", "O4", "O1", "O4"}},
      {ecrdtReceiptReportEx, ecrrtNumbers, {"k0", "k1", "k2", "k3", "k5", "k4"}},
  };
  Open();
  // The engine's own packet library, so records are built from the same definitions the engine
  // parses with.
  ComPtr<IQAVZLVPacketLibrary> library;
  ASSERT_EQ(engine_->Protocol()->get_PacketLibrary(library.Out()), S_OK);
  auto cash = Create<IQAVECRCashReport>(CLSID_QAVECRCashReport);
  auto cashier = Create<IQAVECRCashierSaleRec>(CLSID_QAVECRCashierSaleRec);
  auto plu = Create<IQAVECRPLUSaleRec>(CLSID_QAVECRPLUSaleRec);
  auto hourly = Create<IQAVECRHourlyReportRec>(CLSID_QAVECRHourlyReportRec);
  auto sale = Create<IQAVECRSaleRec>(CLSID_QAVECRSaleRec);
  auto reset = Create<IQAVECRResetRec>(CLSID_QAVECRResetRec);
  auto taxChange = Create<IQAVECRTaxChangeRec>(CLSID_QAVECRTaxChangeRec);
  auto item = Create<IQAVECRReceiptItem>(CLSID_QAVECRReceiptItem);
  auto summary = Create<IQAVECRReceiptSummary>(CLSID_QAVECRReceiptSummary);
  auto card = Create<IQAVECRReceiptDiscountCard>(CLSID_QAVECRReceiptDiscountCard);
  // The reader of a fetching data type; none for the mixed reports.
  auto fetching = [&](LONG dataType) -> std::function<HRESULT(VARIANT_BOOL*)> {
    // The Ex and ExEx variants lie between the plain constant and its ExEx one, so each range
    // catches all three layouts of a report.
    if (dataType >= ecrdtCashReport && dataType <= ecrdtCashReportExEx)
      return [&](VARIANT_BOOL* r) { return e()->ReadCashReport(cash.Get(), r); };
    if (dataType >= ecrdtCashierSale && dataType <= ecrdtCashierSaleExEx)
      return [&](VARIANT_BOOL* r) { return e()->ReadCashierSaleRec(cashier.Get(), r); };
    if (dataType == ecrdtDepartmentSale || dataType == ecrdtPLUSale || dataType == ecrdtPackingReport)
      return [&](VARIANT_BOOL* r) { return e()->ReadPLUSaleRec(plu.Get(), r); };
    if (dataType == ecrdtHourlyReport) return [&](VARIANT_BOOL* r) { return e()->ReadHourlyReportRec(hourly.Get(), r); };
    if (dataType == ecrdtPeriodicalSummaryReport || dataType == ecrdtPeriodicalSummaryReportEx)
      return [&](VARIANT_BOOL* r) { return e()->ReadSummaryReport(sale.Get(), r); };
    return nullptr;
  };
  // The reader that a record kind names.
  const std::function<HRESULT(VARIANT_BOOL*)> byKind[] = {
      [&](VARIANT_BOOL* r) { return e()->ReadSaleRec(sale.Get(), r); },
      [&](VARIANT_BOOL* r) { return e()->ReadResetRec(reset.Get(), r); },
      [&](VARIANT_BOOL* r) { return e()->ReadTaxChangeRec(taxChange.Get(), r); },
      [&](VARIANT_BOOL* r) { return e()->ReadSaleSummaryRec(sale.Get(), r); },
      [&](VARIANT_BOOL* r) { return e()->ReadReceiptItem(item.Get(), r); },
      [&](VARIANT_BOOL* r) { return e()->ReadReceiptSummary(summary.Get(), r); },
      [&](VARIANT_BOOL* r) { return e()->ReadReceiptDiscountCard(card.Get(), r); },
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ids.front());
    // Every field of each record as its definition has it: "1", or a date
    // and a time.
    std::vector<Record> records;
    for (const std::string& id : row.ids) {
      ComPtr<IQAVZLVPacket> packet;
      // The text returned by AnsiToBstr is attached, so the Bstr owns and frees it.
      Bstr pid = Bstr::Attach(AnsiToBstr(id));
      // A read packet of the library's definition for id. Its definition gives each field's data
      // type, from which the field texts are built.
      ASSERT_EQ(library->CreatePacket(pid.Get(), Variant(), qzlvptRead, packet.Out()), S_OK);
      ASSERT_TRUE(packet) << "the default library has no record " << id;
      ComPtr<IQAVZLVPacketDef> definition;
      ComPtr<IQAVZLVFieldDefs> defs;
      packet->get_PacketDef(definition.Out());
      definition->get_FieldDefs(defs.Out());
      LONG n = 0;
      packet->get_FieldsCount(&n);
      Fields fields;
      for (LONG i = 0; i < n; ++i) {
        ComPtr<IQAVZLVFieldDef> def;
        defs->get_Items(i, def.Out());
        LONG type = 0;
        def->get_DataType(&type);
        // Date and time fields get a date and a time text. Every other field gets "1", which
        // converts as a number and is a valid text.
        fields.push_back(type == qzlvdaDate ? "2026-12-08" : type == qzlvdaTime ? "12:30" : "1");
      }
      records.push_back({id, fields});
    }
    // PacketIdOf maps data type and range type to the start id, which must be the first character
    // of the first record id; for example, the periodical report starts with "Z" by numbers and
    // "Y" by dates.
    const std::string start = PacketIdOf(row.dataType, row.rangeType);
    ASSERT_EQ(start, row.ids.front().substr(0, 1));
    sim_->Offer(start, records);
    // A date range gets date bounds and any other range the number 1; the same value is both lower
    // and upper bound.
    const Variant bound = row.rangeType == ecrrtDates ? Variant::Date(46000) : Variant::I4(1);
    ASSERT_TRUE(engine_->DoBeginRead(row.dataType, bound, bound, row.rangeType, ecrrmNotResetting));
    std::size_t read = 0;
    // read counts the records read, and the loop stops at the number served, so a reader that
    // never reaches Eof cannot loop past them.
    for (; !engine_->Eof() && read < row.ids.size(); ++read) {
      std::function<HRESULT(VARIANT_BOOL*)> reader = fetching(row.dataType);
      // A record of a mixed report needs its kind read before its reader.
      if (!reader) reader = byKind[NextKind()];
      ASSERT_TRUE(Ok(reader)) << row.ids[read] << ": " << engine_->LastErrorMessage();
    }
    EXPECT_EQ(read, row.ids.size());
    EXPECT_TRUE(engine_->Eof());
    // The transfer is confirmed once the end of data is reached.
    EXPECT_TRUE(engine_->DoConfirmRead());
  }
}

// ---------------------------------------------------------------- quantities and bad input

// Receipt items whose fields are plain texts, wide enough for any value.
const char* const kTextItem =
    "1;Code;String;13;;;0;\n2;Name;String;18;;;0;\n3;TaxRateName;String;1;;;0;\n"
    "4;QuantityPrecision;String;12;;;0;\n5;Quantity;String;24;;;0;\n6;Price;String;24;;;0;\n"
    "7;Value;String;24;;;0;\n";

TEST_F(ReportReadersTest, QuantitiesAreScaledByTheirPrecision) {
  struct Row {
    const char* precision;
    const char* quantity;
    double expected;
  };
  const Row rows[] = {
      {"3", "1500", 1.5},
      {"2", "250", 2.5},
      {"0", "250", 250},
      {"-1", "250", 250},  // no scaling at or below 0
      {"1", "3", 0.3},     // one division: 0.3, not 3 * 0.1 in doubles
      {"3", "-2500", -2.5},
      {" 2 ", " 125 ", 1.25},  // numeric texts are trimmed
      // A corrupt precision past the range of doubles gives 0 at once.
      {"2147483647", "7", 0},
      {"2147483647", "-1e300", 0},
  };
  // O1 gets all-text fields, so precision and quantity texts such as " 2 " or "-1e300" reach the
  // conversion as written.
  Open(LibraryText({{"O1;", kTextItem}}));
  std::vector<Record> records;
  // Fields 4 and 5 carry precision and quantity, and price and value are "1". The records are
  // served in row order and read back in the same order.
  for (const Row& row : rows) records.push_back({"O1", {"C", "N", "A", row.precision, row.quantity, "1", "1"}});
  Read(ecrdtReceiptReport, "O", records);
  auto item = Create<IQAVECRReceiptItem>(CLSID_QAVECRReceiptItem);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.precision) + " " + row.quantity);
    ASSERT_EQ(NextKind(), ecrnrReceiptItem);
    // The read must finish within a second, so a precision of 2147483647 cannot cost a step per
    // decimal place.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Ok([&](VARIANT_BOOL* r) { return e()->ReadReceiptItem(item.Get(), r); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    double quantity = -99;
    item->get_Quantity(&quantity);
    EXPECT_EQ(quantity, row.expected);
  }
  // In doubles 3 * 0.1 is 0.30000000000000004, so the row expecting 0.3 fails if the quantity is
  // multiplied by 0.1 per place.
  EXPECT_NE(0.3, 3 * 0.1) << "the row for precision 1 tells the two apart";
}

// The raw digits with a decimal point put PRECISION places from the right: the
// exact value the register means.
std::string DecimalText(std::string raw, int precision) {
  // The sign is taken off first and put back at the end, so the zero padding and the point go into
  // the digits only.
  const bool negative = raw[0] == '-';
  if (negative) raw.erase(0, 1);
  if (precision > 0) {
    // Too few digits get leading zeros. For "7" at precision 3, 3 - 1 + 1 = 3 zeros give "0007",
    // and the point three places from the right gives "0.007". A precision of 0 or less leaves the
    // digits unchanged.
    if (raw.size() <= static_cast<std::size_t>(precision)) raw.insert(0, precision - raw.size() + 1, '0');
    raw.insert(raw.size() - precision, ".");
  }
  return (negative ? "-" : "") + raw;
}

// A scaled quantity is the double nearest the exact decimal value, so a host
// that multiplies it back by the power of ten gets the raw value: 1106 grams
// read as 1.106 kg store 1106 grams again, also when the product is truncated.
TEST_F(ReportReadersTest, ScaledQuantitiesAreTheNearestDoubleToTheExactDecimal) {
  // Small and large raws, negatives and values beyond 32 bits, each paired with precisions 0 to 4:
  // 135 records in all.
  const char* const raws[] = {"1",    "3",     "7",     "11",     "33",      "99",      "101",
                              "170",  "333",   "999",   "1001",   "1106",    "1234",    "2049",
                              "4097", "9999",  "12345", "65537",  "99999",   "123456",  "999999",
                              "-3",   "-1106", "-170",  "1234567", "2147483647", "123456789012"};
  struct Row {
    std::string raw;
    int precision;
  };
  std::vector<Row> rows;
  for (const char* raw : raws)
    for (int precision = 0; precision <= 4; ++precision) rows.push_back({raw, precision});
  Open(LibraryText({{"O1;", kTextItem}}));
  std::vector<Record> records;
  for (const Row& row : rows)
    records.push_back({"O1", {"C", "N", "A", std::to_string(row.precision), row.raw, "1", "1"}});
  Read(ecrdtReceiptReport, "O", records);
  auto item = Create<IQAVECRReceiptItem>(CLSID_QAVECRReceiptItem);
  for (const Row& row : rows) {
    const std::string exact = DecimalText(row.raw, row.precision);
    SCOPED_TRACE(row.raw + " at " + std::to_string(row.precision) + " = " + exact);
    ASSERT_EQ(NextKind(), ecrnrReceiptItem);
    ASSERT_TRUE(Ok([&](VARIANT_BOOL* r) { return e()->ReadReceiptItem(item.Get(), r); }));
    double quantity = -99;
    item->get_Quantity(&quantity);
    // strtod on the exact decimal text gives the nearest double, so the reader must land on that
    // same double.
    EXPECT_EQ(quantity, std::strtod(exact.c_str(), nullptr));
    // Multiplying back by the power of ten and rounding recovers the raw integer; 1.106 times 1000
    // rounds to 1106.
    EXPECT_EQ(std::llround(quantity * std::pow(10.0, row.precision)), std::stoll(row.raw));
    if (row.raw == "1106" && row.precision == 3) {
      EXPECT_EQ(quantity, 1.106);
      // Even truncation gives 1106 here, because the scaled value is the nearest double and not
      // one just below it.
      EXPECT_EQ(static_cast<int>(quantity * 1000), 1106);
    }
  }
}

TEST_F(ReportReadersTest, BadFieldsFailTheMemberWithADescription) {
  struct Row {
    Fields fields;
    const char* fieldName;  // the field the description names; "" when the read succeeds
  };
  const Row rows[] = {
      {{"C", "N", "A", "2", "abc", "1", "1"}, "Field 5"},                       // a quantity that is no number
      {{"C", "N", "A", "x", "1", "1", "1"}, "Field 4"},                         // a precision that is no number
      {{"C", "N", "A", "99999999999", "1", "1", "1"}, "Field 4"},               // beyond 32 bits
      {{"C", "N", "A", "0", "1", "99999999999999999999", "1"}, "Field 6"},      // beyond currency
      {{"C", "N", "A", "0", "1", "-12.34", "-99999.99"}, ""},                   // negative values are kept
  };
  Open(LibraryText({{"O1;", kTextItem}}));
  std::vector<Record> records;
  for (const Row& row : rows) records.push_back({"O1", row.fields});
  Read(ecrdtReceiptReport, "O", records);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fieldName);
    // A fresh item per row, so the code checked after a failure is the one this read stored.
    auto item = Create<IQAVECRReceiptItem>(CLSID_QAVECRReceiptItem);
    ASSERT_EQ(NextKind(), ecrnrReceiptItem);
    // The code from before the read; a conversion failure must leave it unchanged and report only
    // through the COM error description.
    const LONG codeBefore = engine_->LastErrorCode();
    auto [hr, ok] = Run([&](VARIANT_BOOL* r) { return e()->ReadReceiptItem(item.Get(), r); });
    const std::string description = WideToUtf8(TakeErrorDescription());
    // The row with an empty field name is the one that must succeed.
    if (*row.fieldName == 0) {
      ASSERT_EQ(hr, S_OK) << description;
      CY price{}, value{};
      item->get_Price(&price);
      item->get_Value(&value);
      // "-12.34" gives -123400 and "-99999.99" gives -999999900; the sign is kept.
      EXPECT_EQ(price.int64, -123400);
      EXPECT_EQ(value.int64, -999999900);
      continue;
    }
    EXPECT_TRUE(FAILED(hr));
    EXPECT_FALSE(ok);
    EXPECT_NE(description.find(row.fieldName), std::string::npos) << description;
    // The description also names the packet id in quotes.
    EXPECT_NE(description.find("\"O1\""), std::string::npos) << description;
    EXPECT_EQ(engine_->LastErrorCode(), codeBefore);
    // What came before the failing field is stored.
    EXPECT_EQ(TextOf([&](BSTR* b) { return item->get_Code(b); }).substr(0, 1), "C");
  }
}

TEST_F(ReportReadersTest, MissingFieldsReadAsEmptyAndExtraFieldsAreIgnored) {
  // The cash report's packet with three fields; the sale record's with two
  // more than the layout reads.
  const std::string library =
      LibraryText({{"R;", "1;Cash;Currency;12;0;;66;\n2;Cheque;Currency;12;0;;66;\n3;CreditCard;Currency;12;0;;66;\n"},
                   {"O0;", "1;Code;String;13;;;0;\n"}});
  Open(library);
  Read(ecrdtCashReport, "R", {{"R", {"1.00", "2.00", "3.00"}}});
  auto report = Create<IQAVECRCashReport>(CLSID_QAVECRCashReport);
  ASSERT_TRUE(Ok([&](VARIANT_BOOL* r) { return e()->ReadCashReport(report.Get(), r); }));
  ComPtr<IQAVECRAmounts> amounts;
  report->get_Amounts(amounts.Out());
  const Amounts a = AmountsOf(amounts.Get());
  // The five absent amount fields are still added, each with 0.
  ASSERT_EQ(a.size(), 8u) << "amounts of 0 are still added";
  EXPECT_EQ(a[2], (std::pair<LONG, LONGLONG>{ecratCreditCard, 30000}));
  EXPECT_EQ(a[3], (std::pair<LONG, LONGLONG>{ecratCredit, 0}));

  // O0 serves only its code, so the name, quantity and later fields are absent.
  Read(ecrdtReceiptReport, "O", {{"O0", {"K"}}});
  auto item = Create<IQAVECRReceiptItem>(CLSID_QAVECRReceiptItem);
  Bstr name(u"x");
  item->put_Name(name.Get());
  item->put_Quantity(5);
  ASSERT_EQ(NextKind(), ecrnrReceiptItem);
  ASSERT_TRUE(Ok([&](VARIANT_BOOL* r) { return e()->ReadReceiptItem(item.Get(), r); }));
  double quantity = -1;
  item->get_Quantity(&quantity);
  // The preset quantity 5 is replaced by 0: an absent field reads as empty text and converts to 0.
  EXPECT_EQ(quantity, 0);
  EXPECT_EQ(TextOf([&](BSTR* b) { return item->get_Name(b); }), "") << "a missing text field is empty";
  LONG type = -2;
  item->get_ItemType(&type);
  // A record "0" reads as a department sale item.
  EXPECT_EQ(type, ecritDepartmentSale);
}

TEST_F(ReportReadersTest, NullFieldsAndDatesThatAreNoDatesFailTheMember) {
  // The daily sale record with its reset flag as a date field, so that the
  // flag can read Null.
  std::string flagAsDate = "1;Date;Date;8;;;0;\n2;Time;Time;4;;;0;\n3;Number;Integer;4;0;;16;\n";
  // Fields 4 to 14 get integer definitions named F4 to F14, so the date-typed flag is field 15,
  // the field the row expects named.
  for (int f = 4; f <= 14; ++f) flagAsDate += std::to_string(f) + ";F" + std::to_string(f) + ";Integer;6;0;;16;\n";
  flagAsDate += "15;ResetOccurred;Date;8;;;0;\n16;LastReceipt;Integer;6;0;;16;\n";
  using Reader = std::function<HRESULT(IQAVECR*, VARIANT_BOOL*)>;
  struct Row {
    const char* why;
    std::string library;
    LONG dataType;
    Record record;
    Reader reader;
    const char* field;  // the field the description names
  };
  // Creates a fresh sale record for each call; only the result and the description are checked,
  // not the record.
  const Reader saleRec = [](IQAVECR* e, VARIANT_BOOL* r) {
    return e->ReadSaleRec(Create<IQAVECRSaleRec>(CLSID_QAVECRSaleRec).Get(), r);
  };
  const Row rows[] = {
      {"a date whose digits are blank reads Null", "", ecrdtDailyReport, {"W1", {"", "10:00", "3"}}, saleRec,
       "Field 1"},
      {"a flag that reads Null", LibraryText({{"W1;", flagAsDate}}), ecrdtDailyReport,
       {"W1", {"2026-12-08", "10:00", "3", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "", "0"}}, saleRec,
       "Field 15"},
      {"a date text that is no date",
       LibraryText({{"O4;", "1;ItemsCount;Integer;4;0;;16;\n2;ReceiptNumber;Integer;6;0;;16;\n3;Date;String;8;;;0;\n"}}),
       ecrdtReceiptReport, {"O4", {"3", "77", "20261399"}},
       [](IQAVECR* e, VARIANT_BOOL* r) {
         return e->ReadReceiptSummary(Create<IQAVECRReceiptSummary>(CLSID_QAVECRReceiptSummary).Get(), r);
       },
       "Field 3"},
  };
  // Each row needs its own library, so the previous simulator and engine are torn down and opened
  // again.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    TearDown();
    Open(row.library);
    // The start id is the first character of the record id, "W" or "O".
    Read(row.dataType, row.record.id.substr(0, 1), {row.record});
    LONG kind = -2;
    ASSERT_TRUE(engine_->DoReadNextRecordType(kind)) << engine_->LastErrorMessage();
    const LONG codeBefore = engine_->LastErrorCode();
    auto [hr, ok] = Run([&](VARIANT_BOOL* r) { return row.reader(e(), r); });
    const std::string description = WideToUtf8(TakeErrorDescription());
    EXPECT_TRUE(FAILED(hr));
    EXPECT_FALSE(ok);
    EXPECT_NE(description.find(row.field), std::string::npos) << description;
    EXPECT_EQ(engine_->LastErrorCode(), codeBefore) << "a failing conversion stores no code";
  }
}

TEST_F(ReportReadersTest, FieldsBeforeAFailingOneAreStored) {
  // The date is defined as a String field so that a text that is no date reaches the date
  // conversion.
  Open(LibraryText({{"O4;", "1;ItemsCount;Integer;4;0;;16;\n2;ReceiptNumber;Integer;6;0;;16;\n3;Date;String;8;;;0;\n"}}));
  Read(ecrdtReceiptReport, "O", {{"O4", {"3", "77", "20261399"}}});
  auto summary = Create<IQAVECRReceiptSummary>(CLSID_QAVECRReceiptSummary);
  ASSERT_EQ(NextKind(), ecrnrReceiptSummary);
  auto [hr, ok] = Run([&](VARIANT_BOOL* r) { return e()->ReadReceiptSummary(summary.Get(), r); });
  // The pending error description is taken and dropped.
  TakeErrorDescription();
  EXPECT_TRUE(FAILED(hr));
  EXPECT_FALSE(ok);
  LONG items = -2, receipt = -2;
  DATE date = 0;
  summary->get_ItemsCount(&items);
  summary->get_ReceiptNumber(&receipt);
  summary->get_Date(&date);
  // Fields 1 and 2 were stored before field 3 failed, and the date keeps -1.0.
  EXPECT_EQ(items, 3);
  EXPECT_EQ(receipt, 77);
  EXPECT_EQ(date, -1.0);
}

TEST_F(ReportReadersTest, ADataTypeWithoutALayoutGivesUnknownDataType) {
  Open();
  // A fetching reader consumes its packet and empties its lists first.
  Read(ecrdtCashierSale, "S", {{"S", {"K1", "1.00"}}, {"S", {"K2", "1.00"}}});
  auto report = Create<IQAVECRCashReport>(CLSID_QAVECRCashReport);
  ComPtr<IQAVECRAmounts> amounts;
  report->get_Amounts(amounts.Out());
  VARIANT_BOOL ignored;
  // A preset amount shows that the list is emptied even though the read then fails.
  amounts->Add(ecratCash, CY{1}, nullptr, nullptr, &ignored);
  // The cash report reader has no layout for cashier sale data: it returns S_OK with FALSE and
  // sets ecrecUnknownDataType.
  EXPECT_FALSE(Ok([&](VARIANT_BOOL* r) { return e()->ReadCashReport(report.Get(), r); }));
  EXPECT_EQ(engine_->LastErrorCode(), ecrecUnknownDataType);
  EXPECT_EQ(engine_->LastErrorMessage(), Utf8ToAnsi("Nieznany typ danych..."));
  EXPECT_TRUE(AmountsOf(amounts.Get()).empty());
  auto plu = Create<IQAVECRPLUSaleRec>(CLSID_QAVECRPLUSaleRec);
  // The article reader has no layout for cashier sale data either, and it consumes the second
  // packet.
  EXPECT_FALSE(Ok([&](VARIANT_BOOL* r) { return e()->ReadPLUSaleRec(plu.Get(), r); }));
  EXPECT_EQ(engine_->LastErrorCode(), ecrecUnknownDataType);
  EXPECT_TRUE(engine_->Eof()) << "both packets were consumed";
  // The code stays empty, so the failing reader wrote nothing into the record.
  EXPECT_EQ(TextOf([&](BSTR* b) { return plu->get_Code(b); }), "");

  // A record-kind reader with a layout list touches nothing.
  Read(ecrdtDailyReport, "W", {{"W1", {}}});
  ASSERT_EQ(NextKind(), ecrnrSaleRec);
  auto item = Create<IQAVECRReceiptItem>(CLSID_QAVECRReceiptItem);
  auto summary = Create<IQAVECRReceiptSummary>(CLSID_QAVECRReceiptSummary);
  ComPtr<IQAVECRAmounts> paid;
  summary->get_Amounts(paid.Out());
  paid->Add(ecratCash, CY{1}, nullptr, nullptr, &ignored);
  // The receipt readers reject a daily report with the same code.
  EXPECT_FALSE(Ok([&](VARIANT_BOOL* r) { return e()->ReadReceiptItem(item.Get(), r); }));
  EXPECT_EQ(engine_->LastErrorCode(), ecrecUnknownDataType);
  EXPECT_FALSE(Ok([&](VARIANT_BOOL* r) { return e()->ReadReceiptSummary(summary.Get(), r); }));
  EXPECT_EQ(engine_->LastErrorCode(), ecrecUnknownDataType);
  LONG type = -2;
  item->get_ItemType(&type);
  // The item type stays -1 and the preset paid amount stays, so neither reader changed its record.
  EXPECT_EQ(type, -1);
  EXPECT_EQ(AmountsOf(paid.Get()).size(), 1u);
  // The discount card reader has no data type check.
  auto card = Create<IQAVECRReceiptDiscountCard>(CLSID_QAVECRReceiptDiscountCard);
  // The card reader runs on the current W1 packet and returns true.
  EXPECT_TRUE(Ok([&](VARIANT_BOOL* r) { return e()->ReadReceiptDiscountCard(card.Get(), r); }));
}

TEST_F(ReportReadersTest, AnUnknownRecordKindAndAFailedReadLeaveTheRecord) {
  // "5" names no record kind of a periodical report.
  Open(LibraryText({}, "Z5;PeriodicalOther;R;FrameRead2;\n{\n1;Text;String;4;;;0;\n}\n"));
  Read(ecrdtPeriodicalReport, "Z", {{"Z5", {"abcd"}}});
  LONG kind = -2;
  // DoReadNextRecordType fails, sets the kind to -1 and stores ecrecUnknownRecordType.
  EXPECT_FALSE(engine_->DoReadNextRecordType(kind));
  EXPECT_EQ(kind, -1);
  EXPECT_EQ(engine_->LastErrorCode(), ecrecUnknownRecordType);
  // After the end of data the register has no record: the fetching reader
  // fails with the device's code and the record is untouched.
  auto rec = Create<IQAVECRHourlyReportRec>(CLSID_QAVECRHourlyReportRec);
  EXPECT_FALSE(Ok([&](VARIANT_BOOL* r) { return e()->ReadHourlyReportRec(rec.Get(), r); }));
  // The code stored is the protocol's qzlvpeNoData.
  EXPECT_EQ(engine_->LastErrorCode(), qzlvpeNoData);
  LONG hour = -2;
  rec->get_Hour(&hour);
  // The hour keeps -1, so the failed read wrote nothing.
  EXPECT_EQ(hour, -1);
}

TEST_F(ReportReadersTest, NoRecordObjectOrNoPacketFailsWithoutACrash) {
  // A new engine that is never connected; Open is not called, so sim_ stays empty and TearDown
  // skips Stop.
  engine_ = std::make_unique<TQAVECRObj>();
  using Member = std::function<HRESULT(VARIANT_BOOL*)>;
  const std::pair<const char*, Member> members[] = {
      {"ReadCashReport", [&](VARIANT_BOOL* r) { return e()->ReadCashReport(nullptr, r); }},
      {"ReadCashierSaleRec", [&](VARIANT_BOOL* r) { return e()->ReadCashierSaleRec(nullptr, r); }},
      {"ReadPLUSaleRec", [&](VARIANT_BOOL* r) { return e()->ReadPLUSaleRec(nullptr, r); }},
      {"ReadSaleRec", [&](VARIANT_BOOL* r) { return e()->ReadSaleRec(nullptr, r); }},
      {"ReadResetRec", [&](VARIANT_BOOL* r) { return e()->ReadResetRec(nullptr, r); }},
      {"ReadTaxChangeRec", [&](VARIANT_BOOL* r) { return e()->ReadTaxChangeRec(nullptr, r); }},
      {"ReadSaleSummaryRec", [&](VARIANT_BOOL* r) { return e()->ReadSaleSummaryRec(nullptr, r); }},
      {"ReadSummaryReport", [&](VARIANT_BOOL* r) { return e()->ReadSummaryReport(nullptr, r); }},
      {"ReadReceiptItem", [&](VARIANT_BOOL* r) { return e()->ReadReceiptItem(nullptr, r); }},
      {"ReadReceiptSummary", [&](VARIANT_BOOL* r) { return e()->ReadReceiptSummary(nullptr, r); }},
      {"ReadReceiptDiscountCard", [&](VARIANT_BOOL* r) { return e()->ReadReceiptDiscountCard(nullptr, r); }},
      {"ReadHourlyReportRec", [&](VARIANT_BOOL* r) { return e()->ReadHourlyReportRec(nullptr, r); }},
  };
  for (const auto& [name, member] : members) {
    // ok starts true, so the check shows each member sets it false when it returns E_POINTER.
    VARIANT_BOOL ok = VARIANT_TRUE;
    EXPECT_EQ(member(&ok), E_POINTER) << name;
    EXPECT_EQ(ok, VARIANT_FALSE) << name;
  }
  // Before any transfer there is no current packet to parse.
  auto card = Create<IQAVECRReceiptDiscountCard>(CLSID_QAVECRReceiptDiscountCard);
  // A real record object, but no transfer has run, so the reader finds no packet and fails with a
  // description.
  auto [hr, ok] = Run([&](VARIANT_BOOL* r) { return e()->ReadReceiptDiscountCard(card.Get(), r); });
  EXPECT_TRUE(FAILED(hr));
  EXPECT_FALSE(ok);
  EXPECT_NE(WideToUtf8(TakeErrorDescription()).find("no current packet"), std::string::npos);
}

}  // namespace
}  // namespace corvatin
