// The driver engine of the cash-register control: the definitions of what
// QAVECRObj.h declares.
#include "corvatin/control/QAVECRObj.h"

#include <exception>
#include <optional>
#include <utility>

#include "corvatin/control/CalleeCalls.h"
#include "corvatin/control/CorvatinServer.h"
#include "corvatin/control/CorvatinTypeLib.h"
#include "corvatin/control/ErrorTexts.h"
#include "corvatin/control/FlagWord.h"
#include "corvatin/control/PacketIdentifiers.h"
#include "corvatin/control/QAVECRAbout.h"
#include "platform/com/ansi.h"
#include "platform/com/error.h"
#include "platform/com/object.h"
#include "platform/sys/sysdir.h"
#include "platform/ui/dialogs.h"

namespace corvatin {

namespace {

// Width of each range field in a start packet: every range text is padded to, or left at, this
// many characters.
constexpr std::size_t kRangeTextLength = 18;
constexpr const char* kLibraryLoadError = "Error loading packet definitions file.";
// The default packet library's name in the system directory. The platform's
// paths use "/" where the control's home platform writes "\".
constexpr const char* kDefaultLibraryName = "/Quelm.pkd";
// Buffer size for the system directory's path, taken as the platform's maximum path length.
constexpr std::size_t kMaxPath = 260;

// The directory of the system-wide data files, read into a buffer of the
// platform's path length; empty when none can be named or it is longer.
std::string SystemDirectory() {
  char buffer[kMaxPath];
  // GetSystemDirectoryA returns the copied length without the terminator when the path fits, and
  // the size it would need when it does not; a result of 0 or one not below the buffer size
  // therefore yields an empty string.
  const UINT length = GetSystemDirectoryA(buffer, sizeof buffer);
  return length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string();
}

// Calls a device member that reports success through a VARIANT_BOOL out-parameter. The HRESULT
// goes to Check with the text `what`, and only the reported flag becomes the result; the flag
// starts at VARIANT_FALSE, so an unset out-value counts as false.
bool CallBool(IQAVZLVDevice* device, HRESULT (IQAVZLVDevice::*member)(VARIANT_BOOL*), const char* what) {
  VARIANT_BOOL ok = VARIANT_FALSE;
  Check((device->*member)(&ok), what);
  return ok != VARIANT_FALSE;
}

// Reads one numeric communication option through the given getter, passing the HRESULT and `what`
// to Check; the value starts at 0.
LONG ReadOption(IQAVECRCommOptions* options, HRESULT (IQAVECRCommOptions::*getter)(LONG*), const char* what) {
  LONG v = 0;
  Check((options->*getter)(&v), what);
  return v;
}

// String form of ReadOption: the option's BSTR is copied into a u16string, and the Bstr releases
// it on return.
std::u16string ReadOption(IQAVECRCommOptions* options, HRESULT (IQAVECRCommOptions::*getter)(BSTR*),
                          const char* what) {
  Bstr b;
  Check((options->*getter)(b.Out()), what);
  return std::u16string(b.View());
}

std::u16string Number(LONG v) { return Utf8ToWide(std::to_string(v)); }

// Adds `fill` on the left until the text is kRangeTextLength long; longer text is returned
// unchanged, not cut. For example, "42" with '0' becomes sixteen zeros followed by "42".
std::string PadLeft(std::string text, char fill) {
  if (text.size() < kRangeTextLength) text.insert(0, kRangeTextLength - text.size(), fill);
  return text;
}

// Field numbers are passed to the packet as 4-byte integer variants.
Variant FieldIndex(LONG n) { return Variant::I4(n); }

}  // namespace

// ---------------------------------------------------------------------------
// Free helpers

std::string RangeText(const VARIANT& bound, LONG rangeType) {
  // The range type decides how the bound is converted and padded: codes as text padded with
  // spaces, numbers as decimal padded with zeros, dates as six digits (two each for year, month
  // and day) padded with spaces; any other type gives 18 blanks without reading the bound.
  const Variant value(bound);
  switch (rangeType) {
    case ecrrtCodes:
      return PadLeft(BstrToAnsi(value.As(VT_BSTR).bstrVal), ' ');
    case ecrrtNumbers:
      return PadLeft(std::to_string(value.As(VT_I4).lVal), '0');
    case ecrrtDates: {
      SYSTEMTIME st{};
      // A date value that cannot be turned into calendar parts throws instead of sending a wrong
      // bound.
      if (!VariantTimeToSystemTime(value.As(VT_DATE).date, &st))
        throw ComError(DISP_E_OVERFLOW, "The range bound is not a date");
      // Writes the last two decimal digits of a value, so a year keeps only its two low digits and
      // a month of 7 becomes "07".
      auto twoDigits = [](unsigned v) { return std::string{char('0' + v / 10 % 10), char('0' + v % 10)}; };
      return PadLeft(twoDigits(st.wYear % 100) + twoDigits(st.wMonth) + twoDigits(st.wDay), ' ');
    }
    default:
      return std::string(kRangeTextLength, ' ');
  }
}

// Builds the semicolon-separated settings text for a serial device, such as
// "Speed=9600;DataBits=8;StopBits=1;Parity=N;...". Each option read goes to Check with its own
// text, so the first option that cannot be read stops the build.
std::u16string SerialSettings(IQAVECRCommOptions* o) {
  using O = IQAVECRCommOptions;
  // Parity and flow control are read before any text is built; only these two are mapped to
  // letters, the rest are written as numbers or copied as text.
  const LONG parity = ReadOption(o, &O::get_Parity, "Cannot read the parity");
  const LONG flow = ReadOption(o, &O::get_FlowControl, "Cannot read the flow control");
  std::u16string s = u"Speed=" + Number(ReadOption(o, &O::get_Speed, "Cannot read the speed"));
  s += u";DataBits=" + Number(ReadOption(o, &O::get_DataBits, "Cannot read the data bits"));
  s += u";StopBits=" + Number(ReadOption(o, &O::get_StopBits, "Cannot read the stop bits"));
  s += u";Parity=";
  // Odd gives 'O', even gives 'E', and every other parity value gives 'N'.
  s += parity == ecrptOdd ? u'O' : parity == ecrptEven ? u'E' : u'N';
  s += u";FlowControl=";
  // XON/XOFF gives 'X', RTS/CTS gives 'H', and every other value gives 'N'.
  s += flow == ecrfcXON_XOFF ? u'X' : flow == ecrfcRTS_CTS ? u'H' : u'N';
  s += u";Timeout=" + Number(ReadOption(o, &O::get_TimeOut, "Cannot read the time-out"));
  s += u";MUXName=" + ReadOption(o, &O::get_MultiplexerName, "Cannot read the multiplexer's name");
  s += u";MUXChannel=" + Number(ReadOption(o, &O::get_MultiplexerChannel, "Cannot read the multiplexer's channel"));
  s += u";MUXControlString=" +
       ReadOption(o, &O::get_MultiplexerControlString, "Cannot read the multiplexer's control string");
  return s;
}

// Builds the settings text for a modem device: the speed, the device address sent as the telephone
// number, the device number and the remote multiplexer's name, channel and control string, in that
// order.
std::u16string ModemSettings(IQAVECRCommOptions* o) {
  using O = IQAVECRCommOptions;
  std::u16string s = u"Speed=" + Number(ReadOption(o, &O::get_Speed, "Cannot read the speed"));
  s += u";PhoneNumber=" + ReadOption(o, &O::get_DeviceAddress, "Cannot read the telephone number");
  s += u";DeviceID=" + Number(ReadOption(o, &O::get_DeviceID, "Cannot read the device number"));
  s += u";RMUXName=" + ReadOption(o, &O::get_RemoteMultiplexerName, "Cannot read the remote multiplexer's name");
  s += u";RMUXChannel=" +
       Number(ReadOption(o, &O::get_RemoteMultiplexerChannel, "Cannot read the remote multiplexer's channel"));
  s += u";RMUXControlString=" + ReadOption(o, &O::get_RemoteMultiplexerControlString,
                                           "Cannot read the remote multiplexer's control string");
  return s;
}

// ---------------------------------------------------------------------------
// Creation

TQAVECRObj::TQAVECRObj() {
  // The options and flags objects are made once and later handed out by get_CommOptions and
  // get_Flags.
  commOptions_ = Create<IQAVECRCommOptions>(CLSID_QAVECRCommOptions);
  flags_ = Create<IQAVECRFlags>(CLSID_QAVECRFlags);
  // A new control starts with a serial device; ChangeDevice can replace it later.
  device_ = Create<IQAVZLVDevice>(CLSID_QAVZLVComDevice);
  protocol_ = Create<IQAVZLVProtocol>(CLSID_QAVZLVProtocol);
  // The device gets the shared protocol here, and DoChangeDevice does the same for each
  // replacement, so every device uses the one protocol and its packet library.
  Check(device_->put_Protocol(protocol_.Get()), "Cannot give the device its protocol");
}

// The members release the packet, the protocol, the device, the flags and the
// options in that order (reverse order of declaration).
TQAVECRObj::~TQAVECRObj() = default;

// Runs a member's body and turns every exception it throws into an HRESULT through
// ReportException, so no exception leaves a COM call; normal completion gives S_OK.
template <class F>
HRESULT TQAVECRObj::Guard(F&& body) noexcept {
  try {
    body();
    return S_OK;
  } catch (...) {
    return com::ReportException(IQAVECR::Iid, "IQAVECR", std::current_exception());
  }
}

// Wrapper for members with an out-parameter: a null pointer gives E_POINTER, otherwise the
// out-value is initialised before the body runs and gets the body's result only if the body
// returns without throwing.
template <class T, class F>
HRESULT TQAVECRObj::Get(T* out, F&& body) noexcept {
  if (!out) return E_POINTER;
  com::InitOut(out);
  return Guard([&] { com::StoreOut(out, body()); });
}

// ---------------------------------------------------------------------------
// IUnknown, IDispatch

HRESULT TQAVECRObj::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // IUnknown, IDispatch and IQAVECR are all answered with the same IQAVECR pointer; every other
  // interface gives E_NOINTERFACE with *ppv left null.
  if (riid == IUnknown::Iid || riid == IDispatch::Iid || riid == IQAVECR::Iid) {
    *ppv = static_cast<IQAVECR*>(this);
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT TQAVECRObj::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT TQAVECRObj::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  // The type library holds one type description for this object, so only index 0 is valid.
  if (index != 0) return DISP_E_BADINDEX;
  return com::GetTypeInfoOf(CorvatinTypeLib(), IQAVECR::Iid, info);
}

HRESULT TQAVECRObj::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  const com::InterfaceDesc* d = CorvatinTypeLib().FindInterface(IQAVECR::Iid);
  // Without the interface's description no name can be resolved, so every requested id is set to
  // DISPID_UNKNOWN.
  if (!d) {
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  return com::DispGetIDsOfNames(*d, names, count, ids);
}

// Late-bound calls are dispatched from the type library's description of IQAVECR onto the vtable
// members below.
HRESULT TQAVECRObj::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* excep, UINT* argErr) {
  const com::InterfaceDesc* d = CorvatinTypeLib().FindInterface(IQAVECR::Iid);
  if (!d) return DISP_E_MEMBERNOTFOUND;
  return com::DispInvoke(static_cast<IQAVECR*>(this), *d, id, flags, params, result, excep, argErr);
}

