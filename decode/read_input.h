#pragma once

#include <cstddef>
#include <cstdio>

#include "decode/block_sink.h"
#include "decode/input_format.h"

namespace zendrel {

// The size of every read request made on the input.
inline constexpr std::size_t kReadBlockSize = std::size_t{1} << 20;

// The most decoded bytes handed to the sink at once, when the input is compressed.
inline constexpr std::size_t kDecodedBlockSize = std::size_t{1} << 20;

// Why an input could not be read to its end.
enum class ReadFailure {
    None,       // read to its end; compressed input decoded whole, every check passed
    ReadError,  // a read from the stream failed; `error` holds the system's error number
    Damaged,    // the compressed stream, of `format`, is damaged (see DecodeStatus::Damaged)
    NoMemory,   // no memory for a buffer or for the decoder's state
};

struct ReadResult {
    ReadFailure failure;
    InputFormat format;  // as told from the bytes of the first read
    int error;           // errno of the failed read, for ReadError; 0 otherwise
};

// Reads `input` from its current position until a read yields nothing and hands its bytes to
// `sink` in order: compressed input, recognised by its first bytes, decoded, in blocks of
// kDecodedBlockSize (each whole but the last), anything else as read, in blocks of up to
// kReadBlockSize. The call owns its buffers: one of kReadBlockSize, and for compressed input a
// decoded block and the decoder's state; raw input touches only the first. Neither opens,
// rewinds nor closes the stream. On a failure the sink may have had part of the input.
ReadResult readInput(std::FILE* input, BlockSink sink);

}  // namespace zendrel
