#pragma once

#include <cstddef>
#include <cstdio>

#include "scan/symbol_tally.h"

namespace zendrel {

// The size of every read request made on the input.
inline constexpr std::size_t kReadBlockSize = std::size_t{1} << 20;

// The most decoded bytes handed to the scanner at once, when the input is compressed.
inline constexpr std::size_t kDecodedBlockSize = std::size_t{1} << 20;

// Reads `input` from its current position until a read yields nothing and counts its sequence
// bytes and records into `tally`: compressed input, recognised by its first bytes, is decoded
// first and its decoded bytes counted, anything else is counted as it stands. False when a read
// failed or a compressed stream is damaged (the tally is then incomplete). Neither opens,
// rewinds nor closes the stream.
bool scanStream(std::FILE* input, SymbolTally& tally);

}  // namespace zendrel
