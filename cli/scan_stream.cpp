#include "cli/scan_stream.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "decode/decoder.h"
#include "decode/input_format.h"
#include "scan/scan_block.h"

namespace zendrel {

namespace {

// One buffer of each kind for the whole run, outside the stack: the memory use does not depend
// on the input. The decoded buffer is never touched by raw input, and costs it no memory.
alignas(64) unsigned char readBuffer[kReadBlockSize];
alignas(64) unsigned char decodedBuffer[kDecodedBlockSize];

// A pipe holds 64 KiB unless asked for more, so a read of 1 MiB from one takes sixteen wake-ups
// of both sides; a pipe as large as a read takes one. Only a speed-up: where the system allows
// less, the pipe stays as it was.
void growPipe(std::FILE* input) {
    const int fd = fileno(input);
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) {
        fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kReadBlockSize));
    }
}

std::size_t readBlock(std::FILE* input) {
    return std::fread(readBuffer, 1, kReadBlockSize, input);
}

// Raw input is scanned where it was read; any number of bytes up to a block is one to scan, and
// only a read that yields nothing ends the input.
bool scanRaw(std::FILE* input, std::size_t got, SymbolTally& tally) {
    ScanState state = ScanState::Preamble;
    AlphabetHint hint;
    while (got > 0) {
        state = scanBlock(readBuffer, got, state, tally, hint);
        got = readBlock(input);
    }
    return std::ferror(input) == 0;
}

// Compressed input is decoded into its own buffer, which goes to the scanner each time it is
// full and once more at the end, so that every block but the last is a whole one.
bool scanDecoded(std::FILE* input, InputFormat format, std::size_t got, SymbolTally& tally) {
    Decoder decoder{};
    if (!decoderStartOf(format)(decoder)) {
        endDecoder(decoder);
        return false;
    }
    DecodeBuffers buffers{readBuffer, readBuffer + got, decodedBuffer,
                          decodedBuffer + kDecodedBlockSize, got == 0};
    ScanState state = ScanState::Preamble;
    AlphabetHint hint;
    DecodeStatus status = DecodeStatus::Going;
    while (status == DecodeStatus::Going) {
        if (buffers.in == buffers.inEnd && !buffers.inputEnded) {
            got = readBlock(input);
            if (std::ferror(input) != 0) {
                status = DecodeStatus::Damaged;
                break;
            }
            buffers.in = readBuffer;
            buffers.inEnd = readBuffer + got;
            buffers.inputEnded = got == 0;
        }
        status = decoder.decode(decoder.state, buffers);
        const bool full = buffers.out == buffers.outEnd;
        // A decoder that neither used up its input nor filled its output would be called
        // forever: that is a stream it cannot go on with.
        if (status == DecodeStatus::Going && !full &&
            (buffers.in != buffers.inEnd || buffers.inputEnded)) {
            status = DecodeStatus::Damaged;
        }
        if (status == DecodeStatus::Ended || (status == DecodeStatus::Going && full)) {
            state = scanBlock(decodedBuffer, static_cast<std::size_t>(buffers.out - decodedBuffer),
                              state, tally, hint);
            buffers.out = decodedBuffer;
        }
    }
    endDecoder(decoder);
    return status == DecodeStatus::Ended;
}

}  // namespace

bool scanStream(std::FILE* input, SymbolTally& tally) {
    growPipe(input);
    const std::size_t got = readBlock(input);
    if (std::ferror(input) != 0) {
        return false;
    }
    const InputFormat format = recogniseFormat(readBuffer, got);
    if (format == InputFormat::Raw) {
        return scanRaw(input, got, tally);
    }
    return scanDecoded(input, format, got, tally);
}

}  // namespace zendrel
