#pragma once

#include "decode/input_format.h"

namespace zendrel {

// Where a decoder stands after a call.
enum class DecodeStatus {
    Going,     // no further with the input and room it was given: more input, more room, or
               // neither helps (which the caller tells from the buffers, see decode)
    Ended,     // the input ended exactly where the format's last stream did, every check passed
    Damaged,   // the stream is truncated, corrupt, fails a check, is followed by bytes that are
               // no further stream of its format, or needs more memory than the bound allows
    NoMemory,  // the library could not allocate what a valid stream needs
};

// The compressed bytes a decoder may take and the room it may fill; each call moves `in` past
// what it took and `out` past what it wrote.
struct DecodeBuffers {
    const unsigned char* in;
    const unsigned char* inEnd;
    unsigned char* out;
    unsigned char* outEnd;
    bool inputEnded;  // no compressed bytes follow those in [in, inEnd)
};

// Which library reads the input. Two read gzip: ISA-L's, the fastest, and zlib's, for builds
// that cannot link ISA-L (it ships no static library).
enum class DecoderKind { GzipIsal, GzipZlib, Zstd, Xz, Bzip2 };

// The state of each decoder, defined beside its decoding.
struct GzipIsalState;
struct GzipZlibState;
struct ZstdState;
struct XzState;
struct Bzip2State;

// The formats made of members in a row (gzip members, zstd frames, bzip2 streams), which their
// libraries decode one at a time, share one loop over the members; this is its state.
struct MemberLoop {
    bool memberEnded;  // the last call ended a member and no other has begun yet
};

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

// Decoders never allocate a window larger than this: a zstd frame or an xz stream that asks
// for more is refused as Damaged rather than grown into. 128 MiB is the window of zstd's
// highest levels and of its long mode by default; xz's presets stay below it (64 MiB at -9).
inline constexpr unsigned kMaxWindowLog = 27;

}  // namespace zendrel
