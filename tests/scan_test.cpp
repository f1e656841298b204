// Shows that the scanner counts exactly the sequence bytes and the records of an input, whatever
// the blocks it arrives in, and that it agrees with the byte-at-a-time state machine.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "reference_scan.h"
#include "scan/count_symbols.h"
#include "scan/scan_block.h"
#include "scan/symbol_tally.h"

// Names the kernel in the names of the parameterised tests.
void PrintTo(CountKernel kernel, std::ostream* out) {
    *out << (kernel == CountKernel::Scalar ? "table kernel" : "AVX2 kernel");
}

namespace {

using Counts = std::vector<std::pair<unsigned char, std::uint64_t>>;

SymbolTally tallyOf(const Counts& counts) {
    SymbolTally tally;
    for (const auto& [symbol, count] : counts) {
        tally.counts[symbol] = count;
    }
    return tally;
}

const unsigned char* bytes(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Scans `input` in the blocks that the cut points define, in order, as a stream does.
std::pair<ScanState, SymbolTally> scanSplit(const std::string& input,
                                            const std::vector<std::size_t>& cuts,
                                            AlphabetHint hint = {}) {
    SymbolTally tally;
    ScanState state = ScanState::Preamble;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        state = scanBlock(bytes(input) + from, cut - from, state, tally, hint);
        from = cut;
    }
    state = scanBlock(bytes(input) + from, input.size() - from, state, tally, hint);
    return {state, tally};
}

struct ScanCase {
    const char* name;
    std::string input;
    Counts expected;
    ScanState finalState;
};

const std::vector<ScanCase>& scanCases() {
    static const std::vector<ScanCase> cases = {
        {"empty", "", {}, ScanState::Preamble},
        {"no record marker", "ACGT\nacgt\r\n", {}, ScanState::Preamble},
        {"leading line skipped",
         "ACGT\n>s1\nAC\nGT\n",
         {{'>', 1}, {'A', 1}, {'C', 1}, {'G', 1}, {'T', 1}, {'\n', 3}},
         ScanState::Sequence},
        {"marker inside first line opens header",
         "x>h\nA",
         {{'>', 1}, {'A', 1}, {'\n', 1}},
         ScanState::Sequence},
        {"header right after header",
         ">a\n>b\nAC",
         {{'>', 2}, {'A', 1}, {'C', 1}, {'\n', 2}},
         ScanState::Sequence},
        {"marker inside header not counted",
         ">h>i\nA",
         {{'>', 1}, {'A', 1}, {'\n', 1}},
         ScanState::Sequence},
        {"marker inside sequence line opens header",
         ">h\nAC>x\nG",
         {{'>', 2}, {'A', 1}, {'C', 1}, {'G', 1}, {'\n', 2}},
         ScanState::Sequence},
        {"header without line end", ">h", {{'>', 1}}, ScanState::Header},
        {"CR LF line ends",
         ">h\r\nAC\r\n",
         {{'>', 1}, {'\r', 2}, {'\n', 2}, {'A', 1}, {'C', 1}},
         ScanState::Sequence},
        {"CR alone closes header",
         ">h\rA\n",
         {{'>', 1}, {'\r', 1}, {'A', 1}, {'\n', 1}},
         ScanState::Sequence},
        {"LF before CR closes header",
         ">h\n\rA",
         {{'>', 1}, {'\r', 1}, {'A', 1}, {'\n', 1}},
         ScanState::Sequence},
        {"blank lines, comments, gaps and stops counted",
         ">h\n\n;c\n-*. \t9\n",
         {{'>', 1},
          {'\n', 4},
          {';', 1},
          {'c', 1},
          {'-', 1},
          {'*', 1},
          {'.', 1},
          {' ', 1},
          {'\t', 1},
          {'9', 1}},
         ScanState::Sequence},
        {"NUL and high bytes counted",
         std::string(">\n\0\x80\xff\xe9", 6),
         {{'>', 1}, {'\n', 1}, {0, 1}, {0x80, 1}, {0xff, 1}, {0xe9, 1}},
         ScanState::Sequence},
        {"long run of one base",
         ">h\n" + std::string(1000, 'A') + "\n",
         {{'>', 1}, {'\n', 2}, {'A', 1000}},
         ScanState::Sequence},
    };
    return cases;
}

TEST(ScanBlock, CountsEachCaseInOneBlock) {
    for (const auto& c : scanCases()) {
        const auto [state, tally] = scanSplit(c.input, {});
        EXPECT_EQ(describeDifference(tally, tallyOf(c.expected)), "") << c.name;
        EXPECT_EQ(state, c.finalState) << c.name;
    }
}

TEST(ScanBlock, EverySplitIntoTwoAndThreeBlocksGivesTheSameResult) {
    for (const auto& c : scanCases()) {
        const SymbolTally expected = tallyOf(c.expected);
        const std::size_t n = c.input.size();
        for (std::size_t i = 0; i <= n; ++i) {
            for (std::size_t j = i; j <= n; ++j) {
                const auto [state, tally] = scanSplit(c.input, {i, j});
                ASSERT_EQ(describeDifference(tally, expected), "")
                    << c.name << ", cut at " << i << " and " << j;
                ASSERT_EQ(state, c.finalState) << c.name << ", cut at " << i << " and " << j;
            }
        }
    }
}

TEST(ScanBlock, OneByteBlocksGiveTheSameResult) {
    for (const auto& c : scanCases()) {
        std::vector<std::size_t> cuts;
        for (std::size_t i = 1; i < c.input.size(); ++i) {
            cuts.push_back(i);
        }
        const auto [state, tally] = scanSplit(c.input, cuts);
        EXPECT_EQ(describeDifference(tally, tallyOf(c.expected)), "") << c.name;
        EXPECT_EQ(state, c.finalState) << c.name;
    }
}

TEST(ScanBlock, EveryByteValueInSequenceIsCountedUnderItself) {
    for (unsigned value = 0; value < kSymbolCount; ++value) {
        const std::string input = ">h\n" + std::string(3, static_cast<char>(value));
        const auto [state, tally] = scanSplit(input, {});
        SymbolTally expected = tallyOf({{'>', 1}, {'\n', 1}});
        if (value == '>') {
            // The first '>' opens a header and the other two belong to it.
            expected.counts['>'] = 2;
        } else {
            expected.counts[value] += 3;
        }
        EXPECT_EQ(describeDifference(tally, expected), "") << "byte " << value;
    }
}

TEST(ScanBlock, CounterCarriesPastThirtyTwoBits) {
    SymbolTally tally;
    tally.counts['A'] = 0xffffffffULL;
    tally.counts['>'] = 0xffffffffULL;
    const std::string input = "A>h\nAA";
    AlphabetHint hint;
    scanBlock(bytes(input), input.size(), ScanState::Sequence, tally, hint);
    EXPECT_EQ(tally.counts['A'], 0x100000002ULL);
    EXPECT_EQ(tally.counts['>'], 0x100000000ULL);
}

// Inputs rich in the bytes that change state, with every other byte value mixed in.
std::string stateHeavyInput(std::mt19937_64& random, std::size_t size) {
    static const unsigned char kSpecial[] = {'>', '\r', '\n', 'A', 'C', 'G', 'T', 'a', 'N', '-'};
    std::string input(size, '\0');
    for (auto& byte : input) {
        const auto pick = random() % 16;
        byte = static_cast<char>(pick < 10 ? kSpecial[pick] : random() % 256);
    }
    return input;
}

// FASTA-like inputs: a preamble of any bytes, headers holding any bytes but line ends (a '>'
// among them), then long sequences over a random alphabet of 1 to 30 byte values with lines
// ended by LF or CR LF and now and then a stray byte of any value, '>' and CR included. These
// reach the vector kernel's rounds, its tail vectors, its rare-byte path and what it learns.
std::string fastaLikeInput(std::mt19937_64& random, std::size_t size) {
    std::string alphabet;
    const std::size_t letters = 1 + random() % 30;
    while (alphabet.size() < letters) {
        alphabet += static_cast<char>(random() % 256);
    }
    const unsigned strayEvery = random() % 2 == 0 ? 0 : 1 + static_cast<unsigned>(random() % 5000);
    const std::string lineEnd = random() % 3 == 0 ? "\r\n" : "\n";
    const std::size_t width = 1 + random() % 120;
    std::string input;
    for (std::size_t n = random() % 40; n > 0; --n) {
        input += static_cast<char>(random() % 256);
    }
    while (input.size() < size) {
        input += '>';
        for (std::size_t n = random() % 80; n > 0; --n) {
            const auto byte = static_cast<char>(random() % 256);
            input += byte == '\n' || byte == '\r' ? '>' : byte;
        }
        input += lineEnd;
        const std::size_t residues = random() % 2 == 0 ? random() % 200 : random() % 70000;
        for (std::size_t i = 1; i <= residues; ++i) {
            input += strayEvery != 0 && random() % strayEvery == 0
                         ? static_cast<char>(random() % 256)
                         : alphabet[random() % alphabet.size()];
            if (i % width == 0) {
                input += lineEnd;
            }
        }
        input += lineEnd;
    }
    return input;
}

// cppcheck-suppress constParameter ; drawing a number changes the generator
std::vector<std::size_t> randomCuts(std::mt19937_64& random, std::size_t size) {
    std::vector<std::size_t> cuts;
    const std::size_t cutCount = size == 0 ? 0 : random() % 6;
    for (std::size_t k = 0; k < cutCount; ++k) {
        cuts.push_back(random() % (size + 1));
    }
    std::sort(cuts.begin(), cuts.end());
    return cuts;
}

class EveryKernel : public ::testing::TestWithParam<CountKernel> {
  protected:
    void SetUp() override {
        previous_ = activeCountKernel();
        if (!useCountKernel(GetParam())) {
            GTEST_SKIP() << "this CPU cannot run the kernel";
        }
    }
    void TearDown() override {
        useCountKernel(previous_);
    }
    CountKernel previous_ = CountKernel::Scalar;
};

void expectAgreement(const std::string& input, const std::vector<std::size_t>& cuts,
                     const std::string& label) {
    SymbolTally expected;
    const ScanState expectedState =
        referenceScan(bytes(input), input.size(), ScanState::Preamble, expected);
    const auto [state, tally] = scanSplit(input, cuts);
    ASSERT_EQ(describeDifference(tally, expected), "") << label;
    ASSERT_EQ(state, expectedState) << label;
}

TEST_P(EveryKernel, AgreesWithReferenceOnStateHeavyInputAndSplits) {
    std::mt19937_64 random(20141205);
    for (int round = 0; round < 300; ++round) {
        // Mostly short inputs for many boundary positions, some beyond one counting stretch.
        const std::size_t size =
            round % 50 == 0 ? (std::size_t{3} << 20) + random() % 4096 : random() % 5000;
        const std::string input = stateHeavyInput(random, size);
        expectAgreement(input, randomCuts(random, size), "round " + std::to_string(round));
    }
}

TEST_P(EveryKernel, AgreesWithReferenceOnFastaLikeInputAndSplits) {
    std::mt19937_64 random(19);
    for (int round = 0; round < 120; ++round) {
        const std::size_t size =
            round % 20 == 0 ? (std::size_t{5} << 19) + random() % 4096 : random() % 200000;
        const std::string input = fastaLikeInput(random, size);
        expectAgreement(input, randomCuts(random, input.size()), "round " + std::to_string(round));
    }
}

TEST_P(EveryKernel, CountsDoNotDependOnTheAlphabetHint) {
    // A hint learnt from other data: symbols absent from the input, a full hot set, none at all
    // (the tables), or a stale one from an earlier file.
    std::mt19937_64 random(23);
    for (int round = 0; round < 40; ++round) {
        const std::string input = fastaLikeInput(random, random() % 150000);
        AlphabetHint hint;
        hint.known = true;
        const std::size_t symbols = random() % (kMaxHotSymbols + 1);
        while (hint.hot.count < symbols) {
            const auto symbol = static_cast<unsigned char>(random() % 256);
            if (std::find(hint.hot.symbols, hint.hot.symbols + hint.hot.count, symbol) ==
                hint.hot.symbols + hint.hot.count) {
                hint.hot.symbols[hint.hot.count++] = symbol;
            }
        }
        SymbolTally expected;
        const ScanState expectedState =
            referenceScan(bytes(input), input.size(), ScanState::Preamble, expected);
        const auto [state, tally] = scanSplit(input, randomCuts(random, input.size()), hint);
        ASSERT_EQ(describeDifference(tally, expected), "") << "round " << round;
        ASSERT_EQ(state, expectedState) << "round " << round;
    }
}

TEST_P(EveryKernel, CountsGenomeLikeStretchesExactly) {
    // Soft-masked runs and runs of N that the sample at the start of a stretch does not see.
    std::string input = ">chr1\n";
    std::mt19937_64 random(3);
    while (input.size() < (std::size_t{5} << 20)) {
        const std::size_t run = 50 + random() % 20000;
        const int kind = static_cast<int>(random() % 3);
        for (std::size_t i = 0; i < run; ++i) {
            char base = "ACGT"[random() % 4];
            base = kind == 1 ? static_cast<char>(base | 0x20) : kind == 2 ? 'N' : base;
            input += base;
            if (input.size() % 61 == 0) {
                input += '\n';
            }
        }
    }
    expectAgreement(input, {}, "whole");
    expectAgreement(input, randomCuts(random, input.size()), "split");
}

INSTANTIATE_TEST_SUITE_P(Kernels, EveryKernel,
                         ::testing::Values(CountKernel::Scalar, CountKernel::Avx2),
                         [](const auto& info) {
                             return info.param == CountKernel::Scalar ? "Scalar" : "Avx2";
                         });

}  // namespace
