/*
 * Edits one flow: its index, ID and flow type at the top, and below a line its flow items in an
 * embedded TFlowItemsEditFrame list. LoadItem fills both from the flow. Validate parses the index
 * and then the numbers of the items. SaveItem validates before it writes the flow's own properties
 * and hands the flow's FlowItems collection to the list's SaveList.
 */
#include "zelvani/editors/TFlowEditFrame.h"

namespace zelvani::editors {

namespace {

constexpr std::array<const char*, 18> kFlowTypeNames{
    "qzlvftUnknown",          "qzlvftSendMsgOpen",        "qzlvftSendMsgModeSwitch", "qzlvftSendMsgCloseWrite",
    "qzlvftSendMsgCloseRead", "qzlvftSendMsgACK",         "qzlvftSendMsgNAK",        "qzlvftSendPacket",
    "qzlvftReceivePacket",    "qzlvftESendMsgOpen",       "qzlvftESendMsgModeSwitch", "qzlvftESendMsgCloseWrite",
    "qzlvftESendMsgCloseRead", "qzlvftESendMsgACK",       "qzlvftESendMsgNAK",       "qzlvftESendPacket",
    "qzlvftEReceivePacket",   "qzlvftESendErrorPacket"};

constexpr char kWhat[] = "Cannot write the flow";

}  // namespace

TFlowEditFrame::TFlowEditFrame() {
  SetBounds(0, 0, 535, 430);
  IndexED = &LabeledEdit(*this, "IndexED", "Index", 8, 0, 60, true);
  IDED = &LabeledEdit(*this, "IDED", "ID", 76, 0, 120);
  AddLabel(*this, "FlowTypeLA", "Flow type", 204, 0);
  FlowTypeCO = &Add<ui::ComboBox>("FlowTypeCO");
  FlowTypeCO->SetBounds(204, 16, 200, 21);
  FlowTypeCO->SetItems({kFlowTypeNames.begin(), kFlowTypeNames.end()});
  auto& line = Add<ui::Bevel>("Bevel1");
  line.SetShape(ui::Bevel::Shape::TopLine);
  line.SetBounds(0, 44, 535, 2);
  items_ = &Add<TFlowItemsEditFrame>("FlowItemsEditFrame");
  items_->SetBounds(0, 50, 535, 380);
}

void TFlowEditFrame::LoadItem(IQAVZLVFlow* flow) {
  if (!flow) {
    SetVisible(false);
    return;
  }
  SetVisible(true);
  IndexED->SetText(IntegerText(ReadLong(flow, &IQAVZLVFlow::get_Index, kWhat)));
  IDED->SetText(ReadText(flow, &IQAVZLVFlow::get_ID, kWhat));
  const LONG type = ReadLong(flow, &IQAVZLVFlow::get_FlowType, kWhat);
  // Types 1 to 17 select the entry at the same position in kFlowTypeNames; any other value shows
  // position 0, qzlvftUnknown.
  FlowTypeCO->SetItemIndex(type >= 1 && type <= 17 ? static_cast<int>(type) : 0);
  items_->LoadList(ReadObject(flow, &IQAVZLVFlow::get_FlowItems, kWhat).Get());
}

void TFlowEditFrame::Validate() const {
  ParseInteger(*IndexED);
  items_->Validate();
}

void TFlowEditFrame::FitCaptions(IQAVZLVFlow* flow) {
  items_->FitCaptions(ReadObject(flow, &IQAVZLVFlow::get_FlowItems, kWhat).Get());
}

void TFlowEditFrame::SaveItem(IQAVZLVFlow* flow) {
  if (!flow) return;
  Validate();
  Put(flow, &IQAVZLVFlow::put_Index, ParseInteger(*IndexED), kWhat);
  PutText(flow, &IQAVZLVFlow::put_ID, IDED->Text(), kWhat);
  // With no selection ItemIndex is -1, and std::max writes 0 instead.
  Put(flow, &IQAVZLVFlow::put_FlowType, LONG{std::max(FlowTypeCO->ItemIndex(), 0)}, kWhat);
  // The nested list's SaveList stores the shown item into its working copy and then copies the
  // whole copy into the flow's FlowItems collection.
  items_->SaveList(ReadObject(flow, &IQAVZLVFlow::get_FlowItems, kWhat).Get());
}

}  // namespace zelvani::editors
