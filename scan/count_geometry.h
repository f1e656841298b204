#pragma once

// The sizes that the scan's loops, the planner and every kernel share. Includes nothing of the
// project's own: every other file of the scanner may include it.

#include <cstddef>
#include <cstdint>

namespace zendrel {

// Masks are kept one bit per byte, a 64-bit word of them for 64 bytes of input.
inline constexpr std::size_t kWordBytes = 64;

// Input is scanned in windows of this many words: the counted bytes of a window are found in one
// pass and counted in the next, while the window is still in L1.
inline constexpr std::size_t kWindowWords = 128;
inline constexpr std::size_t kWindowBytes = kWindowWords * kWordBytes;

// The bytes counted into one set of 32-bit counters before they are added to the 64-bit tally:
// no 32-bit counter can wrap within it, and narrow tables stay in L1 and are cheap to clear.
inline constexpr std::size_t kMaxCountedStretch = std::size_t{1} << 20;

// Sequence is counted by comparisons in rounds of at most this many words: each comparison adds
// at most 1 to an 8-bit lane counter, so a round must stay below 256 vectors of 32 bytes. Each
// round ends with a sum per symbol, which long rounds spread over more bytes; but where the
// symbols that one round held are compared first, a round that spans a change of alphabet costs
// a pass more, and short rounds span fewer of them. Rounds are short for a while after that
// ordering split the symbols, and long otherwise.
inline constexpr std::size_t kLongRoundWords = 64;
inline constexpr std::size_t kShortRoundWords = 32;
inline constexpr std::size_t kShortRoundsAfterSplit = 16;
inline constexpr std::size_t kRoundBytes = kLongRoundWords * kWordBytes;

// Hot symbols compared in one pass over a round: fourteen accumulators with the broadcast
// symbols read from L1 as memory operands fill the sixteen AVX2 registers with the data vector
// and a temporary. A larger hot set takes more passes.
inline constexpr std::size_t kSinglePassSymbols = 14;

// The class count sets one bit of a byte per hot symbol, so a group holds eight of them and the
// cost grows by group rather than by symbol. Six groups hold both cases of the amino acids with
// the gaps and line end of an alignment.
inline constexpr std::size_t kClassGroupSymbols = 8;
inline constexpr std::size_t kMaxClassGroups = 6;

// The most symbols that a count by comparisons or by classes takes: six groups of classes and a
// symbol derived beyond them. Every other byte is rare, found and counted one at a time. The
// planner may take fewer for a kernel set whose count of the last groups costs more than the
// rare bytes it spares.
inline constexpr std::size_t kMaxHotSymbols = kMaxClassGroups * kClassGroupSymbols + 1;

// Bit planes of the class count's adder trees: plane p holds bit p of every byte lane's count of
// each class bit, enough for the vectors of a whole stretch.
inline constexpr std::size_t kClassPlanes = 16;

// Rare bytes are told apart by two nibble lookups when the hot symbols have at most this many
// distinct high nibbles, one bit of the lookup's byte each; by comparison with every hot symbol
// otherwise.
inline constexpr unsigned kNibbleFilterGroups = 8;

// The byte values that a count by comparisons or classes takes: distinct (a round with no other
// byte is told by the hot counts adding up to its length), most frequent first.
struct HotSymbols {
    unsigned char symbols[kMaxHotSymbols];
    std::size_t count;
};

}  // namespace zendrel