// ---------------------------------------------------------------------------
// Result codes

void TQAVECRObj::SetEngineError(LONG code) {
  // An engine error has no device text: the stored message is dropped, so LastErrorMessage uses
  // only the engine's text or, failing that, the device's message of the moment.
  lastErrorCode_ = code;
  haveDeviceMessage_ = false;
  deviceMessage_.clear();
}

// Stores a device result code together with the device's message taken now, so that later device
// calls cannot change the text reported for this code.
void TQAVECRObj::SetDeviceError(LONG code) {
  lastErrorCode_ = code;
  haveDeviceMessage_ = true;
  deviceMessage_.clear();
  if (device_) {
    Bstr message;
    Check(device_->get_LastErrorMessage(message.Out()), "Cannot read the device's message");
    deviceMessage_ = BstrToAnsi(message.Get());
  }
}

// Records an invalid-packet result with the engine's own text in place of the device's message.
void TQAVECRObj::RefuseValue() {
  lastErrorCode_ = qzlvpeInvalidPacket;
  haveDeviceMessage_ = true;
  deviceMessage_ = InvalidPacketText();
}

std::string TQAVECRObj::LastErrorMessage() const {
  // The engine's text for the stored code is preferred; the device's text is used only when the
  // engine has none.
  if (std::optional<std::string> text = EngineErrorText(lastErrorCode_)) return *std::move(text);
  // The device's text for the code that the engine stored, taken when it was
  // stored: a later call on the device (the reconnection after an error read)
  // must not turn a refusal into the text of a success.
  if (haveDeviceMessage_) return deviceMessage_;
  // With no device and no stored text the message is empty.
  if (!device_) return {};
  Bstr message;
  Check(device_->get_LastErrorMessage(message.Out()), "Cannot read the device's message");
  return BstrToAnsi(message.Get());
}

