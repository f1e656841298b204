#pragma once

#include "decode/decoder.h"

// What one call into a format's library did.
enum class StepResult {
    Decoded,      // took input or wrote output, or both; the member goes on
    MemberEnded,  // a member (gzip), frame (zstd) or stream (bzip2) ended, checks passed
    Failed,       // the library found the data damaged
};

// A format made of members in a row, decoded by a library that stops at the end of each.
struct MemberFormat {
    StepResult (*step)(void* state, DecodeBuffers& buffers);  // one library call
    bool (*restart)(void* state);         // makes the library ready for the next member
    bool (*complete)(const void* state);  // any check on the whole input once it has ended
};

// Decodes as Decoder::decode does for such a format: members follow each other until the
// input ends right after one; bytes after a member that do not begin another are Damaged, as
// is an input that ends inside a member. `memberEnded` is the caller's, false at the start.
DecodeStatus decodeMembers(const MemberFormat& format, void* state, bool& memberEnded,
                           DecodeBuffers& buffers);
