// The control driven through IDispatch against a register whose answers do not
// come as asked: an acknowledgement that comes late or twice, a record that
// comes late, a register that trickles, and records of another data type.
// Every result the host gets is the register's answer to that very request,
// with KeepConnection on and off; a reception ends within the bound that its
// settings give; a record of another kind fails the read and leaves the host's
// record as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <set>
#include <vector>

#include "corvatin/control/CorvatinServer.h"
#include "platform/com/ansi.h"
#include "tests/corvatin/control/DispatchCalls.h"
#include "tests/corvatin/control/ECRSimulator.h"
#include "zelvani/devices/QAVZLVComDevice.h"
#include "zelvani/model/ZelvaniServer.h"

namespace corvatin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Delivery = ECRSimulator::Delivery;
using Fields = ECRSimulator::Fields;

constexpr const char* kPort = "COM6";
// The control's time-outs around a packet: a register that answers after
// this has answered late.
constexpr auto kPacketTimeout = std::chrono::milliseconds(zelvani::TQAVZLVComDevice::kPacketReadTimeout);
constexpr auto kLate = kPacketTimeout + 500ms;

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// A record object of the control, as IDispatch.
ComPtr<IDispatch> Make(const CLSID& clsid) {
  ComPtr<IDispatch> object;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IDispatch::Iid, object.OutVoid()), S_OK);
  return object;
}

bool IsText(const Fields* record, const char* text) {
  return record && !record->empty() && Trimmed(record->front()) == text;
}

class AnswerPairingE2ETest : public ::testing::Test {
 protected:
  void SetUp() override { sim_.emplace(kPort); }
  void TearDown() override {
    sim_->Stop();
    ecr_ = nullptr;
    sim_.reset();
  }
  ECRSimulator& sim() { return *sim_; }

  // The control on the register's port with the default library, created by
  // its class identifier and reached only through IDispatch.
  IDispatch* Control(bool keepConnection) {
    EXPECT_EQ(CoCreateInstance(CLSID_QAVECR, nullptr, CLSCTX_INPROC_SERVER, IDispatch::Iid, ecr_.OutVoid()), S_OK);
    Script::Put(ecr_.Get(), "PacketLibraryFile", Variant::Ansi(""));
    ComPtr<IDispatch> options = Script::Object(Script::Get(ecr_.Get(), "CommOptions"));
    Script::Put(options.Get(), "Port", Variant::Ansi(kPort));
    Script::Put(options.Get(), "FlowControl", Variant::I4(ecrfcNone));
    Script::Put(options.Get(), "TimeOut", Variant::I4(1000));
    Script::Put(ecr_.Get(), "KeepConnection", Variant::Bool(keepConnection));
    return ecr_.Get();
  }
  // The register served and the control connected to it.
  bool Connected(bool keepConnection) {
    sim().Serve();
    sim().Start();
    Control(keepConnection);
    return Call("Connect");
  }
  // A new register and control, for the next round of a test.
  void Restart() {
    TearDown();
    SetUp();
  }
  bool Call(const char* member, std::vector<Variant> args = {}) {
    return Script::True(Script::Call(ecr_.Get(), member, std::move(args)));
  }
  LONG Code() { return Script::Get(ecr_.Get(), "LastErrorCode").As(VT_I4).lVal; }
  std::string Message() { return BstrToAnsi(Script::Get(ecr_.Get(), "LastErrorMessage").As(VT_BSTR).bstrVal); }
  bool Eof() { return Script::True(Script::Get(ecr_.Get(), "EOF")); }
  bool BeginRead(LONG dataType, LONG rangeType = ecrrtNone) {
    return Call("BeginRead", {Variant::I4(dataType), Variant(), Variant(), Variant::I4(rangeType),
                              Variant::I4(ecrrmNotResetting)});
  }
  // ReadText into TEXT; its result.
  bool ReadText(std::string& text) {
    BSTR line = nullptr;
    Variant ref;
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstrVal = &line;
    const bool read = Call("ReadText", {ref});
    ref.vt = VT_EMPTY;  // the string is ours, not the argument's
    text = Trimmed(BstrToAnsi(line));
    SysFreeString(line);
    return read;
  }
  bool ReadNextRecordType(LONG& kind) {
    kind = -2;
    Variant ref;
    ref.vt = VT_BYREF | VT_I4;
    ref.plVal = &kind;
    const bool read = Call("ReadNextRecordType", {ref});
    ref.vt = VT_EMPTY;
    return read;
  }
  // The distinct first fields of the records that the register stored.
  std::set<std::string> StoredTexts() {
    std::set<std::string> texts;
    for (const ECRSimulator::Record& r : sim().Stored()) texts.insert(Trimmed(r.fields.at(0)));
    return texts;
  }

