#pragma once

#include <cstdio>

#include "reference_scan.h"

// Ends a fuzz run on a difference in the counts: what differed, byte by byte, and a trap that
// the fuzzer takes for a crash.
[[noreturn]] inline void failWithDifference(const char* what, const SymbolTally& actual,
                                            const SymbolTally& expected) {
    std::fprintf(stderr, "%s:\n%s", what, describeDifference(actual, expected).c_str());
    __builtin_trap();
}
