// tally_threads THREADS FILE...: tallies the files with THREADS threads through the library's
// tallyFile, three times, and prints the best wall time: how far separate reads scale on this
// machine with no interpreter in the way (bench/python_compare.py measures the Python module's
// threads against the same files).

#include <zendrel/tally.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: tally_threads THREADS FILE...\n", stderr);
        return 2;
    }
    const auto threads = static_cast<int>(std::strtol(argv[1], nullptr, 10));
    if (threads < 1) {
        std::fputs("tally_threads: THREADS is a number from 1 up\n", stderr);
        return 2;
    }
    const int files = argc - 2;
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        std::atomic<int> next{0};
        std::atomic<int> failed{0};
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> pool;
        pool.reserve(static_cast<std::size_t>(threads));
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([&] {
                for (int k = next++; k < files; k = next++) {
                    zendrel::Tally tally;
                    if (zendrel::tallyFile(argv[2 + k], tally).status != zendrel::Status::Ok) {
                        ++failed;
                    }
                }
            });
        }
        for (std::thread& thread : pool) {
            thread.join();
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (failed != 0) {
            std::fprintf(stderr, "%d files could not be tallied\n", failed.load());
            return 1;
        }
        best = took.count() < best ? took.count() : best;
    }
    std::printf("%d threads, %d files: best of 3 %.3f s\n", threads, files, best);
    return 0;
}
