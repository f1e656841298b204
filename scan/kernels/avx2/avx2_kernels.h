#pragma once

// The AVX2 kernels: the mask finder by vector compares and one subtraction per word, and the
// counts by comparisons and by classes. Built for x86-64 alone, each function compiled for the
// instructions it uses, and run only where the CPU has them (kAvx2Kernels.cpuRuns).

#include <cstddef>
#include <cstdint>

#include "scan/kernels/kernel_set.h"

namespace zendrel {

bool findSequenceMasksAvx2(const unsigned char* data, std::size_t size, bool inHeader,
                           bool denseHeaders, SequenceMasks& masks);

MarkedCount countByComparisonsAvx2(const unsigned char* window, const std::uint64_t* counted,
                                   std::size_t words, bool allCounted, const CountPlan& plan,
                                   PassOrder& order, BlockCounts& counts);

std::size_t countUntilMarkerAvx2(const unsigned char* window, const std::uint64_t* counted,
                                 std::size_t words, const CountPlan& plan, PassOrder& order,
                                 BlockCounts& counts, MarkedCount& done);

MarkedCount countByClassesAvx2(const unsigned char* window, const std::uint64_t* counted,
                               std::size_t words, bool allCounted, const CountPlan& plan,
                               ClassTotals& totals, BlockCounts& counts);

void addClassTotalsAvx2(ClassTotals& totals, const CountPlan& plan, BlockCounts& counts);

}  // namespace zendrel
