#pragma once

#include "decode/input_format.h"

// Where a decoder stands after a call.
enum class DecodeStatus {
    Going,    // more decoded bytes may follow
    Ended,    // the input ended exactly where the format's last stream did, every check passed
    Damaged,  // the stream is truncated, corrupt, fails a check, is followed by bytes that are
              // no further stream of its format, or needs more memory than the bound allows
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

// One decoder of one input: a call that decodes, a call that frees what the library holds,
// and the state both work on. Each format keeps a single state of its own, since a run reads a
// single input.
struct Decoder {
    // Decodes until the input in the buffers is used up or the output is full, and then
    // returns Going; or returns Ended or Damaged. With `inputEnded` set and room left for
    // output, it never returns Going.
    DecodeStatus (*decode)(void* state, DecodeBuffers& buffers);
    void (*release)(void* state);
    void* state;
};

// Sets up a decoder; false when the library cannot set up its state.
using DecoderStart = bool (*)(Decoder& decoder);

// The start of the decoder that reads `format`, which must not be Raw.
DecoderStart decoderStartOf(InputFormat format);

// Frees what the decoder's library holds; the decoder may then be started again.
void endDecoder(Decoder& decoder);

// Decoders never allocate a window larger than this: a zstd frame or an xz stream that asks
// for more is refused as Damaged rather than grown into. 128 MiB is the window of zstd's
// highest levels and of its long mode by default; xz's presets stay below it (64 MiB at -9).
inline constexpr unsigned kMaxWindowLog = 27;
