#pragma once

#include <cstddef>

#include "scan/scan_block.h"
#include "scan/symbol_tally.h"

// The scanner's state machine one byte at a time, with no tables, windows or searches: the
// reference that the production scan must agree with on every input and every split.
ScanState referenceScan(const unsigned char* data, std::size_t size, ScanState state,
                        SymbolTally& tally);
