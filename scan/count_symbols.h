#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/block_counts.h"

// The symbols that the vector kernel counts by comparison, distinct (the kernel tells a round
// with no rare byte by its hot counts adding up to its length) and most frequent first. Any
// other byte is rare: found and counted one at a time.
inline constexpr std::size_t kMaxHotSymbols = 24;

struct HotSymbols {
    unsigned char symbols[kMaxHotSymbols];
    std::size_t count;  // 0: the table kernel counts everything
    // What the vector kernel has learnt in this stretch: in how many rounds each rare symbol
    // turned up, how many rounds it has counted and how many of them held rare bytes.
    std::uint8_t rareRoundsOf[kSymbolCount];
    std::size_t rounds;
    std::size_t rareRounds;
};

// Counts the sequence bytes of one stretch of input (see kMaxCountedStretch). Unless an
// AlphabetHint says which symbols dominate, its first kPlanSampleBytes bytes are counted by
// tables to show them; the kernel for the rest of the stretch is chosen from them.
struct SequenceCounter {
    BlockCounts counts;
    std::size_t sampleLeft;
    std::size_t counted;  // sequence bytes so far in this stretch
    HotSymbols hot;
};

// What a scan has learnt of its input's alphabet: the hot symbols that the next stretch starts
// with, in place of a sample of its own. Consecutive blocks of a file hold the same kind of
// sequence, so a whole stretch tells more than a sample. It only makes the scan faster: the
// counts are the same whatever it holds.
struct AlphabetHint {
    HotSymbols hot{};
    bool known = false;
};

void resetSequenceCounter(SequenceCounter& counter, const AlphabetHint& hint);

// Remembers the stretch's alphabet in `hint` when the stretch held enough sequence to tell.
void learnAlphabet(const SequenceCounter& counter, AlphabetHint& hint);

// Adds every byte of [begin, end) to the counter under its own value.
void countSequence(const unsigned char* begin, const unsigned char* end, SequenceCounter& counter);

enum class CountKernel {
    Scalar,  // table lookups; always built and the reference for the others
    Avx2,    // comparisons against the hot symbols, 32 bytes at a time
};

// The kernel that countSequence uses; the widest one that this CPU runs, unless one was
// chosen with useCountKernel.
CountKernel activeCountKernel();

// Makes countSequence use `kernel`, for tests and benchmarks; returns false and changes
// nothing when this CPU cannot run it.
bool useCountKernel(CountKernel kernel);

// The kernels themselves. Each adds [begin, end) to `counts`. The vector kernel makes a rare
// symbol hot once it turns up often, and empties `hot` (the tables take over) when rare bytes
// keep turning up with no room left for them.
void countSymbolsScalar(const unsigned char* begin, const unsigned char* end, BlockCounts& counts);
void countSymbolsAvx2(const unsigned char* begin, const unsigned char* end, HotSymbols& hot,
                      BlockCounts& counts);

// The hot symbols for data whose symbol counts are `counts`: up to kMaxHotSymbols of those with
// a share of at least 1 in kPlanSampleBytes (in a sample, every symbol seen), line ends first
// and then the most frequent; or none (table kernel) when too much would be left over for the
// rare-byte path.
HotSymbols chooseHotSymbols(const BlockCounts& counts);
