#include <immintrin.h>

#include <bit>
#include <cstring>

#include "scan/kernels/avx2/avx2_kernels.h"
#include "scan/kernels/mask_scan.h"

namespace zendrel {

namespace {

// Indexed by a byte's low nibble, the one line end with that nibble: LF (0x0A) and CR (0x0D)
// have distinct low nibbles. Other nibbles hold a byte that no byte with that nibble equals;
// the shuffle gives 0 for bytes from 0x80 up, which equal it no more.
alignas(32) constexpr unsigned char kLineEnds[32] = {
    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, '\n', 0, 0, '\r', 0, 0,   // the shuffle's low lane
    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, '\n', 0, 0, '\r', 0, 0};  // and its high lane

[[gnu::target("avx2")]] inline __m256i loadVector(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

[[gnu::target("avx2")]] inline std::uint64_t bitsOf(__m256i low, __m256i high) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           (std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32);
}

[[gnu::target("avx2")]] inline std::uint64_t lineEndsOf(__m256i low, __m256i high) {
    const __m256i table = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLineEnds));
    return bitsOf(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, low), low),
                  _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, high), high));
}

[[gnu::target("popcnt")]] inline std::uint64_t popcount(std::uint64_t bits) {
    return static_cast<std::uint64_t>(std::popcount(bits));
}

// The counted bytes of the word at `word`.
[[gnu::target("avx2")]] inline std::uint64_t countedBytesAt(const unsigned char* word,
                                                            std::uint64_t& inSequence,
                                                            std::uint64_t& records) {
    const __m256i low = loadVector(word);
    const __m256i high = loadVector(word + 32);
    const __m256i marker = _mm256_set1_epi8('>');
    const std::uint64_t markers =
        bitsOf(_mm256_cmpeq_epi8(low, marker), _mm256_cmpeq_epi8(high, marker));
    return sequenceBytesOfWord(markers, lineEndsOf(low, high), inSequence, records, popcount);
}

// The two words at p, and whether they hold a '>'.
struct WordPair {
    __m256i vectors[4];
    __m256i markers[4];
};

[[gnu::target("avx2")]] inline WordPair loadPair(const unsigned char* p) {
    const __m256i marker = _mm256_set1_epi8('>');
    WordPair pair{};
    for (std::size_t k = 0; k < 4; ++k) {
        pair.vectors[k] = loadVector(p + std::size_t{32} * k);
        pair.markers[k] = _mm256_cmpeq_epi8(pair.vectors[k], marker);
    }
    return pair;
}

[[gnu::target("avx2,popcnt,bmi")]] inline void markPair(const WordPair& pair,
                                                        std::uint64_t* counted, MaskScan& scan) {
    const std::uint64_t markers0 = bitsOf(pair.markers[0], pair.markers[1]);
    const std::uint64_t markers1 = bitsOf(pair.markers[2], pair.markers[3]);
    const std::uint64_t lineEnds0 = lineEndsOf(pair.vectors[0], pair.vectors[1]);
    const std::uint64_t lineEnds1 = lineEndsOf(pair.vectors[2], pair.vectors[3]);
    // Both words' subtractions back to back, so that the borrow passes from one to the other in
    // the flags.
    unsigned long long difference0 = 0;
    unsigned long long difference1 = 0;
    const unsigned char borrow = _subborrow_u64(static_cast<unsigned char>(scan.sequence), markers0,
                                                lineEnds0, &difference0);
    scan.sequence = _subborrow_u64(borrow, markers1, lineEnds1, &difference1);
    const std::uint64_t bits0 =
        sequenceBytesOfDifference(markers0, lineEnds0, difference0, scan.records, popcount);
    const std::uint64_t bits1 =
        sequenceBytesOfDifference(markers1, lineEnds1, difference1, scan.records, popcount);
    counted[0] = bits0;
    counted[1] = bits1;
    scan.all &= bits0 & bits1;
}

}  // namespace

[[gnu::target("avx2,popcnt,bmi")]] bool findSequenceMasksAvx2(const unsigned char* data,
                                                              std::size_t size, bool inHeader,
                                                              bool denseHeaders,
                                                              SequenceMasks& masks) {
    MaskScan scan = startMaskScan(inHeader);
    const std::size_t words = size / kWordBytes;
    std::size_t w = 0;
    if (denseHeaders) {
        // Every pair looked at whole: with headers every few hundred bytes, a test for pairs
        // without a '>' would go one way or the other at random.
        for (; w + 2 <= words; w += 2) {
            markPair(loadPair(data + w * kWordBytes), masks.counted + w, scan);
        }
    } else {
        // Four words of sequence without a '>' are all counted, and their line ends need not be
        // looked for: the common case of long records, tested for first; a '>' among them has
        // them looked at a pair at a time.
        for (; w + 4 <= words; w += 4) {
            const WordPair first = loadPair(data + w * kWordBytes);
            const WordPair second = loadPair(data + (w + 2) * kWordBytes);
            const __m256i any = _mm256_or_si256(
                _mm256_or_si256(_mm256_or_si256(first.markers[0], first.markers[1]),
                                _mm256_or_si256(first.markers[2], first.markers[3])),
                _mm256_or_si256(_mm256_or_si256(second.markers[0], second.markers[1]),
                                _mm256_or_si256(second.markers[2], second.markers[3])));
            if (_mm256_testz_si256(any, any) != 0 && scan.sequence != 0) {
                for (std::size_t k = 0; k < 4; ++k) {
                    masks.counted[w + k] = ~std::uint64_t{0};
                }
                continue;
            }
            markPair(first, masks.counted + w, scan);
            markPair(second, masks.counted + w + 2, scan);
        }
        for (; w + 2 <= words; w += 2) {
            markPair(loadPair(data + w * kWordBytes), masks.counted + w, scan);
        }
    }
    if (w < words) {
        const std::uint64_t bits =
            countedBytesAt(data + w * kWordBytes, scan.sequence, scan.records);
        masks.counted[w++] = bits;
        scan.all &= bits;
    }
    const std::size_t rest = size - words * kWordBytes;
    if (rest != 0) {
        // The window's last bytes, padded with NUL, which changes no state.
        alignas(32) unsigned char last[kWordBytes] = {};
        std::memcpy(last, data + words * kWordBytes, rest);
        const std::uint64_t kept = (std::uint64_t{1} << rest) - 1;
        const std::uint64_t bits = countedBytesAt(last, scan.sequence, scan.records) & kept;
        masks.counted[words] = bits;
        scan.all &= bits | ~kept;
    }
    return finishMaskScan(scan, size, masks);
}

}  // namespace zendrel
