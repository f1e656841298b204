#include <bzlib.h>

#include <cstdlib>

#include "decode/format_decoders.h"

namespace zendrel {
namespace {

// Decoding with the library's full tables rather than its small mode, which needs less memory
// but runs far slower.
constexpr int kSmallMode = 0;
constexpr int kQuiet = 0;

}  // namespace

struct Bzip2State {
    bz_stream stream;
    bool open;
};

namespace {

// BZ_MEM_ERROR is the only failure of a set-up with valid arguments.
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

}  // namespace

Bzip2State* startBzip2() {
    auto* state = static_cast<Bzip2State*>(std::calloc(1, sizeof(Bzip2State)));
    if (state == nullptr || !openStream(*state)) {
        std::free(state);
        return nullptr;
    }
    return state;
}

// The library decodes one stream and stops at its end; a file of several streams (as parallel
// compressors write) starts it again on what follows, and any bytes there that are not a
// stream fail on its magic check.
StepResult stepMember(Bzip2State& state, DecodeBuffers& buffers) {
    bz_stream& stream = state.stream;
    stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(buffers.in));
    stream.avail_in = static_cast<unsigned>(buffers.inEnd - buffers.in);
    stream.next_out = reinterpret_cast<char*>(buffers.out);
    stream.avail_out = static_cast<unsigned>(buffers.outEnd - buffers.out);
    const int result = BZ2_bzDecompress(&stream);
    buffers.in = reinterpret_cast<const unsigned char*>(stream.next_in);
    buffers.out = reinterpret_cast<unsigned char*>(stream.next_out);
    switch (result) {
        case BZ_STREAM_END:
            return StepResult::MemberEnded;
        case BZ_OK:
            return StepResult::Decoded;
        case BZ_MEM_ERROR:
            return StepResult::NoMemory;
        default:
            return StepResult::Damaged;
    }
}

DecodeStatus restartMember(Bzip2State& state) {
    closeStream(state);
    return openStream(state) ? DecodeStatus::Going : DecodeStatus::NoMemory;
}

bool inputComplete(const Bzip2State&) {
    return true;
}

void endState(Bzip2State* state) {
    if (state != nullptr) {
        closeStream(*state);
        std::free(state);
    }
}

}  // namespace zendrel
