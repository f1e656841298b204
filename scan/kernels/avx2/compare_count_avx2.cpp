#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "scan/kernels/avx2/avx2_kernels.h"
#include "scan/kernels/avx2/words_avx2.h"
#include "scan/scan_work.h"

namespace zendrel {

namespace {

// The words of one round and their masks.
struct RoundData {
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
    std::uint32_t present;
};

// The bytes of a vector that are not hot, as a bit mask: by two nibble lookups, which cost
// the same for any hot set.
[[gnu::target("avx2")]] inline std::uint32_t rareByNibbles(__m256i data, __m256i lowBits,
                                                           __m256i highBits) {
    const __m256i nibble = _mm256_set1_epi8(15);
    const __m256i low = _mm256_and_si256(data, nibble);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(data, 4), nibble);
    const __m256i both =
        _mm256_and_si256(_mm256_shuffle_epi8(lowBits, low), _mm256_shuffle_epi8(highBits, high));
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(both, _mm256_setzero_si256())));
}

// The same by comparison with every hot symbol, for hot sets that the nibbles cannot tell.
[[gnu::target("avx2")]] inline std::uint32_t rareByComparison(__m256i data, const __m256i* want,
                                                              std::size_t count) {
    __m256i hot = _mm256_setzero_si256();
    for (std::size_t k = 0; k < count; ++k) {
        hot = _mm256_or_si256(hot, _mm256_cmpeq_epi8(data, want[k]));
    }
    return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(hot));
}

// One vector of a pass: see countPass.
template <std::size_t K>
[[gnu::target("avx2")]] inline void countVector(__m256i vector, const __m256i* want,
                                                __m256i* counters) {
#pragma GCC unroll 16
    for (std::size_t k = 0; k < K; ++k) {
        counters[k] = _mm256_sub_epi8(counters[k], _mm256_cmpeq_epi8(vector, want[k]));
    }
}

template <std::size_t K>
[[gnu::target("avx2")]] inline void countWord(const WordVectors& vectors, const __m256i* want,
                                              __m256i* counters) {
    countVector<K>(vectors.low, want, counters);
    countVector<K>(vectors.high, want, counters);
}

// Counts K symbols over the words of a round: one compare and one subtract per symbol and
// vector (a match is -1). Bytes not to count are replaced by `fill`, which no symbol matches; a
// word with none to count is skipped unless the round is sparse, and a round of nothing but
// sequence, the common case, goes without looking at its masks. The pass compares against the
// K symbols of `order` from `from`, adds their counts to counts.lanes[0] and leaves them in
// `found`. The accounting of each symbol is unrolled here, where K is fixed, rather than left to
// a loop in the caller: it costs a round as many instructions as a few of its words.
template <std::size_t K>
KEEP_ACCUMULATORS_IN_PLACE [[gnu::target("avx2")]] PassCount countPass(
    const RoundData& round, const PassOrder& order, std::size_t from, const CountPlan& plan,
    std::uint32_t* found, BlockCounts& counts) {
    noteScanWork(round.words * kWordBytes);
    const unsigned char* symbols = order.symbols + from;
    __m256i want[K];
    __m256i counters[K];
#pragma GCC unroll 16
    for (std::size_t k = 0; k < K; ++k) {
        want[k] = _mm256_set1_epi8(static_cast<char>(symbols[k]));
        counters[k] = _mm256_setzero_si256();
    }
    const unsigned char* data = round.data;
    if (round.allCounted) {
        // A word, two vectors, per step: the loop's own count and branch are then half as many.
        for (std::size_t w = 0; w < round.words; ++w) {
            const unsigned char* word = data + w * kWordBytes;
            countWord<K>({loadVector(word), loadVector(word + kVectorBytes)}, want, counters);
        }
    } else if (round.sparse) {
        const __m256i padding = _mm256_set1_epi8(static_cast<char>(plan.fill));
        for (std::size_t w = 0; w < round.words; ++w) {
            countWord<K>(loadCountedWord(data + w * kWordBytes, round.counted[w], padding), want,
                         counters);
        }
    } else {
        const __m256i padding = _mm256_set1_epi8(static_cast<char>(plan.fill));
        for (std::size_t w = 0; w < round.words; ++w) {
            const unsigned char* word = data + w * kWordBytes;
            const std::uint64_t bits = round.counted[w];
            WordVectors vectors{};
            if (bits == ~std::uint64_t{0}) {
                vectors = {loadVector(word), loadVector(word + kVectorBytes)};
            } else if (bits != 0) {
                vectors = loadCountedWord(word, bits, padding);
            } else {
                continue;
            }
            countWord<K>(vectors, want, counters);
        }
    }
    PassCount pass{0, 0};
    auto& lane = counts.lanes[0];
#pragma GCC unroll 16
    for (std::size_t k = 0; k < K; ++k) {
        const std::uint32_t count = sumBytes(counters[k]);
        found[k] = count;
        lane[symbols[k]] += count;
        pass.hot += count;
        pass.present |= static_cast<std::uint32_t>(count != 0) << order.index[from + k];
    }
    return pass;
}

using PassFunction = PassCount (*)(const RoundData&, const PassOrder&, std::size_t,
                                   const CountPlan&, std::uint32_t*, BlockCounts&);

