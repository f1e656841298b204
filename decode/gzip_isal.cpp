#include <isa-l/igzip_lib.h>

#include <cstddef>
#include <cstdint>

#include "decode/bgzf_trail.h"
#include "decode/format_decoders.h"
#include "decode/member_loop.h"

namespace {

// The flag byte is the fourth of a member's header; its top three bits are reserved and must
// be zero, which the library does not check.
constexpr std::size_t kFlagOffset = 3;
constexpr unsigned char kReservedFlags = 0xE0;

struct GzipIsalState {
    inflate_state inflate;
    bool memberEnded;
    std::size_t memberBytes;  // taken of the member so far, counted up to its flag byte
    BgzfTrail trail;
};

GzipIsalState isalState;

// ISA-L parses the member's header and checks its trailer (CRC-32 and length) itself. It stops
// after the trailer, and takes an input that ends inside a member for a pause, not an error.
StepResult stepGzipIsal(void* opaque, DecodeBuffers& buffers) {
    auto& state = *static_cast<GzipIsalState*>(opaque);
    inflate_state& inflate = state.inflate;
    const unsigned char* const inBefore = buffers.in;
    if (state.memberBytes <= kFlagOffset) {
        const std::size_t flagAt = kFlagOffset - state.memberBytes;
        if (flagAt < static_cast<std::size_t>(buffers.inEnd - buffers.in) &&
            (buffers.in[flagAt] & kReservedFlags) != 0) {
            return StepResult::Failed;
        }
    }
    inflate.next_in = const_cast<std::uint8_t*>(buffers.in);
    inflate.avail_in = static_cast<std::uint32_t>(buffers.inEnd - buffers.in);
    inflate.next_out = buffers.out;
    inflate.avail_out = static_cast<std::uint32_t>(buffers.outEnd - buffers.out);
    const int result = isal_inflate(&inflate);
    buffers.in = inflate.next_in;
    buffers.out = inflate.next_out;
    noteGzipInput(state.trail, inBefore, buffers.in);
    state.memberBytes += static_cast<std::size_t>(buffers.in - inBefore);
    if (result != ISAL_DECOMP_OK) {
        return StepResult::Failed;
    }
    return inflate.block_state == ISAL_BLOCK_FINISH ? StepResult::MemberEnded : StepResult::Decoded;
}

bool restartGzipIsal(void* opaque) {
    auto& state = *static_cast<GzipIsalState*>(opaque);
    isal_inflate_reset(&state.inflate);
    state.inflate.crc_flag = ISAL_GZIP;
    state.memberBytes = 0;
    return true;
}

bool completeGzipIsal(const void* opaque) {
    return !bgzfEndMissing(static_cast<const GzipIsalState*>(opaque)->trail);
}

constexpr MemberFormat kGzipIsal = {stepGzipIsal, restartGzipIsal, completeGzipIsal};

DecodeStatus decodeGzipIsal(void* opaque, DecodeBuffers& buffers) {
    return decodeMembers(kGzipIsal, opaque, static_cast<GzipIsalState*>(opaque)->memberEnded,
                         buffers);
}

void releaseGzipIsal(void*) {}

}  // namespace

bool startGzipIsal(Decoder& decoder) {
    isal_inflate_init(&isalState.inflate);
    isalState.inflate.crc_flag = ISAL_GZIP;
    isalState.memberEnded = false;
    isalState.memberBytes = 0;
    resetBgzfTrail(isalState.trail);
    decoder = Decoder{decodeGzipIsal, releaseGzipIsal, &isalState};
    return true;
}
