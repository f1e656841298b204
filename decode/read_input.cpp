#include "decode/read_input.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "decode/decoder.h"
#include "decode/stream_decoder.h"

namespace zendrel {
namespace {

constexpr std::size_t kReadAlignment = 64;

// A pipe holds 64 KiB unless asked for more, so a read of 1 MiB from one takes sixteen wake-ups
// of both sides; a pipe as large as a read takes one. Only a speed-up: where the system allows
// less, the pipe stays as it was.
void growPipe(std::FILE* input) {
    const int fd = fileno(input);
    struct stat status {};
    if (fd >= 0 && fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) {
        fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kReadBlockSize));
    }
}

// A read request of a whole block; a failed one sets `result` to say so.
std::size_t readBlock(std::FILE* input, unsigned char* buffer, ReadResult& result) {
    errno = 0;
    const std::size_t got = std::fread(buffer, 1, kReadBlockSize, input);
    if (std::ferror(input) != 0) {
        result.failure = ReadFailure::ReadError;
        result.error = errno != 0 ? errno : EIO;
    }
    return got;
}

// Raw input is handed on where it was read; any number of bytes up to a block is one, and only
// a read that yields nothing ends the input.
void readRaw(std::FILE* input, unsigned char* buffer, std::size_t got, BlockSink sink,
             ReadResult& result) {
    while (got > 0) {
        sink.take(sink.context, buffer, got);
        got = readBlock(input, buffer, result);
        if (result.failure != ReadFailure::None) {
            return;
        }
    }
}

// Compressed input is fed to its decoder read by read, the end of the input with the read that
// yields nothing.
void readDecoded(std::FILE* input, unsigned char* buffer, std::size_t got, BlockSink sink,
                 ReadResult& result) {
    StreamDecoder stream;
    DecodeStatus status =
        openStreamDecoder(stream, decoderKindOf(result.format), kDecodedBlockSize);
    while (status == DecodeStatus::Going) {
        status = feedStreamDecoder(stream, buffer, got, got == 0, sink);
        if (status == DecodeStatus::Going) {
            got = readBlock(input, buffer, result);
            if (result.failure != ReadFailure::None) {
                break;
            }
        }
    }
    closeStreamDecoder(stream);
    if (status == DecodeStatus::Damaged) {
        result.failure = ReadFailure::Damaged;
    } else if (status == DecodeStatus::NoMemory) {
        result.failure = ReadFailure::NoMemory;
    }
}

}  // namespace

ReadResult readInput(std::FILE* input, BlockSink sink) {
    ReadResult result{ReadFailure::None, InputFormat::Raw, 0};
    auto* buffer = static_cast<unsigned char*>(std::aligned_alloc(kReadAlignment, kReadBlockSize));
    if (buffer == nullptr) {
        result.failure = ReadFailure::NoMemory;
        return result;
    }
    growPipe(input);
    const std::size_t got = readBlock(input, buffer, result);
    result.format = recogniseFormat(buffer, got);
    if (result.failure == ReadFailure::None) {
        if (result.format == InputFormat::Raw) {
            readRaw(input, buffer, got, sink, result);
        } else {
            readDecoded(input, buffer, got, sink, result);
        }
    }
    std::free(buffer);
    return result;
}

}  // namespace zendrel
