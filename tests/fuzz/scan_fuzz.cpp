// Differential fuzz target. The production scan, over blocks that the input itself cuts, with the
// kernel set and a hint that the input chooses, against the byte-at-a-time reference; every
// kernel set's way of finding a window's sequence bytes against the portable one; and every
// kernel set's counts by comparisons and by classes, from a hot set that the input chooses,
// against the tables on the same marked words (inputs this small would otherwise end before a
// stretch's sample hands the scan over to a vector count). Any difference in the counts, the
// marks or the final state is a crash.
//
// Input layout: two control bytes, two bytes per cut (a position, taken modulo the payload's
// length plus one), then the payload. Control byte 0: bits 0 and 1, the kernel set (by its place
// among those built, modulo their number); bits 2 to 4, how many cuts; bits 5 and 6, the hint:
// none, or one whose rare share is none, few or many. Control byte 1: how many of the payload's
// first bytes (at most kMaxHotSymbols distinct ones) make the hot set.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz_failure.h"
#include "scan/count_planner.h"
#include "scan/kernels/kernel_set.h"
#include "scan/kernels/portable/portable_kernels.h"
#include "scan/reference_scan.h"
#include "scan/scan_block.h"

namespace zendrel {

namespace {

HotSymbols hotSetOf(const std::uint8_t* payload, std::size_t length, std::size_t wanted) {
    HotSymbols hot{};
    for (std::size_t k = 0; k < length && k < wanted && hot.count < kMaxHotSymbols; ++k) {
        if (!isHot(hot, payload[k])) {
            hot.symbols[hot.count++] = payload[k];
        }
    }
    return hot;
}

void expectSameCounts(const char* what, const BlockCounts& actual, const BlockCounts& expected) {
    SymbolTally actualTally;
    SymbolTally expectedTally;
    addBlockCounts(actual, actualTally);
    addBlockCounts(expected, expectedTally);
    if (actualTally.counts != expectedTally.counts) {
        std::fprintf(stderr, "with the %s kernels\n", activeScanKernels().name);
        failWithDifference(what, actualTally, expectedTally);
    }
}

// The count of a window taken for sequence alone: the words before the round or tree that holds
// the first '>', against the tables, and none of that round or tree. Nothing where the kernels
// have no such count for the plan's method. `windowsOfSequence` is how many windows of sequence
// alone the class count has met before: deep in a record it may count a window first as if it
// held no '>'.
void compareCountUntilMarker(const ScanKernels& kernels, const std::uint8_t* window,
                             std::size_t words, const CountPlan& plan,
                             std::size_t windowsOfSequence) {
    std::uint64_t all[kWindowWords];
    std::fill(all, all + kWindowWords, ~std::uint64_t{0});
    BlockCounts vector;
    clearBlockCounts(vector);
    MarkedCount done{0, 0};
    std::size_t counted = 0;
    if (plan.method == CountMethod::Classes) {
        if (kernels.countClassesUntilMarker == nullptr) {
            return;
        }
        ClassTotals totals;
        clearClassTotals(totals);
        totals.windowsOfSequence = windowsOfSequence;
        counted = kernels.countClassesUntilMarker(window, all, words, plan, totals, vector, done);
        kernels.addClassTotals(totals, plan, vector);
    } else {
        PassOrder order{};
        resetPassOrder(order, plan.hot);
        counted = kernels.countUntilMarker(window, all, words, plan, order, vector, done);
    }
    const std::size_t bytes = words * kWordBytes;
    const auto* marker =
        static_cast<const std::uint8_t*>(std::memchr(window, kRecordMarker, bytes));
    const std::size_t markerAt =
        marker == nullptr ? bytes : static_cast<std::size_t>(marker - window);
    if (counted * kWordBytes > markerAt ||
        (marker != nullptr && markerAt - counted * kWordBytes >= kRoundBytes) ||
        (marker == nullptr && counted != words) || done.counted != counted * kWordBytes) {
        std::fprintf(stderr, "the count up to a '>' stopped at word %zu, the '>' at byte %zu\n",
                     counted, markerAt);
        __builtin_trap();
    }
    BlockCounts table;
    clearBlockCounts(table);
    countMarkedTable(window, all, counted, table);
    expectSameCounts("count up to a '>' against the tables", vector, table);
}

// The kernels' finders on every window of the payload against the portable one, and their vector
// counts on the marked whole words against the tables, by comparisons and by classes.
void compareKernels(const ScanKernels& kernels, const std::uint8_t* payload, std::size_t length,
                    const HotSymbols& hot, double rareShare) {
    bool inHeader = false;
    for (std::size_t from = 0; from < length; from += kWindowBytes) {
        const std::size_t size = std::min(kWindowBytes, length - from);
        SequenceMasks portable;
        const bool portableEnd =
            findSequenceMasksPortable(payload + from, size, inHeader, false, portable);
        const std::size_t words = (size + kWordBytes - 1) / kWordBytes;
        SequenceMasks masks[2];
        for (bool dense : {false, true}) {
            SequenceMasks& other = masks[dense ? 1 : 0];
            const bool end = kernels.findMasks(payload + from, size, inHeader, dense, other);
            if (end != portableEnd || portable.records != other.records ||
                (portable.allCounted && !other.allCounted) ||
                !std::equal(portable.counted, portable.counted + words, other.counted)) {
                std::fprintf(stderr, "the %s finder differs from the portable one at %zu\n",
                             kernels.name, from);
                __builtin_trap();
            }
        }
        inHeader = portableEnd;
        if (kernels.countByComparisons == nullptr) {
            continue;
        }

        const SequenceMasks& found = masks[0];
        const std::size_t whole = size / kWordBytes;
        BlockCounts table;
        clearBlockCounts(table);
        countMarkedTable(payload + from, found.counted, whole, table);
        const CountPlan comparisons = planByMethod(CountMethod::Comparisons, hot, rareShare);
        if (comparisons.method == CountMethod::Comparisons) {
            BlockCounts vector;
            clearBlockCounts(vector);
            PassOrder order{};
            resetPassOrder(order, comparisons.hot);
            kernels.countByComparisons(payload + from, found.counted, whole, found.allCounted,
                                       comparisons, order, vector);
            expectSameCounts("count by comparisons against the tables", vector, table);
            if (countsUntilMarker(comparisons)) {
                compareCountUntilMarker(kernels, payload + from, whole, comparisons, 0);
            }
        }
        const CountPlan classes = planByMethod(CountMethod::Classes, hot, rareShare);
        if (classes.method == CountMethod::Classes) {
            BlockCounts vector;
            clearBlockCounts(vector);
            ClassTotals totals;
            clearClassTotals(totals);
            kernels.countByClasses(payload + from, found.counted, whole, found.allCounted, classes,
                                   totals, vector);
            kernels.addClassTotals(totals, classes, vector);
            expectSameCounts("count by classes against the tables", vector, table);
            if (countsUntilMarker(classes)) {
                for (std::size_t windowsOfSequence : {std::size_t{0}, std::size_t{1000}}) {
                    compareCountUntilMarker(kernels, payload + from, whole, classes,
                                            windowsOfSequence);
                }
            }
        }
    }
}

}  // namespace

}  // namespace zendrel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zendrel;
    if (size < 2) {
        return 0;
    }
    const unsigned control = data[0];
    const std::size_t hotWanted = data[1];
    const std::size_t cutCount = (control >> 2) & 7;
    if (size < 2 + 2 * cutCount) {
        return 0;
    }
    std::size_t setCount = 0;
    const ScanKernels* const* sets = builtScanKernels(setCount);
    const ScanKernels& kernels = *sets[(control & 3) % setCount];
    if (!useScanKernels(kernels)) {
        return 0;
    }
    const std::uint8_t* payload = data + 2 + 2 * cutCount;
    const std::size_t length = size - 2 - 2 * cutCount;
    std::vector<std::size_t> cuts;
    for (std::size_t k = 0; k < cutCount; ++k) {
        const std::size_t position = data[2 + 2 * k] | (std::size_t{data[3 + 2 * k]} << 8);
        cuts.push_back(position % (length + 1));
    }
    std::sort(cuts.begin(), cuts.end());

    static const double kRareShares[] = {0.0, 0.0, 0.004, 0.05};
    const unsigned hintKind = (control >> 5) & 3;
    const HotSymbols hot = hotSetOf(payload, length, hotWanted);
    AlphabetHint hint;
    if (hintKind != 0) {
        hint.hot = hot;
        hint.rareShare = kRareShares[hintKind];
        hint.known = true;
    }

    SymbolTally expected;
    const ScanState expectedState = referenceScan(payload, length, ScanState::Preamble, expected);
    SymbolTally tally;
    ScanState state = ScanState::Preamble;
    std::size_t from = 0;
    cuts.push_back(length);
    for (std::size_t cut : cuts) {
        state = scanBlock(payload + from, cut - from, state, tally, hint);
        from = cut;
    }
    if (tally.counts != expected.counts) {
        std::fprintf(stderr, "with the %s kernels\n", kernels.name);
        failWithDifference("scan against the reference", tally, expected);
    }
    if (state != expectedState) {
        std::fprintf(stderr, "final state: scanned %d, reference %d\n", static_cast<int>(state),
                     static_cast<int>(expectedState));
        __builtin_trap();
    }
    compareKernels(kernels, payload, length, hot, kRareShares[hintKind]);
    return 0;
}
