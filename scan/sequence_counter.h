#pragma once

#include <cstddef>

#include "scan/alphabet_hint.h"
#include "scan/block_counts.h"
#include "scan/count_plan.h"
#include "scan/kernels/kernel_set.h"
#include "scan/sequence_masks.h"

namespace zendrel {

// Counts the sequence bytes of one stretch of input (see kMaxCountedStretch) with the kernels of
// one set, by the plan that the planner chooses: at first the table over a sample, or the plan
// that an AlphabetHint carries; then again from the stretch's own counts as they grow, and at
// once where a window's rare bytes show that the plan misfits.
struct SequenceCounter {
    ClassTotals classTotals;  // of `plan`, when it counts by classes; not yet in `counts`
    const ScanKernels* kernels;
    std::size_t counted;     // sequence bytes so far in this stretch
    std::size_t nextChoice;  // counted bytes at which the plan is chosen again; 0: never
    PassOrder order;         // of `plan`, when it counts by comparisons
    CountPlan plan;
    BlockCounts counts;
    bool rechooseOnMisfit;  // whether a window with many rare bytes has the plan chosen at once
};

void startSequenceCounter(SequenceCounter& counter, const AlphabetHint& hint,
                          const ScanKernels& kernels);

// Adds the sequence bytes of the window [window, window + size) that `masks` marks.
void countWindow(SequenceCounter& counter, const unsigned char* window, std::size_t size,
                 const SequenceMasks& masks);

// Whether countWindowUntilMarker can count with the counter's plan and kernels.
bool countsWindowsUntilMarker(const SequenceCounter& counter);

// Adds the bytes of a whole window (kWindowBytes) that follows a sequence, as if it were all
// sequence (`masks` marking every byte), up to the round that holds its first '>': returns how
// many bytes from `window` it counted, all of them where there is no '>'.
std::size_t countWindowUntilMarker(SequenceCounter& counter, const unsigned char* window,
                                   std::size_t size, const SequenceMasks& masks);

// Adds what the counter holds back to its counts: due once the stretch's last window is counted.
void finishSequenceCounter(SequenceCounter& counter);

// Remembers the stretch's alphabet in `hint` when the stretch held enough sequence to tell.
void learnAlphabet(const SequenceCounter& counter, AlphabetHint& hint);

}  // namespace zendrel
