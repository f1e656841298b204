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
    zendrel::SymbolTally tally;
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
    // Every byte value counted, each a different number of times: 224 lines, from the space to
    // byte 255 in ascending order, each the byte, a space and its count.
    std::vector<std::pair<unsigned, std::uint64_t>> counts;
    for (unsigned symbol = 0; symbol < 256; ++symbol) {
        counts.emplace_back(symbol, 1000 + symbol);
    }
    const std::string report = reportOf(counts);
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < report.size();) {
        const std::size_t end = report.find('\n', from);
        ASSERT_NE(end, std::string::npos) << "a last line without its line end";
        lines.push_back(report.substr(from, end - from));
        from = end + 1;
    }
    ASSERT_EQ(lines.size(), 224u);
    EXPECT_EQ(lines.front(), "  1032");
    EXPECT_EQ(lines[62 - 32], "> 1062");
    EXPECT_EQ(lines['A' - 32], "A 1065");
    EXPECT_EQ(lines[127 - 32], "\x7f 1127");
    EXPECT_EQ(lines.back(), "\xff 1255");
    for (std::size_t k = 1; k < lines.size(); ++k) {
        ASSERT_LT(static_cast<unsigned char>(lines[k - 1][0]),
                  static_cast<unsigned char>(lines[k][0]))
            << "line " << k;
        ASSERT_EQ(lines[k].size(), 6u) << "line " << k;
    }
}

}  // namespace
