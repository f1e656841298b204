#pragma once

#include <cstddef>
#include <cstdio>

#include "scan/symbol_tally.h"

namespace zendrel {

// How reading a tallyset file went.
enum class TallysetRead {
    Read,       // every line was a tallyset line, and the file ended after the last
    ReadError,  // the stream's read failed
    Malformed,  // a line is not "S N" with S a byte from kFirstReportedByte up, above the
                // line before's, and N a decimal count that fits 64 bits, ended by LF or CR LF
};

// Reads the tallyset at the stream's position to its end into `tally`, each line's count into
// its symbol's slot (the records into kRecordMarker's); sets `line` to the line, counted from
// 1, where a Malformed file goes wrong. `tally` is complete only when Read.
TallysetRead readTallyReport(std::FILE* input, SymbolTally& tally, std::size_t& line);

}  // namespace zendrel
