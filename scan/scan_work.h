#pragma once

#include <cstddef>
#include <cstdint>

namespace zendrel {

// How many bytes the scan's searches and passes look at, counted only in the build for the work
// tests (ZENDREL_COUNT_SCAN_WORK). Every search and every pass over the input notes the bytes it
// looks at, so that those tests can show that no input has its bytes looked at more than a few
// times each, whatever their order.
#if defined(ZENDREL_COUNT_SCAN_WORK)
inline std::uint64_t scanWork = 0;

inline void noteScanWork(std::size_t bytes) {
    scanWork += bytes;
}
#else
inline void noteScanWork(std::size_t) {}
#endif

}  // namespace zendrel
