#include <lzma.h>

#include <cstdint>

#include "decode/format_decoders.h"

namespace {

// The decoder's whole memory, for a dictionary of up to 2^kMaxWindowLog bytes: the dictionary
// itself and the library's own state, which stays well below the 1 MiB added for it.
constexpr std::uint64_t kXzMemoryLimit = (std::uint64_t{1} << kMaxWindowLog) + (1u << 20);

struct XzState {
    lzma_stream stream;
    bool open;
    int idleCalls;  // calls in a row that took and wrote nothing
};

XzState xzState;

// Several streams in a row, and the stream padding between and after them, are the library's
// to check (LZMA_CONCATENATED): it reports the end only when told that the input has ended,
// and then only if the input stopped exactly after a stream and its padding.
DecodeStatus decodeXz(void* opaque, DecodeBuffers& buffers) {
    auto& state = *static_cast<XzState*>(opaque);
    lzma_stream& stream = state.stream;
    for (;;) {
        if (buffers.out == buffers.outEnd) {
            return DecodeStatus::Going;
        }
        stream.next_in = buffers.in;
        stream.avail_in = static_cast<std::size_t>(buffers.inEnd - buffers.in);
        stream.next_out = buffers.out;
        stream.avail_out = static_cast<std::size_t>(buffers.outEnd - buffers.out);
        const lzma_ret result = lzma_code(&stream, buffers.inputEnded ? LZMA_FINISH : LZMA_RUN);
        const bool idle = stream.next_in == buffers.in && stream.next_out == buffers.out;
        buffers.in = stream.next_in;
        buffers.out = stream.next_out;
        if (result == LZMA_STREAM_END) {
            return DecodeStatus::Ended;
        }
        if (result != LZMA_OK && result != LZMA_BUF_ERROR) {
            return DecodeStatus::Damaged;
        }
        state.idleCalls = idle ? state.idleCalls + 1 : 0;
        if (buffers.in == buffers.inEnd && !buffers.inputEnded && idle) {
            return DecodeStatus::Going;
        }
        // The library may hold output back for one call; two calls without progress mean that
        // it cannot finish.
        if (state.idleCalls >= 2) {
            return DecodeStatus::Damaged;
        }
    }
}

void releaseXz(void* opaque) {
    auto& state = *static_cast<XzState*>(opaque);
    if (state.open) {
        lzma_end(&state.stream);
        state.open = false;
    }
}

}  // namespace

bool startXz(Decoder& decoder) {
    xzState.stream = LZMA_STREAM_INIT;
    xzState.idleCalls = 0;
    xzState.open =
        lzma_stream_decoder(&xzState.stream, kXzMemoryLimit, LZMA_CONCATENATED) == LZMA_OK;
    decoder = Decoder{decodeXz, releaseXz, &xzState};
    return xzState.open;
}
