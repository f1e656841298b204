#pragma once

// Where header lines are skipped. Every mask finder (ScanKernels::findMasks) turns a window of
// input into SequenceMasks by the arithmetic below, one 64-byte word at a time (or eight at once,
// one in each lane of a vector), or by searches that mark the same bytes; the counting kernels
// then count only the marked bytes.

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "scan/count_geometry.h"

namespace zendrel {

// Which bytes of a window are sequence, to be counted: bit i of counted[w] for byte
// 64 * w + i. Bits past the window's last byte are clear. `allCounted` tells that every byte of
// the window is sequence, and `records` is the number of '>' outside headers, each the start of
// a record.
struct SequenceMasks {
    std::uint64_t counted[kWindowWords];
    bool allCounted;
    std::uint64_t records;
};

// What sequenceBytesOfWord returns, from the difference that its subtraction leaves.
template <typename CountBits>
inline std::uint64_t sequenceBytesOfDifference(std::uint64_t markers, std::uint64_t lineEnds,
                                               std::uint64_t difference, std::uint64_t& records,
                                               CountBits countBits) {
    // The borrow into each bit.
    const std::uint64_t sequenceBefore = difference ^ markers ^ lineEnds;
    records += countBits(markers & sequenceBefore);
    return lineEnds | (sequenceBefore & ~markers);
}

// The header arithmetic of one 64-byte word, from bit masks of its '>' bytes and of its line
// ends (bit i for byte i). Take the line ends from the '>' mask, as one subtraction of 64-bit
// numbers: a '>' pays off a borrow, every byte but a line end passes one on, and a line end
// starts one. The borrow into bit i is then set exactly when the last '>' or line end before
// byte i is a line end, which is when the scan is in a sequence before byte i: after a line end
// it is always in a sequence and after a '>' always in a header. The borrow into the word's
// first bit is whether the word starts in a sequence, and the borrow out of its last bit
// whether it ends in one. `inSequence` is that borrow, in and out; the '>' that open headers
// are added to `records`, as `countBits` counts them: std::popcount where the popcount
// instruction is at hand. Returns the bytes to count: the line ends that close headers, and
// every byte outside a header but '>'.
template <typename CountBits>
inline std::uint64_t sequenceBytesOfWord(std::uint64_t markers, std::uint64_t lineEnds,
                                         std::uint64_t& inSequence, std::uint64_t& records,
                                         CountBits countBits) {
    std::uint64_t difference = 0;
#if defined(__x86_64__)
    // The borrow in is 0 or 1, so one subtraction with borrow gives the borrow out of both.
    unsigned long long result = 0;
    inSequence = _subborrow_u64(static_cast<unsigned char>(inSequence), markers, lineEnds, &result);
    difference = result;
#else
    std::uint64_t partial = 0;
    const bool borrowed = __builtin_sub_overflow(markers, lineEnds, &partial);
    inSequence = static_cast<std::uint64_t>(
        borrowed | __builtin_sub_overflow(partial, inSequence, &difference));
#endif
    return sequenceBytesOfDifference(markers, lineEnds, difference, records, countBits);
}

// The same with the state told the other way round: `inHeader`, in and out, is whether the scan
// is inside a header.
template <typename CountBits>
inline std::uint64_t countedBytesOfWord(std::uint64_t markers, std::uint64_t lineEnds,
                                        std::uint64_t& inHeader, std::uint64_t& records,
                                        CountBits countBits) {
    std::uint64_t inSequence = inHeader ^ 1;
    const std::uint64_t counted =
        sequenceBytesOfWord(markers, lineEnds, inSequence, records, countBits);
    inHeader = inSequence ^ 1;
    return counted;
}

}  // namespace zendrel