  zelvani::ScopedTestRegistry registry_;
  ScopedSystemDirectory system_;
  std::optional<ECRSimulator> sim_;
  ComPtr<IDispatch> ecr_;
};

// ---------------------------------------------------------------- late and repeated answers

TEST_F(AnswerPairingE2ETest, ALateAcknowledgementCountsForItsOwnRecordOnly) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "KeepConnection" : "port reopened");
    Restart();
    // Line 1 is acknowledged after the time-out, once; line 3 is refused.
    std::atomic<bool> lateSent{false};
    sim().SetDelivery([&](char, const Fields* record) {
      Delivery d;
      if (IsText(record, "Line 1") && !lateSent.exchange(true)) d.delay = kLate;
      return d;
    });
    sim().RejectText("Line 3", "13");
    ASSERT_TRUE(Connected(keep));
    ASSERT_TRUE(Call("BeginWrite", {Variant::I4(ecrdtHeader)}));
    struct Outcome {
      bool ok;
      LONG code;
    };
    std::vector<Outcome> got;
    for (const char* line : {"Line 1", "Line 2", "Line 3", "Line 4"}) {
      const bool ok = Call("WriteText", {Variant::Ansi(line)});
      got.push_back({ok, Code()});
    }
    ASSERT_EQ(got.size(), 4u);
    EXPECT_TRUE(got[0].ok);
    EXPECT_TRUE(got[1].ok);
    EXPECT_FALSE(got[2].ok);
    EXPECT_EQ(got[2].code, qzlvpeRejected);
    EXPECT_TRUE(got[3].ok) << got[3].code;
    EXPECT_TRUE(Call("Disconnect"));
    EXPECT_EQ(StoredTexts(), (std::set<std::string>{"Line 1", "Line 2", "Line 4"}));
  }
}

TEST_F(AnswerPairingE2ETest, AnAnswerSentTwiceDoesNotAnswerADroppedRecord) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "KeepConnection" : "port reopened");
    Restart();
    // Line 1 is acknowledged twice; line 2 is dropped without a word once.
    std::atomic<bool> dropped{false};
    sim().SetDelivery([&](char, const Fields* record) {
      Delivery d;
      if (IsText(record, "Line 1")) d.copies = 2;
      if (IsText(record, "Line 2") && !dropped.exchange(true)) d.copies = 0;
      return d;
    });
    ASSERT_TRUE(Connected(keep));
    ASSERT_TRUE(Call("BeginWrite", {Variant::I4(ecrdtHeader)}));
    for (const char* line : {"Line 1", "Line 2", "Line 3"}) {
      EXPECT_TRUE(Call("WriteText", {Variant::Ansi(line)})) << line << ": " << Message();
      // What the host was told is what the register keeps.
      EXPECT_TRUE(StoredTexts().count(line)) << line;
    }
    EXPECT_TRUE(Call("Disconnect"));
  }
}

TEST_F(AnswerPairingE2ETest, ALateRecordIsReadOnceAndInItsPlace) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "KeepConnection" : "port reopened");
    Restart();
    sim().Offer("B", {{"B", {"Line 1"}}, {"B", {"Line 2"}}, {"B", {"Line 3"}}});
    std::atomic<bool> lateSent{false};
    sim().SetDelivery([&](char first, const Fields*) {
      Delivery d;
      if (first == ecr::kDc1[0] && !lateSent.exchange(true)) d.delay = kLate;
      return d;
    });
    ASSERT_TRUE(Connected(keep));
    ASSERT_TRUE(BeginRead(ecrdtHeader));
    std::vector<std::string> lines;
    for (int guard = 0; !Eof() && guard < 6; ++guard) {
      std::string line;
      ASSERT_TRUE(ReadText(line)) << Message();
      lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Line 1", "Line 2", "Line 3"}));
    EXPECT_TRUE(Call("ConfirmRead"));
    EXPECT_TRUE(Call("Disconnect"));
  }
}

// ---------------------------------------------------------------- the reception bound

