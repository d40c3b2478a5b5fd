// The serial device's flow interpreter: flows run item by item over the
// transport, whole-flow repetition, and the packet layer of WritePacket and
// ReadPacket (packing before a sending flow, identification after a receiving
// one).
#include <algorithm>
#include <chrono>
#include <climits>
#include <optional>
#include <string_view>

#include "platform/com/interfaces.h"
#include "platform/win/clock.h"
#include "zelvani/model/InterfaceCalls.h"
#include "zelvani/devices/CommunicationReport.h"
#include "zelvani/devices/QAVZLVComDevice.h"
#include "zelvani/model/QAVZLVFlow.h"
#include "zelvani/model/QAVZLVPacket.h"
#include "zelvani/model/QAVZLVPacketLibrary.h"
#include "zelvani/model/QAVZLVProtocol.h"

namespace zelvani {

namespace {

// The report line of a run ended because its steps never came to an end.
constexpr std::string_view kReportFlowStepLimit = "--- Flow stopped: too many steps ---";
// The report line of a packet that was still arriving when its time was up.
constexpr std::string_view kReportReceptionOverrun = "--- Packet not received in time ---";

// The text form of a flow item value: a string as it is, any other value as
// its coercion to text, and the empty string for a value without one.
std::string ValueText(const Variant& v) {
  // ValueText returns a string value directly; any other value is coerced with the
  // VARIANT_ALPHABOOL flag, which asks for a boolean in word form rather than as a number.
  if (v.vt == VT_BSTR) return BstrToAnsi(v.bstrVal);
  Variant text;
  // A value that cannot be coerced yields the empty string instead of an error. ItemDelimiters
  // relies on this to leave such values out.
  if (FAILED(v.TryAs(VT_BSTR, text, VARIANT_ALPHABOOL))) return std::string();
  return BstrToAnsi(text.bstrVal);
}

// ---- flow items: this module's class directly, any other through its
// interface.

using I = IQAVZLVFlowItem;

// Own gives the module's own item behind the interface, or null for any other implementation. Each
// Item* helper below reads the field directly when it can, and otherwise calls the interface
// getter with a message for a failed call.
TQAVZLVFlowItem* Own(I* item) { return OwnClass<TQAVZLVFlowItem>(item); }

std::string ItemID(I* item) {
  if (auto* own = Own(item)) return own->ID();
  return ReadText(item, &I::get_ID, "Cannot read the flow item's ID");
}
std::string ItemNextID(I* item) {
  if (auto* own = Own(item)) return own->NextFlowItemID();
  return ReadText(item, &I::get_NextFlowItemID, "Cannot read the flow item's NextFlowItemID");
}
LONG ItemDirection(I* item) {
  if (auto* own = Own(item)) return own->Direction();
  return ReadLong(item, &I::get_Direction, "Cannot read the flow item's Direction");
}
LONG ItemPacketType(I* item) {
  if (auto* own = Own(item)) return own->PacketType();
  return ReadLong(item, &I::get_PacketType, "Cannot read the flow item's PacketType");
}
LONG ItemFlags(I* item) {
  if (auto* own = Own(item)) return own->Flags();
  return ReadLong(item, &I::get_Flags, "Cannot read the flow item's Flags");
}
LONG ItemRetryCount(I* item) {
  if (auto* own = Own(item)) return own->RetryCount();
  return ReadLong(item, &I::get_RetryCount, "Cannot read the flow item's RetryCount");
}
LONG ItemInterval(I* item) {
  if (auto* own = Own(item)) return own->Interval();
  return ReadLong(item, &I::get_Interval, "Cannot read the flow item's Interval");
}
LONG ItemCharsAfterDelimiter(I* item) {
  if (auto* own = Own(item)) return own->CharsAfterDelimiter();
  return ReadLong(item, &I::get_CharsAfterDelimiter, "Cannot read the flow item's CharsAfterDelimiter");
}
// On the own-class path a string Data is read directly, and any other value goes through
// ValueText. The result is therefore the same text on both paths.
std::string ItemDataText(I* item) {
  if (auto* own = Own(item)) {
    const Variant& data = own->Data();
    if (data.vt == VT_BSTR) return BstrToAnsi(data.bstrVal);
    return ValueText(data);
  }
  // A foreign item's Data is fetched into a local Variant before it is converted.
  Variant data;
  CheckCall(item->get_Data(&data), "Cannot read the flow item's Data");
  return ValueText(data);
}
// The item's delimiters as texts, in list order, the empty ones left out (an
// empty delimiter never occurs).
std::vector<std::string> ItemDelimiters(I* item) {
  std::vector<std::string> texts;
  auto add = [&texts](const Variant& v) {
    std::string t = ValueText(v);
    if (!t.empty()) texts.push_back(std::move(t));
  };
  // The module's own item exposes its delimiter values directly, so no collection has to be
  // walked.
  if (auto* own = Own(item)) {
    for (const Variant& v : own->DelimiterValues()) add(v);
    return texts;
  }
  ComPtr<IQAVZLVValues> values;
  CheckCall(item->get_PacketDelimiters(values.Out()), "Cannot read the flow item's PacketDelimiters");
  // A foreign item may return no collection at all; that gives an empty list, and ReceivePacket
  // then never finds a delimiter.
  if (!values) return texts;
  const LONG count = ReadLong<IDispatchCollection>(values.Get(), &IDispatchCollection::get_Count,
                                                   "Cannot count the packet delimiters");
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IQAVZLVValue> value;
    CheckCall(values->get_Items(i, value.Out()), "Cannot read a packet delimiter");
    Variant v;
    CheckCall(value->get_Value(&v), "Cannot read a packet delimiter");
    add(v);
  }
  return texts;
}

// The cursors of a flow's items.
class FlowItemsCursor {
 public:
  // The cursor prefers the module's own flow object for the item list. A flow that yields no list
  // throws E_POINTER here, so every later call can use items_ without a null check.
  explicit FlowItemsCursor(IQAVZLVFlow* flow) {
    if (auto* own = OwnClass<TQAVZLVFlow>(flow)) {
      items_ = ComPtr<IQAVZLVFlowItems>(own->FlowItems());
    } else {
      CheckCall(flow->get_FlowItems(items_.Out()), "Cannot read the flow's items");
    }
    if (!items_) throw ComError(E_POINTER, "The flow has no item list");
    // own_ is cached once so that every cursor call skips the COM interface when the list is the
    // module's own class.
    own_ = OwnClass<TQAVZLVFlowItems>(items_.Get());
  }

