// Which packet of the packet library starts the transfer of each data type:
// one-character packet identifiers, with a second identifier for the reports
// that a range of dates selects; and which records a read of a data type
// takes: the records of the mixed reports carry a second character that names
// their kind.
#pragma once

#include <string>

#include "corvatin/Corvatin.h"

namespace corvatin {

// The packet identifier of DATATYPE (a QAVECRDataType) for a read of
// RANGETYPE (a QAVECRRangeType); writes pass ecrrtNumbers. Empty for a data
// type outside the table.
std::string PacketIdOf(LONG dataType, LONG rangeType);

// The record kind that a packet identifier names during a report read of
// DATATYPE: the QAVECRNextRecordType value in `kind`, or -1 there and the
// result code in `error` (10000 for a data type without record kinds, 10005 for
// a character that names no kind of that data type). The second character of
// the identifier tells the kind.
struct RecordKind {
  LONG kind = -1;
  LONG error = 0;
};
RecordKind RecordKindOf(LONG dataType, const std::string& packetId);

// Whether a record with identifier RECORDID belongs to a read of DATATYPE over
// RANGETYPE: for a report whose records are of several kinds, the read's
// packet identifier followed by one of the characters of those kinds; for any
// other data type, the read's packet identifier itself.
bool IsRecordOfRead(LONG dataType, LONG rangeType, const std::string& recordId);

}  // namespace corvatin
