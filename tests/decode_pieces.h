#pragma once

#include <cstddef>
#include <vector>

#include "decode/block_sink.h"
#include "decode/decoder.h"

namespace zendrel {

// How compressed bytes arrive at a decoder and the size of the blocks it decodes into.
struct PieceSplit {
    std::vector<std::size_t> pieces;  // sizes of the input pieces, the last one repeated
    std::size_t outRoom;
    bool endWithLastPiece;  // the end told with the last bytes rather than after them
};

// Feeds the `size` bytes at `data` to the read path's stream decoder of `kind`, in the split's
// pieces, and hands what it decodes to `sink`; the stream's outcome.
DecodeStatus decodeInPieces(DecoderKind kind, const unsigned char* data, std::size_t size,
                            const PieceSplit& split, BlockSink sink);

}  // namespace zendrel
