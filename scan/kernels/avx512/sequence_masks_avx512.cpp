#include <immintrin.h>

#include <algorithm>
#include <bit>

#include "scan/kernels/avx512/avx512_kernels.h"
#include "scan/kernels/mask_scan.h"

namespace zendrel {

namespace {

// Indexed by a byte's low nibble, in each 16-byte lane, the one line end with that nibble: LF
// (0x0A) and CR (0x0D) have distinct low nibbles. Other nibbles hold a byte that no byte with
// that nibble equals; the shuffle gives 0 for bytes from 0x80 up, which equal it no more. Both
// line ends then cost one compare into a mask register, the scarce kind, and a word two: its
// '>' and its line ends.
alignas(64) constexpr unsigned char kLineEnds[64] = {
    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, '\n', 0, 0, '\r', 0, 0,  //
    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, '\n', 0, 0, '\r', 0, 0,  //
    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, '\n', 0, 0, '\r', 0, 0,  //
    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, '\n', 0, 0, '\r', 0, 0};

[[gnu::target("popcnt")]] inline std::uint64_t popcount(std::uint64_t bits) {
    return static_cast<std::uint64_t>(std::popcount(bits));
}

[[gnu::target("avx512f,avx512bw")]] inline std::uint64_t markersOf(__m512i word) {
    return _mm512_cmpeq_epi8_mask(word, _mm512_set1_epi8('>'));
}

[[gnu::target("avx512f,avx512bw")]] inline std::uint64_t lineEndsOf(__m512i word) {
    const __m512i table = _mm512_load_si512(kLineEnds);
    return _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(table, word), word);
}

// The masks of four words from their '>' masks; the subtractions back to back, so that the
// borrow passes from word to word in the flags.
[[gnu::target("avx512f,avx512bw,popcnt,bmi"), gnu::always_inline]] inline void markFour(
    const unsigned char* p, const std::uint64_t* markers, std::uint64_t* counted, MaskScan& scan) {
    constexpr std::size_t kWords = 4;
    std::uint64_t lineEnds[kWords];
    unsigned long long difference[kWords];
    for (std::size_t k = 0; k < kWords; ++k) {
        lineEnds[k] = lineEndsOf(_mm512_loadu_si512(p + k * kWordBytes));
    }
    unsigned char borrow = static_cast<unsigned char>(scan.sequence);
    for (std::size_t k = 0; k < kWords; ++k) {
        borrow = _subborrow_u64(borrow, markers[k], lineEnds[k], &difference[k]);
    }
    scan.sequence = borrow;
    std::uint64_t all = scan.all;
    for (std::size_t k = 0; k < kWords; ++k) {
        const std::uint64_t bits = sequenceBytesOfDifference(markers[k], lineEnds[k], difference[k],
                                                             scan.records, popcount);
        counted[k] = bits;
        all &= bits;
    }
    scan.all = all;
}

// The header arithmetic of eight words at once, one in each 64-bit lane: the subtraction of
// sequence_masks.h over 512 bits. Each lane subtracts on its own; the borrow between lanes comes
// from the lanes that make one (markers < lineEnds) and those that pass one on (markers ==
// lineEnds, both empty), as the carries of one addition of 8-bit numbers, a bit a lane: lane i
// takes a borrow exactly where makes + (makes | passes) + borrow-in carries into bit i, and bit 8
// of the sum is the borrow out of the eight.
[[gnu::target("avx512f,avx512vpopcntdq"), gnu::always_inline]] inline void markEight(
    const std::uint64_t* markerMasks, const std::uint64_t* lineEndMasks, std::uint64_t* counted,
    unsigned& borrow, __m512i& records, __m512i& all) {
    const __m512i markers = _mm512_load_si512(markerMasks);
    const __m512i lineEnds = _mm512_load_si512(lineEndMasks);
    const unsigned makes = _mm512_cmplt_epu64_mask(markers, lineEnds);
    const unsigned passes = _mm512_cmpeq_epu64_mask(markers, lineEnds);
    const unsigned sum = makes + (makes | passes) + borrow;
    const auto taken = static_cast<__mmask8>(sum ^ makes ^ (makes | passes));
    borrow = sum >> 8;
    const __m512i partial = _mm512_sub_epi64(markers, lineEnds);
    const __m512i difference = _mm512_mask_sub_epi64(partial, taken, partial, _mm512_set1_epi64(1));
    // As sequenceBytesOfDifference: the borrow into each bit (the XOR of the three), the '>'
    // that open headers, and lineEnds | (sequenceBefore & ~markers).
    const __m512i sequenceBefore = _mm512_ternarylogic_epi64(difference, markers, lineEnds, 0x96);
    records =
        _mm512_add_epi64(records, _mm512_popcnt_epi64(_mm512_and_si512(markers, sequenceBefore)));
    const __m512i bits = _mm512_ternarylogic_epi64(lineEnds, sequenceBefore, markers, 0xF4);
    _mm512_storeu_si512(counted, bits);
    all = _mm512_and_si512(all, bits);
}

// How far ahead of its loads the finder asks for each line of input: it is the first to read a
// window, and on the cores measured the hardware alone brought the lines from L2 and L3 too late.
constexpr std::size_t kPrefetchAhead = 2048;

constexpr std::size_t kLanes = 8;

// Where headers are dense: every word's '>' and line ends first, then the arithmetic eight
// words at a time, where a word's own (a subtraction with borrow, a popcount and four logical
// operations in general registers) cost the finder half its time. Marks the first `eights`
// words, a multiple of eight, and returns the scan after them. The scan goes by value, so that
// the caller's loop keeps its own in registers.
[[gnu::target("avx512f,avx512bw,avx512vpopcntdq")]] MaskScan markEights(const unsigned char* data,
                                                                        std::size_t eights,
                                                                        std::uint64_t* counted,
                                                                        MaskScan scan) {
    alignas(64) std::uint64_t markers[kWindowWords];
    alignas(64) std::uint64_t lineEnds[kWindowWords];
    for (std::size_t w = 0; w < eights; ++w) {
        const unsigned char* p = data + w * kWordBytes;
        __builtin_prefetch(p + kPrefetchAhead);
        const __m512i word = _mm512_loadu_si512(p);
        markers[w] = markersOf(word);
        lineEnds[w] = lineEndsOf(word);
    }
    unsigned borrow = static_cast<unsigned>(scan.sequence);
    __m512i records = _mm512_setzero_si512();
    __m512i all = _mm512_set1_epi64(-1);
    for (std::size_t w = 0; w < eights; w += kLanes) {
        markEight(markers + w, lineEnds + w, counted + w, borrow, records, all);
    }
    scan.sequence = borrow;
    // Once a window, through memory: the library's reductions draw a false warning from g++ 12.
    alignas(64) std::uint64_t lanes[2][kLanes];
    _mm512_store_si512(lanes[0], records);
    _mm512_store_si512(lanes[1], all);
    for (std::size_t k = 0; k < kLanes; ++k) {
        scan.records += lanes[0][k];
        scan.all &= lanes[1][k];
    }
    return scan;
}

}  // namespace

