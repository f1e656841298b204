// Shows that every counting kernel gives exactly the counts of the table kernel, whatever the
// span's length, its position against vector boundaries, the hot set and the rare bytes.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reference_scan.h"
#include "scan/count_symbols.h"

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

struct KernelCase {
    const char* name;
    std::string alphabet;  // what the text is made of
    std::string hot;       // the hot set the vector kernel starts with
    unsigned rareEvery;
};

const std::vector<KernelCase>& kernelCases() {
    static const std::vector<KernelCase> cases = {
        {"one symbol, all hot", "A", "A", 0},
        {"bases, all hot", "ACGT\n", "ACGT\n", 0},
        {"bases, hot set larger than the text's", "ACGT", "ACGTNacgtn\n-", 0},
        {"soft-masked bases, half of them rare", "ACGTacgt\n", "ACGT\n", 0},
        {"bases with stray bytes", "ACGT\n", "ACGT\n", 97},
        {"proteins, two passes", "ACDEFGHIKLMNPQRSTVWY\n", "ACDEFGHIKLMNPQRSTVWY\n", 0},
        {"proteins with stray bytes", "ACDEFGHIKLMNPQRSTVWY\n", "ACDEFGHIKLMNPQRSTVWY\n", 13},
        {"full hot set, everything else rare", std::string("ACDEFGHIKLMNPQRSTVWYacgt\n\r-."),
         "ACDEFGHIKLMNPQRSTVWYacgt", 3},
        {"gaps", "-.ACGT", "-.", 0},
        {"random bytes", "\x01", "ACGT", 1},
    };
    return cases;
}

TEST(CountKernels, VectorKernelAgreesWithTablesForEveryLengthAndOffset) {
    if (!useCountKernel(CountKernel::Avx2)) {
        GTEST_SKIP() << "this CPU has no AVX2";
    }
    std::mt19937_64 random(7);
    for (const auto& c : kernelCases()) {
        const std::string text = textOver(random, c.alphabet, 700, c.rareEvery);
        const auto* data = reinterpret_cast<const unsigned char*>(text.data());
        for (std::size_t offset = 0; offset < 33; offset += 3) {
            for (std::size_t length = 0; offset + length <= text.size(); length += 1 + length / 8) {
                BlockCounts expected;
                clearBlockCounts(expected);
                countSymbolsScalar(data + offset, data + offset + length, expected);
                BlockCounts actual;
                clearBlockCounts(actual);
                HotSymbols hot = hotOf(c.hot);
                countSymbolsAvx2(data + offset, data + offset + length, hot, actual);
                ASSERT_EQ(describeDifference(actual, expected), "")
                    << c.name << ", offset " << offset << ", length " << length;
            }
        }
    }
}

TEST(CountKernels, VectorKernelAgreesWithTablesOverManyRounds) {
    if (!useCountKernel(CountKernel::Avx2)) {
        GTEST_SKIP() << "this CPU has no AVX2";
    }
    std::mt19937_64 random(11);
    for (const auto& c : kernelCases()) {
        // Long enough for 8-bit lane counters to wrap if a round were too long, and for the
        // kernel to learn new hot symbols or give up on them.
        const std::string text = textOver(random, c.alphabet, 300007, c.rareEvery);
        const auto* data = reinterpret_cast<const unsigned char*>(text.data());
        BlockCounts expected;
        clearBlockCounts(expected);
        countSymbolsScalar(data, data + text.size(), expected);
        BlockCounts actual;
        clearBlockCounts(actual);
        HotSymbols hot = hotOf(c.hot);
        countSymbolsAvx2(data, data + text.size(), hot, actual);
        EXPECT_EQ(describeDifference(actual, expected), "") << c.name;
    }
}

TEST(CountKernels, OneRepeatedByteOfEveryValue) {
    if (!useCountKernel(CountKernel::Avx2)) {
        GTEST_SKIP() << "this CPU has no AVX2";
    }
    for (unsigned value = 0; value < kSymbolCount; ++value) {
        const std::string text(10000, static_cast<char>(value));
        const auto* data = reinterpret_cast<const unsigned char*>(text.data());
        for (const std::string& hotSet :
             {std::string(1, static_cast<char>(value)), std::string("ACGT")}) {
            BlockCounts counts;
            clearBlockCounts(counts);
            HotSymbols hot = hotOf(hotSet);
            countSymbolsAvx2(data, data + text.size(), hot, counts);
            EXPECT_EQ(countOf(counts, value), text.size()) << "byte " << value;
        }
    }
}

}  // namespace