std::string TQAVECRObj::LastNativeErrorMessage() const { return NativeErrorText(lastNativeErrorCode_); }

IQAVZLVDevice* TQAVECRObj::RequireDevice() {
  // With no device the engine error is recorded and null is returned, so each caller that checks
  // for null stops with LastErrorCode already set.
  if (!device_) SetEngineError(ecrecUnknownDeviceType);
  return device_.Get();
}

IQAVZLVPacket* TQAVECRObj::RequirePacket() const {
  // Field access before a packet exists throws, and Guard turns it into E_UNEXPECTED for the host.
  if (!packet_)
    throw ComError(E_UNEXPECTED, "There is no current packet: no transfer has been begun, or its packet "
                                 "could not be made");
  return packet_.Get();
}

// ---------------------------------------------------------------------------
// Packets

Variant TQAVECRObj::FieldValue(LONG n) const {
  Variant v;
  Check(RequirePacket()->get_FieldValues(FieldIndex(n), &v), "Cannot read a field of the packet");
  return v;
}

void TQAVECRObj::SetFieldValue(LONG n, const VARIANT& value) {
  Check(RequirePacket()->put_FieldValues(FieldIndex(n), value), "Cannot set a field of the packet");
}

bool TQAVECRObj::CreateCurrentPacket(const std::string& id, LONG packetType) {
  // The old packet is released first, so a failed creation leaves no packet at all and
  // RequirePacket throws.
  packet_ = nullptr;
  ComPtr<IQAVZLVPacketLibrary> library;
  Check(protocol_->get_PacketLibrary(library.Out()), "Cannot read the protocol's packet library");
  if (library) {
    // The packet is made from the library's definition for this identifier; the empty string is
    // passed as the definition argument.
    Bstr pktId = Bstr::Attach(AnsiToBstr(id));
    Variant noDefinition = Variant::Str(u"");
    Check(library->CreatePacket(pktId.Get(), noDefinition, packetType, packet_.Out()), "Cannot create a packet");
  }
  // Both a missing library and a library that gives back no packet end here as a failed creation.
  if (!packet_) {
    SetEngineError(ecrecCreatePacketFailed);
    return false;
  }
  return true;
}

