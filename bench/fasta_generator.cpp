/*
 * Generates synthetic FASTA-like text, from plausible genomes and proteins to extreme layouts, for
 * a given kind, size and seed. generateFasta sets up one Writer and one Random and runs the
 * generator that the kind selects; the generator puts headers and sequence into the Writer, which
 * passes full pieces to the caller's sink. Generators loop until the Writer is full, and many test
 * that only between records, so the output can run past the requested size. A sink that returns
 * false stops the work early. The last partial piece goes out in a final flush.
 */
#include "fasta_generator.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// splitmix64: fast, and the same sequence on every platform for a seed.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        // The step is odd, so the state runs through all 2^64 values before it repeats. The lines
        // below only mix a copy; the state itself stays a plain counter.
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // The result lies in 0 to n - 1; n must not be 0, as a remainder by zero is undefined.
    std::uint64_t below(std::uint64_t n) {
        return next() % n;
    }
    // Both ends are included: between(18, 25) is 18 + below(8), so 18 to 25. low must not exceed
    // high, or the unsigned difference wraps.
    std::uint64_t between(std::uint64_t low, std::uint64_t high) {
        return low + below(high - low + 1);
    }
};

// A byte table that a random byte indexes, so that symbols come out at the given weights.
using Palette = std::array<char, 256>;

// Gives each symbol a stretch of slots in proportion to its weight. The weights need one entry per
// symbol, as only the symbols' terminating zero ends the loops, and their total must not be 0.
Palette makePalette(const char* symbols, const unsigned* weights) {
    Palette palette{};
    unsigned total = 0;
    for (std::size_t k = 0; symbols[k] != '\0'; ++k) {
        total += weights[k];
    }
    std::size_t slot = 0;
    unsigned running = 0;
    for (std::size_t k = 0; symbols[k] != '\0'; ++k) {
        running += weights[k];
        // Each stretch ends at the running weight scaled to 256 and rounded down. For ACGT at 295,
        // 205, 205, 295 the ends are 75, 128, 180 and 256, so the symbols get 75, 53, 52 and 76
        // slots. The last one runs to 256, which leaves no slot empty.
        const std::size_t upTo = symbols[k + 1] == '\0' ? 256 : running * 256 / total;
        for (; slot < upTo; ++slot) {
            palette[slot] = symbols[k];
        }
    }
    return palette;
}

// Buffers the text and hands it to the sink in pieces of about 1 MiB.
struct Writer {
    FastaSink sink;
    void* context;
    // The size at which generators stop, not a cap: what is already being put may go beyond it.
    std::uint64_t limit;
    std::uint64_t written = 0;
    // Set once the sink returns false. Nothing is handed over after that, and full() stays true,
    // which ends the generators' loops.
    bool stopped = false;
    std::string buffer;

    void flush() {
        if (!stopped && !buffer.empty()) {
            // The sink must use or copy the bytes before it returns, because the buffer is cleared
            // right after the call.
            stopped = !sink(buffer.data(), buffer.size(), context);
        }
        // Counted even when the sink has stopped and the bytes are dropped, so written is the
        // amount generated, not the amount accepted.
        written += buffer.size();
        buffer.clear();
    }
    void put(const std::string& text) {
        buffer += text;
        // Tested after the text is added, so a piece can exceed 1 MiB by part of that text; no
        // text is split between two pieces here.
        if (buffer.size() >= (std::size_t{1} << 20)) {
            flush();
        }
    }
    void put(char c) {
        buffer += c;
        if (buffer.size() >= (std::size_t{1} << 20)) {
            flush();
        }
    }
    bool full() const {
        // Bytes still in the buffer count as well, or the generators would notice the limit only
        // after the next flush, up to 1 MiB late.
        return stopped || written + buffer.size() >= limit;
    }
};

