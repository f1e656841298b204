// How much of a core this process gets at the moment it runs. On a shared host another guest
// can run on the same physical core, and then the two split its execution ports: a scan that is
// bound by its vector or scalar operations slows down, while `cat`, bound by the kernel's copy,
// hardly does, so the ratios of the comparison move with it. core_share runs its loops for about
// 13 ms each and prints their rates:
//  - a chain of dependent adds, one a cycle whatever shares the core: the clock;
//  - sixteen independent chains of 256-bit adds, as many adds a cycle as there are vector ports
//    free: enough chains that the adds' latency (near two cycles on some cores) never bounds
//    the rate below the ports' number;
//  - the same with 512-bit adds, where the CPU has AVX-512;
//  - twelve independent chains of 64-bit adds, the same for the scalar ports.
// Beside the vector rate it prints the idle width of the CPU's kind where it is known (the
// vector ports of an idle core), and the share of it that the process got: a share well under
// one means that the core was shared.
#include <cstdint>
#include <cstdio>

#include "clock_probe.h"

#if defined(__x86_64__)

#include <cpuid.h>

namespace {

#define ZENDREL_SIXTEEN_ADDS(reg)                                                                  \
    "vpaddb %%" reg "0, %%" reg "0, %%" reg "0\n\tvpaddb %%" reg "1, %%" reg "1, %%" reg           \
    "1\n\tvpaddb %%" reg "2, %%" reg "2, %%" reg "2\n\tvpaddb %%" reg "3, %%" reg "3, %%" reg      \
    "3\n\tvpaddb %%" reg "4, %%" reg "4, %%" reg "4\n\tvpaddb %%" reg "5, %%" reg "5, %%" reg      \
    "5\n\tvpaddb %%" reg "6, %%" reg "6, %%" reg "6\n\tvpaddb %%" reg "7, %%" reg "7, %%" reg      \
    "7\n\tvpaddb %%" reg "8, %%" reg "8, %%" reg "8\n\tvpaddb %%" reg "9, %%" reg "9, %%" reg      \
    "9\n\tvpaddb %%" reg "10, %%" reg "10, %%" reg "10\n\tvpaddb %%" reg "11, %%" reg "11, %%" reg \
    "11\n\tvpaddb %%" reg "12, %%" reg "12, %%" reg "12\n\tvpaddb %%" reg "13, %%" reg             \
    "13, %%" reg "13\n\tvpaddb %%" reg "14, %%" reg "14, %%" reg "14\n\tvpaddb %%" reg             \
    "15, %%" reg "15, %%" reg "15"

[[gnu::target("avx2")]] double vectorAddsPerSecond(long steps) {
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < steps; ++i) {
        asm volatile(ZENDREL_SIXTEEN_ADDS("ymm")::
                         : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8",
                           "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
    }
    const double rate = 16.0 * static_cast<double>(steps) / secondsSince(start);
    asm volatile("vzeroupper");
    return rate;
}

[[gnu::target("avx512f,avx512bw")]] double wideAddsPerSecond(long steps) {
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < steps; ++i) {
        asm volatile(ZENDREL_SIXTEEN_ADDS("zmm")::
                         : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8",
                           "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
    }
    const double rate = 16.0 * static_cast<double>(steps) / secondsSince(start);
    asm volatile("vzeroupper");
    return rate;
}

double scalarAddsPerSecond(long steps) {
    std::uint64_t x[12] = {};
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < steps; ++i) {
        asm volatile(
            "add $1, %0\n\tadd $1, %1\n\tadd $1, %2\n\tadd $1, %3\n\t"
            "add $1, %4\n\tadd $1, %5\n\tadd $1, %6\n\tadd $1, %7\n\t"
            "add $1, %8\n\tadd $1, %9\n\tadd $1, %10\n\tadd $1, %11"
            : "+r"(x[0]), "+r"(x[1]), "+r"(x[2]), "+r"(x[3]), "+r"(x[4]), "+r"(x[5]), "+r"(x[6]),
              "+r"(x[7]), "+r"(x[8]), "+r"(x[9]), "+r"(x[10]), "+r"(x[11]));
    }
    return 12.0 * static_cast<double>(steps) / secondsSince(start);
}

// The 256-bit adds an idle core of this CPU's kind does a cycle, where it is known: four on AMD's
// Zen cores (families 17h to 1Ah), three on Intel's cores since Haswell; 0 for any other.
double idleVectorWidth() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) {
        return 0.0;
    }
    const bool amd = ebx == 0x68747541;    // "Auth(enticAMD)"
    const bool intel = ebx == 0x756e6547;  // "Genu(ineIntel)"
    __get_cpuid(1, &eax, &ebx, &ecx, &edx);
    unsigned family = (eax >> 8) & 15;
    if (family == 15) {
        family += (eax >> 20) & 255;
    }
    if (amd && family >= 0x17 && family <= 0x1A) {
        return 4.0;
    }
    if (intel && family == 6) {
        return 3.0;
    }
    return 0.0;
}

}  // namespace

int main() {
    if (__builtin_cpu_supports("avx2") == 0) {
        std::fputs("core_share: needs AVX2\n", stderr);
        return 1;
    }
    // About 40 M cycles each at 3 GHz.
    const double clock = clockHz(10'000'000);
    const double vector = vectorAddsPerSecond(10'000'000) / clock;
    const double scalar = scalarAddsPerSecond(13'000'000) / clock;
    std::printf("clock %.2f GHz vector %.2f scalar %.2f adds per cycle", clock / 1e9, vector,
                scalar);
    if (__builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0) {
        std::printf(" wide %.2f", wideAddsPerSecond(10'000'000) / clock);
    }
    const double width = idleVectorWidth();
    if (width > 0.0) {
        std::printf(" idle width %.0f share %.2f", width, vector / width);
    }
    std::printf("\n");
    return 0;
}

#else

int main() {
    std::fputs("core_share: x86-64 only\n", stderr);
    return 1;
}

#endif
