#pragma once

// The kernels that every build has: the mask finder by searches and word arithmetic, and the
// count by tables, the reference of every faster count and the one of CPUs without vector
// kernels. Other kernel sets use the tables too, for what they cannot count faster.

#include <cstddef>
#include <cstdint>

#include "scan/block_counts.h"
#include "scan/sequence_masks.h"

namespace zendrel {

// See FindMasks (scan/kernels/kernel_set.h).
bool findSequenceMasksPortable(const unsigned char* data, std::size_t size, bool inHeader,
                               bool denseHeaders, SequenceMasks& masks);

// See CountAll.
void countSymbolsTable(const unsigned char* begin, const unsigned char* end, BlockCounts& counts);

// See CountMarked.
std::size_t countMarkedTable(const unsigned char* window, const std::uint64_t* counted,
                             std::size_t words, BlockCounts& counts);

}  // namespace zendrel
