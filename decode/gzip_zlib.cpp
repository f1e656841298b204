#include <zlib.h>

#include "decode/bgzf_trail.h"
#include "decode/format_decoders.h"
#include "decode/member_loop.h"

namespace {

// Window bits for a 32 KiB window, plus 16 for a gzip wrapper and nothing else: zlib's
// automatic detection would also take raw zlib streams, which are not a format read here.
constexpr int kGzipWindowBits = 15 + 16;

struct GzipZlibState {
    z_stream stream;
    bool open;
    bool memberEnded;
    BgzfTrail trail;
};

GzipZlibState zlibState;

StepResult stepGzipZlib(void* opaque, DecodeBuffers& buffers) {
    auto& state = *static_cast<GzipZlibState*>(opaque);
    z_stream& stream = state.stream;
    const unsigned char* const inBefore = buffers.in;
    stream.next_in = const_cast<Bytef*>(buffers.in);
    stream.avail_in = static_cast<uInt>(buffers.inEnd - buffers.in);
    stream.next_out = buffers.out;
    stream.avail_out = static_cast<uInt>(buffers.outEnd - buffers.out);
    const int result = inflate(&stream, Z_NO_FLUSH);
    buffers.in = stream.next_in;
    buffers.out = stream.next_out;
    noteGzipInput(state.trail, inBefore, buffers.in);
    switch (result) {
        case Z_STREAM_END:
            return StepResult::MemberEnded;
        case Z_OK:
        case Z_BUF_ERROR:  // no progress possible with this input: the member needs more
            return StepResult::Decoded;
        default:
            return StepResult::Failed;
    }
}

bool restartGzipZlib(void* opaque) {
    return inflateReset(&static_cast<GzipZlibState*>(opaque)->stream) == Z_OK;
}

bool completeGzipZlib(const void* opaque) {
    return !bgzfEndMissing(static_cast<const GzipZlibState*>(opaque)->trail);
}

constexpr MemberFormat kGzipZlib = {stepGzipZlib, restartGzipZlib, completeGzipZlib};

DecodeStatus decodeGzipZlib(void* opaque, DecodeBuffers& buffers) {
    return decodeMembers(kGzipZlib, opaque, static_cast<GzipZlibState*>(opaque)->memberEnded,
                         buffers);
}

void releaseGzipZlib(void* opaque) {
    auto& state = *static_cast<GzipZlibState*>(opaque);
    if (state.open) {
        inflateEnd(&state.stream);
        state.open = false;
    }
}

}  // namespace

bool startGzipZlib(Decoder& decoder) {
    zlibState.stream = z_stream{};
    zlibState.open = inflateInit2(&zlibState.stream, kGzipWindowBits) == Z_OK;
    zlibState.memberEnded = false;
    resetBgzfTrail(zlibState.trail);
    decoder = Decoder{decodeGzipZlib, releaseGzipZlib, &zlibState};
    return zlibState.open;
}