// The bound that a host computes for the control's settings: the packet
// time-out plus twice the time that the default library's longest packet
// takes on the line at 9600 Bd with 8 data bits, no parity and one stop bit,
// plus the margin.
std::chrono::milliseconds ReceptionBound() {
  auto device = com::MakeObject<zelvani::TQAVZLVComDevice>();
  auto protocol = Create<IQAVZLVProtocol>(CLSID_QAVZLVProtocol);
  ComPtr<IQAVZLVPacketLibrary> library;
  protocol->get_PacketLibrary(library.Out());
  Bstr file = Bstr::Attach(AnsiToBstr(ECRSimulator::Library()));
  VARIANT_BOOL ok = VARIANT_FALSE;
  library->LoadFromFile(file.Get(), &ok);
  EXPECT_EQ(ok, VARIANT_TRUE);
  device->SetProtocol(protocol.Get());
  const long long bits = static_cast<long long>(device->LongestPacket()) * 10;
  const long long lineMs = (bits * 1000 + 9599) / 9600;
  return kPacketTimeout + std::chrono::milliseconds(2 * lineMs + zelvani::TQAVZLVComDevice::kReceptionMargin);
}

TEST_F(AnswerPairingE2ETest, ATricklingRegisterTimesOutWithinTheBound) {
  // One byte a second, each well within the packet time-out.
  sim().Offer("B", {{"B", {std::string(40, 'x')}}});
  sim().SetDelivery([&](char first, const Fields*) {
    Delivery d;
    if (first == ecr::kDc1[0]) d.perByte = 1000ms;
    return d;
  });
  ASSERT_TRUE(Connected(false));
  ASSERT_TRUE(BeginRead(ecrdtHeader));

  const std::chrono::milliseconds bound = ReceptionBound();
  const auto start = Clock::now();
  std::string line;
  EXPECT_FALSE(ReadText(line));
  const auto took = Clock::now() - start;
  EXPECT_EQ(Code(), qzlvpeTimeout);
  EXPECT_GE(took, bound - 100ms);
  EXPECT_LT(took, bound + 400ms) << "the bound was " << bound.count() << " ms";
}

TEST_F(AnswerPairingE2ETest, ARegisterAtTheLinesSpeedIsNotCut) {
  // The record at 9600 Bd, its first byte shortly before the packet time-out.
  sim().Offer("B", {{"B", {std::string(40, 'x')}}});
  sim().SetDelivery([&](char first, const Fields*) {
    Delivery d;
    if (first != ecr::kDc1[0]) return d;
    d.delay = kPacketTimeout - 300ms;
    d.perByte = 1ms;
    return d;
  });
  ASSERT_TRUE(Connected(false));
  ASSERT_TRUE(BeginRead(ecrdtHeader));
  std::string line;
  ASSERT_TRUE(ReadText(line)) << Message();
  EXPECT_EQ(line, std::string(40, 'x'));
}

// ---------------------------------------------------------------- records of another kind

TEST_F(AnswerPairingE2ETest, ARecordOfAnotherDataTypeFailsTheReadAndLeavesTheRecord) {
  ASSERT_TRUE(Connected(true));
  auto expectUnknown = [&](const char* what) {
    EXPECT_EQ(Code(), ecrecUnknownRecordType) << what;
    EXPECT_EQ(Message(), "Nieznany typ rekordu...") << what;
  };

  {
    SCOPED_TRACE("cash report answered with HALO");
    sim().Offer("R", {{"E", {"500.00", "600.00"}}});
    ASSERT_TRUE(BeginRead(ecrdtCashReport));
    ComPtr<IDispatch> report = Make(CLSID_QAVECRCashReport);
    ComPtr<IDispatch> amounts = Script::Object(Script::Get(report.Get(), "Amounts"));
    Script::Call(amounts.Get(), "Add", {Variant::I4(ecratTotal), Variant::Str(u"1"), Variant::Str(u""),
                                       Variant::Str(u"")});
    EXPECT_FALSE(Call("ReadCashReport", {Variant::Dispatch(report.Get())}));
    expectUnknown("ReadCashReport");
    EXPECT_EQ(Script::Get(amounts.Get(), "Count").As(VT_I4).lVal, 1);
  }
  {
    SCOPED_TRACE("articles answered with a department");
    sim().Offer("I", {{"H", {"1", "0007", "Pieczywo", "12.50", "A", "00000", "0"}}});
    ASSERT_TRUE(BeginRead(ecrdtPLU));
    ComPtr<IDispatch> plu = Make(CLSID_QAVECRPLU);
    Script::Put(plu.Get(), "Code", Variant::Str(u"1234"));
    Script::Put(plu.Get(), "Precision", Variant::I4(3));
    EXPECT_FALSE(Call("ReadPLU", {Variant::Dispatch(plu.Get())}));
    expectUnknown("ReadPLU");
    EXPECT_EQ(BstrToAnsi(Script::Get(plu.Get(), "Code").As(VT_BSTR).bstrVal), "1234");
    EXPECT_EQ(Script::Get(plu.Get(), "Precision").As(VT_I4).lVal, 3);
  }
  // The mixed reports: a record of another report, or of another layout, is
  // no record kind of theirs, and the reader of the kind takes nothing.
  struct Mixed {
    LONG dataType;
    LONG rangeType;
    const char* start;
    const char* foreign;
    const char* reader;
    const CLSID* record;
    const char* property;  // set before the read, the same after it
  };
  const Mixed mixed[] = {
      {ecrdtDailyReport, ecrrtNone, "W", "Z1", "ReadSaleRec", &CLSID_QAVECRSaleRec, "Number"},
      {ecrdtPeriodicalReport, ecrrtDates, "Y", "Z1", "ReadSaleRec", &CLSID_QAVECRSaleRec, "Number"},
      {ecrdtReceiptReport, ecrrtNone, "O", "k1", "ReadReceiptItem", &CLSID_QAVECRReceiptItem,
       "QuantityPrecision"},
  };
  for (const Mixed& m : mixed) {
    SCOPED_TRACE(m.foreign);
    sim().Offer(m.start, {{m.foreign, {}}});
    ASSERT_TRUE(BeginRead(m.dataType, m.rangeType));
    LONG kind = -2;
    EXPECT_FALSE(ReadNextRecordType(kind));
    EXPECT_EQ(kind, -1);
    expectUnknown("ReadNextRecordType");
    ComPtr<IDispatch> record = Make(*m.record);
    Script::Put(record.Get(), m.property, Variant::I4(77));
    EXPECT_FALSE(Call(m.reader, {Variant::Dispatch(record.Get())}));
    expectUnknown(m.reader);
    EXPECT_EQ(Script::Get(record.Get(), m.property).As(VT_I4).lVal, 77);
  }
}

