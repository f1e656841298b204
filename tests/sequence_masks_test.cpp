// Shows that every kernel set's way of finding the sequence bytes of a window, with the loop for
// sparse headers and the one for dense ones, marks exactly the bytes that the byte-at-a-time
// state machine counts, whatever the window's length and the state it starts in, and that the
// word arithmetic they share follows the state machine bit for bit.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kernel_fixture.h"
#include "scan/sequence_masks.h"
#include "scan_inputs.h"

namespace zendrel {

namespace {

struct ExpectedMarks {
    std::vector<bool> counted;
    std::uint64_t records = 0;
    bool inHeader = false;
};

// The state machine of the scanner past the preamble, one byte at a time.
ExpectedMarks markByteByByte(const unsigned char* data, std::size_t size, bool inHeader) {
    ExpectedMarks marks;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char b = data[i];
        if (inHeader) {
            const bool lineEnd = b == '\n' || b == '\r';
            marks.counted.push_back(lineEnd);
            inHeader = !lineEnd;
        } else if (b == '>') {
            marks.counted.push_back(false);
            ++marks.records;
            inHeader = true;
        } else {
            marks.counted.push_back(true);
        }
    }
    marks.inHeader = inHeader;
    return marks;
}

// A kernel set's finder, with the loop for sparse or for dense headers.
struct Finder {
    const ScanKernels* kernels;
    bool dense;
    // Whether it says every byte is counted wherever all are: all but the portable search for
    // sparse headers, which tells only a window without any '>'.
    bool exactAllCounted() const {
        return dense || kernels != &kPortableKernels;
    }
    std::string name() const {
        return std::string(kernels->name) + (dense ? ", dense headers" : ", sparse headers");
    }
};

std::vector<Finder> finders() {
    std::vector<Finder> all;
    for (const ScanKernels* kernels : builtKernelSets()) {
        if (kernels->cpuRuns()) {
            all.push_back({kernels, false});
            all.push_back({kernels, true});
        }
    }
    return all;
}

void expectMarks(const Finder& finder, const unsigned char* data, std::size_t size, bool inHeader,
                 const std::string& label) {
    const ExpectedMarks expected = markByteByByte(data, size, inHeader);
    SequenceMasks masks;
    const bool endsInHeader = finder.kernels->findMasks(data, size, inHeader, finder.dense, masks);
    ASSERT_EQ(endsInHeader, expected.inHeader) << finder.name() << ", " << label;
    ASSERT_EQ(masks.records, expected.records) << finder.name() << ", " << label;
    bool all = true;
    for (std::size_t i = 0; i < (size + kWordBytes - 1) / kWordBytes * kWordBytes; ++i) {
        const bool marked = (masks.counted[i / kWordBytes] >> (i % kWordBytes) & 1) != 0;
        const bool wanted = i < size && expected.counted[i];
        ASSERT_EQ(marked, wanted) << finder.name() << ", " << label << ", byte " << i;
        all = all && (i >= size || wanted);
    }
    // The vector counts read no mask where every byte is said to count: a wrong yes would
    // count header text, a wrong no (which the portable finder may give) only costs time.
    if (masks.allCounted) {
        ASSERT_TRUE(all) << finder.name() << ", " << label;
    }
    if (finder.exactAllCounted()) {
        ASSERT_EQ(masks.allCounted, all) << finder.name() << ", " << label;
    }
}

TEST(SequenceMasks, MarkWhatTheStateMachineCounts) {
    std::mt19937_64 random(41);
    for (const Finder& finder : finders()) {
        for (int round = 0; round < 400; ++round) {
            // Windows of every length up to a few words and past the eight words that a finder
            // may mark at once, and whole ones.
            const std::size_t size = round % 4 == 0 ? kWindowBytes : random() % 1200;
            const std::string input = round % 2 == 0 ? stateHeavyInput(random, size)
                                                     : fastaLikeInput(random, size).substr(0, size);
            for (bool inHeader : {false, true}) {
                expectMarks(finder, bytesOf(input), input.size(), inHeader,
                            "round " + std::to_string(round) + (inHeader ? ", in header" : ""));
            }
        }
    }
}

TEST(SequenceMasks, MarkHeadersThatEndFarFromWhereTheyStart) {
    // A header that runs past many words, and past eights of them; its line end, CR or LF, at
    // every position of a word; and one that never ends.
    for (const Finder& finder : finders()) {
        for (const char* lineEnd : {"\n", "\r", "\r\n"}) {
            for (std::size_t length = 0; length < 1200; length += length < 200 ? 1 : 13) {
                const std::string input =
                    "AC>" + std::string(length, 'h') + lineEnd + "GT>" + std::string(length, '>');
                expectMarks(finder, bytesOf(input), input.size(), false,
                            "header of " + std::to_string(length));
            }
        }
        const std::string unended(kWindowBytes, 'h');
        expectMarks(finder, bytesOf(unended), unended.size(), true, "unended header");
    }
}

// The word arithmetic against the state machine run over the bits of the masks.
TEST(CountedBytesOfWord, FollowsTheStateMachineBitForBit) {
    std::mt19937_64 random(43);
    for (int round = 0; round < 100000; ++round) {
        // Dense or sparse '>' and line ends; never both at one byte.
        const std::uint64_t a = random();
        std::uint64_t b = random();
        if (round % 3 == 0) {
            b &= random();
            b &= random();
        }
        const std::uint64_t markers = a & b;
        const std::uint64_t lineEnds = round % 2 == 0 ? ~a & b : ~a & b & random() & random();
        const std::uint64_t carryIn = round % 2;
        std::uint64_t inHeader = carryIn;
        std::uint64_t records = 0;
        const std::uint64_t counted = countedBytesOfWord(
            markers, lineEnds, inHeader, records,
            [](std::uint64_t bits) { return static_cast<std::uint64_t>(std::popcount(bits)); });

        bool header = carryIn != 0;
        std::uint64_t expectedCounted = 0;
        std::uint64_t expectedRecords = 0;
        for (unsigned bit = 0; bit < 64; ++bit) {
            const bool isMarker = (markers >> bit & 1) != 0;
            const bool isLineEnd = (lineEnds >> bit & 1) != 0;
            if (header) {
                expectedCounted |= static_cast<std::uint64_t>(isLineEnd) << bit;
                header = !isLineEnd;
            } else if (isMarker) {
                ++expectedRecords;
                header = true;
            } else {
                expectedCounted |= std::uint64_t{1} << bit;
            }
        }
        ASSERT_EQ(counted, expectedCounted) << "round " << round;
        ASSERT_EQ(records, expectedRecords) << "round " << round;
        ASSERT_EQ(inHeader, header ? 1u : 0u) << "round " << round;
    }
}

}  // namespace

}  // namespace zendrel
