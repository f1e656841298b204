#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The kinds of input the benchmarks measure, each modelled on files users count.
enum class InputKind {
    Genome,         // a few chromosome-sized records, ACGT with N runs and soft-masked stretches
    ShortRecords,   // reads, amplicons and proteins of 20 to 2,000 residues with real headers
    Alignment,      // aligned records where '-' and '.' dominate
    AlignmentCrLf,  // the same with CR LF line ends
};

const char* inputKindName(InputKind kind);

// Writes about `bytes` bytes of FASTA of the given kind, the same for the same seed, by handing
// successive pieces to `sink` (false from the sink stops the generator).
using FastaSink = bool (*)(const char* data, std::size_t size, void* context);
void generateFasta(InputKind kind, std::uint64_t bytes, std::uint64_t seed, FastaSink sink,
                   void* context);

// The same, collected in memory.
std::string generateFastaText(InputKind kind, std::size_t bytes, std::uint64_t seed);
