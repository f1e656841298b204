#include "decode_pieces.h"

#include <algorithm>

PieceOutcome decodeInPieces(
    bool (*start)(Decoder&), const unsigned char* data, std::size_t size, const PieceSplit& split,
    void (*sink)(const unsigned char* bytes, std::size_t size, void* context), void* context) {
    PieceOutcome outcome{DecodeStatus::Going, true};
    Decoder decoder{};
    if (!start(decoder)) {
        endDecoder(decoder);
        outcome.status = DecodeStatus::Damaged;
        return outcome;
    }
    std::vector<unsigned char> room(split.outRoom);
    DecodeBuffers buffers{data, data, room.data(), room.data() + room.size(), false};
    std::size_t given = 0;
    std::size_t piece = 0;
    while (outcome.status == DecodeStatus::Going) {
        if (buffers.in == buffers.inEnd && !buffers.inputEnded) {
            const std::size_t wanted = split.pieces[std::min(piece, split.pieces.size() - 1)];
            const std::size_t take = std::min(wanted, size - given);
            ++piece;
            buffers.in = data + given;
            buffers.inEnd = buffers.in + take;
            given += take;
            buffers.inputEnded = take == 0 || (split.endWithLastPiece && given == size);
        }
        outcome.status = decoder.decode(decoder.state, buffers);
        if (outcome.status == DecodeStatus::Going && buffers.out != buffers.outEnd &&
            (buffers.in != buffers.inEnd || buffers.inputEnded)) {
            outcome.contractKept = false;
            outcome.status = DecodeStatus::Damaged;
        }
        sink(room.data(), static_cast<std::size_t>(buffers.out - room.data()), context);
        buffers.out = room.data();
    }
    endDecoder(decoder);
    return outcome;
}
