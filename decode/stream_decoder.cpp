#include "decode/stream_decoder.h"

#include <cstdlib>

namespace zendrel {
namespace {

// Blocks of the scanner's own alignment, so that the decoded bytes are scanned from an
// aligned start as read input is.
constexpr std::size_t kBlockAlignment = 64;

}  // namespace

DecodeStatus openStreamDecoder(StreamDecoder& stream, DecoderKind kind, std::size_t blockSize) {
    stream = StreamDecoder{};
    const std::size_t rounded =
        (blockSize + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
    stream.block = static_cast<unsigned char*>(std::aligned_alloc(kBlockAlignment, rounded));
    if (stream.block == nullptr) {
        return DecodeStatus::NoMemory;
    }
    stream.blockSize = blockSize;
    const DecodeStatus started = startDecoder(stream.decoder, kind);
    if (started != DecodeStatus::Going) {
        closeStreamDecoder(stream);
    }
    return started;
}

DecodeStatus feedStreamDecoder(StreamDecoder& stream, const unsigned char* data, std::size_t size,
                               bool last, BlockSink sink) {
    unsigned char* const block = stream.block;
    DecodeBuffers buffers{data, data + size, block + stream.filled, block + stream.blockSize, last};
    for (;;) {
        DecodeStatus status = decode(stream.decoder, buffers);
        const bool full = buffers.out == buffers.outEnd;
        if (status == DecodeStatus::Going && !full) {
            // A decoder stops short of a full block only to wait for input: one that stops
            // with input left, or with the input ended, cannot go on, and would be called
            // forever. This is the one place where that is told.
            if (buffers.in != buffers.inEnd || buffers.inputEnded) {
                status = DecodeStatus::Damaged;
            } else {
                stream.filled = static_cast<std::size_t>(buffers.out - block);
                return DecodeStatus::Going;
            }
        }
        if ((status == DecodeStatus::Going || status == DecodeStatus::Ended) &&
            buffers.out != block) {
            sink.take(sink.context, block, static_cast<std::size_t>(buffers.out - block));
            buffers.out = block;
        }
        if (status != DecodeStatus::Going) {
            stream.filled = 0;
            return status;
        }
    }
}

void closeStreamDecoder(StreamDecoder& stream) {
    endDecoder(stream.decoder);
    std::free(stream.block);
    stream = StreamDecoder{};
}

}  // namespace zendrel
