#include "scan/vector_cost.h"

#include <algorithm>

#include "scan/vector_kernel.h"

namespace {

// The weights, in vector operations per vector of sequence: a compare and a subtract per hot
// symbol; a pass more; looking for rare bytes in a vector by nibble lookups, or by comparison
// with each hot symbol; the rest of a second look at a round; counting a rare byte found in a
// second look, or in the pass (on the integer units, beside the vector work, and without a
// branch for the first of a vector); and a mispredicted branch, met when a vector holds more.
// Estimated from the operations each loop performs and checked against scan_bench.
constexpr double kHotSymbolCost = 2.0;
constexpr double kExtraPassCost = 3.0;
constexpr double kNibbleFilterCost = 7.0;
constexpr double kCompareFilterCostPerSymbol = 2.0;
constexpr double kSecondLookOverhead = 3.0;
constexpr double kRareByteCost = 4.0;
constexpr double kRareInPassCost = 6.0;
constexpr double kMispredictCost = 45.0;
// The class count: splitting bytes into nibbles and finding those in no class, and for each
// group of eight symbols two lookups and the adder tree; a symbol left out of the groups, one
// comparison.
constexpr double kClassBaseCost = 11.0;
constexpr double kClassGroupCost = 8.0;
constexpr double kClassDerivedCost = 1.0;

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

// The chance that a round of kRoundBytes holds no rare byte when each byte is rare with
// probability `rare`, bytes taken as independent.
double cleanRoundChance(double rare) {
    return power(1.0 - rare, kRoundBytes);
}

// The chance that a vector holds more than one rare byte.
double crowdedVectorChance(double rare) {
    const double clean = 1.0 - rare;
    const double atMostOne = power(clean, kVectorBytes) + static_cast<double>(kVectorBytes) * rare *
                                                              power(clean, kVectorBytes - 1);
    return 1.0 - atMostOne;
}

}  // namespace

VectorCost vectorCost(std::size_t hotCount, double rareShare, bool nibbleFilter, bool classCount) {
    const auto hot = static_cast<double>(hotCount);
    const std::size_t wholePasses = (hotCount + kSinglePassSymbols - 1) / kSinglePassSymbols;
    const auto passes = static_cast<double>(wholePasses);
    const double counting = kHotSymbolCost * hot + kExtraPassCost * (passes - 1);
    const double filter = nibbleFilter ? kNibbleFilterCost : kCompareFilterCostPerSymbol * hot;
    const double rareBytes = rareShare * static_cast<double>(kVectorBytes);
    const double secondLooks =
        (1.0 - cleanRoundChance(rareShare)) * (filter + kSecondLookOverhead) +
        rareBytes * kRareByteCost;
    // Only the nibble lookups look at every hot symbol at once, as the pass needs.
    const double rareInPass =
        rareBytes * kRareInPassCost + crowdedVectorChance(rareShare) * kMispredictCost;
    const double inPass = kNibbleFilterCost + rareInPass;
    VectorCost cost{counting + secondLooks, false, false};
    if (nibbleFilter && inPass < secondLooks) {
        cost = {counting + inPass, true, false};
    }
    if (classCount && hotCount >= kClassCountSymbols) {
        const bool derived = classDerivesLast(hotCount);
        const std::size_t grouped = hotCount - (derived ? 1 : 0);
        const std::size_t groups = (grouped + kClassGroupSymbols - 1) / kClassGroupSymbols;
        const double byClasses = kClassBaseCost + kClassGroupCost * static_cast<double>(groups) +
                                 (derived ? kClassDerivedCost : 0.0) + rareInPass;
        if (byClasses < cost.perVector) {
            cost.perVector = byClasses;
            cost.byClasses = true;
        }
    }
    return cost;
}
