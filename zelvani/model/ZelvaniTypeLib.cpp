// The one description of the engine's type library: every interface with its
// members in slot order (names, DISPIDs, parameters, defaults and help
// strings), the coclasses and the enumerations with their constants' texts.
// Dispatch, registration and the ITypeLib that hosts load all read it.
#include "zelvani/model/ZelvaniTypeLib.h"

namespace zelvani {

using com::InterfaceDesc;
using com::Method;
using com::Param;
using com::Procedure;
using com::PropGet;
using com::PropPut;

namespace {

// Interfaces; a base must be defined before the interfaces deriving from it.

const InterfaceDesc& DispatchCollectionDesc() {
  // Built only on the first call, as a function-local static whose initialization C++ runs exactly
  // once, even when first calls race; every later call returns the same object. That is why the
  // collection descriptions below and BuildTypeLib can keep its address. Count, _Items and Add
  // hold DISPIDs 1, 2 and 3. None of the collection interfaces deriving from it reuses those
  // numbers: each of them numbers its own members from 4 upward. _Items is marked Hidden, and its
  // index i defaults to 0 when a caller leaves it out.
  static const InterfaceDesc d("IDispatchCollection", IDispatchCollection::Iid, nullptr, "",
                               {
                                   PropGet<&IDispatchCollection::get_Count>("Count", 1),
                                   PropGet<&IDispatchCollection::get__Items>("_Items", 2, {Param("i").Default(0)})
                                       .Hidden(),
                                   Method<&IDispatchCollection::Add>("Add", 3, {Param("Item")}),
                               });
  // The reference stays valid until the program ends, so the base pointer that ValuesDesc,
  // FieldDefsDesc, FrameItemsDesc, FramesDesc, PacketDefsDesc, FlowItemsDesc and FlowsDesc take
  // from here never dangles.
  return d;
}

// A single value exposed as one property. It is written as a separate get and put that share
// DISPID 4, and the put takes the new value as its parameter "Value".
const InterfaceDesc& ValueDesc() {
  // A null base means this interface inherits no described members. Compare ValuesDesc, which
  // names DispatchCollectionDesc and so gets Count, _Items and Add without listing them.
  static const InterfaceDesc d("IQAVZLVValue", IQAVZLVValue::Iid, nullptr,
                               "Dispatch interface for QAVZLVValue Object",
                               {
                                   PropGet<&IQAVZLVValue::get_Value>("Value", 4),
                                   PropPut<&IQAVZLVValue::put_Value>("Value", 4, {Param("Value")}),
                               });
  return d;
}

// Items takes its index "i" with no default, so a script must always pass the position. In
// FieldDefsDesc and PacketDefsDesc the same parameter defaults to 0.
const InterfaceDesc& ValuesDesc() {
  // Calling DispatchCollectionDesc() here builds the base description if it does not exist yet and
  // yields its address in one step. The base is therefore always complete before this description
  // stores a pointer to it.
  static const InterfaceDesc d("IQAVZLVValues", IQAVZLVValues::Iid, &DispatchCollectionDesc(),
                               "Dispatch interface for QAVZLVValues Object",
                               {
                                   PropGet<&IQAVZLVValues::get_Items>("Items", 4, {Param("i")}),
                                   Procedure<&IQAVZLVValues::Clear>("Clear", 5),
                                   Method<&IQAVZLVValues::CopyFrom>("CopyFrom", 6, {Param("Source")}),
                               });
  // Like every describer here, the description is returned by reference and never copied; callers
  // compare and store its address.
  return d;
}

// The thirteen properties of a field definition take DISPIDs 1 to 13, and the four methods take 14
// to 17. The names match the get_/put_ pairs that TQAVZLVFieldDef overrides, from ID through
// Offset.
const InterfaceDesc& FieldDefDesc() {
  using I = IQAVZLVFieldDef;
  // PasteValue takes Buffer as a BSTR* in the class, because the pasted text is written into it.
  // Offset is optional and defaults to -1. That matches the rule of TQAVZLVFieldDef::Paste, where
  // a position below 0 means the field's own Offset. So PasteValue(buf, v) pastes at the place the
  // definition itself gives, while PasteValue(buf, v, 5) writes from position 5 (1-based).
  // ExtractValue returns the read value through its Value parameter and answers whether one was
  // read.
  static const InterfaceDesc d(
      "IQAVZLVFieldDef", I::Iid, nullptr, "Dispatch interface for QAVZLVFieldDef Object",
      {
          COM_PROP(I, ID, 1),
          COM_PROP(I, Name, 2),
          COM_PROP(I, Index, 3),
          COM_PROP(I, Size, 4),
          COM_PROP(I, DataType, 5),
          COM_PROP(I, Constraints, 6),
          COM_PROP(I, MinValue, 7),
          COM_PROP(I, MaxValue, 8),
          COM_PROP(I, DefaultValue, 9),
          COM_PROP(I, Separator, 10),
          COM_PROP(I, Required, 11),
          COM_PROP(I, Conversions, 12),
          COM_PROP(I, Offset, 13),
          Method<&I::PasteValue>("PasteValue", 14, {Param("Buffer"), Param("Value"), Param("Offset").Default(-1)}),
          Method<&I::ExtractValue>("ExtractValue", 15, {Param("Buffer"), Param("Value")}),
          Method<&I::Edit>("Edit", 16),
          Method<&I::CopyFrom>("CopyFrom", 17, {Param("Source")}),
      });
  // Returned once built; the same object serves every later lookup.
  return d;
}

// Items defaults its index to 0, so a bare Items asks for index 0. FindByName and FindByID each
// take one text. The class behind this interface documents its C++ lookups FindName and FindID as
// exact, case-sensitive matches that give null when nothing matches.
const InterfaceDesc& FieldDefsDesc() {
  using I = IQAVZLVFieldDefs;
  // Clear is a Procedure, not a Method, while CopyFrom and Edit are Methods. The class's CopyFrom
  // and Edit both answer through a VARIANT_BOOL result, and its Clear has none.
  static const InterfaceDesc d("IQAVZLVFieldDefs", I::Iid, &DispatchCollectionDesc(),
                               "Dispatch interface for QAVZLVFieldDefs Object",
                               {
                                   PropGet<&I::get_Items>("Items", 4, {Param("i").Default(0)}),
                                   Method<&I::FindByName>("FindByName", 5, {Param("Name")}),
                                   Method<&I::FindByID>("FindByID", 6, {Param("ID")}),
                                   Procedure<&I::Clear>("Clear", 7),
                                   Method<&I::CopyFrom>("CopyFrom", 8, {Param("Source")}),
                                   Method<&I::Edit>("Edit", 9),
                               });
  return d;
}

// A frame item's DISPIDs do not follow list order. ID carries 4 although it is listed before
// DataType with 3. Offset carries 11 and sits between DataType and Size. Scripts bind to these
// numbers, while the list order gives the member slots, so moving an entry and renumbering it are
// two separate changes. Values (6) is get-only: the values are reached through it and never
// replaced.
const InterfaceDesc& FrameItemDesc() {
  using I = IQAVZLVFrameItem;
  // The help string names the older item name; only the interface name "IQAVZLVFrameItem" and its
  // IID identify it to callers.
  static const InterfaceDesc d("IQAVZLVFrameItem", I::Iid, nullptr,
                               "Dispatch interface for QAVZLVPacketStructItem Object",
                               {
                                   COM_PROP(I, ItemType, 1),
                                   COM_PROP(I, Index, 2),
                                   COM_PROP(I, ID, 4),
                                   COM_PROP(I, DataType, 3),
                                   COM_PROP(I, Offset, 11),
                                   COM_PROP(I, Size, 5),
                                   PropGet<&I::get_Values>("Values", 6),
                                   COM_PROP(I, Flags, 7),
                                   Method<&I::ValueToStr>("ValueToStr", 8, {Param("ValueIndex")}),
                                   Method<&I::Format>("Format", 9, {Param("ItemStr")}),
                                   Method<&I::CalculateChecksum>("CalculateChecksum", 10, {Param("buff")}),
                                   Method<&I::CounterToStr>("CounterToStr", 12),
                                   Method<&I::CopyFrom>("CopyFrom", 13, {Param("Source")}),
                                   Method<&I::Edit>("Edit", 14),
                               });
  // The same static object is handed out on every call.
  return d;
}

// FindByID takes the ID and an optional ItemType that defaults to 0, so a one-argument call
// searches with item type 0. FindByItemType requires its ItemType. DISPID 6 is listed before 5,
// which again shows that numbers and positions are independent.
const InterfaceDesc& FrameItemsDesc() {
  using I = IQAVZLVFrameItems;
  static const InterfaceDesc d("IQAVZLVFrameItems", I::Iid, &DispatchCollectionDesc(),
                               "Dispatch interface for QAVZLVPacketStructItems Object",
                               {
                                   PropGet<&I::get_Items>("Items", 4, {Param("i")}),
                                   Method<&I::FindByID>("FindByID", 6, {Param("ID"), Param("ItemType").Default(0)}),
                                   Method<&I::FindByItemType>("FindByItemType", 5, {Param("ItemType")}),
                                   Procedure<&I::Clear>("Clear", 7),
                                   Method<&I::CopyFrom>("CopyFrom", 8, {Param("Source")}),
                                   Method<&I::Edit>("Edit", 9),
                               });
  // Returned by reference, like the other describers.
  return d;
}

// PacketStructItems (2) is get-only. The item collection belongs to the frame and is reached only
// through this property. PacketType, Index, ID and Name are read-write.
const InterfaceDesc& FrameDesc() {
  using I = IQAVZLVFrame;
  static const InterfaceDesc d("IQAVZLVFrame", I::Iid, nullptr, "Dispatch interface for QAVZLVPacketStruct Object",
                               {
                                   COM_PROP(I, PacketType, 1),
                                   COM_PROP(I, Index, 3),
                                   COM_PROP(I, ID, 5),
                                   COM_PROP(I, Name, 6),
                                   PropGet<&I::get_PacketStructItems>("PacketStructItems", 2),
                                   Method<&I::CopyFrom>("CopyFrom", 4, {Param("Source")}),
                                   Method<&I::Edit>("Edit", 7),
                               });
  // One shared static object, built on first use.
  return d;
}

// PacketLibraray (9) is a read-write property. Its name is spelled exactly this way here, and a
// script must use the same spelling to reach it. FindByPacketType defaults PacketType to 0, while
// FindByPacketID requires both ID and PacketType.
const InterfaceDesc& FramesDesc() {
  using I = IQAVZLVFrames;
  // The library's Load reaches LoadFromFile (7) through this interface when no failure record is
  // asked for, or when the frames are not its own class. Otherwise it reads the file straight
  // through its reader.
  static const InterfaceDesc d(
      "IQAVZLVFrames", I::Iid, &DispatchCollectionDesc(), "Dispatch interface for QAVZLVPacketStructs Object",
      {
          COM_PROP(I, PacketLibraray, 9),
          PropGet<&I::get_Items>("Items", 4, {Param("i")}),
          Method<&I::FindByPacketType>("FindByPacketType", 5, {Param("PacketType").Default(0)}),
          Method<&I::FindByPacketID>("FindByPacketID", 6, {Param("ID"), Param("PacketType")}),
          Method<&I::LoadFromFile>("LoadFromFile", 7, {Param("FileName")}),
          Method<&I::SaveToFile>("SaveToFile", 8, {Param("FileName")}),
          Procedure<&I::Clear>("Clear", 10),
          Method<&I::CopyFrom>("CopyFrom", 11, {Param("Source")}),
          Method<&I::Edit>("Edit", 12),
      });
  // Reference to the static, valid for the rest of the program.
  return d;
}

// PacketType is written as a get and a put that share DISPID 3. Each half is marked with the
// QAVZLVPacketType enumeration, so the type library types both the returned value and the put's
// parameter as that enumeration rather than as a plain number. FieldDefs (7) is get-only.
const InterfaceDesc& PacketDefDesc() {
  using I = IQAVZLVPacketDef;
  // PacketStructID (5) is listed before Index (4); the numbers, not the order, are what dispatch
  // callers use.
  static const InterfaceDesc d("IQAVZLVPacketDef", I::Iid, nullptr, "Dispatch interface for QAVZLVPacketDef Object",
                               {
                                   COM_PROP(I, ID, 1),
                                   COM_PROP(I, Name, 2),
                                   PropGet<&I::get_PacketType>("PacketType", 3).ReturnsEnum("QAVZLVPacketType"),
                                   PropPut<&I::put_PacketType>("PacketType", 3,
                                                               {Param("Value").Enum("QAVZLVPacketType")}),
                                   COM_PROP(I, PacketStructID, 5),
                                   COM_PROP(I, Index, 4),
                                   PropGet<&I::get_FieldDefs>("FieldDefs", 7),
                                   Method<&I::CopyFrom>("CopyFrom", 6, {Param("Source")}),
                                   Method<&I::Edit>("Edit", 8),
                               });
  // Returned once built.
  return d;
}

// FindByName and FindByID both take an optional PktType that defaults to 0, so FindByName("X")
// searches with packet type 0. LoadFromFile (7) is the call the library's Load falls back to for
// the packet definitions, which it loads last, after the flows and the frames.
const InterfaceDesc& PacketDefsDesc() {
  using I = IQAVZLVPacketDefs;
  static const InterfaceDesc d(
      "IQAVZLVPacketDefs", I::Iid, &DispatchCollectionDesc(), "Dispatch interface for QAVZLVPacketDefs Object",
      {
          PropGet<&I::get_Items>("Items", 4, {Param("i").Default(0)}),
          Method<&I::FindByName>("FindByName", 5, {Param("Name"), Param("PktType").Default(0)}),
          Method<&I::FindByID>("FindByID", 6, {Param("ID"), Param("PktType").Default(0)}),
          Method<&I::LoadFromFile>("LoadFromFile", 7, {Param("FileName")}),
          Method<&I::SaveToFile>("SaveToFile", 8, {Param("FileName")}),
          Method<&I::CopyFrom>("CopyFrom", 9, {Param("Source")}),
          Procedure<&I::Clear>("Clear", 10),
          Method<&I::Edit>("Edit", 11),
      });
  // The same object every time.
  return d;
}

// Edit carries DISPID 2 although it is listed next to last, and Index is listed first with 3.
// PacketDelimiters (12) is get-only. The other ten properties are read-write pairs.
const InterfaceDesc& FlowItemDesc() {
  using I = IQAVZLVFlowItem;
  static const InterfaceDesc d("IQAVZLVFlowItem", I::Iid, nullptr, "Dispatch interface for QAVZLVFlowDef Object",
                               {
                                   COM_PROP(I, Index, 3),
                                   COM_PROP(I, ID, 1),
                                   COM_PROP(I, Direction, 4),
                                   COM_PROP(I, Data, 6),
                                   COM_PROP(I, PacketType, 7),
                                   PropGet<&I::get_PacketDelimiters>("PacketDelimiters", 12),
                                   COM_PROP(I, CharsAfterDelimiter, 5),
                                   COM_PROP(I, RetryCount, 8),
                                   COM_PROP(I, Interval, 9),
                                   COM_PROP(I, NextFlowItemID, 10),
                                   COM_PROP(I, Flags, 11),
                                   Method<&I::Edit>("Edit", 2),
                                   Method<&I::CopyFrom>("CopyFrom", 13, {Param("Source")}),
                               });
  // Returned by reference.
  return d;
}

// FindFirstID and FindNextID take no arguments. FindFirstByID and FindNextByID each take an ID.
// CurrentID (9) is a read-write property. Items needs its index, with no default.
const InterfaceDesc& FlowItemsDesc() {
  using I = IQAVZLVFlowItems;
  static const InterfaceDesc d("IQAVZLVFlowItems", I::Iid, &DispatchCollectionDesc(),
                               "Dispatch interface for QAVZLVFlowDefItems Object",
                               {
                                   PropGet<&I::get_Items>("Items", 4, {Param("i")}),
                                   COM_PROP(I, CurrentID, 9),
                                   Method<&I::FindFirstID>("FindFirstID", 7),
                                   Method<&I::FindNextID>("FindNextID", 8),
                                   Method<&I::FindFirstByID>("FindFirstByID", 5, {Param("ID")}),
                                   Method<&I::FindNextByID>("FindNextByID", 6, {Param("ID")}),
                                   Method<&I::Edit>("Edit", 10),
                                   Method<&I::CopyFrom>("CopyFrom", 11, {Param("Source")}),
                                   Procedure<&I::Clear>("Clear", 12),
                               });
  // Static description, built once.
  return d;
}

// FlowItems (4) is get-only, so the items of a flow are reached only through it. FlowType, Index
// and ID are read-write.
const InterfaceDesc& FlowDesc() {
  using I = IQAVZLVFlow;
  static const InterfaceDesc d("IQAVZLVFlow", I::Iid, nullptr, "Dispatch interface for QAVZLVFlowDef Object",
                               {
                                   COM_PROP(I, FlowType, 1),
                                   COM_PROP(I, Index, 2),
                                   COM_PROP(I, ID, 3),
                                   PropGet<&I::get_FlowItems>("FlowItems", 4),
                                   Method<&I::Edit>("Edit", 5),
                                   Method<&I::CopyFrom>("CopyFrom", 6, {Param("Source")}),
                               });
  // Returned by reference.
  return d;
}

// Four read-write limits are listed before Items and take DISPIDs 10, 11, 4 and 9. Because
// WCKLimit already holds 4, Items is 5 here, unlike the other collections, where Items is 4.
// FindByFlowType defaults FlowType to 0. LoadFromFile (7) is the first load the library's Load
// runs, before the frames and the packet definitions.
const InterfaceDesc& FlowsDesc() {
  using I = IQAVZLVFlows;
  static const InterfaceDesc d("IQAVZLVFlows", I::Iid, &DispatchCollectionDesc(),
                               "Dispatch interface for QAVZLVFlowDefs Object",
                               {
                                   COM_PROP(I, ConnectionRepetitionsLimit, 10),
                                   COM_PROP(I, DataSendRepetitionsLimit, 11),
                                   COM_PROP(I, WCKLimit, 4),
                                   COM_PROP(I, NAKLimit, 9),
                                   PropGet<&I::get_Items>("Items", 5, {Param("i")}),
                                   Method<&I::FindByFlowType>("FindByFlowType", 6, {Param("FlowType").Default(0)}),
                                   Method<&I::LoadFromFile>("LoadFromFile", 7, {Param("FileName")}),
                                   Method<&I::SaveToFile>("SaveToFile", 8, {Param("FileName")}),
                                   Method<&I::Edit>("Edit", 12),
                                   Method<&I::CopyFrom>("CopyFrom", 13, {Param("Source")}),
                                   Procedure<&I::Clear>("Clear", 14),
                               });
  // The same static object on each call.
  return d;
}

// TQAVZLVPacketLibrary implements these members. SaveToFile (6) always answers False there.
// LoadFromFile (5) loads flows, frames, packet definitions and the report switch in that order. A
// put of FileName (12) only stores the name and loads nothing.
const InterfaceDesc& PacketLibraryDesc() {
  using I = IQAVZLVPacketLibrary;
  // CreatePacket takes PktID first. PktDef is a VARIANT and is read only when PktID is empty. For
  // example, CreatePacket("", "Sale", t) binds the definition named Sale. An Empty PktDef gives an
  // empty name, while a missing or Null PktDef makes the call answer a null packet. PktType is
  // typed as QAVZLVPacketType.
  static const InterfaceDesc d(
      "IQAVZLVPacketLibrary", I::Iid, nullptr, "Dispatch interface for QAVZLVPacketLibrary Object",
      {
          COM_PROP(I, ID, 1),
          COM_PROP(I, Name, 2),
          COM_PROP(I, Version, 3),
          PropGet<&I::get_Flows>("Flows", 9),
          PropGet<&I::get_PacketDefs>("PacketDefs", 4),
          PropGet<&I::get_PacketStructs>("PacketStructs", 8),
          COM_PROP(I, CreateReport, 10),
          COM_PROP(I, FileName, 12),
          Method<&I::SaveToFile>("SaveToFile", 6, {Param("FileName")}),
          Method<&I::LoadFromFile>("LoadFromFile", 5, {Param("FileName")}),
          Method<&I::CreatePacket>("CreatePacket", 7,
                                   {Param("PktID"), Param("PktDef"), Param("PktType").Enum("QAVZLVPacketType")}),
          Method<&I::Edit>("Edit", 11),
      });
  // Returned by reference.
  return d;
}

// FieldValues is an indexed property. The get takes Index, and the put takes Index and then Value,
// both under DISPID 5. The library's NewPacket calls LoadDefaults (10) after binding a new packet,
// so packets made through CreatePacket start with their fields' defaults.
const InterfaceDesc& PacketDesc() {
  using I = IQAVZLVPacket;
  // IsLast carries 201, apart from the run 1 to 15 of the other members. DefinitionIndex,
  // FieldsCount, Length and LoadDefaults carry help strings. Both delimited-string methods take
  // Delimiter, Brackets, NewLineChar and Options, with Options typed QAVZLVDelimitedStrOptions.
  // SetFromDelimitedString takes its text Str first and answers a QAVZLVProtocolError.
  static const InterfaceDesc d(
      "IQAVZLVPacket", I::Iid, nullptr, "Dispatch interface for QAVZLVPacket Object",
      {
          COM_PROP(I, ID, 1),
          COM_PROP(I, Name, 2),
          PropGet<&I::get_PacketType>("PacketType", 8).ReturnsEnum("QAVZLVPacketType"),
          PropPut<&I::put_PacketType>("PacketType", 8, {Param("Value").Enum("QAVZLVPacketType")}),
          PropGet<&I::get_PacketStruct>("PacketStruct", 15),
          PropGet<&I::get_PacketDef>("PacketDef", 14),
          PropGet<&I::get_DefinitionIndex>("DefinitionIndex", 3)
              .Help("Index of packet definition object for this packet in the packetdefs collection"),
          PropGet<&I::get_FieldsCount>("FieldsCount", 4).Help("Count of packets fields"),
          PropGet<&I::get_FieldValues>("FieldValues", 5, {Param("Index")}),
          PropPut<&I::put_FieldValues>("FieldValues", 5, {Param("Index"), Param("Value")}),
          COM_PROP(I, DataString, 6),
          COM_PROP(I, PacketLibrary, 7),
          PropGet<&I::get_Length>("Length", 9).Help("Returns length of packet data"),
          COM_PROP(I, IsLast, 201),
          Procedure<&I::LoadDefaults>("LoadDefaults", 10).Help("Loads default values for packet fields"),
          Method<&I::GetDelimitedString>(
              "GetDelimitedString", 11,
              {Param("Delimiter"), Param("Brackets"), Param("NewLineChar"),
               Param("Options").Enum("QAVZLVDelimitedStrOptions")}),
          Method<&I::SetFromDelimitedString>(
              "SetFromDelimitedString", 13,
              {Param("Str"), Param("Delimiter"), Param("Brackets"), Param("NewLineChar"),
               Param("Options").Enum("QAVZLVDelimitedStrOptions")})
              .ReturnsEnum("QAVZLVProtocolError"),
      });
  // Static description, returned by reference.
  return d;
}

// PackPacket takes the packet and then the text, while UnpackPacket takes the text and then the
// packet. Both answer a QAVZLVProtocolError. CreatePacket repeats the library's three parameters,
// PktID, PktDef and a QAVZLVPacketType PktType, at DISPID 9 here and at 7 on the library.
const InterfaceDesc& ProtocolDesc() {
  using I = IQAVZLVProtocol;
  static const InterfaceDesc d(
      "IQAVZLVProtocol", I::Iid, nullptr, "Dispatch interface for QAVZLVProtocol Object",
      {
          COM_PROP(I, ID, 1),
          COM_PROP(I, Name, 2),
          COM_PROP(I, Version, 3),
          COM_PROP(I, PacketLibrary, 4),
          Method<&I::PackPacket>("PackPacket", 7, {Param("Packet"), Param("PktStr")})
              .ReturnsEnum("QAVZLVProtocolError"),
          Method<&I::UnpackPacket>("UnpackPacket", 8, {Param("PktStr"), Param("Packet")})
              .ReturnsEnum("QAVZLVProtocolError"),
          Method<&I::CreatePacket>("CreatePacket", 9,
                                   {Param("PktID"), Param("PktDef"), Param("PktType").Enum("QAVZLVPacketType")}),
          Method<&I::Edit>("Edit", 5),
      });
  // Returned once built.
  return d;
}

// Four get-only properties and one procedure. Through this interface, only ResetStatistics (5)
// acts on the statistics object; a caller cannot set its values. Device exposes such an object as
// Statistics (17), and the file driver as Statistics (22).
const InterfaceDesc& DeviceStatisticsDesc() {
  using I = IQAVZLVDeviceStatistics;
  static const InterfaceDesc d("IQAVZLVDeviceStatistics", I::Iid, nullptr,
                               "Dispatch interface for QAVZLVDeviceStatistics Object",
                               {
                                   PropGet<&I::get_PacketsSent>("PacketsSent", 1),
                                   PropGet<&I::get_PacketsReceived>("PacketsReceived", 2),
                                   PropGet<&I::get_Retransmissions>("Retransmissions", 3),
                                   PropGet<&I::get_AverageSpeed>("AverageSpeed", 4),
                                   Procedure<&I::ResetStatistics>("ResetStatistics", 5),
                               });
  // The same object on each call.
  return d;
}

// One description serves four coclasses: QAVZLVDevice, QAVZLVComDevice, QAVZLVTapiDevice and
// QAVZLVTandrelDevice. Every device kind therefore offers the same members under the same DISPIDs.
// The main members use 1 to 19. KeepConnection, Reset, LastPacketSent and LastPacketReceived stand
// apart at 201 to 204.
const InterfaceDesc& DeviceDesc() {
  using I = IQAVZLVDevice;
  // WritePacket, ReadPacket, SendString and LastError are typed as QAVZLVProtocolError.
  // DeviceType, IsConnected, LastErrorMessage and Statistics are get-only.
  static const InterfaceDesc d("IQAVZLVDevice", I::Iid, nullptr, "",
                               {
                                   COM_PROP(I, Address, 1),
                                   COM_PROP(I, Port, 2),
                                   PropGet<&I::get_DeviceType>("DeviceType", 3),
                                   COM_PROP(I, Master, 18),
                                   COM_PROP(I, Protocol, 10),
                                   COM_PROP(I, KeepConnection, 201),
                                   PropGet<&I::get_IsConnected>("IsConnected", 14),
                                   PropGet<&I::get_LastError>("LastError", 15).ReturnsEnum("QAVZLVProtocolError"),
                                   PropGet<&I::get_LastErrorMessage>("LastErrorMessage", 16),
                                   PropGet<&I::get_Statistics>("Statistics", 17),
                                   PropGet<&I::get_LastPacketSent>("LastPacketSent", 203),
                                   PropGet<&I::get_LastPacketReceived>("LastPacketReceived", 204),
                                   Method<&I::Connect>("Connect", 4),
                                   Method<&I::Disconnect>("Disconnect", 5),
                                   Method<&I::ModeSwitch>("ModeSwitch", 6),
                                   Method<&I::WritePacket>("WritePacket", 8, {Param("Packet")})
                                       .ReturnsEnum("QAVZLVProtocolError"),
                                   Method<&I::ReadPacket>("ReadPacket", 9, {Param("Packet")})
                                       .ReturnsEnum("QAVZLVProtocolError"),
                                   Method<&I::SendString>("SendString", 19, {Param("Buffer")})
                                       .ReturnsEnum("QAVZLVProtocolError"),
                                   Procedure<&I::SendACK>("SendACK", 11),
                                   Procedure<&I::SendNAK>("SendNAK", 12),
                                   Procedure<&I::Abort>("Abort", 13),
                                   Method<&I::Listen>("Listen", 7),
                                   Method<&I::Reset>("Reset", 202),
                               });
  // Returned by reference.
  return d;
}

// The batch file driver.
const InterfaceDesc& IQAVZLVFileDriverDesc() {
  using I = IQAVZLVFileDriver;
  // Unlike most interfaces here, the file driver's DISPIDs run 1 to 22 in list order, with each
  // number used once. PacketsSent, PacketsReceived and Statistics are get-only. Every other
  // property is a read-write pair made by COM_PROP.
  static const InterfaceDesc d("IQAVZLVFileDriver", I::Iid, nullptr,
                               "Parser for standard text file compatible with DOS QuelmDrv",
                               {
                                   COM_PROP(I, InputFile, 1),
                                   COM_PROP(I, OutputFile, 2),
                                   COM_PROP(I, ErrorFile, 3),
                                   COM_PROP(I, PortName, 4),
                                   COM_PROP(I, PortParams, 5),
                                   COM_PROP(I, InputFormat, 6),
                                   COM_PROP(I, OutputFormat, 7),
                                   COM_PROP(I, Timeout, 8),
                                   COM_PROP(I, MaxWackCount, 9),
                                   COM_PROP(I, DataPath, 10),
                                   COM_PROP(I, StartLine, 11),
                                   COM_PROP(I, SeparatorChar, 12),
                                   COM_PROP(I, BracketOpen, 13),
                                   COM_PROP(I, BracketClose, 14),
                                   COM_PROP(I, BracketMode, 15),
                                   COM_PROP(I, NewLineChar, 16),
                                   Method<&I::Execute>("Execute", 17),
                                   PropGet<&I::get_PacketsSent>("PacketsSent", 18),
                                   PropGet<&I::get_PacketsReceived>("PacketsReceived", 19),
                                   COM_PROP(I, ReceiveCache, 20),
                                   COM_PROP(I, PacketDefFile, 21),
                                   PropGet<&I::get_Statistics>("Statistics", 22),
                               });
  // The same static object each time.
  return d;
}

// The function is in the anonymous namespace, so no other file can call it. ZelvaniTypeLib calls
// it once and keeps the result for the rest of the program.
com::TypeLibDesc BuildTypeLib() {
  // The description starts default-constructed and is filled field by field below.
  com::TypeLibDesc lib;
  lib.name = "Zelvani";
  lib.helpString = "Zelvani Library";
  // LIBID_Zelvani together with version 1.0, set in the next two lines, is the identity under
  // which the library is described.
  lib.libid = LIBID_Zelvani;
  lib.majorVersion = 1;
  lib.minorVersion = 0;
  lib.lcid = 0x409;
  // The import brings in stdole2.tlb, version 2.0, so the interfaces can refer to the standard OLE
  // Automation types such as IDispatch.
  lib.imports = {
      {"stdole", MakeGuid("{00020430-0000-0000-C000-000000000046}"), 2, 0, "stdole2.tlb", {}},
  };
  // The list holds addresses of the function-local statics and owns none of them. Calling each
  // describer here also builds any description not yet built, including the collection base. Each
  // of the twenty-one describers defined above appears exactly once.
  lib.interfaces = {
      &DeviceDesc(),     &ProtocolDesc(),         &PacketLibraryDesc(),
      &PacketDefDesc(),  &FieldDefDesc(),         &PacketDesc(),
      &DispatchCollectionDesc(), &FieldDefsDesc(),        &PacketDefsDesc(),
      &IQAVZLVFileDriverDesc(), &DeviceStatisticsDesc(), &FrameDesc(),
      &FrameItemDesc(),  &FrameItemsDesc(),       &FramesDesc(),
      &ValueDesc(),             &ValuesDesc(),                  &FlowItemDesc(),
      &FlowItemsDesc(),  &FlowDesc(),             &FlowsDesc(),
  };
  // The library's constructor creates its flows, packet definitions and frames by
  // CLSID_QAVZLVFlows, CLSID_QAVZLVPacketDefs and CLSID_QAVZLVFrames, listed here. Four coclasses
  // share DeviceDesc(). QAVZLVDevice alone carries com::kTypeHidden, and every other coclass has
  // flags 0.
  lib.coclasses = {
      {"QAVZLVDevice", CLSID_QAVZLVDevice, &DeviceDesc(), "", com::kTypeHidden},
      {"QAVZLVComDevice", CLSID_QAVZLVComDevice, &DeviceDesc(), "QAVZLVCommDevice Object", 0},
      {"QAVZLVProtocol", CLSID_QAVZLVProtocol, &ProtocolDesc(), "QAVZLVProtocol Object", 0},
      {"QAVZLVPacketLibrary", CLSID_QAVZLVPacketLibrary, &PacketLibraryDesc(), "QAVZLVPacketLibrary Object", 0},
      {"QAVZLVPacketDef", CLSID_QAVZLVPacketDef, &PacketDefDesc(), "QAVZLVPacketDef Object", 0},
      {"QAVZLVFieldDef", CLSID_QAVZLVFieldDef, &FieldDefDesc(), "QAVZLVFieldDef Object", 0},
      {"QAVZLVPacket", CLSID_QAVZLVPacket, &PacketDesc(), "QAVZLVPacket Object", 0},
      {"DispatchCollection", CLSID_DispatchCollection, &DispatchCollectionDesc(), "DispatchCollection Object", 0},
      {"QAVZLVFieldDefs", CLSID_QAVZLVFieldDefs, &FieldDefsDesc(), "QAVZLVFieldDefs Object", 0},
      {"QAVZLVPacketDefs", CLSID_QAVZLVPacketDefs, &PacketDefsDesc(), "QAVZLVPacketDefs Object", 0},
      {"QAVZLVFileDriver", CLSID_QAVZLVFileDriver, &IQAVZLVFileDriverDesc(), "QAVZLVTFParser Object", 0},
      {"QAVZLVTapiDevice", CLSID_QAVZLVTapiDevice, &DeviceDesc(), "", 0},
      {"QAVZLVDeviceStatistics", CLSID_QAVZLVDeviceStatistics, &DeviceStatisticsDesc(),
       "QAVZLVDeviceStatistics Object", 0},
      {"QAVZLVFrame", CLSID_QAVZLVFrame, &FrameDesc(), "QAVZLVPacketStruct Object", 0},
      {"QAVZLVFrameItem", CLSID_QAVZLVFrameItem, &FrameItemDesc(), "QAVZLVPacketStructItem Object", 0},
      {"QAVZLVFrameItems", CLSID_QAVZLVFrameItems, &FrameItemsDesc(), "QAVZLVPacketStructItems Object", 0},
      {"QAVZLVFrames", CLSID_QAVZLVFrames, &FramesDesc(), "QAVZLVPacketStructs Object", 0},
      {"QAVZLVValue", CLSID_QAVZLVValue, &ValueDesc(), "QAVZLVValue Object", 0},
      {"QAVZLVValues", CLSID_QAVZLVValues, &ValuesDesc(), "QAVZLVValues Object", 0},
      {"QAVZLVFlowItem", CLSID_QAVZLVFlowItem, &FlowItemDesc(), "QAVZLVFlowDef Object", 0},
      {"QAVZLVFlowItems", CLSID_QAVZLVFlowItems, &FlowItemsDesc(), "QAVZLVFlowDefItems Object", 0},
      {"QAVZLVFlow", CLSID_QAVZLVFlow, &FlowDesc(), "QAVZLVFlowDef Object", 0},
      {"QAVZLVFlows", CLSID_QAVZLVFlows, &FlowsDesc(), "QAVZLVFlowDefs Object", 0},
      {"QAVZLVTandrelDevice", CLSID_QAVZLVTandrelDevice, &DeviceDesc(), "", 0},
  };
  // Each constant takes its number from the C++ constant of the same name, so the text in the type
  // library and the value the code uses cannot drift apart. The QAVZLVDataConversion constants are
  // what TQAVZLVFieldDef keeps in Conversions and tests with a bitwise and in HasConversion. Where
  // a third text is given, it is the constant's help string. Each enumeration has its own GUID.
  lib.enums = {
      {"QAVZLVDeviceType",
       MakeGuid("{24284BC1-2E3F-40EE-AC80-D339B256E5BB}"),
       "",
       {{"qzlvdtUnknown", qzlvdtUnknown},
        {"qzlvdtComDevice", qzlvdtComDevice},
        {"qzlvdtTAPIDevice", qzlvdtTAPIDevice},
        {"qzlvdtSocketDevice", qzlvdtSocketDevice},
        {"qzlvdtQAVTandrelDevice", qzlvdtQAVTandrelDevice}}},
      {"QAVZLVDataType",
       MakeGuid("{E27B6188-C143-43A0-81E0-AD179FE8EE21}"),
       "data type constants",
       {{"qzlvdaString", qzlvdaString},
        {"qzlvdaChar", qzlvdaChar},
        {"qzlvdaBool", qzlvdaBool},
        {"qzlvdaCurrency", qzlvdaCurrency},
        {"qzlvdaInteger", qzlvdaInteger},
        {"qzlvdaDate", qzlvdaDate},
        {"qzlvdaTime", qzlvdaTime}}},
      {"QAVZLVDataConversion",
       MakeGuid("{26FD1FAD-99FB-4520-A164-3E35D21FF8AC}"),
       "data conversion constants",
       {{"qzlvdcNone", qzlvdcNone, "no conversion is needed"},
        {"qzlvdcShortDate", qzlvdcShortDate, "convert from/to ECR short date format"},
        {"qzlvdcHundredths", qzlvdcHundredths, "convert from/to hundredths of monetary unit"},
        {"qzlvdcThousands", qzlvdcThousands, "convert from/to hundredths of monetary unit"},
        {"qzlvdcSigned", qzlvdcSigned, "signed value"},
        {"qzlvdcZeroPadded", qzlvdcZeroPadded, "result is zero-padded"},
        {"qzlvdcLeftJustify", qzlvdcLeftJustify, "left justify field"},
        {"qzlvdcRightJustify", qzlvdcRightJustify, "right justify field"},
        {"qzlvdcHex", qzlvdcHex, "hexadecimal value"},
        {"qzlvdcStringTerminated", qzlvdcStringTerminated,
         "string is terminated with specific char if shorter than field size"},
        {"qzlvdcFitFieldToData", qzlvdcFitFieldToData, "field size is fit to data size"}}},
      {"QAVZLVProtocolError",
       MakeGuid("{62348443-7FB2-48B2-9327-1378BC395880}"),
       "",
       {{"qzlvpeOK", qzlvpeOK},
        {"qzlvpeUnknownPacket", qzlvpeUnknownPacket},
        {"qzlvpeBadPacketLen", qzlvpeBadPacketLen},
        {"qzlvpeInvalidPacket", qzlvpeInvalidPacket},
        {"qzlvpeBadChecksum", qzlvpeBadChecksum},
        {"qzlvpeUnknownPacketStructure", qzlvpeUnknownPacketStructure},
        {"qzlvpeUndefinedFlow", qzlvpeUndefinedFlow},
        {"qzlvpeInvalidData", qzlvpeInvalidData},
        {"qzlvpeEndOfData", qzlvpeEndOfData},
        {"qzlvpeNoData", qzlvpeNoData},
        {"qzlvpeEndOfTransmission", qzlvpeEndOfTransmission},
        {"qzlvpeNak", qzlvpeNak},
        {"qzlvpeTimeout", qzlvpeTimeout},
        {"qzlvpeRejected", qzlvpeRejected},
        {"qzlvpeUnexpected", qzlvpeUnexpected},
        {"qzlvpeDeviceDoesntRespond", qzlvpeDeviceDoesntRespond},
        {"qzlvpeCantConnect", qzlvpeCantConnect},
        {"qzlvpeDisconnected", qzlvpeDisconnected},
        {"qzlvpeDeviceBusy", qzlvpeDeviceBusy},
        {"qzlvpeDeviceError", qzlvpeDeviceError},
        {"qzlvpeUserBreak", qzlvpeUserBreak}}},
      {"QAVZLVPacketType",
       MakeGuid("{71A36D0D-1DD3-4315-9482-329295C68357}"),
       "",
       {{"qzlvptUnknown", qzlvptUnknown},
        {"qzlvptStart", qzlvptStart},
        {"qzlvptWrite", qzlvptWrite},
        {"qzlvptRead", qzlvptRead},
        {"qzlvptError", qzlvptError}}},
      {"QAVZLVDelimitedStrOptions",
       MakeGuid("{356EE39F-025E-40A7-A045-BC0C40DB2646}"),
       "",
       {{"qzlvdsoPacketType", qzlvdsoPacketType},
        {"qzlvdsoPacketID", qzlvdsoPacketID},
        {"qzlvdsoPacketSubID", qzlvdsoPacketSubID},
        {"qzlvdsoFieldsOnly", qzlvdsoFieldsOnly},
        {"qzlvdsoNoConversion", qzlvdsoNoConversion},
        {"qzlvdsoSmartBrackets", qzlvdsoSmartBrackets},
        {"qzlvdsoDefault", qzlvdsoDefault}}},
      {"QAVZLVFileType",
       MakeGuid("{9309005A-9EAB-44FB-8700-442BA006786A}"),
       "",
       {{"qzlvftDelimited", qzlvftDelimited}, {"qzlvftPositional", qzlvftPositional}}},
      {"QAVZLVFrameItemType",
       MakeGuid("{65489A9E-D6C3-4C5C-9757-618D8CBCB36B}"),
       "",
       {{"qzlvpstConst", qzlvpstConst},
        {"qzlvpstCounter", qzlvpstCounter},
        {"qzlvpstReceiverID", qzlvpstReceiverID},
        {"qzlvpstPacketID", qzlvpstPacketID},
        {"qzlvpstData", qzlvpstData},
        {"qzlvpstChecksum", qzlvpstChecksum}}},
      {"QAVZLVFrameItemFlags",
       MakeGuid("{973D6BD5-08DA-44F7-AD9F-33551CF9716B}"),
       "",
       {{"qzlvpsfNone", qzlvpsfNone},
        {"qzlvpsfLeftJustify", qzlvpsfLeftJustify},
        {"qzlvpsfRightJustify", qzlvpsfRightJustify},
        {"qzlvpsfZeroPadded", qzlvpsfZeroPadded},
        {"qzlvpsfUseToCRCCalculation", qzlvpsfUseToCRCCalculation},
        {"qzlvcrcECR", qzlvcrcECR},
        {"qzlvcrcTRX810", qzlvcrcTRX810},
        {"qzlvcrcVORDAN", qzlvcrcVORDAN},
        {"qzlvpsEndOfDataIfFirst", qzlvpsEndOfDataIfFirst}}},
      {"QAVZLVFlowDirections",
       MakeGuid("{AB3EB486-CD06-4F54-BB93-9C8CFF7CF982}"),
       "",
       {{"qzlvfdtFromPC", qzlvfdtFromPC}, {"qzlvfdtToPC", qzlvfdtToPC}}},
      {"QAVZLVFlowFlags",
       MakeGuid("{BE10D972-B0B2-4FD4-A580-FDF7CFB5E300}"),
       "",
       {{"qzlvffSendIfOK", qzlvffSendIfOK, "wyślij jeżeli odebrano prawidłowe dane"},
        {"qzlvffSendIfNotOK", qzlvffSendIfNotOK, "wyślij jeżeli nie odebrano prawidłowych danych"},
        {"qzlvffOKIfReceived", qzlvffOKIfReceived, "jeżeli odebrano, to wysłane dane zostały zaakceptowane"},
        {"qzlvffNotOKIfReceived", qzlvffNotOKIfReceived,
         "jeżeli odebrano, to wysłane dane nie zostały zaakceptowane"},
        {"qzlvffWaitIfReceived", qzlvffWaitIfReceived, "jeżeli odebrano, to należy poczekać i ponowić odczyt"},
        {"qzlvffRejectedIfReceived", qzlvffRejectedIfReceived,
         "jeżeli odebrano, to wysłane dane zostały zaakceptowane, ale z powodu błedu w nich zostały odrzucone"},
        {"qzlvffEndOfDataIfReceived", qzlvffEndOfDataIfReceived,
         "jeżeli odebrano, to nie ma więcej danych do odebrania"},
        {"qzlvffResetPortIfReceived", qzlvffResetPortIfReceived, "jeżeli odebrano, to wykonaj reset portu"},
        {"qzlvffNoDataIfReceived", qzlvffNoDataIfReceived, "jeżeli odebrano, to brak danych do odebrania"},
        {"qzlvffResetPortBeforeSend", qzlvffResetPortBeforeSend, "przed wysłaniem wykonaj reset portu"},
        {"qzlvffEndTransmission", qzlvffEndTransmission, "po wykonaniu zakończ transmisję"}}},
      {"QAVZLVFlowTypes",
       MakeGuid("{33ADD6D1-84D1-4452-A54E-33044892679B}"),
       "",
       {{"qzlvftUnknown", qzlvftUnknown},
        {"qzlvftSendMsgOpen", qzlvftSendMsgOpen},
        {"qzlvftSendMsgModeSwitch", qzlvftSendMsgModeSwitch},
        {"qzlvftSendMsgCloseWrite", qzlvftSendMsgCloseWrite},
        {"qzlvftSendMsgCloseRead", qzlvftSendMsgCloseRead},
        {"qzlvftSendMsgACK", qzlvftSendMsgACK},
        {"qzlvftSendMsgNAK", qzlvftSendMsgNAK},
        {"qzlvftSendPacket", qzlvftSendPacket},
        {"qzlvftReceivePacket", qzlvftReceivePacket},
        {"qzlvftESendMsgOpen", qzlvftESendMsgOpen},
        {"qzlvftESendMsgModeSwitch", qzlvftESendMsgModeSwitch},
        {"qzlvftESendMsgCloseWrite", qzlvftESendMsgCloseWrite},
        {"qzlvftESendMsgCloseRead", qzlvftESendMsgCloseRead},
        {"qzlvftESendMsgACK", qzlvftESendMsgACK},
        {"qzlvftESendMsgNAK", qzlvftESendMsgNAK},
        {"qzlvftESendPacket", qzlvftESendPacket},
        {"qzlvftEReceivePacket", qzlvftEReceivePacket},
        {"qzlvftESendErrorPacket", qzlvftESendErrorPacket}}},
  };
  // Returned by value, so the static in ZelvaniTypeLib receives the finished description whole.
  return lib;
}

}  // namespace

// Hands out one shared description for the whole program. Callers get a const reference and cannot
// change it, and repeated calls return the same object.
const com::TypeLibDesc& ZelvaniTypeLib() {
  // C++ builds this static once, on the first call, even when first calls race. Later calls skip
  // BuildTypeLib entirely.
  static const com::TypeLibDesc lib = BuildTypeLib();
  // The reference stays valid for the rest of the program, as do the describer statics whose
  // addresses it holds.
  return lib;
}

}  // namespace zelvani