// Emits `residues` residues from `next` in lines of `width`, each ended by `lineEnd`.
template <typename Next>
void putSequence(Writer& out, std::uint64_t residues, std::size_t width, const char* lineEnd,
                 Next next) {
    std::size_t column = 0;
    // Only a stopped sink cuts a sequence short. The limit is not tested here, so a record begun
    // before the limit still gets all its residues.
    for (std::uint64_t i = 0; i < residues && !out.stopped; ++i) {
        out.put(next());
        if (++column == width) {
            // The line end goes into the buffer without the size test; the next put or the final
            // flush takes it along. Its bytes do not count towards the width, so "\r\n" leaves the
            // lines equally long in residues.
            out.buffer += lineEnd;
            column = 0;
        }
    }
    // Ends a last line shorter than the width. With 60 residues at width 60 the column is back at
    // 0 and no empty line follows; with 61 the one residue left over gets its own line end.
    if (column != 0) {
        out.buffer += lineEnd;
    }
}

// In the order A, C, G, T: the weights add up to 1000, so G and C together make 41 % of the bases.
const unsigned kGenomeWeights[] = {295, 205, 205, 295};
// The standard residues at their usual frequencies.
const char kAminoAcids[] = "ACDEFGHIKLMNPQRSTVWY";
// In the order of kAminoAcids, one weight for each letter; the two must be changed together. They
// add up to 1000, so L with 97 is the most frequent at 9.7 %.
const unsigned kAminoWeights[] = {83, 14, 54, 68, 39, 71, 23, 59, 58, 97,
                                  24, 41, 47, 39, 55, 66, 53, 69, 11, 29};

void genome(Writer& out, Random& random) {
    const Palette bases = makePalette("ACGT", kGenomeWeights);
    static const char kAmbiguity[] = "RYKMSWBDHV";
    // This counts residues; header and line ends come on top. A limit of 6,000,000 gives records
    // of 1,000,000 residues and so six of them, while the floor of 4096 keeps the records of a
    // small input from becoming tiny.
    const std::uint64_t recordBytes = std::max<std::uint64_t>(out.limit / 6, 4096);
    for (int chromosome = 1; !out.full(); ++chromosome) {
        char header[160];
        std::snprintf(
            header, sizeof header,
            ">chr%d AC:CM%06d.2 LN:%llu rl:Chromosome M5:6aef897c3d6ff0c78aff06ac189178dd "
            "AS:GRCh38\n",
            chromosome, 663 + chromosome, static_cast<unsigned long long>(recordBytes));
        // The LN field holds the same number as the residues that putSequence then writes, so
        // header and sequence agree.
        out.put(header);
        // Runs of N and soft-masked (lower-case) stretches come and go along the sequence.
        std::uint64_t runLeft = 0;
        int runKind = 0;  // 0 plain, 1 soft-masked, 2 N
        // One random number serves eight bases, a byte for each, which saves most of the calls to
        // next().
        std::uint64_t pool = 0;
        int poolBytes = 0;
        auto next = [&]() -> char {
            if (runLeft == 0) {
                const auto pick = random.below(100);
                // Out of 100 picks, 55 give a plain run, 42 a soft-masked one and 3 a run of N.
                // The share of bases differs, since runs of N can be over three times as long as
                // the others.
                runKind = pick < 55 ? 0 : pick < 97 ? 1 : 2;
                runLeft = runKind == 2 ? random.between(100, 20000) : random.between(50, 6000);
            }
            --runLeft;
            if (runKind == 2) {
                return 'N';
            }
            if (poolBytes == 0) {
                pool = random.next();
                poolBytes = 8;
            }
            const auto byte = static_cast<unsigned char>(pool);
            pool >>= 8;
            --poolBytes;
            // About one ambiguity code in a million bases.
            if (byte == 0 && random.below(16384) == 0) {
                return kAmbiguity[random.below(10)];
            }
            const char base = bases[byte];
            // Setting bit 0x20 turns an ASCII capital into its lower-case letter, as 'A' (0x41)
            // into 'a' (0x61).
            return runKind == 1 ? static_cast<char>(base | 0x20) : base;
        };
        // Odd records have 60 columns and even ones 80, so one input holds both line lengths.
        putSequence(out, recordBytes, chromosome % 2 == 0 ? 80 : 60, "\n", next);
    }
}

