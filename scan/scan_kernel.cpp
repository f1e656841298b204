#include "scan/scan_kernel.h"

namespace {

bool cpuHasAvx2() {
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("bmi") != 0;
#else
    return false;
#endif
}

// Chosen at first use. A plain variable rather than a function-local static: the run has one
// thread, and the guard of a local static would pull in the C++ runtime library for nothing.
bool kernelChosen = false;
ScanKernel chosenKernel = ScanKernel::Portable;

}  // namespace

ScanKernel activeScanKernel() {
    if (!kernelChosen) {
        chosenKernel = cpuHasAvx2() ? ScanKernel::Avx2 : ScanKernel::Portable;
        kernelChosen = true;
    }
    return chosenKernel;
}

bool useScanKernel(ScanKernel kernel) {
    if (kernel == ScanKernel::Avx2 && !cpuHasAvx2()) {
        return false;
    }
    chosenKernel = kernel;
    kernelChosen = true;
    return true;
}
