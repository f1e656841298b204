// Shows that the scan looks at every byte of any input a bounded number of times: for shapes of
// input that a scanner could be slow on, the bytes that its searches and passes look at, as the
// scan counts them in this build, stay within a few times the input's length. A scan that
// searched on past the first line end of a header, as one once did, looks at the rest of its
// 1 MiB stretch once per header, and fails here by orders of magnitude; its time is not measured.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kernel_fixture.h"
#include "scan/reference_scan.h"
#include "scan/scan_block.h"
#include "scan/scan_work.h"
#include "scan_inputs.h"
#include "tally_difference.h"

namespace zendrel {

namespace {

// Long enough for several 1 MiB stretches, short enough for a quick test.
constexpr std::size_t kShapeBytes = std::size_t{3} << 20;

// The most bytes looked at per input byte: the pass that marks the sequence, up to two counting
// passes and a second look at a round, the tables' passes, and the portable search's word of
// eight bytes read for a header of none; with room to spare, but far below what searching past
// a line end costs.
constexpr std::uint64_t kMaxWorkPerByte = 8;

// Per call of the scan, whatever its length: the choice of hot symbols reads the counters.
constexpr std::uint64_t kMaxWorkPerCall = std::uint64_t{16} << 10;

std::string repeated(const std::string& unit, std::size_t size) {
    std::string text;
    while (text.size() < size) {
        text += unit;
    }
    return text;
}

struct Shape {
    const char* name;
    std::function<std::string(std::mt19937_64&)> make;
};

std::string recordsOfOneByteHeaders(std::mt19937_64& random) {
    std::string text;
    while (text.size() < kShapeBytes) {
        text += ">x\n";
        for (int i = 0; i < 60; ++i) {
            text += "ACGT"[random() % 4];
        }
        text += '\n';
    }
    return text;
}

std::string hugeHeaders(std::mt19937_64& random) {
    std::string text;
    while (text.size() < kShapeBytes) {
        text += '>';
        for (std::size_t n = (std::size_t{1} << 20) + random() % (std::size_t{1} << 19); n > 0;
             --n) {
            text += static_cast<char>(' ' + random() % 95);
        }
        text += "\nACGTACGT\n";
    }
    return text;
}

std::string randomBytes(std::mt19937_64& random) {
    std::string text(kShapeBytes, '\0');
    for (auto& byte : text) {
        byte = static_cast<char>(random() % 256);
    }
    return text;
}

std::string byteCycle(std::mt19937_64&) {
    std::string cycle(256, '\0');
    for (unsigned value = 0; value < 256; ++value) {
        cycle[value] = static_cast<char>(value);
    }
    return repeated(cycle, kShapeBytes);
}

std::string oneByteLines(std::mt19937_64& random) {
    std::string text = ">s\n";
    while (text.size() < kShapeBytes) {
        text += "ACGT"[random() % 4];
        text += '\n';
    }
    return text;
}

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> all = {
        {"lone CR line ends", [](std::mt19937_64&) { return repeated(">\rA\r", kShapeBytes); }},
        {"CR LF line ends", [](std::mt19937_64&) { return repeated(">\r\nA\r\n", kShapeBytes); }},
        {"a record every 2 bytes", [](std::mt19937_64&) { return repeated(">\n", kShapeBytes); }},
        {"a '>' every 2 bytes of a header",
         [](std::mt19937_64&) { return repeated(">A", kShapeBytes); }},
        {"headers of 1 byte", recordsOfOneByteHeaders},
        {"headers of 1 MiB and more", hugeHeaders},
        {"a header with no line end",
         [](std::mt19937_64&) { return std::string(">").append(kShapeBytes, 'h'); }},
        {"a preamble with no '>'",
         [](std::mt19937_64&) { return repeated("no record here\n", kShapeBytes) + ">r\nA"; }},
        {"random bytes", randomBytes},
        {"all 256 byte values cycling", byteCycle},
        {"one symbol repeated",
         [](std::mt19937_64&) { return ">s\n" + std::string(kShapeBytes, 'A'); }},
        {"sequence lines of 1 byte", oneByteLines},
        {"an alphabet that keeps changing",
         [](std::mt19937_64& random) { return changingAlphabetInput(random, kShapeBytes); }},
        {"FASTA-like", [](std::mt19937_64& random) { return fastaLikeInput(random, kShapeBytes); }},
    };
    return all;
}

struct WorkDone {
    std::uint64_t work;
    std::size_t calls;
};

// Scans `input` in blocks of `blockSize` bytes, checks the tally against the reference, and
// returns the work counted.
WorkDone scanCountingWork(const std::string& input, std::size_t blockSize) {
    SymbolTally tally;
    ScanState state = ScanState::Preamble;
    AlphabetHint hint;
    scanWork = 0;
    std::size_t calls = 0;
    for (std::size_t from = 0; from < input.size(); from += blockSize, ++calls) {
        state = scanBlock(bytesOf(input) + from, std::min(blockSize, input.size() - from), state,
                          tally, hint);
    }
    const WorkDone done{scanWork, calls};
    SymbolTally expected;
    referenceScan(bytesOf(input), input.size(), ScanState::Preamble, expected);
    EXPECT_EQ(describeDifference(tally, expected), "");
    return done;
}

class ScanWork : public EveryKernel {};

TEST_P(ScanWork, StaysWithinAFewLooksAtEachByteForEveryShape) {
    std::mt19937_64 random(31);
    for (const Shape& shape : shapes()) {
        const std::string input = shape.make(random);
        // Small blocks, as a pipe may give them, and the reads of a file. A scan that is slow on
        // a shape is slow in every block, and small ones make it fail soonest.
        for (std::size_t blockSize :
             {std::size_t{4096}, std::size_t{65536} + 13, std::size_t{1} << 20}) {
            const WorkDone done = scanCountingWork(input, blockSize);
            const std::uint64_t limit =
                kMaxWorkPerByte * input.size() + kMaxWorkPerCall * done.calls;
            ASSERT_LE(done.work, limit)
                << shape.name << ", blocks of " << blockSize << ": "
                << static_cast<double>(done.work) / static_cast<double>(input.size())
                << " bytes looked at per input byte";
        }
    }
}

INSTANTIATE_FOR_EVERY_KERNEL_SET(ScanWork);

}  // namespace

}  // namespace zendrel
