#include <lzma.h>

#include <cstdint>
#include <cstdlib>

#include "decode/format_decoders.h"

namespace zendrel {
namespace {

// The decoder's whole memory, for a dictionary of up to 2^kMaxWindowLog bytes: the dictionary
// itself and the library's own state, which stays well below the 1 MiB added for it.
constexpr std::uint64_t kXzMemoryLimit = (std::uint64_t{1} << kMaxWindowLog) + (1u << 20);

}  // namespace

struct XzState {
    lzma_stream stream;
};

XzState* startXz() {
    auto* state = static_cast<XzState*>(std::calloc(1, sizeof(XzState)));
    if (state == nullptr) {
        return nullptr;
    }
    state->stream = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&state->stream, kXzMemoryLimit, LZMA_CONCATENATED) != LZMA_OK) {
        endState(state);
        return nullptr;
    }
    return state;
}

// Several streams in a row, and the stream padding between and after them, are the library's
// to check (LZMA_CONCATENATED): it reports the end only when told that the input has ended,
// and then only if the input stopped exactly after a stream and its padding.
DecodeStatus decodeXz(XzState& state, DecodeBuffers& buffers) {
    lzma_stream& stream = state.stream;
    while (buffers.out != buffers.outEnd) {
        stream.next_in = buffers.in;
        stream.avail_in = static_cast<std::size_t>(buffers.inEnd - buffers.in);
        stream.next_out = buffers.out;
        stream.avail_out = static_cast<std::size_t>(buffers.outEnd - buffers.out);
        const lzma_ret result = lzma_code(&stream, buffers.inputEnded ? LZMA_FINISH : LZMA_RUN);
        const bool idle = stream.next_in == buffers.in && stream.next_out == buffers.out;
        buffers.in = stream.next_in;
        buffers.out = stream.next_out;
        switch (result) {
            case LZMA_STREAM_END:
                return DecodeStatus::Ended;
            case LZMA_OK:
            case LZMA_BUF_ERROR:  // no progress possible with this input and room
                break;
            case LZMA_MEM_ERROR:
                return DecodeStatus::NoMemory;
            default:
                return DecodeStatus::Damaged;
        }
        if (idle) {
            return DecodeStatus::Going;
        }
    }
    return DecodeStatus::Going;
}

void endState(XzState* state) {
    if (state != nullptr) {
        lzma_end(&state->stream);
        std::free(state);
    }
}

}  // namespace zendrel
