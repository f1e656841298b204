#pragma once

// What both AVX2 counts do with a 64-byte word: load it, blend away the bytes not to count, sum
// byte counters, and count or list the rare bytes one at a time.

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

#include "scan/count_geometry.h"

namespace zendrel {

inline constexpr std::size_t kVectorBytes = 32;

[[gnu::target("avx2")]] inline __m256i loadVector(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

[[gnu::target("avx2")]] inline std::uint32_t sumBytes(__m256i counters) {
    const __m256i sums = _mm256_sad_epu8(counters, _mm256_setzero_si256());
    const __m128i half =
        _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si64(half) + _mm_extract_epi64(half, 1));
}

// Byte i of a vector takes byte i / 8 of a broadcast 32-bit mask, and keeps bit i % 8 of it.
alignas(32) inline constexpr unsigned char kSpreadIndex[32] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3};
alignas(32) inline constexpr unsigned char kBitOfByte[32] = {
    1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128,
    1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};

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

// Counts the bytes of `chunk` that `rare` marks, one at a time.
[[gnu::target("bmi")]] inline void countRareBits(const unsigned char* chunk, std::uint32_t rare,
                                                 std::uint32_t* lane) {
    for (; rare != 0; rare = _blsr_u32(rare)) {
        ++lane[chunk[_tzcnt_u32(rare)]];
    }
}

// Where rare bytes turn up in many words but seldom more than one in each, a branch on them
// would be mispredicted: the first of a word is put in a list without one (an absent one is
// written past the list's end and overwritten), the list counted at the end of the count. A
// store to the list, unlike an increment, waits for no earlier one. Room for the bytes of a
// window.
template <std::size_t Bytes>
struct RareList {
    unsigned char bytes[Bytes + 1];
    std::size_t count;
};

// `rare` marks the bytes of a word: where rare bytes are as sparse as the IUPAC codes of rRNA, a
// word seldom holds two, and one step for the word takes half the instructions of one for each
// of its vectors. Where they crowd (`Crowded`: in about every other word), a word holds two
// often enough that the second is listed without a branch too.
template <bool Crowded, std::size_t Bytes>
[[gnu::target("bmi")]] inline void listRareBits(const unsigned char* word, std::uint64_t rare,
                                                RareList<Bytes>& list) {
    list.bytes[list.count] = word[std::countr_zero(rare) & 63];
    list.count += static_cast<std::size_t>(rare != 0);
    rare &= rare - 1;
    if constexpr (Crowded) {
        list.bytes[list.count] = word[std::countr_zero(rare) & 63];
        list.count += static_cast<std::size_t>(rare != 0);
        rare &= rare - 1;
    }
    for (; rare != 0; rare &= rare - 1) {
        list.bytes[list.count++] = word[std::countr_zero(rare)];
    }
}

// The number of bytes that `words` words of masks mark. Four sums, so that the popcounts do not
// wait for each other's adds.
[[gnu::target("popcnt")]] inline std::size_t markedBytesOf(const std::uint64_t* counted,
                                                           std::size_t words) {
    std::size_t sums[4] = {0, 0, 0, 0};
    std::size_t w = 0;
    for (; w + 4 <= words; w += 4) {
        for (std::size_t k = 0; k < 4; ++k) {
            sums[k] += static_cast<std::size_t>(std::popcount(counted[w + k]));
        }
    }
    for (; w < words; ++w) {
        sums[0] += static_cast<std::size_t>(std::popcount(counted[w]));
    }
    return sums[0] + sums[1] + sums[2] + sums[3];
}

}  // namespace zendrel
