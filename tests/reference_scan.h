#pragma once

#include <cstddef>
#include <string>

#include "scan/scan_block.h"
#include "scan/symbol_tally.h"

// The scanner's state machine one byte at a time, with no tables, windows or searches: the
// reference that the production scan must agree with on every input and every split.
ScanState referenceScan(const unsigned char* data, std::size_t size, ScanState state,
                        SymbolTally& tally);

// One line for each byte value whose counts differ, naming the byte; empty when all agree.
std::string describeDifference(const SymbolTally& actual, const SymbolTally& expected);
