// Differential fuzz target for the whole read path: recognition, decoding and scanning, through
// a stream as the tool reads its input, against the same input decoded in other pieces and
// counted by the byte-at-a-time reference. A crash, a hang, a leak, a decoder that breaks its
// contract, or any difference in the outcome or the counts is a failure. Gzip input is also
// decoded by the other gzip decoder where it is built in, which must agree byte for byte.
//
// Input layout: one control byte (bits 0 to 3: the size of the input pieces; bits 4 to 7: the
// room for output of each call), then the file's bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "cli/scan_stream.h"
#include "decode/decoder.h"
#include "decode/format_decoders.h"
#include "decode/input_format.h"
#include "decode_pieces.h"
#include "scan/reference_scan.h"
#include "tally_difference.h"

namespace {

using zendrel::ScanState;
using zendrel::SymbolTally;

// What a decoder made of the input, counted by the reference as it came.
struct Counted {
    ScanState state = ScanState::Preamble;
    SymbolTally tally;
    std::uint64_t hash = 1469598103934665603ULL;  // of the decoded bytes, FNV-1a
};

void count(const unsigned char* bytes, std::size_t size, void* opaque) {
    auto& counted = *static_cast<Counted*>(opaque);
    counted.state = zendrel::referenceScan(bytes, size, counted.state, counted.tally);
    for (std::size_t k = 0; k < size; ++k) {
        counted.hash = (counted.hash ^ bytes[k]) * 1099511628211ULL;
    }
}

DecodeStatus decodeAndCount(DecoderStart start, const std::vector<std::uint8_t>& file,
                            std::size_t piece, std::size_t room, Counted& counted) {
    const PieceOutcome outcome =
        decodeInPieces(start, file.data(), file.size(), {{piece}, room, false}, count, &counted);
    if (!outcome.contractKept) {
        std::fputs("decoder returned Going with input and room left\n", stderr);
        __builtin_trap();
    }
    return outcome.status;
}

void fail(const char* what, const SymbolTally& actual, const SymbolTally& expected) {
    std::fprintf(stderr, "%s\n%s", what, zendrel::describeDifference(actual, expected).c_str());
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::size_t piece = std::size_t{1} << (data[0] & 15);
    const std::size_t room = std::size_t{1} << (data[0] >> 4);
    std::vector<std::uint8_t> file(data + 1, data + size);

    std::FILE* stream = fmemopen(file.data(), file.size(), "rb");
    if (stream == nullptr) {
        return 0;
    }
    SymbolTally tally;
    const bool read = zendrel::scanStream(stream, tally);
    std::fclose(stream);

    const InputFormat format = recogniseFormat(file.data(), file.size());
    if (format == InputFormat::Raw) {
        SymbolTally expected;
        zendrel::referenceScan(file.data(), file.size(), ScanState::Preamble, expected);
        if (!read || tally.counts != expected.counts) {
            fail("raw input read differently from the reference", tally, expected);
        }
        return 0;
    }

    Counted pieces;
    const DecodeStatus status = decodeAndCount(decoderStartOf(format), file, piece, room, pieces);
    if (read != (status == DecodeStatus::Ended)) {
        std::fprintf(stderr, "stream read %s, the same decoded in pieces %s\n",
                     read ? "whole" : "damaged",
                     status == DecodeStatus::Ended ? "whole" : "damaged");
        __builtin_trap();
    }
    if (read && tally.counts != pieces.tally.counts) {
        fail("stream tally against the reference over the decoded bytes", tally, pieces.tally);
    }
#if defined(ZENDREL_HAS_OTHER_GZIP)
    if (format == InputFormat::Gzip) {
#if defined(ZENDREL_GZIP_ZLIB)
        const auto other = startGzipIsal;
#else
        const auto other = startGzipZlib;
#endif
        Counted second;
        const DecodeStatus otherStatus = decodeAndCount(other, file, room, piece, second);
        if (otherStatus != status ||
            (status == DecodeStatus::Ended && second.hash != pieces.hash)) {
            std::fputs("the two gzip decoders disagree\n", stderr);
            __builtin_trap();
        }
    }
#endif
    return 0;
}
