#include "scan/count_planner.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

#include "scan/scan_work.h"

namespace zendrel {

namespace {

// What a method costs, in units of about a vector operation per 32 bytes of sequence, fitted to
// the speed of each method forced on the shapes of bench/ (scan_bench scanBlock/SHAPE/KERNELS/
// METHOD) and checked against the operations each loop performs:
// - the table: an increment per byte, at one speed for any alphabet;
// - comparisons: a compare and a subtract per hot symbol and vector, a pass more for each
//   kSinglePassSymbols; a second look at each round that holds a rare byte, by nibble lookups or
//   by comparison with each hot symbol; and in that look, each vector that holds a rare byte
//   costs a loop over its bits whose end is mispredicted more often than not, which outweighs
//   the count of the bytes themselves;
// - classes: splitting bytes into nibbles and finding those in no class, two lookups and an
//   adder tree for each group of eight symbols, a comparison for a derived symbol; each rare byte
//   listed or counted, and a mispredicted branch for each word that holds more than one.
// Beside the weights, the most hot symbols that a kernel set's counts take.
struct CostWeights {
    double table;
    double hotSymbol;
    double extraPass;
    double nibbleFilter;
    double compareFilterPerSymbol;
    double secondLookOverhead;
    double rareVector;
    double rareByte;
    double classBase;
    double classGroup;
    double classDerived;
    double classRareByte;
    double crowdedWord;
    std::size_t mostHotSymbols;
};

constexpr CostWeights kAvx2Weights = {
    110.0,  // table
    2.0,    // hotSymbol
    3.0,    // extraPass
    7.0,    // nibbleFilter
    2.0,    // compareFilterPerSymbol
    3.0,    // secondLookOverhead
    130.0,  // rareVector
    4.0,    // rareByte
    11.0,   // classBase
    8.0,    // classGroup
    1.0,    // classDerived
    25.0,   // classRareByte
    45.0,   // crowdedWord
    // Five groups: their count by pairs spills already, and a symbol derived beyond them or a
    // sixth group costs more than the rare bytes it spares (mixed-case protein with its 41st
    // symbol derived, a2m alignments in six groups: doc/performance.md).
    5 * kClassGroupSymbols,  // mostHotSymbols
};

// The AVX-512 kernels count by classes with a lookup and two ternary-logic adders per group and
// word, and by comparisons with the AVX2 count, whose weights these are.
constexpr CostWeights kAvx512Weights = {
    110.0,  // table
    2.0,    // hotSymbol
    3.0,    // extraPass
    7.0,    // nibbleFilter
    2.0,    // compareFilterPerSymbol
    3.0,    // secondLookOverhead
    130.0,  // rareVector
    4.0,    // rareByte
    3.0,    // classBase
    2.0,    // classGroup
    0.5,    // classDerived
    // Above the AVX2 count's 25: there, one group with eight IUPAC codes rare at about one byte
    // in 450 priced within a hair of two groups that hold them all, the stretches of one file
    // took either plan, and the scan ran faster per block with two throughout (contigs with
    // scattered IUPAC codes, scan_bench scanReadBlock; doc/performance.md).
    35.0,  // classRareByte
    45.0,  // crowdedWord
    // Six groups and a derived symbol: counted a group at a time, a group more costs only its
    // lookups and adders.
    kMaxHotSymbols,  // mostHotSymbols
};

// The unit the weights are given in: the bytes of an AVX2 vector.
constexpr std::size_t kCostBytes = 32;

// Rare bytes in more than about one word in thirty-two make the class count's branch on them
// too costly: it lists them without one instead. Measured over input new to the branch
// predictors, as in a run, not over a block scanned again and again: the AVX-512 count of
// mixed-case rRNA (a rare byte in about 1000) runs faster listing them.
constexpr double kClassListShare = 1.0 / 2048;

// Rare bytes in about one word in two (a2m alignments, whose 42 letters and gaps outnumber the
// 40 hot symbols of the AVX2 count's five groups) put two in a word often enough that the branch
// on a second one is mispredicted: the class count lists two a word without one. Below that share
// the second listing costs more than the branches it saves (mixed-case rRNA).
constexpr double kClassCrowdedShare = 1.0 / 128;

// Rare bytes below about one in 16 KiB: a class count that tests a whole tree of 1 KiB or a
// chunk of 8 KiB for them at once (AVX-512) then looks again at so few trees that the test of
// each word would cost more.
constexpr double kClassScarceShare = 1.0 / 16384;

// Sequence bytes counted by tables at the start of a stretch that has no hint, to choose the
// first hot symbols from: small beside a stretch, so that the slow tables count little of it,
// and enough to see most symbols with a share above 1/4096. What it misses, the next choices
// see.
constexpr std::size_t kSampleBytes = 4096;

// Each later choice once the stretch's sequence has grown this many times over: a choice costs
// a pass over the counts, and a stretch that has shown its alphabet changes it seldom.
constexpr std::size_t kChoiceGrowth = 4;

// Rare bytes cost many times what hot ones do: when they fill more than this share of a window's
// bytes, the hot symbols no longer fit the sequence (its first bytes did not show its alphabet,
// or the alphabet changed), and are chosen again at once.
constexpr std::size_t kMisfitShareInverse = 16;

// A hot set that leaves rare bytes near the misfit share would have its windows cross that share
// by chance and the symbols chosen again window after window, each choice a pass over the
// counts; where the symbols of a large alphabet come in even shares, the choice itself changes
// which of them are rare, so a misfit is met again and again. The planner chooses only among hot
// sets that leave at most half that share rare.
constexpr double kMostRareShare = 1.0 / static_cast<double>(2 * kMisfitShareInverse);

// No choice is scheduled after a hint: it holds the choice of a whole stretch, and a part of one
// tells less, so only a misfit has the symbols chosen again.
constexpr std::size_t kNoScheduledChoice = ~std::size_t{0};

const CostWeights* weightsOf(CostModel model) {
    switch (model) {
        case CostModel::Avx2:
            return &kAvx2Weights;
        case CostModel::Avx512:
            return &kAvx512Weights;
        case CostModel::TableOnly:
            break;
    }
    return nullptr;
}

double power(double base, std::size_t exponent) {
    double result = 1.0;
    for (; exponent != 0; exponent /= 2) {
        if (exponent % 2 != 0) {
            result *= base;
        }
        base *= base;
    }
    return result;
}

// Bytes taken as independent, each rare with probability `rare`: the chance that `bytes` of them
// hold no rare byte, and that they hold more than one.
double cleanChance(double rare, std::size_t bytes) {
    return power(1.0 - rare, bytes);
}

double crowdedChance(double rare, std::size_t bytes) {
    return 1.0 - cleanChance(rare, bytes) -
           static_cast<double>(bytes) * rare * power(1.0 - rare, bytes - 1);
}

// The last of `hotCount` hot symbols is derived where it would fill a group of its own.
bool classDerivesLast(std::size_t hotCount) {
    return hotCount > kClassGroupSymbols && hotCount % kClassGroupSymbols == 1;
}

// What the hot set that a plan is made for allows.
struct HotSetTraits {
    std::size_t count;
    bool nibbleFilter;  // at most kNibbleFilterGroups distinct high nibbles
    bool classCount;    // every symbol one that classCountTakes
};

struct MethodCost {
    CountMethod method;
    double perBytes;  // per kCostBytes of sequence
};

MethodCost comparisonCost(const CostWeights& w, const HotSetTraits& hot, double rareShare) {
    const auto symbols = static_cast<double>(hot.count);
    const std::size_t wholePasses = (hot.count + kSinglePassSymbols - 1) / kSinglePassSymbols;
    const auto passes = static_cast<double>(wholePasses);
    const double counting = w.hotSymbol * symbols + w.extraPass * (passes - 1);
    const double filter = hot.nibbleFilter ? w.nibbleFilter : w.compareFilterPerSymbol * symbols;
    const double secondLooks =
        (1.0 - cleanChance(rareShare, kRoundBytes)) * (filter + w.secondLookOverhead) +
        (1.0 - cleanChance(rareShare, kCostBytes)) * w.rareVector +
        rareShare * static_cast<double>(kCostBytes) * w.rareByte;
    return {CountMethod::Comparisons, counting + secondLooks};
}

MethodCost classCost(const CostWeights& w, const HotSetTraits& hot, double rareShare) {
    const bool derived = classDerivesLast(hot.count);
    const std::size_t grouped = hot.count - (derived ? 1 : 0);
    const std::size_t groups = (grouped + kClassGroupSymbols - 1) / kClassGroupSymbols;
    // Half the chance for each 32 bytes that their word of 64 holds more than one rare byte.
    const double crowded = crowdedChance(rareShare, kWordBytes) / 2;
    return {CountMethod::Classes,
            w.classBase + w.classGroup * static_cast<double>(groups) +
                (derived ? w.classDerived : 0.0) +
                rareShare * static_cast<double>(kCostBytes) * w.classRareByte +
                crowded * w.crowdedWord};
}

// The cheaper of the two vector methods for a hot set.
MethodCost cheapestVectorCount(const CostWeights& w, const HotSetTraits& hot, double rareShare) {
    const MethodCost comparisons = comparisonCost(w, hot, rareShare);
    if (hot.classCount) {
        const MethodCost classes = classCost(w, hot, rareShare);
        if (classes.perBytes < comparisons.perBytes) {
            return classes;
        }
    }
    return comparisons;
}

HotSetTraits traitsOf(const HotSymbols& hot) {
    bool highSeen[16] = {};
    unsigned highs = 0;
    bool classCount = true;
    for (std::size_t k = 0; k < hot.count; ++k) {
        highs += highSeen[hot.symbols[k] >> 4] ? 0 : 1;
        highSeen[hot.symbols[k] >> 4] = true;
        classCount = classCount && classCountTakes(hot.symbols[k]);
    }
    return {hot.count, highs <= kNibbleFilterGroups, classCount};
}

void planComparisons(CountPlan& plan) {
    plan.method = CountMethod::Comparisons;
    unsigned groups = 0;
    for (std::size_t k = 0; k < plan.hot.count; ++k) {
        const unsigned high = plan.hot.symbols[k] >> 4;
        if (plan.highNibbleBits[high] == 0) {
            if (groups == kNibbleFilterGroups) {
                plan.nibbleFilter = false;
                return;
            }
            plan.highNibbleBits[high] = static_cast<unsigned char>(1u << groups++);
        }
        plan.lowNibbleBits[plan.hot.symbols[k] & 15] |= plan.highNibbleBits[high];
    }
    plan.nibbleFilter = true;
}

void planClasses(CountPlan& plan, double rareShare) {
    plan.method = CountMethod::Classes;
    plan.classRare = rareShare > kClassCrowdedShare  ? ClassRare::Crowded
                     : rareShare > kClassListShare   ? ClassRare::Listed
                     : rareShare < kClassScarceShare ? ClassRare::Scarce
                                                     : ClassRare::Seldom;
    const HotSymbols& hot = plan.hot;
    plan.classDerived = classDerivesLast(hot.count);
    const std::size_t grouped = hot.count - (plan.classDerived ? 1 : 0);
    plan.classGroups = (grouped + kClassGroupSymbols - 1) / kClassGroupSymbols;
    for (std::size_t k = 0; k < grouped; ++k) {
        const auto bit = static_cast<unsigned char>(1u << (k % kClassGroupSymbols));
        plan.classLow[k / kClassGroupSymbols][hot.symbols[k] & 15] |= bit;
        plan.classHigh[k / kClassGroupSymbols][hot.symbols[k] >> 4] |= bit;
        plan.classTable[k / kClassGroupSymbols][hot.symbols[k]] = bit;
    }
    for (std::size_t k = 0; k < hot.count; ++k) {
        plan.classPlace[hot.symbols[k]] = static_cast<unsigned char>(k + 1);
    }
}

// The method that tests and benchmarks have every plan use; Forced::None lets the planner choose.
enum class Forced { None, Table, Comparisons, Classes };
std::atomic<Forced> forced{Forced::None};

std::optional<CountMethod> forcedMethod() {
    switch (forced.load(std::memory_order_relaxed)) {
        case Forced::Table:
            return CountMethod::Table;
        case Forced::Comparisons:
            return CountMethod::Comparisons;
        case Forced::Classes:
            return CountMethod::Classes;
        case Forced::None:
            break;
    }
    return std::nullopt;
}

// The cheapest hot set for a count by `method`, or by the cheapest method without one.
HotSymbols chooseHotSymbolsFor(std::optional<CountMethod> method, const BlockCounts& counts,
                               CostModel model) {
    HotSymbols hot{};
    const CostWeights* weights = weightsOf(model);
    if (weights == nullptr || method == CountMethod::Table) {
        return hot;
    }
    noteScanWork(sizeof counts);
    std::pair<std::uint64_t, unsigned> seen[kSymbolCount];
    std::size_t distinct = 0;
    std::uint64_t total = 0;
    for (unsigned symbol = 0; symbol < kSymbolCount; ++symbol) {
        const std::uint64_t count = symbol == kRecordMarker ? 0 : countOf(counts, symbol);
        if (count != 0) {
            seen[distinct++] = {count, symbol};
            total += count;
        }
    }
    std::sort(seen, seen + distinct,
              [](const auto& a, const auto& b) { return a.first > b.first; });
    if (total == 0) {
        return hot;
    }
    // Try every number of hot symbols, the most frequent first, that leaves few enough rare bytes,
    // and keep the cheapest; a method given is kept whatever the table would cost.
    double best = method.has_value() ? 1e300 : weights->table;
    std::size_t bestCount = 0;
    std::uint64_t covered = 0;
    for (std::size_t k = 1; k <= distinct && k <= weights->mostHotSymbols; ++k) {
        covered += seen[k - 1].first;
        hot.symbols[k - 1] = static_cast<unsigned char>(seen[k - 1].second);
        hot.count = k;
        const double rare = static_cast<double>(total - covered) / static_cast<double>(total);
        if (!method.has_value() && rare > kMostRareShare) {
            continue;
        }
        const HotSetTraits traits = traitsOf(hot);
        double cost = 0.0;
        if (method == CountMethod::Comparisons) {
            cost = comparisonCost(*weights, traits, rare).perBytes;
        } else if (method == CountMethod::Classes) {
            if (!traits.classCount) {
                break;
            }
            cost = classCost(*weights, traits, rare).perBytes;
        } else {
            cost = cheapestVectorCount(*weights, traits, rare).perBytes;
        }
        if (cost < best) {
            best = cost;
            bestCount = k;
        }
    }
    hot.count = bestCount;
    return hot;
}

}  // namespace

void forceCountMethod(std::optional<CountMethod> method) {
    Forced value = Forced::None;
    if (method == CountMethod::Table) {
        value = Forced::Table;
    } else if (method == CountMethod::Comparisons) {
        value = Forced::Comparisons;
    } else if (method == CountMethod::Classes) {
        value = Forced::Classes;
    }
    forced.store(value, std::memory_order_relaxed);
}

HotSymbols chooseHotSymbols(const BlockCounts& counts, CostModel model) {
    return chooseHotSymbolsFor(forcedMethod(), counts, model);
}

double rareShareOf(const HotSymbols& hot, const BlockCounts& counts) {
    noteScanWork(sizeof counts);
    std::uint64_t total = 0;
    std::uint64_t hotTotal = 0;
    for (unsigned symbol = 0; symbol < kSymbolCount; ++symbol) {
        total += symbol == kRecordMarker ? 0 : countOf(counts, symbol);
    }
    // The hot symbols are distinct, so their counts add up to at most the total.
    for (std::size_t k = 0; k < hot.count; ++k) {
        hotTotal += hot.symbols[k] == kRecordMarker ? 0 : countOf(counts, hot.symbols[k]);
    }
    const std::uint64_t rare = total - hotTotal;
    return total == 0 ? 0.0 : static_cast<double>(rare) / static_cast<double>(total);
}

CountPlan planByMethod(CountMethod method, const HotSymbols& hot, double rareShare) {
    CountPlan plan{};
    plan.method = CountMethod::Table;
    plan.hot = hot;
    while (isHot(hot, plan.fill)) {
        ++plan.fill;
    }
    if (hot.count == 0 || method == CountMethod::Table) {
        plan.hot.count = 0;
        return plan;
    }
    if (method == CountMethod::Classes && traitsOf(hot).classCount) {
        planClasses(plan, rareShare);
    } else if (method == CountMethod::Comparisons) {
        planComparisons(plan);
    } else {
        plan.hot.count = 0;
    }
    return plan;
}

CountPlan planForHotSet(const HotSymbols& hot, double rareShare, CostModel model) {
    const CostWeights* weights = weightsOf(model);
    if (weights == nullptr || hot.count == 0) {
        return planByMethod(CountMethod::Table, hot, rareShare);
    }
    const std::optional<CountMethod> method = forcedMethod();
    if (method.has_value()) {
        return planByMethod(*method, hot, rareShare);
    }
    return planByMethod(cheapestVectorCount(*weights, traitsOf(hot), rareShare).method, hot,
                        rareShare);
}

std::size_t firstChoiceAt(CostModel model, bool hinted) {
    if (weightsOf(model) == nullptr) {
        return 0;
    }
    return hinted ? kNoScheduledChoice : kSampleBytes;
}

std::size_t nextChoiceAt(std::size_t counted) {
    return kChoiceGrowth * counted;
}

bool misfits(std::size_t counted, std::size_t rare) {
    return rare * kMisfitShareInverse > counted;
}

bool teachesAlphabet(std::size_t counted) {
    return counted >= kSampleBytes;
}

}  // namespace zendrel
