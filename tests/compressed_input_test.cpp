// Shows that zendrel counts a compressed file, named or piped, exactly as it counts the FASTA
// inside it; that it refuses a damaged stream with the read message before it touches the
// output; and that input which merely looks like a signature is counted as raw bytes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "compressed_fixtures.h"
#include "file_helpers.h"
#include "run_tool.h"

namespace {

const std::string kExisting = "keep me\n";

class CompressedInput : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = makeTempDir();
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
    }
    std::string path(const std::string& name) const {
        return dir_ + "/" + name;
    }
    std::string dir_;
};

TEST_F(CompressedInput, NamedFileIsCountedAsTheFastaInside) {
    for (const ValidFixture& fixture : validFixtures()) {
        writeFile(path("in"), fixture.compressed);
        const ToolResult result = runTool({"--in", "in", "--out", "out.tally"}, dir_);
        EXPECT_EQ(result.exitStatus, 0) << fixture.name;
        EXPECT_EQ(result.standardOutput, "") << fixture.name;
        EXPECT_EQ(readFile(path("out.tally")), referenceReport(fixture.decoded)) << fixture.name;
    }
}

TEST_F(CompressedInput, PipedStreamIsCountedAsTheFastaInside) {
    for (const ValidFixture& fixture : validFixtures()) {
        const ToolResult result = runToolWithInput(
            {"--in", "/dev/stdin", "--out", "out.tally"}, dir_,
            [&](int fd) { writeAll(fd, fixture.compressed.data(), fixture.compressed.size()); });
        EXPECT_EQ(result.exitStatus, 0) << fixture.name;
        EXPECT_EQ(result.standardOutput, "") << fixture.name;
        EXPECT_EQ(readFile(path("out.tally")), referenceReport(fixture.decoded)) << fixture.name;
    }
}

TEST_F(CompressedInput, DamagedStreamIsRefusedAndOutputLeftAlone) {
    for (const DamagedFixture& fixture : damagedFixtures()) {
        writeFile(path("in.gz"), fixture.compressed);
        writeFile(path("out.tally"), kExisting);
        const ToolResult result = runTool({"--in", "in.gz", "--out", "out.tally"}, dir_);
        EXPECT_EQ(result.exitStatus, 1) << fixture.name;
        EXPECT_EQ(result.standardOutput, "Can't read input FASTA file \"in.gz\"\n") << fixture.name;
        EXPECT_EQ(result.standardError, "") << fixture.name;
        EXPECT_EQ(readFile(path("out.tally")), kExisting) << fixture.name;
    }
}

TEST_F(CompressedInput, DamagedPipedStreamIsRefused) {
    for (const DamagedFixture& fixture : damagedFixtures()) {
        writeFile(path("out.tally"), kExisting);
        const ToolResult result = runToolWithInput(
            {"--in", "/dev/stdin", "--out", "out.tally"}, dir_,
            [&](int fd) { writeAll(fd, fixture.compressed.data(), fixture.compressed.size()); });
        EXPECT_EQ(result.exitStatus, 1) << fixture.name;
        EXPECT_EQ(result.standardOutput, "Can't read input FASTA file \"/dev/stdin\"\n")
            << fixture.name;
        EXPECT_EQ(readFile(path("out.tally")), kExisting) << fixture.name;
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

}  // namespace
