#include "scan/sequence_masks.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstring>

#include "scan/scan_work.h"

namespace {

// Indexed by a byte's low nibble, the one byte with that nibble that changes the scan's state:
// LF (0x0A), CR (0x0D) and '>' (0x3E) have distinct low nibbles. Other nibbles hold a byte that
// no byte with that nibble equals; the shuffle gives 0 for bytes from 0x80 up, which equal it
// no more.
alignas(32) constexpr unsigned char kStateBytes[32] = {
    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, '\n', 0, 0, '\r', '>', 0,
    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, '\n', 0, 0, '\r', '>', 0};

[[gnu::target("avx2")]] inline __m256i loadVector(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

[[gnu::target("avx2")]] inline std::uint64_t bitsOf(__m256i low, __m256i high) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           (std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32);
}

[[gnu::target("avx2")]] inline std::uint64_t stateBytesOf(__m256i low, __m256i high) {
    const __m256i table = _mm256_load_si256(reinterpret_cast<const __m256i*>(kStateBytes));
    return bitsOf(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, low), low),
                  _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, high), high));
}

// The counted bytes of the word at `word`.
[[gnu::target("avx2")]] inline std::uint64_t countedBytesAt(const unsigned char* word,
                                                           std::uint64_t& inHeader,
                                                           std::uint64_t& records) {
    const __m256i low = loadVector(word);
    const __m256i high = loadVector(word + 32);
    const __m256i marker = _mm256_set1_epi8('>');
    const std::uint64_t markers =
        bitsOf(_mm256_cmpeq_epi8(low, marker), _mm256_cmpeq_epi8(high, marker));
    return countedBytesOfWord(markers, stateBytesOf(low, high) & ~markers, inHeader, records);
}

}  // namespace

[[gnu::target("avx2,popcnt")]] bool findSequenceMasksAvx2(const unsigned char* data,
                                                         std::size_t size, bool inHeader,
                                                         SequenceMasks& masks) {
    std::uint64_t header = inHeader ? 1 : 0;
    std::uint64_t records = 0;
    std::size_t counted = 0;
    const std::size_t words = size / kWordBytes;
    const __m256i marker = _mm256_set1_epi8('>');
    std::size_t w = 0;
    // Two words at a time. Two words of sequence without a '>' are all counted, and their line
    // ends need not be looked for: the common case of long records, tested for first. Where
    // headers are frequent nearly every pair holds a '>', and the test goes the same way too.
    for (; w + 2 <= words; w += 2) {
        const unsigned char* p = data + w * kWordBytes;
        const __m256i v0 = loadVector(p);
        const __m256i v1 = loadVector(p + 32);
        const __m256i v2 = loadVector(p + 64);
        const __m256i v3 = loadVector(p + 96);
        const __m256i m0 = _mm256_cmpeq_epi8(v0, marker);
        const __m256i m1 = _mm256_cmpeq_epi8(v1, marker);
        const __m256i m2 = _mm256_cmpeq_epi8(v2, marker);
        const __m256i m3 = _mm256_cmpeq_epi8(v3, marker);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(m0, m1), _mm256_or_si256(m2, m3));
        if (_mm256_testz_si256(any, any) != 0 && header == 0) {
            masks.counted[w] = ~std::uint64_t{0};
            masks.counted[w + 1] = ~std::uint64_t{0};
            counted += 2 * kWordBytes;
            continue;
        }
        const std::uint64_t markers0 = bitsOf(m0, m1);
        const std::uint64_t markers1 = bitsOf(m2, m3);
        const std::uint64_t bits0 = countedBytesOfWord(
            markers0, stateBytesOf(v0, v1) & ~markers0, header, records);
        const std::uint64_t bits1 = countedBytesOfWord(
            markers1, stateBytesOf(v2, v3) & ~markers1, header, records);
        masks.counted[w] = bits0;
        masks.counted[w + 1] = bits1;
        counted += static_cast<std::size_t>(std::popcount(bits0) + std::popcount(bits1));
    }
    if (w < words) {
        const std::uint64_t bits = countedBytesAt(data + w * kWordBytes, header, records);
        masks.counted[w++] = bits;
        counted += static_cast<std::size_t>(std::popcount(bits));
    }
    const std::size_t rest = size - words * kWordBytes;
    if (rest != 0) {
        // The window's last bytes, padded with NUL, which changes no state.
        alignas(32) unsigned char last[kWordBytes] = {};
        std::memcpy(last, data + words * kWordBytes, rest);
        const std::uint64_t bits =
            countedBytesAt(last, header, records) & ((std::uint64_t{1} << rest) - 1);
        masks.counted[words] = bits;
        counted += static_cast<std::size_t>(std::popcount(bits));
    }
    noteScanWork((size + kWordBytes - 1) / kWordBytes * kWordBytes);
    masks.countedBytes = counted;
    masks.records = records;
    return header != 0;
}

#else

bool findSequenceMasksAvx2(const unsigned char* data, std::size_t size, bool inHeader,
                           SequenceMasks& masks) {
    return findSequenceMasksPortable(data, size, inHeader, masks);
}

#endif
