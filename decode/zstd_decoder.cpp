#include <zstd.h>

#include "decode/format_decoders.h"
#include "decode/member_loop.h"

namespace {

struct ZstdState {
    ZSTD_DCtx* context;
    bool frameEnded;
};

ZstdState zstdState;

// The library goes from one frame to the next by itself and skips skippable frames; a call
// that returns 0 has finished a frame and flushed all of it. An input that ends anywhere else
// was cut off, which the library cannot see: it only waits for more.
StepResult stepZstd(void* opaque, DecodeBuffers& buffers) {
    auto& state = *static_cast<ZstdState*>(opaque);
    ZSTD_inBuffer in{buffers.in, static_cast<std::size_t>(buffers.inEnd - buffers.in), 0};
    ZSTD_outBuffer out{buffers.out, static_cast<std::size_t>(buffers.outEnd - buffers.out), 0};
    const std::size_t result = ZSTD_decompressStream(state.context, &out, &in);
    buffers.in += in.pos;
    buffers.out += out.pos;
    if (ZSTD_isError(result) != 0) {
        return StepResult::Failed;
    }
    return result == 0 ? StepResult::MemberEnded : StepResult::Decoded;
}

bool restartZstd(void*) {
    return true;
}

bool completeZstd(const void*) {
    return true;
}

constexpr MemberFormat kZstd = {stepZstd, restartZstd, completeZstd};

DecodeStatus decodeZstd(void* opaque, DecodeBuffers& buffers) {
    return decodeMembers(kZstd, opaque, static_cast<ZstdState*>(opaque)->frameEnded, buffers);
}

void releaseZstd(void* opaque) {
    auto& state = *static_cast<ZstdState*>(opaque);
    ZSTD_freeDCtx(state.context);
    state.context = nullptr;
}

}  // namespace

bool startZstd(Decoder& decoder) {
    zstdState.context = ZSTD_createDCtx();
    zstdState.frameEnded = false;
    decoder = Decoder{decodeZstd, releaseZstd, &zstdState};
    if (zstdState.context == nullptr) {
        return false;
    }
    return ZSTD_isError(ZSTD_DCtx_setParameter(zstdState.context, ZSTD_d_windowLogMax,
                                               static_cast<int>(kMaxWindowLog))) == 0;
}
