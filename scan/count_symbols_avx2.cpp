#include "scan/count_symbols.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace {

constexpr std::size_t kVectorBytes = 32;

// Each comparison adds at most 1 to an 8-bit lane counter, so a round of 255 vectors (a tail
// vector included) is the most that cannot wrap one.
constexpr std::size_t kMaxRoundVectors = 255;

// Hot symbols compared in one pass over a round. Seven accumulators, seven broadcast symbols,
// the data vector and a temporary fill the sixteen AVX2 registers; with the broadcast symbols
// read from L1 as memory operands instead, fourteen accumulators fit, and one pass over the
// data costs less than two. A hot set of up to kSinglePassSymbols (genomes, alignments) takes
// one pass. A larger one (a file that holds proteins) takes a first pass of kPassSymbols, the
// most frequent, which is all a round of nucleotides needs, and the rest after it. Callgrind,
// against passes of seven throughout: 9 % fewer instructions on genome-like input, 4 % on
// short records.
constexpr std::size_t kPassSymbols = 7;
constexpr std::size_t kSinglePassSymbols = 14;

[[gnu::target("avx2")]] inline std::uint32_t sumBytes(__m256i counters) {
    const __m256i sums = _mm256_sad_epu8(counters, _mm256_setzero_si256());
    const __m128i half =
        _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si64(half) + _mm_extract_epi64(half, 1));
}

// Loaded at offset t (0 < t < 32), the last t bytes are set: the bytes of a vector that ends at
// the end of a span and that no earlier vector has counted.
alignas(64) constexpr unsigned char kTailMask[64] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

// A stretch of `vectors` whole vectors from `start`, then `tailBytes` more (0 to 31) that are
// counted by one vector ending at the span's end with its already counted bytes masked off: a
// short record is then no slower for ending off a vector boundary.
struct Round {
    const unsigned char* start;
    std::size_t vectors;
    std::size_t tailBytes;
};

[[gnu::target("avx2")]] inline __m256i loadVector(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Where the tail vector starts: it ends where the round does.
inline const unsigned char* tailStart(const Round& round) {
    return round.start + round.vectors * kVectorBytes + round.tailBytes - kVectorBytes;
}

[[gnu::target("avx2")]] inline __m256i loadTail(const Round& round) {
    return loadVector(tailStart(round));
}

[[gnu::target("avx2")]] inline __m256i loadTailMask(const Round& round) {
    return loadVector(kTailMask + round.tailBytes);
}

// GCC's partial redundancy elimination turns the accumulators of the loop below into a register
// copy per symbol and vector, which costs it a third of its speed.
#if defined(__GNUC__) && !defined(__clang__)
#define KEEP_ACCUMULATORS_IN_PLACE [[gnu::optimize("no-tree-pre")]]
#else
#define KEEP_ACCUMULATORS_IN_PLACE
#endif

// Counts K hot symbols over a round: one compare and one subtract per symbol and vector (a
// match is -1), nothing else in the loop.
template <std::size_t K>
KEEP_ACCUMULATORS_IN_PLACE [[gnu::target("avx2")]] void countPass(const Round& round,
                                                                  const unsigned char* symbols,
                                                                  std::uint32_t* found) {
    const unsigned char* p = round.start;
    const std::size_t vectors = round.vectors;
    __m256i want[K];
    __m256i counters[K];
#pragma GCC unroll 16
    for (std::size_t k = 0; k < K; ++k) {
        want[k] = _mm256_set1_epi8(static_cast<char>(symbols[k]));
        counters[k] = _mm256_setzero_si256();
    }
    for (std::size_t i = 0; i < vectors; ++i) {
        const __m256i data = loadVector(p + i * kVectorBytes);
#pragma GCC unroll 16
        for (std::size_t k = 0; k < K; ++k) {
            counters[k] = _mm256_sub_epi8(counters[k], _mm256_cmpeq_epi8(data, want[k]));
        }
    }
    if (round.tailBytes != 0) {
        const __m256i data = loadTail(round);
        const __m256i mask = loadTailMask(round);
#pragma GCC unroll 16
        for (std::size_t k = 0; k < K; ++k) {
            counters[k] = _mm256_sub_epi8(counters[k],
                                          _mm256_and_si256(_mm256_cmpeq_epi8(data, want[k]), mask));
        }
    }
#pragma GCC unroll 16
    for (std::size_t k = 0; k < K; ++k) {
        found[k] = sumBytes(counters[k]);
    }
}

using PassFunction = void (*)(const Round&, const unsigned char*, std::uint32_t*);

template <std::size_t... K>
constexpr auto makePassTable(std::index_sequence<K...>) {
    return std::array<PassFunction, sizeof...(K)>{&countPass<K + 1>...};
}

// countPass for 1 to kSinglePassSymbols symbols, by symbol count minus one.
constexpr auto kPasses = makePassTable(std::make_index_sequence<kSinglePassSymbols>{});

// A rare symbol becomes hot when it fills this many bytes of one round or turns up in this many
// rounds of a stretch: each hot symbol costs two operations on every vector, each round with a
// rare byte about as much as a second pass over it, so a symbol seen once (one ambiguity code
// in a chromosome) stays rare and one seen all along (soft-masked bases the sample missed) does
// not.
constexpr std::uint16_t kHotInOneRound = 32;
constexpr std::uint8_t kHotAfterRounds = 4;

// With the hot set full, more rounds than this share holding rare bytes (after a few rounds to
// judge by) leave the rest of the stretch to the tables, which cost the same for any byte.
constexpr std::size_t kMaxRareRoundShareInverse = 4;
constexpr std::size_t kRoundsBeforeJudging = 16;

// Counts the bytes of a round that match no hot symbol, one at a time, and learns from them.
// Only rounds whose hot counts fall short of their length come here.
[[gnu::target("avx2,bmi")]] void countRareBytes(const Round& round, HotSymbols& hot,
                                                BlockCounts& counts) {
    __m256i want[kMaxHotSymbols];
    for (std::size_t k = 0; k < hot.count; ++k) {
        want[k] = _mm256_set1_epi8(static_cast<char>(hot.symbols[k]));
    }
    std::uint16_t rareCounts[kSymbolCount] = {};
    // The tail vector's bytes before the mask were counted with the vector before it.
    const std::size_t total = round.vectors + (round.tailBytes != 0 ? 1 : 0);
    for (std::size_t i = 0; i < total; ++i) {
        const bool tail = i == round.vectors;
        const unsigned char* chunk = tail ? tailStart(round) : round.start + i * kVectorBytes;
        const __m256i data = loadVector(chunk);
        __m256i matched = _mm256_setzero_si256();
        for (std::size_t k = 0; k < hot.count; ++k) {
            matched = _mm256_or_si256(matched, _mm256_cmpeq_epi8(data, want[k]));
        }
        auto rare = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(matched));
        if (tail) {
            rare &= ~0u << (kVectorBytes - round.tailBytes);
        }
        while (rare != 0) {
            ++rareCounts[chunk[_tzcnt_u32(rare)]];
            rare &= rare - 1;
        }
    }
    ++hot.rareRounds;
    const std::size_t known = hot.count;
    for (unsigned symbol = 0; symbol < kSymbolCount; ++symbol) {
        if (rareCounts[symbol] == 0) {
            continue;
        }
        counts.lanes[1][symbol] += rareCounts[symbol];
        if (hot.rareRoundsOf[symbol] < kHotAfterRounds) {
            ++hot.rareRoundsOf[symbol];
        }
        const bool frequent =
            rareCounts[symbol] >= kHotInOneRound || hot.rareRoundsOf[symbol] >= kHotAfterRounds;
        if (frequent && hot.count < kMaxHotSymbols) {
            hot.symbols[hot.count++] = static_cast<unsigned char>(symbol);
        }
    }
    const bool full = known == kMaxHotSymbols;
    if (full && hot.rounds >= kRoundsBeforeJudging &&
        hot.rareRounds * kMaxRareRoundShareInverse > hot.rounds) {
        hot.count = 0;
    }
}

}  // namespace

