// Throughput of the per-block scan over 1 MiB blocks of each input kind, for each kernel.
#include <benchmark/benchmark.h>

#include <string>

#include "cli/scan_stream.h"
#include "fasta_generator.h"
#include "scan/count_symbols.h"
#include "scan/scan_block.h"

namespace {

// Several blocks, so that a record boundary or a header is met now and then as in a file, but
// few enough to stay in L3 as a block just read from the page cache does.
constexpr std::size_t kSampleBlocks = 4;

const std::string& sampleOf(InputKind kind) {
    static std::string samples[4];
    std::string& sample = samples[static_cast<int>(kind)];
    if (sample.empty()) {
        sample = generateFastaText(kind, kSampleBlocks * kReadBlockSize, 42);
        sample.resize(kSampleBlocks * kReadBlockSize);
    }
    return sample;
}

void scanBlocks(benchmark::State& state, InputKind kind, CountKernel kernel) {
    if (!useCountKernel(kernel)) {
        state.SkipWithError("kernel not supported on this CPU");
        return;
    }
    const std::string& sample = sampleOf(kind);
    const auto* data = reinterpret_cast<const unsigned char*>(sample.data());
    SymbolTally tally;
    ScanState scanState = ScanState::Preamble;
    AlphabetHint hint;
    std::size_t block = 0;
    for (auto _ : state) {
        scanState =
            scanBlock(data + block * kReadBlockSize, kReadBlockSize, scanState, tally, hint);
        block = (block + 1) % kSampleBlocks;
    }
    benchmark::DoNotOptimize(tally);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kReadBlockSize));
}

// The vector kernel alone on a stretch of sequence that stays in L1, for the compute cost of
// each hot-set size: the first `symbols` symbols of the genome's alphabet.
void countKernelInL1(benchmark::State& state) {
    if (!useCountKernel(CountKernel::Avx2)) {
        state.SkipWithError("kernel not supported on this CPU");
        return;
    }
    static const unsigned char kAlphabet[] = "ACGTacgtN\nnRYKMSWBDHVrykmswbdhv";
    const auto symbols = static_cast<std::size_t>(state.range(0));
    std::string sequence(8160, 'A');
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        sequence[i] = static_cast<char>(kAlphabet[(i * 7 + i / 5) % symbols]);
    }
    HotSymbols hot{};
    for (std::size_t k = 0; k < symbols; ++k) {
        hot.symbols[k] = kAlphabet[k];
    }
    hot.count = symbols;
    static BlockCounts counts;
    const auto* data = reinterpret_cast<const unsigned char*>(sequence.data());
    for (auto _ : state) {
        countSymbolsAvx2(data, data + sequence.size(), hot, counts);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sequence.size()));
}

void registerAll() {
    benchmark::RegisterBenchmark("countSymbolsAvx2/l1", countKernelInL1)->DenseRange(1, 24, 1);
    for (InputKind kind : {InputKind::Genome, InputKind::ShortRecords, InputKind::Alignment,
                           InputKind::AlignmentCrLf}) {
        for (CountKernel kernel : {CountKernel::Scalar, CountKernel::Avx2}) {
            const std::string name = std::string("scanBlock/") + inputKindName(kind) +
                                     (kernel == CountKernel::Scalar ? "/scalar" : "/avx2");
            benchmark::RegisterBenchmark(name.c_str(), scanBlocks, kind, kernel);
        }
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
