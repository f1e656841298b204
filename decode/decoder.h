#pragma once

#include "decode/decode_buffers.h"
#include "decode/format_decoders.h"
#include "decode/input_format.h"
#include "decode/member_loop.h"

namespace zendrel {

// Which library reads the input. Two read gzip: ISA-L's, the fastest, and zlib's, for builds
// that cannot link ISA-L (it ships no static library).
enum class DecoderKind { GzipIsal, GzipZlib, Zstd, Xz, Bzip2 };

// One decoder of one input: which library, and its state, which the decoder owns.
struct Decoder {
    DecoderKind kind;
    MemberLoop members;
    union {
        GzipIsalState* gzipIsal;
        GzipZlibState* gzipZlib;
        ZstdState* zstd;
        XzState* xz;
        Bzip2State* bzip2;
    } state;
};

// The decoder that reads `format` (which must not be Raw) in this build.
DecoderKind decoderKindOf(InputFormat format);

// Whether this build holds the decoder of `kind`: the one of each format always, and the gzip
// decoder it does not read gzip with when its library was at hand.
bool decoderBuilt(DecoderKind kind);

// Sets up a decoder of `kind` with a state of its own: Going, or NoMemory (the decoder then
// holds nothing). A decoder that is not built gives NoMemory.
DecodeStatus startDecoder(Decoder& decoder, DecoderKind kind);

// Decodes until the input in the buffers is used up or the output is full, or until it can go
// no further, and then returns Going; or returns Ended, Damaged or NoMemory. Going with room
// left and input left, or with room left and the input ended, is a stream that cannot go on:
// the caller takes it for Damaged.
DecodeStatus decode(Decoder& decoder, DecodeBuffers& buffers);

// Frees the decoder's state and what its library holds.
void endDecoder(Decoder& decoder);

}  // namespace zendrel
