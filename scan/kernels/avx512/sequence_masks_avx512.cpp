#include <immintrin.h>

#include <algorithm>
#include <bit>

#include "scan/kernels/avx512/avx512_kernels.h"
#include "scan/scan_work.h"

namespace zendrel {

namespace {

[[gnu::target("popcnt")]] inline std::uint64_t popcount(std::uint64_t bits) {
    return static_cast<std::uint64_t>(std::popcount(bits));
}

// The masks of a word's '>' and line ends: a compare each, straight into mask registers.
struct WordMarks {
    std::uint64_t markers;
    std::uint64_t lineEnds;
};

[[gnu::target("avx512f,avx512bw")]] inline WordMarks marksOf(__m512i word) {
    return {_mm512_cmpeq_epi8_mask(word, _mm512_set1_epi8('>')),
            _mm512_cmpeq_epi8_mask(word, _mm512_set1_epi8('\n')) |
                _mm512_cmpeq_epi8_mask(word, _mm512_set1_epi8('\r'))};
}

struct MaskScan {
    std::uint64_t sequence;  // whether the scan is in a sequence, as sequenceBytesOfWord keeps it
    std::uint64_t records;
    std::uint64_t all;  // the AND of the words' masks
};

// Two words' subtractions back to back, so that the borrow passes from one to the other in the
// flags.
[[gnu::target("avx512f,avx512bw,popcnt")]] inline void markPair(const unsigned char* p,
                                                                std::uint64_t* counted,
                                                                MaskScan& scan) {
    const WordMarks first = marksOf(_mm512_loadu_si512(p));
    const WordMarks second = marksOf(_mm512_loadu_si512(p + kWordBytes));
    unsigned long long difference0 = 0;
    unsigned long long difference1 = 0;
    const unsigned char borrow = _subborrow_u64(static_cast<unsigned char>(scan.sequence),
                                                first.markers, first.lineEnds, &difference0);
    scan.sequence = _subborrow_u64(borrow, second.markers, second.lineEnds, &difference1);
    const std::uint64_t bits0 = sequenceBytesOfDifference(first.markers, first.lineEnds,
                                                          difference0, scan.records, popcount);
    const std::uint64_t bits1 = sequenceBytesOfDifference(second.markers, second.lineEnds,
                                                          difference1, scan.records, popcount);
    counted[0] = bits0;
    counted[1] = bits1;
    scan.all &= bits0 & bits1;
}

}  // namespace

[[gnu::target("avx512f,avx512bw,popcnt")]] bool findSequenceMasksAvx512(const unsigned char* data,
                                                                        std::size_t size,
                                                                        bool inHeader,
                                                                        bool denseHeaders,
                                                                        SequenceMasks& masks) {
    MaskScan scan{inHeader ? 0u : 1u, 0, ~std::uint64_t{0}};
    const std::size_t words = size / kWordBytes;
    std::size_t w = 0;
    if (!denseHeaders) {
        // Four words of sequence without a '>' are all counted, and their line ends need not be
        // looked for: the common case of long records, tested for first; a '>' among them has
        // them looked at a pair at a time. Where headers are dense this test would go one way
        // or the other at random, and every pair is looked at whole.
        for (; w + 4 <= words; w += 4) {
            const unsigned char* p = data + w * kWordBytes;
            const __m512i marker = _mm512_set1_epi8('>');
            const std::uint64_t any = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p), marker) |
                                      _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + 64), marker) |
                                      _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + 128), marker) |
                                      _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + 192), marker);
            if (any == 0 && scan.sequence != 0) {
                for (std::size_t k = 0; k < 4; ++k) {
                    masks.counted[w + k] = ~std::uint64_t{0};
                }
                continue;
            }
            markPair(p, masks.counted + w, scan);
            markPair(p + 2 * kWordBytes, masks.counted + w + 2, scan);
        }
    }
    for (; w + 2 <= words; w += 2) {
        markPair(data + w * kWordBytes, masks.counted + w, scan);
    }
    // A last whole word, and then the window's last bytes, read by a masked load: the bytes
    // past the end read as NUL, which changes no state.
    const std::size_t rest = size - w * kWordBytes;
    for (std::size_t last = 0; last < rest; last += kWordBytes, ++w) {
        const std::size_t bytes = std::min(kWordBytes, rest - last);
        const std::uint64_t kept =
            bytes == kWordBytes ? ~std::uint64_t{0} : (std::uint64_t{1} << bytes) - 1;
        const WordMarks marks = marksOf(_mm512_maskz_loadu_epi8(kept, data + w * kWordBytes));
        const std::uint64_t bits = sequenceBytesOfWord(marks.markers, marks.lineEnds, scan.sequence,
                                                       scan.records, popcount) &
                                   kept;
        masks.counted[w] = bits;
        scan.all &= bits | ~kept;
    }
    noteScanWork((size + kWordBytes - 1) / kWordBytes * kWordBytes);
    masks.allCounted = scan.all == ~std::uint64_t{0};
    masks.records = scan.records;
    return scan.sequence == 0;
}

}  // namespace zendrel