// Mixes three sorts of record in one input, each equally likely: short reads, amplicon variants
// and proteins. The letters in use and the line layout therefore change from one record to the
// next.
void shortRecords(Writer& out, Random& random) {
    const Palette bases = makePalette("ACGT", kGenomeWeights);
    const Palette amino = makePalette(kAminoAcids, kAminoWeights);
    for (std::uint64_t record = 1; !out.full(); ++record) {
        char header[200];
        const auto kind = random.below(3);
        std::uint64_t residues;
        // The lambda that draws the residues reads through this pointer, so the protein branch
        // only has to redirect it.
        const Palette* palette = &bases;
        if (kind == 0) {
            residues = random.between(20, 300);
            std::snprintf(header, sizeof header, ">SRR%07llu.%llu %llu length=%llu\n",
                          static_cast<unsigned long long>(1000000 + record % 977),
                          static_cast<unsigned long long>(record),
                          static_cast<unsigned long long>(record),
                          static_cast<unsigned long long>(residues));
        } else if (kind == 1) {
            residues = random.between(200, 2000);
            std::snprintf(header, sizeof header,
                          ">ASV_%llu;size=%llu;sample=soil_plot_%02llu amplicon 16S V3-V4\n",
                          static_cast<unsigned long long>(record),
                          static_cast<unsigned long long>(random.between(2, 90000)),
                          static_cast<unsigned long long>(random.below(48)));
        } else {
            residues = random.between(50, 2000);
            palette = &amino;
            std::snprintf(header, sizeof header,
                          ">sp|Q%05llu|PROT%llu_HUMAN Uncharacterized protein %llu OS=Homo sapiens "
                          "OX=9606 GN=G%llu PE=1 SV=2\n",
                          static_cast<unsigned long long>(record % 100000),
                          static_cast<unsigned long long>(record % 9973),
                          static_cast<unsigned long long>(record),
                          static_cast<unsigned long long>(record % 20011));
        }
        out.put(header);
        // Reads have at most 300 residues, so a width of 1000 puts each on a single line, while
        // the other two sorts wrap at 60.
        putSequence(out, residues, kind == 0 ? 1000 : 60, "\n",
                    [&]() { return (*palette)[random.below(256)]; });
    }
}

void alignment(Writer& out, Random& random, const char* lineEnd) {
    // The weights add up to 100 and follow the order of the symbols in the palette: 55 for '-' and
    // 18 for '.', so nearly three quarters of an alignment row is gaps.
    static const unsigned kColumnWeights[] = {55, 18, 7, 5, 5, 7, 1, 1, 1};
    const Palette columns = makePalette("-.ACGTacg", kColumnWeights);
    // Each row has the same length, as an alignment needs: 6000 symbols make exactly 100 lines of
    // 60.
    const std::uint64_t width = 6000;
    for (std::uint64_t record = 1; !out.full(); ++record) {
        char header[120];
        std::snprintf(header, sizeof header, ">taxon_%llu/1-%llu aligned%s",
                      static_cast<unsigned long long>(record),
                      static_cast<unsigned long long>(width), lineEnd);
        out.put(header);
        putSequence(out, width, 60, lineEnd, [&]() { return columns[random.below(256)]; });
    }
}

// Ten species in the style of a miRNA database's mature sequences.
struct Species {
    const char* code;
    const char* name;
};
// microRnas picks an entry with below(10), so a change in the number of species has to be made
// there too.
const Species kSpecies[] = {
    {"hsa", "Homo sapiens"},
    {"mmu", "Mus musculus"},
    {"rno", "Rattus norvegicus"},
    {"dre", "Danio rerio"},
    {"dme", "Drosophila melanogaster"},
    {"cel", "Caenorhabditis elegans"},
    {"ath", "Arabidopsis thaliana"},
    {"gga", "Gallus gallus"},
    {"bta", "Bos taurus"},
    {"ssc", "Sus scrofa"},
};

