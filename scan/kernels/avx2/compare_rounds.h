#pragma once

// The round loop of the counts by comparisons: a window is counted in rounds of words, each by
// passes of a few hot symbols in the order the last round held them, with a second look at the
// rare bytes of a round whose hot counts fall short of its length. The loop is scalar; the
// passes and the second look are the instruction set's, given as a record.

#include <cstddef>
#include <cstdint>

#include "scan/kernels/kernel_set.h"

namespace zendrel {

// The words of one round and their masks.
struct CompareRound {
    const unsigned char* data;
    const std::uint64_t* counted;
    std::size_t words;
    bool allCounted;
    // Whether the round is only taken to be sequence alone (allCounted), and is to be left
    // uncounted if it holds a '>'.
    bool watchMarker;
    // Whether a quarter or more of the round's bytes are not counted, as where headers are a few
    // dozen bytes apart: then words with some bytes to count, none or all come in no order that a
    // branch on them could foresee, and every word is blended.
    bool sparse;
};

// What a pass counted: its symbols' bytes, and which of the symbols it found (PassOrder::present's
// bits).
struct PassCount {
    std::size_t hot;
    std::uint64_t present;
};

// Counts K symbols over the words of a round: those of `order` from `from`, adding their counts
// to counts.lanes[0] and leaving them in `found`. Bytes not to count are replaced by plan.fill,
// which no symbol matches.
using ComparePass = PassCount (*)(const CompareRound& round, const PassOrder& order,
                                  std::size_t from, const CountPlan& plan, std::uint32_t* found,
                                  BlockCounts& counts);

// Counts the counted bytes of a round that match no hot symbol into `rareLane`, one at a time.
using CountRareBytes = void (*)(const CompareRound& round, const CountPlan& plan,
                                std::uint32_t* rareLane);

// One instruction set's passes, passes[K - 1] for K symbols up to kSinglePassSymbols, and its
// second look.
struct ComparePasses {
    const ComparePass* passes;
    CountRareBytes countRare;
};

// Counts the words of a window round by round, up to the first round that holds a '>' where
// `watchMarker` has it watched for (the window taken for sequence alone, every byte counted);
// returns how many words were counted and adds their counts to `done`.
std::size_t countRoundsByComparisons(const ComparePasses& kernels, const unsigned char* window,
                                     const std::uint64_t* counted, std::size_t words,
                                     bool allCounted, bool watchMarker, const CountPlan& plan,
                                     PassOrder& order, BlockCounts& counts, MarkedCount& done);

}  // namespace zendrel
