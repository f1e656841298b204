#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The kinds of input the benchmarks measure. The first are modelled on files users count; the
// adversarial ones are shapes that a scanner could be slow on, each meant to be counted in time
// linear in its length like any other.
enum class InputKind {
    Genome,         // a few chromosome-sized records, ACGT with N runs and soft-masked stretches
    ShortRecords,   // reads, amplicons and proteins of 20 to 2,000 residues with real headers
    MicroRna,       // mature miRNAs: ~22 nt of ACGU under ~55-byte headers
    MixedCaseRrna,  // ~1.5 kb rRNAs, lower case with upper-case runs and IUPAC codes, 80/60 columns
    Protein,        // proteins of 20 to 25 residue letters in 60 columns under UniProt-like headers
    Alignment,      // aligned records where '-' and '.' dominate
    AlignmentCrLf,  // the same with CR LF line ends
    LoneCr,         // the miRNA records with a lone CR ending every line
    // Alphabets that a planner could misjudge: many symbols, or rare ones everywhere.
    ScatteredIupac,    // contigs of ACGT with about 0.4% IUPAC codes scattered through them
    MixedCaseProtein,  // proteins with lower-case (masked low-complexity) stretches
    A2mAlignment,      // a protein alignment in a2m style: upper and lower case, '-' and '.'
    SoftMaskedIupac,   // soft-masked DNA with IUPAC codes of either case at a few per cent
    UniformLetters,    // 32 letters in even shares, in 60 columns
    // Adversarial shapes.
    CrRecords,            // ">\rA\r" repeated
    CrLfRecords,          // ">\r\nA\r\n" repeated
    MarkerEveryTwoBytes,  // ">\n" repeated: a record every 2 bytes
    OneByteHeaders,       // ">x\n" and a line of 60 bases, repeated
    HugeHeaders,          // headers of 1 to 3 MiB, each followed by a line of bases
    UnendedHeader,        // one '>' and a header that runs to the end of the input
    LongPreamble,         // lines of text with no '>', then one short record at the end
    RandomBytes,          // uniformly random bytes
    ByteCycle,            // the byte values 0 to 255 in turn, over and over
    OneSymbol,            // one header, then 'A' with no line end
    OneByteLines,         // one header, then sequence lines of one base each
};

struct InputKindInfo {
    const char* name;
    InputKind kind;
    bool adversarial;
};

// Every kind, in the order the benchmarks report them.
extern const InputKindInfo kInputKinds[];
extern const std::size_t kInputKindCount;

// Writes about `bytes` bytes of FASTA of the given kind, the same for the same seed, by handing
// successive pieces to `sink` (false from the sink stops the generator).
using FastaSink = bool (*)(const char* data, std::size_t size, void* context);
void generateFasta(InputKind kind, std::uint64_t bytes, std::uint64_t seed, FastaSink sink,
                   void* context);

// The same, collected in memory.
std::string generateFastaText(InputKind kind, std::size_t bytes, std::uint64_t seed);
