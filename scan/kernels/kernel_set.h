#pragma once

// The kernels of one instruction set, as one record of functions, and the choice of the record
// that scans use: made once, at the first scan, from what the CPU runs. The scan calls every
// kernel through the record, and each instruction set's kernels live in a folder of their own
// beside this file (portable/, avx2/, ...), so that a port to another one is a new folder and a
// line in kernel_set.cpp.

#include <cstddef>
#include <cstdint>

#include "scan/block_counts.h"
#include "scan/count_geometry.h"
#include "scan/count_plan.h"
#include "scan/sequence_masks.h"

namespace zendrel {

// How many bytes a count took, and how many of them were rare.
struct MarkedCount {
    std::size_t counted;
    std::size_t rare;
};

// The hot symbols in the order a round compares against them: first those that the last round
// held, since runs of one kind of sequence (soft-masked or not, bases or gaps) hold a few
// symbols of a larger hot set; the others only when those fall short of a round's length. Kept
// by the count by comparisons from round to round, and started again for each plan.
struct PassOrder {
    std::uint64_t present;  // bit k: hot.symbols[k] was in the last round
    std::size_t firstCount;
    unsigned char index[kMaxHotSymbols];    // positions in hot.symbols
    unsigned char symbols[kMaxHotSymbols];  // hot.symbols[index[k]], ready for the passes
    std::size_t shortRoundsLeft;  // rounds to keep short since the order last split the symbols
};

static_assert(kMaxHotSymbols < 64, "PassOrder::present has a bit for every hot symbol");

inline void resetPassOrder(PassOrder& order, const HotSymbols& hot) {
    order.present = 0;
    order.firstCount = hot.count;
    order.shortRoundsLeft = 0;
    for (std::size_t k = 0; k < hot.count; ++k) {
        order.index[k] = static_cast<unsigned char>(k);
        order.symbols[k] = hot.symbols[k];
    }
}

// The bit planes of the class count's adder trees, kept from window to window so that the class
// bits are summed into counts once per stretch rather than once per window: plane p of group g
// holds bit p of every byte lane's count of each of the group's class bits, in as many 64-bit
// words as a vector of the widest kernels has; narrower ones use the first of them.
inline constexpr std::size_t kPlaneWords = 8;

struct ClassTotals {
    alignas(64) std::uint64_t planes[kMaxClassGroups][kClassPlanes][kPlaneWords];
    // Bytes counted that were not rare: the derived symbol's and the groups'.
    std::size_t classified;
    // Windows in a row that a count up to a '>' found to be sequence alone: deep in a long record
    // a kernel may count the next as if it were one too, and take back what it counted if not.
    std::size_t windowsOfSequence;
};

// The narrowest vectors that count by classes are 32 bytes wide.
static_assert(kMaxCountedStretch / 32 < std::size_t{1} << kClassPlanes,
              "a stretch's vectors must fit the planes' counts");

inline void clearClassTotals(ClassTotals& totals) {
    totals = ClassTotals{};
}

// Finds the sequence bytes and the records of the window [data, data + size) (size at most
// kWindowBytes), which follows a byte that left the scan inside a header when `inHeader` holds
// and in a sequence otherwise; returns whether its last byte leaves the scan inside a header.
// Every byte is looked at a bounded number of times, however far apart the '>' and the line
// ends are. `denseHeaders` says that headers are likely every few hundred bytes, as they were in
// the window before, and chooses the loop that is fastest then; the masks are the same, except
// that a finder may say that not every byte is counted where all are, which only costs the
// counting time.
using FindMasks = bool (*)(const unsigned char* data, std::size_t size, bool inHeader,
                           bool denseHeaders, SequenceMasks& masks);

// Adds every byte of [begin, end) to `counts` under its own value.
using CountAll = void (*)(const unsigned char* begin, const unsigned char* end,
                          BlockCounts& counts);

// Adds the bytes of the `words` words from `window` that `counted` marks (see SequenceMasks) to
// `counts` and returns how many there were.
using CountMarked = std::size_t (*)(const unsigned char* window, const std::uint64_t* counted,
                                    std::size_t words, BlockCounts& counts);

// Adds the marked bytes of `words` whole words to `counts` by comparisons with the plan's hot
// symbols in `order`, the others one at a time into counts.lanes[1]. `allCounted` tells that
// every byte is marked.
using CountByComparisons = MarkedCount (*)(const unsigned char* window,
                                           const std::uint64_t* counted, std::size_t words,
                                           bool allCounted, const CountPlan& plan, PassOrder& order,
                                           BlockCounts& counts);

// The same by classes: the hot symbols to `totals` (see addClassTotals), the rare bytes to
// `counts`.
using CountByClasses = MarkedCount (*)(const unsigned char* window, const std::uint64_t* counted,
                                       std::size_t words, bool allCounted, const CountPlan& plan,
                                       ClassTotals& totals, BlockCounts& counts);

// Counts the `words` words from `window`, which starts in a sequence, as if every byte were to
// be counted (`counted` all set), round by round up to the first round that holds a '>': that
// round and those after it are left uncounted, to be counted by their masks. Returns how many
// words it counted, and adds their counts to `done`. A window of sequence alone is then counted
// with no search for '>' at all, and a '>' costs one round counted in vain and searched. For a
// plan that countsUntilMarker.
using CountUntilMarker = std::size_t (*)(const unsigned char* window, const std::uint64_t* counted,
                                         std::size_t words, const CountPlan& plan, PassOrder& order,
                                         BlockCounts& counts, MarkedCount& done);

// The same for a plan that counts by classes, tree by tree: the class count cannot take back what
// it added, so it looks for a '>' in each tree of words before it counts it, and the tree that
// holds the first one is left uncounted with those after it.
using CountClassesUntilMarker = std::size_t (*)(const unsigned char* window,
                                                const std::uint64_t* counted, std::size_t words,
                                                const CountPlan& plan, ClassTotals& totals,
                                                BlockCounts& counts, MarkedCount& done);

// Adds the counts that `totals` holds for `plan` to `counts` and clears the totals: due before
// the counts are read, before the plan changes, and after at most kMaxCountedStretch bytes.
using AddClassTotals = void (*)(ClassTotals& totals, const CountPlan& plan, BlockCounts& counts);

struct ScanKernels {
    const char* name;
    bool (*cpuRuns)();
    // Which of the planner's cost models fits these kernels; TableOnly for a set that has no
    // count by comparisons or classes, whose entries are then null.
    CostModel costModel;
    FindMasks findMasks;
    // Records in a window from which the next window's headers count as dense (see FindMasks).
    std::uint64_t denseRecordsPerWindow;
    CountAll countAll;
    CountMarked countMarked;
    CountByComparisons countByComparisons;
    CountByClasses countByClasses;
    CountUntilMarker countUntilMarker;                // null: a comparison plan does not
    CountClassesUntilMarker countClassesUntilMarker;  // null: a class plan does not
    AddClassTotals addClassTotals;
};

// Each instruction set's kernels, defined in its folder; only those that the build has.
extern const ScanKernels kPortableKernels;
extern const ScanKernels kAvx2Kernels;
extern const ScanKernels kAvx512Kernels;

// The kernels that scans use: the widest set this CPU runs, unless useScanKernels chose one.
const ScanKernels& activeScanKernels();

// Every kernel set that the build has, the widest first, and how many.
const ScanKernels* const* builtScanKernels(std::size_t& count);

// Makes scans use `kernels`, for tests and benchmarks; returns false and changes nothing when
// this CPU cannot run them.
bool useScanKernels(const ScanKernels& kernels);

}  // namespace zendrel
