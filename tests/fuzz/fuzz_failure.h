#pragma once

#include <cstdio>

#include "scan/symbol_tally.h"
#include "tally_difference.h"

namespace zendrel {

// Ends a fuzz run on a difference in the counts: what differed, byte by byte, and a trap that
// the fuzzer takes for a crash.
[[noreturn]] inline void failWithDifference(const char* what, const SymbolTally& actual,
                                            const SymbolTally& expected) {
    std::fprintf(stderr, "%s:\n%s", what, describeDifference(actual, expected).c_str());
    __builtin_trap();
}

}  // namespace zendrel
