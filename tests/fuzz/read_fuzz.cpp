// Differential fuzz target for the whole read path: recognition, decoding and scanning, through
// a stream as the tool reads its input (tallyStream), against the same input fed to the read
// path's stream decoder in other pieces and blocks and counted by the byte-at-a-time
// reference. A crash, a hang, a leak, or any difference in the outcome or the counts is a
// failure. Gzip input is also decoded by the other gzip decoder where the build holds it,
// which must agree byte for byte.
//
// Input layout: one control byte (bits 0 to 3: the size of the input pieces; bits 4 to 7: the
// size of the decoded blocks), then the file's bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "api/convert.h"
#include "decode/decoder.h"
#include "decode/input_format.h"
#include "decode_pieces.h"
#include "fuzz_failure.h"
#include "scan/reference_scan.h"

namespace zendrel {
namespace {

// What a decoder made of the input, counted by the reference as it came.
struct Counted {
    ScanState state = ScanState::Preamble;
    SymbolTally tally;
    std::uint64_t hash = 1469598103934665603ULL;  // of the decoded bytes, FNV-1a

    void operator()(const unsigned char* bytes, std::size_t size) {
        state = referenceScan(bytes, size, state, tally);
        for (std::size_t k = 0; k < size; ++k) {
            hash = (hash ^ bytes[k]) * 1099511628211ULL;
        }
    }
};

DecodeStatus decodeAndCount(DecoderKind kind, const std::vector<std::uint8_t>& file,
                            std::size_t piece, std::size_t room, Counted& counted) {
    return decodeInPieces(kind, file.data(), file.size(), {{piece}, room, false},
                          blockSinkOf(counted));
}

[[noreturn]] void trap(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    __builtin_trap();
}

// The outcome of the stream's read that a stream decoder's status stands for.
Status statusOf(DecodeStatus status) {
    switch (status) {
        case DecodeStatus::Ended:
            return Status::Ok;
        case DecodeStatus::NoMemory:
            return Status::NoMemory;
        case DecodeStatus::Going:
        case DecodeStatus::Damaged:
            break;
    }
    return Status::Damaged;
}

void check(const std::vector<std::uint8_t>& file, std::size_t piece, std::size_t room) {
    std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(file.data()), file.size(), "rb");
    if (stream == nullptr) {
        return;
    }
    Tally counted;
    const Result read = tallyStream(stream, counted);
    std::fclose(stream);
    const SymbolTally tally = symbolTallyOf(counted);

    const InputFormat format = recogniseFormat(file.data(), file.size());
    if (read.format != formatOf(format)) {
        trap("the stream's format differs from the one its bytes show");
    }
    if (format == InputFormat::Raw) {
        SymbolTally expected;
        referenceScan(file.data(), file.size(), ScanState::Preamble, expected);
        if (read.status != Status::Ok || tally.counts != expected.counts) {
            failWithDifference("raw input read differently from the reference", tally, expected);
        }
        return;
    }

    Counted pieces;
    const DecodeStatus status = decodeAndCount(decoderKindOf(format), file, piece, room, pieces);
    if (read.status != statusOf(status)) {
        trap("the stream read and the same decoded in pieces end differently");
    }
    if (read.status == Status::Ok && tally.counts != pieces.tally.counts) {
        failWithDifference("stream tally against the reference over the decoded bytes", tally,
                           pieces.tally);
    }
    if (format == InputFormat::Gzip) {
        const DecoderKind other = decoderKindOf(format) == DecoderKind::GzipIsal
                                      ? DecoderKind::GzipZlib
                                      : DecoderKind::GzipIsal;
        if (decoderBuilt(other)) {
            Counted second;
            const DecodeStatus otherStatus = decodeAndCount(other, file, room, piece, second);
            if (otherStatus != status ||
                (status == DecodeStatus::Ended && second.hash != pieces.hash)) {
                trap("the two gzip decoders disagree");
            }
        }
    }
}

}  // namespace
}  // namespace zendrel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::size_t piece = std::size_t{1} << (data[0] & 15);
    const std::size_t room = std::size_t{1} << (data[0] >> 4);
    zendrel::check(std::vector<std::uint8_t>(data + 1, data + size), piece, room);
    return 0;
}
