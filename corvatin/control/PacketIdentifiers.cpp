// Which packet of the packet library starts the transfer of each data type: the
// definitions of what PacketIdentifiers.h declares.
#include "corvatin/control/PacketIdentifiers.h"

namespace corvatin {

namespace {

struct PacketIdRow {
  QAVECRDataType dataType;
  const char* id;         // any range but dates
  const char* datesId;    // a range of dates
};

// One row per data type, in the order of the enumeration.
constexpr PacketIdRow kPacketIds[] = {
    {ecrdtFlags, "A", "A"},
    {ecrdtFlagsEx, "s", "s"},
    {ecrdtHeader, "B", "B"},
    {ecrdtFooter, "C", "C"},
    {ecrdtCashier, "D", "D"},
    {ecrdtHALO, "E", "E"},
    {ecrdtDiscounts, "G", "G"},
    {ecrdtDepartment, "H", "H"},
    {ecrdtPLU, "I", "I"},
    {ecrdtPLUShortcuts, "J", "J"},
    {ecrdtTaxRates, "K", "K"},
    {ecrdtDateTime, "L", "L"},
    {ecrdtUniqueID, "M", "M"},
    {ecrdtTaxPayerID, "N", "N"},
    {ecrdtECRNumber, "P", "P"},
    {ecrdtCashReport, "R", "R"},
    {ecrdtCashReportEx, "f", "f"},
    {ecrdtCashReportExEx, "o", "o"},
    {ecrdtCashierSale, "S", "S"},
    {ecrdtCashierSaleEx, "g", "g"},
    {ecrdtCashierSaleExEx, "n", "n"},
    {ecrdtDepartmentSale, "T", "T"},
    {ecrdtPLUSale, "U", "U"},
    {ecrdtDailyReport, "W", "W"},
    {ecrdtLastFiscalReport, "X", "X"},
    {ecrdtPeriodicalReport, "Z", "Y"},
    {ecrdtPeriodicalSummaryReport, "b", "a"},
    {ecrdtPackingReport, "d", "d"},
    {ecrdtVersion, "e", "e"},
    {ecrdtReceiptReport, "O", "O"},
    {ecrdtReceiptReportEx, "k", "k"},  // shared with the receipt number
    {ecrdtHourlyReport, "l", "l"},
    {ecrdtStatus, "p", "p"},
    {ecrdtLinkedCodes, "h", "h"},
    {ecrdtDiscountCard, "j", "j"},
    {ecrdtReceiptNumber, "k", "k"},
    {ecrdtPLUChange, "r", "r"},
    {ecrdtDailyReportEx, "w", "w"},
    {ecrdtPeriodicalReportEx, "z", "y"},
    {ecrdtPeriodicalSummaryReportEx, "v", "u"},
    {ecrdtTaxRatesEx, "0", "0"},
    {ecrdtUniqueIDEx, "1", "1"},
};

// The records of the reads whose records are of several kinds: the second
// character of a record's identifier and the kind it names. kUnnamed marks a
// record that a read takes but that ReadNextRecordType does not name.
constexpr LONG kUnnamed = -1;

struct RecordKindRow {
  QAVECRDataType dataType;
  char c;
  LONG kind;
};

constexpr RecordKindRow kRecordKinds[] = {
    {ecrdtDailyReport, '1', ecrnrSaleRec},
    {ecrdtDailyReport, '2', ecrnrResetRec},
    {ecrdtDailyReport, '3', ecrnrResetRec},
    {ecrdtDailyReportEx, '1', ecrnrSaleRec},
    {ecrdtDailyReportEx, '2', ecrnrResetRec},
    {ecrdtDailyReportEx, '3', ecrnrResetRec},
    {ecrdtLastFiscalReport, '1', kUnnamed},  // its one sale record
    {ecrdtPeriodicalReport, '1', ecrnrSaleRec},
    {ecrdtPeriodicalReport, '2', ecrnrResetRec},
    {ecrdtPeriodicalReport, '3', ecrnrResetRec},
    {ecrdtPeriodicalReport, '4', ecrnrTaxChangeRec},
    {ecrdtPeriodicalReport, '6', ecrnrSaleSummaryRec},  // "5" names no kind here
    {ecrdtPeriodicalReportEx, '1', ecrnrSaleRec},
    {ecrdtPeriodicalReportEx, '2', ecrnrResetRec},
    {ecrdtPeriodicalReportEx, '3', ecrnrResetRec},
    {ecrdtPeriodicalReportEx, '4', ecrnrTaxChangeRec},
    {ecrdtPeriodicalReportEx, '6', ecrnrSaleSummaryRec},
    {ecrdtReceiptReport, '0', ecrnrReceiptItem},
    {ecrdtReceiptReport, '1', ecrnrReceiptItem},
    {ecrdtReceiptReport, '2', ecrnrReceiptItem},
    {ecrdtReceiptReport, '3', ecrnrReceiptItem},
    {ecrdtReceiptReport, '4', ecrnrReceiptSummary},
    {ecrdtReceiptReport, '5', ecrnrReceiptDiscountCard},
    {ecrdtReceiptReportEx, '0', ecrnrReceiptItem},
    {ecrdtReceiptReportEx, '1', ecrnrReceiptItem},
    {ecrdtReceiptReportEx, '2', ecrnrReceiptItem},
    {ecrdtReceiptReportEx, '3', ecrnrReceiptItem},
    {ecrdtReceiptReportEx, '4', ecrnrReceiptSummary},
    {ecrdtReceiptReportEx, '5', ecrnrReceiptDiscountCard},
};

}  // namespace

std::string PacketIdOf(LONG dataType, LONG rangeType) {
  for (const PacketIdRow& row : kPacketIds)
    if (row.dataType == dataType) return rangeType == ecrrtDates ? row.datesId : row.id;
  return {};
}

RecordKind RecordKindOf(LONG dataType, const std::string& packetId) {
  const char c = packetId.size() >= 2 ? packetId[1] : '\0';
  bool known = false;
  for (const RecordKindRow& row : kRecordKinds) {
    if (row.dataType != dataType || row.kind == kUnnamed) continue;
    known = true;
    if (row.c == c) return {row.kind, 0};
  }
  return {-1, known ? ecrecUnknownRecordType : ecrecUnknownDataType};
}

bool IsRecordOfRead(LONG dataType, LONG rangeType, const std::string& recordId) {
  const std::string id = PacketIdOf(dataType, rangeType);
  if (id.empty()) return false;
  bool kinds = false;
  for (const RecordKindRow& row : kRecordKinds) {
    if (row.dataType != dataType) continue;
    kinds = true;
    if (recordId == id + row.c) return true;
  }
  return !kinds && recordId == id;
}

}  // namespace corvatin
