#pragma once

// Where the counting method is chosen. The sequence counter asks the planner which symbols are
// hot and how to count them, from the counts that a stretch has gathered so far or from what an
// earlier stretch learnt, and when to ask again; every threshold and cost weight of that choice
// lives in count_planner.cpp, each with its reason.

#include <cstddef>
#include <optional>

#include "scan/block_counts.h"
#include "scan/count_plan.h"

namespace zendrel {

// The hot symbols that make a count cheapest on data whose symbol counts are `counts` (the
// record count in the slot of '>' aside), as `model` prices the methods: every hot symbol costs
// work on every byte, and every rare one a second look, so a symbol is hot when it is common
// enough to spare more second looks than it costs. None when the table is cheaper than any
// choice, as on random bytes, and always none for CostModel::TableOnly.
HotSymbols chooseHotSymbols(const BlockCounts& counts, CostModel model);

// The share of the bytes counted in `counts` (the record count aside) that are not hot.
double rareShareOf(const HotSymbols& hot, const BlockCounts& counts);

// The cheapest plan for `hot` on sequence of which a share `rareShare` is rare: the table when
// there is no hot symbol.
CountPlan planForHotSet(const HotSymbols& hot, double rareShare, CostModel model);

// Makes every plan made from now on count by `method`, with the hot symbols cheapest for it,
// wherever the kernels have the method; nullopt lets the planner choose again. For tests and
// benchmarks that compare the methods, on whole scans.
void forceCountMethod(std::optional<CountMethod> method);

// A plan that counts `hot` by `method` whatever it costs, for tests and benchmarks that compare
// the methods: the table when `hot` is empty, or when the method cannot take it (a count by
// classes takes no symbol from 0x80 up).
CountPlan planByMethod(CountMethod method, const HotSymbols& hot, double rareShare);

// When the counter of a stretch chooses its plan. It starts with the table, or with the plan
// that a hint carries; it chooses from its own counts once it has counted firstChoiceAt bytes
// (0: never), then each time its count reaches nextChoiceAt of the count at the last choice,
// and at once when a window misfits its plan.
std::size_t firstChoiceAt(CostModel model, bool hinted);
std::size_t nextChoiceAt(std::size_t counted);
bool misfits(std::size_t counted, std::size_t rare);

// Whether a stretch that counted `counted` bytes tells its alphabet well enough to hand it on
// to the next stretch as a hint.
bool teachesAlphabet(std::size_t counted);

}  // namespace zendrel