// BMI's andn keeps the header arithmetic in general registers: without it the compiler takes the
// AND-NOT of two masks to the mask registers, the scarce kind, and back.
[[gnu::target("avx512f,avx512bw,avx512vpopcntdq,popcnt,bmi")]] bool findSequenceMasksAvx512(
    const unsigned char* data, std::size_t size, bool inHeader, bool denseHeaders,
    SequenceMasks& masks) {
    MaskScan scan = startMaskScan(inHeader);
    const std::size_t words = size / kWordBytes;
    // Where headers are dense (protein: a record in about 630 bytes; rRNA: one in 1600) many
    // fours of words hold a '>' or start in a header, at random where records differ in length,
    // and the test below mispredicts more than the line ends it spares cost: there every word is
    // marked without it.
    std::size_t w = 0;
    if (denseHeaders) {
        w = words / kLanes * kLanes;
        scan = markEights(data, w, masks.counted, scan);
    }
    // Four words of sequence without a '>' are all counted, and their line ends need not be
    // looked for: the common case where headers are sparse, tested for first. The '>' masks of
    // the test serve the words that hold one.
    for (; w + 4 <= words; w += 4) {
        const unsigned char* p = data + w * kWordBytes;
        std::uint64_t markers[4];
        for (std::size_t k = 0; k < 4; ++k) {
            __builtin_prefetch(p + kPrefetchAhead + k * kWordBytes);
            markers[k] = markersOf(_mm512_loadu_si512(p + k * kWordBytes));
        }
        if (!denseHeaders && ((markers[0] | markers[1]) | (markers[2] | markers[3])) == 0 &&
            scan.sequence != 0) {
            for (std::size_t k = 0; k < 4; ++k) {
                masks.counted[w + k] = ~std::uint64_t{0};
            }
            continue;
        }
        markFour(p, markers, masks.counted + w, scan);
    }
    // The last whole words, and then the window's last bytes, read by a masked load: the bytes
    // past the end read as NUL, which changes no state.
    const std::size_t rest = size - w * kWordBytes;
    for (std::size_t last = 0; last < rest; last += kWordBytes, ++w) {
        const std::size_t bytes = std::min(kWordBytes, rest - last);
        const std::uint64_t kept =
            bytes == kWordBytes ? ~std::uint64_t{0} : (std::uint64_t{1} << bytes) - 1;
        const __m512i word = _mm512_maskz_loadu_epi8(kept, data + w * kWordBytes);
        const std::uint64_t bits = sequenceBytesOfWord(markersOf(word), lineEndsOf(word),
                                                       scan.sequence, scan.records, popcount) &
                                   kept;
        masks.counted[w] = bits;
        scan.all &= bits | ~kept;
    }
    return finishMaskScan(scan, size, masks);
}

}  // namespace zendrel
