#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/block_counts.h"
#include "scan/hot_symbols.h"
#include "scan/sequence_masks.h"

inline constexpr std::size_t kVectorBytes = 32;

// Sequence is counted in rounds of at most this many 64-byte words: each comparison adds at most
// 1 to an 8-bit lane counter, so a round must stay below 256 vectors. Each round ends with a sum
// per symbol, which long rounds spread over more bytes; but where the symbols that one round
// held are compared first, a round that spans a change of alphabet costs a pass more, and
// short rounds span fewer of them. Rounds are short for a while after that ordering split the
// symbols, and long otherwise. Set by scan_bench on the inputs of bench/.
inline constexpr std::size_t kLongRoundWords = 64;
inline constexpr std::size_t kShortRoundWords = 32;
inline constexpr std::size_t kShortRoundsAfterSplit = 16;
inline constexpr std::size_t kRoundBytes = kLongRoundWords * kWordBytes;

// Hot symbols compared in one pass over a round: fourteen accumulators with the broadcast
// symbols read from L1 as memory operands fill the sixteen AVX2 registers with the data vector
// and a temporary. A larger hot set takes more passes.
inline constexpr std::size_t kSinglePassSymbols = 14;

// Rare bytes are told apart by two nibble lookups when the hot symbols have at most this many
// distinct high nibbles (one bit of the lookup's byte each), by comparison with every hot symbol
// otherwise.
inline constexpr unsigned kNibbleFilterGroups = 8;

// A hot set of many symbols, two passes' worth or one with rare bytes to look for, is cheaper
// to count by classes (see vectorCost): hot symbol 8 * g + k sets bit k of a byte in group g's
// class vector, and the bits are summed by carry-save adders, so that the cost grows by group
// of eight symbols rather than by symbol.
inline constexpr std::size_t kClassGroupSymbols = 8;
inline constexpr std::size_t kMaxClassGroups =
    (kMaxHotSymbols + kClassGroupSymbols - 1) / kClassGroupSymbols;
// Fewer hot symbols are counted by comparison: with one group the adder tree costs about what
// eight comparisons do.
inline constexpr std::size_t kClassCountSymbols = kClassGroupSymbols + 1;

// Whether the class count can take `symbol` as a hot symbol. It looks its bytes up by their low
// nibble with the byte itself as the shuffle's index, which saves masking the nibble out; the
// shuffle gives no class bits to a byte from 0x80 up, so that such a byte is rare, as it must be
// when no hot symbol is that high.
inline constexpr bool classCountTakes(unsigned char symbol) {
    return symbol < 0x80;
}

// Whether the class count leaves the last of `hotCount` hot symbols out of the groups: one
// symbol past a multiple of eight would cost a whole group, where one comparison tells it from
// the rare bytes, and its count is what is left of the bytes classified once the groups' counts
// are taken away (the line ends of mixed-case rRNA beside its eight bases).
inline constexpr bool classDerivesLast(std::size_t hotCount) {
    return hotCount % kClassGroupSymbols == 1;
}

// What the vector kernel needs to know of a hot set, worked out once when it is chosen.
struct VectorPlan {
    HotSymbols hot;
    unsigned char fill;  // a byte that is not hot, put in place of the bytes not to count
    bool nibbleFilter;
    bool findRareInPass;  // see VectorCost
    // Groups of the class count, 0 for passes of comparisons. Byte v sets bit k of group g
    // exactly when classLow[g][v & 15] & classHigh[g][v >> 4] has bit k set, since each bit
    // stands for one symbol and so for one low and one high nibble.
    std::size_t classGroups;
    bool classDerived;  // see classDerivesLast
    // Whether rare bytes are common enough for the class count to list them without a branch.
    bool classListsRare;
    unsigned char classLow[kMaxClassGroups][16];
    unsigned char classHigh[kMaxClassGroups][16];
    // Byte v is hot exactly when lowNibbleBits[v & 15] & highNibbleBits[v >> 4] is not zero.
    unsigned char lowNibbleBits[16];
    unsigned char highNibbleBits[16];
};

