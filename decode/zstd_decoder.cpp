#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "decode/format_decoders.h"

namespace zendrel {
namespace {

// The longest frame header: magic, descriptor, window, dictionary ID and content size.
constexpr std::size_t kFrameHeaderBytes = 18;

}  // namespace

struct ZstdState {
    ZSTD_DCtx* context;
    unsigned char header[kFrameHeaderBytes];  // the frame's first bytes, as they were taken
    std::size_t headerSize;
    std::uint64_t frameDecoded;  // bytes the frame has given so far
};

namespace {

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

void startFrame(ZstdState& state) {
    state.headerSize = 0;
    state.frameDecoded = 0;
}

}  // namespace

ZstdState* startZstd() {
    auto* state = static_cast<ZstdState*>(std::calloc(1, sizeof(ZstdState)));
    if (state == nullptr) {
        return nullptr;
    }
    state->context = ZSTD_createDCtx();
    if (state->context == nullptr ||
        ZSTD_isError(ZSTD_DCtx_setParameter(state->context, ZSTD_d_windowLogMax,
                                            static_cast<int>(kMaxWindowLog))) != 0) {
        endState(state);
        return nullptr;
    }
    startFrame(*state);
    return state;
}

// The library goes from one frame to the next by itself and skips skippable frames; a call
// that returns 0 has finished a frame and flushed all of it, and takes no input past it. An
// input that ends anywhere else was cut off, which the library cannot see: it only waits for
// more.
StepResult stepMember(ZstdState& state, DecodeBuffers& buffers) {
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
        return ZSTD_getErrorCode(result) == ZSTD_error_memory_allocation ? StepResult::NoMemory
                                                                         : StepResult::Damaged;
    }
    if (result != 0) {
        return StepResult::Decoded;
    }
    return frameSizeMatches(state) ? StepResult::MemberEnded : StepResult::Damaged;
}

DecodeStatus restartMember(ZstdState& state) {
    startFrame(state);
    return DecodeStatus::Going;
}

bool inputComplete(const ZstdState&) {
    return true;
}

void endState(ZstdState* state) {
    if (state != nullptr) {
        ZSTD_freeDCtx(state->context);
        std::free(state);
    }
}

}  // namespace zendrel
