// Shows that every kernel set's counts by comparisons and by classes give exactly the counts of
// the tables, whatever the bytes, which of them are marked for counting and the hot set; that
// the plan's lookups tell hot bytes from the others exactly; and, as performance policy, which
// method the planner chooses for shapes of sequence where a wrong choice costs the most.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kernel_fixture.h"
#include "scan/count_planner.h"
#include "scan/kernels/portable/portable_kernels.h"
#include "scan_inputs.h"
#include "tally_difference.h"

namespace zendrel {

namespace {

HotSymbols hotOf(const std::string& symbols) {
    HotSymbols hot{};
    EXPECT_LE(symbols.size(), kMaxHotSymbols);
    for (char symbol : symbols.substr(0, kMaxHotSymbols)) {
        hot.symbols[hot.count++] = static_cast<unsigned char>(symbol);
    }
    return hot;
}

// Text over `alphabet`, with a byte from outside it at about one position in `rareEvery` (never,
// for 0).
std::string textOver(std::mt19937_64& random, const std::string& alphabet, std::size_t size,
                     unsigned rareEvery) {
    std::string text(size, '\0');
    for (auto& byte : text) {
        byte = rareEvery != 0 && random() % rareEvery == 0 ? static_cast<char>(random() % 256)
                                                           : alphabet[random() % alphabet.size()];
    }
    return text;
}

enum class Marks {
    All,         // every byte counted
    Headers,     // runs of uncounted bytes now and then, as headers leave them
    EveryOther,  // every second byte: a '>' every two bytes
    Random,      // any pattern
};

std::vector<std::uint64_t> marksFor(std::mt19937_64& random, Marks marks, std::size_t words) {
    std::vector<std::uint64_t> counted(words, ~std::uint64_t{0});
    for (std::size_t w = 0; w < words; ++w) {
        switch (marks) {
            case Marks::All:
                break;
            case Marks::Headers:
                if (random() % 8 == 0) {
                    const unsigned from = random() % 64;
                    const unsigned length = 1 + random() % (64 - from);
                    counted[w] &= ~(((length == 64 ? 0 : std::uint64_t{1} << length) - 1) << from);
                }
                if (random() % 16 == 0) {
                    counted[w] = 0;
                }
                break;
            case Marks::EveryOther:
                counted[w] = 0x5555555555555555ULL;
                break;
            case Marks::Random:
                counted[w] = random();
                break;
        }
    }
    return counted;
}

struct KernelCase {
    const char* name;
    std::string alphabet;  // what the text is made of
    std::string hot;       // the hot set the vector kernel counts with
    unsigned rareEvery;
};

const std::vector<KernelCase>& kernelCases() {
    static const std::vector<KernelCase> cases = {
        {"no hot symbol: every byte rare", "ACGT\n", "", 0},
        {"one symbol, all hot", "A", "A", 0},
        {"bases, all hot", "ACGT\n", "ACGT\n", 0},
        {"bases, hot set larger than the text's", "ACGT", "ACGTNacgtn\n-", 0},
        {"soft-masked bases, half of them rare", "ACGTacgt\n", "ACGT\n", 0},
        {"bases with stray bytes", "ACGT\n", "ACGT\n", 97},
        {"mixed case with scattered codes", "acgtACGT\n", "acgtACGT\n", 300},
        {"seventeen symbols: two groups and a derived one", "ACDEFGHIKLMNPQRST",
         "ACDEFGHIKLMNPQRST", 60},
        {"proteins, two passes", "ACDEFGHIKLMNPQRSTVWY\n", "ACDEFGHIKLMNPQRSTVWY\n", 0},
        {"proteins with stray bytes", "ACDEFGHIKLMNPQRSTVWY\n", "ACDEFGHIKLMNPQRSTVWY\n", 13},
        {"full hot set, everything else rare", "ACDEFGHIKLMNPQRSTVWYacgt\n\r-.",
         "ACDEFGHIKLMNPQRSTVWYacgt", 3},
        {"both cases of the amino acids: five groups", "ACDEFGHIKLMNPQRSTVWYacdefghiklmnpqrstvwy",
         "ACDEFGHIKLMNPQRSTVWYacdefghiklmnpqrstvwy", 50},
        {"thirty-three symbols: four groups and a derived one",
         "ACDEFGHIKLMNPQRSTVWYacdefghiklmn\n", "ACDEFGHIKLMNPQRSTVWYacdefghiklmn\n", 20},
        {"an a2m alignment: six groups", "ACDEFGHIKLMNPQRSTVWYacdefghiklmnpqrstvwy-.\n",
         "ACDEFGHIKLMNPQRSTVWYacdefghiklmnpqrstvwy-.\n", 90},
        {"forty-nine symbols: six groups and a derived one",
         "ACDEFGHIKLMNPQRSTVWYacdefghiklmnpqrstvwy-.\nBXZbxz",
         "ACDEFGHIKLMNPQRSTVWYacdefghiklmnpqrstvwy-.\nBXZbxz", 40},
        {"hot bytes from 0x80 up", "\x80\xff\xc3\x01", "\x80\xff\xc3\x01", 50},
        {"proteins and a hot byte from 0x80 up", "ACDEFGHIKLMNPQRSTVWY\n\xc3",
         "ACDEFGHIKLMNPQRSTVWY\n\xc3", 13},
        {"nine high nibbles: no nibble lookups", "\x01\x12\x23\x34\x45\x56\x67\x78\x89",
         "\x01\x12\x23\x34\x45\x56\x67\x78\x89", 40},
        {"gaps", "-.ACGT", "-.", 0},
        {"random bytes", "\x01", "ACGT", 1},
    };
    return cases;
}

const CountMethod kVectorMethods[] = {CountMethod::Comparisons, CountMethod::Classes};

const char* methodName(CountMethod method) {
    return method == CountMethod::Classes ? "classes" : "comparisons";
}

// Counts `words` words of `text` with the given marks by the plan, with the active kernels'
// count for its method, then reads the class totals out; returns how many bytes it counted and
// how many of them it found rare.
MarkedCount countByPlan(const std::string& text, const std::vector<std::uint64_t>& counted,
                        const CountPlan& plan, BlockCounts& counts) {
    const ScanKernels& kernels = activeScanKernels();
    bool all = true;
    for (std::uint64_t bits : counted) {
        all = all && bits == ~std::uint64_t{0};
    }
    MarkedCount done{0, 0};
    if (plan.method == CountMethod::Classes) {
        ClassTotals totals;
        clearClassTotals(totals);
        done = kernels.countByClasses(bytesOf(text), counted.data(), counted.size(), all, plan,
                                      totals, counts);
        kernels.addClassTotals(totals, plan, counts);
    } else {
        PassOrder order{};
        resetPassOrder(order, plan.hot);
        done = kernels.countByComparisons(bytesOf(text), counted.data(), counted.size(), all, plan,
                                          order, counts);
    }
    return done;
}

// Counts as countByPlan does and by the tables, and returns where they differ.
std::string compareWithTables(const std::string& text, const std::vector<std::uint64_t>& counted,
                              const CountPlan& plan) {
    BlockCounts expected;
    clearBlockCounts(expected);
    countMarkedTable(bytesOf(text), counted.data(), counted.size(), expected);
    BlockCounts actual;
    clearBlockCounts(actual);
    const MarkedCount done = countByPlan(text, counted, plan, actual);
    std::size_t marked = 0;
    for (std::uint64_t bits : counted) {
        marked += static_cast<std::size_t>(std::popcount(bits));
    }
    if (done.counted != marked) {
        return "counted " + std::to_string(done.counted) + " bytes of " + std::to_string(marked);
    }
    // The rare bytes found tell the counter when its plan misfits: a hot byte taken for rare
    // counts the same, but has the plan chosen again for nothing.
    std::size_t rare = 0;
    for (unsigned symbol = 0; symbol < kSymbolCount; ++symbol) {
        rare += isHot(plan.hot, static_cast<unsigned char>(symbol)) ? 0 : countOf(expected, symbol);
    }
    if (done.rare != rare) {
        return "found " + std::to_string(done.rare) + " rare bytes of " + std::to_string(rare);
    }
    return describeDifference(actual, expected);
}

// The kernel sets that count by comparisons and classes.
class VectorKernels : public EveryKernel {
  protected:
    void SetUp() override {
        EveryKernel::SetUp();
        if (!IsSkipped() && GetParam()->countByComparisons == nullptr) {
            GTEST_SKIP() << "the " << GetParam()->name << " kernels count by the tables alone";
        }
    }
};

TEST_P(VectorKernels, AgreeWithTablesForEveryCaseMarkAndMethod) {
    std::mt19937_64 random(7);
    for (const auto& c : kernelCases()) {
        for (Marks marks : {Marks::All, Marks::Headers, Marks::EveryOther, Marks::Random}) {
            for (CountMethod method : kVectorMethods) {
                // The class count's four ways with rare bytes: a share of 0 has them tested
                // tree by tree where a kernel can (the text's rare bytes make some trees look
                // again), one of 0.001 word by word, one of 0.004 listed without a branch, one
                // of 0.05 listed two a word without one.
                for (double rareShare : {0.0, 0.001, 0.004, 0.05}) {
                    // Several rounds and a part of one, for the order of comparisons to adapt to.
                    for (std::size_t words : {std::size_t{1}, std::size_t{3}, kShortRoundWords + 5,
                                              7 * kLongRoundWords}) {
                        const std::string text =
                            textOver(random, c.alphabet, words * 64, c.rareEvery);
                        const CountPlan plan = planByMethod(method, hotOf(c.hot), rareShare);
                        ASSERT_EQ(compareWithTables(text, marksFor(random, marks, words), plan), "")
                            << c.name << ", " << methodName(plan.method) << ", marks "
                            << static_cast<int>(marks) << ", rare share " << rareShare << ", "
                            << words << " words";
                    }
                }
            }
        }
    }
}

TEST_P(VectorKernels, CountEveryRepeatedByteValue) {
    // A long run of one byte: the 8-bit lane counters of a round and the adder trees of the
    // class count must not wrap.
    for (unsigned value = 0; value < kSymbolCount; ++value) {
        const std::string text(kLongRoundWords * 64 * 3, static_cast<char>(value));
        const std::vector<std::uint64_t> counted(text.size() / 64, ~std::uint64_t{0});
        std::string many = std::string(1, static_cast<char>(value)) + "ACDEFGHIKLMNPQRSTVWY\n";
        many.erase(std::find(many.begin() + 1, many.end(), static_cast<char>(value)), many.end());
        for (const std::string& hot :
             {std::string(1, static_cast<char>(value)), std::string("AC"), many}) {
            for (CountMethod method : kVectorMethods) {
                ASSERT_EQ(compareWithTables(text, counted, planByMethod(method, hotOf(hot), 0.0)),
                          "")
                    << "byte " << value << ", hot " << hot << ", " << methodName(method);
            }
        }
    }
}

TEST_P(VectorKernels, ClassTotalsHoldAWholeStretchOfOneSymbolWindowByWindow) {
    // A stretch of one symbol, window by window as a scan counts it, brings every lane of its
    // class bit to the largest count the planes must hold; symbols of each group, the derived
    // symbol of a plan that has one, and each of them with a plan that changes half way.
    const ScanKernels& kernels = activeScanKernels();
    const CountPlan proteins =
        planByMethod(CountMethod::Classes, hotOf("ACDEFGHIKLMNPQRSTVWY\n"), 0.001);
    ASSERT_EQ(proteins.classGroups, 3u);
    const CountPlan bases = planByMethod(CountMethod::Comparisons, hotOf("ACGT\n"), 0.0);
    // The derived symbol's count is what the groups leave of the bytes classified.
    const CountPlan derived = planByMethod(CountMethod::Classes, hotOf("acgtACGT\n"), 0.004);
    ASSERT_TRUE(derived.classDerived);
    const std::vector<std::uint64_t> counted(kWindowWords, ~std::uint64_t{0});
    for (char symbol : {'A', 'Y', '\n', 'Q', 'g'}) {
        const std::string window(kWindowBytes, symbol);
        const CountPlan& classes = symbol == 'g' || symbol == '\n' ? derived : proteins;
        for (bool changePlan : {false, true}) {
            BlockCounts counts;
            clearBlockCounts(counts);
            ClassTotals totals;
            clearClassTotals(totals);
            PassOrder order{};
            std::size_t done = 0;
            const std::size_t windows = kMaxCountedStretch / kWindowBytes;
            for (std::size_t w = 0; w < windows; ++w) {
                if (changePlan && w >= windows / 2) {
                    if (w == windows / 2) {
                        kernels.addClassTotals(totals, classes, counts);
                    }
                    resetPassOrder(order, bases.hot);
                    done += kernels
                                .countByComparisons(bytesOf(window), counted.data(), kWindowWords,
                                                    true, bases, order, counts)
                                .counted;
                } else {
                    done += kernels
                                .countByClasses(bytesOf(window), counted.data(), kWindowWords, true,
                                                classes, totals, counts)
                                .counted;
                }
            }
            if (!changePlan) {
                kernels.addClassTotals(totals, classes, counts);
            }
            EXPECT_EQ(done, kMaxCountedStretch);
            EXPECT_EQ(countOf(counts, static_cast<unsigned char>(symbol)), kMaxCountedStretch)
                << "symbol " << static_cast<int>(symbol) << (changePlan ? ", plan changed" : "");
        }
    }
}

// Counts a window taken for sequence alone up to its first '>' by the plan's method, with the
// active kernels' count for it, the class totals read out; returns the words counted, or
// nullopt where the kernels have no such count for the method. `windowsOfSequence` is how many
// windows of sequence alone the class count has met before this one.
std::optional<std::size_t> countUntilMarkerByPlan(const std::string& text, const CountPlan& plan,
                                                  std::size_t windowsOfSequence,
                                                  BlockCounts& counts, MarkedCount& done) {
    const ScanKernels& kernels = activeScanKernels();
    const std::vector<std::uint64_t> counted(kWindowWords, ~std::uint64_t{0});
    if (plan.method == CountMethod::Classes) {
        if (kernels.countClassesUntilMarker == nullptr) {
            return std::nullopt;
        }
        ClassTotals totals;
        clearClassTotals(totals);
        totals.windowsOfSequence = windowsOfSequence;
        const std::size_t words = kernels.countClassesUntilMarker(
            bytesOf(text), counted.data(), kWindowWords, plan, totals, counts, done);
        kernels.addClassTotals(totals, plan, counts);
        return words;
    }
    if (kernels.countUntilMarker == nullptr) {
        return std::nullopt;
    }
    PassOrder order{};
    resetPassOrder(order, plan.hot);
    return kernels.countUntilMarker(bytesOf(text), counted.data(), kWindowWords, plan, order,
                                    counts, done);
}

TEST_P(VectorKernels, CountUntilMarkerStopsShortOfTheMarkerAndCountsAllBeforeIt) {
    // A window taken for sequence alone: every round (comparisons) or tree of words (classes)
    // before the one with the '>' is counted whole, that one and the rest not at all. Bases alone
    // (a round falls short only at the marker), mixed case (a round's first pass falls short at a
    // change of case too), and scattered codes, which make many rounds fall short for a second
    // look and many words hold rare bytes. Deep in a record, a kernel may count the window first
    // as if it held no '>' and take that back: so for every way the class count takes rare
    // bytes (the shares as in AgreeWithTablesForEveryCaseMarkAndMethod), once at a record's
    // start and once deep in one.
    struct Case {
        const char* label;
        std::string hot;
        std::string alphabet;
        bool caseRuns;  // runs of lower case, so that the pass order splits the symbols
    };
    const Case cases[] = {
        {"bases", "ACGT\n", "ACGT\n", false},
        {"mixed case", "acgtACGT\n", "acgtACGT\n", true},
        {"scattered codes", "ACGT\n", "ACGT\nRY", false},
    };
    // A hot '>' would be counted as sequence: such a plan does not count up to one.
    for (CountMethod method : kVectorMethods) {
        EXPECT_FALSE(countsUntilMarker(planByMethod(method, hotOf("ACGT>"), 0.0)));
    }
    std::mt19937_64 random(31);
    std::size_t checked = 0;
    for (CountMethod method : kVectorMethods) {
        for (const Case& c : cases) {
            for (double rareShare : {0.0, 0.001, 0.004, 0.05}) {
                for (std::size_t windowsOfSequence : {std::size_t{0}, std::size_t{1000}}) {
                    const CountPlan plan = planByMethod(method, hotOf(c.hot), rareShare);
                    ASSERT_TRUE(countsUntilMarker(plan)) << c.label;
                    for (std::size_t at :
                         {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64},
                          kShortRoundWords * 64 - 1, kShortRoundWords * 64, kRoundBytes + 1,
                          kWindowBytes - 1, kWindowBytes}) {
                        std::string text;
                        while (text.size() < kWindowBytes) {
                            std::string run =
                                textOver(random, c.alphabet, 100 + random() % 3000, 0);
                            if (c.caseRuns && random() % 2 == 0) {
                                std::transform(run.begin(), run.end(), run.begin(), [](char b) {
                                    return b == '\n' ? b : static_cast<char>(b | 0x20);
                                });
                            }
                            text += run;
                        }
                        text.resize(kWindowBytes);
                        if (at < kWindowBytes) {
                            text[at] = '>';
                        }
                        BlockCounts counts;
                        clearBlockCounts(counts);
                        MarkedCount done{0, 0};
                        const std::optional<std::size_t> words =
                            countUntilMarkerByPlan(text, plan, windowsOfSequence, counts, done);
                        if (!words.has_value()) {
                            continue;
                        }
                        ++checked;
                        const std::string label =
                            std::string(c.label) + ", " + methodName(method) + ", rare share " +
                            std::to_string(rareShare) + ", " + std::to_string(windowsOfSequence) +
                            " windows of sequence before, '>' at " + std::to_string(at);
                        ASSERT_LE(*words * 64, at) << label;
                        EXPECT_LT(at - *words * 64, kRoundBytes) << label;
                        EXPECT_EQ(done.counted, *words * 64) << label;
                        const std::vector<std::uint64_t> all(kWindowWords, ~std::uint64_t{0});
                        BlockCounts expected;
                        clearBlockCounts(expected);
                        countMarkedTable(bytesOf(text), all.data(), *words, expected);
                        EXPECT_EQ(describeDifference(counts, expected), "") << label;
                    }
                }
            }
        }
    }
    if (checked == 0) {
        GTEST_SKIP() << "the " << activeScanKernels().name << " kernels do not count up to a '>'";
    }
}

INSTANTIATE_FOR_EVERY_KERNEL_SET(VectorKernels);

// Symbol counts of a shape of sequence, as a stretch of it would leave them.
BlockCounts countsOf(const std::vector<std::pair<char, std::uint32_t>>& shares) {
    BlockCounts counts;
    clearBlockCounts(counts);
    for (const auto& [symbol, count] : shares) {
        counts.lanes[0][static_cast<unsigned char>(symbol)] = count;
    }
    return counts;
}

CountPlan planOf(const BlockCounts& counts, CostModel model) {
    const HotSymbols hot = chooseHotSymbols(counts, model);
    return planForHotSet(hot, rareShareOf(hot, counts), model);
}

// Performance policy: what the planner chooses, with the AVX2 kernels' costs, where the methods'
// speeds differ most. A change of cost weights that changes these choices must be measured
// (scan_bench countWindows, each method forced) before the expectations here change with it.
TEST(PlannerPolicy, CountsByClassesOnlyWhereComparisonsWouldCostMore) {
    // Twenty-one symbols would take two passes of comparisons.
    const CountPlan proteins =
        planForHotSet(hotOf("ACDEFGHIKLMNPQRSTVWY\n"), 0.001, CostModel::Avx2);
    EXPECT_EQ(proteins.method, CountMethod::Classes);
    EXPECT_EQ(proteins.classGroups, 3u);
    EXPECT_FALSE(proteins.classDerived);
    // Two cases and scattered codes: nine comparisons and a second look at most rounds, against
    // one group with the line end derived.
    const CountPlan mixedCase = planForHotSet(hotOf("acgtACGT\n"), 0.004, CostModel::Avx2);
    EXPECT_EQ(mixedCase.method, CountMethod::Classes);
    EXPECT_EQ(mixedCase.classGroups, 1u);
    EXPECT_TRUE(mixedCase.classDerived);
    const CountPlan seventeen = planForHotSet(hotOf("ACDEFGHIKLMNPQRST"), 0.004, CostModel::Avx2);
    EXPECT_EQ(seventeen.method, CountMethod::Classes);
    EXPECT_EQ(seventeen.classGroups, 2u);
    EXPECT_TRUE(seventeen.classDerived);
    // An alignment's gaps and bases, with a few lower-case ones: all ten compared cost less
    // than a group for nine of them and the tenth rare.
    const CountPlan alignment = planOf(countsOf({{'-', 2677820},
                                                 {'.', 879712},
                                                 {'A', 344041},
                                                 {'T', 344431},
                                                 {'C', 248803},
                                                 {'G', 248712},
                                                 {'\n', 70000},
                                                 {'c', 57395},
                                                 {'g', 57316},
                                                 {'a', 38234}}),
                                       CostModel::Avx2);
    EXPECT_EQ(alignment.hot.count, 10u);
    EXPECT_EQ(alignment.method, CountMethod::Comparisons);
    // A hot symbol from 0x80 up is compared, since the class lookups take such bytes as rare.
    EXPECT_EQ(planForHotSet(hotOf("ACDEFGHIKLMNPQRSTVWY\xc3"), 0.001, CostModel::Avx2).method,
              CountMethod::Comparisons);
    EXPECT_EQ(planForHotSet(hotOf("acgtACGT\x80"), 0.004, CostModel::Avx2).method,
              CountMethod::Comparisons);
    // Without rare bytes, a few symbols are cheaper to compare; with a rare byte in most rounds
    // (IUPAC codes scattered through contigs), one group beats comparisons and a second look at
    // every round.
    EXPECT_EQ(planForHotSet(hotOf("acgtACGT\n"), 0.0, CostModel::Avx2).method,
              CountMethod::Comparisons);
    EXPECT_EQ(planForHotSet(hotOf("ACGT\n"), 0.0, CostModel::Avx2).method,
              CountMethod::Comparisons);
    EXPECT_EQ(planForHotSet(hotOf("ACGT\n"), 0.004, CostModel::Avx2).method, CountMethod::Classes);
}

// Counts of `total` bytes shared out over `symbols` by `weights` (one weight for all when there
// is only one), with a line end every `lineWidth` bytes.
BlockCounts sharedOut(const std::string& symbols, const std::vector<unsigned>& weights,
                      std::uint32_t total, std::uint32_t lineWidth) {
    BlockCounts counts;
    clearBlockCounts(counts);
    unsigned sum = 0;
    for (std::size_t k = 0; k < symbols.size(); ++k) {
        sum += weights[k % weights.size()];
    }
    if (sum == 0) {
        return counts;
    }
    for (std::size_t k = 0; k < symbols.size(); ++k) {
        counts.lanes[0][static_cast<unsigned char>(symbols[k])] +=
            static_cast<std::uint32_t>(std::uint64_t{total} * weights[k % weights.size()] / sum);
    }
    counts.lanes[0][static_cast<unsigned char>('\n')] += total / lineWidth;
    return counts;
}

// Adds the counts of `more`, as sharedOut leaves them in the first lane, to those of `counts`.
void addSharedOut(BlockCounts& counts, const BlockCounts& more) {
    for (unsigned symbol = 0; symbol < kSymbolCount; ++symbol) {
        counts.lanes[0][symbol] += more.lanes[0][symbol];
    }
}

// The twenty standard residues and their shares in proteins, per thousand or so.
const char kResidues[] = "ACDEFGHIKLMNPQRSTVWY";
const std::vector<unsigned> kAminoWeights = {83, 14, 54, 68, 39, 71, 23, 59, 58, 97,
                                             24, 41, 47, 39, 55, 66, 53, 69, 11, 29};

TEST(PlannerPolicy, AlphabetsOfManySymbolsInEvenSharesAreCountedByClasses) {
    // Some thirty to forty symbols of similar shares: classes hold them all, where
    // comparisons would take three passes, and fewer hot symbols would leave rare bytes in every
    // vector, which a count by comparisons takes at half the table's speed or less (scan_bench
    // scanBlock, each method forced).
    const std::string residues = kResidues;
    std::string lowerResidues = residues;
    std::transform(residues.begin(), residues.end(), lowerResidues.begin(),
                   [](char c) { return static_cast<char>(c | 0x20); });
    std::vector<unsigned> twice = kAminoWeights;
    twice.insert(twice.end(), kAminoWeights.begin(), kAminoWeights.end());
    std::vector<unsigned> mostlyUpper;
    mostlyUpper.reserve(2 * kAminoWeights.size());
    for (unsigned weight : kAminoWeights) {
        mostlyUpper.push_back(2 * weight);
    }
    mostlyUpper.insert(mostlyUpper.end(), kAminoWeights.begin(), kAminoWeights.end());
    struct Case {
        const char* name;
        BlockCounts counts;
        std::size_t avx2Hot;  // the line end among them
        std::size_t avx512Hot;
    };
    BlockCounts a2m = sharedOut(residues + lowerResidues, twice, 640000, 900);
    a2m.lanes[0][static_cast<unsigned char>('-')] += 180000;
    a2m.lanes[0][static_cast<unsigned char>('.')] += 180000;
    BlockCounts softMasked = sharedOut("ACGTacgt", {295, 205, 205, 295}, 916000, 80);
    addSharedOut(softMasked, sharedOut("NRYKMSWBDHVnrykmswbdhv", {1}, 84000, 1u << 31));
    // Every symbol hot, as far as there is room: the AVX2 count stops at five groups, where the
    // AVX-512 count takes a derived symbol beyond them (mixed-case protein) and a sixth group
    // (a2m, 43 symbols).
    const Case cases[] = {
        {"32 letters in even shares",
         sharedOut("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef", {1}, 1000000, 60), 33, 33},
        {"mixed-case protein", sharedOut(residues + lowerResidues, mostlyUpper, 1000000, 60), 40,
         41},
        {"a2m-style protein alignment", a2m, 40, 43},
        {"soft-masked DNA with IUPAC codes of either case", softMasked, 31, 31},
    };
    for (const CostModel model : {CostModel::Avx2, CostModel::Avx512}) {
        for (const Case& c : cases) {
            const CountPlan plan = planOf(c.counts, model);
            EXPECT_EQ(plan.method, CountMethod::Classes)
                << c.name << ", cost model " << static_cast<int>(model);
            EXPECT_EQ(plan.hot.count, model == CostModel::Avx2 ? c.avx2Hot : c.avx512Hot)
                << c.name << ", cost model " << static_cast<int>(model);
        }
    }
}

TEST(PlannerPolicy, TakesNoHotSetWhoseRareBytesComeNearTheMisfitShare) {
    // A window whose rare bytes pass one in sixteen has the symbols chosen again; among letters
    // in even shares, which of them are rare changes from choice to choice, so a plan that left
    // rare bytes near that share would be chosen again window after window. Of 52 letters, every
    // hot set that a vector count could take leaves more than one byte in 32 rare.
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const BlockCounts fiftyTwo = sharedOut(letters, {1}, 1000000, 1u << 31);
    const BlockCounts fortyFour = sharedOut(letters.substr(0, 44), {1}, 1000000, 1u << 31);
    // Forty symbols and four more at 0.7 % each: 2.8 % rare for the AVX2 count's forty.
    BlockCounts nearLimit = sharedOut(letters.substr(0, 40), {1}, 972000, 1u << 31);
    for (const char symbol : letters.substr(40, 4)) {
        nearLimit.lanes[0][static_cast<unsigned char>(symbol)] += 7000;
    }
    struct Case {
        const char* name;
        const BlockCounts& counts;
        CostModel model;
        CountMethod method;
        std::size_t hot;
    };
    const Case cases[] = {
        {"52 letters, AVX2", fiftyTwo, CostModel::Avx2, CountMethod::Table, 0},
        {"52 letters, AVX-512", fiftyTwo, CostModel::Avx512, CountMethod::Table, 0},
        {"44 letters, AVX2", fortyFour, CostModel::Avx2, CountMethod::Table, 0},
        {"44 letters, AVX-512: six groups hold them", fortyFour, CostModel::Avx512,
         CountMethod::Classes, 44},
        {"40 letters and 2.8 % rare, AVX2", nearLimit, CostModel::Avx2, CountMethod::Classes, 40},
    };
    for (const Case& c : cases) {
        const CountPlan plan = planOf(c.counts, c.model);
        EXPECT_EQ(plan.method, c.method) << c.name;
        EXPECT_EQ(plan.hot.count, c.hot) << c.name;
    }
}

TEST(PlannerPolicy, WeighsAGroupMoreAgainstTheRareBytesItWouldHoldWithAvx512) {
    // Contigs with IUPAC codes at about one base in 290, N the most common: one group leaves
    // eight codes rare, about one byte in 500, which cost the AVX-512 scan more per block than
    // a second group that holds every code (scan_bench scanReadBlock).
    BlockCounts contigs = sharedOut("ACGT", {30, 21, 21, 30}, 996500, 60);
    addSharedOut(contigs,
                 sharedOut("NRYKMSWBDHV", {4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 3500, 1u << 31));
    // Protein with X at about one residue in 1700 and U, B, Z and O at about one in 14000 each:
    // a fourth group for the last of them costs more than they do.
    BlockCounts proteins = sharedOut(kResidues, kAminoWeights, 999000, 60);
    addSharedOut(proteins, sharedOut("XUBZO", {8, 1, 1, 1, 1}, 1000, 1u << 31));
    struct Case {
        const char* name;
        const BlockCounts& counts;
        std::size_t hot;
        unsigned groups;
        ClassRare rare;
    };
    const Case cases[] = {
        {"scattered IUPAC codes: every code in two groups", contigs, 16, 2, ClassRare::Scarce},
        {"protein: three groups, two uncommon letters rare", proteins, 24, 3, ClassRare::Seldom},
    };
    for (const Case& c : cases) {
        const CountPlan plan = planOf(c.counts, CostModel::Avx512);
        EXPECT_EQ(plan.method, CountMethod::Classes) << c.name;
        EXPECT_EQ(plan.hot.count, c.hot) << c.name;
        EXPECT_EQ(plan.classGroups, c.groups) << c.name;
        EXPECT_EQ(plan.classRare, c.rare) << c.name;
    }
}

TEST(PlannerPolicy, KernelsWithoutVectorCountsAlwaysCountByTheTables) {
    const BlockCounts bases = countsOf({{'A', 3000}, {'C', 2000}, {'G', 2000}, {'T', 3000}});
    EXPECT_EQ(chooseHotSymbols(bases, CostModel::TableOnly).count, 0u);
    EXPECT_EQ(planForHotSet(hotOf("ACGT"), 0.0, CostModel::TableOnly).method, CountMethod::Table);
    EXPECT_EQ(firstChoiceAt(CostModel::TableOnly, false), 0u);
    EXPECT_EQ(firstChoiceAt(CostModel::TableOnly, true), 0u);
    // Random bytes: no hot set is worth its comparisons.
    BlockCounts random;
    clearBlockCounts(random);
    for (unsigned value = 0; value < kSymbolCount; ++value) {
        random.lanes[0][value] = 1000;
    }
    EXPECT_EQ(planOf(random, CostModel::Avx2).method, CountMethod::Table);
}

TEST(PlannerPolicy, TakesRareBytesOfAClassCountByHowOftenTheyCome) {
    const struct {
        double rareShare;
        ClassRare expected;
    } cases[] = {
        {0.0, ClassRare::Scarce},        {1.0 / 65536, ClassRare::Scarce},
        {1.0 / 8192, ClassRare::Seldom}, {1.0 / 4096, ClassRare::Seldom},
        {1.0 / 1024, ClassRare::Listed}, {1.0 / 256, ClassRare::Listed},
        {1.0 / 64, ClassRare::Crowded},  {0.2, ClassRare::Crowded},
    };
    for (const auto& c : cases) {
        const CountPlan plan =
            planByMethod(CountMethod::Classes, hotOf("ACDEFGHIKLMNPQRSTVWY\n"), c.rareShare);
        EXPECT_EQ(plan.classRare, c.expected) << "rare share " << c.rareShare;
    }
}

TEST(ClassLookups, SetOneBitForEachHotSymbolAndNoneForOtherBytes) {
    const HotSymbols hot = hotOf("ACDEFGHIKLMNPQRSTVWYX\n\x01\x7f");
    const CountPlan plan = planByMethod(CountMethod::Classes, hot, 0.001);
    ASSERT_EQ(plan.classGroups, 3u);
    for (unsigned value = 0; value < kSymbolCount; ++value) {
        std::size_t bitsSet = 0;
        for (std::size_t g = 0; g < plan.classGroups; ++g) {
            const unsigned bits = plan.classLow[g][value & 15] & plan.classHigh[g][value >> 4];
            for (std::size_t k = 0; k < kClassGroupSymbols; ++k) {
                if ((bits >> k & 1u) != 0) {
                    ++bitsSet;
                    EXPECT_EQ(hot.symbols[g * kClassGroupSymbols + k], value);
                }
            }
        }
        EXPECT_EQ(bitsSet, isHot(hot, static_cast<unsigned char>(value)) ? 1u : 0u)
            << "byte " << value;
    }
}

TEST(RareShare, IsTheShareOfCountedBytesThatAreNotHotWithTheRecordsAside) {
    struct Case {
        const char* name;
        std::vector<std::pair<char, std::uint32_t>> counts;
        const char* hot;
        double expected;
    };
    const Case cases[] = {
        {"nothing counted", {}, "ACGT", 0.0},
        {"all hot", {{'A', 30}, {'C', 10}}, "ACGT", 0.0},
        {"no hot set", {{'A', 30}, {'C', 10}}, "", 1.0},
        {"a fifth rare", {{'A', 60}, {'C', 20}, {'N', 10}, {'n', 5}, {'-', 5}}, "AC", 0.2},
        // The slot of '>' holds the records, which are neither hot nor rare, hot or not.
        {"records aside", {{'A', 75}, {'N', 25}, {'>', 900}}, "A", 0.25},
        {"records aside with '>' hot", {{'A', 75}, {'N', 25}, {'>', 900}}, "A>", 0.25},
    };
    for (const Case& c : cases) {
        BlockCounts counts = countsOf(c.counts);
        // Counts spread over the lanes add up as one.
        const auto a = static_cast<unsigned char>('A');
        counts.lanes[3][a] += counts.lanes[0][a] / 3;
        counts.lanes[0][a] -= counts.lanes[0][a] / 3;
        EXPECT_DOUBLE_EQ(rareShareOf(hotOf(c.hot), counts), c.expected) << c.name;
    }
}

TEST(NibbleLookups, TellEveryByteValueExactly) {
    std::mt19937_64 random(17);
    for (int round = 0; round < 300; ++round) {
        HotSymbols hot{};
        // Few high nibbles most of the time, as real alphabets have; any now and then.
        const unsigned highs = round % 4 == 0 ? 16 : 1 + random() % 4;
        const std::size_t size =
            1 + random() % std::min<std::size_t>(kMaxHotSymbols, std::size_t{16} * highs);
        const unsigned firstHigh = random() % 16;
        while (hot.count < size) {
            const auto symbol = static_cast<unsigned char>(
                ((firstHigh + random() % highs) % 16) << 4 | random() % 16);
            if (!isHot(hot, symbol)) {
                hot.symbols[hot.count++] = symbol;
            }
        }
        const CountPlan plan = planByMethod(CountMethod::Comparisons, hot, 0.0);
        bool highSeen[16] = {};
        unsigned distinctHighs = 0;
        for (std::size_t k = 0; k < hot.count; ++k) {
            distinctHighs += highSeen[hot.symbols[k] >> 4] ? 0 : 1;
            highSeen[hot.symbols[k] >> 4] = true;
        }
        ASSERT_EQ(plan.nibbleFilter, distinctHighs <= kNibbleFilterGroups) << "round " << round;
        ASSERT_FALSE(isHot(hot, plan.fill)) << "round " << round;
        if (!plan.nibbleFilter) {
            continue;
        }
        for (unsigned value = 0; value < kSymbolCount; ++value) {
            const bool told =
                (plan.lowNibbleBits[value & 15] & plan.highNibbleBits[value >> 4]) != 0;
            ASSERT_EQ(told, isHot(hot, static_cast<unsigned char>(value)))
                << "byte " << value << ", round " << round;
        }
    }
}

}  // namespace

}  // namespace zendrel
