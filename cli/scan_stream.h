#pragma once

#include <cstdio>

#include "decode/read_input.h"
#include "scan/symbol_tally.h"

namespace zendrel {

// Reads `input` from its current position until a read yields nothing and counts its sequence
// bytes and records into `tally`: compressed input, recognised by its first bytes, is decoded
// first and its decoded bytes counted, anything else is counted as it stands. The result says
// what failed, if anything (the tally is then incomplete). Neither opens, rewinds nor closes
// the stream.
ReadResult scanStream(std::FILE* input, SymbolTally& tally);

}  // namespace zendrel
