#include "scan/kernels/avx512/avx512_kernels.h"

#include <cpuid.h>
#include <immintrin.h>

#include "scan/kernels/avx2/avx2_kernels.h"
#include "scan/kernels/portable/portable_kernels.h"

namespace zendrel {

namespace {

// The state components that the system must save for 512-bit code to run: SSE, AVX, and the
// three of AVX-512 (the mask registers, the upper halves of zmm0-15, and zmm16-31), as XCR0
// tells them.
constexpr unsigned kZmmState = 0xE6;

[[gnu::target("xsave")]] bool systemSavesZmm() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    // Without OSXSAVE (leaf 1, ECX bit 27) there is no XCR0 to read.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & (1u << 27)) == 0) {
        return false;
    }
    return (_xgetbv(0) & kZmmState) == kZmmState;
}

bool cpuHasAvx512() {
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
           __builtin_cpu_supports("avx512vbmi") != 0 &&
           __builtin_cpu_supports("avx512vpopcntdq") != 0 && __builtin_cpu_supports("avx2") != 0 &&
           __builtin_cpu_supports("bmi") != 0 && __builtin_cpu_supports("popcnt") != 0 &&
           systemSavesZmm();
}

// Records per window from which headers count as dense: one in about 2 KiB. The finder then
// marks every word without first testing fours of them for a '>': mixed-case rRNA (a record in
// about 1600 bytes, 5 a window), a2m alignments, protein and shorter records. Sparser records
// keep the test, which few fours fail there (alignments: a record in about 6 KiB).
constexpr std::uint64_t kDenseRecordsPerWindow = kWindowBytes / 2048;

}  // namespace

extern const ScanKernels kAvx512Kernels = {
    "avx512",
    cpuHasAvx512,
    CostModel::Avx512,
    findSequenceMasksAvx512,
    kDenseRecordsPerWindow,
    countSymbolsTable,
    countMarkedTable,
    countByComparisonsAvx2,
    countByClassesAvx512,
    countUntilMarkerAvx2,
    countClassesUntilMarkerAvx512,
    addClassTotalsAvx512,
};

}  // namespace zendrel
