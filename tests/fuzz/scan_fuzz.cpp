// Differential fuzz target. The production scan, over blocks that the input itself cuts and with
// a hint that the input chooses, against the byte-at-a-time reference; the two ways of finding
// a window's sequence bytes against each other; and the vector kernel, from a hot set and a way
// of finding rare bytes that the input chooses, against the table kernel on the same marked
// words (inputs this small would otherwise end before a stretch's sample hands the scan over to
// the vector kernel). Any difference in the counts, the marks or the final state is a crash.
//
// Input layout: two control bytes, two bytes per cut (a position, taken modulo the payload's
// length plus one), then the payload. Control byte 0: bit 0, the kernel (portable or AVX2);
// bits 1 to 3, how many cuts; bits 4 and 5, the hint: none, or one whose rare share has rare
// bytes looked for in a second look, in the counting pass, or among many. Control byte 1: how
// many of the payload's first bytes (at most kMaxHotSymbols distinct ones) make the hot set.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz_failure.h"
#include "reference_scan.h"
#include "scan/scan_block.h"
#include "scan/scan_kernel.h"
#include "scan/sequence_masks.h"
#include "scan/table_kernel.h"
#include "scan/vector_kernel.h"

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
        failWithDifference(what, actualTally, expectedTally);
    }
}

// The count of a window taken for sequence alone: the words before the round that holds the
// first '>', against the tables, and none of that round.
void compareCountUntilMarker(const std::uint8_t* window, std::size_t words,
                             const VectorPlan& plan) {
    std::uint64_t all[kWindowWords];
    std::fill(all, all + kWindowWords, ~std::uint64_t{0});
    BlockCounts vector;
    clearBlockCounts(vector);
    PassOrder order{};
    resetPassOrder(order, plan.hot);
    MarkedCount done{0, 0};
    const std::size_t counted = countUntilMarkerAvx2(window, all, words, plan, order, vector, done);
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

// Both finders on every window of the payload, and both kernels on the marked whole words.
void compareKernels(const std::uint8_t* payload, std::size_t length, const VectorPlan& plan) {
    bool inHeader = false;
    for (std::size_t from = 0; from < length; from += kWindowBytes) {
        const std::size_t size = std::min(kWindowBytes, length - from);
        SequenceMasks portable;
        SequenceMasks portableDense;
        SequenceMasks avx2;
        SequenceMasks dense;
        const bool portableEnd =
            findSequenceMasksPortable(payload + from, size, inHeader, false, portable);
        const bool portableDenseEnd =
            findSequenceMasksPortable(payload + from, size, inHeader, true, portableDense);
        const bool avx2End = findSequenceMasksAvx2(payload + from, size, inHeader, false, avx2);
        const bool denseEnd = findSequenceMasksAvx2(payload + from, size, inHeader, true, dense);
        const std::size_t words = (size + kWordBytes - 1) / kWordBytes;
        for (const SequenceMasks* other : {&portableDense, &avx2, &dense}) {
            if (portableEnd != avx2End || portableEnd != denseEnd ||
                portableEnd != portableDenseEnd || portable.records != other->records ||
                (portable.allCounted && !other->allCounted) ||
                !std::equal(portable.counted, portable.counted + words, other->counted)) {
                std::fprintf(stderr, "the finders differ on the window at %zu\n", from);
                __builtin_trap();
            }
        }
        inHeader = avx2End;

        const std::size_t whole = size / kWordBytes;
        BlockCounts table;
        clearBlockCounts(table);
        countMarkedTable(payload + from, avx2.counted, whole, table);
        BlockCounts vector;
        clearBlockCounts(vector);
        PassOrder order{};
        resetPassOrder(order, plan.hot);
        ClassTotals totals;
        clearClassTotals(totals);
        countMarkedAvx2(payload + from, avx2.counted, whole, avx2.allCounted, plan, order, totals,
                        vector);
        addClassTotals(totals, plan, vector);
        expectSameCounts("vector kernel against the tables", vector, table);
        if (countsUntilMarker(plan)) {
            compareCountUntilMarker(payload + from, whole, plan);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const unsigned control = data[0];
    const std::size_t hotWanted = data[1];
    const std::size_t cutCount = (control >> 1) & 7;
    if (size < 2 + 2 * cutCount) {
        return 0;
    }
    useScanKernel((control & 1) != 0 ? ScanKernel::Avx2 : ScanKernel::Portable);
    const std::uint8_t* payload = data + 2 + 2 * cutCount;
    const std::size_t length = size - 2 - 2 * cutCount;
    std::vector<std::size_t> cuts;
    for (std::size_t k = 0; k < cutCount; ++k) {
        const std::size_t position = data[2 + 2 * k] | (std::size_t{data[3 + 2 * k]} << 8);
        cuts.push_back(position % (length + 1));
    }
    std::sort(cuts.begin(), cuts.end());

    static const double kRareShares[] = {0.0, 0.0, 0.004, 0.05};
    const unsigned hintKind = (control >> 4) & 3;
    AlphabetHint hint;
    if (hintKind != 0) {
        hint.hot = hotSetOf(payload, length, hotWanted);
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
        failWithDifference("scan against the reference", tally, expected);
    }
    if (state != expectedState) {
        std::fprintf(stderr, "final state: scanned %d, reference %d\n", static_cast<int>(state),
                     static_cast<int>(expectedState));
        __builtin_trap();
    }

    if ((control & 1) != 0 && activeScanKernel() == ScanKernel::Avx2) {
        const double rareShare = kRareShares[hintKind];
        compareKernels(payload, length,
                       planVectorCount(hotSetOf(payload, length, hotWanted), rareShare));
    }
    return 0;
}
