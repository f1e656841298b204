#include <bit>
#include <cstring>

#include "scan/kernels/portable/portable_kernels.h"
#include "scan/scan_work.h"

namespace zendrel {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// The high bit of each byte of `word` that equals `byte`, exactly: no borrow runs from one byte
// into the next, as it does in the shorter test for any zero byte.
inline std::uint64_t bytesEqual(std::uint64_t word, unsigned char byte) {
    const std::uint64_t x = word ^ (kOnes * byte);
    return ~(((x & ~kHighBits) + ~kHighBits) | x) & kHighBits;
}

// The first CR or LF in [begin, end), or `end`: eight bytes at a time, stopping at the first of
// either, however far away the other one is.
const unsigned char* findLineEnd(const unsigned char* begin, const unsigned char* end) {
    const unsigned char* p = begin;
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        const std::uint64_t found = bytesEqual(word, '\n') | bytesEqual(word, '\r');
        if (found != 0) {
            const int bit = std::endian::native == std::endian::little ? std::countr_zero(found)
                                                                       : std::countl_zero(found);
            noteScanWork(static_cast<std::size_t>(p - begin) + 8);
            return p + bit / 8;
        }
    }
    while (p < end && *p != '\n' && *p != '\r') {
        ++p;
    }
    noteScanWork(static_cast<std::size_t>(p - begin) + (p < end ? 1 : 0));
    return p;
}

const unsigned char* findMarker(const unsigned char* begin, const unsigned char* end) {
    const void* found = std::memchr(begin, '>', static_cast<std::size_t>(end - begin));
    const unsigned char* marker = found != nullptr ? static_cast<const unsigned char*>(found) : end;
    noteScanWork(static_cast<std::size_t>(marker - begin) + (marker < end ? 1 : 0));
    return marker;
}

// Sets the bits of bytes [begin, end) of the window.
void markCounted(std::uint64_t* counted, std::size_t begin, std::size_t end) {
    if (begin == end) {
        return;
    }
    noteScanWork(end - begin);
    const std::size_t first = begin / kWordBytes;
    const std::size_t last = (end - 1) / kWordBytes;
    const std::uint64_t from = ~std::uint64_t{0} << (begin % kWordBytes);
    const std::uint64_t upTo = ~std::uint64_t{0} >> (kWordBytes - 1 - (end - 1) % kWordBytes);
    if (first == last) {
        counted[first] |= from & upTo;
        return;
    }
    counted[first] |= from;
    for (std::size_t w = first + 1; w < last; ++w) {
        counted[w] = ~std::uint64_t{0};
    }
    counted[last] |= upTo;
}

// Packs the high bits that bytesEqual leaves into bit i for byte i. Multiplying moves the bit
// at 8i to 56 + i; every other product lands on a bit of its own, so none carries.
inline std::uint64_t packedHighBits(std::uint64_t highBits) {
    return ((highBits >> 7) * 0x0102040810204080ULL) >> 56;
}

// Eight bytes at p, the first in the lowest byte whatever the machine's byte order.
inline std::uint64_t loadLittleEndian(const unsigned char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap64(word);
    }
    return word;
}

// The set bits of x by adding them in ever wider fields: without the popcount instruction,
// which CPUs without AVX2 may lack, std::popcount would call into the compiler's runtime
// library.
inline std::uint64_t bitCount(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555ULL;
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return (x * kOnes) >> 56;
}

// The counted bytes of the word at `word`, from its masks of '>' and line ends built eight
// bytes at a time.
std::uint64_t countedBytesAt(const unsigned char* word, std::uint64_t& inHeader,
                             std::uint64_t& records) {
    std::uint64_t markers = 0;
    std::uint64_t lineEnds = 0;
    for (std::size_t k = 0; k < kWordBytes / 8; ++k) {
        const std::uint64_t bytes = loadLittleEndian(word + 8 * k);
        markers |= packedHighBits(bytesEqual(bytes, '>')) << (8 * k);
        lineEnds |= packedHighBits(bytesEqual(bytes, '\n') | bytesEqual(bytes, '\r')) << (8 * k);
    }
    return countedBytesOfWord(markers, lineEnds, inHeader, records, bitCount);
}

// The word arithmetic over every word, for windows whose headers are a few bytes apart: there a
// search per header and per line end would cost more than looking at each byte a few times.
bool findDenseMasks(const unsigned char* data, std::size_t size, bool inHeader,
                    SequenceMasks& masks) {
    std::uint64_t header = inHeader ? 1 : 0;
    std::uint64_t records = 0;
    std::uint64_t all = ~std::uint64_t{0};
    const std::size_t words = size / kWordBytes;
    for (std::size_t w = 0; w < words; ++w) {
        const std::uint64_t bits = countedBytesAt(data + w * kWordBytes, header, records);
        masks.counted[w] = bits;
        all &= bits;
    }
    const std::size_t rest = size - words * kWordBytes;
    if (rest != 0) {
        // The window's last bytes, padded with NUL, which changes no state.
        unsigned char last[kWordBytes] = {};
        std::memcpy(last, data + words * kWordBytes, rest);
        const std::uint64_t kept = (std::uint64_t{1} << rest) - 1;
        const std::uint64_t bits = countedBytesAt(last, header, records) & kept;
        masks.counted[words] = bits;
        all &= bits | ~kept;
    }
    noteScanWork((size + kWordBytes - 1) / kWordBytes * kWordBytes);
    masks.allCounted = all == ~std::uint64_t{0};
    masks.records = records;
    return header != 0;
}

}  // namespace

bool findSequenceMasksPortable(const unsigned char* data, std::size_t size, bool inHeader,
                               bool denseHeaders, SequenceMasks& masks) {
    if (denseHeaders) {
        return findDenseMasks(data, size, inHeader, masks);
    }
    std::memset(masks.counted, 0, sizeof masks.counted);
    const unsigned char* end = data + size;
    const unsigned char* p = data;
    std::size_t spanStart = 0;  // of the sequence span the scan is in, when not in a header
    bool allCounted = !inHeader;
    std::uint64_t records = 0;
    for (;;) {
        if (inHeader) {
            const unsigned char* lineEnd = findLineEnd(p, end);
            if (lineEnd == end) {
                allCounted = false;
                break;
            }
            spanStart = static_cast<std::size_t>(lineEnd - data);
            inHeader = false;
            p = lineEnd + 1;
        } else {
            const unsigned char* marker = findMarker(p, end);
            const auto spanEnd = static_cast<std::size_t>(marker - data);
            markCounted(masks.counted, spanStart, spanEnd);
            if (marker == end) {
                break;
            }
            allCounted = false;
            ++records;
            inHeader = true;
            p = marker + 1;
        }
    }
    masks.allCounted = allCounted;
    masks.records = records;
    return inHeader;
}

}  // namespace zendrel
