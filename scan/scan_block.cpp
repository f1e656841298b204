#include "scan/scan_block.h"

#include <algorithm>
#include <cstring>

#include "scan/block_counts.h"
#include "scan/kernels/kernel_set.h"
#include "scan/scan_work.h"
#include "scan/sequence_counter.h"
#include "scan/sequence_masks.h"

namespace zendrel {

namespace {

// Marks every byte of a window of `size` bytes as counted, as the mask finder would for a window
// of sequence alone: the kernels read the marks where rare bytes turn up and in a last, partial
// word.
void markAllCounted(std::size_t size, SequenceMasks& masks) {
    masks.allCounted = true;
    masks.records = 0;
    const std::size_t whole = size / kWordBytes;
    std::fill(masks.counted, masks.counted + whole, ~std::uint64_t{0});
    const std::size_t rest = size % kWordBytes;
    if (rest != 0) {
        masks.counted[whole] = (std::uint64_t{1} << rest) - 1;
    }
}

// Whether a window that starts in a sequence holds no '>', and so is sequence to its end; if so,
// `masks` says that every byte is counted. Most windows of long records are: one search for the
// marker costs less than finding the masks of every word.
bool isSequenceOnly(const unsigned char* window, std::size_t size, SequenceMasks& masks) {
    const void* marker = std::memchr(window, kRecordMarker, size);
    if (marker != nullptr) {
        noteScanWork(static_cast<std::size_t>(static_cast<const unsigned char*>(marker) - window) +
                     1);
        return false;
    }
    noteScanWork(size);
    markAllCounted(size, masks);
    return true;
}

// One stretch short enough for the 32-bit counters.
ScanState scanStretch(const unsigned char* p, const unsigned char* end, ScanState state,
                      SymbolTally& tally, AlphabetHint& hint) {
    if (state == ScanState::Preamble) {
        const void* marker = std::memchr(p, kRecordMarker, static_cast<std::size_t>(end - p));
        if (marker == nullptr) {
            noteScanWork(static_cast<std::size_t>(end - p));
            return ScanState::Preamble;
        }
        noteScanWork(static_cast<std::size_t>(static_cast<const unsigned char*>(marker) - p) + 1);
        tally.counts[kRecordMarker] += 1;
        p = static_cast<const unsigned char*>(marker) + 1;
        state = ScanState::Header;
    }
    const ScanKernels& kernels = activeScanKernels();
    SequenceCounter counter;
    startSequenceCounter(counter, hint, kernels);
    SequenceMasks masks;
    masks.records = 0;
    bool inHeader = state == ScanState::Header;
    masks.allCounted = true;
    // Whether masks.counted marks every byte of a whole window, as the last window of sequence
    // alone left it: windows of long records need not mark it again.
    bool marksWholeWindow = false;
    while (p < end) {
        std::size_t size = std::min(kWindowBytes, static_cast<std::size_t>(end - p));
        // Only after a window of sequence alone is the next one likely to be another: where
        // every window holds a '>', the search would be a pass wasted. A count by comparisons
        // watches for the '>' itself, and hands what is left from the round that holds it on to
        // the mask finder.
        if (!inHeader && masks.allCounted) {
            if (size == kWindowBytes && countsWindowsUntilMarker(counter)) {
                if (!marksWholeWindow) {
                    markAllCounted(size, masks);
                    marksWholeWindow = true;
                }
                const std::size_t done = countWindowUntilMarker(counter, p, size, masks);
                p += done;
                size -= done;
                if (size == 0) {
                    continue;
                }
            } else if (isSequenceOnly(p, size, masks)) {
                marksWholeWindow = false;
                countWindow(counter, p, size, masks);
                p += size;
                continue;
            }
        }
        marksWholeWindow = false;
        inHeader = kernels.findMasks(p, size, inHeader,
                                     masks.records >= kernels.denseRecordsPerWindow, masks);
        // No more records than bytes in a stretch: their 32-bit slot cannot wrap either.
        counter.counts.lanes[0][kRecordMarker] += static_cast<std::uint32_t>(masks.records);
        countWindow(counter, p, size, masks);
        p += size;
    }
    finishSequenceCounter(counter);
    addBlockCounts(counter.counts, tally);
    learnAlphabet(counter, hint);
    return inHeader ? ScanState::Header : ScanState::Sequence;
}

}  // namespace

ScanState scanBlock(const unsigned char* data, std::size_t size, ScanState state,
                    SymbolTally& tally, AlphabetHint& hint) {
    for (std::size_t done = 0; done < size;) {
        const std::size_t stretch = std::min(size - done, kMaxCountedStretch);
        state = scanStretch(data + done, data + done + stretch, state, tally, hint);
        done += stretch;
    }
    return state;
}

}  // namespace zendrel
