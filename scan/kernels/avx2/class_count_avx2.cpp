#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#include "scan/block_counts.h"
#include "scan/kernels/avx2/avx2_kernels.h"
#include "scan/kernels/avx2/class_chunks.h"
#include "scan/kernels/avx2/words_avx2.h"
#include "scan/kernels/keep_accumulators.h"
#include "scan/scan_work.h"

namespace zendrel {

namespace {

// The class count: see CountPlan. Each group's class vectors go through carry-save adder
// trees of sixteen vectors (eight words): `ones` to `eights` hold each byte lane's count of
// every class bit in binary, one bit plane each, and the sixteens that a tree carries out go
// through a second tree of sixteen, one per window of kWindowWords words, whose planes count
// sixteens to one hundred and twenty-eights; what that one carries out ripples into the
// higher planes of ClassTotals. All planes stay in ClassTotals from window to window, so
// that a stretch's counts are read out of them once.
// Every loop over the groups is unrolled in full: an array of planes or tables that a loop's
// counter indexes anywhere in the function is kept in memory, one indexed by constants alone
// can be kept in registers, and three groups need more of them than AVX2 has. Every helper is
// inlined for the same reason: a call per word passes its vectors through memory, and which of
// them the compiler inlined by itself moved with unrelated changes to this file.
struct ClassPlanes {
    __m256i ones;
    __m256i twos;
    __m256i fours;
    __m256i eights;
};

constexpr std::size_t kTreeWords = 8;
constexpr std::size_t kTreesPerWindow = kWindowWords / kTreeWords;
static_assert(kTreesPerWindow == 16, "the second tree adds one window's sixteens");

// Adds three bit vectors: their sum is 2 * high + low in every bit.
[[gnu::target("avx2"), gnu::always_inline]] inline void carrySave(__m256i& high, __m256i& low,
                                                                  __m256i a, __m256i b, __m256i c) {
    const __m256i partial = _mm256_xor_si256(a, b);
    high = _mm256_or_si256(_mm256_and_si256(a, b), _mm256_and_si256(partial, c));
    low = _mm256_xor_si256(partial, c);
}

// The class vectors of the groups, and the bytes that are in no class and not the derived
// symbol (Derived: see CountPlan::classDerived).
template <std::size_t G, bool Derived>
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint32_t classify(
    __m256i vector, const __m256i* low, const __m256i* high, __m256i derived, __m256i* classes) {
    // The byte itself indexes the low nibble's lookup: see classCountTakes.
    const __m256i highNibbles =
        _mm256_and_si256(_mm256_srli_epi16(vector, 4), _mm256_set1_epi8(15));
    __m256i any = Derived ? _mm256_cmpeq_epi8(vector, derived) : _mm256_setzero_si256();
#pragma GCC unroll kMaxClassGroups
    for (std::size_t g = 0; g < G; ++g) {
        classes[g] = _mm256_and_si256(_mm256_shuffle_epi8(low[g], vector),
                                      _mm256_shuffle_epi8(high[g], highNibbles));
        any = _mm256_or_si256(any, classes[g]);
    }
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(any, _mm256_setzero_si256())));
}

// Word I of an eight-word tree: the carries of the pairs before it wait in `waiting` until
// their partners come, as the bits of I tell. The last word leaves the tree's sixteens in
// `sixteens`, one vector per group.
template <std::size_t I, std::size_t G>
[[gnu::target("avx2"), gnu::always_inline]] inline void addClassWord(const __m256i* a,
                                                                     const __m256i* b,
                                                                     ClassPlanes* planes,
                                                                     __m256i (*waiting)[3],
                                                                     __m256i* sixteens) {
#pragma GCC unroll kMaxClassGroups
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
                    carrySave(sixteens[g], p.eights, p.eights, waiting[g][2], eights);
                }
            }
        }
    }
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i loadPlane(const std::uint64_t* plane) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(plane));
}

[[gnu::target("avx2"), gnu::always_inline]] inline void storePlane(std::uint64_t* plane,
                                                                   __m256i value) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(plane), value);
}

// Four consecutive planes of ClassTotals, from `planes`.
[[gnu::target("avx2"), gnu::always_inline]] inline ClassPlanes loadPlanes(
    const std::uint64_t (*planes)[kPlaneWords]) {
    return {loadPlane(planes[0]), loadPlane(planes[1]), loadPlane(planes[2]), loadPlane(planes[3])};
}

[[gnu::target("avx2"), gnu::always_inline]] inline void storePlanes(
    std::uint64_t (*planes)[kPlaneWords], const ClassPlanes& p) {
    storePlane(planes[0], p.ones);
    storePlane(planes[1], p.twos);
    storePlane(planes[2], p.fours);
    storePlane(planes[3], p.eights);
}