  // The list keeps a current step: SetCurrentID moves it and NextID advances from it. FirstByID
  // and NextByID look items up by ID, and NextByID returns the next alternative that shares the
  // same ID.
  std::string FirstID() {
    if (own_) return own_->FirstID();
    return ReadText(items_.Get(), &IQAVZLVFlowItems::FindFirstID, "Cannot find the flow's first step");
  }
  std::string NextID() {
    if (own_) return own_->NextID();
    return ReadText(items_.Get(), &IQAVZLVFlowItems::FindNextID, "Cannot find the flow's next step");
  }
  void SetCurrentID(const std::string& id) {
    if (own_) return own_->SetCurrentID(id);
    Bstr b = Bstr::Attach(AnsiToBstr(id));
    CheckCall(items_->put_CurrentID(b.Get()), "Cannot move to the flow's step");
  }
  ComPtr<I> FirstByID(const std::string& id) {
    if (own_) return own_->FirstByID(id);
    return Find(&IQAVZLVFlowItems::FindFirstByID, id);
  }
  ComPtr<I> NextByID(const std::string& id) {
    if (own_) return own_->NextByID(id);
    return Find(&IQAVZLVFlowItems::FindNextByID, id);
  }

 private:
  // Find takes a pointer to a member function, so FirstByID and NextByID share one ID conversion
  // and one error check.
  ComPtr<I> Find(HRESULT (IQAVZLVFlowItems::*find)(BSTR, I**), const std::string& id) {
    Bstr b = Bstr::Attach(AnsiToBstr(id));
    ComPtr<I> item;
    CheckCall((items_.Get()->*find)(b.Get(), item.Out()), "Cannot find the flow's item");
    return item;
  }

  ComPtr<IQAVZLVFlowItems> items_;
  TQAVZLVFlowItems* own_ = nullptr;
};

// A repetition counter for RETRYCOUNT repetitions: one more than it allows.
LONG CounterFrom(LONG retryCount) { return retryCount == INT_MAX ? INT_MAX : retryCount + 1; }

// Sleeps for a library's interval; a negative one does not wait.
void SleepInterval(LONG ms) { Sleep(ms > 0 ? static_cast<DWORD>(ms) : 0); }

// Puts the port's time-outs to the given values for its lifetime, unless the
// device is the hub device (which has no port time-outs of its own) or a value
// is unset (negative).
class PortTimeouts {
 public:
  // Saves the port's current time-outs and then applies each requested value that is not negative.
  // For example, readMs -1 and writeMs 500 change only the write time-out, but both saved values
  // are put back afterwards.
  PortTimeouts(TQAVZLVComDevice& device, LONG readMs, LONG writeMs)
      : port_(device.DeviceType() == qzlvdtQAVTandrelDevice ? nullptr : &device.CommPort()) {
    if (!port_) return;
    read_ = port_->RdTimeout();
    write_ = port_->WrTimeout();
    if (readMs >= 0) port_->SetRdTimeout(static_cast<int>(readMs));
    if (writeMs >= 0) port_->SetWrTimeout(static_cast<int>(writeMs));
  }
  // The destructor also runs when a flow throws, so the port never keeps an operation's time-outs
  // after that operation ends.
  ~PortTimeouts() {
    if (!port_) return;
    port_->SetRdTimeout(read_);
    port_->SetWrTimeout(write_);
  }
  PortTimeouts(const PortTimeouts&) = delete;
  PortTimeouts& operator=(const PortTimeouts&) = delete;

