/*
 * Drives one stream decoder over a buffer, from opening to closing, and feeds it until its status
 * leaves Going; an open that gives another status skips the feeding.
 */
#include "decode_pieces.h"

#include <algorithm>

#include "decode/stream_decoder.h"

namespace zendrel {

DecodeStatus decodeInPieces(DecoderKind kind, const unsigned char* data, std::size_t size,
                            const PieceSplit& split, BlockSink sink) {
    StreamDecoder stream;
    DecodeStatus status = openStreamDecoder(stream, kind, split.outRoom);
    std::size_t given = 0;
    for (std::size_t piece = 0; status == DecodeStatus::Going; ++piece) {
        const std::size_t wanted = split.pieces[std::min(piece, split.pieces.size() - 1)];
        const std::size_t take = std::min(wanted, size - given);
        // Once the bytes are used up, the end comes as a feed of none; a zero in `pieces` would
        // therefore end the input early.
        const bool last = take == 0 || (split.endWithLastPiece && given + take == size);
        status = feedStreamDecoder(stream, data + given, take, last, sink);
        given += take;
    }
    closeStreamDecoder(stream);
    return status;
}

}  // namespace zendrel
