#pragma once

#include <cstddef>

#include "scan/block_counts.h"
#include "scan/sequence_masks.h"

// Adds every byte of [begin, end) to `counts` under its own value. Always built: the kernel of
// CPUs without AVX2 and of input whose bytes are too varied for comparisons.
void countSymbolsTable(const unsigned char* begin, const unsigned char* end, BlockCounts& counts);

// Adds the bytes of the `words` words from `window` that `counted` marks (see SequenceMasks)
// and returns how many there were.
std::size_t countMarkedTable(const unsigned char* window, const std::uint64_t* counted,
                             std::size_t words, BlockCounts& counts);
