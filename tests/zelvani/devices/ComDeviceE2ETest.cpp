// The serial device end to end: a pseudo-terminal line to the register
// simulator, the device opening it as COM5 through its settings string. Line
// settings through the port's DCB, the open, close, write, read, ACK and NAK
// flows with their exact bytes, every ReadPacket outcome, repeated runs and the
// final time-out, the port time-outs around each flow, the multiplexers on the
// virtual modem lines, the report, and the mended faults: a refused port name,
// a multiplexer that cannot be switched, a line that never ends its packet.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/comm/comm.h"
#include "platform/comm/testing.h"
#include "tests/zelvani/devices/RegisterSimulator.h"
#include "zelvani/devices/CommunicationReport.h"
#include "zelvani/devices/QAVZLVComDevice.h"
#include "zelvani/model/TextHelpers.h"

namespace zelvani {
namespace {

using namespace std::chrono_literals;
using Fields = RegisterSimulator::Fields;
using Clock = std::chrono::steady_clock;

const Fields kCoffee{"COFFEE", "12.50", "A", "7"};
const Fields kAnna{"123.45", "42", "ANNA"};
constexpr int kShort = 300;  // ms: the port time-outs of these tests

// Records the port's read and write time-outs at every read.
class TRecordingDevice final : public TQAVZLVComDevice {
 public:
  // Records the port's read and write time-outs in effect at each read, then reads as the base
  // device does, so the vector gains one pair per read, in call order.
  BYTE ReadString(std::string& data, LONG count, const std::string& terminator) override {
    timeouts.emplace_back(CommPort().RdTimeout(), CommPort().WrTimeout());
    return TQAVZLVComDevice::ReadString(data, count, terminator);
  }
  // Counts the reads one flow run makes: the number of time-out pairs recorded during the run is
  // pushed once per run.
  LONG ExecuteFlow(LONG flowType, std::string& data) override {
    const std::size_t before = timeouts.size();
    const LONG r = TQAVZLVComDevice::ExecuteFlow(flowType, data);
    readsPerRun.push_back(timeouts.size() - before);
    return r;
  }
  std::vector<std::pair<int, int>> timeouts;
  std::vector<std::size_t> readsPerRun;
};

// Fetches the device's last error message as a wide string and returns it as UTF-8, so tests can
// compare it with literal texts.
std::string Text(IQAVZLVDevice* d) {
  Bstr m;
  d->get_LastErrorMessage(m.Out());
  return WideToUtf8(BstrView(m.Get()));
}

class ComDeviceE2ETest : public ::testing::Test {
 protected:
  // Each test starts with a simulator on the line named COM5, a protocol whose packet library is
  // loaded from the simulator's default file, and a recording device aimed at COM5 with the short
  // time-outs; connecting is left to each test.
  void SetUp() override {
    sim_.emplace("COM5");
    protocol_ = Create<IQAVZLVProtocol>(CLSID_QAVZLVProtocol);
    protocol_->get_PacketLibrary(library_.Out());
    VARIANT_BOOL ok = VARIANT_FALSE;
    Bstr file = Bstr::Attach(AnsiToBstr(RegisterSimulator::DefaultLibrary()));
    ASSERT_EQ(library_->LoadFromFile(file.Get(), &ok), S_OK);
    ASSERT_EQ(ok, VARIANT_TRUE);
    device_ = com::MakeObject<TRecordingDevice>();
    d().SetProtocol(protocol_.Get());
    d().SetPort("COM5");
    // Only the time-out is set here; tests that need other line settings replace the whole address
    // string and repeat Timeout in it.
    d().SetAddress("Timeout=" + std::to_string(kShort));
    d().SetPacketTimeouts(kShort, kShort);
  }
  void TearDown() override {
    sim_->Stop();
    device_ = nullptr;  // closes the port before the line goes
    sim_.reset();
  }
  RegisterSimulator& sim() { return *sim_; }

  TRecordingDevice& d() { return *device_.Get(); }
  // Each wrapper expects S_OK from the call and turns its VARIANT_BOOL result into a bool.
  bool Connect() {
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(device_->Connect(&ok), S_OK);
    return ok == VARIANT_TRUE;
  }
  bool Disconnect() {
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(device_->Disconnect(&ok), S_OK);
    return ok == VARIANT_TRUE;
  }
  bool ModeSwitch() {
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(device_->ModeSwitch(&ok), S_OK);
    return ok == VARIANT_TRUE;
  }
  // The write flow's first step, which sends the record, resets the port first.
  void ResetPortBeforeEachRecord() {
    ComPtr<IQAVZLVFlows> flows;
    library_->get_Flows(flows.Out());
    ComPtr<IQAVZLVFlow> write;
    flows->FindByFlowType(qzlvftSendPacket, write.Out());
    ComPtr<IQAVZLVFlowItems> items;
    write->get_FlowItems(items.Out());
    ComPtr<IQAVZLVFlowItem> send;
    Bstr first = Bstr::Attach(AnsiToBstr("1"));
    // The first item of the send flow has ID "1"; the ASSERT stops the test if the library has no
    // such item.
    items->FindFirstByID(first.Get(), send.Out());
    ASSERT_TRUE(send);
    send->put_Flags(qzlvffResetPortBeforeSend);
  }