std::string TQAVECRObj::GetPacketID(LONG dataType, LONG rangeType) { return PacketIdOf(dataType, rangeType); }

bool TQAVECRObj::ReadPacket() {
  IQAVZLVDevice* device = RequireDevice();
  if (!device) return false;
  LONG err = 0;
  Check(device->ReadPacket(RequirePacket(), &err), "Cannot read a packet");
  // End of data counts as a successful read; every other device code is recorded with the device's
  // message and the read fails.
  if (err != qzlvpeOK && err != qzlvpeEndOfData) {
    SetDeviceError(err);
    return false;
  }
  // A packet whose identifier does not belong to the data and range types of the current read
  // fails with an unknown record type, and EOF is left as it was.
  if (!CurrentRecordOfRead()) return false;
  eof_ = err == qzlvpeEndOfData;
  // The success is recorded with the device's message, replacing any earlier error.
  SetDeviceError(qzlvpeOK);
  return true;
}

bool TQAVECRObj::CurrentRecordOfRead() {
  Bstr id;
  Check(RequirePacket()->get_ID(id.Out()), "Cannot read the packet's identifier");
  if (IsRecordOfRead(dataType_, rangeType_, BstrToAnsi(id.Get()))) return true;
  SetEngineError(ecrecUnknownRecordType);
  return false;
}

// Returns true when no packet could be made, the reverse of most members here, so its callers give
// up when it returns true. The identifier is always taken with the numbers range type.
bool TQAVECRObj::CreateWritePacket() {
  const std::string id = GetPacketID(dataType_, ecrrtNumbers);
  if (id.empty()) {
    SetEngineError(ecrecUnknownDataType);
    // An unknown data type gives true, meaning failure to callers, with the engine error recorded.
    return true;
  }
  return !CreateCurrentPacket(id, qzlvptWrite);
}

bool TQAVECRObj::WritePacket() {
  IQAVZLVDevice* device = RequireDevice();
  if (!device) return false;
  LONG err = 0;
  Check(device->WritePacket(RequirePacket(), &err), "Cannot write a packet");
  // The write's code is recorded before any native error is read, so LastErrorCode and its message
  // keep the refusal.
  SetDeviceError(err);
  // On a refusal, and only when automatic reading is on, the register's error record is read into
  // the current packet, acknowledged, and the connection is closed and opened again.
  if (err == qzlvpeRejected && autoReadNativeError_) {
    // A code from an earlier refusal must not stand for this one when the
    // error record cannot be read.
    lastNativeErrorCode_ = "00";
    LONG transmissionType = 0;
    std::string rangeBeg;
    std::string rangeEnd;
    if (DoReadError(transmissionType, lastNativeErrorCode_, rangeBeg, rangeEnd)) {
      DoConfirmRead();
      DoDisconnect();
      DoConnect();
    }
  }
  // A refusal still makes the write fail, even when its error record was read.
  return err == qzlvpeOK;
}

// ---------------------------------------------------------------------------
// Operations

bool TQAVECRObj::DoConnect() {
  IQAVZLVDevice* device = RequireDevice();
  if (!device) return false;
  LONG type = qzlvdtUnknown;
  // The settings sent depend on the type the device itself reports, not on the type chosen in
  // ChangeDevice.
  Check(device->get_DeviceType(&type), "Cannot read the device's type");
  if (type == qzlvdtComDevice) {
    Bstr port;
    // A serial device takes the port and the serial settings text; a modem device takes only its
    // settings text.
    Check(commOptions_->get_Port(port.Out()), "Cannot read the port");
    Check(device->put_Port(port.Get()), "Cannot set the device's port");
    Bstr settings(SerialSettings(commOptions_.Get()));
    Check(device->put_Address(settings.Get()), "Cannot set the device's settings");
  } else if (type == qzlvdtTAPIDevice) {
    Bstr settings(ModemSettings(commOptions_.Get()));
    Check(device->put_Address(settings.Get()), "Cannot set the device's settings");
  } else {
    // No settings are built for this device (the hub device among them): the
    // connection fails, and says so in LastErrorCode.
    SetEngineError(ecrecConnectFailed);
    return false;
  }
  // A refused connection is recorded as an engine error, so the device's own text is not kept for
  // it.
  if (!CallBool(device, &IQAVZLVDevice::Connect, "Cannot connect the device")) {
    SetEngineError(ecrecConnectFailed);
    return false;
  }
  return true;
}

bool TQAVECRObj::DoDisconnect() {
  IQAVZLVDevice* device = RequireDevice();
  if (!device) return false;
  if (!CallBool(device, &IQAVZLVDevice::Disconnect, "Cannot disconnect the device")) {
    SetEngineError(ecrecDisconnectFailed);
    return false;
  }
  return true;
}

bool TQAVECRObj::DoResetCommunication() {
  IQAVZLVDevice* device = RequireDevice();
  if (!device) return false;
  // Unlike connecting and disconnecting, a failed reset records no error code.
  return CallBool(device, &IQAVZLVDevice::Reset, "Cannot reset the device");
}

