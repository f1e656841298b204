#include "scan/sequence_counter.h"

#include <algorithm>

#include "scan/table_kernel.h"

namespace {

// Sequence bytes counted by tables at the start of a stretch that has no hint, to choose the
// first hot symbols from: a few per cent of the time of a 1 MiB stretch, and enough to see
// most symbols with a share above 1/4096. What it misses, the next choices see.
constexpr std::size_t kSampleBytes = 4096;

constexpr std::size_t kNoScheduledChoice = ~std::size_t{0};

// Rare bytes in a window beyond this share of its sequence have the hot symbols chosen again.
constexpr std::size_t kMisfitShareInverse = 16;

bool sameSymbols(const HotSymbols& a, const HotSymbols& b) {
    return a.count == b.count && std::equal(a.symbols, a.symbols + a.count, b.symbols);
}

void choose(SequenceCounter& counter, const HotSymbols& hot, double rareShare) {
    counter.plan = planVectorCount(hot, rareShare);
    resetPassOrder(counter.order, hot);
}

void chooseFromCounts(SequenceCounter& counter, const HotSymbols& hot) {
    choose(counter, hot, rareShareOf(hot, counter.counts));
}

// Notes what a window's count did, and chooses the hot symbols again when it is time.
void noteCounted(SequenceCounter& counter, const MarkedCount& done) {
    counter.counted += done.counted;
    // Rare bytes cost many times what hot ones do: when they fill a good part of a window, the
    // hot symbols no longer fit the sequence (its first bytes did not show its alphabet, or the
    // alphabet changed), and are chosen again at once.
    // Should the choice stay the same, the sequence is as varied as that, and the next look is
    // left to the usual time.
    const bool misfit = counter.rechooseOnMisfit && done.rare * kMisfitShareInverse > done.counted;
    if (counter.nextChoice != 0 && (counter.counted >= counter.nextChoice || misfit)) {
        finishSequenceCounter(counter);
        const HotSymbols hot = chooseHotSymbols(counter.counts);
        counter.rechooseOnMisfit = !misfit || !sameSymbols(hot, counter.plan.hot);
        chooseFromCounts(counter, hot);
        if (!misfit) {
            counter.nextChoice = 4 * counter.counted;
        }
    }
}

}  // namespace

void startSequenceCounter(SequenceCounter& counter, const AlphabetHint& hint, ScanKernel kernel) {
    clearBlockCounts(counter.counts);
    clearClassTotals(counter.classTotals);
    counter.counted = 0;
    counter.rechooseOnMisfit = true;
    choose(counter, HotSymbols{}, 0.0);
    if (kernel == ScanKernel::Portable) {
        counter.nextChoice = 0;
    } else if (hint.known) {
        // The hint comes from a whole stretch, and a part of this one tells less: only a misfit
        // has the symbols chosen again.
        choose(counter, hint.hot, hint.rareShare);
        counter.nextChoice = kNoScheduledChoice;
    } else {
        counter.nextChoice = kSampleBytes;
    }
}

void countWindow(SequenceCounter& counter, const unsigned char* window, std::size_t size,
                 const SequenceMasks& masks) {
    const std::size_t whole = size / kWordBytes;
    MarkedCount done{0, 0};
    if (counter.plan.hot.count == 0 && masks.allCounted) {
        countSymbolsTable(window, window + size, counter.counts);
        done.counted = size;
    } else if (counter.plan.hot.count == 0) {
        done.counted = countMarkedTable(window, masks.counted, (size + kWordBytes - 1) / kWordBytes,
                                        counter.counts);
    } else {
        done = countMarkedAvx2(window, masks.counted, whole, masks.allCounted, counter.plan,
                               counter.order, counter.classTotals, counter.counts);
        if (whole * kWordBytes != size) {
            // The vector kernel reads whole words, which would run past the end of the block.
            done.counted += countMarkedTable(window + whole * kWordBytes, masks.counted + whole, 1,
                                             counter.counts);
        }
    }
    noteCounted(counter, done);
}

std::size_t countWindowUntilMarker(SequenceCounter& counter, const unsigned char* window,
                                   std::size_t size, const SequenceMasks& masks) {
    MarkedCount done{0, 0};
    const std::size_t words =
        countUntilMarkerAvx2(window, masks.counted, size / kWordBytes, counter.plan, counter.order,
                             counter.counts, done);
    noteCounted(counter, done);
    return words * kWordBytes;
}

void finishSequenceCounter(SequenceCounter& counter) {
    addClassTotals(counter.classTotals, counter.plan, counter.counts);
}

void learnAlphabet(const SequenceCounter& counter, AlphabetHint& hint) {
    if (counter.nextChoice != 0 && counter.counted >= kSampleBytes) {
        hint.hot = chooseHotSymbols(counter.counts);
        hint.rareShare = rareShareOf(hint.hot, counter.counts);
        hint.known = true;
    }
}