 private:
  TNVRCommDevice* port_;
  int read_ = 0;
  int write_ = 0;
};

// Adds up the sizes of a frame's items, or of a definition's fields when frameItems is false,
// skipping sizes that are not positive. Each size is clamped to 2^24, and additions stop once the
// total reaches 2^24, so the total stays below 2^25 and fits a LONG. For example, sizes 10, -3 and
// 20 give 30.
LONG SumOfSizes(IDispatchCollection* items, bool frameItems) {
  LONG total = 0;
  const LONG count = ReadLong(items, &IDispatchCollection::get_Count, "Cannot count the items");
  for (LONG i = 0; i < count; ++i) {
    LONG size = 0;
    if (frameItems) {
      ComPtr<IQAVZLVFrameItem> item;
      // The static_cast depends on the caller passing the collection type that matches frameItems.
      CheckCall(static_cast<IQAVZLVFrameItems*>(items)->get_Items(i, item.Out()), "Cannot read a frame item");
      if (item) size = ReadLong(item.Get(), &IQAVZLVFrameItem::get_Size, "Cannot read a frame item's size");
    } else {
      ComPtr<IQAVZLVFieldDef> field;
      CheckCall(static_cast<IQAVZLVFieldDefs*>(items)->get_Items(i, field.Out()), "Cannot read a field definition");
      if (field) size = ReadLong(field.Get(), &IQAVZLVFieldDef::get_Size, "Cannot read a field's size");
    }
    if (size > 0 && total < (1 << 24)) total += std::min<LONG>(size, 1 << 24);
  }
  return total;
}

// An undefined flow counts as success, so an operation whose flow the library does not define does
// not fail FlowOk.
bool IsFlowOk(LONG code) { return code == qzlvpeOK || code == qzlvpeUndefinedFlow; }

}  // namespace

// ---------------------------------------------------------------------------
// Report

bool TQAVZLVComDevice::ReportEnabled() const {
  // With the module's own protocol, a missing library turns reporting off, and an own library
  // decides through CreateReport. Every other combination, including an own protocol with a
  // foreign library, falls back to ReportOn().
  ComPtr<IQAVZLVProtocol> protocol = Protocol();
  if (auto* own = OwnClass<TQAVZLVProtocol>(protocol.Get())) {
    IQAVZLVPacketLibrary* library = own->PacketLibrary();
    if (!library) return false;
    if (auto* ownLibrary = OwnClass<TQAVZLVPacketLibrary>(library)) return ownLibrary->CreateReport();
  }
  return ReportOn();
}

// The switch is checked on every line, so a change to the library's setting applies to the next
// line.
void TQAVZLVComDevice::ReportLine(std::string_view text) const {
  if (ReportEnabled()) AddReportLine(text);
}

// ---------------------------------------------------------------------------
// Flows

ComPtr<IQAVZLVFlow> TQAVZLVComDevice::FindFlow(LONG flowType) const {
  // Returns null when there is no protocol, library or flow list. An own library without a flow
  // list falls through to the interface lookup.
  ComPtr<IQAVZLVProtocol> protocol = Protocol();
  if (!protocol) return nullptr;
  ComPtr<IQAVZLVPacketLibrary> library;
  if (auto* own = OwnClass<TQAVZLVProtocol>(protocol.Get())) {
    library = ComPtr<IQAVZLVPacketLibrary>(own->PacketLibrary());
  } else {
    CheckCall(protocol->get_PacketLibrary(library.Out()), "Cannot read the protocol's packet library");
  }
  if (!library) return nullptr;
  if (auto* ownLibrary = OwnClass<TQAVZLVPacketLibrary>(library.Get())) {
    if (auto* flows = ownLibrary->FlowList()) return flows->FindByType(flowType);
  }
  ComPtr<IQAVZLVFlows> flows;
  CheckCall(library->get_Flows(flows.Out()), "Cannot read the packet library's flows");
  if (!flows) return nullptr;
  ComPtr<IQAVZLVFlow> flow;
  CheckCall(flows->FindByFlowType(flowType, flow.Out()), "Cannot look up the flow");
  return flow;
}

// Only a run ending in qzlvpeInvalidData (no matching answer) is repeated, and each such run adds
// a Crash line. runsLeft goes 5, 4, …, 0, so the fifth failed run ends in qzlvpeTimeout after four
// repeats. Every other result is returned as it is.
LONG TQAVZLVComDevice::RunFlow(LONG flowType, std::string& data) {
  int runsLeft = 5;
  for (;;) {
    ExecuteFlow(flowType, data);
    if (LastError() != qzlvpeInvalidData) return LastError();
    ReportLine(kReportCrash);
    if (--runsLeft < 1) return SetError(qzlvpeTimeout);
    Stats().IncRetransmissions();
    // Sleep(0) gives up the rest of the time slice before the next run.
    Sleep(0);
    // The master reopens the port, sends the NAK flow and drains answers still arriving. Only then
    // does it run the flow again.
    if (Master()) {
      SetActive(false);
      SetActive(true);
      std::string nak;
      ExecuteFlow(qzlvftSendMsgNAK, nak);
      DiscardLateAnswers();
    }
    // Puts back the error that the NAK flow replaced, before the next run sets its own.
    SetError(qzlvpeInvalidData);
  }
}

