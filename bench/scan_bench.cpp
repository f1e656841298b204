// Throughput of the per-block scan over 1 MiB blocks of each input kind, for each kernel set; of
// its first pass alone, the one that finds the sequence bytes of each window; and of the counting
// pass alone over windows that stay in L2, as the scan counts a window just after its first pass
// has read it. The scan and the counting pass run by the plans the planner chooses, and for the
// kernel sets with vector counts by each method forced, so that the choice can be checked
// against the fastest.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "clock_probe.h"
#include "decode/read_input.h"
#include "fasta_generator.h"
#include "scan/count_planner.h"
#include "scan/kernels/kernel_set.h"
#include "scan/scan_block.h"
#include "scan/sequence_counter.h"

namespace zendrel {

namespace {

// Several blocks, so that a record boundary or a header is met now and then as in a file, but
// few enough to stay in L3 as a block just read from the page cache does.
constexpr std::size_t kSampleBlocks = 4;

const std::string& sampleOf(InputKind kind) {
    static std::string samples[64];
    std::string& sample = samples[static_cast<int>(kind)];
    if (sample.empty()) {
        sample = generateFastaText(kind, kSampleBlocks * kReadBlockSize, 42);
        sample.resize(kSampleBlocks * kReadBlockSize);
    }
    return sample;
}

// The sample's bytes with `kernels` in use, or nullptr where this CPU lacks them.
const unsigned char* sampleForKernels(benchmark::State& state, InputKind kind,
                                      const ScanKernels& kernels) {
    if (!useScanKernels(kernels)) {
        state.SkipWithError("this CPU cannot run these kernels");
        return nullptr;
    }
    return reinterpret_cast<const unsigned char*>(sampleOf(kind).data());
}

// Every plan by `method`, or by the planner's choice, for as long as it lives.
struct ForcedMethod {
    explicit ForcedMethod(std::optional<CountMethod> method) {
        forceCountMethod(method);
    }
    ~ForcedMethod() {
        forceCountMethod(std::nullopt);
    }
    ForcedMethod(const ForcedMethod&) = delete;
    ForcedMethod& operator=(const ForcedMethod&) = delete;
};

void scanBlocks(benchmark::State& state, InputKind kind, const ScanKernels* kernels,
                std::optional<CountMethod> method) {
    const unsigned char* data = sampleForKernels(state, kind, *kernels);
    if (data == nullptr) {
        return;
    }
    const ForcedMethod forced(method);
    SymbolTally tally;
    ScanState scanState = ScanState::Preamble;
    AlphabetHint hint;
    std::size_t block = 0;
    for (auto _ : state) {
        // Each pass over the sample is the start of a file again, so that a preamble is scanned
        // as one (the alphabet learnt is kept, as it would be further into a long file).
        if (block == 0) {
            scanState = ScanState::Preamble;
        }
        scanState =
            scanBlock(data + block * kReadBlockSize, kReadBlockSize, scanState, tally, hint);
        block = (block + 1) % kSampleBlocks;
    }
    benchmark::DoNotOptimize(tally);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kReadBlockSize));
}

// Blocks that the scan has not seen before, as in a run: the sample of scanBlocks comes round
// every 4 MiB, and the branch predictors learn much of it, which hides what a branch that goes
// either way at random costs in a run (doc/performance.md). Each block is copied into one buffer
// before its scan, untimed, as a read leaves it, from a sample larger than L3.
constexpr std::size_t kReadSampleBlocks = 64;

void scanReadBlocks(benchmark::State& state, InputKind kind, const ScanKernels* kernels,
                    std::optional<CountMethod> method) {
    if (!useScanKernels(*kernels)) {
        state.SkipWithError("this CPU cannot run these kernels");
        return;
    }
    const ForcedMethod forced(method);
    static std::string samples[64];
    std::string& sample = samples[static_cast<int>(kind)];
    if (sample.empty()) {
        sample = generateFastaText(kind, kReadSampleBlocks * kReadBlockSize, 43);
        sample.resize(kReadSampleBlocks * kReadBlockSize);
    }
    static std::vector<unsigned char> buffer(kReadBlockSize);
    SymbolTally tally;
    ScanState scanState = ScanState::Preamble;
    AlphabetHint hint;
    std::size_t block = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(buffer.data(), sample.data() + block * kReadBlockSize, kReadBlockSize);
        if (block == 0) {
            scanState = ScanState::Preamble;
        }
        state.ResumeTiming();
        scanState = scanBlock(buffer.data(), kReadBlockSize, scanState, tally, hint);
        block = (block + 1) % kReadSampleBlocks;
    }
    benchmark::DoNotOptimize(tally);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kReadBlockSize));
}

