#pragma once

#include <cstddef>

#include "decode/block_sink.h"
#include "decode/decoder.h"

namespace zendrel {

// A compressed stream decoded as its bytes arrive, in pieces of any size. The decoded bytes go
// to a sink in blocks of `blockSize`, every one whole but the last, whatever the pieces; the
// decoder and the block are this record's own, so that streams may be decoded side by side.
struct StreamDecoder {
    Decoder decoder;
    unsigned char* block;
    std::size_t blockSize;
    std::size_t filled;  // decoded bytes in the block, still to go to the sink
};

// Sets up `stream` for a decoder of `kind` (one the build holds) and a block of `blockSize`
// bytes, at least 1: Going, or NoMemory (the stream then holds nothing).
DecodeStatus openStreamDecoder(StreamDecoder& stream, DecoderKind kind, std::size_t blockSize);

// Decodes the `size` bytes at `data`, which follow those given before; `last` says that no
// bytes follow them. Going: more bytes are awaited (never after `last`). Ended: the stream
// ended with these bytes, whole and checked, and the sink has had all it holds. Damaged or
// NoMemory: the stream cannot be read; the sink may have had part of it. After anything but
// Going, `stream` takes no further bytes.
DecodeStatus feedStreamDecoder(StreamDecoder& stream, const unsigned char* data, std::size_t size,
                               bool last, BlockSink sink);

// Frees the decoder and the block.
void closeStreamDecoder(StreamDecoder& stream);

}  // namespace zendrel
