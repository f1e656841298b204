#pragma once

#include "decode/decode_buffers.h"
#include "decode/format_decoders.h"

namespace zendrel {

// The formats made of members in a row (gzip members, zstd frames, bzip2 streams), which their
// libraries decode one at a time, share one loop over the members; this is its state.
struct MemberLoop {
    bool memberEnded;  // the last call ended a member and no other has begun yet
};

// Decodes as `decode` does for a format made of members in a row, whose library stops at the
// end of each: members follow each other until the input ends right after one; bytes after a
// member that do not begin another are Damaged, as is an input that ends inside a member (which
// shows as Going with the input ended). `State` is a member format's state (format_decoders.h).
template <typename State>
DecodeStatus decodeMembers(State& state, MemberLoop& loop, DecodeBuffers& buffers) {
    for (;;) {
        if (buffers.out == buffers.outEnd) {
            return DecodeStatus::Going;
        }
        if (loop.memberEnded) {
            if (buffers.in == buffers.inEnd) {
                if (!buffers.inputEnded) {
                    return DecodeStatus::Going;
                }
                return inputComplete(state) ? DecodeStatus::Ended : DecodeStatus::Damaged;
            }
            const DecodeStatus restarted = restartMember(state);
            if (restarted != DecodeStatus::Going) {
                return restarted;
            }
            loop.memberEnded = false;
        }
        const unsigned char* const inBefore = buffers.in;
        unsigned char* const outBefore = buffers.out;
        switch (stepMember(state, buffers)) {
            case StepResult::Damaged:
                return DecodeStatus::Damaged;
            case StepResult::NoMemory:
                return DecodeStatus::NoMemory;
            case StepResult::MemberEnded:
                loop.memberEnded = true;
                break;
            case StepResult::Decoded:
                // Output that a full buffer held back comes out without more input, so only a
                // call that does nothing shows that the member needs more input or is stuck.
                if (buffers.in == inBefore && buffers.out == outBefore) {
                    return DecodeStatus::Going;
                }
                break;
        }
    }
}

}  // namespace zendrel