TEST_F(AnswerPairingE2ETest, MixedReportsStillReadEveryRecordKindTheyHold) {
  ASSERT_TRUE(Connected(true));
  struct Mixed {
    LONG dataType;
    LONG rangeType;
    const char* start;
    std::vector<const char*> ids;
    std::vector<LONG> kinds;
  };
  const Mixed mixed[] = {
      {ecrdtDailyReport, ecrrtNone, "W", {"W1", "W2", "W3"}, {ecrnrSaleRec, ecrnrResetRec, ecrnrResetRec}},
      {ecrdtDailyReportEx, ecrrtNone, "w", {"w1", "w2", "w3"}, {ecrnrSaleRec, ecrnrResetRec, ecrnrResetRec}},
      {ecrdtPeriodicalReport,
       ecrrtNone,
       "Z",
       {"Z1", "Z2", "Z3", "Z4", "Z6"},
       {ecrnrSaleRec, ecrnrResetRec, ecrnrResetRec, ecrnrTaxChangeRec, ecrnrSaleSummaryRec}},
      {ecrdtPeriodicalReportEx,
       ecrrtDates,
       "y",
       {"y1", "y2", "y3", "y4", "y6"},
       {ecrnrSaleRec, ecrnrResetRec, ecrnrResetRec, ecrnrTaxChangeRec, ecrnrSaleSummaryRec}},
      {ecrdtReceiptReport,
       ecrrtNone,
       "O",
       {"O0", "O1", "O2", "O3", "O4", "O5"},
       {ecrnrReceiptItem, ecrnrReceiptItem, ecrnrReceiptItem, ecrnrReceiptItem, ecrnrReceiptSummary,
        ecrnrReceiptDiscountCard}},
      {ecrdtReceiptReportEx,
       ecrrtNone,
       "k",
       {"k0", "k1", "k2", "k3", "k4", "k5"},
       {ecrnrReceiptItem, ecrnrReceiptItem, ecrnrReceiptItem, ecrnrReceiptItem, ecrnrReceiptSummary,
        ecrnrReceiptDiscountCard}},
  };
  for (const Mixed& m : mixed) {
    SCOPED_TRACE(m.start);
    std::vector<ECRSimulator::Record> records;
    for (const char* id : m.ids) records.push_back({id, {}});
    sim().Offer(m.start, records);
    ASSERT_TRUE(BeginRead(m.dataType, m.rangeType));
    std::vector<LONG> kinds;
    for (std::size_t i = 0; i < m.ids.size(); ++i) {
      LONG kind = -2;
      EXPECT_TRUE(ReadNextRecordType(kind)) << m.ids[i] << ": " << Message();
      kinds.push_back(kind);
    }
    EXPECT_EQ(kinds, m.kinds);
    EXPECT_TRUE(Eof());
  }
}

}  // namespace
}  // namespace corvatin
