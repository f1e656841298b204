/*
 * Walks the bytes through a three-state machine in which the state alone decides whether a byte
 * reaches the tally; the state returned goes in with the next block.
 */
#include "scan/reference_scan.h"

namespace zendrel {

ScanState referenceScan(const unsigned char* data, std::size_t size, ScanState state,
                        SymbolTally& tally) {
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char b = data[i];
        switch (state) {
            case ScanState::Preamble:
                if (b == kRecordMarker) {
                    tally.counts[kRecordMarker] += 1;
                    state = ScanState::Header;
                }
                break;
            case ScanState::Header:
                // Of a CR LF pair, the CR closes the header and the LF is then counted as a
                // sequence byte.
                if (b == '\r' || b == '\n') {
                    tally.counts[b] += 1;
                    state = ScanState::Sequence;
                }
                break;
            case ScanState::Sequence:
                tally.counts[b] += 1;
                if (b == kRecordMarker) {
                    state = ScanState::Header;
                }
                break;
        }
    }
    return state;
}

}  // namespace zendrel