// Mature miRNAs: one line of 18 to 25 nt over ACGU under a header of about 55 bytes, so that
// over 70 % of the bytes are header text.
void microRnas(Writer& out, Random& random, const char* lineEnd) {
    static const unsigned kWeights[] = {24, 22, 27, 27};
    const Palette bases = makePalette("ACGU", kWeights);
    for (std::uint64_t record = 1; !out.full(); ++record) {
        const Species& species = kSpecies[random.below(10)];
        const unsigned long long family = 1 + random.below(9000);
        // A third of the names carry a letter from a to f. The zero stands for no letter and
        // selects the shorter format below, because a zero printed with %c would end the name
        // there.
        const char letter = random.below(3) == 0 ? static_cast<char>('a' + random.below(6)) : '\0';
        // below(2) gives 0 or 1, so the arm is 3 or 5 and the name ends in -3p or -5p.
        const auto arm = 3 + 2 * static_cast<int>(random.below(2));
        char name[48];
        if (letter != '\0') {
            std::snprintf(name, sizeof name, "miR-%llu%c-%dp", family, letter, arm);
        } else {
            std::snprintf(name, sizeof name, "miR-%llu-%dp", family, arm);
        }
        char header[160];
        std::snprintf(header, sizeof header, ">%s-%s MIMAT%07llu %s %s%s", species.code, name,
                      static_cast<unsigned long long>(record), species.name, name, lineEnd);
        out.put(header);
        // At most 25 residues never reach column 80, so the line end comes from the closing step
        // of putSequence. With a lineEnd of "\r" the whole output contains no "\n".
        putSequence(out, random.between(18, 25), 80, lineEnd,
                    [&]() { return bases[random.below(256)]; });
    }
}

// Small-subunit rRNAs as a curated rRNA database ships them: mostly lower case, with upper-case
// runs, IUPAC codes of either case scattered through, in 80 or 60 columns; about ten symbols
// make up nearly all of the sequence.
void mixedCaseRrnas(Writer& out, Random& random) {
    static const char* const kLineages[] = {
        "Bacteria;Proteobacteria;Gammaproteobacteria;Enterobacterales;Enterobacteriaceae;"
        "Escherichia-Shigella;Escherichia coli",
        "Bacteria;Firmicutes;Bacilli;Lactobacillales;Streptococcaceae;Streptococcus;"
        "Streptococcus pneumoniae",
        "Bacteria;Actinobacteriota;Actinobacteria;Corynebacteriales;Mycobacteriaceae;"
        "Mycobacterium;Mycobacterium tuberculosis",
        "Archaea;Euryarchaeota;Methanobacteria;Methanobacteriales;Methanobacteriaceae;"
        "Methanobrevibacter;uncultured archaeon",
        "Eukaryota;Archaeplastida;Chloroplastida;Charophyta;Phragmoplastophyta;Streptophyta;"
        "Arabidopsis thaliana",
    };
    static const unsigned kBaseWeights[] = {25, 23, 31, 21};
    const Palette bases = makePalette("ACGT", kBaseWeights);
    // Ten of the 30 letters are n or N, so a third of the codes drawn are unresolved bases.
    // Repeating a letter is what gives it its weight here.
    static const char kIupac[] = "nnnnnnNNNNryRYkmKMswSWbdhvBDHV";
    for (std::uint64_t record = 1; !out.full(); ++record) {
        const std::uint64_t length = random.between(1200, 1800);
        // snprintf cuts a header that does not fit, and its line end would go with it, so a longer
        // lineage may need a larger array.
        char header[300];
        std::snprintf(header, sizeof header, ">%c%c%06llu.1.%llu %s\n",
                      static_cast<char>('A' + random.below(26)),
                      static_cast<char>('A' + random.below(26)),
                      static_cast<unsigned long long>(random.below(1000000)),
                      static_cast<unsigned long long>(length), kLineages[random.below(5)]);
        out.put(header);
        std::uint64_t runLeft = 0;
        bool upper = false;
        auto next = [&]() -> char {
            if (runLeft == 0) {
                // An upper-case run is always followed by a lower-case one, and a lower-case run
                // by an upper-case one in a third of the cases. With mean lengths of 110 and 225,
                // about a seventh of the bases fall in upper-case runs.
                upper = !upper && random.below(3) == 0;
                runLeft = upper ? random.between(20, 200) : random.between(50, 400);
            }
            --runLeft;
            // sizeof counts the terminating zero of the string, so 1 is taken off to keep it from
            // being drawn.
            const char base = random.below(250) == 0 ? kIupac[random.below(sizeof kIupac - 1)]
                                                     : bases[random.below(256)];
            // A lower-case run makes each letter lower case, but an upper-case run leaves a code
            // as it was drawn, so an n can stand among capitals.
            return upper || base > 'Z' ? base : static_cast<char>(base | 0x20);
        };
        putSequence(out, length, record % 2 == 0 ? 80 : 60, "\n", next);
    }
}