  // Fields are filled in order with 1-based numbers, so fields[0] becomes field 1.
  ComPtr<IQAVZLVPacket> Packet(const char* id, const Fields& fields = {}) {
    ComPtr<IQAVZLVPacket> p;
    Bstr b = Bstr::Attach(AnsiToBstr(id));
    EXPECT_EQ(protocol_->CreatePacket(b.Get(), Variant(), 0, p.Out()), S_OK);
    for (std::size_t i = 0; i < fields.size(); ++i)
      p->put_FieldValues(Variant::I4(static_cast<LONG>(i + 1)), Variant::Ansi(fields[i]));
    return p;
  }
  LONG Write(IQAVZLVPacket* p) {
    LONG r = -1;
    EXPECT_EQ(device_->WritePacket(p, &r), S_OK);
    return r;
  }
  LONG Read(ComPtr<IQAVZLVPacket>& p) {
    // Each read gets a fresh "R" packet; the device may fill it as another type, as the article
    // read shows.
    p = Packet("R");
    LONG r = -1;
    EXPECT_EQ(device_->ReadPacket(p.Get(), &r), S_OK);
    return r;
  }
  std::string Field(IQAVZLVPacket* p, LONG i) {
    Variant v;
    p->get_FieldValues(Variant::I4(i), &v);
    return BstrToAnsi(v.As(VT_BSTR).bstrVal);
  }
  // The settings are read from the open port handle, so the test sees what the port was given.
  DCB LineSettings() {
    DCB dcb{};
    EXPECT_TRUE(GetCommState(d().CommPort().Handle(), &dcb));
    return dcb;
  }
  // Waits up to five seconds for the simulator's script to finish and prints the simulator's
  // report if it does not.
  void Done() { ASSERT_TRUE(sim().WaitDone(5s)) << sim().Report(); }

  ScopedTestRegistry registry_;
  // Optional so that TearDown and SetUp can rebuild the line inside a test, once per table row.
  std::optional<RegisterSimulator> sim_;

