#pragma once

// How a stretch's sequence is counted: the record that the planner (scan/count_planner.h) makes
// and the kernels read. Data alone: the kernels never include the planner.

#include <algorithm>
#include <cstddef>

#include "scan/count_geometry.h"
#include "scan/symbol_tally.h"

namespace zendrel {

enum class CountMethod {
    Table,        // every byte an increment of its counter: any alphabet, at one speed
    Comparisons,  // each hot symbol compared with every byte, in passes over a round
    Classes,      // each hot symbol a bit of a class byte, the bits summed by adder trees
};

// How the class count takes the rare bytes, by how often the hot symbols leave one.
enum class ClassRare {
    Scarce,   // in few trees of words: a kernel may test a whole tree for them at once
    Seldom,   // in some words: each word tested, its rare bytes counted where it has them
    Listed,   // in many words: each word's listed without a branch
    Crowded,  // in most words, two in many: the first two of each word listed without a branch
};

// Which of the planner's cost models prices a kernel set's counts: each instruction set runs the
// methods at speeds of its own, and one without vector kernels counts by the table alone.
enum class CostModel {
    TableOnly,
    Avx2,
    Avx512,
};

struct CountPlan {
    CountMethod method;
    HotSymbols hot;      // none for the table
    unsigned char fill;  // a byte that is not hot, put in place of the bytes not to count
    // Comparisons. Byte v is hot exactly when lowNibbleBits[v & 15] & highNibbleBits[v >> 4] is
    // not zero, where nibbleFilter holds (see kNibbleFilterGroups).
    bool nibbleFilter;
    unsigned char lowNibbleBits[16];
    unsigned char highNibbleBits[16];
    // Classes. Hot symbol 8 * g + k sets bit k of a byte in group g's class vector: byte v sets
    // it exactly when classLow[g][v & 15] & classHigh[g][v >> 4] has bit k set, since each bit
    // stands for one symbol and so for one low and one high nibble.
    std::size_t classGroups;
    // The last hot symbol is left out of the groups, and its count is what is left of the bytes
    // classified once the groups' counts are taken away: one symbol past a multiple of eight
    // would cost a whole group, where one comparison tells it from the rare bytes.
    bool classDerived;
    ClassRare classRare;
    unsigned char classLow[kMaxClassGroups][16];
    unsigned char classHigh[kMaxClassGroups][16];
    // The same bits by the whole byte, for kernels that look up 128 entries at once: byte v
    // below 0x80 sets them exactly when classTable[g][v] does.
    unsigned char classTable[kMaxClassGroups][128];
    // Byte v below 0x80 by its place among the hot symbols, the derived one's too: k + 1 for
    // hot.symbols[k], 0 for a byte that is not hot. Hot symbol 8 * g + j is thus the one of
    // place 8 * g + j + 1, whatever the symbols, so that kernels can find its class bits in
    // group g from its place by a table of 64 entries that no plan changes.
    unsigned char classPlace[128];
};

inline bool isHot(const HotSymbols& hot, unsigned char symbol) {
    return std::find(hot.symbols, hot.symbols + hot.count, symbol) != hot.symbols + hot.count;
}

// Whether the class count can take `symbol` as a hot symbol. It looks its bytes up by their low
// nibble with the byte itself as the shuffle's index, which saves masking the nibble out; the
// shuffle gives no class bits to a byte from 0x80 up, so that such a byte is rare, as it must be
// when no hot symbol is that high.
inline constexpr bool classCountTakes(unsigned char symbol) {
    return symbol < 0x80;
}

// Whether a window that follows a sequence can be counted as if it were sequence alone, up to
// the round or tree that holds a '>' (ScanKernels::countUntilMarker and countClassesUntilMarker,
// where the kernels have them): a vector count that tells a '>' by its not being hot. The planner
// never makes '>' hot, but a plan made by hand may.
inline bool countsUntilMarker(const CountPlan& plan) {
    return plan.method != CountMethod::Table && !isHot(plan.hot, kRecordMarker);
}

}  // namespace zendrel
