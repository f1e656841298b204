// Shows that zendrel counts a compressed file, named or piped, exactly as it counts the FASTA
// inside it; that it refuses a damaged stream with the read message before it touches the
// output; and that input which merely looks like a signature is counted as raw bytes.

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "compressed_fixtures.h"
#include "file_helpers.h"
#include "run_tool.h"
#include "temp_dir_test.h"

namespace {

const std::string kExisting = "keep me\n";

using CompressedInput = TempDirTest;

// One table over both ways of handing the tool its input and both kinds of input: every valid
// fixture is counted as the FASTA inside it and replaces the output, every damaged one is
// refused with the read message and leaves the output as it was.
TEST_F(CompressedInput, IsCountedAsTheFastaInsideOrRefusedWhenDamaged) {
    SKIP_WITHOUT_FIXTURE_TOOLS();
    struct Case {
        std::string name;
        const std::string& compressed;
        std::optional<std::string> report;  // none for a damaged stream
    };
    std::vector<Case> cases;
    for (const ValidFixture& fixture : validFixtures()) {
        cases.push_back({fixture.name, fixture.compressed, referenceReport(fixture.decoded)});
    }
    for (const DamagedFixture& fixture : damagedFixtures()) {
        cases.push_back({fixture.name, fixture.compressed, std::nullopt});
    }
    for (const bool piped : {false, true}) {
        const std::string input = piped ? "/dev/stdin" : "in.gz";
        for (const Case& c : cases) {
            const std::string label = c.name + (piped ? ", piped" : ", named");
            writeFile(path("out.tally"), kExisting);
            ToolResult result;
            if (piped) {
                result = runToolWithInput({"--in", input, "--out", "out.tally"}, dir_, [&](int fd) {
                    writeAll(fd, c.compressed.data(), c.compressed.size());
                });
            } else {
                writeFile(path(input), c.compressed);
                result = runTool({"--in", input, "--out", "out.tally"}, dir_);
            }
            EXPECT_EQ(result.standardError, "") << label;
            if (c.report) {
                EXPECT_EQ(result.exitStatus, 0) << label;
                EXPECT_EQ(result.standardOutput, "") << label;
                EXPECT_EQ(readFile(path("out.tally")), *c.report) << label;
            } else {
                EXPECT_EQ(result.exitStatus, 1) << label;
                EXPECT_EQ(result.standardOutput, "Can't read input FASTA file \"" + input + "\"\n")
                    << label;
                EXPECT_EQ(readFile(path("out.tally")), kExisting) << label;
            }
        }
    }
}

struct LookAlike {
    const char* name;
    std::string input;
};

TEST_F(CompressedInput, InputThatOnlyLooksCompressedIsCountedAsRaw) {
    const LookAlike cases[] = {
        {"1F alone", "\x1F"},
        {"1F then FASTA", "\x1F>s\nACGT\n"},
        {"gzip magic with method 7", "\x1F\x8B\x07>s\nACGT\n"},
        {"BZh9 followed by text", "BZh9>s\nACGT\nBZh91AY&SY\n"},
        {"bzip2 signature one byte wrong", "BZh91AY&SX>s\nAC\n"},
        {"zstd magic with FC", "\x28\xB5\x2F\xFC>s\nACGT\n"},
        {"28 B5 alone", "\x28\xB5"},
        {"xz magic with 01", "\xFD\x37\x7A\x58\x5A\x01>s\nAC\n"},
        {"a signature after the first byte", ">s\n\x1F\x8B\x08\x00ACGT\n"},
    };
    for (const LookAlike& c : cases) {
        writeFile(path("in.fa"), c.input);
        const ToolResult result = runTool({"--in", "in.fa", "--out", "out.tally"}, dir_);
        EXPECT_EQ(result.exitStatus, 0) << c.name;
        EXPECT_EQ(result.standardOutput, "") << c.name;
        EXPECT_EQ(readFile(path("out.tally")), referenceReport(c.input)) << c.name;
    }
}

void appendLittleEndian(std::string& bytes, std::uint64_t value, int size) {
    for (int k = 0; k < size; ++k) {
        bytes += static_cast<char>((value >> (8 * k)) & 0xFF);
    }
}

// One stored (uncompressed) deflate block: the compressed stream is as long as the decoded one.
std::string storedBlock(const std::string& data, bool last) {
    std::string block(1, last ? '\x01' : '\x00');
    appendLittleEndian(block, data.size(), 2);
    appendLittleEndian(block, ~data.size() & 0xFFFF, 2);
    return block + data;
}

// A single gzip member past 4 GiB both compressed and decoded, so that every offset, the
// decoder's own counters and the trailer's length (kept modulo 2^32) wrap on the way.
TEST_F(CompressedInput, StreamPastFourGibibytesThroughAPipe) {
    const std::string header = ">chrBig\n";
    std::string line;
    for (int k = 0; k < 15; ++k) {
        line += "ACGT";
    }
    line += '\n';
    std::string lines;  // as many lines as a stored block holds
    while (lines.size() + line.size() <= 65535) {
        lines += line;
    }
    const std::uint64_t repeats = ((std::uint64_t{1} << 32) + (1 << 20)) / lines.size() + 1;
    const std::string body = storedBlock(lines, false);
    const auto lineCrc =
        crc32(0, reinterpret_cast<const Bytef*>(lines.data()), static_cast<uInt>(lines.size()));
    const ToolResult result =
        runToolWithInput({"--in", "/dev/stdin", "--out", "out.tally"}, dir_, [&](int fd) {
            std::string start = std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10);
            start += storedBlock(header, false);
            if (!writeAll(fd, start.data(), start.size())) {
                return;
            }
            uLong crc = crc32(0, reinterpret_cast<const Bytef*>(header.data()),
                              static_cast<uInt>(header.size()));
            for (std::uint64_t k = 0; k < repeats; ++k) {
                if (!writeAll(fd, body.data(), body.size())) {
                    return;
                }
                crc = crc32_combine(crc, lineCrc, static_cast<z_off_t>(lines.size()));
            }
            std::string end = storedBlock("", true);
            appendLittleEndian(end, crc, 4);
            appendLittleEndian(end, header.size() + repeats * lines.size(), 4);
            writeAll(fd, end.data(), end.size());
        });
    ASSERT_EQ(result.exitStatus, 0) << result.standardOutput;
    const std::uint64_t each = repeats * (lines.size() / line.size()) * 15;
    const std::string count = std::to_string(each);
    EXPECT_GT(header.size() + repeats * lines.size(), std::uint64_t{1} << 32);
    EXPECT_EQ(readFile(path("out.tally")),
              "> 1\nA " + count + "\nC " + count + "\nG " + count + "\nT " + count + "\n");
}

}  // namespace