template <std::size_t... K>
constexpr auto makePassTable(std::index_sequence<K...>) {
    return std::array<PassFunction, sizeof...(K)>{&countPass<K + 1>...};
}

// countPass for 1 to kSinglePassSymbols symbols, by symbol count minus one.
constexpr auto kPasses = makePassTable(std::make_index_sequence<kSinglePassSymbols>{});

// Counts the counted bytes of a round that match no hot symbol, one at a time: the second look
// at a round whose hot counts fall short of its length.
[[gnu::target("avx2,bmi")]] void countRareBytes(const RoundData& round, const CountPlan& plan,
                                                std::uint32_t* rareLane) {
    noteScanWork(round.words * kWordBytes);
    const __m256i lowBits = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(plan.lowNibbleBits)));
    const __m256i highBits = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(plan.highNibbleBits)));
    __m256i want[kMaxHotSymbols];
    const std::size_t hotCount = plan.hot.count;
    for (std::size_t k = 0; k < hotCount; ++k) {
        want[k] = _mm256_set1_epi8(static_cast<char>(plan.hot.symbols[k]));
    }
    const bool byNibbles = plan.nibbleFilter;
    for (std::size_t w = 0; w < round.words; ++w) {
        for (std::size_t half = 0; half < 2; ++half) {
            const unsigned char* chunk = round.data + w * kWordBytes + half * kVectorBytes;
            const __m256i vector = loadVector(chunk);
            const std::uint32_t rare = byNibbles ? rareByNibbles(vector, lowBits, highBits)
                                                 : rareByComparison(vector, want, hotCount);
            const auto marked =
                static_cast<std::uint32_t>(round.counted[w] >> (half * kVectorBytes));
            countRareBits(chunk, rare & marked, rareLane);
        }
    }
}

// Places the symbols that `bits` marks in the order from position `next`; returns the position
// after them.
[[gnu::target("bmi")]] inline std::size_t placeSymbols(PassOrder& order, std::uint32_t bits,
                                                       const HotSymbols& hot, std::size_t next) {
    for (; bits != 0; bits = _blsr_u32(bits)) {
        const std::uint32_t k = _tzcnt_u32(bits);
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
[[gnu::target("bmi")]] void reorder(PassOrder& order, std::uint32_t present,
                                    const HotSymbols& hot) {
    const std::size_t first = placeSymbols(order, present, hot, 0);
    const std::uint32_t all = (std::uint32_t{1} << hot.count) - 1;
    placeSymbols(order, all & ~present, hot, first);
    order.present = present;
    order.firstCount = first != 0 && hot.count - first >= first ? first : hot.count;
}

// Counts a round into `counts` and `done` and returns true; or, for a round that is to be
// watched for a '>' and holds one, counts nothing and returns false. Sets the round's allCounted
// and sparse from its masks.
[[gnu::target("avx2,popcnt")]] bool countRound(RoundData& round, const CountPlan& plan,
                                               PassOrder& order, BlockCounts& counts,
                                               MarkedCount& done) {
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
    std::uint32_t present = 0;
    std::size_t accounted = 0;
    std::uint32_t foundAll[kMaxHotSymbols];
    std::size_t from = 0;
    while (from < hot.count && accounted != bytes) {
        const std::size_t upTo = from < order.firstCount ? order.firstCount : hot.count;
        const std::size_t symbols = std::min(upTo - from, kSinglePassSymbols);
        const PassCount pass =
            kPasses[symbols - 1](round, order, from, plan, foundAll + from, counts);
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
        countRareBytes(round, plan, counts.lanes[1]);
        done.rare += bytes - accounted;
    }
    if (present != order.present) {
        reorder(order, present, hot);
    }
    done.counted += bytes;
    return true;
}

// Counts the words of a window round by round, up to the first round that meets a '>' where
// `watchMarker` has it watched for; returns how many words were counted.
std::size_t countRounds(const unsigned char* window, const std::uint64_t* counted,
                        std::size_t words, bool allCounted, bool watchMarker, const CountPlan& plan,
                        PassOrder& order, BlockCounts& counts, MarkedCount& done) {
    // One record for all rounds, its fields set one by one: a record built anew for each round
    // and copied whole would be read by wider loads than the stores that just wrote it, which
    // wait for them to reach the cache.
    RoundData round{window, counted, 0, allCounted, watchMarker, false};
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
        if (!countRound(round, plan, order, counts, done)) {
            break;
        }
        order.shortRoundsLeft -= order.shortRoundsLeft != 0 ? 1 : 0;
        w += round.words;
    }
    return w;
}

}  // namespace

MarkedCount countByComparisonsAvx2(const unsigned char* window, const std::uint64_t* counted,
                                   std::size_t words, bool allCounted, const CountPlan& plan,
                                   PassOrder& order, BlockCounts& counts) {
    MarkedCount done{0, 0};
    countRounds(window, counted, words, allCounted, false, plan, order, counts, done);
    return done;
}

std::size_t countUntilMarkerAvx2(const unsigned char* window, const std::uint64_t* counted,
                                 std::size_t words, const CountPlan& plan, PassOrder& order,
                                 BlockCounts& counts, MarkedCount& done) {
    return countRounds(window, counted, words, true, true, plan, order, counts, done);
}

}  // namespace zendrel
