#include "cli/run_count.h"

#include <cstdio>
#include <cstdlib>

#include "cli/scan_stream.h"
#include "report/tally_report.h"

namespace zendrel {

int runCount(const RunOptions& options, SymbolTally& tally) {
    std::FILE* input = std::fopen(options.inputPath, "rb");
    if (input == nullptr) {
        std::printf("Can't open input FASTA file \"%s\"\n", options.inputPath);
        std::exit(1);
    }
    // A read error or a damaged compressed stream leaves the count incomplete, and an
    // incomplete count must not be reported as a result.
    const zendrel::ReadResult read = scanStream(input, tally);
    std::fclose(input);
    if (read.failure != zendrel::ReadFailure::None) {
        std::printf("Can't read input FASTA file \"%s\"\n", options.inputPath);
        std::exit(1);
    }

    std::FILE* output = std::fopen(options.outputPath, "w");
    if (output == nullptr) {
        std::printf("Can't create tallyset file \"%s\"\n", options.outputPath);
        std::exit(1);
    }
    writeTallyReport(output, tally);
    // Buffered writes fail late: a full disk may show only in the error flag, the flush or the
    // close, and each must be checked for the report to be known complete.
    bool writeFailed = std::ferror(output) != 0;
    writeFailed = std::fflush(output) != 0 || writeFailed;
    writeFailed = std::fclose(output) != 0 || writeFailed;
    if (writeFailed) {
        std::printf("Can't write tallyset file \"%s\"\n", options.outputPath);
        std::exit(1);
    }
    return 0;
}

}  // namespace zendrel
