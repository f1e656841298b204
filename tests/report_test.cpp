// Shows that the tallyset file holds exactly one "symbol count" line for each reported byte
// value with a non-zero count, in ascending order, and nothing else.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "file_helpers.h"

namespace {

std::string reportOf(const std::vector<std::pair<unsigned, std::uint64_t>>& counts) {
    SymbolTally tally;
    for (const auto& [symbol, count] : counts) {
        tally.counts[symbol] = count;
    }
    return tallysetText(tally);
}

struct ReportCase {
    const char* name;
    std::vector<std::pair<unsigned, std::uint64_t>> counts;
    std::string expected;
};

TEST(WriteTallyReport, WritesExactBytes) {
    const std::vector<ReportCase> cases = {
        {"nothing counted", {}, ""},
        {"ascending order whatever the counts", {{'C', 3}, {'A', 5}, {'>', 1}}, "> 1\nA 5\nC 3\n"},
        {"control bytes never reported", {{0, 4}, {9, 1}, {10, 8}, {13, 8}, {31, 2}}, ""},
        {"space begins its own line", {{' ', 7}}, "  7\n"},
        {"bytes 127 and up written raw",
         {{127, 1}, {233, 3}, {255, 2}},
         "\x7f 1\n\xe9 3\n\xff 2\n"},
        {"count past 32 bits in full", {{'N', 0x100000000ULL}}, "N 4294967296\n"},
        {"largest count takes twenty digits", {{'A', UINT64_MAX}}, "A 18446744073709551615\n"},
        {"first and last reported byte", {{31, 1}, {32, 1}, {255, 1}}, "  1\n\xff 1\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reportOf(c.counts), c.expected) << c.name;
    }
}

TEST(WriteTallyReport, WritesOneLinePerReportedByteValue) {
    std::vector<std::pair<unsigned, std::uint64_t>> counts;
    std::string expected;
    for (unsigned symbol = 0; symbol < 256; ++symbol) {
        counts.emplace_back(symbol, symbol + 1);
        if (symbol >= 32) {
            expected += static_cast<char>(symbol);
            expected += ' ';
            expected += std::to_string(symbol + 1);
            expected += '\n';
        }
    }
    EXPECT_EQ(reportOf(counts), expected);
}

}  // namespace
