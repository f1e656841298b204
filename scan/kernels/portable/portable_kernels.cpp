#include "scan/kernels/portable/portable_kernels.h"

#include "scan/kernels/kernel_set.h"

namespace zendrel {

namespace {

bool always() {
    return true;
}

// Records per window from which headers count as dense: one in 32 bytes. The word arithmetic
// takes a few operations for every byte and pays only where a search and a call for each header
// cost more (one in 64, as with one-byte headers over short lines, is still faster span by span).
constexpr std::uint64_t kDenseRecordsPerWindow = kWindowBytes / 32;

}  // namespace

extern const ScanKernels kPortableKernels = {
    "portable",
    always,
    CostModel::TableOnly,
    findSequenceMasksPortable,
    kDenseRecordsPerWindow,
    countSymbolsTable,
    countMarkedTable,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace zendrel