// The windows of every block as scanBlock looks at them, each window's header density told
// from the one before.
void findMasks(benchmark::State& state, InputKind kind, const ScanKernels* kernels) {
    const unsigned char* data = sampleForKernels(state, kind, *kernels);
    if (data == nullptr) {
        return;
    }
    SequenceMasks masks{};
    bool inHeader = false;
    std::size_t block = 0;
    for (auto _ : state) {
        const unsigned char* start = data + block * kReadBlockSize;
        for (std::size_t done = 0; done < kReadBlockSize; done += kWindowBytes) {
            inHeader = kernels->findMasks(start + done, kWindowBytes, inHeader,
                                          masks.records >= kernels->denseRecordsPerWindow, masks);
            benchmark::DoNotOptimize(masks);
        }
        block = (block + 1) % kSampleBlocks;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kReadBlockSize));
}

// Every eighth window of the sample's second block, 128 KiB in all, with their masks as the first
// pass finds them, counted over and over as the scan counts them: a window of sequence alone that
// follows sequence up to its first '>', where the plan can, and every other by its masks. A
// stretch is finished and started again every 1 MiB counted, as the scan does, with the plan
// that a scan of the sample learns.
void countWindows(benchmark::State& state, InputKind kind, const ScanKernels* kernels,
                  std::optional<CountMethod> method) {
    const unsigned char* data = sampleForKernels(state, kind, *kernels);
    if (data == nullptr) {
        return;
    }
    const ForcedMethod forced(method);
    SymbolTally tally;
    AlphabetHint hint;
    ScanState scanState = ScanState::Preamble;
    for (std::size_t block = 0; block < kSampleBlocks; ++block) {
        scanState =
            scanBlock(data + block * kReadBlockSize, kReadBlockSize, scanState, tally, hint);
    }
    constexpr std::size_t kStep = 8;
    constexpr std::size_t kWindows = kReadBlockSize / kWindowBytes / kStep;
    static SequenceMasks masks[kWindows];
    bool followsSequence[kWindows] = {};
    SequenceMasks found{};
    bool inHeader = false;
    // Through the first block first, so that the second starts in a header or out of one as it
    // does in a scan: from out of one, a header cut by the blocks' boundary would be counted.
    for (std::size_t n = 0; n < kReadBlockSize / kWindowBytes; ++n) {
        inHeader = kernels->findMasks(data + n * kWindowBytes, kWindowBytes, inHeader,
                                      found.records >= kernels->denseRecordsPerWindow, found);
    }
    for (std::size_t n = 0; n < kWindows * kStep; ++n) {
        const bool kept = n % kStep == 0;
        if (kept) {
            followsSequence[n / kStep] = !inHeader;
        }
        inHeader =
            kernels->findMasks(data + kReadBlockSize + n * kWindowBytes, kWindowBytes, inHeader,
                               found.records >= kernels->denseRecordsPerWindow, found);
        if (kept) {
            masks[n / kStep] = found;
        }
    }
    static SequenceCounter counter;
    startSequenceCounter(counter, hint, *kernels);
    if (method.has_value() && counter.plan.method != *method) {
        state.SkipWithError("the method cannot count this sample's symbols");
        return;
    }
    std::size_t windows = 0;
    for (auto _ : state) {
        const std::size_t w = windows % kWindows;
        const unsigned char* window = data + kReadBlockSize + w * kStep * kWindowBytes;
        // A window whose masks mark every byte holds no '>', and is counted whole.
        if (followsSequence[w] && masks[w].allCounted && countsWindowsUntilMarker(counter)) {
            countWindowUntilMarker(counter, window, kWindowBytes, masks[w]);
        } else {
            countWindow(counter, window, kWindowBytes, masks[w]);
        }
        if (++windows % (kMaxCountedStretch / kWindowBytes) == 0) {
            finishSequenceCounter(counter);
            benchmark::DoNotOptimize(counter.counts);
            startSequenceCounter(counter, hint, *kernels);
        }
    }
    finishSequenceCounter(counter);
    benchmark::DoNotOptimize(counter.counts);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kWindowBytes));
}