// Proteins in 60 columns under UniProt-like headers: the 20 standard residues at their usual
// frequencies, and now and then X, U, B, Z or O, so 20 to 25 letters in all.
void proteins(Writer& out, Random& random) {
    const Palette amino = makePalette(kAminoAcids, kAminoWeights);
    // Eight of the twelve letters are X, so two thirds of the uncommon residues are X and the
    // other four letters share the rest.
    static const char kUncommon[] = "XXXXXXXXUBZO";
    static const char* const kNames[] = {"Kinase",
                                         "Transporter",
                                         "Zinc finger protein",
                                         "Uncharacterized protein",
                                         "Ribosomal protein",
                                         "ATP synthase subunit"};
    static const char* const kOrganisms[] = {"Homo sapiens OX=9606", "Mus musculus OX=10090",
                                             "Escherichia coli (strain K12) OX=83333",
                                             "Saccharomyces cerevisiae OX=559292"};
    for (std::uint64_t record = 1; !out.full(); ++record) {
        // Mostly a few hundred residues, some long ones.
        const std::uint64_t length =
            random.below(8) == 0 ? random.between(800, 3000) : random.between(50, 600);
        char header[240];
        // The bounds 6 and 4 in the arguments are the lengths of kNames and kOrganisms and must
        // follow them if a text is added or removed.
        std::snprintf(header, sizeof header,
                      ">%s|%c%05llu|P%llu_HUMAN %s %llu OS=%s GN=G%llu PE=%d SV=%d\n",
                      random.below(3) == 0 ? "tr" : "sp", static_cast<char>('A' + random.below(26)),
                      static_cast<unsigned long long>(random.below(100000)),
                      static_cast<unsigned long long>(record % 99991), kNames[random.below(6)],
                      static_cast<unsigned long long>(record), kOrganisms[random.below(4)],
                      static_cast<unsigned long long>(record % 20011),
                      1 + static_cast<int>(random.below(5)), 1 + static_cast<int>(random.below(3)));
        out.put(header);
        putSequence(out, length, 60, "\n", [&]() {
            // One residue in a thousand comes from the uncommon letters, so a short protein often
            // has none of them.
            return random.below(1000) == 0 ? kUncommon[random.below(sizeof kUncommon - 1)]
                                           : amino[random.below(256)];
        });
    }
}

// Assembled contigs of 2 to 60 kb in 60 columns: ACGT, with an IUPAC code at about one base in
// 250 (the share of unresolved positions in a draft assembly), none of them in runs.
void scatteredIupac(Writer& out, Random& random) {
    const Palette bases = makePalette("ACGT", kGenomeWeights);
    static const char kIupac[] = "NNNNRYKMSWBDHV";
    for (std::uint64_t contig = 1; !out.full(); ++contig) {
        char header[120];
        const std::uint64_t length = random.between(2000, 60000);
        std::snprintf(header, sizeof header, ">contig_%llu length=%llu cov=%llu.%llu\n",
                      static_cast<unsigned long long>(contig),
                      static_cast<unsigned long long>(length),
                      static_cast<unsigned long long>(random.between(5, 80)),
                      static_cast<unsigned long long>(random.below(10)));
        out.put(header);
        putSequence(out, length, 60, "\n", [&]() {
            // Four of the 14 codes are N, so a base is N about once in 875 and some other code
            // about once in 350.
            return random.below(250) == 0 ? kIupac[random.below(sizeof kIupac - 1)]
                                          : bases[random.below(256)];
        });
    }
}

// Proteins whose low-complexity segments are masked in lower case, as a masking tool leaves
// them: about a third of the residues, in runs of 10 to 80, so some forty letters in all.
void mixedCaseProteins(Writer& out, Random& random) {
    const Palette amino = makePalette(kAminoAcids, kAminoWeights);
    for (std::uint64_t record = 1; !out.full(); ++record) {
        const std::uint64_t length = random.between(80, 900);
        char header[160];
        std::snprintf(header, sizeof header, ">tr|A0A%06llu|masked protein %llu\n",
                      static_cast<unsigned long long>(random.below(1000000)),
                      static_cast<unsigned long long>(record));
        out.put(header);
        std::uint64_t runLeft = 0;
        bool lower = false;
        putSequence(out, length, 60, "\n", [&]() {
            if (runLeft == 0) {
                // A masked segment is always followed by an unmasked one; after an unmasked one
                // the chances are even. The flag starts as false, so the first segment may be
                // either.
                lower = !lower && random.below(2) == 0;
                runLeft = lower ? random.between(10, 80) : random.between(20, 160);
            }
            --runLeft;
            const char residue = amino[random.below(256)];
            return lower ? static_cast<char>(residue | 0x20) : residue;
        });
    }
}