// Walks the flow step by step, and a step's ID may name several alternative items. ExecuteFlowItem
// can swap `item` for the alternative that matched, so the next step comes from whichever item
// actually ran. Every return goes through SetError, so LastError always holds the run's result.
LONG TQAVZLVComDevice::ExecuteFlow(LONG flowType, std::string& data) {
  ComPtr<IQAVZLVFlow> flow = FindFlow(flowType);
  if (!flow) return SetError(qzlvpeUndefinedFlow);
  FlowItemsCursor items(flow.Get());
  FlowRunCounters counters;

  std::string step = items.FirstID();
  // Items executed since the run began or since its last wait or NAK
  // repetition: those repetitions are bounded by their own counters, so only
  // the steps between them can go on for ever.
  int steps = 0;
  while (!step.empty()) {
    BYTE last = 0;
    ComPtr<IQAVZLVFlowItem> item = items.FirstByID(step);
    while (item) {
      // kMaxFlowSteps bounds only the items between waits and NAK repetitions, because both of
      // those reset `steps`.
      if (++steps > kMaxFlowSteps) {
        ReportLine(kReportFlowStepLimit);
        return SetError(qzlvpeUnexpected);
      }
      const BYTE outcome = ExecuteFlowItem(flow.Get(), item, data, counters);
      last = outcome;
      // foNext leaves the inner loop, and the step then advances below.
      if (outcome == foNext) break;
      switch (outcome) {
        case foEndTransmission:
          return SetError(qzlvpeEndOfTransmission);
        case foWait:
          // MatchedOutcome sets the counter once from RetryCount + 1, and it is decremented here.
          // With RetryCount 2 the counter goes 3→2 and 2→1, both of which wait, and the third wait
          // reaches 0 and ends in a timeout.
          if (--counters.waitCounter <= 0) return SetError(qzlvpeTimeout);
          steps = 0;
          // A wait moves to the item named by NextFlowItemID without moving the cursor. If no such
          // item exists, the inner loop ends with last == foWait and the cursor's NextID decides
          // the next step.
          item = items.FirstByID(ItemNextID(item.Get()));
          if (item) SleepInterval(counters.waitInterval);
          continue;
        case foNakRepeat:
          if (--counters.nakCounter <= 0) return SetError(qzlvpeNak);
          steps = 0;
          Stats().IncRetransmissions();
          // A NAK repetition moves the cursor itself to the named step, so the following NextID
          // continues from there.
          step = ItemNextID(item.Get());
          items.SetCurrentID(step);
          item = items.FirstByID(step);
          if (item) SleepInterval(counters.nakInterval);
          continue;
        case foRejected:
          return SetError(qzlvpeRejected);
        case foNoData: {
          // The next item runs once and its outcome is ignored; the run then always ends in
          // qzlvpeNoData.
          ComPtr<IQAVZLVFlowItem> next = items.FirstByID(ItemNextID(item.Get()));
          if (next) ExecuteFlowItem(flow.Get(), next, data, counters);
          return SetError(qzlvpeNoData);
        }
        case foNoMatch:
          return SetError(qzlvpeInvalidData);
        case foNak:
          return SetError(qzlvpeNak);
        case foUserBreak:
          return SetError(qzlvpeUserBreak);
        case foWriteTimeout:
        case foReceptionOverrun:
          return SetError(qzlvpeTimeout);
        case foSystemError:
        case foLineError:
          return SetError(qzlvpeDeviceError);
        default:
          // A transport that reports a status of its own: nothing to go on with.
          return SetError(qzlvpeUnexpected);
      }
    }
    std::string next;
    // After foNext, an item that names a next step jumps there, and a name that finds no item ends
    // the flow successfully. Otherwise the cursor's own order gives the next step, and an empty ID
    // ends the walk.
    if (last == foNext && item && !(next = ItemNextID(item.Get())).empty()) {
      step = next;
      items.SetCurrentID(step);
      if (!items.FirstByID(step)) step.clear();
    } else {
      step = items.NextID();
    }
  }
  // Running out of steps is the only way to a qzlvpeOK result.
  return SetError(qzlvpeOK);
}

BYTE TQAVZLVComDevice::ExecuteFlowItem(IQAVZLVFlow* flow, ComPtr<IQAVZLVFlowItem>& item, std::string& data,
                                       FlowRunCounters& counters) {
  // A sending item writes the caller's packed data when it has a packet type, and its own Data
  // text otherwise.
  const LONG direction = ItemDirection(item.Get());
  if (direction == qzlvfdtFromPC) {
    const LONG flags = ItemFlags(item.Get());
    if (flags & qzlvffResetPortBeforeSend) DoReset();
    const BYTE status = ItemPacketType(item.Get()) != 0 ? WriteString(data) : WriteString(ItemDataText(item.Get()));
    // The end-of-transmission flag matters only when the write succeeded; a failed write returns
    // its status.
    if (status == tsDone && (flags & qzlvffEndTransmission)) return foEndTransmission;
    return status;
  }
  // Any direction other than the two handled here throws.
  if (direction != qzlvfdtToPC) throw ComError(E_FAIL, "Invalid flow direction.");

  // A received packet counts as a match of its item; characters are compared
  // with each alternative's Data in turn. The reception's time runs from here.
  const Clock::time_point started = Clock::now();
  std::string read;
  bool matched = false;
  // A packet item clears data and receives up to a delimiter. A text item reads exactly as many
  // characters as its Data holds and compares them.
  if (ItemPacketType(item.Get()) != 0) {
    data.clear();
    const BYTE status = ReceivePacket(item.Get(), data, started);
    if (status != tsDone) return status;
    matched = true;
  } else {
    const std::string expected = ItemDataText(item.Get());
    const BYTE status = ReadString(read, static_cast<LONG>(expected.size()), std::string());
    if (status != tsDone) return status;
    matched = read == expected;
  }

  // The cursor is built only on a mismatch. It searches the same step's alternatives in order,
  // starting from the item that failed.
  std::optional<FlowItemsCursor> items;
  if (!matched) items.emplace(flow);
  while (!matched) {
    // A text alternative is compared with the characters already read, with no new read, so it can
    // match only if its Data has the length of the first item's Data. A packet alternative
    // continues from those characters, and `started` keeps one deadline for all alternatives.
    ComPtr<IQAVZLVFlowItem> alternative = items->NextByID(ItemID(item.Get()));
    // Running out of alternatives gives foNoMatch, which RunFlow repeats.
    if (!alternative) return foNoMatch;
    item = std::move(alternative);
    if (ItemPacketType(item.Get()) == 0) {
      matched = read == ItemDataText(item.Get());
    } else {
      data = read;
      const BYTE status = ReceivePacket(item.Get(), data, started);
      if (status != tsDone) return status;
      matched = true;
    }
  }
  return MatchedOutcome(item.Get(), counters);
}

