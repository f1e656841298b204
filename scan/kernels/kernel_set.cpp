#include "scan/kernels/kernel_set.h"

#include <atomic>

namespace zendrel {

namespace {

// The widest first: the first that the CPU runs is the one scans use.
const ScanKernels* const kBuiltKernels[] = {
#if defined(ZENDREL_AVX512_KERNELS)
    &kAvx512Kernels,
#endif
#if defined(ZENDREL_X86_KERNELS)
    &kAvx2Kernels,
#endif
    &kPortableKernels,
};

// Chosen at the first scan. Threads that start scanning at once may each choose, and choose the
// same; an atomic pointer, lock-free, keeps that free of a data race without a lock or the guard
// of a function-local static, which would pull in the C++ runtime library for nothing.
std::atomic<const ScanKernels*> chosen{nullptr};

// The portable kernels run everywhere, and come last.
const ScanKernels* widestThisCpuRuns() {
    for (const ScanKernels* candidate : kBuiltKernels) {
        if (candidate->cpuRuns()) {
            return candidate;
        }
    }
    return &kPortableKernels;
}

}  // namespace

const ScanKernels& activeScanKernels() {
    const ScanKernels* kernels = chosen.load(std::memory_order_relaxed);
    if (kernels == nullptr) {
        kernels = widestThisCpuRuns();
        chosen.store(kernels, std::memory_order_relaxed);
    }
    return *kernels;
}

const ScanKernels* const* builtScanKernels(std::size_t& count) {
    count = sizeof kBuiltKernels / sizeof kBuiltKernels[0];
    return kBuiltKernels;
}

bool useScanKernels(const ScanKernels& kernels) {
    if (!kernels.cpuRuns()) {
        return false;
    }
    chosen.store(&kernels, std::memory_order_relaxed);
    return true;
}

}  // namespace zendrel
