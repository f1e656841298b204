#include "scan/vector_kernel.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#include "scan/scan_work.h"

namespace {

[[gnu::target("avx2")]] inline __m256i loadVector(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

[[gnu::target("avx2")]] inline std::uint32_t sumBytes(__m256i counters) {
    const __m256i sums = _mm256_sad_epu8(counters, _mm256_setzero_si256());
    const __m128i half =
        _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si64(half) + _mm_extract_epi64(half, 1));
}

// The words of one round and their masks.
struct RoundData {
    const unsigned char* data;
    const std::uint64_t* counted;
    std::size_t words;
    bool allCounted;
};

// Byte i of a vector takes byte i / 8 of a broadcast 32-bit mask, and keeps bit i % 8 of it.
alignas(32) constexpr unsigned char kSpreadIndex[32] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3};
alignas(32) constexpr unsigned char kBitOfByte[32] = {1,  2,   4,  8,  16,  32, 64, 128, 1,  2,  4,
                                                      8,  16,  32, 64, 128, 1,  2,  4,   8,  16, 32,
                                                      64, 128, 1,  2,  4,   8,  16, 32,  64, 128};

// The two vectors of the word at p, the bytes whose bit in `counted` is clear replaced by
// `fill`: the mask is spread over the bytes of both vectors from one broadcast.
struct WordVectors {
    __m256i low;
    __m256i high;
};

[[gnu::target("avx2")]] inline WordVectors loadCountedWord(const unsigned char* p,
                                                           std::uint64_t counted, __m256i fill) {
    const __m256i bit = _mm256_load_si256(reinterpret_cast<const __m256i*>(kBitOfByte));
    const __m256i spreadLow = _mm256_load_si256(reinterpret_cast<const __m256i*>(kSpreadIndex));
    const __m256i spreadHigh = _mm256_add_epi8(spreadLow, _mm256_set1_epi8(4));
    const __m256i mask = _mm256_set1_epi64x(static_cast<long long>(counted));
    const __m256i keepLow =
        _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(mask, spreadLow), bit), bit);
    const __m256i keepHigh =
        _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(mask, spreadHigh), bit), bit);
    return {_mm256_blendv_epi8(fill, loadVector(p), keepLow),
            _mm256_blendv_epi8(fill, loadVector(p + kVectorBytes), keepHigh)};
}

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

// GCC's partial redundancy elimination turns the accumulators of the loop below into a register
// copy per symbol and vector, which costs it a third of its speed.
#if defined(__GNUC__) && !defined(__clang__)
#define KEEP_ACCUMULATORS_IN_PLACE [[gnu::optimize("no-tree-pre")]]
#else
#define KEEP_ACCUMULATORS_IN_PLACE
#endif

// The nibble tables of VectorPlan, in registers.
struct NibbleTables {
    __m256i lowBits;
    __m256i highBits;
};

[[gnu::target("avx2")]] inline NibbleTables nibbleTablesOf(const VectorPlan& plan) {
    return {_mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(plan.lowNibbleBits))),
            _mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(plan.highNibbleBits)))};
}

// Counts the bytes of `chunk` that `rare` marks, one at a time.
[[gnu::target("bmi")]] inline void countRareBits(const unsigned char* chunk, std::uint32_t rare,
                                                 std::uint32_t* lane) {
    for (; rare != 0; rare = _blsr_u32(rare)) {
        ++lane[chunk[_tzcnt_u32(rare)]];
    }
}

// Where rare bytes turn up in many vectors but seldom more than one in each, a branch on them
// would be mispredicted: the first of a vector is put in a list without one (an absent one is
// written past the list's end and overwritten), the list counted at the end of the pass. A
// store to the list, unlike an increment, waits for no earlier one. Room for the bytes of a
// round, or of a window.
template <std::size_t Bytes>
struct RareList {
    unsigned char bytes[Bytes + 1];
    std::size_t count;
};

template <std::size_t Bytes>
[[gnu::target("bmi")]] inline void listRareBits(const unsigned char* chunk, std::uint32_t rare,
                                                RareList<Bytes>& list) {
    list.bytes[list.count] = chunk[_tzcnt_u32(rare) & 31];
    list.count += static_cast<std::size_t>(rare != 0);
    for (rare = _blsr_u32(rare); rare != 0; rare = _blsr_u32(rare)) {
        list.bytes[list.count++] = chunk[_tzcnt_u32(rare)];
    }
}

