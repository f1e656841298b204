// Shows that the library's interface keeps its contract, through the shared library and its one
// public header: a scanner gives the whole input's tally for every split; a file, a stream and
// bytes in memory give the tool's counts and add them to the caller's tally only when read
// whole; every failure says what failed, with the system's error; separate scanners and reads
// on separate threads keep apart; and tallysets written read back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zendrel/tally.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "scan/reference_scan.h"

namespace {

using zendrel::Format;
using zendrel::Result;
using zendrel::Status;
using zendrel::Tally;

// The byte-at-a-time reference's tally of `input`, in the interface's terms.
Tally referenceTally(const std::string& input) {
    // The reference is run over the whole input in one call, starting in the Preamble state, so
    // its answer cannot depend on how a test cuts the same input into pieces.
    zendrel::SymbolTally counted;
    zendrel::referenceScan(reinterpret_cast<const unsigned char*>(input.data()), input.size(),
                           zendrel::ScanState::Preamble, counted);
    Tally tally;
    for (std::size_t symbol = 0; symbol < tally.counts.size(); ++symbol) {
        // The reference keeps the number of records in the slot for '>', while the interface has a
        // field of its own for it and leaves counts['>'] at zero. Without this the comparison in
        // same() would fail for every input that has a record.
        tally.counts[symbol] = symbol == '>' ? 0 : counted.counts[symbol];
    }
    tally.records = counted.counts['>'];
    return tally;
}

// Reads the bytes as they are, NULs and line ends included. A file that cannot be opened gives an
// empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& content) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement; the
    // file is complete when the function returns and may be read or compressed at once.
    std::ofstream(path, std::ios::binary) << content;
}

// A test in a new empty directory of its own, removed afterwards. (The suite's own helpers
// reach into the library's internals, which the shared library does not show.)
class Interface : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zendrel-api-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable string, and `pattern` holds
        // the real name afterwards. Failure is fatal here and keeps the test body from running
        // with an empty dir_, with which path("in.fa") would be "/in.fa".
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
    }
    std::string path(const std::string& name) const {
        return dir_ + "/" + name;
    }
    std::string dir_;
};

