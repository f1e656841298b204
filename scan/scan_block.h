#pragma once

#include <cstddef>

#include "scan/alphabet_hint.h"
#include "scan/symbol_tally.h"

namespace zendrel {

// Where the scanner stands between two bytes: all that one block passes on to the next that the
// counts depend on.
enum class ScanState {
    Preamble,  // before the first record marker: nothing is counted
    Header,    // inside a header line: skipped up to and including its CR or LF
    Sequence,  // every byte counted, until the next record marker
};

// Scans `size` bytes that follow a position in state `state`, adds what they hold to `tally` (a
// count to each sequence byte's slot, one to the slot of '>' for each record that starts among
// them) and returns the state after the last byte. Any split of an input into consecutive blocks
// gives the same tally and final state as one call over the whole input, and as referenceScan.
// `hint` carries what one block learns of the alphabet to the next, for speed alone; a scan
// starts with a default one. Reads only the block's bytes and does no I/O.
ScanState scanBlock(const unsigned char* data, std::size_t size, ScanState state,
                    SymbolTally& tally, AlphabetHint& hint);

}  // namespace zendrel
