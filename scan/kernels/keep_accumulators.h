#pragma once

// GCC's partial redundancy elimination turns the accumulators of a counting loop into a register
// copy per symbol and vector, in the loop that matters most: the counting passes of every
// instruction set turn it off.
#if defined(__GNUC__) && !defined(__clang__)
#define KEEP_ACCUMULATORS_IN_PLACE [[gnu::optimize("no-tree-pre")]]
#else
#define KEEP_ACCUMULATORS_IN_PLACE
#endif
