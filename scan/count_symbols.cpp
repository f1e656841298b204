#include "scan/count_symbols.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// Bytes counted by tables at the start of each stretch to choose the kernel: a few per cent of
// the time of a 1 MiB stretch, and enough to see most symbols with a share above 1/4096, which
// would otherwise send most 8 KiB rounds of the vector kernel down its rare-byte path. What the
// sample misses, the vector kernel learns as it goes.
constexpr std::size_t kPlanSampleBytes = 4096;

// The vector kernel pays for every hot symbol on every byte and much more for a rare byte; past
// this share of rare bytes in the sample the tables are taken. Set between the cases that
// decide it: uniformly random bytes (over 90 % rare with a full hot set) go to the tables, and
// protein text (every residue hot, a stray X or U rare) does not.
constexpr std::uint64_t kMaxRareShareInverse = 32;

bool cpuHasAvx2() {
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

// Chosen at first use. A plain variable rather than a function-local static: the run has one
// thread, and the guard of a local static would pull in the C++ runtime library for nothing.
bool kernelChosen = false;
CountKernel chosenKernel = CountKernel::Scalar;

CountKernel selectedKernel() {
    if (!kernelChosen) {
        chosenKernel = cpuHasAvx2() ? CountKernel::Avx2 : CountKernel::Scalar;
        kernelChosen = true;
    }
    return chosenKernel;
}

}  // namespace

CountKernel activeCountKernel() {
    return selectedKernel();
}

bool useCountKernel(CountKernel kernel) {
    if (kernel == CountKernel::Avx2 && !cpuHasAvx2()) {
        return false;
    }
    chosenKernel = kernel;
    kernelChosen = true;
    return true;
}

HotSymbols chooseHotSymbols(const BlockCounts& counts) {
    std::pair<std::uint64_t, unsigned> seen[kSymbolCount];
    std::size_t distinct = 0;
    std::uint64_t total = 0;
    for (unsigned symbol = 0; symbol < kSymbolCount; ++symbol) {
        const std::uint64_t count = countOf(counts, symbol);
        if (count != 0) {
            seen[distinct++] = {count, symbol};
            total += count;
        }
    }
    // Most frequent first, but line ends before all: they are in nearly every round, however
    // few, and the first pass over a round must cover a whole line of bases to be the only one.
    const auto isLineEnd = [](unsigned symbol) { return symbol == '\n' || symbol == '\r'; };
    std::sort(seen, seen + distinct, [&](const auto& a, const auto& b) {
        if (isLineEnd(a.second) != isLineEnd(b.second)) {
            return isLineEnd(a.second);
        }
        return a.first > b.first;
    });

    // A symbol rarer than one in kPlanSampleBytes costs the vector kernel more as a hot symbol
    // than as a rare one: from a sample that is every symbol seen, from a whole stretch it
    // leaves out the odd ambiguity code.
    const std::uint64_t floor = std::max<std::uint64_t>(1, total / kPlanSampleBytes);
    HotSymbols hot{};  // learns from nothing yet
    std::uint64_t covered = 0;
    for (std::size_t k = 0; k < distinct && hot.count < kMaxHotSymbols; ++k) {
        if (seen[k].first >= floor) {
            hot.symbols[hot.count++] = static_cast<unsigned char>(seen[k].second);
            covered += seen[k].first;
        }
    }
    if ((total - covered) * kMaxRareShareInverse > total) {
        hot.count = 0;
    }
    return hot;
}

void resetSequenceCounter(SequenceCounter& counter, const AlphabetHint& hint) {
    clearBlockCounts(counter.counts);
    counter.counted = 0;
    counter.sampleLeft = 0;
    counter.hot = HotSymbols{};
    if (selectedKernel() == CountKernel::Scalar) {
        return;
    }
    if (hint.known) {
        counter.hot = hint.hot;
    } else {
        counter.sampleLeft = kPlanSampleBytes;
    }
}

void learnAlphabet(const SequenceCounter& counter, AlphabetHint& hint) {
    if (selectedKernel() != CountKernel::Scalar && counter.counted >= kPlanSampleBytes) {
        hint.hot = chooseHotSymbols(counter.counts);
        hint.known = true;
    }
}

void countSequence(const unsigned char* begin, const unsigned char* end, SequenceCounter& counter) {
    counter.counted += static_cast<std::size_t>(end - begin);
    if (counter.sampleLeft > 0) {
        const std::size_t take =
            std::min(counter.sampleLeft, static_cast<std::size_t>(end - begin));
        countSymbolsScalar(begin, begin + take, counter.counts);
        begin += take;
        counter.sampleLeft -= take;
        if (counter.sampleLeft == 0) {
            counter.hot = chooseHotSymbols(counter.counts);
        }
    }
    if (counter.hot.count != 0) {
        countSymbolsAvx2(begin, end, counter.hot, counter.counts);
    } else {
        countSymbolsScalar(begin, end, counter.counts);
    }
}
