/*
 * Picks the byte values worth comparing directly, given a block's symbol counts, and measures what
 * such a choice leaves over. Choosing sorts the symbols seen by count and prices each leading run
 * of that order with vectorCost against the table kernel's cost. An empty result thus means that
 * nothing was counted or no run was cheaper. The other functions look only at the first `count`
 * entries.
 */
#include "scan/hot_symbols.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "scan/scan_work.h"
#include "scan/symbol_tally.h"
#include "scan/vector_cost.h"
#include "scan/vector_kernel.h"

HotSymbols chooseHotSymbols(const BlockCounts& counts) {
    noteScanWork(sizeof counts);
    std::pair<std::uint64_t, unsigned> seen[kSymbolCount];
    std::size_t distinct = 0;
    std::uint64_t total = 0;
    for (unsigned symbol = 0; symbol < kSymbolCount; ++symbol) {
        const std::uint64_t count = symbol == kRecordMarker ? 0 : countOf(counts, symbol);
        if (count != 0) {
            seen[distinct++] = {count, symbol};
            total += count;
        }
    }
    std::sort(seen, seen + distinct,
              [](const auto& a, const auto& b) { return a.first > b.first; });

    HotSymbols hot{};
    if (total == 0) {
        return hot;
    }
    // Try every number of hot symbols, the most frequent first, and keep the cheapest.
    double best = kTableCost;
    std::size_t bestCount = 0;
    std::uint64_t covered = 0;
    bool highNibbleSeen[16] = {};
    unsigned highNibbles = 0;  // distinct high nibbles among the hot symbols
    bool classCount = true;    // whether the class count takes them all
    for (std::size_t k = 1; k <= distinct && k <= kMaxHotSymbols; ++k) {
        covered += seen[k - 1].first;
        const unsigned high = seen[k - 1].second >> 4;
        highNibbles += highNibbleSeen[high] ? 0 : 1;
        highNibbleSeen[high] = true;
        // Runs only grow, so one symbol the class count cannot take rules it out for every larger
        // k.
        classCount = classCount && classCountTakes(static_cast<unsigned char>(seen[k - 1].second));
        // With counts 60, 30 and 10, rare is 0.4 at k = 1 and 0.1 at k = 2; total is nonzero after
        // the early return.
        const double rare = static_cast<double>(total - covered) / static_cast<double>(total);
        const double cost =
            vectorCost(k, rare, highNibbles <= kNibbleFilterGroups, classCount).perVector;
        // A tie keeps the table kernel or the smaller set.
        if (cost < best) {
            best = cost;
            bestCount = k;
        }
    }
    for (std::size_t k = 0; k < bestCount; ++k) {
        hot.symbols[k] = static_cast<unsigned char>(seen[k].second);
    }
    hot.count = bestCount;
    return hot;
}

double rareShareOf(const HotSymbols& hot, const BlockCounts& counts) {
    noteScanWork(sizeof counts);
    std::uint64_t total = 0;
    std::uint64_t hotTotal = 0;
    for (unsigned symbol = 0; symbol < kSymbolCount; ++symbol) {
        total += symbol == kRecordMarker ? 0 : countOf(counts, symbol);
    }
    // The hot symbols are distinct, so their counts add up to at most the total.
    for (std::size_t k = 0; k < hot.count; ++k) {
        // The marker is zero here as in the total; otherwise the unsigned subtraction below could
        // wrap.
        hotTotal += hot.symbols[k] == kRecordMarker ? 0 : countOf(counts, hot.symbols[k]);
    }
    const std::uint64_t rare = total - hotTotal;
    return total == 0 ? 0.0 : static_cast<double>(rare) / static_cast<double>(total);
}

bool isHot(const HotSymbols& hot, unsigned char symbol) {
    // Slots past `count` are zero after chooseHotSymbols, so searching them would report byte 0 as
    // hot.
    return std::find(hot.symbols, hot.symbols + hot.count, symbol) != hot.symbols + hot.count;
}
