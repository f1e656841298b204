#pragma once

// The AVX-512 kernels: the mask finder by compares into mask registers, the count by classes
// with 128-entry lookups and ternary-logic adders, and the count by comparisons with a compare
// into a mask and a masked add per symbol and word, in the round loop of the AVX2 one.
// Built for x86-64 alone, each function compiled for the instructions it uses, and run only
// where the CPU has them and the system saves their registers (kAvx512Kernels.cpuRuns).

#include <cstddef>
#include <cstdint>

#include "scan/kernels/kernel_set.h"

namespace zendrel {

bool findSequenceMasksAvx512(const unsigned char* data, std::size_t size, bool inHeader,
                             bool denseHeaders, SequenceMasks& masks);

MarkedCount countByClassesAvx512(const unsigned char* window, const std::uint64_t* counted,
                                 std::size_t words, bool allCounted, const CountPlan& plan,
                                 ClassTotals& totals, BlockCounts& counts);

MarkedCount countByComparisonsAvx512(const unsigned char* window, const std::uint64_t* counted,
                                     std::size_t words, bool allCounted, const CountPlan& plan,
                                     PassOrder& order, BlockCounts& counts);

std::size_t countUntilMarkerAvx512(const unsigned char* window, const std::uint64_t* counted,
                                   std::size_t words, const CountPlan& plan, PassOrder& order,
                                   BlockCounts& counts, MarkedCount& done);

void addClassTotalsAvx512(ClassTotals& totals, const CountPlan& plan, BlockCounts& counts);

}  // namespace zendrel
