#pragma once

// How the scan looks at its input.
enum class ScanKernel {
    Portable,  // headers found by memchr and a word-at-a-time search, sequence counted by tables;
               // always built, and the one for CPUs without AVX2
    Avx2,      // headers found 64 bytes at a time by bit arithmetic, sequence counted by
               // comparisons with its few frequent symbols
};

// The kernel that scans use: the widest one this CPU runs, unless one was chosen with
// useScanKernel.
ScanKernel activeScanKernel();

// Makes scans use `kernel`, for tests and benchmarks; returns false and changes nothing when
// this CPU cannot run it.
bool useScanKernel(ScanKernel kernel);