// The reset happens before any outcome is chosen. The flags are then tested in fixed priority: OK,
// end, rejected, NOT OK, wait and no data.
BYTE TQAVZLVComDevice::MatchedOutcome(IQAVZLVFlowItem* item, FlowRunCounters& counters) {
  const LONG flags = ItemFlags(item);
  if (flags & qzlvffResetPortIfReceived) DoReset();
  if (flags & qzlvffOKIfReceived) return foNext;
  if (flags & qzlvffEndTransmission) return foEndTransmission;
  if (flags & qzlvffRejectedIfReceived) return foRejected;
  if (flags & qzlvffNotOKIfReceived) {
    // A NOT-OK answer with no step to return to cannot be repeated and becomes a plain NAK.
    if (ItemNextID(item).empty()) return foNak;
    // Counters are set only while still negative, so the RetryCount and Interval of the first
    // matching item hold for the whole run.
    if (counters.nakCounter < 0) {
      counters.nakCounter = CounterFrom(ItemRetryCount(item));
      counters.nakInterval = ItemInterval(item);
    }
    return foNakRepeat;
  }
  if (flags & qzlvffWaitIfReceived) {
    if (counters.waitCounter < 0) {
      counters.waitCounter = CounterFrom(ItemRetryCount(item));
      counters.waitInterval = ItemInterval(item);
    }
    return foWait;
  }
  if (flags & qzlvffNoDataIfReceived) return foNoData;
  return foNext;
}

// Reads one character at a time until some delimiter appears in data, then reads
// CharsAfterDelimiter more. All reads share one deadline measured from `started`.
BYTE TQAVZLVComDevice::ReceivePacket(IQAVZLVFlowItem* item, std::string& data, Clock::time_point started) {
  const std::vector<std::string> delimiters = ItemDelimiters(item);
  const LONG after = ItemCharsAfterDelimiter(item);
  // The library is walked once per packet for both bounds.
  const std::size_t longest = LongestPacket();
  const std::size_t cap = PacketCap(longest);
  const Clock::time_point deadline = started + std::chrono::milliseconds(ReceptionLimit(longest));
  // A delimiter found now ends in the characters just read, except on the
  // first pass, where the characters already read count too.
  std::size_t searchedUpTo = 0;
  bool first = true;
  for (;;) {
    std::string c;
    const BYTE status = ReadBefore(c, 1, deadline);
    if (status != tsDone) return status;
    data += c;
    // Data beyond the cap is treated as a mismatch, which keeps a line without delimiters from
    // growing without bound.
    if (data.size() > cap) return foNoMatch;
    for (const std::string& delimiter : delimiters) {
      // A later pass starts the search delimiter.size()-1 characters before the new character, so
      // a delimiter that straddles old and new text is still found. For example, with delimiter
      // "END" and 10 characters searched earlier, the search starts at index 8.
      const std::size_t from =
          first || searchedUpTo < delimiter.size() ? 0 : searchedUpTo - (delimiter.size() - 1);
      if (data.find(delimiter, from) == std::string::npos) continue;
      BYTE outcome = tsDone;
      if (after > 0) {
        // The cap check happens before the trailing read, so a packet that would exceed the cap is
        // refused without waiting for its tail.
        if (data.size() + static_cast<std::size_t>(after) > cap) return foNoMatch;
        std::string rest;
        outcome = ReadBefore(rest, after, deadline);
        if (outcome == tsDone) data += rest;
      }
      // The Packet line is logged only for a complete reception.
      if (outcome == tsDone && ReportEnabled()) AddReportLine(ReportPacketLine(data));
      return outcome;
    }
    searchedUpTo = data.size();
    first = false;
  }
}

