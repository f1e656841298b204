// Shows that zendrel gives the right tally, or the right message and status, on the inputs and
// outputs that go wrong in practice, and that a failed or killed run leaves the files alone.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "file_helpers.h"
#include "run_tool.h"
#include "temp_dir_test.h"

namespace {

#if defined(ZENDREL_SANITIZED)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#if defined(ZENDREL_EMULATED)
constexpr bool kEmulated = true;
#else
constexpr bool kEmulated = false;
#endif

const std::string kInput = ">s1 first record\nACGT\nac\n>s2\nNN-\n";
const std::string kInputReport = "- 1\n> 2\nA 1\nC 1\nG 1\nN 2\nT 1\na 1\nc 1\n";

// Writes `input` in pieces of `piece` bytes, as a slow producer would.
void writeInPieces(int fd, const std::string& input, std::size_t piece) {
    for (std::size_t at = 0; at < input.size(); at += piece) {
        if (!writeAll(fd, input.data() + at, std::min(piece, input.size() - at))) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Writes a file of `size` bytes: a '>' and then `filler` bytes, without holding it in memory.
void writeHeaderOnlyFile(const std::string& path, std::size_t size, char filler) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputc('>', file);
    const std::string chunk(1 << 20, filler);
    for (std::size_t left = size - 1; left > 0;) {
        const std::size_t n = std::min(left, chunk.size());
        std::fwrite(chunk.data(), 1, n, file);
        left -= n;
    }
    ASSERT_EQ(std::fclose(file), 0);
}

using Faults = TempDirTest;

TEST_F(Faults, FifoFedByAWriterIsReadToItsEnd) {
    ASSERT_EQ(mkfifo(path("in.fifo").c_str(), 0600), 0);
    std::thread writer([&] {
        const int fd = open(path("in.fifo").c_str(), O_WRONLY);
        writeInPieces(fd, kInput, 5);
        close(fd);
    });
    const ToolResult result = runTool({"--in", "in.fifo", "--out", "out.tally"}, dir_);
    writer.join();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(readFile(path("out.tally")), kInputReport);
}

TEST_F(Faults, StandardInputFedByAPipeIsReadToItsEnd) {
    const ToolResult result = runToolWithInput({"--in", "/dev/stdin", "--out", "out.tally"}, dir_,
                                               [](int fd) { writeInPieces(fd, kInput, 3); });
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(readFile(path("out.tally")), kInputReport);
}

TEST_F(Faults, RandomBinaryBytesAreCountedLikeAnyOthers) {
    std::mt19937_64 random(5);
    std::string input(3 << 20, '\0');
    for (auto& byte : input) {
        byte = static_cast<char>(random() % 256);
    }
    writeFile(path("random.bin"), input);
    const ToolResult result = runTool({"--in", "random.bin", "--out", "out.tally"}, dir_);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput, "");
    const std::string expected = referenceReport(input);
    ASSERT_GT(expected.size(), 1000u);  // the input does hold records
    EXPECT_EQ(readFile(path("out.tally")), expected);
}

TEST_F(Faults, HeaderOfHundredMegabytesWithoutLineEndTakesConstantMemory) {
    writeHeaderOnlyFile(path("header.fa"), 100'000'000, 'h');
    writeHeaderOnlyFile(path("small.fa"), 2'000'000, 'h');
    // Several runs of each, taken in turn: one run's peak moves by up to 500 KiB on the same
    // input, with where the loader places the libraries. The 100 MB input's least peak is held
    // against the 2 MB input's greatest, which that noise cannot push apart, while a buffer
    // that grew with the line would add a hundred times more.
    constexpr int kRuns = 5;
    long least = 0;
    long greatest = 0;
    std::string samples[2];
    const char* inputs[2] = {"small.fa", "header.fa"};
    for (int run = 0; run < kRuns; ++run) {
        for (int k = 0; k < 2; ++k) {
            RunningTool tool =
                startTool({"peak.txt", ZENDREL_BINARY, "--in", inputs[k], "--out", "out.tally"},
                          dir_, -1, PEAK_RSS_BINARY);
            const ToolResult result = finishTool(tool);
            ASSERT_EQ(result.exitStatus, 0) << inputs[k] << result.standardOutput;
            EXPECT_EQ(readFile(path("out.tally")), "> 1\n") << inputs[k];
            const long peak = std::stol(readFile(path("peak.txt")).value_or("0"));
            if (k == 1) {
                least = run == 0 ? peak : std::min(least, peak);
            } else {
                greatest = std::max(greatest, peak);
            }
            samples[k] += ' ';
            samples[k] += std::to_string(peak);
        }
    }
    if (kSanitized) {
        GTEST_SKIP() << "sanitizers add memory of their own; the tallies were checked";
    }
    if (kEmulated) {
        GTEST_SKIP()
            << "under an emulator the peak is the emulator's own; the tallies were checked";
    }
    // The buffer and the tally, nothing that grows with a line: 4 MiB at most, and the same
    // (within page noise) for 100 MB as for 2 MB.
    EXPECT_LE(least, 4096) << "KiB, of" << samples[1];
    EXPECT_LE(least, greatest + 256)
        << "KiB for 100 MB (" << samples[1] << ") against 2 MB (" << samples[0] << ")";
}

// Whether process `pid` has a file open whose path ends in `name`.
bool hasOpen(pid_t pid, const std::string& name) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.size() >= name.size() &&
            target.compare(target.size() - name.size(), name.size(), name) == 0) {
            return true;
        }
    }
    return false;
}

