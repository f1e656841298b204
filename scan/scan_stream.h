#pragma once

#include <cstddef>
#include <cstdio>

#include "scan/symbol_tally.h"

// The size of every read request made on the input.
inline constexpr std::size_t kReadBlockSize = std::size_t{1} << 20;

// Reads `input` from its current position until a read yields nothing and counts its sequence
// bytes and records into `tally`. A read error ends the scan like the end of the file does; the
// caller tells them apart with std::ferror. Neither opens, rewinds nor closes the stream.
void scanStream(std::FILE* input, SymbolTally& tally);
