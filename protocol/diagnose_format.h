// The two texts a diagnosis writes from a decoded log: the hex dump broken at every
// record marker (".TXT") and the record list (".Diagnose").
#pragma once

#include <string>

#include "protocol/log_file.h"

namespace orv::utility {

// A log is valid when it begins with a record marker 0x55 0xAA.
bool BeginsWithMarker(const LogBuffer& log);

// CR LF for every marker, "XX " for every other byte.
std::string FormatHexDump(const LogBuffer& log);

// One line per record: CR LF, "EP", the endpoint's low four bits as '0' + n, a space,
// the length as four hex digits, ": ", and the payload when the end marker closes it.
// A record whose header (endpoint and length) is cut off by the end of the log prints
// nothing; one whose end marker would lie past byte 4095 prints its header only.
std::string FormatRecordList(const LogBuffer& log);

}  // namespace orv::utility
