#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
// The popcount instruction is an extension on x86-64 alone; other CPUs' compilers know no such
// target.
#define POPCNT_ON_X86 [[gnu::target("popcnt")]]
#else
#define POPCNT_ON_X86
#endif

inline constexpr std::size_t kWordBytes = 64;

// Input is scanned in windows of this many 64-byte words: the counted bytes of a window are
// found in one pass and counted in the next, while the window is still in L1.
inline constexpr std::size_t kWindowWords = 128;
inline constexpr std::size_t kWindowBytes = kWindowWords * kWordBytes;

// Which bytes of a window are sequence, to be counted: bit i of counted[w] for byte
// 64 * w + i. Bits past the window's last byte are clear. `allCounted` tells that every byte of
// the window is sequence, and `records` is the number of '>' outside headers, each the start of
// a record.
struct SequenceMasks {
    std::uint64_t counted[kWindowWords];
    bool allCounted;
    std::uint64_t records;
};

// Finds the sequence bytes and the records of the window [data, data + size) (size at most
// kWindowBytes), which follows a byte that left the scan inside a header when `inHeader` holds
// and in a sequence otherwise. Returns whether its last byte leaves the scan inside a header.
// Every byte is looked at a bounded number of times, however far apart the '>' and the line
// ends are. `denseHeaders` says that headers are likely every few hundred bytes, as they were
// in the window before, and chooses the loop that is fastest then; the masks are the same,
// except that the portable finder may say that not every byte is counted where all are, which
// only costs the kernels time.
bool findSequenceMasksPortable(const unsigned char* data, std::size_t size, bool inHeader,
                               bool denseHeaders, SequenceMasks& masks);
bool findSequenceMasksAvx2(const unsigned char* data, std::size_t size, bool inHeader,
                           bool denseHeaders, SequenceMasks& masks);

// Records per window from which headers count as dense (see findSequenceMasksAvx2): one in about
// 512 bytes, where pairs of words without a '>' stop being the rule.
inline constexpr std::uint64_t kDenseRecordsPerWindow = kWindowBytes / 512;
// The same for findSequenceMasksPortable, whose word arithmetic takes a few operations for every
// byte and pays only where a search and a call for each header cost more: one record in 32
// bytes, set by scan_bench (one in 64, as with one-byte headers over short lines, is still
// faster span by span).
inline constexpr std::uint64_t kDensePortableRecordsPerWindow = kWindowBytes / 32;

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

inline std::uint64_t countedBytesOfWord(std::uint64_t markers, std::uint64_t lineEnds,
                                        std::uint64_t& inHeader, std::uint64_t& records) {
    return countedBytesOfWord(markers, lineEnds, inHeader, records, [](std::uint64_t bits) {
        return static_cast<std::uint64_t>(std::popcount(bits));
    });
}

// The number of bytes that `words` words of masks mark. Four sums, so that the popcounts do not
// wait for each other's adds.
POPCNT_ON_X86 inline std::size_t markedBytesOf(const std::uint64_t* counted, std::size_t words) {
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
