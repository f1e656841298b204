// Shows that the scanner counts exactly the sequence bytes and the records of an input, whatever
// the blocks it arrives in, and that it agrees with the byte-at-a-time state machine.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kernel_fixture.h"
#include "scan/count_plan.h"
#include "scan/count_planner.h"
#include "scan/reference_scan.h"
#include "scan/scan_block.h"
#include "scan/symbol_tally.h"
#include "scan_inputs.h"
#include "tally_difference.h"

namespace zendrel {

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

// What a scan starts out knowing of the alphabet. Small inputs end before a stretch's sample
// would hand them to a vector count; a hint has one count them from their first byte: bases by
// comparisons, a larger set by classes where the kernels have them.
struct HintCase {
    const char* name;
    const char* hot;  // nullptr: no hint
    double rareShare;
};

const HintCase kHints[] = {
    {"no hint", nullptr, 0.0},
    {"bases", "ACGT\n\r-", 0.0},
    {"many symbols", "ACGTNacgtn\n\r-RYKMSW", 0.004},
};

AlphabetHint hintFor(const HintCase& hintCase) {
    AlphabetHint hint;
    if (hintCase.hot != nullptr) {
        for (const char* symbol = hintCase.hot; *symbol != '\0'; ++symbol) {
            hint.hot.symbols[hint.hot.count++] = static_cast<unsigned char>(*symbol);
        }
        hint.rareShare = hintCase.rareShare;
        hint.known = true;
    }
    return hint;
}

class ScanCases : public EveryKernel {};

TEST_P(ScanCases, CountsEachCaseInOneBlock) {
    for (const HintCase& hint : kHints) {
        for (const auto& c : scanCases()) {
            const auto [state, tally] = scanSplit(c.input, {}, hintFor(hint));
            EXPECT_EQ(describeDifference(tally, tallyOf(c.expected)), "")
                << c.name << ", " << hint.name;
            EXPECT_EQ(state, c.finalState) << c.name << ", " << hint.name;
        }
    }
}

TEST_P(ScanCases, EverySplitIntoTwoAndThreeBlocksGivesTheSameResult) {
    for (const HintCase& hint : kHints) {
        for (const auto& c : scanCases()) {
            const SymbolTally expected = tallyOf(c.expected);
            const std::size_t n = c.input.size();
            for (std::size_t i = 0; i <= n; ++i) {
                for (std::size_t j = i; j <= n; ++j) {
                    const auto [state, tally] = scanSplit(c.input, {i, j}, hintFor(hint));
                    ASSERT_EQ(describeDifference(tally, expected), "")
                        << c.name << ", " << hint.name << ", cut at " << i << " and " << j;
                    ASSERT_EQ(state, c.finalState)
                        << c.name << ", " << hint.name << ", cut at " << i << " and " << j;
                }
            }
        }
    }
}

TEST_P(ScanCases, OneByteBlocksGiveTheSameResult) {
    for (const HintCase& hint : kHints) {
        for (const auto& c : scanCases()) {
            std::vector<std::size_t> cuts;
            for (std::size_t i = 1; i < c.input.size(); ++i) {
                cuts.push_back(i);
            }
            const auto [state, tally] = scanSplit(c.input, cuts, hintFor(hint));
            EXPECT_EQ(describeDifference(tally, tallyOf(c.expected)), "")
                << c.name << ", " << hint.name;
            EXPECT_EQ(state, c.finalState) << c.name << ", " << hint.name;
        }
    }
}

TEST_P(ScanCases, EveryByteValueInSequenceIsCountedUnderItself) {
    // Runs of each byte value, short and long enough for whole words and rounds, at every
    // offset against a word.
    for (const HintCase& hint : kHints) {
        for (unsigned value = 0; value < kSymbolCount; ++value) {
            for (std::size_t run : {std::size_t{3}, std::size_t{200}, std::size_t{5000}}) {
                for (std::size_t offset = 0; offset < 70; offset += 23) {
                    std::string input = ">";
                    input.append(offset, 'h');
                    input += '\n';
                    input.append(run, static_cast<char>(value));
                    const auto [state, tally] = scanSplit(input, {}, hintFor(hint));
                    SymbolTally expected = tallyOf({{'>', 1}, {'\n', 1}});
                    if (value == '>') {
                        // The first '>' opens a header and the others belong to it.
                        expected.counts['>'] = 2;
                    } else {
                        expected.counts[value] += run;
                    }
                    ASSERT_EQ(describeDifference(tally, expected), "")
                        << "byte " << value << ", run " << run << ", offset " << offset << ", "
                        << hint.name;
                }
            }
        }
    }
}

INSTANTIATE_FOR_EVERY_KERNEL_SET(ScanCases);

TEST(ScanBlock, AddsToATallyThatAlreadyHoldsCounts) {
    // A tally that sums several inputs: each input's records and bytes are added to what it holds,
    // the first record of each input too, and a counter past 32 bits carries into the upper half.
    SymbolTally tally;
    tally.counts['A'] = 0xffffffffULL;
    tally.counts['>'] = 0xffffffffULL;
    tally.counts['\n'] = 7;
    for (const std::string input : {"preamble\n>h\nAA\n", ">x\nA>y\nC"}) {
        AlphabetHint hint;
        scanBlock(bytesOf(input), input.size(), ScanState::Preamble, tally, hint);
    }
    EXPECT_EQ(tally.counts['A'], 0x100000002ULL);
    EXPECT_EQ(tally.counts['C'], 1u);
    EXPECT_EQ(tally.counts['>'], 0x100000002ULL);
    EXPECT_EQ(tally.counts['\n'], 11u);
    // The reference scan keeps the same contract.
    SymbolTally reference;
    reference.counts['>'] = 5;
    const std::string input = ">h\nA";
    referenceScan(bytesOf(input), input.size(), ScanState::Preamble, reference);
    EXPECT_EQ(reference.counts['>'], 6u);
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
    // lookups tell apart, and rare shares that make the plan count by comparisons or by classes,
    // the latter listing its rare bytes or not.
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

TEST_P(EveryKernel, AgreesWithReferenceWhateverMethodEveryPlanIsMadeWith) {
    // Each method forced on every plan, where the kernels have it, with the hot set that suits
    // it: classes and comparisons then count stretches of any alphabet, a changing one included.
    std::mt19937_64 random(41);
    for (const CountMethod method :
         {CountMethod::Table, CountMethod::Comparisons, CountMethod::Classes}) {
        forceCountMethod(method);
        for (int round = 0; round < 12; ++round) {
            const std::string input = round % 3 == 0
                                          ? changingAlphabetInput(random, std::size_t{3} << 19)
                                          : fastaLikeInput(random, random() % 300000);
            expectAgreement(input, randomCuts(random, input.size()),
                            "method " + std::to_string(static_cast<int>(method)) + ", round " +
                                std::to_string(round));
        }
        forceCountMethod(std::nullopt);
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
    // with bases alone, mixed case, and stray codes in many of its rounds.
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

INSTANTIATE_FOR_EVERY_KERNEL_SET(EveryKernel);

}  // namespace

}  // namespace zendrel
