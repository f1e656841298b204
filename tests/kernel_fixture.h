#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "scan/kernels/kernel_set.h"

namespace zendrel {

// Every kernel set that the build has, the widest first.
inline std::vector<const ScanKernels*> builtKernelSets() {
    std::size_t count = 0;
    const ScanKernels* const* all = builtScanKernels(count);
    return {all, all + count};
}

// A test run once per kernel set: each run scans with the set its parameter names, is skipped,
// saying so, where the CPU cannot run it, and leaves the set that was active before.
class EveryKernel : public ::testing::TestWithParam<const ScanKernels*> {
  protected:
    void SetUp() override {
        previous_ = &activeScanKernels();
        if (!useScanKernels(*GetParam())) {
            GTEST_SKIP() << "this CPU cannot run the " << GetParam()->name << " kernels";
        }
    }
    void TearDown() override {
        useScanKernels(*previous_);
    }
    const ScanKernels* previous_ = nullptr;
};

inline std::string kernelSetName(const ::testing::TestParamInfo<const ScanKernels*>& info) {
    return info.param->name;
}

inline void PrintTo(const ScanKernels* kernels, std::ostream* out) {
    *out << kernels->name << " kernels";
}

}  // namespace zendrel

// Runs the suite of a fixture derived from EveryKernel once per kernel set.
#define INSTANTIATE_FOR_EVERY_KERNEL_SET(Suite)                                                 \
    INSTANTIATE_TEST_SUITE_P(Kernels, Suite, ::testing::ValuesIn(::zendrel::builtKernelSets()), \
                             ::zendrel::kernelSetName)
