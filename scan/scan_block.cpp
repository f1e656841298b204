#include "scan/scan_block.h"

#include <algorithm>
#include <cstring>

#include "scan/block_counts.h"
#include "scan/count_symbols.h"

namespace {

// Sequence bytes are located and counted in windows of this size, so that the counting pass
// reads what the search for '>' has just brought into L1 instead of going back to L3.
constexpr std::size_t kSequenceWindow = std::size_t{16} << 10;

const unsigned char* findByte(const unsigned char* begin, const unsigned char* end,
                              unsigned char byte) {
    return static_cast<const unsigned char*>(
        std::memchr(begin, byte, static_cast<std::size_t>(end - begin)));
}

// The first CR or LF in [begin, end), or nullptr. The LF is searched first so that the search
// for CR covers only the bytes before it: both stay linear in the header's length.
const unsigned char* findLineEnd(const unsigned char* begin, const unsigned char* end) {
    const unsigned char* lf = findByte(begin, end, '\n');
    const unsigned char* cr = findByte(begin, lf != nullptr ? lf : end, '\r');
    return cr != nullptr ? cr : lf;
}

// One stretch short enough for the 32-bit counters.
ScanState scanStretch(const unsigned char* p, const unsigned char* end, ScanState state,
                      SymbolTally& tally, AlphabetHint& hint) {
    SequenceCounter counter;
    resetSequenceCounter(counter, hint);
    // Header line ends and record markers are few: one lane takes them.
    auto& firstLane = counter.counts.lanes[0];
    while (p < end) {
        switch (state) {
            case ScanState::Preamble: {
                const unsigned char* marker = findByte(p, end, kRecordMarker);
                if (marker == nullptr) {
                    p = end;
                    break;
                }
                tally.counts[kRecordMarker] = 1;
                p = marker + 1;
                state = ScanState::Header;
                break;
            }
            case ScanState::Header: {
                const unsigned char* lineEnd = findLineEnd(p, end);
                if (lineEnd == nullptr) {
                    p = end;
                    break;
                }
                ++firstLane[*lineEnd];
                p = lineEnd + 1;
                state = ScanState::Sequence;
                break;
            }
            case ScanState::Sequence: {
                const unsigned char* windowEnd =
                    p + std::min(kSequenceWindow, static_cast<std::size_t>(end - p));
                const unsigned char* marker = findByte(p, windowEnd, kRecordMarker);
                countSequence(p, marker != nullptr ? marker : windowEnd, counter);
                if (marker == nullptr) {
                    p = windowEnd;
                    break;
                }
                ++firstLane[kRecordMarker];
                p = marker + 1;
                state = ScanState::Header;
                break;
            }
        }
    }
    addBlockCounts(counter.counts, tally);
    learnAlphabet(counter, hint);
    return state;
}

}  // namespace

ScanState scanBlock(const unsigned char* data, std::size_t size, ScanState state,
                    SymbolTally& tally, AlphabetHint& hint) {
    while (size > 0) {
        const std::size_t stretch = std::min(size, kMaxCountedStretch);
        state = scanStretch(data, data + stretch, state, tally, hint);
        data += stretch;
        size -= stretch;
    }
    return state;
}