bool TQAVECRObj::DoBeginRead(LONG dataType, const VARIANT& rangeBeg, const VARIANT& rangeEnd, LONG rangeType,
                             LONG readMode) {
  // The read's parameters are stored before any check, so a failed start still changes the data
  // and range types that later reads compare records against.
  dataType_ = dataType;
  rangeBeg_ = rangeBeg;
  rangeEnd_ = rangeEnd;
  rangeType_ = rangeType;
  readMode_ = readMode;
  const std::string id = GetPacketID(dataType, rangeType);
  if (id.empty()) {
    SetEngineError(ecrecUnknownDataType);
    return false;
  }
  // Both range texts are built before the packet is replaced, so a bound that is not a date throws
  // while the previous packet is still in place.
  const std::string begText = RangeText(rangeBeg, rangeType);
  const std::string endText = RangeText(rangeEnd, rangeType);
  if (!CreateCurrentPacket(id, qzlvptStart)) return false;
  // Field 1 holds the transmission type, resetting or plain reading; fields 2 and 3 hold the
  // range's two bounds.
  SetFieldValue(1, Variant::I4(readMode == ecrrmResetting ? ecrttReadingResettingReport : ecrttReading));
  SetFieldValue(2, Variant::Ansi(begText));
  SetFieldValue(3, Variant::Ansi(endText));
  // The register must accept the start packet before the device's mode is switched for receiving
  // the records.
  if (!WritePacket()) return false;
  if (!CallBool(device_.Get(), &IQAVZLVDevice::ModeSwitch, "Cannot switch the device's mode")) {
    SetEngineError(ecrecModeSwitchFailed);
    return false;
  }
  SetDeviceError(qzlvpeOK);
  // A new read has data to come until the register says otherwise, so that
  // the host's "read while not EOF" loop runs.
  eof_ = false;
  return true;
}

bool TQAVECRObj::DoBeginWrite(LONG dataType) {
  dataType_ = dataType;
  // Writing takes no range, so the identifier is asked for with the numbers range type and both
  // range fields are sent as 18 blanks.
  const std::string id = GetPacketID(dataType, ecrrtNumbers);
  if (id.empty()) {
    SetEngineError(ecrecUnknownDataType);
    return false;
  }
  if (!CreateCurrentPacket(id, qzlvptStart)) return false;
  const std::string blanks(kRangeTextLength, ' ');
  SetFieldValue(1, Variant::I4(ecrttWriting));
  SetFieldValue(2, Variant::Ansi(blanks));
  SetFieldValue(3, Variant::Ansi(blanks));
  if (!WritePacket()) return false;
  // Unlike a read start, a write start does no mode switch and leaves EOF unchanged.
  SetDeviceError(qzlvpeOK);
  return true;
}

bool TQAVECRObj::DoConfirmRead() {
  IQAVZLVDevice* device = RequireDevice();
  if (!device) return false;
  // Acknowledges the last record; a failed acknowledgement reaches the host only as an HRESULT
  // from Check, never as false.
  Check(device->SendACK(), "Cannot acknowledge the record");
  return true;
}

bool TQAVECRObj::DoReadNextRecordType(LONG& nextRecordType) {
  // -1 is the record type left for the host whenever reading or classifying fails.
  nextRecordType = -1;
  if (!ReadPacket()) return false;
  Bstr id;
  Check(RequirePacket()->get_ID(id.Out()), "Cannot read the packet's identifier");
  // The record's kind is found from the current data type and the packet's identifier; a nonzero
  // error from the lookup is recorded as an engine error.
  const RecordKind kind = RecordKindOf(dataType_, BstrToAnsi(id.Get()));
  if (kind.error != 0) {
    SetEngineError(kind.error);
    return false;
  }
  nextRecordType = kind.kind;
  return true;
}

bool TQAVECRObj::DoReadText(std::string& text) {
  if (!ReadPacket()) return false;
  // The record's text is in field 1 and is read as a string.
  text = BstrToAnsi(FieldValue(1).As(VT_BSTR).bstrVal);
  return true;
}

bool TQAVECRObj::DoWriteText(const std::string& text) {
  // A true result here means no write packet could be made.
  if (CreateWritePacket()) return false;
  SetFieldValue(1, Variant::Ansi(text));
  // A header or footer line is printed: a longer one is cut to the field.
  constexpr LONG kPrintedLine[] = {1};
  return SendWritePacket(kPrintedLine);
}

bool TQAVECRObj::DoReadIdentifier(Variant& identifier) {
  if (!ReadPacket()) return false;
  // The identifier is handed on as the field's variant without conversion.
  identifier = FieldValue(1);
  return true;
}

bool TQAVECRObj::DoSetCurrentReceipt(LONG receiptNumber) {
  if (CreateWritePacket()) return false;
  SetFieldValue(1, Variant::I4(receiptNumber));
  return SendWritePacket();
}

