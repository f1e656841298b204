#pragma once

#include "decode/decode_buffers.h"

namespace zendrel {

// The state of each decoder, defined beside its decoding.
struct GzipIsalState;
struct GzipZlibState;
struct ZstdState;
struct XzState;
struct Bzip2State;

// What one call into a member format's library did.
enum class StepResult {
    Decoded,      // took input or wrote output, or neither; the member goes on
    MemberEnded,  // a member (gzip), frame (zstd) or stream (bzip2) ended, its checks passed
    Damaged,      // the library found the data damaged
    NoMemory,     // the library could not allocate what it needs
};

// Each decoder's own calls, which startDecoder, decode and endDecoder choose by the decoder's
// kind. A start allocates a state and sets it up, and gives null when memory for either is
// lacking (having freed what it took); `endState` frees what a state and its library hold.
//
// A member format also has, overloaded on its state, `stepMember` (one library call on the
// buffers), `restartMember` (makes the library ready for the next member: Going, or why it cannot)
// and `inputComplete` (any check on the whole input once it has ended), which decodeMembers runs.
// xz is no member format: its library goes from stream to stream by itself.

GzipIsalState* startGzipIsal();
StepResult stepMember(GzipIsalState& state, DecodeBuffers& buffers);
DecodeStatus restartMember(GzipIsalState& state);
bool inputComplete(const GzipIsalState& state);
void endState(GzipIsalState* state);

GzipZlibState* startGzipZlib();
StepResult stepMember(GzipZlibState& state, DecodeBuffers& buffers);
DecodeStatus restartMember(GzipZlibState& state);
bool inputComplete(const GzipZlibState& state);
void endState(GzipZlibState* state);

ZstdState* startZstd();
StepResult stepMember(ZstdState& state, DecodeBuffers& buffers);
DecodeStatus restartMember(ZstdState& state);
bool inputComplete(const ZstdState& state);
void endState(ZstdState* state);

Bzip2State* startBzip2();
StepResult stepMember(Bzip2State& state, DecodeBuffers& buffers);
DecodeStatus restartMember(Bzip2State& state);
bool inputComplete(const Bzip2State& state);
void endState(Bzip2State* state);

XzState* startXz();
DecodeStatus decodeXz(XzState& state, DecodeBuffers& buffers);
void endState(XzState* state);

}  // namespace zendrel
