// Shows that the vector kernel gives exactly the counts of the table kernel, whatever the bytes,
// which of them are marked for counting, the hot set and the way rare bytes are looked for; and
// that the nibble lookups tell hot bytes from the others exactly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "reference_scan.h"
#include "scan/hot_symbols.h"
#include "scan/scan_kernel.h"
#include "scan/table_kernel.h"
#include "scan/vector_kernel.h"
#include "scan_inputs.h"

namespace {

std::string describeDifference(const BlockCounts& actual, const BlockCounts& expected) {
    SymbolTally actualTally;
    SymbolTally expectedTally;
    addBlockCounts(actual, actualTally);
    addBlockCounts(expected, expectedTally);
    return describeDifference(actualTally, expectedTally);
}

HotSymbols hotOf(const std::string& symbols) {
    HotSymbols hot{};
    for (char symbol : symbols) {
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

// Runs the vector kernel over `words` words of `text` with the given marks and plan, and the
// table kernel over the same, and returns where they differ.
std::string compareKernels(const std::string& text, const std::vector<std::uint64_t>& counted,
                           const VectorPlan& plan) {
    const std::size_t words = counted.size();
    BlockCounts expected;
    clearBlockCounts(expected);
    countMarkedTable(bytesOf(text), counted.data(), words, expected);
    BlockCounts actual;
    clearBlockCounts(actual);
    PassOrder order{};
    resetPassOrder(order, plan.hot);
    bool all = true;
    for (std::uint64_t bits : counted) {
        all = all && bits == ~std::uint64_t{0};
    }
    ClassTotals totals;
    clearClassTotals(totals);
    const MarkedCount done =
        countMarkedAvx2(bytesOf(text), counted.data(), words, all, plan, order, totals, actual);
    addClassTotals(totals, plan, actual);
    std::size_t marked = 0;
    for (std::uint64_t bits : counted) {
        marked += static_cast<std::size_t>(__builtin_popcountll(bits));
    }
    if (done.counted != marked) {
        return "counted " + std::to_string(done.counted) + " bytes of " + std::to_string(marked);
    }
    return describeDifference(actual, expected);
}

class VectorKernel : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!useScanKernel(ScanKernel::Avx2)) {
            GTEST_SKIP() << "this CPU has no AVX2";
        }
    }
};

TEST_F(VectorKernel, AgreesWithTablesForEveryCaseMarkAndWayOfFindingRareBytes) {
    std::mt19937_64 random(7);
    for (const auto& c : kernelCases()) {
        for (Marks marks : {Marks::All, Marks::Headers, Marks::EveryOther, Marks::Random}) {
            // A rare share of 0 has rare bytes found in a second look at a round, one of 0.004
            // in the counting pass (see the test below).
            for (double rareShare : {0.0, 0.004}) {
                // Several rounds and a part of one, for the order of comparisons to adapt to.
                for (std::size_t words :
                     {std::size_t{1}, std::size_t{3}, kShortRoundWords + 5, 7 * kLongRoundWords}) {
                    const std::string text = textOver(random, c.alphabet, words * 64, c.rareEvery);
                    const VectorPlan plan = planVectorCount(hotOf(c.hot), rareShare);
                    ASSERT_EQ(compareKernels(text, marksFor(random, marks, words), plan), "")
                        << c.name << ", marks " << static_cast<int>(marks) << ", rare share "
                        << rareShare << ", " << words << " words";
                }
            }
        }
    }
}

TEST_F(VectorKernel, CountsEveryRepeatedByteValue) {
    // A long run of one byte: the 8-bit lane counters of a round must not wrap.
    for (unsigned value = 0; value < kSymbolCount; ++value) {
        const std::string text(kLongRoundWords * 64 * 3, static_cast<char>(value));
        const std::vector<std::uint64_t> counted(text.size() / 64, ~std::uint64_t{0});
        // The last hot set is counted by classes (for a byte below 0x80), whose adder trees must
        // not wrap either.
        std::string many = std::string(1, static_cast<char>(value)) + "ACDEFGHIKLMNPQRSTVWY\n";
        many.erase(std::find(many.begin() + 1, many.end(), static_cast<char>(value)), many.end());
        for (const std::string& hot :
             {std::string(1, static_cast<char>(value)), std::string("AC"), many}) {
            ASSERT_EQ(compareKernels(text, counted, planVectorCount(hotOf(hot), 0.0)), "")
                << "byte " << value << ", hot " << hot;
        }
    }
}

