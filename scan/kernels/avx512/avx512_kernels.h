#pragma once

// The AVX-512 kernels: the count by classes, with a 128-entry lookup (vpermi2b) per group and
// word and carry-save adders of two ternary-logic operations, and the mask finder, with two
// compares into mask registers per word. The set takes its count by comparisons from the AVX2
// kernels: it compares every byte with each symbol, and a compare into a mask register, the only
// byte compare of 512 bits, runs at a fraction of the rate of 256-bit compares into vectors on
// the cores measured. Built for x86-64 alone, each function compiled for the instructions it
// uses, and run only where the CPU has them and the system saves their registers
// (kAvx512Kernels.cpuRuns).

#include <cstddef>
#include <cstdint>

#include "scan/kernels/kernel_set.h"

namespace zendrel {

bool findSequenceMasksAvx512(const unsigned char* data, std::size_t size, bool inHeader,
                             bool denseHeaders, SequenceMasks& masks);

MarkedCount countByClassesAvx512(const unsigned char* window, const std::uint64_t* counted,
                                 std::size_t words, bool allCounted, const CountPlan& plan,
                                 ClassTotals& totals, BlockCounts& counts);

std::size_t countClassesUntilMarkerAvx512(const unsigned char* window, const std::uint64_t* counted,
                                          std::size_t words, const CountPlan& plan,
                                          ClassTotals& totals, BlockCounts& counts,
                                          MarkedCount& done);

void addClassTotalsAvx512(ClassTotals& totals, const CountPlan& plan, BlockCounts& counts);

}  // namespace zendrel