  ComPtr<IQAVZLVProtocol> protocol_;
  ComPtr<IQAVZLVPacketLibrary> library_;
  ComPtr<TRecordingDevice> device_;
};

TEST_F(ComDeviceE2ETest, ConnectSetsTheLineAndDisconnectClosesIt) {
  // ENQ answered by ACK at connect, EOT answered by ACK at disconnect.
  sim().Expect(reg::kEnq).Ack().Expect(reg::kEot).Ack();
  sim().Start();
  // The whole address is replaced, so Timeout is repeated to keep the short port time-out.
  d().SetAddress("Speed=19200;Parity=E;StopBits=2;DataBits=7;FlowControl=X;Timeout=" + std::to_string(kShort));
  ASSERT_TRUE(Connect());
  EXPECT_EQ(d().LastError(), 0);
  EXPECT_EQ(Text(device_.Get()), "Operacja zakończona poprawnie");
  const DCB dcb = LineSettings();
  EXPECT_EQ(dcb.BaudRate, CBR_19200);
  EXPECT_EQ(dcb.Parity, EVENPARITY);
  EXPECT_EQ(dcb.StopBits, TWOSTOPBITS);
  EXPECT_EQ(dcb.ByteSize, 7);
  EXPECT_EQ(DcbFlagWord(dcb), 769u);
  EXPECT_TRUE(Disconnect());
  EXPECT_FALSE(d().IsConnected());
  Done();
  EXPECT_EQ(sim().Received(), reg::kEnq + reg::kEot);
  EXPECT_TRUE(Disconnect()) << "closed: nothing to send";
  // Received still holds the same two bytes: the second disconnect sent no EOT.
  EXPECT_EQ(sim().Received(), reg::kEnq + reg::kEot);
}

TEST_F(ComDeviceE2ETest, WriteReadAckNakAndEveryReadOutcome) {
  sim().Expect(reg::kEnq).Ack()
      .ExpectPacket("I").Nak().ExpectPacket("I").Ack()
      .Expect(reg::kSwitchToRead).Ack()
      .SendPacket("R", kAnna).Expect(reg::kAck)
      .SendPacket("I", kCoffee)
      .BadChecksum("R", kAnna).Expect(reg::kNak)
      .Wait().EndOfData("R", kAnna)
      .NoData()
      .Expect(reg::kCloseRead).Ack();
  sim().Start();
  ASSERT_TRUE(Connect());
  auto article = Packet("I", kCoffee);
  ASSERT_EQ(Write(article.Get()), 0);
  EXPECT_EQ(d().Stats().PacketsSent(), 1);
  // One retransmission: the NAK made the device send the same record a second time.
  EXPECT_EQ(d().Stats().Retransmissions(), 1);
  ASSERT_TRUE(ModeSwitch());

  ComPtr<IQAVZLVPacket> p;
  const std::pair<LONG, const char*> outcomes[] = {
      {0, "Operacja zakończona poprawnie"},
      {0, "Operacja zakończona poprawnie"},  // an article: identified by the definitions after R
      {4, "Błąd sumy kontrolnej"},
      {16, "Nie ma więcej danych"},
      {17, "Brak danych"},
  };
  // The reads follow the script's order, so each expected result and text matches one step the
  // simulator sends.
  for (const auto& [result, text] : outcomes) {
    SCOPED_TRACE(result);
    if (result == 17) d().SetKeepConnection(true);  // no data closes the port unless kept
    EXPECT_EQ(Read(p), result);
    EXPECT_EQ(Text(device_.Get()), text);
    // The bad checksum is answered with NAK, which is the simulator's next expected byte.
    if (result == 4) device_->SendNAK();
    // PacketsReceived tells the two good reads apart: at 1 it is the R record, acknowledged here,
    // and at 2 it is the article.
    if (result == 0 && d().Stats().PacketsReceived() == 1) {
      device_->SendACK();
      EXPECT_EQ(Trim(Field(p.Get(), 3)), "ANNA");
    }
    if (result == 0 && d().Stats().PacketsReceived() == 2) {
      Bstr id;
      p->get_ID(id.Out());
      EXPECT_EQ(BstrToAnsi(id.Get()), "I");
      EXPECT_EQ(Trim(Field(p.Get(), 1)), "COFFEE");
    }
  }
  EXPECT_EQ(d().Stats().PacketsReceived(), 4);
  d().SetKeepConnection(false);
  EXPECT_TRUE(Disconnect());
  Done();
  const auto packets = sim().Packets();
  // Two records reached the simulator: the refused first send and its repeat.
  ASSERT_EQ(packets.size(), 2u);
  Fields got = packets[1].fields;
  got[0] = Trim(got[0]);
  // The price was given as 12.50 and arrives parsed as 12.5; the first field is trimmed before the
  // comparison.
  EXPECT_EQ(got, (Fields{"COFFEE", "12.5", "A", "7"}));
  EXPECT_EQ(d().LastPacketSent(), packets[1].wire);
  EXPECT_EQ(sim().Received(), reg::kEnq + packets[0].wire + packets[1].wire + reg::kSwitchToRead + reg::kAck +
                                 reg::kNak + reg::kCloseRead);
}

TEST_F(ComDeviceE2ETest, UnknownPacketsUndefinedFlowAndTheFinalTimeOut) {
  // A framed packet of a type the library does not define, followed by a four-character checksum.
  const std::string foreign = reg::kStx + "Zabc" + reg::kEtx + "0000";
  // After ENQ and ACK, the simulator sends the foreign packet and then expects four NAKs within
  // 3000 ms, one between each pair of the next read's five runs.
  sim().Expect(reg::kEnq).Ack().Send(foreign).Within(3000ms).Expect(reg::kNak + reg::kNak + reg::kNak + reg::kNak);
  sim().Start();
  ASSERT_TRUE(Connect());
  ComPtr<IQAVZLVPacket> p;
  EXPECT_EQ(Read(p), 1);
  EXPECT_EQ(Text(device_.Get()), "Odebrano pakiet nieznanego typu");
  // Nothing from the unknown packet is kept as the last packet received.
  EXPECT_EQ(d().LastPacketReceived(), "");

  // Nothing more comes: five runs, the port reopened and NAK sent between them.
  const auto start = Clock::now();
  EXPECT_EQ(Read(p), 33);
  EXPECT_EQ(Text(device_.Get()), "Operacja nie zakończyła się w przewidywanym czasie (timeout)");
  // Each of the five runs may take kShort plus 400 ms of slack, so with kShort at 300 the whole
  // read must end within 3500 ms.
  EXPECT_LT(Clock::now() - start, 5 * (kShort + 400) * 1ms);
  EXPECT_EQ(d().Stats().Retransmissions(), 4);
  Done();

  ComPtr<IQAVZLVFlows> flows;
  library_->get_Flows(flows.Out());
  ComPtr<IQAVZLVFlow> readFlow;
  flows->FindByFlowType(qzlvftReceivePacket, readFlow.Out());
  // With the receive flow's type changed to 99, the read returns 6 with its message instead of
  // running a flow.
  readFlow->put_FlowType(99);
  EXPECT_EQ(Read(p), 6);
  EXPECT_EQ(Text(device_.Get()), "Nie znaleziono definicji przepływu informacji");
}

TEST_F(ComDeviceE2ETest, ALineThatNeverEndsItsPacketIsCutAndRetried) {
  sim().Expect(reg::kEnq).Ack().Garbage(3 * TQAVZLVComDevice::kMinPacketCap).Never();
  sim().Start();
  ASSERT_TRUE(Connect());
  // Cleared after Connect so that the open flow's run is not counted.
  d().readsPerRun.clear();
  ComPtr<IQAVZLVPacket> p;
  EXPECT_EQ(Read(p), 33);
  // The first run reads one character for the first alternative, then the
  // packet up to the cap and one character past it.
  ASSERT_FALSE(d().readsPerRun.empty());
  EXPECT_EQ(d().readsPerRun[0], TQAVZLVComDevice::kMinPacketCap + 1);
  // Four retransmissions: the cut run is followed by four more, as on a silent line.
  EXPECT_EQ(d().Stats().Retransmissions(), 4);
}

TEST_F(ComDeviceE2ETest, PortTimeoutsAroundEachFlow) {
  // Each flow makes one read here: Connect's ENQ, the record, Disconnect's EOT and Listen's ENQ,
  // giving four recorded pairs.
  sim().Expect(reg::kEnq).Ack().ExpectPacket("I").Ack().Expect(reg::kEot).Ack().Expect(reg::kEnq).Ack();
  sim().Start();
  d().SetPacketTimeouts(TQAVZLVComDevice::kPacketReadTimeout, TQAVZLVComDevice::kPacketWriteTimeout);
  ASSERT_TRUE(Connect());
  Write(Packet("I", kCoffee).Get());
  EXPECT_TRUE(Disconnect());
  VARIANT_BOOL ok = VARIANT_FALSE;
  {
    // Saving is switched on before Listen and must be on again when Listen returns.
    SetReportSaving(true);
    ASSERT_EQ(device_->Listen(&ok), S_OK);
    EXPECT_TRUE(ReportSaving());
  }
  EXPECT_EQ(ok, VARIANT_TRUE);
  Done();
  // The pairs follow the flows in order: Connect, WritePacket, Disconnect, Listen. Only
  // Disconnect's read runs under the time-out set by Timeout in the address.
  EXPECT_EQ(d().timeouts, (std::vector<std::pair<int, int>>{
                              {10000, 10000}, {2000, 1000}, {kShort, kShort}, {500, 500}}));
  EXPECT_EQ(d().OpenReadTimeout(), -1);
  EXPECT_EQ(d().CommPort().RdTimeout(), kShort);
}

TEST_F(ComDeviceE2ETest, RefusedPortNamesFailAndOpenNothing) {
  // Only the first Connect and the disconnect made by the first SetPort reach the simulator.
  sim().Expect(reg::kEnq).Ack().Expect(reg::kEot).Ack().Never();
  sim().Start();
  ASSERT_TRUE(Connect());
  // Each name is refused with 69 without opening anything: COM0 and COM100 lie outside COM1 to
  // COM99, and the empty name and XYZ1 are not COM names.
  for (const char* name : {"COM0", "", "XYZ1", "COM100"}) {
    SCOPED_TRACE(name);
    d().SetPort(name);  // disconnects the open port first
    EXPECT_FALSE(Connect());
    EXPECT_EQ(d().LastError(), 69);
    EXPECT_EQ(Text(device_.Get()), "Urządzenie jest obecnie zajęte");
    EXPECT_FALSE(d().IsConnected());
  }
  EXPECT_EQ(sim().Received(), reg::kEnq + reg::kEot) << "COM5 was never opened again";
}

// A port that cannot be used says why in the communication report, when it is
// on; the result stays the device-busy code either way.
TEST_F(ComDeviceE2ETest, ARefusedPortSaysWhyInTheReport) {
  sim().Expect(reg::kEnq).Ack().Never();
  sim().Start();
  ASSERT_TRUE(Connect());  // COM5 is taken by this device
  // A plain file that will be mapped as COM8, so that opening it fails because it is not a
  // terminal.
  const std::string regular = (std::filesystem::temp_directory_path() / "comdevice-not-a-tty").string();
  std::ofstream(regular) << "x";
  // Adds a value under the SERIALCOMM key whose name is the device path and whose data is the port
  // name, which is where the COM98 row's text says a port name is looked up.
  auto map = [](const std::string& device, const std::string& port) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, device.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                   static_cast<DWORD>(port.size() + 1));
    RegCloseKey(key);
  };
  map("/nonexistent/tty", "COM9");
  map(regular, "COM8");
  const std::string serialComm = "HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM";
  struct Row {
    std::string port;
    std::string why;  // the line's text after "Port '<port>' refused: "
  } rows[] = {
      {"/dev/pts/0", "not a COM or LPT name (COM1 to COM99, LPT1 to LPT99)"},
      {"COM0", "not a COM or LPT name (COM1 to COM99, LPT1 to LPT99)"},
      {"COM98", "not mapped (no value with the data \"COM98\" under " + serialComm + ", and no device /dev/ttyS97)"},
      {"COM9", "mapped to /nonexistent/tty, which does not exist"},
      {"com8", "cannot be opened (" + regular + ": not a terminal)"},
      {"COM5", "cannot be opened (" + sim().SlavePath() + ": in use or not permitted)"},
  };
  // With the report on, each refused Connect must add exactly the Connect header and one refusal
  // line.
  library_->put_CreateReport(VARIANT_TRUE);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.port);
    if (r.port == "COM98" && std::filesystem::exists("/dev/ttyS97")) continue;  // the fallback device exists here
    // A second device for each row, so that device_ keeps COM5 open and the COM5 row finds it in
    // use.
    auto other = com::MakeObject<TQAVZLVComDevice>();
    other->SetProtocol(protocol_.Get());
    other->SetPort(r.port);
    // The list is emptied before each attempt so that only that attempt's lines are counted.
    ClearReportLines();
    VARIANT_BOOL ok = VARIANT_TRUE;
    EXPECT_EQ(other->Connect(&ok), S_OK);
    EXPECT_EQ(ok, VARIANT_FALSE);
    EXPECT_EQ(other->LastError(), 69);
    const std::vector<std::string> lines = ReportLines();
    ASSERT_EQ(lines.size(), 2u);
    // substr(15) drops the time stamp, since "[hh:mm:ss.mmm] " is 15 characters.
    EXPECT_EQ(lines[0].substr(15), "--- Connect ---");
    EXPECT_EQ(lines[1].substr(15), "Port '" + r.port + "' refused: " + r.why);
  }
  // With the report off, nothing is written.
  library_->put_CreateReport(VARIANT_FALSE);
  ClearReportLines();
  auto other = com::MakeObject<TQAVZLVComDevice>();
  other->SetProtocol(protocol_.Get());
  other->SetPort("/dev/pts/0");
  VARIANT_BOOL ok = VARIANT_TRUE;
  EXPECT_EQ(other->Connect(&ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_EQ(other->LastError(), 69);
  // With the report off, the refusal still gives 69 but adds no line.
  EXPECT_TRUE(ReportLines().empty());
  std::filesystem::remove(regular);
}

// A FALWI multiplexer on the virtual lines: each DTR pulse steps it to its next
// channel, whose number the status lines show (carrier 8, ring 4, DSR 2, CTS 1).
class FalwiMultiplexer {
 public:
  // thread_ is declared after stop_ and pulses_, so both atomics are initialized before Run reads
  // them. A negative stuckAt steps through the channels; zero or more holds the status at that
  // channel.
  explicit FalwiMultiplexer(long stuckAt = -1) : thread_([this, stuckAt] { Run(stuckAt); }) {}
  // Stops the loop and joins, so the thread ends before the members it uses go.
  ~FalwiMultiplexer() {
    stop_ = true;
    thread_.join();
  }
  // Read from the test thread while Run increments it, which is why the counter is atomic.
  int Pulses() const { return pulses_; }

 private:
  void Run(long stuckAt) {
    // Starts at channel 0, with all status lines off.
    comm::testing::SetModemStatus("COM5", 0);
    bool dtr = false, fell = false;
    std::chrono::steady_clock::time_point fellAt{};
    while (!stop_) {
      const bool now = comm::testing::GetOutputLines("COM5").dtr;
      // A falling edge: its time is kept to measure how long DTR stays low.
      if (dtr && !now) {
        fell = true;
        fellAt = std::chrono::steady_clock::now();
      }
      // A pulse: DTR down and up again. A pulse holds DTR down for
      // milliseconds; a drop that is over at once is the port setting its
      // lines up as it opens, no step.
      const bool pulse = fell && now && std::chrono::steady_clock::now() - fellAt >= 1ms;
      // Any high sample ends the drop, so each drop yields at most one pulse.
      if (now) fell = false;
      if (pulse) {
        // The channel follows the count taken before the increment. The first pulse shows (0 + 1)
        // % 16 = 1, the third shows 3 and the sixteenth shows 0 again.
        const long channel = stuckAt >= 0 ? stuckAt : (pulses_ + 1) % 16;
        ++pulses_;
        // For example, channel 3 sets DSR and CTS, and channel 5 sets ring and CTS.
        comm::testing::SetModemStatus("COM5", (channel & 8 ? MS_RLSD_ON : 0) | (channel & 4 ? MS_RING_ON : 0) |
                                                  (channel & 2 ? MS_DSR_ON : 0) | (channel & 1 ? MS_CTS_ON : 0));
      }
      dtr = now;
      // Sampling every 100 microseconds sees a low DTR about ten times within the millisecond a
      // pulse must last.
      std::this_thread::sleep_for(100us);
    }
  }
  std::atomic<bool> stop_{false};
  std::atomic<int> pulses_{0};
  std::thread thread_;
};

TEST_F(ComDeviceE2ETest, FalwiStepsToItsChannel) {
  sim().Expect(reg::kEnq).Ack();
  sim().Start();
  FalwiMultiplexer mux;
  // The name is given in lower case; MUXName later reads it back as FALWI.
  d().SetAddress("MUXName=falwi;MUXChannel=3");
  ASSERT_TRUE(Connect());
  // Three pulses show channels 1, 2 and 3 in turn.
  EXPECT_EQ(mux.Pulses(), 3);
  EXPECT_EQ(d().MUXName(), "FALWI");
  const auto lines = comm::testing::GetOutputLines("COM5");
  EXPECT_TRUE(lines.dtr && lines.rts);
  EXPECT_EQ(d().CommPort().DCBFlags(), 1 | 32 | 8192) << "handshake flags added";
  Done();
}

TEST_F(ComDeviceE2ETest, MultiplexerNotFoundFailsWithCantConnect) {
  sim().Never();
  sim().Start();
  // Stuck at channel 0, so channel 5 never shows.
  FalwiMultiplexer mux(0);
  d().SetAddress("MUXName=FALWI;MUXChannel=5");
  EXPECT_FALSE(Connect());
  // 32 tries, each followed by a pulse (a watcher starved for a whole pulse
  // may miss one).
  EXPECT_LE(mux.Pulses(), 32);
  EXPECT_GE(mux.Pulses(), 30);
  EXPECT_EQ(d().LastError(), 67);
  EXPECT_EQ(Text(device_.Get()), "Nie można nawiązać połączenia");
  EXPECT_FALSE(d().IsConnected());
  // The device gives up before the open flow, so the simulator received nothing.
  EXPECT_EQ(sim().Received(), "");
}

TEST_F(ComDeviceE2ETest, VeskaAndAsterMultiplexers) {
  struct Row {
    const char* settings;
    bool rts, dtr;
    TNVRDCBFlags flags;
    std::string control;
  } rows[] = {
      {"MUXName=VESKA;MUXChannel=1;FlowControl=H", true, false, 4125 & ~12, ""},
      {"MUXName=VESKA;MUXChannel=2;FlowControl=H", true, true, 4125 & ~12, ""},
      {"MUXName=VESKA;MUXChannel=3;FlowControl=H", false, false, 4125 & ~12, ""},
      {"MUXName=VESKA;MUXChannel=0", false, true, 1, ""},
      {"MUXName=Aster;MUXControlString=\x1b" "3", false, false, 1, "\x1b" "3"},
      {"RMUXName=ASTER;RMUXControlString=AB ", false, false, 1, "AB "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.settings);
    // Each row rebuilds the fixture with a new line and device, since the previous row left COM5
    // open; the fixture's own TearDown still runs after the loop.
    TearDown();
    SetUp();
    // The control string, when there is one, must arrive before the open flow's ENQ; for the VESKA
    // rows it is empty.
    sim().Expect(r.control + reg::kEnq).Ack();
    sim().Start();
    d().SetAddress(r.settings);
    ASSERT_TRUE(Connect());
    const auto lines = comm::testing::GetOutputLines("COM5");
    EXPECT_EQ(lines.rts, r.rts);
    EXPECT_EQ(lines.dtr, r.dtr);
    EXPECT_EQ(d().CommPort().DCBFlags(), r.flags);
    Done();
  }
}

TEST_F(ComDeviceE2ETest, ReportLinesAndTheFilesOfErrors) {
  std::string dir = (std::filesystem::temp_directory_path() / "comdevice-report-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so dir then names the new directory.
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  // Restores the current directory and removes the temporary one when the test ends, also when a
  // failed ASSERT returns early.
  struct Home {
    std::filesystem::path home = std::filesystem::current_path();
    std::string dir;
    ~Home() {
      ClearReportLines();
      std::filesystem::current_path(home);
      std::filesystem::remove_all(dir);
    }
  } restore{std::filesystem::current_path(), dir};
  // The report's files are written to the current directory, which is now the temporary one.
  std::filesystem::current_path(dir);
  library_->put_CreateReport(VARIANT_TRUE);
  ClearReportLines();
  // The simulator acknowledges the connect and the record, sends an R record and then answers
  // nothing, so the later mode switch times out.
  sim().Expect(reg::kEnq).Ack().ExpectPacket("I").Ack().SendPacket("R", kAnna).Never();
  sim().Start();
  ASSERT_TRUE(Connect());
  Write(Packet("I", kCoffee).Get());
  // The report lines without their 15-character time stamps.
  auto texts = [] {
    std::vector<std::string> t;
    for (const std::string& line : ReportLines()) t.push_back(line.substr(15));
    return t;
  };
  EXPECT_EQ(texts(), (std::vector<std::string>{"--- Connect ---", "PC-> '<ENQ>' : OK", "PC<- '<ACK>' : OK",
                                               "--- WritePacket ---",
                                               "PC-> '" + ControlCharsToText(sim().Packets()[0].wire) + "' : OK",
                                               "PC<- '<ACK>' : OK"}));
  ClearReportLines();
  // The same bytes the simulator sends for this record, used to count and check the lines.
  const std::string record = sim().Pack("R", kAnna);
  ComPtr<IQAVZLVPacket> p;
  EXPECT_EQ(Read(p), 0);
  // A line per character up to the end mark, one for the checksum after it.
  ASSERT_EQ(texts().size(), 1 + (record.size() - 4) + 1 + 1);
  // A 20-byte record, for example, gives 1 header, 16 character lines, 1 checksum line and 1
  // packet line: 19 lines in all.
  EXPECT_EQ(texts().front(), "--- ReadPacket ---");
  EXPECT_EQ(texts()[1], "PC<- '<STX>' : OK");
  EXPECT_EQ(texts().back(), "Packet: '" + ControlCharsToText(record) + "'");
  ClearReportLines();
  // Every failed read writes its line and saves what was collected.
  EXPECT_FALSE(ModeSwitch());
  // The failed switch leaves only the crash marker in the list; the lines it collected are found
  // in the saved files.
  EXPECT_EQ(texts(), std::vector<std::string>{"--- Crash ---"});
  std::string saved;
  // File names depend on the time, so every file in the directory is read.
  for (const auto& f : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(f.path(), std::ios::binary);
    saved.append(std::istreambuf_iterator<char>(in), {});
  }
  // Both the DLE R sent by the mode switch and the empty timed-out receive are among the saved
  // lines.
  EXPECT_NE(saved.find("] PC-> '<DLE>R' : OK\r\n"), std::string::npos);
  EXPECT_NE(saved.find("] PC<- '' : ERROR (LastErrorType = cetTimeout)\r\n"), std::string::npos);
}

TEST_F(ComDeviceE2ETest, KeepConnectionResetAndAbort) {
  // ENQ for Connect, EOT for the kept Disconnect, EOT and ENQ for the second Connect, and EOT for
  // Abort.
  sim().Expect(reg::kEnq).Ack().Expect(reg::kEot).Ack().Expect(reg::kEot).Ack().Expect(reg::kEnq).Ack()
      .Expect(reg::kEot).Ack();
  sim().Start();
  d().SetKeepConnection(true);
  ASSERT_TRUE(Connect());
  // The handle shows whether a later call reopened the port.
  const HANDLE h = d().CommPort().Handle();
  EXPECT_TRUE(Disconnect());
  EXPECT_TRUE(d().IsConnected()) << "kept open";
  ASSERT_TRUE(Connect());  // close flow of the kept port, then the open flow
  EXPECT_EQ(d().CommPort().Handle(), h);
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(device_->Reset(&ok), S_OK);
  EXPECT_EQ(d().CommPort().Handle(), h) << "a kept port is not reopened";
  d().SetKeepConnection(false);
  // With keeping switched off, Abort closes the port; its EOT is the last byte the script expects.
  ASSERT_EQ(device_->Abort(), S_OK);
  EXPECT_FALSE(d().IsConnected());
  Done();
}

TEST_F(ComDeviceE2ETest, ResetAndAFlaggedStepDiscardWhatArrivedAlsoOnAKeptPort) {
  // Four runs: the discard is done by Reset or by the flag on the send step, each with and without
  // KeepConnection.
  for (const bool byFlag : {false, true}) {
    for (const bool keep : {false, true}) {
      SCOPED_TRACE(std::string(byFlag ? "flagged step" : "Reset") + (keep ? ", KeepConnection" : ""));
      TearDown();
      SetUp();
      // An acknowledgement too many waits in the input when the record is sent.
      sim().Expect(reg::kEnq).Ack().Ack().ExpectPacket("I").Reject();
      sim().Start();
      d().SetKeepConnection(keep);
      ASSERT_TRUE(Connect());
      // Waits up to two seconds for the extra ACK to reach the input queue, then requires it to be
      // the only byte there.
      const auto until = Clock::now() + 2s;
      while (d().CommPort().InputQueued() == 0 && Clock::now() < until) std::this_thread::sleep_for(1ms);
      ASSERT_EQ(d().CommPort().InputQueued(), 1u);
      const HANDLE h = d().CommPort().Handle();
      if (byFlag) {
        // The flag makes the write flow reset the port itself just before sending the record.
        ResetPortBeforeEachRecord();
      } else {
        VARIANT_BOOL ok = VARIANT_FALSE;
        ASSERT_EQ(device_->Reset(&ok), S_OK);
        // Reset empties the input at once.
        EXPECT_EQ(d().CommPort().InputQueued(), 0u);
      }
      EXPECT_EQ(Write(Packet("I", kCoffee).Get()), qzlvpeRejected) << "the record's own answer";
      if (keep) {
        EXPECT_EQ(d().CommPort().Handle(), h) << "a kept port is not reopened";
      }
      Done();
    }
  }
}

TEST_F(ComDeviceE2ETest, AnAnswerStillOnItsWayIsDiscardedBeforeARequest) {
  // The open flow's acknowledgement comes twice, the second 5 ms after the
  // first: at 1200 Bd, within two characters' time.
  sim().Expect(reg::kEnq).Ack().Pause(5ms).Ack().ExpectPacket("I").Reject();
  sim().Start();
  // The discard runs just before the record is sent, where it must also catch the ACK still on the
  // line.
  ResetPortBeforeEachRecord();
  d().SetKeepConnection(true);
  // At 1200 Bd a 10-bit character takes about 8.3 ms, so the second ACK may still be arriving when
  // Connect returns.
  d().SetAddress("Speed=1200;Timeout=" + std::to_string(kShort));
  ASSERT_TRUE(Connect());
  EXPECT_EQ(Write(Packet("I", kCoffee).Get()), qzlvpeRejected) << "the record's own answer";
  Done();
}

TEST_F(ComDeviceE2ETest, AnAnswerThatComesAfterTheTimeOutIsNotTheRepeatsAnswer) {
  // The first acknowledgement comes after the time-out and the NAK that
  // follows it; the repeated record is refused.
  sim().Expect(reg::kEnq).Ack()
      .ExpectPacket("I").ReplyLate(std::chrono::milliseconds(kShort + 80), reg::kAck)
      .Expect(reg::kNak)
      .ExpectPacket("I").Reject();
  // The record is sent, the device times out after kShort and sends NAK, the ACK arrives 80 ms
  // later, and then the repeat is rejected.
  sim().Start();
  ASSERT_TRUE(Connect());
  // The result is a rejection rather than success, so the late ACK was not taken as the repeat's
  // answer.
  EXPECT_EQ(Write(Packet("I", kCoffee).Get()), qzlvpeRejected);
  EXPECT_EQ(d().Stats().Retransmissions(), 1);
  Done();
}

TEST_F(ComDeviceE2ETest, LineTimeCountsEveryBitOfACharacter) {
  struct Row {
    const char* settings;
    TNVRCommStopBits stopBits;
    std::size_t chars;
    long long ms;
  };
  const Row rows[] = {
      {"Speed=9600", csb1, 96, 100},                     // 10 bits a character
      {"Speed=9600", csb1, 1, 2},                        // rounded up
      {"Speed=1200;Parity=E;StopBits=2", csb2, 100, 1000},  // 12 bits
      {"Speed=110;DataBits=7", csb1, 11, 900},           // 9 bits
      {"Speed=9600", csb1_5, 64, 70},                    // 10.5 bits
      {"Speed=115200", csb1, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.settings);
    d().ApplyPortSettings(r.settings);
    // Stop bits are set on the port directly after the settings string, so 1.5 stop bits are
    // covered although no row's string names them.
    d().CommPort().SetStopBits(r.stopBits);
    // The expected values are characters times bits per character over the speed, rounded up: 96 ×
    // 10 / 9600 s is 100 ms, 10 / 9600 s is about 1.04 ms and becomes 2, 100 × 12 / 1200 s is 1000
    // ms, 11 × 9 / 110 s is 900 ms, and 64 × 10.5 / 9600 s is 70 ms.
    EXPECT_EQ(d().LineTime(r.chars), r.ms);
  }
  d().ApplyPortSettings("Speed=9600");
  d().SetPacketTimeouts(kShort, kShort);
  d().CommPort().SetRdTimeout(kShort);
  // The reception limit for a packet is the read time-out, plus twice the packet's line time, plus
  // a fixed margin.
  EXPECT_EQ(d().ReceptionLimit(d().LongestPacket()),
            kShort + 2 * d().LineTime(d().LongestPacket()) + TQAVZLVComDevice::kReceptionMargin);
  EXPECT_GT(d().LongestPacket(), 0u);
}

TEST_F(ComDeviceE2ETest, ATricklingPacketEndsWithinItsLimitAndALineSpeedOneArrives) {
  // The first packet a byte every 50 ms (each within the read time-out, all
  // of it beyond the limit at 9600 Bd); the second at 1200 Bd, its first byte
  // late.
  const std::string packet = sim().Pack("R", kAnna);
  sim().Expect(reg::kEnq).Ack();
  for (char c : packet) sim().Pause(50ms).Send(std::string(1, c));
  sim().Expect(reg::kNak).Pause(std::chrono::milliseconds(kShort - 100));
  for (char c : packet) sim().Pause(9ms).Send(std::string(1, c));
  sim().Start();
  ASSERT_TRUE(Connect());
  const auto limit = std::chrono::milliseconds(d().ReceptionLimit(d().LongestPacket()));
  // The trickle must last at least 200 ms beyond the limit, so the read can only end by the limit.
  ASSERT_GT(packet.size() * 50ms, limit + 200ms);

  ComPtr<IQAVZLVPacket> p;
  const auto start = Clock::now();
  EXPECT_EQ(Read(p), qzlvpeTimeout);
  const auto took = Clock::now() - start;
  // The read ends at the limit: no earlier than 20 ms before it and no later than 250 ms after it.
  EXPECT_GE(took, limit - 20ms);
  EXPECT_LT(took, limit + 250ms) << "limit " << limit.count() << " ms";
  EXPECT_EQ(d().Stats().Retransmissions(), 0) << "a register still talking is not asked again";

  // Once the trickle is over and gone, the register is told; it sends again
  // at the line's speed.
  const auto until = Clock::now() + 5s;
  while (sim().StepsDone() < 2 + 2 * packet.size() && Clock::now() < until) std::this_thread::sleep_for(5ms);
  VARIANT_BOOL ok = VARIANT_FALSE;
  // The trickle is over after 2 + 2 × size steps: ENQ and ACK, then a pause and a send for each
  // byte. Reset then discards what is left in the input before the speed changes.
  ASSERT_EQ(device_->Reset(&ok), S_OK);
  d().ApplyPortSettings("Speed=1200;Timeout=" + std::to_string(kShort));
  // This NAK is the one the script waits for before sending the second copy.
  device_->SendNAK();
  // At 1200 Bd the second copy's pace matches the line speed, so the read ends within its limit.
  EXPECT_EQ(Read(p), qzlvpeOK) << Text(device_.Get());
  EXPECT_EQ(Trim(Field(p.Get(), 3)), "ANNA");
  Done();
}

}  // namespace
}  // namespace zelvani
