#include "scan/kernels/portable/portable_kernels.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "scan/scan_work.h"

namespace zendrel {

// Eight bytes are loaded as one word and spread over the lanes, two bytes per lane, so four
// increments are in flight at once even in a run of one repeated base.
void countSymbolsTable(const unsigned char* begin, const unsigned char* end, BlockCounts& counts) {
    noteScanWork(static_cast<std::size_t>(end - begin));
    auto& l0 = counts.lanes[0];
    auto& l1 = counts.lanes[1];
    auto& l2 = counts.lanes[2];
    auto& l3 = counts.lanes[3];
    const unsigned char* p = begin;
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        ++l0[word & 0xff];
        ++l1[(word >> 8) & 0xff];
        ++l2[(word >> 16) & 0xff];
        ++l3[(word >> 24) & 0xff];
        ++l0[(word >> 32) & 0xff];
        ++l1[(word >> 40) & 0xff];
        ++l2[(word >> 48) & 0xff];
        ++l3[word >> 56];
        p += 8;
    }
    for (; p < end; ++p) {
        ++l0[*p];
    }
}

std::size_t countMarkedTable(const unsigned char* window, const std::uint64_t* counted,
                             std::size_t words, BlockCounts& counts) {
    noteScanWork(words * sizeof counted[0]);
    std::size_t total = 0;
    for (std::size_t w = 0; w < words; ++w) {
        const unsigned char* word = window + w * kWordBytes;
        // A word holds a few runs of counted bytes at most, but for input made to have many.
        for (std::uint64_t bits = counted[w]; bits != 0;) {
            const int start = std::countr_zero(bits);
            const int length = std::countr_zero(~(bits >> start));
            countSymbolsTable(word + start, word + start + length, counts);
            total += static_cast<std::size_t>(length);
            const int next = start + length;
            bits = next == 64 ? 0 : bits & (~std::uint64_t{0} << next);
        }
    }
    return total;
}

}  // namespace zendrel