// Takes the largest frame, the largest data area and the longest ID separately, possibly from
// different packets, and adds them up. For example, 8 + 40 + 4 gives 52. Without a protocol or
// library the result is 0.
std::size_t TQAVZLVComDevice::LongestPacket() const {
  std::size_t longest = 0;
  if (ComPtr<IQAVZLVProtocol> protocol = Protocol()) {
    ComPtr<IQAVZLVPacketLibrary> library;
    CheckCall(protocol->get_PacketLibrary(library.Out()), "Cannot read the protocol's packet library");
    if (library) {
      // The longest frame around the longest data area and identifier: more than
      // any one packet of the library takes on the line.
      LONG frame = 0, dataArea = 0, id = 0;
      ComPtr<IQAVZLVFrames> frames;
      CheckCall(library->get_PacketStructs(frames.Out()), "Cannot read the packet library's frames");
      const LONG frameCount = frames ? ReadLong<IDispatchCollection>(frames.Get(), &IDispatchCollection::get_Count,
                                                                     "Cannot count the frames")
                                     : 0;
      for (LONG i = 0; i < frameCount; ++i) {
        ComPtr<IQAVZLVFrame> f;
        CheckCall(frames->get_Items(i, f.Out()), "Cannot read a frame");
        ComPtr<IQAVZLVFrameItems> fi;
        if (f) CheckCall(f->get_PacketStructItems(fi.Out()), "Cannot read a frame's items");
        if (fi) frame = std::max(frame, SumOfSizes(fi.Get(), true));
      }
      ComPtr<IQAVZLVPacketDefs> defs;
      CheckCall(library->get_PacketDefs(defs.Out()), "Cannot read the packet definitions");
      const LONG defCount =
          defs ? ReadLong<IDispatchCollection>(defs.Get(), &IDispatchCollection::get_Count, "Cannot count the definitions")
               : 0;
      for (LONG i = 0; i < defCount; ++i) {
        ComPtr<IQAVZLVPacketDef> d;
        CheckCall(defs->get_Items(i, d.Out()), "Cannot read a packet definition");
        if (!d) continue;
        id = std::max(id, static_cast<LONG>(ReadText(d.Get(), &IQAVZLVPacketDef::get_ID,
                                                     "Cannot read a definition's ID").size()));
        ComPtr<IQAVZLVFieldDefs> fields;
        CheckCall(d->get_FieldDefs(fields.Out()), "Cannot read a definition's fields");
        if (fields) dataArea = std::max(dataArea, SumOfSizes(fields.Get(), false));
      }
      longest = static_cast<std::size_t>(frame) + static_cast<std::size_t>(dataArea) + static_cast<std::size_t>(id);
    }
  }
  return longest;
}

// Twice the longest packet, but never less than kMinPacketCap; with no library the result is
// kMinPacketCap itself.
std::size_t TQAVZLVComDevice::PacketCap(std::size_t longestPacket) { return std::max(kMinPacketCap, 2 * longestPacket); }

// Milliseconds for `chars` characters on the line, rounded up, counted in half bits. At 9600 baud
// with 8N1 each character is 20 half bits, and 100 characters give (2,000,000 + 19,199) / 19,200 =
// 105 ms. chars is clamped to 2^30 to keep the product in range.
long long TQAVZLVComDevice::LineTime(std::size_t chars) const {
  const long long baud = port_->BitsPerSecond();
  // In half bits: one and a half stop bits are three halves.
  long long halfBits = 2 * (1 + static_cast<long long>(port_->DataBits()));
  if (port_->Parity() != cprNone) halfBits += 2;
  halfBits += port_->StopBits() == csb2 ? 4 : port_->StopBits() == csb1_5 ? 3 : 2;
  const long long total = static_cast<long long>(std::min<std::size_t>(chars, 1u << 30)) * halfBits * 1000;
  return (total + 2 * baud - 1) / (2 * baud);
}

long long TQAVZLVComDevice::ReceptionLimit(std::size_t longestPacket) const {
  // A negative port time-out counts as 0. Line time is doubled, and the margin is added on top.
  return std::max(port_->RdTimeout(), 0) + 2 * LineTime(longestPacket) + kReceptionMargin;
}

BYTE TQAVZLVComDevice::ReadBefore(std::string& data, LONG count, Clock::time_point deadline) {
  data.clear();
  // The remaining time is rounded up, so a deadline less than 1 ms away still allows one short
  // read.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  bool capped = false;
  BYTE status;
  if (left <= 0) {
    status = foReceptionOverrun;
  } else if (DeviceType() == qzlvdtQAVTandrelDevice) {
    // The hub has no port time-outs to shorten: only the time between its
    // reads is looked at.
    status = ReadString(data, count, std::string());
  } else {
    const int own = port_->RdTimeout();
    // The port's time-out is shortened to the time left when its own value is unset or longer. The
    // Restore object puts the value back on every exit, including exceptions.
    capped = own <= 0 || left < own;
    if (capped) port_->SetRdTimeout(static_cast<int>(left));
    struct Restore {
      TNVRCommDevice& port;
      int value;
      ~Restore() { port.SetRdTimeout(value); }
    } restore{*port_, own};
    status = ReadString(data, count, std::string());
  }
  // A time-out counts as an overrun when it came from the shortened time-out or the deadline has
  // passed. A time-out within the port's own shorter limit stays tsReadTimeout.
  if (status == tsReadTimeout && (capped || Clock::now() >= deadline)) status = foReceptionOverrun;
  if (status == foReceptionOverrun) ReportLine(kReportReceptionOverrun);
  return status;
}

