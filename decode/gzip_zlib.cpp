#include <zlib.h>

#include <cstdlib>

#include "decode/bgzf_trail.h"
#include "decode/format_decoders.h"

namespace zendrel {
namespace {

// Window bits for a 32 KiB window, plus 16 for a gzip wrapper and nothing else: zlib's
// automatic detection would also take raw zlib streams, which are not a format read here.
constexpr int kGzipWindowBits = 15 + 16;

}  // namespace

struct GzipZlibState {
    z_stream stream;
    BgzfTrail trail;
};

GzipZlibState* startGzipZlib() {
    auto* state = static_cast<GzipZlibState*>(std::calloc(1, sizeof(GzipZlibState)));
    if (state == nullptr) {
        return nullptr;
    }
    if (inflateInit2(&state->stream, kGzipWindowBits) != Z_OK) {
        std::free(state);
        return nullptr;
    }
    resetBgzfTrail(state->trail);
    return state;
}

StepResult stepMember(GzipZlibState& state, DecodeBuffers& buffers) {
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
        case Z_MEM_ERROR:
            return StepResult::NoMemory;
        default:
            return StepResult::Damaged;
    }
}

DecodeStatus restartMember(GzipZlibState& state) {
    return inflateReset(&state.stream) == Z_OK ? DecodeStatus::Going : DecodeStatus::Damaged;
}

bool inputComplete(const GzipZlibState& state) {
    return !bgzfEndMissing(state.trail);
}

void endState(GzipZlibState* state) {
    if (state != nullptr) {
        inflateEnd(&state->stream);
        std::free(state);
    }
}

}  // namespace zendrel