// A protein family aligned in a2m style: match columns upper case or '-', insertions lower case
// with '.' in the rows that lack them, one row per line.
void a2mAlignment(Writer& out, Random& random) {
    const Palette amino = makePalette(kAminoAcids, kAminoWeights);
    const std::uint64_t columns = 900;
    for (std::uint64_t row = 1; !out.full(); ++row) {
        char header[120];
        std::snprintf(header, sizeof header, ">UniRef90_P%05llu/%llu-%llu\n",
                      static_cast<unsigned long long>(random.below(100000)),
                      static_cast<unsigned long long>(random.between(1, 40)),
                      static_cast<unsigned long long>(random.between(300, 900)));
        out.put(header);
        // The width equals the number of columns, so each row is one line of 900 symbols.
        putSequence(out, columns, columns, "\n", [&]() {
            // One pick settles the sort of symbol: 18 in 100 are '-', 18 are '.', 32 an upper-case
            // residue and 32 a lower-case one.
            const auto pick = random.below(100);
            if (pick < 18) {
                return '-';
            }
            if (pick < 36) {
                return '.';
            }
            const char residue = amino[random.below(256)];
            return pick < 68 ? residue : static_cast<char>(residue | 0x20);
        });
    }
}

// Soft-masked scaffolds of a draft genome with many unresolved positions: IUPAC codes of either
// case at about one base in twelve, in 80 columns.
void softMaskedIupac(Writer& out, Random& random) {
    const Palette bases = makePalette("ACGT", kGenomeWeights);
    static const char kIupac[] = "NRYKMSWBDHV";
    for (std::uint64_t scaffold = 1; !out.full(); ++scaffold) {
        char header[120];
        const std::uint64_t length = random.between(20000, 400000);
        std::snprintf(header, sizeof header, ">scaffold_%llu\n",
                      static_cast<unsigned long long>(scaffold));
        out.put(header);
        std::uint64_t runLeft = 0;
        bool masked = false;
        putSequence(out, length, 80, "\n", [&]() {
            if (runLeft == 0) {
                // The case flips at each run, and the flag starts as false, so every scaffold
                // opens with a masked run. Both cases draw their lengths from the same range,
                // which puts about half of the bases in lower case.
                masked = !masked;
                runLeft = random.between(30, 3000);
            }
            --runLeft;
            const char base = random.below(12) == 0 ? kIupac[random.below(sizeof kIupac - 1)]
                                                    : bases[random.below(256)];
            // The bit is set on ambiguity codes as on bases, so a masked run is lower case
            // throughout.
            return masked ? static_cast<char>(base | 0x20) : base;
        });
    }
}

// The 26 capitals and six more letters, each as common as the others.
void uniformLetters(Writer& out, Random& random) {
    // There are exactly 32 letters, matching the below(32) that indexes them; 32 divides 2^64, so
    // the remainder favours none of them.
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef";
    for (std::uint64_t record = 1; !out.full(); ++record) {
        char header[80];
        std::snprintf(header, sizeof header, ">seq%llu\n", static_cast<unsigned long long>(record));
        out.put(header);
        putSequence(out, random.between(500, 5000), 60, "\n",
                    [&]() { return kLetters[random.below(32)]; });
    }
}

// Repeats `unit` until the input is full.
void repeated(Writer& out, const std::string& unit) {
    // Gathers whole units until there are at least 64 KiB, so that a unit of two bytes does not
    // cost a put of its own. The output may pass the limit by less than one piece. The unit must
    // not be empty, or this loop would never end.
    std::string piece;
    while (piece.size() < (std::size_t{1} << 16)) {
        piece += unit;
    }
    while (!out.full()) {
        out.put(piece);
    }
}