// One vector of a pass: see countPass.
template <std::size_t K, bool FindRare>
[[gnu::target("avx2,bmi")]] inline void countVector(__m256i vector, const unsigned char* chunk,
                                                    std::uint32_t marked, const __m256i* want,
                                                    __m256i* counters, const NibbleTables& tables,
                                                    RareList<kRoundBytes>& list) {
#pragma GCC unroll 16
    for (std::size_t k = 0; k < K; ++k) {
        counters[k] = _mm256_sub_epi8(counters[k], _mm256_cmpeq_epi8(vector, want[k]));
    }
    if constexpr (FindRare) {
        listRareBits(chunk, rareByNibbles(vector, tables.lowBits, tables.highBits) & marked, list);
    }
}

// Counts K symbols over the words of a round: one compare and one subtract per symbol and
// vector (a match is -1). Bytes not to count are replaced by `fill`, which no symbol matches; a
// word with none to count is skipped, and a round of nothing but sequence, the common case,
// goes without looking at its masks. With FindRare, the bytes that are not hot are found by
// nibble lookups in the same pass and counted into `rareLane`; returns how many.
template <std::size_t K, bool FindRare>
KEEP_ACCUMULATORS_IN_PLACE [[gnu::target("avx2,bmi")]] std::size_t countPass(
    const RoundData& round, const unsigned char* symbols, const VectorPlan& plan,
    std::uint32_t* found, std::uint32_t* rareLane) {
    noteScanWork(round.words * kWordBytes);
    __m256i want[K];
    __m256i counters[K];
#pragma GCC unroll 16
    for (std::size_t k = 0; k < K; ++k) {
        want[k] = _mm256_set1_epi8(static_cast<char>(symbols[k]));
        counters[k] = _mm256_setzero_si256();
    }
    NibbleTables tables{};
    if constexpr (FindRare) {
        tables = nibbleTablesOf(plan);
    }
    RareList<kRoundBytes> list;
    list.count = 0;
    const unsigned char* data = round.data;
    if (round.allCounted) {
        for (std::size_t i = 0; i < 2 * round.words; ++i) {
            const unsigned char* chunk = data + i * kVectorBytes;
            countVector<K, FindRare>(loadVector(chunk), chunk, ~std::uint32_t{0}, want, counters,
                                     tables, list);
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
            countVector<K, FindRare>(vectors.low, word, static_cast<std::uint32_t>(bits), want,
                                     counters, tables, list);
            countVector<K, FindRare>(vectors.high, word + kVectorBytes,
                                     static_cast<std::uint32_t>(bits >> 32), want, counters, tables,
                                     list);
        }
    }
#pragma GCC unroll 16
    for (std::size_t k = 0; k < K; ++k) {
        found[k] = sumBytes(counters[k]);
    }
    for (std::size_t n = 0; n < list.count; ++n) {
        ++rareLane[list.bytes[n]];
    }
    return list.count;
}

using PassFunction = std::size_t (*)(const RoundData&, const unsigned char*, const VectorPlan&,
                                     std::uint32_t*, std::uint32_t*);

template <bool FindRare, std::size_t... K>
constexpr auto makePassTable(std::index_sequence<K...>) {
    return std::array<PassFunction, sizeof...(K)>{&countPass<K + 1, FindRare>...};
}

// countPass for 1 to kSinglePassSymbols symbols, by symbol count minus one.
constexpr auto kPasses = makePassTable<false>(std::make_index_sequence<kSinglePassSymbols>{});
constexpr auto kPassesFindingRare =
    makePassTable<true>(std::make_index_sequence<kSinglePassSymbols>{});

// Counts the counted bytes of a round that match no hot symbol, one at a time: the second look
// at a round whose hot counts fall short of its length.
[[gnu::target("avx2,bmi")]] void countRareBytes(const RoundData& round, const VectorPlan& plan,
                                                std::uint32_t* rareLane) {
    noteScanWork(round.words * kWordBytes);
    const NibbleTables tables = nibbleTablesOf(plan);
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
            const std::uint32_t rare = byNibbles
                                           ? rareByNibbles(vector, tables.lowBits, tables.highBits)
                                           : rareByComparison(vector, want, hotCount);
            const auto marked =
                static_cast<std::uint32_t>(round.counted[w] >> (half * kVectorBytes));
            countRareBits(chunk, rare & marked, rareLane);
        }
    }
}

