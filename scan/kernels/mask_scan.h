#pragma once

// What the vector mask finders keep from word to word of a window, and how they start and end
// a window: each finds its words' '>' and line ends its own way and applies the header
// arithmetic of sequence_masks.h to them.

#include <cstddef>
#include <cstdint>

#include "scan/count_geometry.h"
#include "scan/scan_work.h"
#include "scan/sequence_masks.h"

namespace zendrel {

struct MaskScan {
    std::uint64_t sequence;  // whether the scan is in a sequence, as sequenceBytesOfWord keeps it
    std::uint64_t records;
    std::uint64_t all;  // the AND of the words' masks
};

inline MaskScan startMaskScan(bool inHeader) {
    return {inHeader ? 0u : 1u, 0, ~std::uint64_t{0}};
}

// Fills in the window's record from the scan of its `size` bytes, which looked at every byte
// once, and returns whether the window ends inside a header.
inline bool finishMaskScan(const MaskScan& scan, std::size_t size, SequenceMasks& masks) {
    noteScanWork((size + kWordBytes - 1) / kWordBytes * kWordBytes);
    masks.allCounted = scan.all == ~std::uint64_t{0};
    masks.records = scan.records;
    return scan.sequence == 0;
}

}  // namespace zendrel