bool TQAVECRObj::DoRefresh() {
  // One complete session per value: connect, start a plain read with both bounds 0, read the
  // identifier, acknowledge it and disconnect; the first step that fails ends the session and
  // DoRefresh returns false.
  auto readOne = [&](LONG dataType, Variant& value) {
    return DoConnect() && DoBeginRead(dataType, Variant::I4(0), Variant::I4(0), ecrrtNumbers, ecrrmNotResetting) &&
           DoReadIdentifier(value) && DoConfirmRead() && DoDisconnect();
  };
  Variant uniqueId;
  Variant ecrNumber;
  // The unique identifier is read first, then the register number, each in its own session.
  if (!readOne(ecrdtUniqueID, uniqueId) || !readOne(ecrdtECRNumber, ecrNumber)) return false;
  std::string idText = BstrToAnsi(uniqueId.As(VT_BSTR).bstrVal);
  std::string numberText = BstrToAnsi(ecrNumber.As(VT_BSTR).bstrVal);
  // Both values are stored only after both sessions succeed, so a failed refresh keeps the
  // previous ID and ECRNumber.
  id_ = std::move(idText);
  ecrNumber_ = std::move(numberText);
  return true;
}

bool TQAVECRObj::DoReadError(LONG& transmissionType, std::string& errorCode, std::string& rangeBeg,
                             std::string& rangeEnd) {
  IQAVZLVDevice* device = RequireDevice();
  if (!device) return false;
  // The device's mode is switched before the error record can be received.
  if (!CallBool(device, &IQAVZLVDevice::ModeSwitch, "Cannot switch the device's mode")) {
    SetEngineError(ecrecModeSwitchFailed);
    return false;
  }
  LONG err = 0;
  // The error record is read into the current packet, so a packet must exist; it is the one the
  // refused write used.
  Check(device->ReadPacket(RequirePacket(), &err), "Cannot read the register's error");
  if (err != qzlvpeOK && err != qzlvpeEndOfData) {
    SetDeviceError(err);
    return false;
  }
  // Fields 2 to 5 of the error record hold the transmission type, the register's error code and
  // the two range bounds; the out-values change only after all four are read.
  LONG type = FieldValue(2).As(VT_I4).lVal;
  std::string code = BstrToAnsi(FieldValue(3).As(VT_BSTR).bstrVal);
  std::string beg = BstrToAnsi(FieldValue(4).As(VT_BSTR).bstrVal);
  std::string end = BstrToAnsi(FieldValue(5).As(VT_BSTR).bstrVal);
  transmissionType = type;
  errorCode = std::move(code);
  rangeBeg = std::move(beg);
  rangeEnd = std::move(end);
  // When called from WritePacket the refusal's code must stay in LastErrorCode, so success is
  // recorded only when automatic reading is off.
  if (!autoReadNativeError_) SetDeviceError(qzlvpeOK);
  return true;
}

bool TQAVECRObj::DoChangeDevice(LONG deviceType) {
  // The old device is dropped first, so an unknown type, a class that cannot be created or a type
  // mismatch leaves no device, and later operations fail through RequireDevice.
  device_ = nullptr;
  struct Choice {
    QAVECRDeviceType deviceType;
    const CLSID* clsid;
    QAVZLVDeviceType expected;
    QAVZLVDeviceType alsoAccepted;  // qzlvdtUnknown: none
  };
  // A new hub device reports the serial device's type until its channel to
  // the hub is open, which only its Master put opens: it is accepted with
  // either type, or the hub could never be chosen.
  static constexpr Choice kChoices[] = {
      {ecrdtCommDevice, &CLSID_QAVZLVComDevice, qzlvdtComDevice, qzlvdtUnknown},
      {ecrdtTAPIDevice, &CLSID_QAVZLVTapiDevice, qzlvdtTAPIDevice, qzlvdtUnknown},
      {ecrdtQAVTandrelDevice, &CLSID_QAVZLVTandrelDevice, qzlvdtQAVTandrelDevice, qzlvdtComDevice},
  };
  // At most one entry matches; any failure on it leaves the loop and ends with the unknown device
  // type error.
  for (const Choice& choice : kChoices) {
    if (choice.deviceType != deviceType) continue;
    ComPtr<IQAVZLVDevice> device;
    // A class that cannot be created leaves no device, as an unknown type does.
    if (FAILED(CoCreateInstance(*choice.clsid, nullptr, CLSCTX_INPROC_SERVER, IQAVZLVDevice::Iid,
                                device.OutVoid()))) {
      TakeErrorDescription();
      device = nullptr;
    }
    if (!device) break;
    LONG type = qzlvdtUnknown;
    Check(device->get_DeviceType(&type), "Cannot read the device's type");
    // The new device is kept only if it reports its expected type or, for the hub device, its one
    // other accepted type.
    if (type != choice.expected && (choice.alsoAccepted == qzlvdtUnknown || type != choice.alsoAccepted)) break;
    Check(device->put_Protocol(protocol_.Get()), "Cannot give the device its protocol");
    device_ = std::move(device);
    return true;
  }
  SetEngineError(ecrecUnknownDeviceType);
  return false;
}

