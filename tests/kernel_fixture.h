#pragma once

#include <gtest/gtest.h>

#include "scan/scan_kernel.h"

// A test run once per scan kernel: each run uses the kernel its parameter names, is skipped
// where the CPU cannot run it, and leaves the kernel that was active before.
class EveryKernel : public ::testing::TestWithParam<ScanKernel> {
  protected:
    void SetUp() override {
        previous_ = activeScanKernel();
        if (!useScanKernel(GetParam())) {
            GTEST_SKIP() << "this CPU cannot run the kernel";
        }
    }
    void TearDown() override {
        useScanKernel(previous_);
    }
    ScanKernel previous_ = ScanKernel::Portable;
};
