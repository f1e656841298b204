#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "scan/block_counts.h"
#include "scan/kernels/avx2/class_chunks.h"
#include "scan/kernels/avx512/avx512_kernels.h"
#include "scan/kernels/keep_accumulators.h"
#include "scan/scan_work.h"

namespace zendrel {

namespace {

// The class count with 64-byte vectors, a word to each. Counted by pairs (up to three groups),
// one 128-entry lookup (vpermi2b) gives a byte its class bits in a group, whatever its low seven
// bits: the class byte of group g is classTable[g][b] for b below 0x80, and 0 from 0x80 up, where
// the lookup's mask leaves the byte; a tree of words without such bytes, the usual kind, is
// looked up without the mask. Counted by groups, one such lookup gives each byte its place among
// the hot symbols (CountPlan::classPlace), and a 64-entry lookup of the place its class bits in
// each group. The class bits of each group go through carry-save adder trees of sixteen words, two
// ternary-logic operations to an adder: `ones` to `eights` hold each byte lane's count of every
// class bit in binary, one bit plane each; the sixteens that a tree carries out go through a
// second tree of the window's eight trees, whose planes count sixteens to sixty-fours, and what
// that one carries out ripples into the higher planes of ClassTotals. All planes stay in
// ClassTotals from window to window, so that a stretch's counts are read out of them once.
struct ClassPlanes {
    __m512i ones;
    __m512i twos;
    __m512i fours;
    __m512i eights;
};

constexpr std::size_t kTreeWords = 16;
constexpr std::size_t kTreesPerWindow = kWindowWords / kTreeWords;
static_assert(kTreesPerWindow == 8, "the second tree adds one window's eight sixteens");

// The majority and the exclusive or of three vectors: their sum is 2 * high + low in every bit.
[[gnu::target("avx512f"), gnu::always_inline]] inline void carrySave(__m512i& high, __m512i& low,
                                                                     __m512i a, __m512i b,
                                                                     __m512i c) {
    high = _mm512_ternarylogic_epi64(a, b, c, 0xE8);
    low = _mm512_ternarylogic_epi64(a, b, c, 0x96);
}

// Pair I of a tree of pairs: the carries of the pairs before it wait in `waiting` until their
// partners come, as the bits of I tell. Pair 7 (of a tree of sixteen) leaves the tree's sixteens
// in `top`, pair 3 (of a tree of eight) its eights in waiting[2].
template <std::size_t I>
[[gnu::target("avx512f"), gnu::always_inline]] inline void addPair(__m512i a, __m512i b,
                                                                   ClassPlanes& p, __m512i* waiting,
                                                                   __m512i& top) {
    __m512i twos;
    carrySave(twos, p.ones, p.ones, a, b);
    if constexpr (I % 2 == 0) {
        waiting[0] = twos;
    } else {
        __m512i fours;
        carrySave(fours, p.twos, p.twos, waiting[0], twos);
        if constexpr (I % 4 == 1) {
            waiting[1] = fours;
        } else {
            __m512i eights;
            carrySave(eights, p.fours, p.fours, waiting[1], fours);
            if constexpr (I == 3) {
                waiting[2] = eights;
            } else {
                carrySave(top, p.eights, p.eights, waiting[2], eights);
            }
        }
    }
}

[[gnu::target("avx512f")]] inline __m512i loadPlane(const std::uint64_t* plane) {
    return _mm512_load_si512(plane);
}

[[gnu::target("avx512f")]] inline void storePlane(std::uint64_t* plane, __m512i value) {
    _mm512_store_si512(plane, value);
}

[[gnu::target("avx512f")]] inline ClassPlanes loadPlanes(
    const std::uint64_t (*planes)[kPlaneWords]) {
    return {loadPlane(planes[0]), loadPlane(planes[1]), loadPlane(planes[2]), loadPlane(planes[3])};
}

[[gnu::target("avx512f")]] inline void storePlanes(std::uint64_t (*planes)[kPlaneWords],
                                                   const ClassPlanes& p) {
    storePlane(planes[0], p.ones);
    storePlane(planes[1], p.twos);
    storePlane(planes[2], p.fours);
    storePlane(planes[3], p.eights);
}

// Adds a window's eight sixteens of one group (`stride` vectors apart) to the planes of the
// sixteens to the sixty-fours by a tree of eight; its carry ripples on into the planes above.
[[gnu::target("avx512f")]] void addSixteens(const __m512i* sixteens, std::size_t stride,
                                            std::uint64_t (*planes)[kPlaneWords]) {
    ClassPlanes second{loadPlane(planes[4]), loadPlane(planes[5]), loadPlane(planes[6]),
                       _mm512_setzero_si512()};
    __m512i waiting[3];
    __m512i unused;
    addPair<0>(sixteens[0], sixteens[stride], second, waiting, unused);
    addPair<1>(sixteens[2 * stride], sixteens[3 * stride], second, waiting, unused);
    addPair<2>(sixteens[4 * stride], sixteens[5 * stride], second, waiting, unused);
    addPair<3>(sixteens[6 * stride], sixteens[7 * stride], second, waiting, unused);
    storePlane(planes[4], second.ones);
    storePlane(planes[5], second.twos);
    storePlane(planes[6], second.fours);
    __m512i carry = waiting[2];
    for (std::size_t p = 7; p < kClassPlanes; ++p) {
        const __m512i plane = loadPlane(planes[p]);
        storePlane(planes[p], _mm512_xor_si512(plane, carry));
        carry = _mm512_and_si512(plane, carry);
    }
}

// What the words of a class-counted chunk are read with; the vectors first, so that the record
// needs no padding.
struct ClassChunk {
    __m512i fill;
    __m512i derived;  // the derived symbol in every byte
    // The plan's classPlace, the hot table: non-zero for every hot byte below 0x80, the derived
    // symbol's too, so that a byte is rare exactly where its lookup here gives 0, or where it is
    // from 0x80 up.
    __m512i hotLow;
    __m512i hotHigh;
    const unsigned char* data;
    const std::uint64_t* counted;
    std::size_t words;
    std::uint64_t marksAll;  // all bits set where every byte is counted, none otherwise
    const __m512i* low;      // classTable[g][0..63], for a count by pairs
    const __m512i* high;     // classTable[g][64..127]
};

using RareList = zendrel::RareList<kWindowBytes>;

// How the words of a tree are read. A whole tree of a chunk whose every byte is counted (the
// words of long records) loads its words as they are; one with masks has the bytes not to count
// blended to `fill`. Both hold no byte from 0x80 up. The two kinds of tree seldom met, a chunk's
// last and one with bytes from 0x80 up, are read the one careful way (Careful): each word tested
// against the chunk's end (one past it counts nothing and reads nothing), its bytes from 0x80 up
// kept from the lookups, and its rare bytes taken word by word. One kind for both keeps every
// chunk function smaller, since each holds every kind of tree, unrolled.
enum class TreeWords { AllCounted, Marked, Careful };

// Whether a tree's words may hold bytes from 0x80 up, which the 128-entry lookups must be kept
// from classifying as the byte 0x80 below.
template <TreeWords Words>
constexpr bool treeHighBytes() {
    return Words == TreeWords::Careful;
}

// How a tree's words meet the groups. By pairs, each pair of words is classified in every group
// and added to the group's planes, which stay in registers from tree to tree. From four groups
// up, the planes and tables of every group beside the words outgrow the 32 vector registers and
// the spills cost more than the count: there a tree's sixteen words are read into registers
// once, as their bytes' places, and added one group at a time (ByGroups), each group's table and
// planes read, and its planes written, once a tree.
enum class TreeOrder { ByPairs, ByGroups };

constexpr TreeOrder treeOrderFor(std::size_t groups) {
    return groups >= 4 ? TreeOrder::ByGroups : TreeOrder::ByPairs;
}

// How a tree's rare bytes are found. The test of each word (EachWord) takes five vector
// operations, two of them on mask registers, which the count runs short of; it is kept for a
// chunk's last tree and trees with bytes from 0x80 up (both Careful), and for plans that leave
// rare bytes in more than a few trees. Where they are scarce, a count by pairs tests no word
// (ChunkBits): every byte of a group's symbols sets exactly one class bit and every other byte
// none, so the class bits that a chunk adds to the planes fall short of the bytes it counts by
// its rare ones exactly. The planes' popcounts, taken once a chunk, cost a few operations a
// tree, and the trees of the few chunks that fall short are looked at again. A plan with a derived
// symbol, which sets no class bit either, takes its rare bytes word by word when counted by pairs
// (see Avx512Chunk). A count by groups keeps the least of each word's places, which the derived
// symbol has too, and tests that once a tree (TreeLeast).
enum class TreeRare { EachWord, TreeLeast, ChunkBits };

template <std::size_t G, ClassRare Rare, TreeWords Words>
constexpr TreeRare treeRare() {
    if constexpr (Rare != ClassRare::Scarce || Words == TreeWords::Careful) {
        return TreeRare::EachWord;
    }
    return treeOrderFor(G) == TreeOrder::ByGroups ? TreeRare::TreeLeast : TreeRare::ChunkBits;
}

// The bytes of a word below 0x80, which the 128-entry lookups classify as they are: all of them,
// a constant the compiler drops, where the caller has made sure that the word holds no byte from
// 0x80 up (without HighBytes).
template <bool HighBytes>
[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline __mmask64 bytesBelowHighBit(
    __m512i vector) {
    return HighBytes ? _mm512_testn_epi8_mask(vector, _mm512_set1_epi8(static_cast<char>(0x80)))
                     : ~__mmask64{0};
}

// Counts the rare bytes that `rare` marks in the word at `at` into `rareLane`, and returns how
// many. Out of line, so that the test of each word branches on its mask in the mask register:
// inlined, the compiler moved each word's mask to a general register ahead of the branch, which
// the usual word, without a rare byte, has no use for.
[[gnu::target("bmi,popcnt"), gnu::noinline, gnu::cold]] std::size_t countWordRare(
    std::uint64_t rare, const unsigned char* at, std::uint32_t* rareLane) {
    const auto found = static_cast<std::size_t>(std::popcount(rare));
    for (; rare != 0; rare &= rare - 1) {
        ++rareLane[at[std::countr_zero(rare)]];
    }
    return found;
}

// The rare bytes among the counted ones of word k of a chunk: those whose lookup in the hot
// table gives 0, from 0x80 up among them.
[[gnu::target("avx512f,avx512bw,avx512vbmi"), gnu::always_inline]] inline std::uint64_t
wordRareBits(const ClassChunk& chunk, std::size_t k) {
    const __m512i vector = _mm512_loadu_si512(chunk.data + k * kWordBytes);
    const __m512i hot = _mm512_maskz_permutex2var_epi8(bytesBelowHighBit<true>(vector),
                                                       chunk.hotLow, vector, chunk.hotHigh);
    return _mm512_testn_epi8_mask(hot, hot) & (chunk.counted[k] | chunk.marksAll);
}

// Counts the rare bytes of the sixteen words from w, a tree whose words all lie in the chunk, by
// a lookup of each word in the hot table.
[[gnu::target("avx512f,avx512bw,avx512vbmi,bmi,popcnt"), gnu::noinline, gnu::cold]] std::size_t
countTreeRare(const ClassChunk& chunk, std::size_t w, std::uint32_t* rareLane) {
    noteScanWork(kTreeWords * kWordBytes);
    std::size_t found = 0;
    for (std::size_t k = w; k < w + kTreeWords; ++k) {
        const std::uint64_t rare = wordRareBits(chunk, k);
        if (rare != 0) {
            found += countWordRare(rare, chunk.data + k * kWordBytes, rareLane);
        }
    }
    return found;
}

// The rare bytes of the word at `at`, as `rare` marks them: listed (listRareBits), or counted
// into `rareLane` and added to the list's count.
template <ClassRare Rare>
[[gnu::target("avx512bw,bmi,popcnt"), gnu::always_inline]] inline void takeRare(
    std::uint64_t rare, const unsigned char* at, RareList& list, std::uint32_t* rareLane) {
    if constexpr (listsRare(Rare)) {
        listRareBits<Rare == ClassRare::Crowded>(at, rare, list);
    } else if (_kortestz_mask64_u8(rare, rare) == 0) {
        list.count += countWordRare(rare, at, rareLane);
    }
}

// Word w of a chunk, the bytes not to count blended to `fill`; `at` and `bits` left at the
// word's bytes and counted mask. A word past the end of a chunk's last tree is all `fill`.
template <TreeWords Words>
[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline __m512i loadWord(
    const ClassChunk& chunk, std::size_t w, const unsigned char*& at, std::uint64_t& bits) {
    at = chunk.data;
    bits = 0;
    if constexpr (Words == TreeWords::AllCounted) {
        at = chunk.data + w * kWordBytes;
        bits = ~std::uint64_t{0};
        return _mm512_loadu_si512(at);
    } else if (Words == TreeWords::Marked || w < chunk.words) {
        at = chunk.data + w * kWordBytes;
        // Only a chunk not counted whole has Marked trees, so their masks take no marksAll and
        // load into a mask register as they are.
        bits = chunk.counted[w] | (Words == TreeWords::Marked ? 0 : chunk.marksAll);
        return _mm512_mask_blend_epi8(bits, chunk.fill, _mm512_loadu_si512(at));
    }
    return chunk.fill;
}

// Keeps the least of a word's values at its counted bytes (`bits`) in `least`.
template <TreeWords Words>
[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline void keepLeast(__m512i& least,
                                                                              __m512i values,
                                                                              std::uint64_t bits) {
    least = Words == TreeWords::AllCounted ? _mm512_min_epu8(least, values)
                                           : _mm512_mask_min_epu8(least, bits, least, values);
}

// Whether any marked byte of the sixteen words from w, a tree whose words all lie in the chunk and
// hold no byte from 0x80 up, is rare: the least of their lookups in the hot table, tested once,
// which costs a fraction of what countTreeRare does.
template <TreeWords Words>
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] bool treeHoldsRare(const ClassChunk& chunk,
                                                                  std::size_t w) {
    static_assert(Words != TreeWords::Careful,
                  "a careful tree's rare bytes are taken word by word");
    noteScanWork(kTreeWords * kWordBytes);
    __m512i least = _mm512_set1_epi8(-1);
    for (std::size_t k = w; k < w + kTreeWords; ++k) {
        const __m512i hot = _mm512_permutex2var_epi8(
            chunk.hotLow, _mm512_loadu_si512(chunk.data + k * kWordBytes), chunk.hotHigh);
        keepLeast<Words>(least, hot, chunk.counted[k]);
    }
    return _mm512_testn_epi8_mask(least, least) != 0;
}

// The class vectors of word w of a chunk counted by pairs, its rare bytes taken (takeRare) where
// the chunk's class bits will not tell them. Outside a Careful tree, the caller has made sure
// that the word holds no byte from 0x80 up.
template <std::size_t G, bool Derived, ClassRare Rare, TreeWords Words>
[[gnu::target("avx512f,avx512bw,avx512vbmi,bmi,popcnt"), gnu::always_inline]] inline void
classifyWord(const ClassChunk& chunk, std::size_t w, __m512i* classes, RareList& list,
             std::uint32_t* rareLane) {
    constexpr TreeRare kRare = treeRare<G, Rare, Words>();
    static_assert(kRare != TreeRare::ChunkBits || !Derived,
                  "a derived symbol's rare bytes are taken word by word by pairs");
    const unsigned char* at = nullptr;
    std::uint64_t bits = 0;
    const __m512i vector = loadWord<Words>(chunk, w, at, bits);
    const __mmask64 low = bytesBelowHighBit<treeHighBytes<Words>()>(vector);
    __m512i any = _mm512_setzero_si512();
#pragma GCC unroll kMaxClassGroups
    for (std::size_t g = 0; g < G; ++g) {
        classes[g] = _mm512_maskz_permutex2var_epi8(low, chunk.low[g], vector, chunk.high[g]);
        any = _mm512_or_si512(any, classes[g]);
    }
    if constexpr (kRare == TreeRare::ChunkBits) {
        return;
    }
    std::uint64_t unclassified = _mm512_testn_epi8_mask(any, any);
    if constexpr (Derived) {
        unclassified &= ~_mm512_cmpeq_epi8_mask(vector, chunk.derived);
    }
    takeRare<Rare>(unclassified & bits, at, list, rareLane);
}

// Classifies pair I of the tree of sixteen words from word w and adds it to each group's planes.
template <std::size_t G, bool Derived, ClassRare Rare, TreeWords Words, std::size_t I>
[[gnu::target("avx512f,avx512bw,avx512vbmi,bmi,popcnt"), gnu::always_inline]] inline void
addTreePair(const ClassChunk& chunk, std::size_t w, ClassPlanes* planes, __m512i (*waiting)[3],
            __m512i* sixteens, RareList& list, std::uint32_t* rareLane) {
    __m512i a[G];
    __m512i b[G];
    classifyWord<G, Derived, Rare, Words>(chunk, w + 2 * I, a, list, rareLane);
    classifyWord<G, Derived, Rare, Words>(chunk, w + 2 * I + 1, b, list, rareLane);
#pragma GCC unroll kMaxClassGroups
    for (std::size_t g = 0; g < G; ++g) {
        addPair<I>(a[g], b[g], planes[g], waiting[g], sixteens[g]);
    }
}

// Classifies the sixteen words of a tree from word w, a pair at a time, and adds them to each
// group's planes, so that each pair's step of the tree is fixed when it is compiled.
template <std::size_t G, bool Derived, ClassRare Rare, TreeWords Words, std::size_t... I>
[[gnu::target("avx512f,avx512bw,avx512vbmi,bmi,popcnt"), gnu::always_inline]] inline void
addTreeByPairs(const ClassChunk& chunk, std::size_t w, ClassPlanes* planes, __m512i* sixteens,
               RareList& list, std::uint32_t* rareLane, std::index_sequence<I...> /*pairs*/) {
    __m512i waiting[G][3];
    (addTreePair<G, Derived, Rare, Words, I>(chunk, w, planes, waiting, sixteens, list, rareLane),
     ...);
}

// Word w of a chunk counted by groups as the places of its bytes (CountPlan::classPlace), 0 for
// every byte not to count or not hot, those from 0x80 up in a Careful tree among them; its rare
// bytes taken or kept in the tree's least place.
template <std::size_t G, ClassRare Rare, TreeWords Words>
[[gnu::target("avx512f,avx512bw,avx512vbmi,bmi,popcnt"), gnu::always_inline]] inline __m512i
readWord(const ClassChunk& chunk, std::size_t w, __m512i& leastHot, RareList& list,
         std::uint32_t* rareLane) {
    constexpr TreeRare kRare = treeRare<G, Rare, Words>();
    const unsigned char* at = nullptr;
    std::uint64_t bits = 0;
    const __m512i vector = loadWord<Words>(chunk, w, at, bits);
    const __mmask64 low = bytesBelowHighBit<treeHighBytes<Words>()>(vector);
    const __m512i hot = _mm512_maskz_permutex2var_epi8(low, chunk.hotLow, vector, chunk.hotHigh);
    if constexpr (kRare == TreeRare::TreeLeast) {
        keepLeast<Words>(leastHot, hot, bits);
    } else {
        takeRare<Rare>(_mm512_testn_epi8_mask(hot, hot) & bits, at, list, rareLane);
    }
    return hot;
}

// Group g's class bits by a hot symbol's place: place 8 * g + j + 1 sets bit j, as
// CountPlan::classPlace numbers them, and every other place, 0 among them, none.
constexpr auto kPlaceClasses = [] {
    std::array<std::array<unsigned char, 64>, kMaxClassGroups> table{};
    for (std::size_t g = 0; g < kMaxClassGroups; ++g) {
        for (std::size_t j = 0; j < kClassGroupSymbols; ++j) {
            table[g][g * kClassGroupSymbols + j + 1] = static_cast<unsigned char>(1u << j);
        }
    }
    return table;
}();
static_assert(kMaxHotSymbols < 64, "every hot symbol's place is a 64-entry lookup's index");

// The class bits of each place in `classes`. With every lane kept, the zeroing form is the plain
// lookup: g++ 12's plain form draws a false warning from the library's undefined vector.
[[gnu::target("avx512f,avx512bw,avx512vbmi"), gnu::always_inline]] inline __m512i lookUpPlaces(
    __m512i places, __m512i classes) {
    return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, places, classes);
}

// Adds the sixteen words of a tree, as their bytes' places (readWord), to the planes of one
// group, whose class bits by place are `table`. A lookup of 64 entries (vpermb) overwrites
// neither of its operands, where one of 128 (vpermi2b) overwrites one of its three: each group's
// lookup of the word itself cost a copy of a table or of the word first, and two registers for
// the table.
template <std::size_t... I>
[[gnu::target("avx512f,avx512bw,avx512vbmi"), gnu::always_inline]] inline void addGroupTree(
    const __m512i* places, const unsigned char* table, std::uint64_t (*planes)[kPlaneWords],
    __m512i& sixteens, std::index_sequence<I...> /*pairs*/) {
    const __m512i classes = _mm512_loadu_si512(table);
    ClassPlanes p = loadPlanes(planes);
    __m512i waiting[3];
    (addPair<I>(lookUpPlaces(places[2 * I], classes), lookUpPlaces(places[2 * I + 1], classes), p,
                waiting, sixteens),
     ...);
    storePlanes(planes, p);
}

// Reads the sixteen words of a tree from word w into registers and adds them to the planes in
// `totals` one group at a time.
template <std::size_t G, ClassRare Rare, TreeWords Words>
[[gnu::target("avx512f,avx512bw,avx512vbmi,bmi,popcnt"), gnu::always_inline]] inline void
addTreeByGroups(const ClassChunk& chunk, std::size_t w, ClassTotals& totals, __m512i* sixteens,
                __m512i& leastHot, RareList& list, std::uint32_t* rareLane) {
    __m512i places[kTreeWords];
#pragma GCC unroll 16
    for (std::size_t k = 0; k < kTreeWords; ++k) {
        places[k] = readWord<G, Rare, Words>(chunk, w + k, leastHot, list, rareLane);
    }
    // The tables' address is hidden from the compiler, which would otherwise keep every group's
    // table in a register from tree to tree, the registers that the places need; and each
    // group's planes' address, which it would otherwise read for every group at the tree's start
    // and spill to the stack, a store and a load more for each plane.
    const std::array<unsigned char, 64>* tables = kPlaceClasses.data();
    asm("" : "+r"(tables));
#pragma GCC unroll kMaxClassGroups
    for (std::size_t g = 0; g < G; ++g) {
        std::uint64_t(*planes)[kPlaneWords] = totals.planes[g];
        asm("" : "+r"(planes));
        addGroupTree(places, tables[g].data(), planes, sixteens[g],
                     std::make_index_sequence<kTreeWords / 2>{});
    }
}

// Classifies the sixteen words of a tree from word w and adds them to each group's planes: those
// in `planes` by pairs, those in `totals` by groups; then takes the tree's rare bytes where its
// least lookup in the hot table tells of them.
template <std::size_t G, bool Derived, ClassRare Rare, TreeWords Words>
[[gnu::target("avx512f,avx512bw,avx512vbmi,bmi,popcnt"), gnu::always_inline]] inline void addTree(
    const ClassChunk& chunk, std::size_t w, ClassPlanes* planes, ClassTotals& totals,
    __m512i* sixteens, RareList& list, std::uint32_t* rareLane) {
    constexpr TreeOrder kOrder = treeOrderFor(G);
    __m512i least = _mm512_set1_epi8(-1);
    if constexpr (kOrder == TreeOrder::ByGroups) {
        addTreeByGroups<G, Rare, Words>(chunk, w, totals, sixteens, least, list, rareLane);
    } else {
        addTreeByPairs<G, Derived, Rare, Words>(chunk, w, planes, sixteens, list, rareLane,
                                                std::make_index_sequence<kTreeWords / 2>{});
    }
    if constexpr (treeRare<G, Rare, Words>() == TreeRare::TreeLeast) {
        if (_mm512_testn_epi8_mask(least, least) != 0) {
            list.count += countTreeRare(chunk, w, rareLane);
        }
    }
}

// Whether any of the words [w, w + kTreeWords) of a chunk, as far as it goes, holds a '>'.
[[gnu::target("avx512f,avx512bw")]] bool treeHoldsMarker(const ClassChunk& chunk, std::size_t w) {
    const std::size_t end = std::min(w + kTreeWords, chunk.words);
    noteScanWork((end - w) * kWordBytes);
    const __m512i marker = _mm512_set1_epi8(static_cast<char>(kRecordMarker));
    std::uint64_t found = 0;
    for (; w < end; ++w) {
        found |= _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(chunk.data + w * kWordBytes), marker);
    }
    return found != 0;
}

// Whether any word of a chunk holds a '>'.
[[gnu::target("avx512f,avx512bw"), gnu::noinline, gnu::cold]] bool chunkHoldsMarker(
    const ClassChunk& chunk) {
    for (std::size_t w = 0; w < chunk.words; w += kTreeWords) {
        if (treeHoldsMarker(chunk, w)) {
            return true;
        }
    }
    return false;
}

// Takes back from `rareLane` the rare bytes of the tree from word w of a chunk whose every byte
// is counted, as far as the chunk goes: those that the test of each word found.
[[gnu::target("avx512f,avx512bw,avx512vbmi,bmi,popcnt"), gnu::noinline, gnu::cold]] void
uncountTreeRare(const ClassChunk& chunk, std::size_t w, std::uint32_t* rareLane) {
    const std::size_t end = std::min(w + kTreeWords, chunk.words);
    for (; w < end; ++w) {
        const unsigned char* at = chunk.data + w * kWordBytes;
        for (std::uint64_t rare = wordRareBits(chunk, w); rare != 0; rare &= rare - 1) {
            --rareLane[at[std::countr_zero(rare)]];
        }
    }
}

// Whether any of the kTreeWords words from w holds a byte from 0x80 up, which the 128-entry
// lookups must be kept from classifying as the byte below it: the OR of the words, tested once,
// costs less than a test of each word into a mask register, the scarce kind. Bytes that will
// not be counted are looked at too, which only costs the test of each word.
[[gnu::target("avx512f,avx512bw")]] inline bool treeHoldsHighBytes(const ClassChunk& chunk,
                                                                   std::size_t w) {
    noteScanWork(kTreeWords * kWordBytes);
    const unsigned char* at = chunk.data + w * kWordBytes;
    __m512i any = _mm512_loadu_si512(at);
    for (std::size_t k = 1; k < kTreeWords; ++k) {
        any = _mm512_or_si512(any, _mm512_loadu_si512(at + k * kWordBytes));
    }
    return _mm512_movepi8_mask(any) != 0;
}

// The sum of a vector's eight 64-bit lanes, through memory: the library's reduction draws a false
// warning from g++ 12.
[[gnu::target("avx512f")]] inline std::uint64_t sumLanes(__m512i sums) {
    alignas(64) std::uint64_t lanes[8];
    _mm512_store_si512(lanes, sums);
    std::uint64_t sum = 0;
    for (std::uint64_t lane : lanes) {
        sum += lane;
    }
    return sum;
}

// The class bits that the planes `ones` to `eights` of G groups count, and `sixteens` sixteen
// times over, in 64-bit lanes: the planes' popcounts summed over the groups and weighted by
// doubling, which g++ 12 compiles without the false warning that it draws from the library's
// shifts.
template <std::size_t G>
[[gnu::target("avx512f,avx512vpopcntdq"), gnu::always_inline]] inline __m512i lowPlaneBits(
    const ClassPlanes* planes, __m512i sixteens) {
    __m512i sums[4] = {};
#pragma GCC unroll kMaxClassGroups
    for (std::size_t g = 0; g < G; ++g) {
        const ClassPlanes& p = planes[g];
        sums[0] = _mm512_add_epi64(sums[0], _mm512_popcnt_epi64(p.ones));
        sums[1] = _mm512_add_epi64(sums[1], _mm512_popcnt_epi64(p.twos));
        sums[2] = _mm512_add_epi64(sums[2], _mm512_popcnt_epi64(p.fours));
        sums[3] = _mm512_add_epi64(sums[3], _mm512_popcnt_epi64(p.eights));
    }
    __m512i bits = sixteens;
    for (std::size_t p = 4; p-- > 0;) {
        bits = _mm512_add_epi64(_mm512_add_epi64(bits, bits), sums[p]);
    }
    return bits;
}

// Counts a chunk as countClassChunk does, with each tree searched for a '>' first where
// `searchTrees` holds. Where `watchMarker` holds and it does not, it tells in `metMarker` whether
// the chunk held a '>' after all, and then counts nothing: what it took of the rare bytes it takes
// back, and nothing reaches `totals`. The chunk's set-up reads the plan's derived symbol whatever
// `Derived`, which only a count by pairs needs (see Avx512Chunk).
template <std::size_t G, bool Derived, ClassRare Rare>
[[gnu::target("avx512f,avx512bw,avx512vbmi,avx512vpopcntdq,bmi,popcnt"), gnu::noinline]] ChunkCount
countChunkOnce(const unsigned char* data, const std::uint64_t* counted, std::size_t words,
               std::size_t marked, bool allCounted, bool watchMarker, bool searchTrees,
               const CountPlan& plan, ClassTotals& totals, BlockCounts& counts, bool& metMarker) {
    noteScanWork(words * kWordBytes);
    constexpr bool kByPairs = treeOrderFor(G) == TreeOrder::ByPairs;
    constexpr bool kChunkBits = treeRare<G, Rare, TreeWords::AllCounted>() == TreeRare::ChunkBits;
    __m512i low[G];
    __m512i high[G];
    ClassPlanes planes[G];
    if constexpr (kByPairs) {
#pragma GCC unroll kMaxClassGroups
        for (std::size_t g = 0; g < G; ++g) {
            low[g] = _mm512_loadu_si512(plan.classTable[g]);
            high[g] = _mm512_loadu_si512(plan.classTable[g] + 64);
            planes[g] = loadPlanes(totals.planes[g]);
        }
    }
    ClassChunk chunk{};
    chunk.fill = _mm512_set1_epi8(static_cast<char>(plan.fill));
    chunk.derived = _mm512_set1_epi8(
        static_cast<char>(plan.classDerived ? plan.hot.symbols[plan.hot.count - 1] : 0));
    chunk.hotLow = _mm512_loadu_si512(plan.classPlace);
    chunk.hotHigh = _mm512_loadu_si512(plan.classPlace + 64);
    chunk.data = data;
    chunk.counted = counted;
    chunk.words = words;
    chunk.marksAll = allCounted ? ~std::uint64_t{0} : 0;
    chunk.low = low;
    chunk.high = high;
    __m512i sixteens[kTreesPerWindow][G];
    RareList list;
    list.count = 0;
    std::uint32_t* const rareLane = counts.lanes[1];
    const __m512i bitsBefore =
        kChunkBits ? lowPlaneBits<G>(planes, _mm512_setzero_si512()) : _mm512_setzero_si512();
    const std::uint32_t markersBefore = rareLane[kRecordMarker];
    std::uint32_t carefulTrees = 0;
    std::size_t trees = 0;
    std::size_t w = 0;
    for (; w < words; w += kTreeWords, ++trees) {
        if (searchTrees && treeHoldsMarker(chunk, w)) {
            break;
        }
        // A chunk's last tree and one with bytes from 0x80 up are read the same careful way,
        // marksAll marking every byte of a chunk whose every byte is counted.
        if (w + kTreeWords > words || treeHoldsHighBytes(chunk, w)) {
            addTree<G, Derived, Rare, TreeWords::Careful>(chunk, w, planes, totals, sixteens[trees],
                                                          list, rareLane);
            carefulTrees |= 1u << trees;
        } else if (allCounted) {
            addTree<G, Derived, Rare, TreeWords::AllCounted>(chunk, w, planes, totals,
                                                             sixteens[trees], list, rareLane);
        } else {
            addTree<G, Derived, Rare, TreeWords::Marked>(chunk, w, planes, totals, sixteens[trees],
                                                         list, rareLane);
        }
    }
    const std::size_t done = std::min(w, words);
    const bool optimistic = watchMarker && !searchTrees;
    metMarker = false;
    if constexpr (kChunkBits) {
        // The planes' bits now less those before, and the sixteens the trees carried out; the
        // rare bytes of Careful trees are in the list's count already.
        __m512i carried = _mm512_setzero_si512();
        for (std::size_t t = 0; t < trees; ++t) {
#pragma GCC unroll kMaxClassGroups
            for (std::size_t g = 0; g < G; ++g) {
                carried = _mm512_add_epi64(carried, _mm512_popcnt_epi64(sixteens[t][g]));
            }
        }
        const __m512i added = _mm512_sub_epi64(lowPlaneBits<G>(planes, carried), bitsBefore);
        const std::size_t bytes = allCounted ? done * kWordBytes : marked;
        if (sumLanes(added) + list.count != bytes) {
            metMarker = optimistic && chunkHoldsMarker(chunk);
            for (std::size_t t = 0; t < trees && !metMarker; ++t) {
                const std::size_t from = t * kTreeWords;
                if ((carefulTrees >> t & 1) == 0 &&
                    (allCounted ? treeHoldsRare<TreeWords::AllCounted>(chunk, from)
                                : treeHoldsRare<TreeWords::Marked>(chunk, from))) {
                    list.count += countTreeRare(chunk, from, rareLane);
                }
            }
        }
    }
    if (optimistic && !metMarker) {
        metMarker = listsRare(Rare) ? std::memchr(list.bytes, kRecordMarker, list.count) != nullptr
                                    : rareLane[kRecordMarker] != markersBefore;
    }
    if (metMarker) {
        // Nothing of the chunk has reached `totals` or the listed counts yet: only the rare
        // bytes counted word by word are taken back.
        if constexpr (!listsRare(Rare)) {
            for (std::size_t t = 0; t < trees; ++t) {
                if ((carefulTrees >> t & 1) != 0 ||
                    treeRare<G, Rare, TreeWords::AllCounted>() == TreeRare::EachWord) {
                    uncountTreeRare(chunk, t * kTreeWords, rareLane);
                }
            }
        }
        return {0, 0};
    }
    // Trees the chunk is too short for carry nothing.
    for (; trees < kTreesPerWindow; ++trees) {
#pragma GCC unroll kMaxClassGroups
        for (std::size_t g = 0; g < G; ++g) {
            sixteens[trees][g] = _mm512_setzero_si512();
        }
    }
#pragma GCC unroll kMaxClassGroups
    for (std::size_t g = 0; g < G; ++g) {
        if constexpr (kByPairs) {
            storePlanes(totals.planes[g], planes[g]);
        }
        addSixteens(&sixteens[0][g], G, totals.planes[g]);
    }
    if constexpr (listsRare(Rare)) {
        countListedBytes(list.bytes, list.count, counts);
    }
    return {done, list.count};
}

// How many windows of sequence alone in a row a count by pairs waits for before it counts the next
// one as if it held no '>'. That spares the search of each tree for one, but a chunk that does
// hold one is then counted a second time, searched: it pays only deep in a long record, where
// few windows hold the next '>' (records of a few windows, as of scattered IUPAC codes, ran
// slower counted so from the first window on).
constexpr std::size_t kWindowsBeforeOptimism = 8;

// Counts the marked bytes of at most kWindowWords words by classes, the rare ones into
// `counts`. With `watchMarker` (the words taken for sequence alone, every byte counted), tree by
// tree up to the first that holds a '>', which is left uncounted with the rest. Deep in a long
// record, a count by pairs first counts such a chunk as if it held no '>', with no search of its
// trees: a '>', never hot, is a rare byte, and the planes in registers reach `totals` only at the
// chunk's end. Where one shows, the rare bytes counted are taken back, and the chunk is counted
// again with each tree searched first.
template <std::size_t G, bool Derived, ClassRare Rare>
ChunkCount countClassChunk(const unsigned char* data, const std::uint64_t* counted,
                           std::size_t words, std::size_t marked, bool allCounted, bool watchMarker,
                           const CountPlan& plan, ClassTotals& totals, BlockCounts& counts) {
    const bool optimistic = watchMarker && treeOrderFor(G) == TreeOrder::ByPairs &&
                            totals.windowsOfSequence >= kWindowsBeforeOptimism;
    bool metMarker = false;
    const ChunkCount once = countChunkOnce<G, Derived, Rare>(
        data, counted, words, marked, allCounted, watchMarker, watchMarker && !optimistic, plan,
        totals, counts, metMarker);
    if (!metMarker) {
        return once;
    }
    return countChunkOnce<G, Derived, Rare>(data, counted, words, marked, allCounted, watchMarker,
                                            true, plan, totals, counts, metMarker);
}

// Whether a plan's trees may be tested for rare bytes other than word by word (see TreeRare): not
// by pairs where a symbol is derived.
constexpr bool treeTestsRare(std::size_t groups, bool derived) {
    return treeOrderFor(groups) == TreeOrder::ByGroups || !derived;
}

// The chunk functions by groups, derived symbol and the way rare bytes are taken. A count by
// groups finds a derived symbol in its hot table alone, which the chunk's set-up loads, so its
// plans with and without one share a function: it is compiled half as often.
template <std::size_t G, bool Derived, ClassRare Rare>
struct Avx512Chunk {
    static constexpr ClassRare kTaken = treeTestsRare(G, Derived) ? Rare : seldomIfScarce(Rare);
    static constexpr bool kDerived = Derived && treeOrderFor(G) == TreeOrder::ByPairs;
    static constexpr ClassChunkFunction count = &countClassChunk<G, kDerived, kTaken>;
};

constexpr ClassChunkTable kClassChunks = classChunkTable<Avx512Chunk>();

// Each plane's bytes tested against bit k of their lanes: the plane's count of class bit k, over
// all lanes.
struct Avx512PlaneBits {
    [[gnu::target("avx512f,avx512bw,popcnt")]] std::uint32_t operator()(const std::uint64_t* plane,
                                                                        std::size_t k) const {
        const __mmask64 set =
            _mm512_test_epi8_mask(loadPlane(plane), _mm512_set1_epi8(static_cast<char>(1u << k)));
        return static_cast<std::uint32_t>(std::popcount(static_cast<std::uint64_t>(set)));
    }
};

// The bytes that a chunk's masks mark, eight words to a vector popcount: a popcount of each word
// in general registers cost the count of a masked window about a tenth of its time.
struct Avx512MarkedBytes {
    [[gnu::target("avx512f,avx512vpopcntdq")]] std::size_t operator()(const std::uint64_t* counted,
                                                                      std::size_t words) const {
        constexpr std::size_t kLanes = 8;
        __m512i sums = _mm512_setzero_si512();
        std::size_t w = 0;
        for (; w + kLanes <= words; w += kLanes) {
            sums = _mm512_add_epi64(sums, _mm512_popcnt_epi64(_mm512_loadu_si512(counted + w)));
        }
        if (w < words) {
            const auto last = static_cast<__mmask8>((1u << (words - w)) - 1);
            sums = _mm512_add_epi64(
                sums, _mm512_popcnt_epi64(_mm512_maskz_loadu_epi64(last, counted + w)));
        }
        return sumLanes(sums);
    }
};

}  // namespace

MarkedCount countByClassesAvx512(const unsigned char* window, const std::uint64_t* counted,
                                 std::size_t words, bool allCounted, const CountPlan& plan,
                                 ClassTotals& totals, BlockCounts& counts) {
    MarkedCount done{0, 0};
    countClassChunks(kClassChunks, window, counted, words, allCounted, false, plan, totals, counts,
                     done, Avx512MarkedBytes{});
    return done;
}

std::size_t countClassesUntilMarkerAvx512(const unsigned char* window, const std::uint64_t* counted,
                                          std::size_t words, const CountPlan& plan,
                                          ClassTotals& totals, BlockCounts& counts,
                                          MarkedCount& done) {
    const std::size_t sequenceWords =
        countClassChunks(kClassChunks, window, counted, words, true, true, plan, totals, counts,
                         done, Avx512MarkedBytes{});
    totals.windowsOfSequence = sequenceWords == words ? totals.windowsOfSequence + 1 : 0;
    return sequenceWords;
}

void addClassTotalsAvx512(ClassTotals& totals, const CountPlan& plan, BlockCounts& counts) {
    addClassCounts(totals, plan, counts, Avx512PlaneBits{});
}

}  // namespace zendrel
