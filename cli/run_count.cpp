#include "cli/run_count.h"

#include <cstdio>
#include <cstdlib>

#include "report/tally_report.h"
#include "scan/scan_stream.h"

int runCount(const RunOptions& options, SymbolTally& tally) {
    std::FILE* input = std::fopen(options.inputPath, "rb");
    if (input == nullptr) {
        std::printf("Can't open input FASTA file \"%s\"\n", options.inputPath);
        std::exit(1);
    }
    scanStream(input, tally);
    // A read error ends the scan like the end of the file: only the stream can tell them apart,
    // and an incomplete count must not be reported as a result.
    const bool readFailed = std::ferror(input) != 0;
    std::fclose(input);
    if (readFailed) {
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