void countSymbolsAvx2(const unsigned char* begin, const unsigned char* end, HotSymbols& hot,
                      BlockCounts& counts) {
    if (static_cast<std::size_t>(end - begin) < kVectorBytes) {
        countSymbolsScalar(begin, end, counts);
        return;
    }
    const unsigned char* p = begin;
    auto& lane = counts.lanes[0];
    while (hot.count != 0 && p < end) {
        const auto left = static_cast<std::size_t>(end - p);
        // The last round takes the span's remainder as its tail; a span of at least one vector
        // leaves room before the tail vector.
        Round round{p, kMaxRoundVectors, 0};
        if (left < kMaxRoundVectors * kVectorBytes) {
            round.vectors = left / kVectorBytes;
            round.tailBytes = left % kVectorBytes;
        }
        const std::size_t roundBytes = round.vectors * kVectorBytes + round.tailBytes;
        // Hot symbols are distinct, so their counts add up to the round's length exactly when
        // every byte of it is hot. The symbols go most frequent first: once the passes so far
        // account for every byte, the later symbols are absent and their passes are skipped
        // (the nucleotide records of a file that also holds proteins take one pass, not three).
        std::size_t hotBytes = 0;
        for (std::size_t first = 0, symbols = 0; first < hot.count && hotBytes != roundBytes;
             first += symbols) {
            symbols = first == 0 && hot.count > kSinglePassSymbols
                          ? kPassSymbols
                          : std::min(hot.count - first, kSinglePassSymbols);
            std::uint32_t found[kSinglePassSymbols];
            kPasses[symbols - 1](round, hot.symbols + first, found);
            for (std::size_t k = 0; k < symbols; ++k) {
                lane[hot.symbols[first + k]] += found[k];
                hotBytes += found[k];
            }
        }
        ++hot.rounds;
        if (hotBytes != roundBytes) {
            countRareBytes(round, hot, counts);
        }
        p += roundBytes;
    }
    countSymbolsScalar(p, end, counts);
}

#else

void countSymbolsAvx2(const unsigned char* begin, const unsigned char* end, HotSymbols&,
                      BlockCounts& counts) {
    countSymbolsScalar(begin, end, counts);
}

#endif
