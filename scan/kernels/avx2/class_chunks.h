#pragma once

// What the counts by classes of the AVX2 and the AVX-512 kernels share: the loop over a window's
// chunks, each counted by a function fixed at compile time for the plan's groups, derived symbol
// and way of taking rare bytes, and the read-out of a plan's counts from the bit planes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "scan/kernels/avx2/words_avx2.h"
#include "scan/kernels/kernel_set.h"

namespace zendrel {

// What a chunk's count did.
struct ChunkCount {
    std::size_t words;  // counted, from the chunk's first
    std::size_t rare;
};

// Counts the marked bytes of at most kWindowWords words by classes, the rare ones into
// `counts`; with `watchMarker` (the words taken for sequence alone, every byte counted),
// up to the first tree of words that holds a '>', which is left uncounted with the rest.
// `marked` is how many bytes the masks mark, where not every byte is counted.
using ClassChunkFunction = ChunkCount (*)(const unsigned char* data, const std::uint64_t* counted,
                                          std::size_t words, std::size_t marked, bool allCounted,
                                          bool watchMarker, const CountPlan& plan,
                                          ClassTotals& totals, BlockCounts& counts);

// A chunk function for each plan: by whether it derives a symbol, how it takes rare bytes, and
// number of groups minus one.
constexpr std::size_t kClassRareWays = 4;
using ClassChunkTable =
    std::array<std::array<std::array<ClassChunkFunction, kMaxClassGroups>, kClassRareWays>, 2>;

// The way to take rare bytes for a count that cannot test a whole tree for them at once.
constexpr ClassRare seldomIfScarce(ClassRare rare) {
    return rare == ClassRare::Scarce ? ClassRare::Seldom : rare;
}

// Whether a count takes its rare bytes by a list (listRareBits) rather than by a branch.
constexpr bool listsRare(ClassRare rare) {
    return rare == ClassRare::Listed || rare == ClassRare::Crowded;
}

// The table of Chunk<G, Derived, Rare>::count, an instruction set's chunk function.
template <template <std::size_t, bool, ClassRare> class Chunk, bool Derived, ClassRare Rare,
          std::size_t... G>
constexpr std::array<ClassChunkFunction, kMaxClassGroups> chunkRow(std::index_sequence<G...>) {
    return {Chunk<G + 1, Derived, Rare>::count...};
}

template <template <std::size_t, bool, ClassRare> class Chunk, bool Derived>
constexpr std::array<std::array<ClassChunkFunction, kMaxClassGroups>, kClassRareWays> chunkRows() {
    constexpr auto groups = std::make_index_sequence<kMaxClassGroups>{};
    return {chunkRow<Chunk, Derived, ClassRare::Scarce>(groups),
            chunkRow<Chunk, Derived, ClassRare::Seldom>(groups),
            chunkRow<Chunk, Derived, ClassRare::Listed>(groups),
            chunkRow<Chunk, Derived, ClassRare::Crowded>(groups)};
}

template <template <std::size_t, bool, ClassRare> class Chunk>
constexpr ClassChunkTable classChunkTable() {
    return {chunkRows<Chunk, false>(), chunkRows<Chunk, true>()};
}

// Counts a window chunk by chunk with the table's function for the plan, up to a '>' where
// `watchMarker` has the chunks watch for one; returns how many words it counted and adds what
// they held to `done` and to the classified bytes of `totals`. `markedBytes(counted, words)` is
// how many bytes a chunk's masks mark, which each instruction set counts its own way.
template <typename MarkedBytes>
[[gnu::target("popcnt")]] inline std::size_t countClassChunks(
    const ClassChunkTable& table, const unsigned char* window, const std::uint64_t* counted,
    std::size_t words, bool allCounted, bool watchMarker, const CountPlan& plan,
    ClassTotals& totals, BlockCounts& counts, MarkedCount& done, MarkedBytes markedBytes) {
    const ClassChunkFunction count =
        table[plan.classDerived ? 1 : 0][static_cast<std::size_t>(plan.classRare)]
             [plan.classGroups - 1];
    MarkedCount total{0, 0};
    std::size_t w = 0;
    for (; w < words; w += kWindowWords) {
        const std::size_t chunk = std::min(kWindowWords, words - w);
        std::size_t bytes = chunk * kWordBytes;
        if (!allCounted) {
            bytes = markedBytes(counted + w, chunk);
            if (bytes == 0) {
                continue;
            }
        }
        const ChunkCount chunkCount = count(window + w * kWordBytes, counted + w, chunk, bytes,
                                            allCounted, watchMarker, plan, totals, counts);
        total.rare += chunkCount.rare;
        if (chunkCount.words != chunk) {
            total.counted += chunkCount.words * kWordBytes;
            w += chunkCount.words;
            break;
        }
        total.counted += bytes;
    }
    totals.classified += total.counted - total.rare;
    done.counted += total.counted;
    done.rare += total.rare;
    return std::min(w, words);
}

// Adds the counts that `totals` holds for `plan` to `counts` and clears the totals. `planeBits(
// plane, k)` is how many byte lanes of a plane have bit k set, which each instruction set counts
// its own way.
template <typename PlaneBits>
inline void addClassCounts(ClassTotals& totals, const CountPlan& plan, BlockCounts& counts,
                           PlaneBits planeBits) {
    const std::size_t grouped = plan.hot.count - (plan.classDerived ? 1 : 0);
    std::size_t inGroups = 0;
    for (std::size_t g = 0; g < plan.classGroups; ++g) {
        const std::size_t first = g * kClassGroupSymbols;
        const std::size_t symbols = std::min(kClassGroupSymbols, grouped - first);
        for (std::size_t k = 0; k < symbols; ++k) {
            std::uint32_t sum = 0;
            for (std::size_t p = 0; p < kClassPlanes; ++p) {
                sum += planeBits(totals.planes[g][p], k) << p;
            }
            counts.lanes[0][plan.hot.symbols[first + k]] += sum;
            inGroups += sum;
        }
    }
    if (plan.classDerived) {
        // Every byte classified is in a group or the derived symbol, and a stretch's count fits
        // its 32-bit slot.
        counts.lanes[0][plan.hot.symbols[grouped]] +=
            static_cast<std::uint32_t>(totals.classified - inGroups);
    }
    // How deep in a record the scan is outlasts the counts.
    const std::size_t windowsOfSequence = totals.windowsOfSequence;
    clearClassTotals(totals);
    totals.windowsOfSequence = windowsOfSequence;
}

}  // namespace zendrel