void TQAVECRObj::SetPacketLibraryFile(const std::string& fileName) {
  // An empty name selects the default library in the system directory; if that directory cannot be
  // read, the name is only "/Quelm.pkd".
  packetLibraryFile_ = fileName.empty() ? SystemDirectory() + kDefaultLibraryName : fileName;
  ComPtr<IQAVZLVPacketLibrary> library;
  Check(protocol_->get_PacketLibrary(library.Out()), "Cannot read the protocol's packet library");
  VARIANT_BOOL loaded = VARIANT_FALSE;
  // Without a library nothing is loaded, so the error box is shown too.
  if (library) {
    Bstr name = Bstr::Attach(AnsiToBstr(packetLibraryFile_));
    Check(library->LoadFromFile(name.Get(), &loaded), "Cannot load the packet library");
  }
  // A failed load is reported only by a message box: no exception, no error code, and the new file
  // name stays stored.
  if (!loaded) MessageBoxA(nullptr, kLibraryLoadError, "", MB_OK | MB_ICONERROR);
}

std::uint64_t TQAVECRObj::GetFlagsWord() const { return corvatin::GetFlagsWord(flags_.Get()); }

void TQAVECRObj::SetFlagsWord(std::uint64_t word) { corvatin::SetFlagsWord(flags_.Get(), word); }

// ---------------------------------------------------------------------------
// IQAVECR: properties

HRESULT TQAVECRObj::get_Version(BSTR* result) {
  // The version text comes from the control's file.
  return Get(result, [&] { return ControlFileVersion(); });
}

HRESULT TQAVECRObj::get_PacketLibraryFile(BSTR* result) {
  return Get(result, [&] { return packetLibraryFile_; });
}

HRESULT TQAVECRObj::put_PacketLibraryFile(BSTR value) {
  return Guard([&] { SetPacketLibraryFile(BstrToAnsi(value)); });
}

HRESULT TQAVECRObj::get_CommOptions(IQAVECRCommOptions** result) {
  return Get(result, [&] { return commOptions_; });
}

HRESULT TQAVECRObj::get_Flags(IQAVECRFlags** result) {
  return Get(result, [&] { return flags_; });
}

HRESULT TQAVECRObj::get_ECRNumber(BSTR* result) {
  return Get(result, [&] { return ecrNumber_; });
}

HRESULT TQAVECRObj::put_ECRNumber(BSTR value) {
  return Guard([&] { ecrNumber_ = BstrToAnsi(value); });
}

HRESULT TQAVECRObj::get_ID(BSTR* result) {
  return Get(result, [&] { return id_; });
}

HRESULT TQAVECRObj::put_ID(BSTR value) {
  return Guard([&] { id_ = BstrToAnsi(value); });
}

HRESULT TQAVECRObj::get_EOF(VARIANT_BOOL* result) {
  return Get(result, [&] { return eof_; });
}

HRESULT TQAVECRObj::get_LastPacketSent(BSTR* result) {
  return Get(result, [&] {
    Bstr text;
    // Without a device the text is an empty Bstr.
    if (device_) Check(device_->get_LastPacketSent(text.Out()), "Cannot read the last packet sent");
    return text;
  });
}

HRESULT TQAVECRObj::get_LastPacketReceived(BSTR* result) {
  return Get(result, [&] {
    Bstr text;
    if (device_) Check(device_->get_LastPacketReceived(text.Out()), "Cannot read the last packet received");
    return text;
  });
}

HRESULT TQAVECRObj::get_LastErrorCode(LONG* result) {
  return Get(result, [&] { return lastErrorCode_; });
}

HRESULT TQAVECRObj::get_LastErrorMessage(BSTR* result) {
  return Get(result, [&] { return LastErrorMessage(); });
}

HRESULT TQAVECRObj::get_AutoReadNativeError(VARIANT_BOOL* result) {
  return Get(result, [&] { return autoReadNativeError_; });
}

HRESULT TQAVECRObj::put_AutoReadNativeError(VARIANT_BOOL value) {
  return Guard([&] { autoReadNativeError_ = value != VARIANT_FALSE; });
}

HRESULT TQAVECRObj::get_LastNativeErrorCode(BSTR* result) {
  return Get(result, [&] { return lastNativeErrorCode_; });
}

HRESULT TQAVECRObj::get_LastNativeErrorMessage(BSTR* result) {
  return Get(result, [&] { return LastNativeErrorMessage(); });
}

HRESULT TQAVECRObj::get_Driver(BSTR* result) {
  return Get(result, [&] { return driver_; });
}

HRESULT TQAVECRObj::put_Driver(BSTR value) {
  return Guard([&] { driver_ = BstrToAnsi(value); });
}

HRESULT TQAVECRObj::get_KeepConnection(VARIANT_BOOL* result) {
  return Get(result, [&] {
    VARIANT_BOOL keep = VARIANT_FALSE;
    // Without a device the property reads as false and setting it does nothing.
    if (device_) Check(device_->get_KeepConnection(&keep), "Cannot read the device's KeepConnection");
    return keep != VARIANT_FALSE;
  });
}

HRESULT TQAVECRObj::put_KeepConnection(VARIANT_BOOL value) {
  return Guard([&] {
    if (device_) Check(device_->put_KeepConnection(value), "Cannot set the device's KeepConnection");
  });
}

HRESULT TQAVECRObj::get_Statistics(IQAVZLVDeviceStatistics** result) {
  return Get(result, [&] {
    ComPtr<IQAVZLVDeviceStatistics> statistics;
    // Without a device the statistics object is null.
    if (device_) Check(device_->get_Statistics(statistics.Out()), "Cannot read the device's statistics");
    return statistics;
  });
}