// Puts the symbols that the last round held first, keeping the hot set's order in each part.
// The first passes stop short of the others only when those are at least as many: sparing
// them is then worth a pass more on the rounds that need them. Otherwise the few absent
// symbols ride along in the last pass, and a symbol that comes and goes costs no pass of its
// own.
void reorder(PassOrder& order, std::uint32_t present, std::size_t hotCount) {
    std::size_t first = 0;
    for (std::size_t k = 0; k < hotCount; ++k) {
        if ((present >> k & 1u) != 0) {
            order.index[first++] = static_cast<unsigned char>(k);
        }
    }
    std::size_t next = first;
    for (std::size_t k = 0; k < hotCount; ++k) {
        if ((present >> k & 1u) == 0) {
            order.index[next++] = static_cast<unsigned char>(k);
        }
    }
    order.present = present;
    order.firstCount = first != 0 && hotCount - first >= first ? first : hotCount;
}

// Counts a round.
[[gnu::target("avx2,popcnt")]] MarkedCount countRound(RoundData round, const VectorPlan& plan,
                                                      PassOrder& order, BlockCounts& counts) {
    std::size_t bytes = round.words * kWordBytes;
    if (!round.allCounted) {
        bytes = 0;
        for (std::size_t w = 0; w < round.words; ++w) {
            bytes += static_cast<std::size_t>(std::popcount(round.counted[w]));
        }
        if (bytes == 0) {
            return {0, 0};
        }
        round.allCounted = bytes == round.words * kWordBytes;
    }
    const HotSymbols& hot = plan.hot;
    std::uint32_t present = 0;
    std::size_t rare = 0;
    std::size_t accounted = 0;
    auto& lane = counts.lanes[0];
    for (std::size_t from = 0; from < hot.count && accounted != bytes;) {
        const std::size_t upTo = from < order.firstCount ? order.firstCount : hot.count;
        const std::size_t symbols = std::min(upTo - from, kSinglePassSymbols);
        unsigned char passSymbols[kSinglePassSymbols];
        for (std::size_t j = 0; j < symbols; ++j) {
            passSymbols[j] = hot.symbols[order.index[from + j]];
        }
        std::uint32_t found[kSinglePassSymbols]{};
        const bool findRare = plan.findRareInPass && from == 0;
        const std::size_t rareFound = (findRare ? kPassesFindingRare : kPasses)[symbols - 1](
            round, passSymbols, plan, found, counts.lanes[1]);
        rare += rareFound;
        accounted += rareFound;
        for (std::size_t j = 0; j < symbols; ++j) {
            lane[passSymbols[j]] += found[j];
            accounted += found[j];
            present |= static_cast<std::uint32_t>(found[j] != 0) << order.index[from + j];
        }
        from += symbols;
    }
    // A pass that finds rare bytes finds all of them, and the other passes account for the rest:
    // only without one does a round fall short, its rare bytes counted in a second look.
    if (accounted != bytes && !plan.findRareInPass) {
        countRareBytes(round, plan, counts.lanes[1]);
        rare += bytes - accounted;
    }
    if (present != order.present) {
        reorder(order, present, hot.count);
    }
    return {bytes, rare};
}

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

MarkedCount countMarkedAvx2(const unsigned char* window, const std::uint64_t* counted,
                            std::size_t words, bool allCounted, const VectorPlan& plan,
                            PassOrder& order, BlockCounts& counts) {
    if (plan.classGroups != 0) {
        return countByClasses(window, counted, words, allCounted, plan, counts);
    }
    MarkedCount total{0, 0};
    for (std::size_t w = 0; w < words;) {
        if (order.firstCount < plan.hot.count) {
            order.shortRoundsLeft = kShortRoundsAfterSplit;
        }
        const std::size_t length = order.shortRoundsLeft != 0 ? kShortRoundWords : kLongRoundWords;
        order.shortRoundsLeft -= order.shortRoundsLeft != 0 ? 1 : 0;
        const RoundData round{window + w * kWordBytes, counted + w, std::min(length, words - w),
                              allCounted};
        w += round.words;
        const MarkedCount done = countRound(round, plan, order, counts);
        total.counted += done.counted;
        total.rare += done.rare;
    }
    return total;
}

#endif
