#pragma once

#include <cstddef>

#include "scan/sequence_counter.h"
#include "scan/symbol_tally.h"

// Where the scanner stands between two bytes: all that one block passes on to the next that the
// counts depend on.
enum class ScanState {
    Preamble,  // before the first record marker: nothing is counted
    Header,    // inside a header line: skipped up to and including its CR or LF
    Sequence,  // every byte counted, until the next record marker
};

// Scans `size` bytes that follow a position in state `state`, adds what they hold to `tally` and
// returns the state after the last byte. Any split of an input into consecutive blocks gives the
// same tally and final state as one call over the whole input. `hint` carries what one block
// learns of the alphabet to the next, for speed alone; a scan starts with a default one. Reads
// only the block's bytes and does no I/O.
ScanState scanBlock(const unsigned char* data, std::size_t size, ScanState state,
                    SymbolTally& tally, AlphabetHint& hint);
