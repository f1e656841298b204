#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/symbol_tally.h"

namespace zendrel {

// Independent counter tables: consecutive equal bytes (long runs of one base are the rule in
// FASTA) would otherwise make every increment wait for the previous store to the same counter.
inline constexpr std::size_t kCountLanes = 4;

// 32-bit counters for one stretch of input of at most kMaxCountedStretch bytes, added into the
// 64-bit tally once at its end.
struct BlockCounts {
    std::uint32_t lanes[kCountLanes][kSymbolCount];
};

inline void clearBlockCounts(BlockCounts& counts) {
    counts = BlockCounts{};
}

// How often `symbol` was counted, over all lanes.
inline std::uint64_t countOf(const BlockCounts& counts, unsigned symbol) {
    std::uint64_t sum = 0;
    for (std::size_t lane = 0; lane < kCountLanes; ++lane) {
        sum += counts.lanes[lane][symbol];
    }
    return sum;
}

// Counts `size` bytes listed at `bytes`, spread over the lanes: a list of rare bytes holds few
// distinct values, often the same one many times over.
inline void countListedBytes(const unsigned char* bytes, std::size_t size, BlockCounts& counts) {
    std::size_t n = 0;
    for (; n + kCountLanes <= size; n += kCountLanes) {
        for (std::size_t lane = 0; lane < kCountLanes; ++lane) {
            ++counts.lanes[lane][bytes[n + lane]];
        }
    }
    for (; n < size; ++n) {
        ++counts.lanes[0][bytes[n]];
    }
}

inline void addBlockCounts(const BlockCounts& counts, SymbolTally& tally) {
    for (unsigned symbol = 0; symbol < kSymbolCount; ++symbol) {
        tally.counts[symbol] += countOf(counts, symbol);
    }
}

}  // namespace zendrel
