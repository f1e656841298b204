#pragma once

#include "cli/run_options.h"
#include "scan/symbol_tally.h"

namespace zendrel {

// Counts the input named in `options` into `tally` and writes the tallyset file; both paths
// must be present. Returns exit status 0, or writes the failure's message to standard output
// and ends the process with status 1. The output is opened only once the input has been read
// to its end and closed, so a failed read leaves an existing output file untouched.
int runCount(const RunOptions& options, SymbolTally& tally);

}  // namespace zendrel
