#pragma once

#include <cstddef>

#include "scan/block_counts.h"

inline constexpr std::size_t kMaxHotSymbols = 24;

// The byte values that the vector kernel counts by comparison: distinct (the kernel tells a
// round with no other byte by the hot counts adding up to its length), most frequent first. Any
// other byte is rare, found and counted one at a time. None: the table kernel counts everything.
struct HotSymbols {
    unsigned char symbols[kMaxHotSymbols];
    std::size_t count;
};

// The hot symbols that make the vector kernel cheapest on data whose symbol counts are
// `counts` (the record count in the slot of '>' aside): every hot symbol costs a comparison
// on every byte, and every rare one a second look at each round it turns up in, so a symbol
// is hot when it is common enough to spare more second looks than it costs. None when the
// table kernel would be cheaper than any choice, as on random bytes.
HotSymbols chooseHotSymbols(const BlockCounts& counts);

// The share of the bytes counted in `counts` (the record count aside) that are not hot.
double rareShareOf(const HotSymbols& hot, const BlockCounts& counts);

// Whether `symbol` is one of `hot`.
bool isHot(const HotSymbols& hot, unsigned char symbol);