// ---------------------------------------------------------------------------
// IQAVECR: transfers

HRESULT TQAVECRObj::BeginRead(LONG dataType, VARIANT rangeBeg, VARIANT rangeEnd, LONG rangeType, LONG readMode,
                              VARIANT_BOOL* result) {
  return Get(result, [&] { return DoBeginRead(dataType, rangeBeg, rangeEnd, rangeType, readMode); });
}

HRESULT TQAVECRObj::ConfirmRead(VARIANT_BOOL* result) {
  return Get(result, [&] { return DoConfirmRead(); });
}

HRESULT TQAVECRObj::Connect(VARIANT_BOOL* result) {
  return Get(result, [&] { return DoConnect(); });
}

HRESULT TQAVECRObj::Disconnect(VARIANT_BOOL* result) {
  return Get(result, [&] { return DoDisconnect(); });
}

HRESULT TQAVECRObj::ResetCommunication(VARIANT_BOOL* result) {
  return Get(result, [&] { return DoResetCommunication(); });
}

HRESULT TQAVECRObj::BeginWrite(LONG dataType, VARIANT_BOOL* result) {
  return Get(result, [&] { return DoBeginWrite(dataType); });
}

HRESULT TQAVECRObj::EndWrite(VARIANT_BOOL* result) {
  // Ending a write sends nothing and always succeeds.
  return Get(result, [&] { return true; });
}

HRESULT TQAVECRObj::ReadNextRecordType(LONG* nextRecordType, VARIANT_BOOL* result) {
  // Get checks only the result pointer, so the record type's pointer is checked here first.
  if (!nextRecordType) return E_POINTER;
  return Get(result, [&] { return DoReadNextRecordType(*nextRecordType); });
}

HRESULT TQAVECRObj::ReadText(BSTR* text, VARIANT_BOOL* result) {
  if (!text) return E_POINTER;
  return Get(result, [&] {
    std::string value;
    if (!DoReadText(value)) return false;
    // The caller's old string is freed and replaced only after a successful read; on failure *text
    // is left as it was.
    SysFreeString(*text);
    *text = AnsiToBstr(value);
    return true;
  });
}

HRESULT TQAVECRObj::WriteText(BSTR text, VARIANT_BOOL* result) {
  return RecordMember(result, this, [&] { return DoWriteText(BstrToAnsi(text)); });
}

HRESULT TQAVECRObj::ReadIdentifier(VARIANT* identifier, VARIANT_BOOL* result) {
  if (!identifier) return E_POINTER;
  return Get(result, [&] {
    Variant value;
    if (!DoReadIdentifier(value)) return false;
    // The caller's old variant is cleared before it takes the new value's contents.
    Check(VariantClear(identifier), "Cannot clear the identifier");
    value.Detach(identifier);
    return true;
  });
}

HRESULT TQAVECRObj::SetCurrentReceipt(LONG receiptNumber, VARIANT_BOOL* result) {
  return RecordMember(result, this, [&] { return DoSetCurrentReceipt(receiptNumber); });
}

HRESULT TQAVECRObj::Refresh(VARIANT_BOOL* result) {
  return Get(result, [&] { return DoRefresh(); });
}

HRESULT TQAVECRObj::ReadError(LONG* transmissionType, BSTR* errorCode, BSTR* rangeBeg, BSTR* rangeEnd,
                              VARIANT_BOOL* result) {
  if (!transmissionType || !errorCode || !rangeBeg || !rangeEnd) return E_POINTER;
  return Get(result, [&] {
    // The caller's current values are the starting values; DoReadError overwrites them only when
    // the error record is read.
    LONG type = *transmissionType;
    std::string code = BstrToAnsi(*errorCode);
    std::string beg = BstrToAnsi(*rangeBeg);
    std::string end = BstrToAnsi(*rangeEnd);
    if (!DoReadError(type, code, beg, end)) return false;
    *transmissionType = type;
    // Each caller string is freed and replaced by the new text; this runs only when the read
    // succeeded.
    for (auto [slot, text] : {std::pair{errorCode, &code}, std::pair{rangeBeg, &beg}, std::pair{rangeEnd, &end}}) {
      SysFreeString(*slot);
      *slot = AnsiToBstr(*text);
    }
    return true;
  });
}

HRESULT TQAVECRObj::ChangeDevice(LONG deviceType, VARIANT_BOOL* result) {
  return Get(result, [&] { return DoChangeDevice(deviceType); });
}

HRESULT TQAVECRObj::AboutBox() {
  return Guard([] { ShowAbout(); });
}

HRESULT TQAVECRObj::EditPacketLibraryFile(VARIANT_BOOL* result) {
  return Get(result, [&] {
    ComPtr<IQAVZLVPacketLibrary> library;
    Check(protocol_->get_PacketLibrary(library.Out()), "Cannot read the protocol's packet library");
    VARIANT_BOOL edited = VARIANT_FALSE;
    // Without a library nothing is edited and the result is false.
    if (library) Check(library->Edit(&edited), "Cannot edit the packet library");
    return edited != VARIANT_FALSE;
  });
}

}  // namespace corvatin