// Whether a scan lowers the core's clock for what runs after it, as 512-bit code does on some
// CPUs: the clock just before and just after half a second of scanning protein, which every
// vector kernel set counts by its widest code, as counters beside the scan's speed.
void clockAroundScan(benchmark::State& state, const ScanKernels* kernels) {
    const unsigned char* data = sampleForKernels(state, InputKind::Protein, *kernels);
    if (data == nullptr) {
        return;
    }
    SymbolTally tally;
    AlphabetHint hint;
    double before = 0.0;
    double after = 0.0;
    std::size_t blocks = 0;
    for (auto _ : state) {
        before += clockHz(2'000'000);
        const auto start = std::chrono::steady_clock::now();
        while (secondsSince(start) < 0.5) {
            ScanState scanState = ScanState::Preamble;
            for (std::size_t block = 0; block < kSampleBlocks; ++block, ++blocks) {
                scanState = scanBlock(data + block * kReadBlockSize, kReadBlockSize, scanState,
                                      tally, hint);
            }
        }
        after += clockHz(2'000'000);
    }
    benchmark::DoNotOptimize(tally);
    const auto runs = static_cast<double>(state.iterations());
    state.counters["GHz_before"] = before / runs / 1e9;
    state.counters["GHz_after"] = after / runs / 1e9;
    state.SetBytesProcessed(static_cast<std::int64_t>(blocks * kReadBlockSize));
}

const char* methodName(std::optional<CountMethod> method) {
    if (!method.has_value()) {
        return "";
    }
    switch (*method) {
        case CountMethod::Table:
            return "table";
        case CountMethod::Comparisons:
            return "comparisons";
        case CountMethod::Classes:
            return "classes";
    }
    return "?";
}

void registerAll() {
    std::size_t setCount = 0;
    const ScanKernels* const* sets = builtScanKernels(setCount);
    // The planner's choice, and each method forced where the kernels have vector counts.
    const std::optional<CountMethod> methods[] = {std::nullopt, CountMethod::Table,
                                                  CountMethod::Comparisons, CountMethod::Classes};
    for (std::size_t k = 0; k < kInputKindCount; ++k) {
        for (std::size_t s = 0; s < setCount; ++s) {
            for (const std::optional<CountMethod>& method : methods) {
                if (method.has_value() && sets[s]->costModel == CostModel::TableOnly) {
                    continue;
                }
                const std::string shape = std::string(kInputKinds[k].name) + "/" + sets[s]->name +
                                          (method.has_value() ? "/" : "") + methodName(method);
                benchmark::RegisterBenchmark(("scanBlock/" + shape).c_str(), scanBlocks,
                                             kInputKinds[k].kind, sets[s], method);
                benchmark::RegisterBenchmark(("scanReadBlock/" + shape).c_str(), scanReadBlocks,
                                             kInputKinds[k].kind, sets[s], method);
            }
        }
    }
    for (std::size_t k = 0; k < kInputKindCount; ++k) {
        // A preamble is passed over by one search for its end, not by this pass.
        if (kInputKinds[k].kind == InputKind::LongPreamble) {
            continue;
        }
        for (std::size_t s = 0; s < setCount; ++s) {
            const std::string name =
                std::string("findSequenceMasks/") + kInputKinds[k].name + "/" + sets[s]->name;
            benchmark::RegisterBenchmark(name.c_str(), findMasks, kInputKinds[k].kind, sets[s]);
        }
    }
    for (std::size_t s = 0; s < setCount; ++s) {
        const std::string name = std::string("clockAroundScan/") + sets[s]->name;
        benchmark::RegisterBenchmark(name.c_str(), clockAroundScan, sets[s])
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    }
    for (std::size_t k = 0; k < kInputKindCount; ++k) {
        if (kInputKinds[k].kind == InputKind::LongPreamble) {
            continue;
        }
        for (std::size_t s = 0; s < setCount; ++s) {
            if (sets[s]->costModel == CostModel::TableOnly) {
                continue;
            }
            for (const std::optional<CountMethod>& method : methods) {
                const std::string name = std::string("countWindows/") + kInputKinds[k].name + "/" +
                                         sets[s]->name + (method.has_value() ? "/" : "") +
                                         methodName(method);
                benchmark::RegisterBenchmark(name.c_str(), countWindows, kInputKinds[k].kind,
                                             sets[s], method);
            }
        }
    }
}

}  // namespace

}  // namespace zendrel

int main(int argc, char** argv) {
    zendrel::registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
