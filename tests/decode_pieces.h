#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "decode/decoder.h"

// How compressed bytes arrive at a decoder and how much room each call gets.
struct PieceSplit {
    std::vector<std::size_t> pieces;  // sizes of the input pieces, the last one repeated
    std::size_t outRoom;
    bool endWithLastPiece;  // inputEnded set with the last bytes rather than after them
};

struct PieceOutcome {
    DecodeStatus status;
    bool contractKept;  // false when a call returned Going with input and room left
};

// Feeds the `size` bytes at `data` to a decoder that `start` sets up, in the split's pieces, as
// the stream loop does, and hands everything it writes to `sink` in order.
PieceOutcome decodeInPieces(
    bool (*start)(Decoder&), const unsigned char* data, std::size_t size, const PieceSplit& split,
    void (*sink)(const unsigned char* bytes, std::size_t size, void* context), void* context);