// Adds eight pairs of vectors to `planes` by one tree, word by word as addClassWord does for a
// group: the vectors' sum is sixteen times the carry out plus what the planes gain.
template <std::size_t... I>
[[gnu::target("avx2"), gnu::always_inline]] inline void addPairs(
    const __m256i* vectors, ClassPlanes& planes, __m256i& carry,
    std::index_sequence<I...> /*pairs*/) {
    __m256i waiting[1][3];
    (addClassWord<I, 1>(vectors + 2 * I, vectors + 2 * I + 1, &planes, waiting, &carry), ...);
}

// Adds a window's sixteens (all kTreesPerWindow of them, one group's, `stride` vectors apart)
// to the planes from the sixteens up, by a second tree of sixteen; its carry ripples on into
// the planes above.
[[gnu::target("avx2")]] void addSixteens(const __m256i* sixteens, std::size_t stride,
                                         std::uint64_t (*planes)[kPlaneWords]) {
    __m256i in[kTreesPerWindow];
    for (std::size_t t = 0; t < kTreesPerWindow; ++t) {
        in[t] = sixteens[t * stride];
    }
    ClassPlanes second = loadPlanes(planes + 4);
    __m256i carry;
    addPairs(in, second, carry, std::make_index_sequence<kTreesPerWindow / 2>{});
    storePlanes(planes + 4, second);
    for (std::size_t p = 8; p < kClassPlanes; ++p) {
        const __m256i plane = loadPlane(planes[p]);
        storePlane(planes[p], _mm256_xor_si256(plane, carry));
        carry = _mm256_and_si256(plane, carry);
    }
}

// The two vectors of a word, `fill` where nothing is to be counted. Whole words, the most
// common, take the path without a jump.
[[gnu::target("avx2"), gnu::always_inline]] inline WordVectors classWord(const unsigned char* word,
                                                                         std::uint64_t bits,
                                                                         __m256i fill) {
    if (bits == ~std::uint64_t{0}) [[likely]] {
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
    std::uint64_t marksAll;  // all bits set where every byte is counted, none otherwise
    __m256i fill;
    __m256i derived;  // the derived symbol in every byte
    const __m256i* low;
    const __m256i* high;
};

// The class vectors of word w of a chunk, its rare bytes listed (Listed, Crowded) or counted into
// `rareLane` and added to the list's count. In the chunk's last tree (Tail), a word past the
// chunk's end counts nothing and reads nothing (the list's step without a branch reads a byte of
// the chunk even where no byte is rare, so it reads the chunk's first); the trees before it
// are whole and spare every word that test.
template <std::size_t G, bool Derived, ClassRare Rare, bool Tail>
[[gnu::target("avx2,bmi,popcnt"), gnu::always_inline]] inline void classifyWord(
    const ClassChunk& chunk, std::size_t w, __m256i* a, __m256i* b, RareList<kWindowBytes>& list,
    std::uint32_t* rareLane) {
    const unsigned char* at = chunk.data;
    std::uint64_t bits = 0;
    WordVectors vectors{chunk.fill, chunk.fill};
    if (!Tail || w < chunk.words) {
        at = chunk.data + w * kWordBytes;
        // Read and set rather than told apart by a branch, which would cost every word a jump.
        bits = chunk.counted[w] | chunk.marksAll;
        vectors = classWord(at, bits, chunk.fill);
    }
    const std::uint64_t unclassified =
        classify<G, Derived>(vectors.low, chunk.low, chunk.high, chunk.derived, a) |
        std::uint64_t{classify<G, Derived>(vectors.high, chunk.low, chunk.high, chunk.derived, b)}
            << 32;
    const std::uint64_t rare = unclassified & bits;
    if constexpr (listsRare(Rare)) {
        listRareBits<Rare == ClassRare::Crowded>(at, rare, list);
    } else if (rare != 0) {
        list.count += static_cast<std::size_t>(std::popcount(rare));
        countRareBits(at, static_cast<std::uint32_t>(rare), rareLane);
        countRareBits(at + kVectorBytes, static_cast<std::uint32_t>(rare >> 32), rareLane);
    }
}

// Classifies the eight words of a tree from word w and adds them, word by word, so that each
// word's step of the tree is fixed when it is compiled.
template <std::size_t G, bool Derived, ClassRare Rare, bool Tail, std::size_t... I>
[[gnu::target("avx2,bmi,popcnt"), gnu::always_inline]] inline void addTree(
    const ClassChunk& chunk, std::size_t w, ClassPlanes* planes, __m256i (*waiting)[3],
    __m256i* sixteens, RareList<kWindowBytes>& list, std::uint32_t* rareLane,
    std::index_sequence<I...> /*words*/) {
    __m256i a[G];
    __m256i b[G];
    ((classifyWord<G, Derived, Rare, Tail>(chunk, w + I, a, b, list, rareLane),
      addClassWord<I, G>(a, b, planes, waiting, sixteens)),
     ...);
}

// Counts the marked bytes of at most kWindowWords words by classes, the rare ones into
// `counts`: all of the chunk's words, since the AVX2 kernels do not count up to a '>' by
// classes (`watchMarker` is never set).
template <std::size_t G, bool Derived, ClassRare Rare>
KEEP_ACCUMULATORS_IN_PLACE [[gnu::target("avx2,bmi,popcnt")]] ChunkCount countClassChunk(
    const unsigned char* data, const std::uint64_t* counted, std::size_t words,
    std::size_t /*marked*/, bool allCounted, bool /*watchMarker*/, const CountPlan& plan,
    ClassTotals& totals, BlockCounts& counts) {
    noteScanWork(words * kWordBytes);
    __m256i low[G];
    __m256i high[G];
#pragma GCC unroll kMaxClassGroups
    for (std::size_t g = 0; g < G; ++g) {
        low[g] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(plan.classLow[g])));
        high[g] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(plan.classHigh[g])));
    }
    const __m256i fill = _mm256_set1_epi8(static_cast<char>(plan.fill));
    const __m256i derived =
        _mm256_set1_epi8(static_cast<char>(Derived ? plan.hot.symbols[plan.hot.count - 1] : 0));
    ClassPlanes planes[G];