TEST_F(VectorKernel, ClassTotalsHoldAWholeStretchOfOneSymbolWindowByWindow) {
    // A stretch of one symbol, window by window as a scan counts it, brings every lane of its
    // class bit to the largest count the planes must hold; symbols of each group, the derived
    // symbol of a plan that has one, and each of them with a plan that changes half way.
    const VectorPlan proteins = planVectorCount(hotOf("ACDEFGHIKLMNPQRSTVWY\n"), 0.001);
    ASSERT_EQ(proteins.classGroups, 3u);
    const VectorPlan bases = planVectorCount(hotOf("ACGT\n"), 0.0);
    ASSERT_EQ(bases.classGroups, 0u);
    // The derived symbol's count is what the groups leave of the bytes classified.
    const VectorPlan derived = planVectorCount(hotOf("acgtACGT\n"), 0.004);
    ASSERT_TRUE(derived.classDerived);
    const std::vector<std::uint64_t> counted(kWindowWords, ~std::uint64_t{0});
    for (char symbol : {'A', 'Y', '\n', 'Q', 'g'}) {
        const std::string window(kWindowBytes, symbol);
        const VectorPlan& classes = symbol == 'g' || symbol == '\n' ? derived : proteins;
        for (bool changePlan : {false, true}) {
            BlockCounts counts;
            clearBlockCounts(counts);
            ClassTotals totals;
            clearClassTotals(totals);
            PassOrder order{};
            std::size_t done = 0;
            for (std::size_t w = 0; w < kMaxCountedStretch / kWindowBytes; ++w) {
                const bool second = changePlan && w >= kMaxCountedStretch / kWindowBytes / 2;
                const VectorPlan& plan = second ? bases : classes;
                if (second && w == kMaxCountedStretch / kWindowBytes / 2) {
                    addClassTotals(totals, classes, counts);
                }
                resetPassOrder(order, plan.hot);
                done += countMarkedAvx2(bytesOf(window), counted.data(), kWindowWords, true, plan,
                                        order, totals, counts)
                            .counted;
            }
            addClassTotals(totals, changePlan ? bases : classes, counts);
            EXPECT_EQ(done, kMaxCountedStretch);
            EXPECT_EQ(countOf(counts, static_cast<unsigned char>(symbol)), kMaxCountedStretch)
                << "symbol " << static_cast<int>(symbol) << (changePlan ? ", plan changed" : "");
        }
    }
}

TEST_F(VectorKernel, CountUntilMarkerStopsAtTheRoundThatHoldsTheMarkerAndCountsAllBeforeIt) {
    // A window taken for sequence alone: every round before the one with the '>' is counted
    // whole, that one and the rest not at all. Bases alone (a round falls short only at the
    // marker), mixed case (a round's first pass falls short at a change of case too), and
    // scattered codes with rare bytes found in the pass, where the '>' is listed among them.
    struct Case {
        const char* label;
        std::string hot;
        std::string alphabet;
        double rareShare;
        bool caseRuns;  // runs of lower case, so that the pass order splits the symbols
    };
    const Case cases[] = {
        {"bases", "ACGT\n", "ACGT\n", 0.0, false},
        {"mixed case", "acgtACGT\n", "acgtACGT\n", 0.0, true},
        {"scattered codes, rare bytes found in the pass", "ACGT\n", "ACGT\nRY", 0.004, false},
    };
    // A hot '>' would be counted as sequence: such a plan does not count up to one.
    EXPECT_FALSE(countsUntilMarker(planVectorCount(hotOf("ACGT>"), 0.0)));
    std::mt19937_64 random(31);
    const std::vector<std::uint64_t> counted(kWindowWords, ~std::uint64_t{0});
    for (const Case& c : cases) {
        const VectorPlan plan = planVectorCount(hotOf(c.hot), c.rareShare);
        ASSERT_TRUE(countsUntilMarker(plan)) << c.label;
        ASSERT_EQ(plan.findRareInPass, c.rareShare != 0.0) << c.label;
        for (std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64},
                               kShortRoundWords * 64 - 1, kShortRoundWords * 64, kRoundBytes + 1,
                               kWindowBytes - 1, kWindowBytes}) {
            std::string text;
            while (text.size() < kWindowBytes) {
                std::string run = textOver(random, c.alphabet, 100 + random() % 3000, 0);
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
            PassOrder order{};
            resetPassOrder(order, plan.hot);
            MarkedCount done{0, 0};
            const std::size_t words = countUntilMarkerAvx2(bytesOf(text), counted.data(),
                                                           kWindowWords, plan, order, counts, done);
            const std::string label = std::string(c.label) + ", '>' at " + std::to_string(at);
            ASSERT_LE(words * 64, at) << label;
            EXPECT_LT(at - words * 64, kRoundBytes) << label;
            EXPECT_EQ(done.counted, words * 64) << label;
            BlockCounts expected;
            clearBlockCounts(expected);
            countMarkedTable(bytesOf(text), counted.data(), words, expected);
            EXPECT_EQ(describeDifference(counts, expected), "") << label;
        }
    }
}