void TQAVZLVComDevice::DiscardLateAnswers() {
  if (DeviceType() == qzlvdtQAVTandrelDevice) return;
  // The quiet span is half the read time-out, capped at kMaxRepeatQuiet. Draining lasts at most
  // read time-out + quiet; with a 1000 ms time-out and a larger cap that is 500 ms quiet and 1500
  // ms in all.
  const int readTimeout = std::max(port_->RdTimeout(), 0);
  const auto quiet = std::chrono::milliseconds(std::min(readTimeout / 2, kMaxRepeatQuiet));
  DiscardUntilQuiet(quiet, std::chrono::milliseconds(readTimeout) + quiet);
}

void TQAVZLVComDevice::DiscardUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds longest) {
  if (!port_->Active()) return;
  const Clock::time_point end = Clock::now() + longest;
  Clock::time_point heard = Clock::now();
  for (;;) {
    // Each arrival is purged and restarts the quiet span. The loop ends after `quiet` without
    // input or at `end`, whichever comes first.
    if (port_->InputQueued() > 0) {
      port_->PurgeInput();
      heard = Clock::now();
    }
    const Clock::time_point now = Clock::now();
    if (now - heard >= quiet || now >= end) break;
    Sleep(1);
  }
  // The last purge drops anything that arrived after the final check.
  port_->PurgeInput();
}

// ---------------------------------------------------------------------------
// Operations

bool TQAVZLVComDevice::FlowOk() const { return IsFlowOk(LastError()); }

bool TQAVZLVComDevice::Open() {
  {
    // The inner scope restores the time-outs before FlowOk is read. Master() chooses between the
    // master flow type and the E-prefixed flow type of the other side.
    PortTimeouts timeouts(*this, openReadTimeout_, openWriteTimeout_);
    std::string text;
    RunFlow(Master() ? qzlvftSendMsgOpen : qzlvftESendMsgOpen, text);
  }
  return FlowOk();
}

bool TQAVZLVComDevice::Close() {
  LONG type;
  // readingMode_ is set by DoModeSwitch, so after a mode switch Close runs the read-side close
  // flow.
  if (readingMode_) {
    type = Master() ? qzlvftSendMsgCloseRead : qzlvftESendMsgCloseRead;
  } else {
    type = Master() ? qzlvftSendMsgCloseWrite : qzlvftESendMsgCloseWrite;
  }
  std::string text;
  RunFlow(type, text);
  return FlowOk();
}

bool TQAVZLVComDevice::DoModeSwitch() {
  ReportLine(kReportModeSwitch);
  // Reading mode is set before the flow runs, whatever the flow's result.
  readingMode_ = true;
  std::string text;
  RunFlow(Master() ? qzlvftSendMsgModeSwitch : qzlvftESendMsgModeSwitch, text);
  return FlowOk();
}

void TQAVZLVComDevice::DoSendACK() {
  ReportLine(kReportSendACK);
  std::string text;
  RunFlow(Master() ? qzlvftSendMsgACK : qzlvftESendMsgACK, text);
}

void TQAVZLVComDevice::DoSendNAK() {
  ReportLine(kReportSendNAK);
  std::string text;
  RunFlow(Master() ? qzlvftSendMsgNAK : qzlvftESendMsgNAK, text);
}

// Maps a transport status to a packet error, and any status not listed becomes qzlvpeUnexpected.
LONG TQAVZLVComDevice::DoSendString(const std::string& buffer) {
  switch (WriteString(buffer)) {
    case tsDone:
      return qzlvpeOK;
    case tsUserBreak:
      return qzlvpeUserBreak;
    case tsWriteTimeout:
      return qzlvpeTimeout;
    case tsSystemError:
    case tsLineError:
      return qzlvpeDeviceError;
    default:
      return qzlvpeUnexpected;
  }
}

LONG TQAVZLVComDevice::PackPacket(IQAVZLVPacket* packet, std::string& wire) {
  // Clearing wire first means the early returns leave it empty.
  wire.clear();
  ComPtr<IQAVZLVProtocol> protocol = Protocol();
  // Without a protocol there is no frame to pack into.
  if (!protocol) return qzlvpeUnknownPacketStructure;
  if (auto* own = OwnClass<TQAVZLVProtocol>(protocol.Get())) {
    if (!own->PacketLibrary()) return qzlvpeUnknownPacketStructure;
    return own->Pack(packet, wire);
  }
  Bstr text;
  LONG code = 0;
  CheckCall(protocol->PackPacket(packet, text.Out(), &code), "Cannot pack the packet");
  wire = BstrToAnsi(text.Get());
  return code;
}

LONG TQAVZLVComDevice::UnpackPacket(const std::string& wire, IQAVZLVPacket* packet) {
  ComPtr<IQAVZLVProtocol> protocol = Protocol();
  if (!protocol) return qzlvpeUnknownPacketStructure;
  if (auto* own = OwnClass<TQAVZLVProtocol>(protocol.Get())) {
    if (!own->PacketLibrary()) return qzlvpeUnknownPacketStructure;
    return own->Unpack(wire, packet);
  }
  Bstr text = Bstr::Attach(AnsiToBstr(wire));
  LONG code = 0;
  CheckCall(protocol->UnpackPacket(text.Get(), packet, &code), "Cannot unpack the packet");
  return code;
}