void oneByteHeaders(Writer& out, Random& random) {
    const Palette bases = makePalette("ACGT", kGenomeWeights);
    while (!out.full()) {
        out.put(">x\n");
        // With the three bytes of the header and one line end, each record takes 64 bytes.
        putSequence(out, 60, 60, "\n", [&]() { return bases[random.below(256)]; });
    }
}

// Header text of printable bytes, '>' among them but never a line end.
char headerByte(Random& random) {
    // ' ' is 32, so the result runs from 32 to 126, from the space to '~'.
    return static_cast<char>(' ' + random.below(95));
}

void hugeHeaders(Writer& out, Random& random) {
    while (!out.full()) {
        out.put('>');
        // A header of at least 1 MiB fills the Writer's buffer on its way, so it reaches the sink
        // split over pieces. Only a stopped sink ends this loop early; the limit is tested between
        // records, and the last header can go up to 3 MiB past it.
        for (std::uint64_t n = random.between(std::uint64_t{1} << 20, std::uint64_t{3} << 20);
             n > 0 && !out.stopped; --n) {
            out.put(headerByte(random));
        }
        out.put('\n');
        putSequence(out, 60, 60, "\n", [&]() { return "ACGT"[random.below(4)]; });
    }
}

// No line end is ever written, so the whole input is one header without any sequence. The limit is
// tested at each byte, which makes the output exact for any limit above 0.
void unendedHeader(Writer& out, Random& random) {
    out.put('>');
    while (!out.full()) {
        out.put(headerByte(random));
    }
}

void longPreamble(Writer& out, Random& random) {
    // Keeps 100 bytes free for one more line of 80 and the closing record of 11, so the limit
    // holds unless it is under 11. The 100 is added on the left because subtracting it from a
    // small unsigned limit would wrap.
    while (out.written + out.buffer.size() + 100 < out.limit && !out.stopped) {
        for (int n = 0; n < 79; ++n) {
            const char byte = headerByte(random);
            // A '>' is replaced so that the first one in the input is that of the closing record.
            out.put(byte == '>' ? '<' : byte);
        }
        out.put('\n');
    }
    out.put(">last\nACGT\n");
}

void randomBytes(Writer& out, Random& random) {
    while (!out.full()) {
        std::uint64_t word = random.next();
        // Takes the eight bytes from the lowest up by shifting, so the order does not depend on
        // the machine's byte order. The limit is tested once per word, so up to seven bytes may go
        // beyond it.
        for (int n = 0; n < 8; ++n, word >>= 8) {
            out.put(static_cast<char>(word & 0xff));
        }
    }
}

// Runs through all 256 byte values in rising order, over and over, so each is equally frequent in
// whole cycles. '>' and both line-end bytes occur once per cycle.
void byteCycle(Writer& out) {
    std::string cycle(256, '\0');
    for (unsigned value = 0; value < 256; ++value) {
        cycle[value] = static_cast<char>(value);
    }
    repeated(out, cycle);
}

// After the header comes a single line of A that is never ended.
void oneSymbol(Writer& out) {
    out.put(">s\n");
    repeated(out, "A");
}

// Every residue has its own line, so half of the bytes after the header are line ends.
void oneByteLines(Writer& out, Random& random) {
    out.put(">s\n");
    while (!out.full()) {
        out.put("ACGT"[random.below(4)]);
        out.put('\n');
    }
}

// The sink behind generateFastaText: context must point to a std::string. It always returns true,
// so a text is never cut short.
bool appendTo(const char* data, std::size_t size, void* context) {
    static_cast<std::string*>(context)->append(data, size);
    return true;
}

}  // namespace

