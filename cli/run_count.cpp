#include "cli/run_count.h"

#include <cstdio>

namespace zendrel {

int runCount(const RunOptions& options, Tally& tally) {
    // A read error or a damaged compressed stream leaves the count incomplete, and an
    // incomplete count must not be reported as a result.
    const Result read = tallyFile(options.inputPath, tally);
    if (read.status == Status::CannotOpen) {
        std::printf("Can't open input FASTA file \"%s\"\n", options.inputPath);
        return 1;
    }
    if (read.status != Status::Ok) {
        std::printf("Can't read input FASTA file \"%s\"\n", options.inputPath);
        return 1;
    }
    const Result written = writeTallysetFile(options.outputPath, tally);
    if (written.status == Status::CannotCreate) {
        std::printf("Can't create tallyset file \"%s\"\n", options.outputPath);
        return 1;
    }
    if (written.status != Status::Ok) {
        std::printf("Can't write tallyset file \"%s\"\n", options.outputPath);
        return 1;
    }
    return 0;
}

}  // namespace zendrel