// Runs `tool -c` with `in` as its input and `out` as its output; whether it succeeded.
bool compressFile(const char* tool, const std::string& in, const std::string& out) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // These opens are carried out in the child, so the test's own standard input and output stay
    // as they are. O_TRUNC lets one output path be used again for the next tool without old bytes
    // at its end.
    posix_spawn_file_actions_addopen(&files, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // argv takes pointers to writable characters and must end in a null pointer; the two strings
    // own that storage until the child has been started.
    std::string name = tool;
    std::string option = "-c";
    char* argv[] = {name.data(), option.data(), nullptr};
    pid_t child = 0;
    const bool started = posix_spawnp(&child, tool, &files, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&files);
    int status = 0;
    // The child is waited for only if it was started. A tool that cannot be run, is killed by a
    // signal or exits with a nonzero code gives false.
    return started && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

bool same(const Tally& a, const Tally& b) {
    return a.counts == b.counts && a.records == b.records;
}

std::string describe(const Result& result) {
    char text[128];
    // The returned text is turned into a std::string while the buffer is still alive.
    return zendrel::describeResult(result, text, sizeof text);
}

Tally tallyOfBytes(const std::string& input) {
    Tally tally;
    EXPECT_EQ(zendrel::tallyBytes(input.data(), input.size(), tally).status, Status::Ok);
    return tally;
}

// Feeds one scanner the pieces between the cuts and then the rest. Cuts are offsets into the
// input, not lengths, and must be in ascending order and at most input.size(), since `cut - at` is
// unsigned. Equal cuts, or one at either end, make an empty piece: {0, 5} feeds 0 bytes, then 5,
// then the rest.
Tally scanInPieces(const std::string& input, const std::vector<std::size_t>& cuts) {
    zendrel::Scanner* scanner = zendrel::newScanner();
    EXPECT_NE(scanner, nullptr);
    std::size_t at = 0;
    for (const std::size_t cut : cuts) {
        zendrel::feedScanner(*scanner, input.data() + at, cut - at);
        at = cut;
    }
    zendrel::feedScanner(*scanner, input.data() + at, input.size() - at);
    // The tally is taken by value before the scanner is deleted.
    const Tally tally = zendrel::scannerTally(*scanner);
    zendrel::deleteScanner(scanner);
    return tally;
}

TEST(Scanner, GivesTheWholeInputsTallyForEverySplit) {
    // The length is given because the input holds a NUL, at which a plain literal would end. Of
    // its six '>' only five count as records.
    const std::string input("pre>amble\n>h1 x>y\r\nACGT\r\nac-N\0\t\n>\n>h3\rTT\n>h4", 44);
    const Tally whole = referenceTally(input);
    EXPECT_EQ(whole.records, 5u);
    EXPECT_EQ(whole.counts['\0'], 1u);
    EXPECT_TRUE(same(tallyOfBytes(input), whole));
    for (std::size_t first = 0; first <= input.size(); ++first) {
        // `second` starts at `first`, so that cuts stay in order and empty pieces are covered too:
        // 45 offsets give 45 * 46 / 2 = 1035 splits.
        for (std::size_t second = first; second <= input.size(); ++second) {
            ASSERT_TRUE(same(scanInPieces(input, {first, second}), whole))
                << "cut at " << first << " and " << second;
        }
    }
}

TEST(Scanner, GivesTheReferencesTallyForRandomInputsInRandomPieces) {
    // The fixed seed, with plain remainders in place of library distributions, gives the same
    // inputs on every run.
    std::mt19937_64 random(25);
    const char alphabet[] = ">\r\nACGTacgtN-*\t \xE9";
    for (int round = 0; round < 40; ++round) {
        std::string input(1 + random() % 300000, ' ');
        for (char& byte : input) {
            // The 1 taken off leaves out the literal's closing NUL, so the 17 listed bytes are
            // equally likely to within rounding, and line ends and '>' are frequent.
            byte = alphabet[random() % (sizeof alphabet - 1)];
        }
        std::vector<std::size_t> cuts;
        // Pieces after the first are 1 to 70000 bytes long. An input shorter than the first cut
        // gets no cuts and is fed whole.
        for (std::size_t at = random() % 70000; at < input.size(); at += 1 + random() % 70000) {
            cuts.push_back(at);
        }
        EXPECT_TRUE(same(scanInPieces(input, cuts), referenceTally(input))) << "round " << round;
    }
}

TEST_F(Interface, FileStreamAndBytesAddTheirCountsToTheCallersTally) {
    const std::string input = ">s1\nACGT\n>s2\nac\n";
    writeFile(path("in.fa"), input);
    Tally sum;
    // Starting from nonzero counts tells adding from overwriting.
    sum.counts['A'] = 10;
    sum.records = 3;
    ASSERT_EQ(zendrel::tallyFile(path("in.fa").c_str(), sum).status, Status::Ok);
    std::FILE* stream = std::fopen(path("in.fa").c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    const Result read = zendrel::tallyStream(stream, sum);
    // The stream still belongs to the caller after tallyStream, and is closed before the check so
    // that a failed read does not leave it open.
    std::fclose(stream);
    ASSERT_EQ(read.status, Status::Ok);
    ASSERT_EQ(zendrel::tallyBytes(input.data(), input.size(), sum).status, Status::Ok);
    // Three reads of two records each on top of 3 make 9. Each read adds one 'A', as 'a' is
    // counted apart, and four newlines, so those that end header lines count as well.
    EXPECT_EQ(sum.records, 3u + 3 * 2);
    EXPECT_EQ(sum.counts['A'], 10u + 3 * 1);
    EXPECT_EQ(sum.counts['\n'], 3u * 4);
    EXPECT_EQ(sum.counts['>'], 0u);
}

TEST_F(Interface, CompressedInputIsDecodedAndItsFormatTold) {
    const std::string input = ">s\nACGTN\r\n";
    writeFile(path("in.fa"), input);
    const std::pair<const char*, Format> formats[] = {{"gzip", Format::Gzip},
                                                      {"zstd", Format::Zstd},
                                                      {"xz", Format::Xz},
                                                      {"bzip2", Format::Bzip2}};
    for (const auto& [tool, format] : formats) {
        // Every tool writes to the same in.z, so the file's name cannot give the format away.
        ASSERT_TRUE(compressFile(tool, path("in.fa"), path("in.z"))) << tool;
        Tally tally;
        const Result result = zendrel::tallyFile(path("in.z").c_str(), tally);
        EXPECT_EQ(result.status, Status::Ok) << tool;
        EXPECT_EQ(result.format, format) << tool;
        EXPECT_EQ(std::string(zendrel::formatName(result.format)), tool);
        EXPECT_TRUE(same(tally, referenceTally(input))) << tool;
        const std::string bytes = readFile(path("in.z"));
        EXPECT_TRUE(same(tallyOfBytes(bytes), tally)) << tool;
    }
}

TEST_F(Interface, EveryFailureSaysWhatFailedAndLeavesTheTallyAlone) {
    writeFile(path("in.fa"), ">s\nACGT\n");
    ASSERT_TRUE(compressFile("gzip", path("in.fa"), path("in.gz")));
    std::string gzip = readFile(path("in.gz"));
    // A gzip stream ends in an 8-byte trailer, so cutting 3 bytes leaves the compressed data
    // whole. The damage shows only after all of it could be decoded, the hardest case for leaving
    // the tally alone.
    writeFile(path("cut.gz"), gzip.substr(0, gzip.size() - 3));

    struct Case {
        const char* name;
        std::string path;
        Status status;
        int error;
        Format format;
        const char* text;
    };
    // A directory can be opened for reading and fails only at the read, hence ReadError and not
    // CannotOpen. Damage is no system error, so its error is 0.
    const Case cases[] = {
        {"no such file", path("absent.fa"), Status::CannotOpen, ENOENT, Format::Raw,
         "cannot open: No such file or directory"},
        {"a directory", dir_, Status::ReadError, EISDIR, Format::Raw,
         "cannot read: Is a directory"},
        {"gzip cut short", path("cut.gz"), Status::Damaged, 0, Format::Gzip, "damaged gzip stream"},
    };
    for (const Case& c : cases) {
        Tally tally;
        // With 7 in place beforehand, a tally that was reset would show as well as one that was
        // added to.
        tally.counts['A'] = 7;
        const Result result = zendrel::tallyFile(c.path.c_str(), tally);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
        EXPECT_EQ(result.format, c.format) << c.name;
        EXPECT_EQ(describe(result), c.text) << c.name;
        Tally untouched;
        untouched.counts['A'] = 7;
        EXPECT_TRUE(same(tally, untouched)) << c.name;
    }
    Tally tally;
    EXPECT_EQ(zendrel::tallyBytes(gzip.data(), gzip.size() - 3, tally).status, Status::Damaged);
}

TEST_F(Interface, ReadsAndScannersOnSeparateThreadsKeepApart) {
    constexpr int kThreads = 8;
    std::vector<std::string> inputs;
    for (int t = 0; t < kThreads; ++t) {
        std::string input;
        for (int k = 0; k < 20000 * (t + 1); ++k) {
            // The step t + 3 runs from 3 to 10, never a multiple of 11, so each thread goes
            // through all eleven characters in an order of its own. Lengths differ too, so a
            // mix-up between threads would change the counts.
            input += k % 61 == 0 ? ">r\n" : std::string(1, "ACGTacgtN-\n"[(k * (t + 3)) % 11]);
        }
        inputs.push_back(input);
        writeFile(path("in" + std::to_string(t) + ".fa"), input);
    }
    std::vector<int> faults(kThreads, 0);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] {
            const auto index = static_cast<std::size_t>(t);
            const Tally expected = referenceTally(inputs[index]);
            for (int round = 0; round < 5; ++round) {
                Tally tally;
                const std::string name = path("in" + std::to_string(t) + ".fa");
                if (zendrel::tallyFile(name.c_str(), tally).status != Status::Ok ||
                    !same(tally, expected)) {
                    // Each thread writes only its own element, so no lock is needed; the elements
                    // are read after the joins.
                    ++faults[index];
                }
                const std::size_t size = inputs[index].size();
                if (!same(scanInPieces(inputs[index], {size / 7, size / 2, size - 1}), expected)) {
                    ++faults[index];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(faults[static_cast<std::size_t>(t)], 0) << "thread " << t;
    }
}

TEST_F(Interface, TallysetsWrittenReadBackAndFailuresSayWhy) {
    Tally tally;
    tally.counts[' '] = 7;
    // The largest 64-bit count must survive being written and read back; it is added to a zero, so
    // it does not overflow.
    tally.counts['A'] = ~std::uint64_t{0};
    tally.counts['\n'] = 4;  // never written
    tally.counts[0xE9] = 3;
    tally.records = 2;
    ASSERT_EQ(zendrel::writeTallysetFile(path("t.tally").c_str(), tally).status, Status::Ok);
    // Lines go in order of byte value, with '>' standing for the records and zero counts left out.
    // The first line is the symbol space, a separating space and 7.
    EXPECT_EQ(readFile(path("t.tally")), "  7\n> 2\nA 18446744073709551615\n\xE9 3\n");
    Tally read;
    // The file has no line for 'C', so this count must come through the read unchanged.
    read.counts['C'] = 1;
    ASSERT_EQ(zendrel::readTallysetFile(path("t.tally").c_str(), read).status, Status::Ok);
    Tally expected = tally;
    expected.counts['\n'] = 0;
    expected.counts['C'] = 1;
    EXPECT_TRUE(same(read, expected));

    writeFile(path("bad.tally"), "> 1\nA 2\nA 3\n");
    Tally untouched;
    const Result bad = zendrel::readTallysetFile(path("bad.tally").c_str(), untouched);
    EXPECT_EQ(bad.status, Status::Malformed);
    EXPECT_EQ(bad.line, 3u);
    EXPECT_EQ(describe(bad), "not a tallyset file: line 3");
    EXPECT_TRUE(same(untouched, Tally{}));

    const Result create =
        zendrel::writeTallysetFile(path("no such directory/t.tally").c_str(), tally);
    EXPECT_EQ(create.status, Status::CannotCreate);
    EXPECT_EQ(create.error, ENOENT);
    // /dev/full opens normally but fails writes with ENOSPC, which tells WriteError from
    // CannotCreate. Where the device does not exist, this part is passed over.
    if (access("/dev/full", W_OK) == 0) {
        const Result full = zendrel::writeTallysetFile("/dev/full", tally);
        EXPECT_EQ(full.status, Status::WriteError);
        EXPECT_EQ(full.error, ENOSPC);
        EXPECT_EQ(describe(full), "cannot write: No space left on device");
    }
}

}  // namespace