LONG TQAVZLVComDevice::DoWritePacket(IQAVZLVPacket* packet) {
  if (!packet) throw ComError(E_POINTER, "No packet to write");
  std::string text;
  {
    PortTimeouts timeouts(*this, packetReadTimeout_, packetWriteTimeout_);
    // SetError records the pack result, so a packing failure is returned as LastError without
    // running a flow.
    if (SetError(PackPacket(packet, text)) == qzlvpeOK) {
      ReportLine(kReportWritePacket);
      LONG type = qzlvftSendPacket;
      if (!Master()) {
        const LONG packetType = ReadLong(packet, &IQAVZLVPacket::get_PacketType, "Cannot read the packet's type");
        // Only the non-master side picks a flow by the packet's type, sending an error packet
        // through its own flow.
        type = packetType == qzlvptError ? qzlvftESendErrorPacket : qzlvftESendPacket;
      }
      RunFlow(type, text);
    }
  }
  const LONG result = LastError();
  if (result == qzlvpeOK) {
    Stats().IncPacketsSent();
    SetLastPacketSent(std::move(text));
  }
  return result;
}

LONG TQAVZLVComDevice::DoReadPacket(IQAVZLVPacket* packet) {
  if (!packet) throw ComError(E_POINTER, "No packet to read into");
  ReportLine(kReportReadPacket);
  PortTimeouts timeouts(*this, packetReadTimeout_, packetWriteTimeout_);
  std::string text;
  RunFlow(Master() ? qzlvftReceivePacket : qzlvftEReceivePacket, text);
  // An ended transmission or missing data deactivates the device before the error is returned.
  if (LastError() == qzlvpeEndOfTransmission || LastError() == qzlvpeNoData) SetActive(false);
  // qzlvpeEndOfData still goes on to decode the packet, and it is remembered in endOfData.
  if (LastError() != qzlvpeOK && LastError() != qzlvpeEndOfData) return LastError();

  const bool endOfData = LastError() == qzlvpeEndOfData;
  // qzlvpeUnknownPacket is preset, so it remains the result when no candidate decodes.
  SetError(qzlvpeUnknownPacket);

  // The packet as the caller prepared it first, then every definition in order.
  ComPtr<IQAVZLVPacketDefs> defs;
  LONG defCount = 0;
  if (ComPtr<IQAVZLVProtocol> protocol = Protocol()) {
    ComPtr<IQAVZLVPacketLibrary> library;
    CheckCall(protocol->get_PacketLibrary(library.Out()), "Cannot read the protocol's packet library");
    if (library) CheckCall(library->get_PacketDefs(defs.Out()), "Cannot read the packet definitions");
    if (defs) defCount = ReadLong<IDispatchCollection>(defs.Get(), &IDispatchCollection::get_Count,
                                                       "Cannot count the packet definitions");
  }
  // Index -1 tries the packet as the caller set it up. Each definition then writes its type and ID
  // into the packet before unpacking, so the search changes the caller's packet.
  for (LONG i = -1; i < defCount; ++i) {
    std::string triedID;
    if (i < 0) {
      triedID = ReadText(packet, &IQAVZLVPacket::get_ID, "Cannot read the packet's ID");
    } else {
      ComPtr<IQAVZLVPacketDef> def;
      CheckCall(defs->get_Items(i, def.Out()), "Cannot read a packet definition");
      if (!def) continue;
      triedID = ReadText(def.Get(), &IQAVZLVPacketDef::get_ID, "Cannot read the definition's ID");
      const LONG type = ReadLong(def.Get(), &IQAVZLVPacketDef::get_PacketType, "Cannot read the definition's type");
      CheckCall(packet->put_PacketType(type), "Cannot set the packet's type");
      Bstr id = Bstr::Attach(AnsiToBstr(triedID));
      CheckCall(packet->put_ID(id.Get()), "Cannot set the packet's ID");
    }
    const LONG code = SetError(UnpackPacket(text, packet));
    // A bad checksum still counts as a decode, and it stays in LastError.
    if (code != qzlvpeOK && code != qzlvpeEndOfData && code != qzlvpeBadChecksum) continue;
    const LONG type = ReadLong(packet, &IQAVZLVPacket::get_PacketType, "Cannot read the packet's type");
    // For read or write types, the decoded ID must equal the one tried; otherwise the candidate is
    // rejected and the search goes on.
    if ((type & (qzlvptRead | qzlvptWrite)) != 0 &&
        ReadText(packet, &IQAVZLVPacket::get_ID, "Cannot read the packet's ID") != triedID) {
      SetError(qzlvpeUnknownPacket);
      continue;
    }
    Stats().IncPacketsReceived();
    SetLastPacketReceived(text);
    // End of data is reported only when the unpack itself returned OK, so a bad checksum takes
    // precedence.
    if (endOfData && LastError() == qzlvpeOK) SetError(qzlvpeEndOfData);
    break;
  }
  return LastError();
}

}  // namespace zelvani
