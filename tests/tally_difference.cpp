/*
 * Turns mismatched symbol counts into readable test failure text, with block counts first
 * converted to tallies so both overloads share one comparison loop.
 */
#include "tally_difference.h"

namespace zendrel {

std::string describeDifference(const SymbolTally& actual, const SymbolTally& expected) {
    std::string text;
    for (unsigned symbol = 0; symbol < kSymbolCount; ++symbol) {
        if (actual.counts[symbol] != expected.counts[symbol]) {
            // Counts of 3 against 5 for symbol 65 give "byte 65: got 3, want 5", so swapped
            // arguments would mislabel the sides.
            text += "byte " + std::to_string(symbol) + ": got " +
                    std::to_string(actual.counts[symbol]) + ", want " +
                    std::to_string(expected.counts[symbol]) + "\n";
        }
    }
    return text;
}

std::string describeDifference(const BlockCounts& actual, const BlockCounts& expected) {
    SymbolTally actualTally;
    SymbolTally expectedTally;
    // Only what addBlockCounts puts into the tallies gets compared.
    addBlockCounts(actual, actualTally);
    addBlockCounts(expected, expectedTally);
    return describeDifference(actualTally, expectedTally);
}

}  // namespace zendrel
