/*
 * Counts the symbols of an open stream, a named file or a block of memory. tallyStream and
 * tallyBytes each set up a fresh BlockScan, have the reader feed it, and leave the outcome to
 * finish, which turns it into a Result and adds the counts to the caller's tally. tallyFile wraps
 * tallyStream with the opening and closing.
 */
#include <cerrno>
#include <cstdio>

#include "api/convert.h"
#include "decode/read_input.h"
#include "scan/scan_block.h"
#include "zendrel/tally.h"

namespace zendrel {
namespace {

// The scanner's side of a read: what it carries from one block to the next.
struct BlockScan {
    ScanState state;
    AlphabetHint hint;
    SymbolTally tally;

    void operator()(const unsigned char* data, std::size_t size) {
        // The returned state goes into the next call, so the scan resumes where the last block
        // ended.
        state = scanBlock(data, size, state, tally, hint);
    }
};

Result resultOf(const ReadResult& read) {
    Result result{Status::Ok, 0, formatOf(read.format), 0};
    switch (read.failure) {
        case ReadFailure::None:
            break;
        case ReadFailure::ReadError:
            result.status = Status::ReadError;
            result.error = read.error;
            break;
        case ReadFailure::Damaged:
            result.status = Status::Damaged;
            break;
        case ReadFailure::NoMemory:
            result.status = Status::NoMemory;
            // ENOMEM is reported here whatever read.error holds.
            result.error = ENOMEM;
            break;
    }
    return result;
}

// The scan's counts go to the caller's tally only once the input was read whole.
Result finish(const ReadResult& read, const BlockScan& scan, Tally& tally) {
    const Result result = resultOf(read);
    if (result.status == Status::Ok) {
        addToTally(scan.tally, tally);
    }
    return result;
}

}  // namespace

Result tallyStream(std::FILE* stream, Tally& tally) {
    BlockScan scan{ScanState::Preamble, AlphabetHint{}, SymbolTally{}};
    return finish(readInput(stream, blockSinkOf(scan)), scan, tally);
}

Result tallyFile(const char* path, Tally& tally) {
    std::FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr) {
        // errno is read at once, before another library call can change it.
        return resultOf(Status::CannotOpen, errno);
    }
    const Result result = tallyStream(stream, tally);
    // The stream was opened here, so it is closed here whether the tally succeeded or not.
    std::fclose(stream);
    return result;
}

Result tallyBytes(const void* data, std::size_t size, Tally& tally) {
    BlockScan scan{ScanState::Preamble, AlphabetHint{}, SymbolTally{}};
    const auto* bytes = static_cast<const unsigned char*>(data);
    return finish(readMemory(bytes, size, blockSinkOf(scan)), scan, tally);
}

}  // namespace zendrel
