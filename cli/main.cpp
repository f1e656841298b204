/*
 * Parses the command line, prints the banner and usage to standard error where asked, then returns
 * runCount's result if both paths are given.
 */
#include <cstdio>

#include "cli/console_texts.h"
#include "cli/run_count.h"
#include "cli/run_options.h"
#include "scan/symbol_tally.h"

int main(int argc, char** argv) {
    using namespace zendrel;
    SymbolTally tally;
    const RunOptions options = parseCommandLine(argc, argv);
    if (options.showVersion) {
        std::fputs(kBannerText, stderr);
    }
    if (options.showUsage) {
        std::fputs(kUsageText, stderr);
    }
    if (options.inputPath != nullptr && options.outputPath != nullptr) {
        return runCount(options, tally);
    }
    // At least one path is missing here, which is an error unless the banner or usage was asked
    // for.
    if (options.showVersion || options.showUsage) {
        return 0;
    }
    if (options.inputPath == nullptr) {
        std::printf("Error: FASTA file is not specified with '--in' option\n");
    } else {
        std::printf("Error: output file is not specified with '--out' option\n");
    }
    return 1;
}
