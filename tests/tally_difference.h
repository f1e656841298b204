#pragma once

#include <string>

#include "scan/block_counts.h"
#include "scan/symbol_tally.h"

namespace zendrel {

// One line for each byte value whose counts differ, naming the byte; empty when all agree.
std::string describeDifference(const SymbolTally& actual, const SymbolTally& expected);
std::string describeDifference(const BlockCounts& actual, const BlockCounts& expected);

}  // namespace zendrel
