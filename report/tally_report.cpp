/*
 * Prints a tally in the form that readTallyReport parses.
 */
#include "report/tally_report.h"

namespace zendrel {

void writeTallyReport(std::FILE* output, const SymbolTally& tally) {
    for (unsigned symbol = kFirstReportedByte; symbol < kSymbolCount; ++symbol) {
        // The type that %llu requires, whatever type the counter has.
        const unsigned long long count = tally.counts[symbol];
        if (count != 0) {
            std::fprintf(output, "%c %llu\n", static_cast<int>(symbol), count);
        }
    }
}

}  // namespace zendrel
