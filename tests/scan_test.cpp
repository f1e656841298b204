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

#include "kernel_fixture.h"
#include "reference_scan.h"
#include "scan/scan_block.h"
#include "scan/scan_kernel.h"
#include "scan/sequence_masks.h"
#include "scan/symbol_tally.h"
#include "scan/vector_kernel.h"
#include "scan_inputs.h"

// Names the kernel in the names of the parameterised tests.
void PrintTo(ScanKernel kernel, std::ostream* out) {
    *out << (kernel == ScanKernel::Portable ? "portable kernel" : "AVX2 kernel");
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

// Scans `input` in the blocks that the cut points define, in order, as a stream does.
std::pair<ScanState, SymbolTally> scanSplit(const std::string& input,
                                            const std::vector<std::size_t>& cuts,
                                            AlphabetHint hint = {}) {
    SymbolTally tally;
    ScanState state = ScanState::Preamble;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        state = scanBlock(bytesOf(input) + from, cut - from, state, tally, hint);
        from = cut;
    }
    state = scanBlock(bytesOf(input) + from, input.size() - from, state, tally, hint);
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

// How a scan is set up: the kernel, and what the scan starts out knowing of the alphabet. Small
// inputs end before a stretch's sample would hand them to the vector kernel; a hint has the
// vector kernel count them from their first byte, with rare bytes looked for in a second look
// at each round or in the counting pass.
struct ScanSetup {
    const char* name;
    ScanKernel kernel;
    bool hinted;
    double rareShare;
};

void PrintTo(const ScanSetup& setup, std::ostream* out) {
    *out << setup.name;
}

AlphabetHint hintFor(const ScanSetup& setup) {
    AlphabetHint hint;
    if (setup.hinted) {
        for (char symbol : std::string("ACGT\n\r-")) {
            hint.hot.symbols[hint.hot.count++] = static_cast<unsigned char>(symbol);
        }
        hint.rareShare = setup.rareShare;
        hint.known = true;
    }
    return hint;
}

class EverySetup : public ::testing::TestWithParam<ScanSetup> {
  protected:
    void SetUp() override {
        previous_ = activeScanKernel();
        if (!useScanKernel(GetParam().kernel)) {
            GTEST_SKIP() << "this CPU cannot run the kernel";
        }
    }
    void TearDown() override {
        useScanKernel(previous_);
    }
    ScanKernel previous_ = ScanKernel::Portable;
};

TEST_P(EverySetup, CountsEachCaseInOneBlock) {
    for (const auto& c : scanCases()) {
        const auto [state, tally] = scanSplit(c.input, {}, hintFor(GetParam()));
        EXPECT_EQ(describeDifference(tally, tallyOf(c.expected)), "") << c.name;
        EXPECT_EQ(state, c.finalState) << c.name;
    }
}

TEST_P(EverySetup, EverySplitIntoTwoAndThreeBlocksGivesTheSameResult) {
    for (const auto& c : scanCases()) {
        const SymbolTally expected = tallyOf(c.expected);
        const std::size_t n = c.input.size();
        for (std::size_t i = 0; i <= n; ++i) {
            for (std::size_t j = i; j <= n; ++j) {
                const auto [state, tally] = scanSplit(c.input, {i, j}, hintFor(GetParam()));
                ASSERT_EQ(describeDifference(tally, expected), "")
                    << c.name << ", cut at " << i << " and " << j;
                ASSERT_EQ(state, c.finalState) << c.name << ", cut at " << i << " and " << j;
            }
        }
    }
}

TEST_P(EverySetup, OneByteBlocksGiveTheSameResult) {
    for (const auto& c : scanCases()) {
        std::vector<std::size_t> cuts;
        for (std::size_t i = 1; i < c.input.size(); ++i) {
            cuts.push_back(i);
        }
        const auto [state, tally] = scanSplit(c.input, cuts, hintFor(GetParam()));
        EXPECT_EQ(describeDifference(tally, tallyOf(c.expected)), "") << c.name;
        EXPECT_EQ(state, c.finalState) << c.name;
    }
}

TEST_P(EverySetup, EveryByteValueInSequenceIsCountedUnderItself) {
    // Runs of each byte value, short and long enough for whole words and rounds, at every
    // offset against a word.
    for (unsigned value = 0; value < kSymbolCount; ++value) {
        for (std::size_t run : {std::size_t{3}, std::size_t{200}, std::size_t{5000}}) {
            for (std::size_t offset = 0; offset < 70; offset += 23) {
                std::string input = ">";
                input.append(offset, 'h');
                input += '\n';
                input.append(run, static_cast<char>(value));
                const auto [state, tally] = scanSplit(input, {}, hintFor(GetParam()));
                SymbolTally expected = tallyOf({{'>', 1}, {'\n', 1}});
                if (value == '>') {
                    // The first '>' opens a header and the others belong to it.
                    expected.counts['>'] = 2;
                } else {
                    expected.counts[value] += run;
                }
                ASSERT_EQ(describeDifference(tally, expected), "")
                    << "byte " << value << ", run " << run << ", offset " << offset;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Setups, EverySetup,
    ::testing::Values(ScanSetup{"Portable", ScanKernel::Portable, false, 0.0},
                      ScanSetup{"Avx2Sampling", ScanKernel::Avx2, false, 0.0},
                      ScanSetup{"Avx2SecondLooks", ScanKernel::Avx2, true, 0.0},
                      ScanSetup{"Avx2RareInPass", ScanKernel::Avx2, true, 0.004}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScanBlock, CounterCarriesPastThirtyTwoBits) {
    SymbolTally tally;
    tally.counts['A'] = 0xffffffffULL;
    tally.counts['>'] = 0xffffffffULL;
    const std::string input = "A>h\nAA";
    AlphabetHint hint;
    scanBlock(bytesOf(input), input.size(), ScanState::Sequence, tally, hint);
    EXPECT_EQ(tally.counts['A'], 0x100000002ULL);
    EXPECT_EQ(tally.counts['>'], 0x100000000ULL);
}

void expectAgreement(const std::string& input, const std::vector<std::size_t>& cuts,
                     const std::string& label, const AlphabetHint& hint = {}) {
    SymbolTally expected;
    const ScanState expectedState =
        referenceScan(bytesOf(input), input.size(), ScanState::Preamble, expected);
    const auto [state, tally] = scanSplit(input, cuts, hint);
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

TEST_P(EveryKernel, AgreesWithReferenceWhereTheAlphabetChanges) {
    // Soft-masked runs, N, gaps, residues and random bytes in turn: the hot symbols chosen from
    // the start of a stretch stop fitting, the round's first comparisons miss, rare bytes pile
    // up and the symbols are chosen again.
    std::mt19937_64 random(29);
    for (int round = 0; round < 12; ++round) {
        const std::string input = changingAlphabetInput(random, (std::size_t{3} << 20) / 2);
        expectAgreement(input, randomCuts(random, input.size()), "round " + std::to_string(round));
    }
}

TEST_P(EveryKernel, CountsDoNotDependOnTheAlphabetHint) {
    // A hint learnt from other data: symbols absent from the input, a full hot set, none at all
    // (the tables), a stale one from an earlier file, more distinct high nibbles than the nibble
    // lookups tell apart, and a rare share that has rare bytes looked for in the counting pass
    // or in a second look.
    std::mt19937_64 random(23);
    for (int round = 0; round < 60; ++round) {
        const std::string input = fastaLikeInput(random, random() % 150000);
        AlphabetHint hint;
        hint.known = true;
        hint.rareShare = round % 3 == 0 ? 0.0 : round % 3 == 1 ? 0.004 : 0.05;
        const std::size_t symbols = random() % (kMaxHotSymbols + 1);
        while (hint.hot.count < symbols) {
            const auto symbol = static_cast<unsigned char>(
                round % 3 == 0 || input.empty() ? random() % 256 : input[random() % input.size()]);
            if (!isHot(hint.hot, symbol)) {
                hint.hot.symbols[hint.hot.count++] = symbol;
            }
        }
        expectAgreement(input, randomCuts(random, input.size()), "round " + std::to_string(round),
                        hint);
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

TEST_P(EveryKernel, CountsRecordsThatStartAnywhereAfterWindowsOfSequenceAlone) {
    // Long records, each '>' after windows with none, as in a genome or long reads: the count of
    // a window taken for sequence alone meets the '>' at every place in its rounds and words,
    // with bases alone, mixed case, and stray codes common enough to be looked for in the pass.
    // A block's windows run from the byte after its first '>'.
    std::mt19937_64 random(37);
    const std::size_t places[] = {0,
                                  1,
                                  63,
                                  64,
                                  65,
                                  kShortRoundWords * 64,
                                  kRoundBytes - 1,
                                  kRoundBytes,
                                  kWindowBytes - 1,
                                  kWindowBytes - 64};
    enum class Bases { Upper, MixedCase, StrayCodes };
    for (const Bases kind : {Bases::Upper, Bases::MixedCase, Bases::StrayCodes}) {
        std::string input;
        for (const std::size_t place : places) {
            for (const std::string lineEnd : {"\n", "\r\n", "\r"}) {
                input += ">read " + std::to_string(place) + lineEnd;
                std::size_t next = input.size() + 2 * kWindowBytes;
                next += (place + kWindowBytes - (next - 1) % kWindowBytes) % kWindowBytes;
                bool lower = false;
                while (input.size() < next) {
                    if (random() % 40 == 0) {
                        lower = kind == Bases::MixedCase && !lower;
                    }
                    std::string line;
                    for (int i = 0; i < 60; ++i) {
                        const char base = "ACGT"[random() % 4];
                        line += kind == Bases::StrayCodes && random() % 250 == 0 ? "RYKM"[i % 4]
                                : lower ? static_cast<char>(base | 0x20)
                                        : base;
                    }
                    input += (line + lineEnd).substr(0, next - input.size());
                }
            }
        }
        const std::string label = "kind " + std::to_string(static_cast<int>(kind));
        expectAgreement(input, {}, label + ", whole");
        expectAgreement(input, randomCuts(random, input.size()), label + ", split");
        // A hint that has '>' hot, which the scan's own choice never does.
        AlphabetHint markerHot;
        markerHot.known = true;
        for (const char symbol : std::string("ACGT\n>")) {
            markerHot.hot.symbols[markerHot.hot.count++] = static_cast<unsigned char>(symbol);
        }
        expectAgreement(input, {}, label + ", '>' hot", markerHot);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, EveryKernel,
                         ::testing::Values(ScanKernel::Portable, ScanKernel::Avx2),
                         [](const auto& info) {
                             return info.param == ScanKernel::Portable ? "Portable" : "Avx2";
                         });

}  // namespace
