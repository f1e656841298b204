#pragma once

#include "scan/block_counts.h"

// Adds every byte of [begin, end) to `counts` under its own value. The range holds no more than
// kMaxCountedStretch bytes together with everything else counted into `counts` since it was
// cleared.
void countSymbols(const unsigned char* begin, const unsigned char* end, BlockCounts& counts);

// The portable kernel behind countSymbols, always built; any faster one must agree with it.
void countSymbolsScalar(const unsigned char* begin, const unsigned char* end, BlockCounts& counts);
