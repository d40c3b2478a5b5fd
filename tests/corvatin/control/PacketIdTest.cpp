// The packet identifier that starts the transfer of each data type, under
// each range type: the reports that a range of dates selects have their own.
#include <gtest/gtest.h>

#include "corvatin/control/PacketIdentifiers.h"

namespace corvatin {
namespace {

// Checks the identifier table row by row. Every listed data type must map to `id` under the none,
// codes and numbers range types and under range type 9, and to `datesId` under ecrrtDates. Only
// the periodical report kinds differ between the two columns: Z/Y, b/a, z/y and v/u.
TEST(PacketIdTest, EveryDataTypeUnderEveryRangeType) {
  struct Row {
    LONG dataType;
    const char* id;
    // This is the identifier expected under ecrrtDates. It equals `id` in every row except the
    // four periodical report kinds.
    const char* datesId;
  } rows[] = {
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
      {ecrdtReceiptReportEx, "k", "k"},
      {ecrdtHourlyReport, "l", "l"},
      {ecrdtStatus, "p", "p"},
      {ecrdtLinkedCodes, "h", "h"},
      {ecrdtDiscountCard, "j", "j"},
      {ecrdtReceiptNumber, "k", "k"},  // shares its identifier with the receipt report
      {ecrdtPLUChange, "r", "r"},
      {ecrdtDailyReportEx, "w", "w"},
      {ecrdtPeriodicalReportEx, "z", "y"},
      {ecrdtPeriodicalSummaryReportEx, "v", "u"},
      {ecrdtTaxRatesEx, "0", "0"},
      {ecrdtUniqueIDEx, "1", "1"},
  };
  // The count guards the table itself. Adding a data type without a row, or dropping a row, fails
  // here before any lookup is compared.
  ASSERT_EQ(std::size(rows), 42u);
  for (const Row& row : rows) {
    // LONG(9) is not one of the named range types. It must give the same identifier as ecrrtNone,
    // so only ecrrtDates selects the second column.
    for (LONG rangeType : {LONG(ecrrtNone), LONG(ecrrtCodes), LONG(ecrrtNumbers), LONG(9)})
      EXPECT_EQ(PacketIdOf(row.dataType, rangeType), row.id) << row.dataType << " " << rangeType;
    // The message prints only the data type, because this lookup always uses ecrrtDates.
    EXPECT_EQ(PacketIdOf(row.dataType, ecrrtDates), row.datesId) << row.dataType;
  }
}

// Data types outside the table, including both LONG extremes, must give an empty identifier under
// both range types. Neither the lookup nor the comparison may fault on them.
TEST(PacketIdTest, DataTypesOutsideTheTableHaveNone) {
  for (LONG dataType : {-1, 42, 43, 1000, -2147483647 - 1, 2147483647})
    for (LONG rangeType : {LONG(ecrrtNone), LONG(ecrrtDates)})
      EXPECT_EQ(PacketIdOf(dataType, rangeType), "") << dataType;
}

// IsRecordOfRead decides whether a received record id belongs to the read started for a data type
// and range type. Plain kinds must match the identifier exactly and nothing longer ("R1" is
// refused). Report kinds take the identifier followed by a digit, and only some digits are
// accepted: W1 and W3 but not W4, X1 but not X2, Z6 but not Z5.
TEST(PacketIdTest, ARecordBelongsToAReadByItsIdentifierAndKind) {
  struct Row {
    LONG dataType;
    LONG rangeType;
    const char* id;
    bool belongs;
  };
  // A bare report letter without its digit ("W", "k") is refused, as is an empty id. Under
  // ecrrtDates the periodical report expects its dates identifier Y, so "Z4" is refused there
  // while "Y4" is accepted. A data type with no identifier accepts nothing, not even an empty id.
  const Row rows[] = {
      {ecrdtCashReport, ecrrtNone, "R", true},
      {ecrdtCashReport, ecrrtNone, "E", false},  // a HALO record
      {ecrdtCashReport, ecrrtNone, "R1", false},
      {ecrdtCashReport, ecrrtNone, "", false},
      {ecrdtPLU, ecrrtCodes, "I", true},
      {ecrdtPLU, ecrrtCodes, "H", false},  // a department
      {ecrdtDailyReport, ecrrtNone, "W1", true},
      {ecrdtDailyReport, ecrrtNone, "W3", true},
      {ecrdtDailyReport, ecrrtNone, "W4", false},
      {ecrdtDailyReport, ecrrtNone, "W", false},
      {ecrdtDailyReport, ecrrtNone, "Z1", false},  // a periodical report's
      {ecrdtDailyReport, ecrrtNone, "w1", false},  // the extended daily report's
      {ecrdtLastFiscalReport, ecrrtNone, "X1", true},
      {ecrdtLastFiscalReport, ecrrtNone, "X2", false},
      {ecrdtPeriodicalReport, ecrrtNone, "Z6", true},
      {ecrdtPeriodicalReport, ecrrtNone, "Z5", false},
      {ecrdtPeriodicalReport, ecrrtDates, "Y4", true},
      {ecrdtPeriodicalReport, ecrrtDates, "Z4", false},
      {ecrdtReceiptReport, ecrrtNone, "O5", true},
      {ecrdtReceiptReport, ecrrtNone, "k1", false},  // an extended receipt item
      {ecrdtReceiptReportEx, ecrrtNone, "k0", true},
      {ecrdtReceiptReportEx, ecrrtNone, "O0", false},
      {ecrdtReceiptReportEx, ecrrtNone, "k", false},
      {42, ecrrtNone, "", false},
      {-1, ecrrtNone, "A", false},
  };
  // Each mismatch prints the data type and the id, so the failing row can be found in the table.
  for (const Row& r : rows)
    EXPECT_EQ(IsRecordOfRead(r.dataType, r.rangeType, r.id), r.belongs) << r.dataType << " " << r.id;
}

}  // namespace
}  // namespace corvatin
