#include "decode/member_loop.h"

DecodeStatus decodeMembers(const MemberFormat& format, void* state, bool& memberEnded,
                           DecodeBuffers& buffers) {
    for (;;) {
        if (buffers.out == buffers.outEnd) {
            return DecodeStatus::Going;
        }
        if (memberEnded) {
            if (buffers.in == buffers.inEnd) {
                if (!buffers.inputEnded) {
                    return DecodeStatus::Going;
                }
                return format.complete(state) ? DecodeStatus::Ended : DecodeStatus::Damaged;
            }
            if (!format.restart(state)) {
                return DecodeStatus::Damaged;
            }
            memberEnded = false;
        }
        const unsigned char* const inBefore = buffers.in;
        unsigned char* const outBefore = buffers.out;
        const StepResult result = format.step(state, buffers);
        if (result == StepResult::Failed) {
            return DecodeStatus::Damaged;
        }
        if (result == StepResult::MemberEnded) {
            memberEnded = true;
            continue;
        }
        if (buffers.out == buffers.outEnd) {
            continue;
        }
        if (buffers.in == buffers.inEnd) {
            // Output that a full buffer held back comes out without more input: only a call
            // that writes nothing shows that the member needs more.
            if (buffers.out != outBefore) {
                continue;
            }
            return buffers.inputEnded ? DecodeStatus::Damaged : DecodeStatus::Going;
        }
        // Input left and room left, and nothing done: a library that cannot go on.
        if (buffers.in == inBefore && buffers.out == outBefore) {
            return DecodeStatus::Damaged;
        }
    }
}
