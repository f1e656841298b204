#include "scan/vector_kernel.h"

#include <bit>

#include "scan/table_kernel.h"
#include "scan/vector_cost.h"

VectorPlan planVectorCount(const HotSymbols& hot, double rareShare) {
    VectorPlan plan{};
    plan.hot = hot;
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
                return plan;
            }
            plan.highNibbleBits[high] = static_cast<unsigned char>(1u << groups++);
        }
        plan.lowNibbleBits[hot.symbols[k] & 15] |= plan.highNibbleBits[high];
    }
    plan.nibbleFilter = true;
    // With no hot symbol there is no pass to find rare bytes in.
    plan.findRareInPass = hot.count != 0 && vectorCost(hot.count, rareShare, true).findRareInPass;
    return plan;
}

void resetPassOrder(PassOrder& order, const HotSymbols& hot) {
    order.present = 0;
    order.firstCount = hot.count;
    order.shortRoundsLeft = 0;
    for (std::size_t k = 0; k < hot.count; ++k) {
        order.index[k] = static_cast<unsigned char>(k);
    }
}

#if !defined(__x86_64__)

MarkedCount countMarkedAvx2(const unsigned char* window, const std::uint64_t* counted,
                            std::size_t words, bool, const VectorPlan&, PassOrder&,
                            BlockCounts& counts) {
    return {countMarkedTable(window, counted, words, counts), 0};
}

#endif