TEST_F(Faults, KilledWhileScanningLeavesExistingOutputAsItWas) {
    const std::string existing = "> 9\nA 41\n";
    writeFile(path("existing.tally"), existing);
    ASSERT_EQ(mkfifo(path("in.fifo").c_str(), 0600), 0);
    RunningTool tool = startTool({"--in", "in.fifo", "--out", "existing.tally"}, dir_);
    const int fd = open(path("in.fifo").c_str(), O_WRONLY);  // waits for the tool to open it
    ASSERT_GE(fd, 0);
    // Several blocks of sequence, and the input still open: the tool is mid-scan.
    const std::string block = ">r\n" + std::string(3 << 20, 'A');
    ASSERT_TRUE(writeAll(fd, block.data(), block.size()));
    EXPECT_TRUE(hasOpen(tool.pid, "in.fifo"));
    EXPECT_FALSE(hasOpen(tool.pid, "existing.tally"))
        << "the output is opened before the input has been read to its end";
    kill(tool.pid, SIGKILL);
    const ToolResult result = finishTool(tool);
    close(fd);
    EXPECT_EQ(result.signal, SIGKILL);
    EXPECT_EQ(readFile(path("existing.tally")), existing);
}

TEST_F(Faults, CountPastThirtyTwoBitsThroughAPipe) {
    const std::uint64_t bases = (std::uint64_t{1} << 32) + 7;
    const ToolResult result =
        runToolWithInput({"--in", "/dev/stdin", "--out", "out.tally"}, dir_, [&](int fd) {
            const std::string header = ">chrBig\n";
            writeAll(fd, header.data(), header.size());
            const std::string chunk(1 << 20, 'A');
            for (std::uint64_t left = bases; left > 0;) {
                const auto n =
                    static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
                if (!writeAll(fd, chunk.data(), n)) {
                    return;
                }
                left -= n;
            }
        });
    EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
    EXPECT_EQ(readFile(path("out.tally")), "> 1\nA 4294967303\n");
}

TEST_F(Faults, UnreadableInputIsReportedAndLeavesOutputAlone) {
    writeFile(path("secret.fa"), kInput);
    writeFile(path("existing.tally"), "keep\n");
    ASSERT_EQ(chmod(path("secret.fa").c_str(), 0), 0);
    ToolResult result;
    if (geteuid() != 0) {
        result = runTool({"--in", "secret.fa", "--out", "existing.tally"}, dir_);
    } else {
        // Root reads anything: run the tool as an unprivileged user instead.
        const char* setpriv = "/usr/bin/setpriv";
        if (access(setpriv, X_OK) != 0) {
            GTEST_SKIP() << "running as root and no setpriv to drop to an unprivileged user";
        }
        ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
        RunningTool tool =
            startTool({"--reuid=nobody", "--regid=nogroup", "--clear-groups", ZENDREL_BINARY,
                       "--in", "secret.fa", "--out", "existing.tally"},
                      dir_, -1, setpriv);
        result = finishTool(tool);
    }
    EXPECT_EQ(result.standardOutput, "Can't open input FASTA file \"secret.fa\"\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(readFile(path("existing.tally")), "keep\n");
}

}  // namespace
