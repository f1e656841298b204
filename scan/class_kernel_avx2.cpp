#include "scan/vector_kernel.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <bit>

#include "scan/scan_work.h"
#include "scan/vector_words_avx2.h"

namespace {

// The class count: see VectorPlan. Each group's class vectors go through a carry-save adder
// tree, eight words (sixteen vectors) to a tree: `ones` to `eights` hold each lane's count of
// every class bit in binary, one bit plane each, and every sixteen carried out of `eights` is
// added to a byte counter per class. A chunk of kWindowWords words carries out at most sixteen
// sixteens per lane, so neither these counters nor the planes' sum can wrap.
struct ClassPlanes {
    __m256i ones;
    __m256i twos;
    __m256i fours;
    __m256i eights;
    __m256i sixteens[kClassGroupSymbols];
};

// Adds three bit vectors: their sum is 2 * high + low in every bit.
[[gnu::target("avx2")]] inline void carrySave(__m256i& high, __m256i& low, __m256i a, __m256i b,
                                              __m256i c) {
    const __m256i partial = _mm256_xor_si256(a, b);
    high = _mm256_or_si256(_mm256_and_si256(a, b), _mm256_and_si256(partial, c));
    low = _mm256_xor_si256(partial, c);
}

// The class vectors of the groups, and the marked bytes that are in no class.
template <std::size_t G>
[[gnu::target("avx2")]] inline std::uint32_t classify(__m256i vector, const __m256i* low,
                                                      const __m256i* high, std::uint32_t marked,
                                                      __m256i* classes) {
    const __m256i nibble = _mm256_set1_epi8(15);
    const __m256i lowNibbles = _mm256_and_si256(vector, nibble);
    const __m256i highNibbles = _mm256_and_si256(_mm256_srli_epi16(vector, 4), nibble);
    __m256i any = _mm256_setzero_si256();
    for (std::size_t g = 0; g < G; ++g) {
        classes[g] = _mm256_and_si256(_mm256_shuffle_epi8(low[g], lowNibbles),
                                      _mm256_shuffle_epi8(high[g], highNibbles));
        any = _mm256_or_si256(any, classes[g]);
    }
    return static_cast<std::uint32_t>(
               _mm256_movemask_epi8(_mm256_cmpeq_epi8(any, _mm256_setzero_si256()))) &
           marked;
}

// Word I of an eight-word tree: the carries of the pairs before it wait in `waiting` until
// their partners come, as the bits of I tell.
template <std::size_t I, std::size_t G>
[[gnu::target("avx2")]] inline void addClassWord(const __m256i* a, const __m256i* b,
                                                 ClassPlanes* planes, __m256i (*waiting)[3]) {
    const __m256i one = _mm256_set1_epi8(1);
    for (std::size_t g = 0; g < G; ++g) {
        ClassPlanes& p = planes[g];
        __m256i twos;
        carrySave(twos, p.ones, p.ones, a[g], b[g]);
        if constexpr (I % 2 == 0) {
            waiting[g][0] = twos;
        } else {
            __m256i fours;
            carrySave(fours, p.twos, p.twos, waiting[g][0], twos);
            if constexpr (I % 4 == 1) {
                waiting[g][1] = fours;
            } else {
                __m256i eights;
                carrySave(eights, p.fours, p.fours, waiting[g][1], fours);
                if constexpr (I == 3) {
                    waiting[g][2] = eights;
                } else {
                    __m256i sixteens;
                    carrySave(sixteens, p.eights, p.eights, waiting[g][2], eights);
#pragma GCC unroll 8
                    for (std::size_t k = 0; k < kClassGroupSymbols; ++k) {
                        p.sixteens[k] = _mm256_add_epi8(
                            p.sixteens[k],
                            _mm256_and_si256(_mm256_srli_epi16(sixteens, static_cast<int>(k)),
                                             one));
                    }
                }
            }
        }
    }
}

// Bit k of every byte of `plane`, as 0 or 1.
[[gnu::target("avx2")]] inline __m256i classBit(__m256i plane, std::size_t k) {
    return _mm256_and_si256(_mm256_srli_epi16(plane, static_cast<int>(k)), _mm256_set1_epi8(1));
}

[[gnu::target("avx2")]] void addClassCounts(const ClassPlanes& p, const unsigned char* symbols,
                                            std::size_t count, std::uint32_t* lane) {
    for (std::size_t k = 0; k < count; ++k) {
        const __m256i belowSixteen = _mm256_or_si256(
            _mm256_or_si256(classBit(p.ones, k), _mm256_slli_epi16(classBit(p.twos, k), 1)),
            _mm256_or_si256(_mm256_slli_epi16(classBit(p.fours, k), 2),
                            _mm256_slli_epi16(classBit(p.eights, k), 3)));
        lane[symbols[k]] += sumBytes(belowSixteen) + 16 * sumBytes(p.sixteens[k]);
    }
}

// The two vectors of a word, `fill` where nothing is to be counted.
[[gnu::target("avx2")]] inline WordVectors classWord(const unsigned char* word, std::uint64_t bits,
                                                     __m256i fill) {
    if (bits == ~std::uint64_t{0}) {
        return {loadVector(word), loadVector(word + kVectorBytes)};
    }
    if (bits == 0) {
        return {fill, fill};
    }
    return loadCountedWord(word, bits, fill);
}

// What the words of a class-counted chunk are read with.
struct ClassChunk {
    const unsigned char* data;
    const std::uint64_t* counted;
    std::size_t words;
    bool allCounted;
    __m256i fill;
    const __m256i* low;
    const __m256i* high;
};

// The class vectors of word w of a chunk, its rare bytes listed (ListRare) or counted into
// `rareLane` and added to the list's count. A word past the chunk's end counts nothing and
// reads nothing (the list's step without a branch reads a byte of the chunk even where no byte
// is rare, so it reads the chunk's first).
template <std::size_t G, bool ListRare>
[[gnu::target("avx2,bmi,popcnt")]] inline void classifyWord(const ClassChunk& chunk, std::size_t w,
                                                            __m256i* a, __m256i* b,
                                                            RareList<kWindowBytes>& list,
                                                            std::uint32_t* rareLane) {
    const unsigned char* at = chunk.data;
    std::uint64_t bits = 0;
    WordVectors vectors{chunk.fill, chunk.fill};
    if (w < chunk.words) {
        at = chunk.data + w * kWordBytes;
        bits = chunk.allCounted ? ~std::uint64_t{0} : chunk.counted[w];
        vectors = chunk.allCounted ? WordVectors{loadVector(at), loadVector(at + kVectorBytes)}
                                   : classWord(at, bits, chunk.fill);
    }
    const std::uint32_t rareLow =
        classify<G>(vectors.low, chunk.low, chunk.high, static_cast<std::uint32_t>(bits), a);
    const std::uint32_t rareHigh =
        classify<G>(vectors.high, chunk.low, chunk.high, static_cast<std::uint32_t>(bits >> 32), b);
    if constexpr (ListRare) {
        listRareBits(at, rareLow, list);
        listRareBits(at + kVectorBytes, rareHigh, list);
    } else if ((rareLow | rareHigh) != 0) {
        list.count += static_cast<std::size_t>(std::popcount(rareLow) + std::popcount(rareHigh));
        countRareBits(at, rareLow, rareLane);
        countRareBits(at + kVectorBytes, rareHigh, rareLane);
    }
}

// Counts the marked bytes of at most kWindowWords words by classes, the rare ones into
// `counts.lanes[1]`; returns how many were rare.
template <std::size_t G, bool ListRare>
KEEP_ACCUMULATORS_IN_PLACE [[gnu::target("avx2,bmi,popcnt")]] std::size_t countClassChunk(
    const unsigned char* data, const std::uint64_t* counted, std::size_t words, bool allCounted,
    const VectorPlan& plan, BlockCounts& counts) {
    noteScanWork(words * kWordBytes);
    __m256i low[G];
    __m256i high[G];
    for (std::size_t g = 0; g < G; ++g) {
        low[g] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(plan.classLow[g])));
        high[g] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(plan.classHigh[g])));
    }
    const __m256i fill = _mm256_set1_epi8(static_cast<char>(plan.fill));
    ClassPlanes planes[G];
    for (auto& p : planes) {
        p.ones = p.twos = p.fours = p.eights = _mm256_setzero_si256();
        for (auto& sixteens : p.sixteens) {
            sixteens = _mm256_setzero_si256();
        }
    }
    __m256i waiting[G][3];
    RareList<kWindowBytes> list;
    list.count = 0;
    const ClassChunk chunk{data, counted, words, allCounted, fill, low, high};
    for (std::size_t w = 0; w < words; w += 8) {
        __m256i a[G];
        __m256i b[G];
        classifyWord<G, ListRare>(chunk, w, a, b, list, counts.lanes[1]);
        addClassWord<0, G>(a, b, planes, waiting);
        classifyWord<G, ListRare>(chunk, w + 1, a, b, list, counts.lanes[1]);
        addClassWord<1, G>(a, b, planes, waiting);
        classifyWord<G, ListRare>(chunk, w + 2, a, b, list, counts.lanes[1]);
        addClassWord<2, G>(a, b, planes, waiting);
        classifyWord<G, ListRare>(chunk, w + 3, a, b, list, counts.lanes[1]);
        addClassWord<3, G>(a, b, planes, waiting);
        classifyWord<G, ListRare>(chunk, w + 4, a, b, list, counts.lanes[1]);
        addClassWord<4, G>(a, b, planes, waiting);
        classifyWord<G, ListRare>(chunk, w + 5, a, b, list, counts.lanes[1]);
        addClassWord<5, G>(a, b, planes, waiting);
        classifyWord<G, ListRare>(chunk, w + 6, a, b, list, counts.lanes[1]);
        addClassWord<6, G>(a, b, planes, waiting);
        classifyWord<G, ListRare>(chunk, w + 7, a, b, list, counts.lanes[1]);
        addClassWord<7, G>(a, b, planes, waiting);
    }
    for (std::size_t g = 0; g < G; ++g) {
        const std::size_t first = g * kClassGroupSymbols;
        addClassCounts(planes[g], plan.hot.symbols + first,
                       std::min(kClassGroupSymbols, plan.hot.count - first), counts.lanes[0]);
    }
    if constexpr (ListRare) {
        for (std::size_t n = 0; n < list.count; ++n) {
            ++counts.lanes[1][list.bytes[n]];
        }
    }
    return list.count;
}

