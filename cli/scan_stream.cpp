#include "cli/scan_stream.h"

#include "scan/scan_block.h"

namespace zendrel {

namespace {

// The scanner's side of the read: what it carries from one block to the next.
struct StreamScan {
    ScanState state;
    AlphabetHint hint;
    SymbolTally& tally;

    void operator()(const unsigned char* data, std::size_t size) {
        state = scanBlock(data, size, state, tally, hint);
    }
};

}  // namespace

zendrel::ReadResult scanStream(std::FILE* input, SymbolTally& tally) {
    StreamScan scan{ScanState::Preamble, AlphabetHint{}, tally};
    return zendrel::readInput(input, zendrel::blockSinkOf(scan));
}

}  // namespace zendrel
