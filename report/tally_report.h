#pragma once

#include <cstdio>

#include "scan/symbol_tally.h"

namespace zendrel {

// Bytes below this value (line ends, tabs, NUL and the other control bytes) are counted but
// never reported.
inline constexpr unsigned kFirstReportedByte = 32;

// Writes one "symbol count" line for each byte value from kFirstReportedByte to 255 whose
// counter is not zero, in ascending order, the symbol as one raw byte. Write errors are left in
// the stream's error state for the caller to check.
void writeTallyReport(std::FILE* output, const SymbolTally& tally);

}  // namespace zendrel