// The plan for `hot` on sequence of which a share `rareShare` is rare.
VectorPlan planVectorCount(const HotSymbols& hot, double rareShare);

// The hot symbols in the order a round compares against them: first those that the last round
// held, since runs of one kind of sequence (soft-masked or not, bases or gaps) hold a few
// symbols of a larger hot set; the others only when those fall short of a round's length.
struct PassOrder {
    std::uint32_t present;  // bit k: hot.symbols[k] was in the last round
    std::size_t firstCount;
    unsigned char index[kMaxHotSymbols];    // positions in hot.symbols
    unsigned char symbols[kMaxHotSymbols];  // hot.symbols[index[k]], ready for the passes
    std::size_t shortRoundsLeft;  // rounds to keep short since the order last split the symbols
};

void resetPassOrder(PassOrder& order, const HotSymbols& hot);

// How many bytes a call of countMarkedAvx2 counted, and how many of them were rare.
struct MarkedCount {
    std::size_t counted;
    std::size_t rare;
};

// The bit planes of the class count's adder trees, kept from call to call so that the class
// bits are summed into counts once per stretch rather than once per window: plane p of group g
// holds bit p of every byte lane's count of each of the group's class bits.
inline constexpr std::size_t kClassPlanes = 16;
static_assert(kMaxCountedStretch / kVectorBytes < std::size_t{1} << kClassPlanes,
              "a stretch's vectors must fit the planes' counts");

struct ClassTotals {
    alignas(32) std::uint64_t planes[kMaxClassGroups][kClassPlanes][4];
    // Bytes counted that were not rare: the derived symbol's and the groups'.
    std::size_t classified;
};

inline void clearClassTotals(ClassTotals& totals) {
    totals = ClassTotals{};
}

// Adds the counts that `totals` holds for `plan`'s hot symbols to counts.lanes[0], and clears
// it: due before the counts are read, before the plan changes, and after at most
// kMaxCountedStretch bytes counted.
void addClassTotals(ClassTotals& totals, const VectorPlan& plan, BlockCounts& counts);

// Adds the bytes of the `words` words from `window` that `counted` marks (see SequenceMasks) to
// `counts`: hot symbols by comparison, the others one at a time; for a plan that counts by
// classes, the hot symbols to `totals` instead (see addClassTotals). `allCounted` tells that
// every byte is marked. Reads whole words only.
MarkedCount countMarkedAvx2(const unsigned char* window, const std::uint64_t* counted,
                            std::size_t words, bool allCounted, const VectorPlan& plan,
                            PassOrder& order, ClassTotals& totals, BlockCounts& counts);

// Whether countUntilMarkerAvx2 can count for `plan`: a count by comparisons, which can leave a
// round uncounted (the class count adds each window to totals that cannot take it back), that
// tells a '>' by its not being hot. The scan's own choice never makes it hot, but a plan may.
inline bool countsUntilMarker(const VectorPlan& plan) {
    return plan.hot.count != 0 && plan.classGroups == 0 && !isHot(plan.hot, kRecordMarker);
}

// Counts the `words` words from `window`, which starts in a sequence, as if every byte were to
// be counted (`counted` all set), round by round up to the first round that holds a '>': that
// round and those after it are left uncounted, to be counted by their masks. Returns how many
// words it counted, and adds their counts to `done`. A window of sequence alone is then counted
// with no search for '>' at all, and a '>' costs one round counted in vain and searched.
std::size_t countUntilMarkerAvx2(const unsigned char* window, const std::uint64_t* counted,
                                 std::size_t words, const VectorPlan& plan, PassOrder& order,
                                 BlockCounts& counts, MarkedCount& done);

// The same for a plan that counts by classes (plan.classGroups != 0), which countMarkedAvx2
// hands on to it: the rare bytes go to counts.lanes[1].
MarkedCount countByClassesAvx2(const unsigned char* window, const std::uint64_t* counted,
                               std::size_t words, bool allCounted, const VectorPlan& plan,
                               ClassTotals& totals, BlockCounts& counts);
