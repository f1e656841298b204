#include "scan/vector_kernel.h"

#include <algorithm>
#include <bit>

#include "scan/table_kernel.h"
#include "scan/vector_cost.h"

namespace {

// Rare bytes in more than about one word in eight make the branch on them too costly.
constexpr double kClassListShare = 1.0 / 512;

void planClasses(VectorPlan& plan, const VectorCost& cost, double rareShare) {
    if (!cost.byClasses) {
        return;
    }
    plan.classListsRare = rareShare > kClassListShare;
    const HotSymbols& hot = plan.hot;
    plan.classDerived = classDerivesLast(hot.count);
    const std::size_t grouped = hot.count - (plan.classDerived ? 1 : 0);
    plan.classGroups = (grouped + kClassGroupSymbols - 1) / kClassGroupSymbols;
    for (std::size_t k = 0; k < grouped; ++k) {
        const auto bit = static_cast<unsigned char>(1u << (k % kClassGroupSymbols));
        plan.classLow[k / kClassGroupSymbols][hot.symbols[k] & 15] |= bit;
        plan.classHigh[k / kClassGroupSymbols][hot.symbols[k] >> 4] |= bit;
    }
}

}  // namespace

VectorPlan planVectorCount(const HotSymbols& hot, double rareShare) {
    VectorPlan plan{};
    plan.hot = hot;
    const bool classCount = std::all_of(hot.symbols, hot.symbols + hot.count, classCountTakes);
    while (isHot(hot, plan.fill)) {
        ++plan.fill;
    }
    unsigned groups = 0;
    for (std::size_t k = 0; k < hot.count; ++k) {
        const unsigned high = hot.symbols[k] >> 4;
        if (plan.highNibbleBits[high] == 0) {
            if (groups == kNibbleFilterGroups) {
                // Only the nibble lookups look at every hot symbol at once, as a pass needs.
                plan.nibbleFilter = false;
                plan.findRareInPass = false;
                planClasses(plan, vectorCost(hot.count, rareShare, false, classCount), rareShare);
                return plan;
            }
            plan.highNibbleBits[high] = static_cast<unsigned char>(1u << groups++);
        }
        plan.lowNibbleBits[hot.symbols[k] & 15] |= plan.highNibbleBits[high];
    }
    plan.nibbleFilter = true;
    // With no hot symbol there is no pass to find rare bytes in.
    const VectorCost cost = vectorCost(hot.count, rareShare, true, classCount);
    plan.findRareInPass = hot.count != 0 && cost.findRareInPass;
    planClasses(plan, cost, rareShare);
    return plan;
}

void resetPassOrder(PassOrder& order, const HotSymbols& hot) {
    order.present = 0;
    order.firstCount = hot.count;
    order.shortRoundsLeft = 0;
    for (std::size_t k = 0; k < hot.count; ++k) {
        order.index[k] = static_cast<unsigned char>(k);
        order.symbols[k] = hot.symbols[k];
    }
}

#if !defined(__x86_64__)

MarkedCount countMarkedAvx2(const unsigned char* window, const std::uint64_t* counted,
                            std::size_t words, bool, const VectorPlan&, PassOrder&, ClassTotals&,
                            BlockCounts& counts) {
    return {countMarkedTable(window, counted, words, counts), 0};
}

std::size_t countUntilMarkerAvx2(const unsigned char*, const std::uint64_t*, std::size_t,
                                 const VectorPlan&, PassOrder&, BlockCounts&, MarkedCount&) {
    return 0;
}

void addClassTotals(ClassTotals& totals, const VectorPlan&, BlockCounts&) {
    clearClassTotals(totals);
}

#endif