using ClassChunkFunction = std::size_t (*)(const unsigned char*, const std::uint64_t*, std::size_t,
                                           bool, const VectorPlan&, BlockCounts&);

// countClassChunk by whether it lists rare bytes and number of groups minus one.
constexpr ClassChunkFunction kClassChunks[2][kMaxClassGroups] = {
    {&countClassChunk<1, false>, &countClassChunk<2, false>, &countClassChunk<3, false>},
    {&countClassChunk<1, true>, &countClassChunk<2, true>, &countClassChunk<3, true>}};

[[gnu::target("popcnt")]] MarkedCount countByClasses(const unsigned char* window,
                                                     const std::uint64_t* counted,
                                                     std::size_t words, bool allCounted,
                                                     const VectorPlan& plan, BlockCounts& counts) {
    MarkedCount total{0, 0};
    for (std::size_t w = 0; w < words; w += kWindowWords) {
        const std::size_t chunk = std::min(kWindowWords, words - w);
        std::size_t bytes = chunk * kWordBytes;
        if (!allCounted) {
            bytes = 0;
            for (std::size_t v = w; v < w + chunk; ++v) {
                bytes += static_cast<std::size_t>(std::popcount(counted[v]));
            }
            if (bytes == 0) {
                continue;
            }
        }
        total.rare += kClassChunks[plan.classListsRare ? 1 : 0][plan.classGroups - 1](
            window + w * kWordBytes, counted + w, chunk, allCounted, plan, counts);
        total.counted += bytes;
    }
    return total;
}

}  // namespace

MarkedCount countByClassesAvx2(const unsigned char* window, const std::uint64_t* counted,
                               std::size_t words, bool allCounted, const VectorPlan& plan,
                               BlockCounts& counts) {
    return countByClasses(window, counted, words, allCounted, plan, counts);
}

#endif
