/*
 * Edits one field definition through labelled edits, a data type combo box, a required check box
 * and a check list of conversion flags. LoadItem fills them from the object and SaveItem writes
 * them back. SaveItem calls Validate first, which parses every number and, for a currency field,
 * tries the default value on a scratch object, so a bad entry stops it before any property is
 * written. A null object hides the frame on load and is skipped on save.
 */
#include "zelvani/editors/TFieldDefEditFrame.h"

#include "zelvani/editors/EditorSupport.h"
#include "zelvani/model/ZelvaniServer.h"

namespace zelvani::editors {

namespace {

// The check list shows these names in this order, and the entry at the same position in
// kConversionBits is the bit that item stands for, so the fourth item, qzlvdcSigned, is bit 8.
constexpr std::array<const char*, 10> kConversionNames{
    "qzlvdcShortDate",   "qzlvdcHundredths", "qzlvdcThousands",       "qzlvdcSigned",      "qzlvdcZeroPadded",
    "qzlvdcLeftJustify", "qzlvdcRightJustify", "qzlvdcHex", "qzlvdcStringTerminated", "qzlvdcFitFieldToData"};
constexpr std::array<LONG, 10> kConversionBits{1, 2, 4, 8, 16, 32, 64, 128, 256, 512};

constexpr char kWhat[] = "Cannot write the field definition";

// The data type names padded with blanks to 30 characters.
std::vector<std::string> PaddedDataTypeNames() {
  std::vector<std::string> names;
  for (const char* name : kDataTypeNames) {
    std::string padded = name;
    // resize pads a shorter name with blanks and cuts a longer one to its first 30 characters.
    padded.resize(30, ' ');
    names.push_back(std::move(padded));
  }
  return names;
}

}  // namespace

TFieldDefEditFrame::TFieldDefEditFrame() {
  SetBounds(0, 0, 370, 370);
  IndexED = &LabeledEdit(*this, "IndexED", "Index", 8, 0, 80, true);
  IDED = &LabeledEdit(*this, "IDED", "ID", 8, 40, 80);
  NameED = &LabeledEdit(*this, "NameED", "Name", 8, 80, 160);
  SizeED = &LabeledEdit(*this, "SizeED", "Size", 8, 120, 80);
  OffsetED = &LabeledEdit(*this, "OffsetED", "Offset", 8, 160, 80);
  SeparatorED = &LabeledEdit(*this, "SeparatorED", "Separator", 8, 200, 80);
  // The separator goes on the wire: a control byte is typed by its name.
  SeparatorED->SetReadsNotation(true);
  AddLabel(*this, "DataTypeLA", "Data type", 8, 240);
  DataTypeCO = &Add<ui::ComboBox>("DataTypeCO");
  DataTypeCO->SetBounds(8, 256, 160, 21);
  DataTypeCO->SetItems(PaddedDataTypeNames());
  RequiredCB = &Add<ui::CheckBox>("RequiredCB");
  RequiredCB->SetCaption("Field is required");
  RequiredCB->SetBounds(8, 288, 160, 17);
  ConstraintsED = &LabeledEdit(*this, "ConstraintsED", "Constraints", 190, 0, 80);
  MinValueED = &LabeledEdit(*this, "MinValueED", "Min value", 190, 40, 170);
  MaxValueED = &LabeledEdit(*this, "MaxValueED", "Max value", 190, 80, 170);
  DefaultValueED = &LabeledEdit(*this, "DefaultValueED", "Default value", 190, 120, 170);
  AddLabel(*this, "ConversionsLA", "Conversion flags", 190, 160);
  ConversionsLB = &Add<ui::CheckListBox>("ConversionsLB");
  ConversionsLB->SetBounds(190, 176, 170, 160);
  ConversionsLB->SetItems({kConversionNames.begin(), kConversionNames.end()});
}

void TFieldDefEditFrame::LoadItem(IQAVZLVFieldDef* field) {
  if (!field) {
    SetVisible(false);
    return;
  }
  SetVisible(true);
  IDED->SetText(ReadText(field, &IQAVZLVFieldDef::get_ID, kWhat));
  NameED->SetText(ReadText(field, &IQAVZLVFieldDef::get_Name, kWhat));
  IndexED->SetText(IntegerText(ReadLong(field, &IQAVZLVFieldDef::get_Index, kWhat)));
  SizeED->SetText(IntegerText(ReadLong(field, &IQAVZLVFieldDef::get_Size, kWhat)));
  const LONG type = ReadLong(field, &IQAVZLVFieldDef::get_DataType, kWhat);
  // Data types 2 to 7 sit at combo positions 1 to 6, and any other type shows position 0. For
  // example, type 5 selects position 4, which SelectedDataType turns back into 5.
  DataTypeCO->SetItemIndex(type >= 2 && type <= 7 ? static_cast<int>(type) - 1 : 0);
  ConstraintsED->SetText(IntegerText(ReadLong(field, &IQAVZLVFieldDef::get_Constraints, kWhat)));
  MinValueED->SetText(VariantText(ReadVariant(field, &IQAVZLVFieldDef::get_MinValue, kWhat)));
  MaxValueED->SetText(VariantText(ReadVariant(field, &IQAVZLVFieldDef::get_MaxValue, kWhat)));
  DefaultValueED->SetText(VariantText(ReadVariant(field, &IQAVZLVFieldDef::get_DefaultValue, kWhat)));
  SeparatorED->SetText(ReadText(field, &IQAVZLVFieldDef::get_Separator, kWhat));
  VARIANT_BOOL required = VARIANT_FALSE;
  // Required is read through the raw getter into a VARIANT_BOOL; any value other than
  // VARIANT_FALSE checks the box.
  CheckCall(field->get_Required(&required), kWhat);
  RequiredCB->SetChecked(required != VARIANT_FALSE);
  CheckBits(*ConversionsLB, kConversionBits, ReadLong(field, &IQAVZLVFieldDef::get_Conversions, kWhat));
  OffsetED->SetText(IntegerText(ReadLong(field, &IQAVZLVFieldDef::get_Offset, kWhat)));
}

LONG TFieldDefEditFrame::SelectedDataType() const {
  const int position = DataTypeCO->ItemIndex();
  // This undoes the mapping in LoadItem: positions 1 to 6 give types 2 to 7, and position 0 or no
  // selection (-1) gives qzlvdaString, so a loaded type outside 2 to 7 is saved as qzlvdaString.
  return position >= 1 && position <= 6 ? position + 1 : qzlvdaString;
}

TFieldDefEditFrame::Numbers TFieldDefEditFrame::ReadNumbers() const {
  // Validate drops the result and SaveItem writes it, so both parse the same four edits in the
  // same way.
  Numbers n{};
  n.index = ParseInteger(*IndexED);
  n.size = ParseInteger(*SizeED);
  n.constraints = ParseInteger(*ConstraintsED);
  n.offset = ParseInteger(*OffsetED);
  return n;
}

void TFieldDefEditFrame::Validate() const {
  ReadNumbers();
  if (SelectedDataType() == qzlvdaCurrency) {
    // A currency field stores its default as the amount the text denotes: try
    // the text on a scratch field by the same rule as the definitions file.
    ComPtr<IQAVZLVFieldDef> scratch = Create<IQAVZLVFieldDef>(CLSID_QAVZLVFieldDef);
    // The type is set before the default value so the scratch object reads the text as a currency
    // amount; a rejected text fails CheckCall with the message "Invalid default value", and the
    // real field is not touched.
    CheckCall(scratch->put_DataType(qzlvdaCurrency), kWhat);
    CheckCall(scratch->put_DefaultValue(Variant::Ansi(DefaultValueED->Text())), "Invalid default value");
  }
}

void TFieldDefEditFrame::SaveItem(IQAVZLVFieldDef* field) {
  if (!field) return;
  // Validate runs before any write and ReadNumbers parses again afterwards, so a bad number or
  // currency default leaves the field unchanged.
  Validate();
  const Numbers n = ReadNumbers();
  PutText(field, &IQAVZLVFieldDef::put_ID, IDED->Text(), kWhat);
  PutText(field, &IQAVZLVFieldDef::put_Name, NameED->Text(), kWhat);
  Put(field, &IQAVZLVFieldDef::put_Index, n.index, kWhat);
  Put(field, &IQAVZLVFieldDef::put_Size, n.size, kWhat);
  // DataType is written before DefaultValue, in the same order Validate uses on its scratch
  // object, so the new default is read by the new type's rule.
  Put(field, &IQAVZLVFieldDef::put_DataType, SelectedDataType(), kWhat);
  Put(field, &IQAVZLVFieldDef::put_Constraints, n.constraints, kWhat);
  CheckCall(field->put_MinValue(Variant::Ansi(MinValueED->Text())), kWhat);
  CheckCall(field->put_MaxValue(Variant::Ansi(MaxValueED->Text())), kWhat);
  CheckCall(field->put_DefaultValue(Variant::Ansi(DefaultValueED->Text())), kWhat);
  PutText(field, &IQAVZLVFieldDef::put_Separator, SeparatorED->Text(), kWhat);
  Put(field, &IQAVZLVFieldDef::put_Required, VARIANT_BOOL{RequiredCB->Checked() ? VARIANT_TRUE : VARIANT_FALSE},
      kWhat);
  WriteBits(field, &IQAVZLVFieldDef::get_Conversions, &IQAVZLVFieldDef::put_Conversions, *ConversionsLB,
            kConversionBits, kWhat);
  Put(field, &IQAVZLVFieldDef::put_Offset, n.offset, kWhat);
}

}  // namespace zelvani::editors
