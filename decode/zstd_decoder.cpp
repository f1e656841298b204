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
    std::uint64_t frameTaken;    // bytes of the frame the library has taken
    std::uint64_t nextBlock;     // where in the frame the next block's header starts, once known
    unsigned char block[3];      // that header's bytes taken so far
    std::size_t blockHave;
    bool blocksDone;  // past the last block, or a skippable frame, which has none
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
    state.frameTaken = 0;
    state.nextBlock = 0;
    state.blockHave = 0;
    state.blocksDone = false;
}

constexpr unsigned kRleBlock = 1;  // one byte, repeated
constexpr unsigned kCompressedBlock = 2;

// Follows the frame's block headers through the `size` bytes at `bytes`, the next the library
// took, and returns false at a compressed block of size 0, which the format does not allow. The
// library refuses one when it decodes a frame in one go but passes over it when the frame comes
// in pieces, so a frame would pass or fail by how its input was split. It also returns false
// for a frame of the format's versions before 0.8, which the library reads only when their
// magic and the bytes after it come in one piece; a file that begins with one is not taken
// for zstd either.
bool frameIsSound(ZstdState& state, const unsigned char* bytes, std::size_t size) {
    const std::uint64_t start = state.frameTaken;
    state.frameTaken += size;
    if (state.blocksDone) {
        return true;
    }
    if (state.nextBlock == 0) {
        if (state.headerSize < 4) {
            return true;
        }
        const unsigned magic = static_cast<unsigned>(state.header[0]) |
                               static_cast<unsigned>(state.header[1]) << 8 |
                               static_cast<unsigned>(state.header[2]) << 16 |
                               static_cast<unsigned>(state.header[3]) << 24;
        if ((magic & ZSTD_MAGIC_SKIPPABLE_MASK) == ZSTD_MAGIC_SKIPPABLE_START) {
            state.blocksDone = true;
            return true;
        }
        if (magic != ZSTD_MAGICNUMBER) {
            return false;
        }
        if (state.headerSize < 5) {
            return true;
        }
        // Magic, descriptor, then the window byte unless the frame is a single segment, the
        // dictionary ID and the content size, as the descriptor sizes them.
        const unsigned descriptor = state.header[4];
        const bool singleSegment = (descriptor >> 5 & 1u) != 0;
        constexpr std::size_t kDictionaryBytes[] = {0, 1, 2, 4};
        constexpr std::size_t kContentSizeBytes[] = {0, 2, 4, 8};
        const std::size_t contentSizeBytes =
            (descriptor >> 6) == 0 ? (singleSegment ? 1 : 0) : kContentSizeBytes[descriptor >> 6];
        const std::size_t headerBytes =
            5 + (singleSegment ? 0 : 1) + kDictionaryBytes[descriptor & 3u] + contentSizeBytes;
        state.nextBlock = headerBytes;
    }
    while (!state.blocksDone && state.nextBlock + state.blockHave < state.frameTaken) {
        // Bytes come in order and the loop stops at the last one taken, so every byte of a
        // block header lies in this call's bytes.
        state.block[state.blockHave] = bytes[state.nextBlock + state.blockHave - start];
        if (++state.blockHave < 3) {
            continue;
        }
        const unsigned blockHeader = static_cast<unsigned>(state.block[0]) |
                                     static_cast<unsigned>(state.block[1]) << 8 |
                                     static_cast<unsigned>(state.block[2]) << 16;
        const unsigned type = blockHeader >> 1 & 3u;
        const std::uint64_t blockSize = blockHeader >> 3;
        if (type == kCompressedBlock && blockSize == 0) {
            return false;
        }
        state.nextBlock += 3 + (type == kRleBlock ? 1 : blockSize);
        state.blockHave = 0;
        state.blocksDone = (blockHeader & 1u) != 0;
    }
    return true;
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
    const bool sound = frameIsSound(state, buffers.in, in.pos);
    buffers.in += in.pos;
    buffers.out += out.pos;
    if (!sound) {
        return StepResult::Damaged;
    }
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
