#pragma once

// What every decoder takes and gives: the buffers of one call and where the call left it.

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

// Decoders never allocate a window larger than this: a zstd frame or an xz stream that asks
// for more is refused as Damaged rather than grown into. 128 MiB is the window of zstd's
// highest levels and of its long mode by default; xz's presets stay below it (64 MiB at -9).
inline constexpr unsigned kMaxWindowLog = 27;

}  // namespace zendrel
