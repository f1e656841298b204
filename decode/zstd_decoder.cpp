#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "decode/format_decoders.h"
#include "decode/member_loop.h"

namespace {

// The longest frame header: magic, descriptor, window, dictionary ID and content size.
constexpr std::size_t kFrameHeaderBytes = 18;

struct ZstdState {
    ZSTD_DCtx* context;
    bool frameEnded;
    unsigned char header[kFrameHeaderBytes];  // the frame's first bytes, as they were taken
    std::size_t headerSize;
    std::uint64_t frameDecoded;  // bytes the frame has given so far
};

ZstdState zstdState;

// Whether a frame that ended gave as many bytes as its header declares. The library checks
// this when it decodes a frame in one go, but not when a frame fed in pieces ends with an
// empty last block, so a frame would pass or fail by how its input was split. A skippable
// frame declares no content, as does a frame without a content size.
bool frameSizeMatches(const ZstdState& state) {
    const unsigned long long declared = ZSTD_getFrameContentSize(state.header, state.headerSize);
    if (declared == ZSTD_CONTENTSIZE_UNKNOWN) {
        return true;
    }
    return declared != ZSTD_CONTENTSIZE_ERROR && declared == state.frameDecoded;
}

// The library goes from one frame to the next by itself and skips skippable frames; a call
// that returns 0 has finished a frame and flushed all of it, and takes no input past it. An
// input that ends anywhere else was cut off, which the library cannot see: it only waits for
// more.
StepResult stepZstd(void* opaque, DecodeBuffers& buffers) {
    auto& state = *static_cast<ZstdState*>(opaque);
    ZSTD_inBuffer in{buffers.in, static_cast<std::size_t>(buffers.inEnd - buffers.in), 0};
    ZSTD_outBuffer out{buffers.out, static_cast<std::size_t>(buffers.outEnd - buffers.out), 0};
    const std::size_t result = ZSTD_decompressStream(state.context, &out, &in);
    const std::size_t kept = std::min(in.pos, kFrameHeaderBytes - state.headerSize);
    if (kept != 0) {
        std::memcpy(state.header + state.headerSize, buffers.in, kept);
        state.headerSize += kept;
    }
    state.frameDecoded += out.pos;
    buffers.in += in.pos;
    buffers.out += out.pos;
    if (ZSTD_isError(result) != 0) {
        return StepResult::Failed;
    }
    if (result != 0) {
        return StepResult::Decoded;
    }
    return frameSizeMatches(state) ? StepResult::MemberEnded : StepResult::Failed;
}

void startFrame(ZstdState& state) {
    state.headerSize = 0;
    state.frameDecoded = 0;
}

bool restartZstd(void* opaque) {
    startFrame(*static_cast<ZstdState*>(opaque));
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
    startFrame(zstdState);
    decoder = Decoder{decodeZstd, releaseZstd, &zstdState};
    if (zstdState.context == nullptr) {
        return false;
    }
    return ZSTD_isError(ZSTD_DCtx_setParameter(zstdState.context, ZSTD_d_windowLogMax,
                                               static_cast<int>(kMaxWindowLog))) == 0;
}
