#include "scan/scan_stream.h"

#include "scan/scan_block.h"

void scanStream(std::FILE* input, SymbolTally& tally) {
    // One buffer for the whole run, outside the stack: the memory use does not depend on the
    // input.
    alignas(64) static unsigned char buffer[kReadBlockSize];
    ScanState state = ScanState::Preamble;
    AlphabetHint hint;
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, kReadBlockSize, input);
        if (got == 0) {
            return;
        }
        state = scanBlock(buffer, got, state, tally, hint);
    }
}
