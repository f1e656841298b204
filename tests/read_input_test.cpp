// Shows that the read path hands on the bytes an input holds, decoded where it is compressed,
// in whole blocks; that it says what failed (the system's error of a failed read, the format
// of a damaged stream, memory it could not have); and that inputs read on several threads at
// once each give their own bytes, since every read owns its buffers and decoder.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "compressed_fixtures.h"
#include "decode/read_input.h"
#include "file_helpers.h"

namespace zendrel {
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

struct Received {
    std::string bytes;
    std::vector<std::size_t> blocks;  // the size of each block, in order

    void operator()(const unsigned char* data, std::size_t size) {
        bytes.append(reinterpret_cast<const char*>(data), size);
        blocks.push_back(size);
    }
};

ReadResult readFromStream(std::FILE* stream, Received& received) {
    const ReadResult result = readInput(stream, blockSinkOf(received));
    std::fclose(stream);
    return result;
}

ReadResult readBytes(const std::string& bytes, Received& received) {
    std::FILE* stream = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    if (stream == nullptr) {
        ADD_FAILURE() << "no stream over " << bytes.size() << " bytes";
        return {ReadFailure::ReadError, InputFormat::Raw, errno};
    }
    return readFromStream(stream, received);
}

// Every block the sink had but the last is a whole one of `size` bytes.
bool blocksAreWhole(const std::vector<std::size_t>& blocks, std::size_t size) {
    for (std::size_t k = 0; k + 1 < blocks.size(); ++k) {
        if (blocks[k] != size) {
            return false;
        }
    }
    return blocks.empty() || (blocks.back() > 0 && blocks.back() <= size);
}

// A text of several read blocks, so that blocks follow each other on both sides of a decoder.
const std::string& largeText() {
    static const std::string text = fixtureFasta(5'000'000);
    return text;
}

TEST(ReadInput, HandsOnTheBytesTheInputHoldsInWholeBlocks) {
    struct Case {
        std::string name;
        InputFormat format;
        std::string input;
        const std::string& held;
    };
    std::vector<Case> cases = {
        {"raw FASTA of several blocks", InputFormat::Raw, largeText(), largeText()},
        {"gzip of several blocks", InputFormat::Gzip, compressWith("gzip -1", largeText()),
         largeText()},
        {"xz of several blocks", InputFormat::Xz, compressWith("xz -0", largeText()), largeText()},
    };
    for (const ValidFixture& fixture : validFixtures()) {
        cases.push_back({fixture.name, fixture.format, fixture.compressed, fixture.decoded});
    }
    for (const Case& c : cases) {
        Received received;
        const ReadResult result = readBytes(c.input, received);
        EXPECT_EQ(static_cast<int>(result.failure), static_cast<int>(ReadFailure::None)) << c.name;
        EXPECT_EQ(static_cast<int>(result.format), static_cast<int>(c.format)) << c.name;
        EXPECT_TRUE(received.bytes == c.held)
            << c.name << ": " << received.bytes.size() << " bytes, " << c.held.size() << " held";
        const std::size_t block = c.format == InputFormat::Raw ? kReadBlockSize : kDecodedBlockSize;
        EXPECT_TRUE(blocksAreWhole(received.blocks, block)) << c.name;
    }
}

TEST(ReadInput, NamesTheFormatOfADamagedStream) {
    for (const DamagedFixture& fixture : damagedFixtures()) {
        Received received;
        const ReadResult result = readBytes(fixture.compressed, received);
        EXPECT_EQ(static_cast<int>(result.failure), static_cast<int>(ReadFailure::Damaged))
            << fixture.name;
        EXPECT_EQ(static_cast<int>(result.format), static_cast<int>(fixture.format))
            << fixture.name;
        EXPECT_EQ(result.error, 0) << fixture.name;
    }
}

// A stream that yields the first `failAt` bytes of `bytes` and then fails with `error`.
struct FailingSource {
    const std::string& bytes;
    std::size_t failAt;
    int error;
    std::size_t at;
};

ssize_t readFailing(void* cookie, char* into, std::size_t size) {
    auto& source = *static_cast<FailingSource*>(cookie);
    if (source.at >= source.failAt) {
        errno = source.error;
        return -1;
    }
    const std::size_t n = std::min(size, source.failAt - source.at);
    std::copy_n(source.bytes.data() + source.at, n, into);
    source.at += n;
    return static_cast<ssize_t>(n);
}

TEST(ReadInput, GivesTheSystemsErrorOfAFailedRead) {
    const std::string gzip = compressWith("gzip -1", largeText());
    ASSERT_GT(gzip.size(), kReadBlockSize + kReadBlockSize / 2);
    struct Case {
        const char* name;
        const std::string& bytes;
        std::size_t failAt;
        int error;
        InputFormat format;
    };
    const Case cases[] = {
        {"raw input, failing in its second block", largeText(), kReadBlockSize * 3 / 2, EIO,
         InputFormat::Raw},
        {"raw input, failing at once", largeText(), 0, EACCES, InputFormat::Raw},
        {"gzip, failing in its second block", gzip, kReadBlockSize * 3 / 2, ENOSPC,
         InputFormat::Gzip},
        {"gzip, failing in its first block", gzip, 100, EIO, InputFormat::Gzip},
    };
    for (const Case& c : cases) {
        FailingSource source{c.bytes, c.failAt, c.error, 0};
        cookie_io_functions_t functions{};
        functions.read = readFailing;
        std::FILE* stream = fopencookie(&source, "rb", functions);
        ASSERT_NE(stream, nullptr);
        Received received;
        const ReadResult result = readFromStream(stream, received);
        EXPECT_EQ(static_cast<int>(result.failure), static_cast<int>(ReadFailure::ReadError))
            << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
        EXPECT_EQ(static_cast<int>(result.format), static_cast<int>(c.format)) << c.name;
    }

    // A directory opens as a stream on this system, and its first read fails.
    const std::string dir = makeTempDir();
    std::FILE* stream = std::fopen(dir.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    Received received;
    const ReadResult result = readFromStream(stream, received);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(static_cast<int>(result.failure), static_cast<int>(ReadFailure::ReadError));
    EXPECT_EQ(result.error, EISDIR);
}

// The failure that a read of `bytes` gives in a child process whose address space may grow by
// `room` bytes at most; -1 when the child did not end normally.
int failureWithAddressSpaceOf(const std::string& bytes, std::size_t room) {
    const pid_t child = fork();
    if (child == 0) {
        // The first field of statm is the address space's size in pages.
        const std::string statm = readFile("/proc/self/statm").value_or("");
        const unsigned long long pages = std::strtoull(statm.c_str(), nullptr, 10);
        if (pages == 0) {
            _exit(100);
        }
        const auto size = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        const rlimit limit{size + room, size + room};
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            _exit(101);
        }
        Received received;
        _exit(static_cast<int>(readBytes(bytes, received).failure));
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST(ReadInput, SaysSoWhenTheDecoderCannotHaveItsMemory) {
    if (kSanitized) {
        GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
    }
    if (kEmulated) {
        GTEST_SKIP() << "under an emulator the address space is the emulator's own";
    }
    const std::string* zstd = nullptr;
    const std::string* xz = nullptr;
    for (const ValidFixture& fixture : validFixtures()) {
        if (fixture.name == "zstd window at the bound") {
            zstd = &fixture.compressed;
        } else if (fixture.name == "xz best") {
            xz = &fixture.compressed;
        }
    }
    ASSERT_TRUE(zstd != nullptr && xz != nullptr);
    constexpr std::size_t kRoom = std::size_t{32} << 20;
    // Room for the buffers but not for a 128 MiB window or a 64 MiB dictionary.
    EXPECT_EQ(failureWithAddressSpaceOf(*zstd, kRoom), static_cast<int>(ReadFailure::NoMemory));
    EXPECT_EQ(failureWithAddressSpaceOf(*xz, kRoom), static_cast<int>(ReadFailure::NoMemory));
    // And the same inputs with room for it, so that the limit is what made the difference.
    constexpr std::size_t kWide = std::size_t{512} << 20;
    EXPECT_EQ(failureWithAddressSpaceOf(*zstd, kWide), static_cast<int>(ReadFailure::None));
    EXPECT_EQ(failureWithAddressSpaceOf(*xz, kWide), static_cast<int>(ReadFailure::None));
}

TEST(ReadInput, InputsReadOnSeveralThreadsAtOnceGiveEachItsOwnBytes) {
    std::vector<const ValidFixture*> inputs;
    for (const ValidFixture& fixture : validFixtures()) {
        if (!fixture.decoded.empty()) {
            inputs.push_back(&fixture);
        }
    }
    const std::string raw = largeText().substr(0, 2'500'000);
    constexpr int kThreads = 8;
    constexpr std::size_t kRounds = 3;
    std::vector<std::string> faults(kThreads);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t round = 0; round < kRounds; ++round) {
                const std::size_t pick = static_cast<std::size_t>(t) * kRounds + round;
                const bool readRaw = pick % 3 == 0;
                const std::string& input = readRaw ? raw : inputs[pick % inputs.size()]->compressed;
                const std::string& held = readRaw ? raw : inputs[pick % inputs.size()]->decoded;
                Received received;
                const ReadResult result = readBytes(input, received);
                if (result.failure != ReadFailure::None || received.bytes != held) {
                    faults[static_cast<std::size_t>(t)] +=
                        readRaw ? "raw input; " : inputs[pick % inputs.size()]->name + "; ";
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(faults[static_cast<std::size_t>(t)], "") << "thread " << t;
    }
}

}  // namespace
}  // namespace zendrel
