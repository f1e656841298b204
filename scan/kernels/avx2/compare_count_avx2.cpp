#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "scan/kernels/avx2/avx2_kernels.h"
#include "scan/kernels/avx2/compare_rounds.h"
#include "scan/kernels/avx2/words_avx2.h"
#include "scan/kernels/keep_accumulators.h"
#include "scan/scan_work.h"

namespace zendrel {

namespace {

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
    const CompareRound& round, const PassOrder& order, std::size_t from, const CountPlan& plan,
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
        pass.present |= static_cast<std::uint64_t>(count != 0) << order.index[from + k];
    }
    return pass;
}

template <std::size_t... K>
constexpr auto makePassTable(std::index_sequence<K...>) {
    return std::array<ComparePass, sizeof...(K)>{&countPass<K + 1>...};
}

// countPass for 1 to kSinglePassSymbols symbols, by symbol count minus one.
constexpr auto kPasses = makePassTable(std::make_index_sequence<kSinglePassSymbols>{});

// Counts the counted bytes of a round that match no hot symbol, one at a time: the second look
// at a round whose hot counts fall short of its length.
[[gnu::target("avx2,bmi")]] void countRareBytes(const CompareRound& round, const CountPlan& plan,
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

constexpr ComparePasses kAvx2Passes = {kPasses.data(), countRareBytes};

}  // namespace

MarkedCount countByComparisonsAvx2(const unsigned char* window, const std::uint64_t* counted,
                                   std::size_t words, bool allCounted, const CountPlan& plan,
                                   PassOrder& order, BlockCounts& counts) {
    MarkedCount done{0, 0};
    countRoundsByComparisons(kAvx2Passes, window, counted, words, allCounted, false, plan, order,
                             counts, done);
    return done;
}

std::size_t countUntilMarkerAvx2(const unsigned char* window, const std::uint64_t* counted,
                                 std::size_t words, const CountPlan& plan, PassOrder& order,
                                 BlockCounts& counts, MarkedCount& done) {
    return countRoundsByComparisons(kAvx2Passes, window, counted, words, true, true, plan, order,
                                    counts, done);
}

}  // namespace zendrel
