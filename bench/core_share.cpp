// How much of a core this process gets at the moment it runs. On a shared host another guest
// can run on the same physical core, and then the two split its execution ports: a scan that is
// bound by its vector or scalar operations slows down, while `cat`, bound by the kernel's copy,
// hardly does, so the ratios of the comparison move with it. core_share runs three loops of
// about 13 ms each and prints their rates:
//  - a chain of dependent adds, one a cycle whatever shares the core: the clock;
//  - eight independent 256-bit adds per step, as many a cycle as there are vector ports free
//    (four on an idle Zen 3 core);
//  - eight independent 64-bit adds per step, the same for the scalar ports.
// A vector or scalar rate well under its idle value means that the core was shared.
#include <chrono>
#include <cstdint>
#include <cstdio>

#if defined(__x86_64__)

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The loops are in assembly so that the compiler can neither fold the adds nor reorder them.
double chainAddsPerSecond(long steps) {
    std::uint64_t x = 0;
    const auto start = Clock::now();
    for (long i = 0; i < steps; ++i) {
        asm volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0" : "+r"(x));
    }
    return 4.0 * static_cast<double>(steps) / secondsSince(start);
}

[[gnu::target("avx2")]] double vectorAddsPerSecond(long steps) {
    const auto start = Clock::now();
    for (long i = 0; i < steps; ++i) {
        asm volatile(
            "vpaddb %%ymm0, %%ymm0, %%ymm0\n\tvpaddb %%ymm1, %%ymm1, %%ymm1\n\t"
            "vpaddb %%ymm2, %%ymm2, %%ymm2\n\tvpaddb %%ymm3, %%ymm3, %%ymm3\n\t"
            "vpaddb %%ymm4, %%ymm4, %%ymm4\n\tvpaddb %%ymm5, %%ymm5, %%ymm5\n\t"
            "vpaddb %%ymm6, %%ymm6, %%ymm6\n\tvpaddb %%ymm7, %%ymm7, %%ymm7" ::
                : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7");
    }
    const double rate = 8.0 * static_cast<double>(steps) / secondsSince(start);
    asm volatile("vzeroupper");
    return rate;
}

double scalarAddsPerSecond(long steps) {
    std::uint64_t x[8] = {};
    const auto start = Clock::now();
    for (long i = 0; i < steps; ++i) {
        asm volatile(
            "add $1, %0\n\tadd $1, %1\n\tadd $1, %2\n\tadd $1, %3\n\t"
            "add $1, %4\n\tadd $1, %5\n\tadd $1, %6\n\tadd $1, %7"
            : "+r"(x[0]), "+r"(x[1]), "+r"(x[2]), "+r"(x[3]), "+r"(x[4]), "+r"(x[5]), "+r"(x[6]),
              "+r"(x[7]));
    }
    return 8.0 * static_cast<double>(steps) / secondsSince(start);
}

}  // namespace

int main() {
    if (__builtin_cpu_supports("avx2") == 0) {
        std::fputs("core_share: needs AVX2\n", stderr);
        return 1;
    }
    // About 40 M cycles each at 3 GHz.
    const double clock = chainAddsPerSecond(10'000'000);
    const double vector = vectorAddsPerSecond(20'000'000);
    const double scalar = scalarAddsPerSecond(20'000'000);
    std::printf("clock %.2f GHz vector %.2f scalar %.2f adds per cycle\n", clock / 1e9,
                vector / clock, scalar / clock);
    return 0;
}

#else

int main() {
    std::fputs("core_share: x86-64 only\n", stderr);
    return 1;
}

#endif
