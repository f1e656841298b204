#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/block_counts.h"
#include "scan/hot_symbols.h"
#include "scan/scan_kernel.h"
#include "scan/sequence_masks.h"
#include "scan/vector_kernel.h"

// What a scan has learnt of its input's alphabet: the hot symbols that the next stretch starts
// with, in place of a sample of its own. Consecutive blocks of a file hold the same kind of
// sequence, so a whole stretch tells more than a sample. It only makes the scan faster: the
// counts are the same whatever it holds.
struct AlphabetHint {
    HotSymbols hot{};
    double rareShare = 0.0;  // of the stretch it was learnt from
    bool known = false;
};

// Counts the sequence bytes of one stretch of input (see kMaxCountedStretch). The hot symbols
// are chosen again each time the stretch's sequence has grown fourfold, from what it has held
// so far: at first from a sample counted by tables, unless an AlphabetHint says which symbols
// dominate.
struct SequenceCounter {
    ClassTotals classTotals;  // of `plan`, not yet in `counts`
    std::size_t counted;      // sequence bytes so far in this stretch
    std::size_t nextChoice;   // counted bytes at which the hot symbols are chosen again; 0: never
    PassOrder order;
    VectorPlan plan;  // plan.hot.count == 0: the table kernel counts
    BlockCounts counts;
    bool rechooseOnMisfit;  // whether a window with many rare bytes has them chosen at once
};

void startSequenceCounter(SequenceCounter& counter, const AlphabetHint& hint, ScanKernel kernel);

// Adds the sequence bytes of the window [window, window + size) that `masks` marks.
void countWindow(SequenceCounter& counter, const unsigned char* window, std::size_t size,
                 const SequenceMasks& masks);

// Adds the bytes of a whole window (kWindowBytes) that follows a sequence, as if it were all
// sequence (`masks` marking every byte), up to the round that holds its first '>': returns how
// many bytes from `window` it counted, all of them where there is no '>'. The AVX2 kernel only,
// for a plan that countsUntilMarker.
std::size_t countWindowUntilMarker(SequenceCounter& counter, const unsigned char* window,
                                   std::size_t size, const SequenceMasks& masks);

// Adds what the counter holds back to its counts: due once the stretch's last window is counted.
void finishSequenceCounter(SequenceCounter& counter);

// Remembers the stretch's alphabet in `hint` when the stretch held enough sequence to tell.
void learnAlphabet(const SequenceCounter& counter, AlphabetHint& hint);
