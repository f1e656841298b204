#include <immintrin.h>

#include <array>
#include <bit>
#include <utility>

#include "scan/kernels/avx2/compare_rounds.h"
#include "scan/kernels/avx512/avx512_kernels.h"
#include "scan/kernels/keep_accumulators.h"
#include "scan/scan_work.h"

namespace zendrel {

namespace {

template <std::size_t K>
[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline void countWord(__m512i word,
                                                                              const __m512i* want,
                                                                              __m512i* counters,
                                                                              __m512i minusOne) {
#pragma GCC unroll 16
    for (std::size_t k = 0; k < K; ++k) {
        counters[k] = _mm512_mask_sub_epi8(counters[k], _mm512_cmpeq_epi8_mask(word, want[k]),
                                           counters[k], minusOne);
    }
}

// Counts K symbols over the words of a round, a word to a vector: a compare into a mask and a
// masked subtract of -1 per symbol and word, into 8-bit lane counters that a round of at most
// 64 words cannot wrap. Bytes not to count are replaced by the plan's fill, which no symbol
// matches; a word with none to count is skipped unless the round is sparse, and a round of
// nothing but sequence goes without looking at its masks.
template <std::size_t K>
KEEP_ACCUMULATORS_IN_PLACE [[gnu::target("avx512f,avx512bw")]] PassCount countPass(
    const CompareRound& round, const PassOrder& order, std::size_t from, const CountPlan& plan,
    std::uint32_t* found, BlockCounts& counts) {
    noteScanWork(round.words * kWordBytes);
    const unsigned char* symbols = order.symbols + from;
    __m512i want[K];
    __m512i counters[K];
#pragma GCC unroll 16
    for (std::size_t k = 0; k < K; ++k) {
        want[k] = _mm512_set1_epi8(static_cast<char>(symbols[k]));
        counters[k] = _mm512_setzero_si512();
    }
    const __m512i minusOne = _mm512_set1_epi8(-1);
    const __m512i fill = _mm512_set1_epi8(static_cast<char>(plan.fill));
    const unsigned char* data = round.data;
    if (round.allCounted) {
        for (std::size_t w = 0; w < round.words; ++w) {
            countWord<K>(_mm512_loadu_si512(data + w * kWordBytes), want, counters, minusOne);
        }
    } else if (round.sparse) {
        for (std::size_t w = 0; w < round.words; ++w) {
            countWord<K>(
                _mm512_mask_blend_epi8(round.counted[w], fill, _mm512_loadu_si512(data + w * 64)),
                want, counters, minusOne);
        }
    } else {
        for (std::size_t w = 0; w < round.words; ++w) {
            const std::uint64_t bits = round.counted[w];
            if (bits != 0) {
                countWord<K>(_mm512_mask_blend_epi8(bits, fill, _mm512_loadu_si512(data + w * 64)),
                             want, counters, minusOne);
            }
        }
    }
    PassCount pass{0, 0};
    auto& lane = counts.lanes[0];
#pragma GCC unroll 16
    for (std::size_t k = 0; k < K; ++k) {
        alignas(64) std::uint64_t sums[8];
        _mm512_store_si512(sums, _mm512_sad_epu8(counters[k], _mm512_setzero_si512()));
        const auto count = static_cast<std::uint32_t>(sums[0] + sums[1] + sums[2] + sums[3] +
                                                      sums[4] + sums[5] + sums[6] + sums[7]);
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

constexpr auto kPasses = makePassTable(std::make_index_sequence<kSinglePassSymbols>{});

// The second look at a round whose hot counts fall short of its length: its bytes that are not
// hot, told by two nibble lookups (or by comparison with every hot symbol), counted one at a
// time.
[[gnu::target("avx512f,avx512bw,bmi")]] void countRareBytes(const CompareRound& round,
                                                            const CountPlan& plan,
                                                            std::uint32_t* rareLane) {
    noteScanWork(round.words * kWordBytes);
    const __m512i lowBits = _mm512_maskz_broadcast_i32x4(
        0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(plan.lowNibbleBits)));
    const __m512i highBits = _mm512_maskz_broadcast_i32x4(
        0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(plan.highNibbleBits)));
    const __m512i nibble = _mm512_set1_epi8(15);
    for (std::size_t w = 0; w < round.words; ++w) {
        const unsigned char* word = round.data + w * kWordBytes;
        const __m512i vector = _mm512_loadu_si512(word);
        std::uint64_t hot = 0;
        if (plan.nibbleFilter) {
            const __m512i low = _mm512_and_si512(vector, nibble);
            const __m512i high = _mm512_and_si512(_mm512_srli_epi16(vector, 4), nibble);
            hot = _mm512_test_epi8_mask(_mm512_shuffle_epi8(lowBits, low),
                                        _mm512_shuffle_epi8(highBits, high));
        } else {
            for (std::size_t k = 0; k < plan.hot.count; ++k) {
                hot |= _mm512_cmpeq_epi8_mask(
                    vector, _mm512_set1_epi8(static_cast<char>(plan.hot.symbols[k])));
            }
        }
        for (std::uint64_t rare = ~hot & round.counted[w]; rare != 0; rare = _blsr_u64(rare)) {
            ++rareLane[word[_tzcnt_u64(rare)]];
        }
    }
}

constexpr ComparePasses kAvx512Passes = {kPasses.data(), countRareBytes};

}  // namespace

MarkedCount countByComparisonsAvx512(const unsigned char* window, const std::uint64_t* counted,
                                     std::size_t words, bool allCounted, const CountPlan& plan,
                                     PassOrder& order, BlockCounts& counts) {
    MarkedCount done{0, 0};
    countRoundsByComparisons(kAvx512Passes, window, counted, words, allCounted, false, plan, order,
                             counts, done);
    return done;
}

std::size_t countUntilMarkerAvx512(const unsigned char* window, const std::uint64_t* counted,
                                   std::size_t words, const CountPlan& plan, PassOrder& order,
                                   BlockCounts& counts, MarkedCount& done) {
    return countRoundsByComparisons(kAvx512Passes, window, counted, words, true, true, plan, order,
                                    counts, done);
}

}  // namespace zendrel
