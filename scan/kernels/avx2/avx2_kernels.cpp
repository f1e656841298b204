#include "scan/kernels/avx2/avx2_kernels.h"

#include "scan/kernels/portable/portable_kernels.h"

namespace zendrel {

namespace {

bool cpuHasAvx2() {
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("bmi") != 0 &&
           __builtin_cpu_supports("popcnt") != 0;
}

// Records per window from which headers count as dense: one in about 512 bytes, where pairs of
// words without a '>' stop being the rule.
constexpr std::uint64_t kDenseRecordsPerWindow = kWindowBytes / 512;

}  // namespace

extern const ScanKernels kAvx2Kernels = {
    "avx2",
    cpuHasAvx2,
    CostModel::Avx2,
    findSequenceMasksAvx2,
    kDenseRecordsPerWindow,
    countSymbolsTable,
    countMarkedTable,
    countByComparisonsAvx2,
    countByClassesAvx2,
    countUntilMarkerAvx2,
    nullptr,
    addClassTotalsAvx2,
};

}  // namespace zendrel
