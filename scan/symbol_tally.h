#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zendrel {

// The byte that opens a header; its slot in the tally holds the number of records.
inline constexpr unsigned char kRecordMarker = '>';

inline constexpr std::size_t kSymbolCount = 256;

// How often each byte value occurs in the sequence portions of the input, indexed by the byte
// taken as unsigned. Slot kRecordMarker is the exception: it holds the record count. Counters
// are 64-bit so that no input of any practical size can overflow them.
struct SymbolTally {
    std::array<std::uint64_t, kSymbolCount> counts{};
};

}  // namespace zendrel
