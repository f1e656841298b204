#include <isa-l/igzip_lib.h>

#include <cstdint>

#include "decode/bgzf_trail.h"
#include "decode/format_decoders.h"
#include "decode/member_loop.h"

namespace {

struct GzipIsalState {
    inflate_state inflate;
    bool memberEnded;
    BgzfTrail trail;
};

GzipIsalState isalState;

// ISA-L parses the member's header and checks its trailer (CRC-32 and length) itself. It stops
// after the trailer, and takes an input that ends inside a member for a pause, not an error.
StepResult stepGzipIsal(void* opaque, DecodeBuffers& buffers) {
    auto& state = *static_cast<GzipIsalState*>(opaque);
    inflate_state& inflate = state.inflate;
    const unsigned char* const inBefore = buffers.in;
    inflate.next_in = const_cast<std::uint8_t*>(buffers.in);
    inflate.avail_in = static_cast<std::uint32_t>(buffers.inEnd - buffers.in);
    inflate.next_out = buffers.out;
    inflate.avail_out = static_cast<std::uint32_t>(buffers.outEnd - buffers.out);
    const int result = isal_inflate(&inflate);
    buffers.in = inflate.next_in;
    buffers.out = inflate.next_out;
    noteGzipInput(state.trail, inBefore, buffers.in);
    if (result != ISAL_DECOMP_OK) {
        return StepResult::Failed;
    }
    return inflate.block_state == ISAL_BLOCK_FINISH ? StepResult::MemberEnded : StepResult::Decoded;
}

bool restartGzipIsal(void* opaque) {
    auto& state = *static_cast<GzipIsalState*>(opaque);
    isal_inflate_reset(&state.inflate);
    state.inflate.crc_flag = ISAL_GZIP;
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
    resetBgzfTrail(isalState.trail);
    decoder = Decoder{decodeGzipIsal, releaseGzipIsal, &isalState};
    return true;
}
