// Throughput of the per-block scan over 1 MiB blocks of each input kind, for each kernel; of its
// first pass alone, the one that finds the sequence bytes of each window; and of the AVX2
// kernel's counting pass alone over windows that stay in L2, as the scan counts a window just
// after its first pass has read it: the most the counting can give on this machine.
#include <benchmark/benchmark.h>

#include <string>

#include "cli/scan_stream.h"
#include "fasta_generator.h"
#include "scan/block_counts.h"
#include "scan/scan_block.h"
#include "scan/scan_kernel.h"
#include "scan/sequence_counter.h"
#include "scan/sequence_masks.h"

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

// The sample's bytes with `kernel` in use, or nullptr where this CPU lacks it.
const unsigned char* sampleForKernel(benchmark::State& state, InputKind kind, ScanKernel kernel) {
    if (!useScanKernel(kernel)) {
        state.SkipWithError("kernel not supported on this CPU");
        return nullptr;
    }
    return reinterpret_cast<const unsigned char*>(sampleOf(kind).data());
}

void scanBlocks(benchmark::State& state, InputKind kind, ScanKernel kernel) {
    const unsigned char* data = sampleForKernel(state, kind, kernel);
    if (data == nullptr) {
        return;
    }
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

// The windows of every block as scanBlock looks at them, each window's header density told
// from the one before.
void findMasks(benchmark::State& state, InputKind kind, ScanKernel kernel) {
    const unsigned char* data = sampleForKernel(state, kind, kernel);
    if (data == nullptr) {
        return;
    }
    SequenceMasks masks{};
    bool inHeader = false;
    std::size_t block = 0;
    for (auto _ : state) {
        const unsigned char* start = data + block * kReadBlockSize;
        for (std::size_t done = 0; done < kReadBlockSize; done += kWindowBytes) {
            inHeader = kernel == ScanKernel::Avx2
                           ? findSequenceMasksAvx2(start + done, kWindowBytes, inHeader,
                                                   masks.records >= kDenseRecordsPerWindow, masks)
                           : findSequenceMasksPortable(
                                 start + done, kWindowBytes, inHeader,
                                 masks.records >= kDensePortableRecordsPerWindow, masks);
            benchmark::DoNotOptimize(masks);
        }
        block = (block + 1) % kSampleBlocks;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kReadBlockSize));
}

// Every eighth window of the sample's second block, 128 KiB in all, with their masks as the first
// pass finds them, counted over and over as the scan counts them, with the alphabet that a scan of
// the sample learns: a window of sequence alone that follows sequence by comparisons watching
// for '>', where the plan can, and every other by its masks. A stretch is finished and started
// again every 1 MiB counted, as the scan does.
void countWindows(benchmark::State& state, InputKind kind) {
    const unsigned char* data = sampleForKernel(state, kind, ScanKernel::Avx2);
    if (data == nullptr) {
        return;
    }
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
    for (std::size_t n = 0; n < kWindows * kStep; ++n) {
        const bool kept = n % kStep == 0;
        if (kept) {
            followsSequence[n / kStep] = !inHeader;
        }
        inHeader = findSequenceMasksAvx2(data + kReadBlockSize + n * kWindowBytes, kWindowBytes,
                                         inHeader, found.records >= kDenseRecordsPerWindow, found);
        if (kept) {
            masks[n / kStep] = found;
        }
    }
    static SequenceCounter counter;
    startSequenceCounter(counter, hint, ScanKernel::Avx2);
    std::size_t windows = 0;
    for (auto _ : state) {
        const std::size_t w = windows % kWindows;
        const unsigned char* window = data + kReadBlockSize + w * kStep * kWindowBytes;
        if (followsSequence[w] && masks[w].allCounted && countsUntilMarker(counter.plan)) {
            countWindowUntilMarker(counter, window, kWindowBytes, masks[w]);
        } else {
            countWindow(counter, window, kWindowBytes, masks[w]);
        }
        if (++windows % (kMaxCountedStretch / kWindowBytes) == 0) {
            finishSequenceCounter(counter);
            benchmark::DoNotOptimize(counter.counts);
            startSequenceCounter(counter, hint, ScanKernel::Avx2);
        }
    }
    finishSequenceCounter(counter);
    benchmark::DoNotOptimize(counter.counts);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kWindowBytes));
}

void registerAll() {
    for (std::size_t k = 0; k < kInputKindCount; ++k) {
        for (ScanKernel kernel : {ScanKernel::Portable, ScanKernel::Avx2}) {
            const std::string name = std::string("scanBlock/") + kInputKinds[k].name +
                                     (kernel == ScanKernel::Portable ? "/portable" : "/avx2");
            benchmark::RegisterBenchmark(name.c_str(), scanBlocks, kInputKinds[k].kind, kernel);
        }
    }
    for (std::size_t k = 0; k < kInputKindCount; ++k) {
        // A preamble is passed over by one search for its end, not by this pass.
        if (kInputKinds[k].kind == InputKind::LongPreamble) {
            continue;
        }
        for (ScanKernel kernel : {ScanKernel::Portable, ScanKernel::Avx2}) {
            const std::string name = std::string("findSequenceMasks/") + kInputKinds[k].name +
                                     (kernel == ScanKernel::Portable ? "/portable" : "/avx2");
            benchmark::RegisterBenchmark(name.c_str(), findMasks, kInputKinds[k].kind, kernel);
        }
    }
    for (std::size_t k = 0; k < kInputKindCount; ++k) {
        if (kInputKinds[k].kind == InputKind::LongPreamble) {
            continue;
        }
        const std::string name = std::string("countWindows/") + kInputKinds[k].name + "/avx2";
        benchmark::RegisterBenchmark(name.c_str(), countWindows, kInputKinds[k].kind);
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
