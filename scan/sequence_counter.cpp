/*
 * Counts a stretch window by window while fitting the method to the bytes seen so far. Each window
 * goes through the kernel of the current plan and then through noteCounted, which may replace the
 * plan before the next window. Counting by classes gathers its results in classTotals first, so
 * finishSequenceCounter has to run before the counts are read or the plan changes. learnAlphabet
 * therefore comes after it, and hands the stretch's symbols on through the hint.
 */
#include "scan/sequence_counter.h"

#include <algorithm>

#include "scan/count_planner.h"

namespace zendrel {

namespace {

// Compares in order: {A, C} and {C, A} count as different.
bool sameSymbols(const HotSymbols& a, const HotSymbols& b) {
    return a.count == b.count && std::equal(a.symbols, a.symbols + a.count, b.symbols);
}

void usePlan(SequenceCounter& counter, const CountPlan& plan) {
    counter.plan = plan;
    resetPassOrder(counter.order, plan.hot);
}

// Notes what a window's count did, and chooses the plan again when it is time.
void noteCounted(SequenceCounter& counter, const MarkedCount& done) {
    counter.counted += done.counted;
    // Should the choice after a misfit stay the same, the sequence is as varied as that, and the
    // next look is left to the usual time.
    const bool misfit = counter.rechooseOnMisfit && misfits(done.counted, done.rare);
    if (counter.nextChoice != 0 && (counter.counted >= counter.nextChoice || misfit)) {
        // Class totals belong to the old plan, so they go into the counts while it is still set;
        // the choice below then sees them too.
        finishSequenceCounter(counter);
        const CostModel model = counter.kernels->costModel;
        const HotSymbols hot = chooseHotSymbols(counter.counts, model);
        counter.rechooseOnMisfit = !misfit || !sameSymbols(hot, counter.plan.hot);
        usePlan(counter, planForHotSet(hot, rareShareOf(hot, counter.counts), model));
        // A choice made on a misfit leaves nextChoice alone, so the one due by count still comes.
        if (!misfit) {
            counter.nextChoice = nextChoiceAt(counter.counted);
        }
    }
}

}  // namespace

void startSequenceCounter(SequenceCounter& counter, const AlphabetHint& hint,
                          const ScanKernels& kernels) {
    counter.kernels = &kernels;
    clearBlockCounts(counter.counts);
    clearClassTotals(counter.classTotals);
    counter.counted = 0;
    counter.rechooseOnMisfit = true;
    // With 0 here the first plan stays for the whole stretch, and even a known hint goes unused.
    counter.nextChoice = firstChoiceAt(kernels.costModel, hint.known);
    if (counter.nextChoice != 0 && hint.known) {
        usePlan(counter, planForHotSet(hint.hot, hint.rareShare, kernels.costModel));
    } else {
        usePlan(counter, planForHotSet(HotSymbols{}, 0.0, kernels.costModel));
    }
}

void countWindow(SequenceCounter& counter, const unsigned char* window, std::size_t size,
                 const SequenceMasks& masks) {
    const ScanKernels& kernels = *counter.kernels;
    const CountPlan& plan = counter.plan;
    const std::size_t whole = size / kWordBytes;
    MarkedCount done{0, 0};
    switch (plan.method) {
        case CountMethod::Table:
            if (masks.allCounted) {
                kernels.countAll(window, window + size, counter.counts);
                done.counted = size;
            } else {
                // Rounds up, as the table can take a partial last word: with 64-byte words, 100
                // bytes make two.
                done.counted = kernels.countMarked(
                    window, masks.counted, (size + kWordBytes - 1) / kWordBytes, counter.counts);
            }
            break;
        case CountMethod::Comparisons:
            done = kernels.countByComparisons(window, masks.counted, whole, masks.allCounted, plan,
                                              counter.order, counter.counts);
            break;
        case CountMethod::Classes:
            done = kernels.countByClasses(window, masks.counted, whole, masks.allCounted, plan,
                                          counter.classTotals, counter.counts);
            break;
    }
    // Of 100 bytes, whole covers 64 and the last 36 are counted here; they add to done.counted but
    // not to done.rare.
    if (plan.method != CountMethod::Table && whole * kWordBytes != size) {
        // The vector counts read whole words, which would run past the end of the block.
        done.counted += kernels.countMarked(window + whole * kWordBytes, masks.counted + whole, 1,
                                            counter.counts);
    }
    // May replace counter.plan, which `plan` refers to, so it has to come last.
    noteCounted(counter, done);
}

bool countsWindowsUntilMarker(const SequenceCounter& counter) {
    const ScanKernels& kernels = *counter.kernels;
    // A kernel set may leave these pointers null, as the portable one does; the one tested is the
    // one countWindowUntilMarker would call.
    const bool kernelsCan = counter.plan.method == CountMethod::Classes
                                ? kernels.countClassesUntilMarker != nullptr
                                : kernels.countUntilMarker != nullptr;
    return kernelsCan && countsUntilMarker(counter.plan);
}

// Calls its kernel unchecked, so countsWindowsUntilMarker must have returned true for the current
// plan; as noteCounted may change that plan, ask again before each window.
std::size_t countWindowUntilMarker(SequenceCounter& counter, const unsigned char* window,
                                   std::size_t size, const SequenceMasks& masks) {
    MarkedCount done{0, 0};
    const std::size_t words =
        counter.plan.method == CountMethod::Classes
            ? counter.kernels->countClassesUntilMarker(window, masks.counted, size / kWordBytes,
                                                       counter.plan, counter.classTotals,
                                                       counter.counts, done)
            : counter.kernels->countUntilMarker(window, masks.counted, size / kWordBytes,
                                                counter.plan, counter.order, counter.counts, done);
    noteCounted(counter, done);
    return words * kWordBytes;
}

void finishSequenceCounter(SequenceCounter& counter) {
    if (counter.plan.method == CountMethod::Classes) {
        counter.kernels->addClassTotals(counter.classTotals, counter.plan, counter.counts);
    }
}

void learnAlphabet(const SequenceCounter& counter, AlphabetHint& hint) {
    // A stretch that teaches nothing leaves the earlier hint in place.
    if (counter.nextChoice != 0 && teachesAlphabet(counter.counted)) {
        hint.hot = chooseHotSymbols(counter.counts, counter.kernels->costModel);
        hint.rareShare = rareShareOf(hint.hot, counter.counts);
        hint.known = true;
    }
}

}  // namespace zendrel
