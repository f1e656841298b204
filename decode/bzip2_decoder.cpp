#include <bzlib.h>

#include "decode/format_decoders.h"
#include "decode/member_loop.h"

namespace {

// Decoding with the library's full tables, about 3.6 MiB at level 9, rather than its small
// mode, which halves that and the speed.
constexpr int kSmallMode = 0;
constexpr int kQuiet = 0;

struct Bzip2State {
    bz_stream stream;
    bool open;
    bool streamEnded;
};

Bzip2State bzip2State;

bool openStream(Bzip2State& state) {
    state.stream = bz_stream{};
    state.open = BZ2_bzDecompressInit(&state.stream, kQuiet, kSmallMode) == BZ_OK;
    return state.open;
}

void closeStream(Bzip2State& state) {
    if (state.open) {
        BZ2_bzDecompressEnd(&state.stream);
        state.open = false;
    }
}

// The library decodes one stream and stops at its end; a file of several streams (as parallel
// compressors write) starts it again on what follows, and any bytes there that are not a
// stream fail on its magic check.
StepResult stepBzip2(void* opaque, DecodeBuffers& buffers) {
    auto& state = *static_cast<Bzip2State*>(opaque);
    bz_stream& stream = state.stream;
    stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(buffers.in));
    stream.avail_in = static_cast<unsigned>(buffers.inEnd - buffers.in);
    stream.next_out = reinterpret_cast<char*>(buffers.out);
    stream.avail_out = static_cast<unsigned>(buffers.outEnd - buffers.out);
    const int result = BZ2_bzDecompress(&stream);
    buffers.in = reinterpret_cast<const unsigned char*>(stream.next_in);
    buffers.out = reinterpret_cast<unsigned char*>(stream.next_out);
    if (result == BZ_STREAM_END) {
        return StepResult::MemberEnded;
    }
    return result == BZ_OK ? StepResult::Decoded : StepResult::Failed;
}

bool restartBzip2(void* opaque) {
    auto& state = *static_cast<Bzip2State*>(opaque);
    closeStream(state);
    return openStream(state);
}

bool completeBzip2(const void*) {
    return true;
}

constexpr MemberFormat kBzip2 = {stepBzip2, restartBzip2, completeBzip2};

DecodeStatus decodeBzip2(void* opaque, DecodeBuffers& buffers) {
    return decodeMembers(kBzip2, opaque, static_cast<Bzip2State*>(opaque)->streamEnded, buffers);
}

void releaseBzip2(void* opaque) {
    closeStream(*static_cast<Bzip2State*>(opaque));
}

}  // namespace

bool startBzip2(Decoder& decoder) {
    bzip2State.streamEnded = false;
    decoder = Decoder{decodeBzip2, releaseBzip2, &bzip2State};
    return openStream(bzip2State);
}