#pragma GCC unroll kMaxClassGroups
    for (std::size_t g = 0; g < G; ++g) {
        planes[g] = loadPlanes(totals.planes[g]);
    }
    __m256i waiting[G][3];
    __m256i sixteens[kTreesPerWindow][G];
    RareList<kWindowBytes> list;
    list.count = 0;
    const std::uint64_t marksAll = allCounted ? ~std::uint64_t{0} : 0;
    const ClassChunk chunk{data, counted, words, marksAll, fill, derived, low, high};
    std::size_t trees = 0;
    std::size_t w = 0;
    for (; w + kTreeWords <= words; w += kTreeWords, ++trees) {
        addTree<G, Derived, Rare, false>(chunk, w, planes, waiting, sixteens[trees], list,
                                         counts.lanes[1], std::make_index_sequence<kTreeWords>{});
    }
    if (w < words) {
        addTree<G, Derived, Rare, true>(chunk, w, planes, waiting, sixteens[trees++], list,
                                        counts.lanes[1], std::make_index_sequence<kTreeWords>{});
    }
    // Trees the chunk is too short for carry nothing.
    for (; trees < kTreesPerWindow; ++trees) {
#pragma GCC unroll kMaxClassGroups
        for (std::size_t g = 0; g < G; ++g) {
            sixteens[trees][g] = _mm256_setzero_si256();
        }
    }
#pragma GCC unroll kMaxClassGroups
    for (std::size_t g = 0; g < G; ++g) {
        storePlanes(totals.planes[g], planes[g]);
        addSixteens(&sixteens[0][g], G, totals.planes[g]);
    }
    if constexpr (listsRare(Rare)) {
        countListedBytes(list.bytes, list.count, counts);
    }
    return {words, list.count};
}

// The chunk functions by groups, derived symbol and the way rare bytes are taken: word by word
// however scarce they are.
template <std::size_t G, bool Derived, ClassRare Rare>
struct Avx2Chunk {
    static constexpr ClassChunkFunction count = &countClassChunk<G, Derived, seldomIfScarce(Rare)>;
};

constexpr ClassChunkTable kClassChunks = classChunkTable<Avx2Chunk>();

// Shifting each 16-bit lane left by 7 - k brings bit k of both its bytes to their top bit, where
// a byte mask collects it: the plane's count of class bit k, over all lanes.
struct Avx2PlaneBits {
    [[gnu::target("avx2,popcnt")]] std::uint32_t operator()(const std::uint64_t* plane,
                                                            std::size_t k) const {
        const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(kClassGroupSymbols - 1 - k));
        const __m256i top = _mm256_sll_epi16(loadPlane(plane), shift);
        return static_cast<std::uint32_t>(
            std::popcount(static_cast<std::uint32_t>(_mm256_movemask_epi8(top))));
    }
};

struct Avx2MarkedBytes {
    [[gnu::target("popcnt")]] std::size_t operator()(const std::uint64_t* counted,
                                                     std::size_t words) const {
        return markedBytesOf(counted, words);
    }
};

}  // namespace

MarkedCount countByClassesAvx2(const unsigned char* window, const std::uint64_t* counted,
                               std::size_t words, bool allCounted, const CountPlan& plan,
                               ClassTotals& totals, BlockCounts& counts) {
    MarkedCount done{0, 0};
    countClassChunks(kClassChunks, window, counted, words, allCounted, false, plan, totals, counts,
                     done, Avx2MarkedBytes{});
    return done;
}

void addClassTotalsAvx2(ClassTotals& totals, const CountPlan& plan, BlockCounts& counts) {
    addClassCounts(totals, plan, counts, Avx2PlaneBits{});
}

}  // namespace zendrel