TEST_F(VectorKernel, PlanLooksForRareBytesInThePassOnlyWhereMostRoundsHoldOne) {
    const HotSymbols bases = hotOf("acgtACGT\n");
    EXPECT_FALSE(planVectorCount(bases, 0.0).findRareInPass);
    EXPECT_TRUE(planVectorCount(bases, 0.004).findRareInPass);
    // Many rare bytes in each vector: the pass's branch-free step would not do.
    EXPECT_FALSE(planVectorCount(bases, 0.3).findRareInPass);
    // Without the nibble lookups the pass cannot tell rare bytes.
    EXPECT_FALSE(
        planVectorCount(hotOf("\x01\x12\x23\x34\x45\x56\x67\x78\x89"), 0.004).findRareInPass);
}

TEST(VectorPlan, CountsByClassesOnlyWhereComparisonsWouldCostMore) {
    // Twenty-one symbols would take two passes of comparisons.
    EXPECT_EQ(planVectorCount(hotOf("ACDEFGHIKLMNPQRSTVWY\n"), 0.001).classGroups, 3u);
    EXPECT_FALSE(planVectorCount(hotOf("ACDEFGHIKLMNPQRSTVWY\n"), 0.001).classDerived);
    // Two cases and scattered codes: nine comparisons and a lookup for rare bytes, against one
    // group with the line end derived.
    const VectorPlan mixedCase = planVectorCount(hotOf("acgtACGT\n"), 0.004);
    EXPECT_EQ(mixedCase.classGroups, 1u);
    EXPECT_TRUE(mixedCase.classDerived);
    const VectorPlan seventeen = planVectorCount(hotOf("ACDEFGHIKLMNPQRST"), 0.004);
    EXPECT_EQ(seventeen.classGroups, 2u);
    EXPECT_TRUE(seventeen.classDerived);
    // An alignment's gaps and bases, with a few lower-case ones: all ten compared cost less
    // than a group for nine of them and the tenth rare.
    BlockCounts alignment;
    clearBlockCounts(alignment);
    const std::pair<char, std::uint32_t> shares[] = {
        {'-', 2677820}, {'.', 879712}, {'A', 344041}, {'T', 344431}, {'C', 248803},
        {'G', 248712},  {'\n', 70000}, {'c', 57395},  {'g', 57316},  {'a', 38234}};
    for (const auto& [symbol, count] : shares) {
        alignment.lanes[0][static_cast<unsigned char>(symbol)] = count;
    }
    const HotSymbols alignmentHot = chooseHotSymbols(alignment);
    EXPECT_EQ(alignmentHot.count, 10u);
    EXPECT_EQ(planVectorCount(alignmentHot, rareShareOf(alignmentHot, alignment)).classGroups, 0u);
    // A hot symbol from 0x80 up is compared, since the class lookups take such bytes as rare.
    EXPECT_EQ(planVectorCount(hotOf("ACDEFGHIKLMNPQRSTVWY\xc3"), 0.001).classGroups, 0u);
    EXPECT_EQ(planVectorCount(hotOf("acgtACGT\x80"), 0.004).classGroups, 0u);
    // Few symbols, or nearly no rare bytes to look for, are cheaper to compare.
    EXPECT_EQ(planVectorCount(hotOf("ACGT\n"), 0.004).classGroups, 0u);
    EXPECT_EQ(planVectorCount(hotOf("acgtACGT\n"), 0.0).classGroups, 0u);
}

TEST(ClassLookups, SetOneBitForEachHotSymbolAndNoneForOtherBytes) {
    const HotSymbols hot = hotOf("ACDEFGHIKLMNPQRSTVWYX\n\x01\x7f");
    const VectorPlan plan = planVectorCount(hot, 0.001);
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
    std::mt19937_64 random(23);
    for (int round = 0; round < 200; ++round) {
        BlockCounts counts;
        clearBlockCounts(counts);
        const unsigned filled = random() % 40;
        for (unsigned n = 0; n < filled; ++n) {
            counts.lanes[random() % kCountLanes][random() % kSymbolCount] +=
                static_cast<std::uint32_t>(random() % 100000);
        }
        counts.lanes[0][kRecordMarker] += static_cast<std::uint32_t>(random() % 1000);
        HotSymbols hot{};
        const std::size_t size = random() % (kMaxHotSymbols + 1);
        while (hot.count < size) {
            // '>' now and then, whose slot holds the records and is never counted as hot.
            const auto symbol =
                static_cast<unsigned char>(random() % 8 == 0 ? kRecordMarker : random() % 256);
            if (!isHot(hot, symbol)) {
                hot.symbols[hot.count++] = symbol;
            }
        }
        std::uint64_t total = 0;
        std::uint64_t rare = 0;
        for (unsigned symbol = 0; symbol < kSymbolCount; ++symbol) {
            if (symbol != kRecordMarker) {
                total += countOf(counts, symbol);
                rare +=
                    isHot(hot, static_cast<unsigned char>(symbol)) ? 0 : countOf(counts, symbol);
            }
        }
        const double expected =
            total == 0 ? 0.0 : static_cast<double>(rare) / static_cast<double>(total);
        ASSERT_DOUBLE_EQ(rareShareOf(hot, counts), expected) << "round " << round;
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
        const VectorPlan plan = planVectorCount(hot, 0.0);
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
