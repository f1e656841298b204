// Shows that each decoder gives back exactly the bytes that were compressed, whatever the
// pieces its input arrives in and the room it is given for output, that it refuses every kind
// of damaged stream in every such split, and that formats are told from their first bytes.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "compressed_fixtures.h"
#include "decode/decoder.h"
#include "decode/input_format.h"
#include "decode_pieces.h"

namespace zendrel {
namespace {

struct NamedDecoder {
    const char* name;
    InputFormat format;
    DecoderKind kind;
};

// Both gzip decoders run wherever the build holds them, whichever the tool uses.
std::vector<NamedDecoder> allDecoders() {
    const NamedDecoder every[] = {
        {"ISA-L", InputFormat::Gzip, DecoderKind::GzipIsal},
        {"zlib", InputFormat::Gzip, DecoderKind::GzipZlib},
        {"zstd", InputFormat::Zstd, DecoderKind::Zstd},
        {"xz", InputFormat::Xz, DecoderKind::Xz},
        {"bzip2", InputFormat::Bzip2, DecoderKind::Bzip2},
    };
    std::vector<NamedDecoder> built;
    for (const NamedDecoder& decoder : every) {
        // Kinds left out of the build are dropped here without a failure; decodeEveryWay reports a
        // format that is left with no decoder.
        if (decoderBuilt(decoder.kind)) {
            built.push_back(decoder);
        }
    }
    return built;
}

struct Split {
    const char* name;
    PieceSplit split;
};

const std::vector<Split>& splits() {
    // A piece of 1 << 30 bytes takes in the whole of a smaller input, since decodeInPieces cuts it
    // to what is left. The first two rows differ only in whether the end comes in a later, empty
    // feed. In the fourth, 3 bytes come first and then pieces of 4096, so xz's six-byte magic is
    // split between feeds. RefuseEveryCutOfASmallStream takes row 0 by its place, so that row has
    // to stay first.
    static const std::vector<Split> all = {
        {"whole input, 1 MiB of room", {{std::size_t{1} << 30}, std::size_t{1} << 20, false}},
        {"whole input, ended with it", {{std::size_t{1} << 30}, std::size_t{1} << 20, true}},
        {"pieces of 1 byte, 7 bytes of room", {{1}, 7, false}},
        {"pieces of 3 and 4096 bytes, 1 byte of room", {{3, 4096}, 1, true}},
        {"pieces of 65521 bytes, 65536 of room", {{65521}, 65536, false}},
    };
    return all;
}

struct Outcome {
    DecodeStatus status;
    std::string decoded;
};

// Joins the blocks in the order they come, and keeps what was decoded before a failure as well.
Outcome decodeInPieces(const NamedDecoder& decoder, const std::string& compressed,
                       const PieceSplit& split) {
    Outcome outcome{DecodeStatus::Going, {}};
    auto append = [&](const unsigned char* bytes, std::size_t size) {
        outcome.decoded.append(reinterpret_cast<const char*>(bytes), size);
    };
    outcome.status =
        decodeInPieces(decoder.kind, reinterpret_cast<const unsigned char*>(compressed.data()),
                       compressed.size(), split, blockSinkOf(append));
    return outcome;
}

// Gives a status as text so that a failed EXPECT_EQ prints its name. The callers wrap the expected
// side in std::string, which makes the comparison one of contents and not of pointers.
const char* statusName(DecodeStatus status) {
    switch (status) {
        case DecodeStatus::Going:
            return "Going";
        case DecodeStatus::Ended:
            return "Ended";
        case DecodeStatus::Damaged:
            return "Damaged";
        case DecodeStatus::NoMemory:
            return "NoMemory";
    }
    return "?";
}

struct Decoding {
    std::string label;  // the decoder and the split
    Outcome outcome;
};

// `compressed` decoded by every decoder of `format`, in each of the splits.
std::vector<Decoding> decodeEveryWay(InputFormat format, const std::string& compressed,
                                     const std::vector<Split>& ways) {
    std::vector<Decoding> decodings;
    for (const NamedDecoder& decoder : allDecoders()) {
        if (decoder.format != format) {
            continue;
        }
        for (const Split& way : ways) {
            decodings.push_back({std::string(decoder.name) + ", " + way.name,
                                 decodeInPieces(decoder, compressed, way.split)});
        }
    }
    // With no decoder for the format the callers' loops would run zero times and pass, so an empty
    // list is a failure here.
    EXPECT_FALSE(decodings.empty()) << "no decoder";
    return decodings;
}

TEST(Decoders, GiveBackTheCompressedBytesInEverySplit) {
    SKIP_WITHOUT_FIXTURE_TOOLS();
    for (const ValidFixture& fixture : validFixtures()) {
        ASSERT_FALSE(fixture.compressed.empty()) << fixture.name;
        for (const auto& [label, outcome] :
             decodeEveryWay(fixture.format, fixture.compressed, splits())) {
            EXPECT_EQ(statusName(outcome.status), std::string("Ended"))
                << fixture.name << ", " << label;
            // Compared with == inside EXPECT_TRUE so that a failure prints the two sizes and not
            // the whole contents.
            EXPECT_TRUE(outcome.decoded == fixture.decoded)
                << fixture.name << ", " << label << ": " << outcome.decoded.size()
                << " bytes decoded, " << fixture.decoded.size() << " expected";
        }
    }
}

TEST(Decoders, RefuseDamagedStreamsInEverySplit) {
    SKIP_WITHOUT_FIXTURE_TOOLS();
    for (const DamagedFixture& fixture : damagedFixtures()) {
        ASSERT_FALSE(fixture.compressed.empty()) << fixture.name;
        for (const auto& [label, outcome] :
             decodeEveryWay(fixture.format, fixture.compressed, splits())) {
            EXPECT_EQ(statusName(outcome.status), std::string("Damaged"))
                << fixture.name << ", " << label;
        }
    }
}

// A stream of one member, frame or stream (and BGZF's end-of-file block) cut anywhere is
// refused: no cut of it leaves a shorter valid input.
TEST(Decoders, RefuseEveryCutOfASmallStream) {
    SKIP_WITHOUT_FIXTURE_TOOLS();
    const std::string text = ">s1 short\nACGTNacgtn\r\n>s2\nMKV*\n";
    const std::pair<InputFormat, const char*> makers[] = {
        {InputFormat::Gzip, "gzip -9"}, {InputFormat::Gzip, "bgzip -c"},
        {InputFormat::Zstd, "zstd -q"}, {InputFormat::Xz, "xz"},
        {InputFormat::Bzip2, "bzip2"},
    };
    // Only the first split is used, so each cut costs one decode per decoder of the format. It
    // tells the end in an empty feed after the last byte, and a stream that merely stops short
    // must be refused by then, not left at Going.
    const std::vector<Split> whole = {splits()[0]};
    for (const auto& [format, command] : makers) {
        const std::string compressed = compressWith(command, text);
        ASSERT_FALSE(compressed.empty()) << command;
        // A stream of 60 bytes is cut at 1 to 59; the full length is left out because it is the
        // valid stream.
        for (std::size_t cut = 1; cut < compressed.size(); ++cut) {
            for (const auto& [label, outcome] :
                 decodeEveryWay(format, compressed.substr(0, cut), whole)) {
                EXPECT_EQ(statusName(outcome.status), std::string("Damaged"))
                    << command << " cut at " << cut << " of " << compressed.size() << ", " << label;
            }
        }
    }
}

TEST(Decoders, RandomPiecesGiveTheSameBytes) {
    SKIP_WITHOUT_FIXTURE_TOOLS();
    // The fixed seed gives the same draws in each run, so a failure can be repeated. The fixtures
    // share this one generator, so adding or moving a fixture changes the splits of those after
    // it.
    std::mt19937_64 random(11);
    for (const ValidFixture& fixture : validFixtures()) {
        Split way{"random pieces", {{}, 1 + random() % 5000, random() % 2 == 0}};
        for (int k = 0; k < 64; ++k) {
            // The added 1 keeps sizes within 1 to 9000; a zero would make decodeInPieces take no
            // bytes and tell the end too soon. After the 64th piece, the last size drawn repeats
            // until the input runs out.
            way.split.pieces.push_back(1 + random() % 9000);
        }
        for (const auto& [label, outcome] :
             decodeEveryWay(fixture.format, fixture.compressed, {way})) {
            EXPECT_EQ(statusName(outcome.status), std::string("Ended"))
                << fixture.name << ", " << label;
            EXPECT_TRUE(outcome.decoded == fixture.decoded) << fixture.name << ", " << label;
        }
    }
}

struct SignatureCase {
    const char* name;
    std::string start;
    InputFormat format;
};

TEST(InputFormats, AreToldFromTheirFirstBytes) {
    // Strings with a zero byte are built with an explicit length, as a plain literal would stop at
    // the first zero and cut gzip's four bytes to three. A hex escape also takes in the hex digits
    // that follow it, so a digit or a letter from A to F straight after one would change the byte.
    // The first byte of a skippable frame's magic runs from 50 to 5F, so 5E is taken and 4F falls
    // one below.
    const SignatureCase cases[] = {
        {"empty", "", InputFormat::Raw},
        {"FASTA", ">s\nACGT\n", InputFormat::Raw},
        {"gzip", std::string("\x1F\x8B\x08\x00", 4), InputFormat::Gzip},
        {"gzip magic alone", "\x1F\x8B", InputFormat::Raw},
        {"gzip with another method", "\x1F\x8B\x07>s\n", InputFormat::Raw},
        {"1F alone", "\x1F", InputFormat::Raw},
        {"zstd frame", "\x28\xB5\x2F\xFD\x20", InputFormat::Zstd},
        {"zstd skippable frame", std::string("\x5E\x2A\x4D\x18\x00", 5), InputFormat::Zstd},
        {"zstd magic with a wrong last byte", "\x28\xB5\x2F\xFC>s\n", InputFormat::Raw},
        {"zstd magic cut short", "\x28\xB5\x2F", InputFormat::Raw},
        {"not quite skippable", std::string("\x4F\x2A\x4D\x18\x00", 5), InputFormat::Raw},
        {"xz", std::string("\xFD\x37\x7A\x58\x5A\x00\x00", 7), InputFormat::Xz},
        {"xz magic without its zero byte", "\xFD\x37\x7A\x58\x5A\x01", InputFormat::Raw},
        {"bzip2 first block", "BZh91AY&SY", InputFormat::Bzip2},
        {"bzip2 empty stream", "BZh1\x17\x72\x45\x38\x50\x90", InputFormat::Bzip2},
        {"BZh and a digit, then text", "BZh9>s\nACGT\n", InputFormat::Raw},
        {"BZh without a level", "BZh01AY&SY", InputFormat::Raw},
        {"bzip2 magic one byte short", "BZh91AY&S", InputFormat::Raw},
    };
    for (const SignatureCase& c : cases) {
        const auto* data = reinterpret_cast<const unsigned char*>(c.start.data());
        // Cast to int so that a failure prints plain numbers. For the empty case the pointer is
        // still valid, and only the size of 0 says that there is nothing to read.
        EXPECT_EQ(static_cast<int>(recogniseFormat(data, c.start.size())),
                  static_cast<int>(c.format))
            << c.name;
    }
}

}  // namespace
}  // namespace zendrel