// Ties a name to each kind. A new kind needs a row here and a case in generateFasta.
const InputKindInfo kInputKinds[] = {
    {"genome", InputKind::Genome, false},
    {"short-records", InputKind::ShortRecords, false},
    {"mirna", InputKind::MicroRna, false},
    {"rrna-mixed-case", InputKind::MixedCaseRrna, false},
    {"protein", InputKind::Protein, false},
    {"alignment", InputKind::Alignment, false},
    {"alignment-crlf", InputKind::AlignmentCrLf, false},
    {"lone-cr", InputKind::LoneCr, false},
    {"dna-scattered-iupac", InputKind::ScatteredIupac, false},
    {"protein-mixed-case", InputKind::MixedCaseProtein, false},
    {"alignment-a2m", InputKind::A2mAlignment, false},
    {"dna-soft-masked-iupac", InputKind::SoftMaskedIupac, false},
    {"uniform-32-letters", InputKind::UniformLetters, false},
    {"cr-records", InputKind::CrRecords, true},
    {"crlf-records", InputKind::CrLfRecords, true},
    {"marker-every-2-bytes", InputKind::MarkerEveryTwoBytes, true},
    {"1-byte-headers", InputKind::OneByteHeaders, true},
    {"1-mib-headers", InputKind::HugeHeaders, true},
    {"unended-header", InputKind::UnendedHeader, true},
    {"preamble-only", InputKind::LongPreamble, true},
    {"random-bytes", InputKind::RandomBytes, true},
    {"byte-cycle", InputKind::ByteCycle, true},
    {"one-symbol", InputKind::OneSymbol, true},
    {"1-byte-lines", InputKind::OneByteLines, true},
};
const std::size_t kInputKindCount = sizeof kInputKinds / sizeof kInputKinds[0];

void generateFasta(InputKind kind, std::uint64_t bytes, std::uint64_t seed, FastaSink sink,
                   void* context) {
    // The values follow the order of Writer's fields: nothing written yet, not stopped, an empty
    // buffer.
    Writer out{sink, context, bytes, 0, false, {}};
    Random random{seed};
    // A kind without a case would leave the buffer empty, and the sink would not be called at all.
    switch (kind) {
        case InputKind::Genome:
            genome(out, random);
            break;
        case InputKind::ShortRecords:
            shortRecords(out, random);
            break;
        case InputKind::MicroRna:
            microRnas(out, random, "\n");
            break;
        case InputKind::MixedCaseRrna:
            mixedCaseRrnas(out, random);
            break;
        case InputKind::Protein:
            proteins(out, random);
            break;
        case InputKind::Alignment:
            alignment(out, random, "\n");
            break;
        case InputKind::AlignmentCrLf:
            alignment(out, random, "\r\n");
            break;
        case InputKind::LoneCr:
            // The same records as the miRNA kind, but with each line ended by a carriage return
            // alone.
            microRnas(out, random, "\r");
            break;
        case InputKind::ScatteredIupac:
            scatteredIupac(out, random);
            break;
        case InputKind::MixedCaseProtein:
            mixedCaseProteins(out, random);
            break;
        case InputKind::A2mAlignment:
            a2mAlignment(out, random);
            break;
        case InputKind::SoftMaskedIupac:
            softMaskedIupac(out, random);
            break;
        case InputKind::UniformLetters:
            uniformLetters(out, random);
            break;
        case InputKind::CrRecords:
            repeated(out, ">\rA\r");
            break;
        case InputKind::CrLfRecords:
            repeated(out, ">\r\nA\r\n");
            break;
        case InputKind::MarkerEveryTwoBytes:
            // A marker and a line end in turn make each record two bytes long, with an empty
            // header and no sequence.
            repeated(out, ">\n");
            break;
        case InputKind::OneByteHeaders:
            oneByteHeaders(out, random);
            break;
        case InputKind::HugeHeaders:
            hugeHeaders(out, random);
            break;
        case InputKind::UnendedHeader:
            unendedHeader(out, random);
            break;
        case InputKind::LongPreamble:
            longPreamble(out, random);
            break;
        case InputKind::RandomBytes:
            randomBytes(out, random);
            break;
        case InputKind::ByteCycle:
            byteCycle(out);
            break;
        case InputKind::OneSymbol:
            oneSymbol(out);
            break;
        case InputKind::OneByteLines:
            oneByteLines(out, random);
            break;
    }
    // Hands over what is left below the 1 MiB mark; without it a small input would never reach the
    // sink.
    out.flush();
}

// Collects the pieces in memory, so the whole text must fit there. Its length can differ from
// bytes, since many generators finish the record they have begun.
std::string generateFastaText(InputKind kind, std::size_t bytes, std::uint64_t seed) {
    std::string text;
    generateFasta(kind, bytes, seed, appendTo, &text);
    return text;
}
