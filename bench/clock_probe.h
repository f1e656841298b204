#pragma once

// The clock of the core this process runs on, as a chain of dependent adds measures it: one add
// a cycle, whatever else shares the core, so that adds per second are cycles per second.

#include <chrono>
#include <cstdint>

#if defined(__x86_64__)

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The loop is in assembly so that the compiler can neither fold the adds nor reorder them.
inline double clockHz(long steps) {
    std::uint64_t x = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < steps; ++i) {
        asm volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0" : "+r"(x));
    }
    return 4.0 * static_cast<double>(steps) / secondsSince(start);
}

#endif
