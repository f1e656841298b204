/*
 * Parses a tallyset character by character, storing a count only once its whole line has been
 * checked; end of file is accepted only where a line would begin.
 */
#include "report/tally_reader.h"

#include <cstdint>

#include "report/tally_report.h"

namespace zendrel {

namespace {

// Reads the count and the line end that follow a line's symbol and its space.
bool readCount(std::FILE* input, std::uint64_t& count) {
    constexpr std::uint64_t kMax = ~std::uint64_t{0};
    count = 0;
    int digits = 0;
    int c = std::getc(input);
    for (; c >= '0' && c <= '9'; c = std::getc(input), ++digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, which could wrap: 1844674407370955161 may still take a digit
        // 5, reaching kMax, but not a 6.
        if (count > (kMax - digit) / 10) {
            return false;
        }
        count = count * 10 + digit;
    }
    if (c == '\r') {
        c = std::getc(input);
    }
    return digits > 0 && c == '\n';
}

}  // namespace

TallysetRead readTallyReport(std::FILE* input, SymbolTally& tally, std::size_t& line) {
    // Below every byte value, so the first symbol passes the ascending check.
    int previous = -1;
    for (line = 1;; ++line) {
        const int symbol = std::getc(input);
        if (symbol == EOF) {
            return std::ferror(input) != 0 ? TallysetRead::ReadError : TallysetRead::Read;
        }
        std::uint64_t count = 0;
        const bool wellFormed = symbol >= static_cast<int>(kFirstReportedByte) &&
                                symbol > previous && std::getc(input) == ' ' &&
                                readCount(input, count);
        // A failed read also makes getc return EOF and the line look malformed, so the stream's
        // error is tested first.
        if (std::ferror(input) != 0) {
            return TallysetRead::ReadError;
        }
        if (!wellFormed) {
            return TallysetRead::Malformed;
        }
        tally.counts[static_cast<unsigned char>(symbol)] = count;
        previous = symbol;
    }
}

}  // namespace zendrel
