#include "scan/kernels/avx2/compare_rounds.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "scan/kernels/avx2/words_avx2.h"
#include "scan/scan_work.h"

namespace zendrel {

namespace {

// Places the symbols that `bits` marks in the order from position `next`; returns the position
// after them.
[[gnu::target("bmi")]] inline std::size_t placeSymbols(PassOrder& order, std::uint64_t bits,
                                                       const HotSymbols& hot, std::size_t next) {
    for (; bits != 0; bits = _blsr_u64(bits)) {
        const auto k = static_cast<std::size_t>(_tzcnt_u64(bits));
        order.index[next] = static_cast<unsigned char>(k);
        order.symbols[next++] = hot.symbols[k];
    }
    return next;
}

// Puts the symbols that the last round held first, keeping the hot set's order in each part.
// The first passes stop short of the others only when those are at least as many: sparing
// them is then worth a pass more on the rounds that need them. Otherwise the few absent
// symbols ride along in the last pass, and a symbol that comes and goes costs no pass of its
// own. The positions come bit by bit out of the masks, lowest first: a test of each symbol
// would branch at random.
[[gnu::target("bmi")]] void reorder(PassOrder& order, std::uint64_t present,
                                    const HotSymbols& hot) {
    const std::size_t first = placeSymbols(order, present, hot, 0);
    const std::uint64_t all = (std::uint64_t{1} << hot.count) - 1;
    placeSymbols(order, all & ~present, hot, first);
    order.present = present;
    order.firstCount = first != 0 && hot.count - first >= first ? first : hot.count;
}

// Counts a round into `counts` and `done` and returns true; or, for a round that is to be
// watched for a '>' and holds one, counts nothing and returns false. Sets the round's allCounted
// and sparse from its masks.
[[gnu::target("popcnt")]] bool countRound(const ComparePasses& kernels, CompareRound& round,
                                          const CountPlan& plan, PassOrder& order,
                                          BlockCounts& counts, MarkedCount& done) {
    std::size_t bytes = round.words * kWordBytes;
    if (!round.allCounted) {
        bytes = markedBytesOf(round.counted, round.words);
        if (bytes == 0) {
            return true;
        }
        round.allCounted = bytes == round.words * kWordBytes;
        round.sparse = bytes * 4 < round.words * kWordBytes * 3;
    }
    const HotSymbols& hot = plan.hot;
    std::uint64_t present = 0;
    std::size_t accounted = 0;
    std::uint32_t foundAll[kMaxHotSymbols];
    std::size_t from = 0;
    while (from < hot.count && accounted != bytes) {
        const std::size_t upTo = from < order.firstCount ? order.firstCount : hot.count;
        const std::size_t symbols = std::min(upTo - from, kSinglePassSymbols);
        const PassCount pass =
            kernels.passes[symbols - 1](round, order, from, plan, foundAll + from, counts);
        accounted += pass.hot;
        present |= pass.present;
        from += symbols;
    }
    if (accounted != bytes) {
        // '>' is never hot: a round whose counts add up to its length holds none. One that falls
        // short is searched for it before its rare bytes are counted, and taken back if it holds
        // one.
        if (round.watchMarker && std::memchr(round.data, kRecordMarker, bytes) != nullptr) {
            noteScanWork(bytes);
            for (std::size_t k = 0; k < from; ++k) {
                // The passes have written every count before `from`, through a pointer that
                // cppcheck does not follow; zeroing the array first would cost every round.
                // cppcheck-suppress uninitvar
                counts.lanes[0][order.symbols[k]] -= foundAll[k];
            }
            return false;
        }
        kernels.countRare(round, plan, counts.lanes[1]);
        done.rare += bytes - accounted;
    }
    if (present != order.present) {
        reorder(order, present, hot);
    }
    done.counted += bytes;
    return true;
}

}  // namespace

std::size_t countRoundsByComparisons(const ComparePasses& kernels, const unsigned char* window,
                                     const std::uint64_t* counted, std::size_t words,
                                     bool allCounted, bool watchMarker, const CountPlan& plan,
                                     PassOrder& order, BlockCounts& counts, MarkedCount& done) {
    // One record for all rounds, its fields set one by one: a record built anew for each round
    // and copied whole would be read by wider loads than the stores that just wrote it, which
    // wait for them to reach the cache.
    CompareRound round{window, counted, 0, allCounted, watchMarker, false};
    std::size_t w = 0;
    while (w < words) {
        if (order.firstCount < plan.hot.count) {
            order.shortRoundsLeft = kShortRoundsAfterSplit;
        }
        const std::size_t length = order.shortRoundsLeft != 0 ? kShortRoundWords : kLongRoundWords;
        round.data = window + w * kWordBytes;
        round.counted = counted + w;
        round.words = std::min(length, words - w);
        round.allCounted = allCounted;
        round.sparse = false;
        if (!countRound(kernels, round, plan, order, counts, done)) {
            break;
        }
        order.shortRoundsLeft -= order.shortRoundsLeft != 0 ? 1 : 0;
        w += round.words;
    }
    return w;
}

}  // namespace zendrel
