#pragma once

#include <cstddef>

#include "scan/scan_block.h"
#include "scan/symbol_tally.h"

namespace zendrel {

// The scanner's rule, one byte at a time, with no tables, windows or searches: in a preamble a
// '>' opens the first header; in a header a CR or LF is counted and closes it; in a sequence
// every byte is counted, and a '>' opens a header and counts a record. scanBlock must agree with
// it on every input and every split; tests and fuzzers compare the two.
ScanState referenceScan(const unsigned char* data, std::size_t size, ScanState state,
                        SymbolTally& tally);

}  // namespace zendrel
