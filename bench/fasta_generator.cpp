#include "fasta_generator.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// splitmix64: fast, and the same sequence on every platform for a seed.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::uint64_t below(std::uint64_t n) {
        return next() % n;
    }
    std::uint64_t between(std::uint64_t low, std::uint64_t high) {
        return low + below(high - low + 1);
    }
};

// A byte table that a random byte indexes, so that symbols come out at the given weights.
using Palette = std::array<char, 256>;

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
    std::uint64_t limit;
    std::uint64_t written = 0;
    bool stopped = false;
    std::string buffer;

    void flush() {
        if (!stopped && !buffer.empty()) {
            stopped = !sink(buffer.data(), buffer.size(), context);
        }
        written += buffer.size();
        buffer.clear();
    }
    void put(const std::string& text) {
        buffer += text;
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
        return stopped || written + buffer.size() >= limit;
    }
};

// Emits `residues` residues from `next` in lines of `width`, each ended by `lineEnd`.
template <typename Next>
void putSequence(Writer& out, std::uint64_t residues, std::size_t width, const char* lineEnd,
                 Next next) {
    std::size_t column = 0;
    for (std::uint64_t i = 0; i < residues && !out.stopped; ++i) {
        out.put(next());
        if (++column == width) {
            out.buffer += lineEnd;
            column = 0;
        }
    }
    if (column != 0) {
        out.buffer += lineEnd;
    }
}

const unsigned kGenomeWeights[] = {295, 205, 205, 295};

void genome(Writer& out, Random& random) {
    const Palette bases = makePalette("ACGT", kGenomeWeights);
    static const char kAmbiguity[] = "RYKMSWBDHV";
    const std::uint64_t recordBytes = std::max<std::uint64_t>(out.limit / 6, 4096);
    for (int chromosome = 1; !out.full(); ++chromosome) {
        char header[160];
        std::snprintf(
            header, sizeof header,
            ">chr%d AC:CM%06d.2 LN:%llu rl:Chromosome M5:6aef897c3d6ff0c78aff06ac189178dd "
            "AS:GRCh38\n",
            chromosome, 663 + chromosome, static_cast<unsigned long long>(recordBytes));
        out.put(header);
        // Runs of N and soft-masked (lower-case) stretches come and go along the sequence.
        std::uint64_t runLeft = 0;
        int runKind = 0;  // 0 plain, 1 soft-masked, 2 N
        std::uint64_t pool = 0;
        int poolBytes = 0;
        auto next = [&]() -> char {
            if (runLeft == 0) {
                const auto pick = random.below(100);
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
            return runKind == 1 ? static_cast<char>(base | 0x20) : base;
        };
        putSequence(out, recordBytes, chromosome % 2 == 0 ? 80 : 60, "\n", next);
    }
}

void shortRecords(Writer& out, Random& random) {
    const Palette bases = makePalette("ACGT", kGenomeWeights);
    static const char kAmino[] = "ACDEFGHIKLMNPQRSTVWY";
    static const unsigned kAminoWeights[] = {83, 14, 54, 68, 39, 71, 23, 59, 58, 97,
                                             24, 41, 47, 39, 55, 66, 53, 69, 11, 29};
    const Palette amino = makePalette(kAmino, kAminoWeights);
    for (std::uint64_t record = 1; !out.full(); ++record) {
        char header[200];
        const auto kind = random.below(3);
        std::uint64_t residues;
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
        putSequence(out, residues, kind == 0 ? 1000 : 60, "\n",
                    [&]() { return (*palette)[random.below(256)]; });
    }
}

void alignment(Writer& out, Random& random, const char* lineEnd) {
    static const unsigned kColumnWeights[] = {55, 18, 7, 5, 5, 7, 1, 1, 1};
    const Palette columns = makePalette("-.ACGTacg", kColumnWeights);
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

bool appendTo(const char* data, std::size_t size, void* context) {
    static_cast<std::string*>(context)->append(data, size);
    return true;
}

}  // namespace

const char* inputKindName(InputKind kind) {
    switch (kind) {
        case InputKind::Genome:
            return "genome";
        case InputKind::ShortRecords:
            return "short-records";
        case InputKind::Alignment:
            return "alignment";
        case InputKind::AlignmentCrLf:
            return "alignment-crlf";
    }
    return "?";
}

void generateFasta(InputKind kind, std::uint64_t bytes, std::uint64_t seed, FastaSink sink,
                   void* context) {
    Writer out{sink, context, bytes, 0, false, {}};
    Random random{seed};
    switch (kind) {
        case InputKind::Genome:
            genome(out, random);
            break;
        case InputKind::ShortRecords:
            shortRecords(out, random);
            break;
        case InputKind::Alignment:
            alignment(out, random, "\n");
            break;
        case InputKind::AlignmentCrLf:
            alignment(out, random, "\r\n");
            break;
    }
    out.flush();
}

std::string generateFastaText(InputKind kind, std::size_t bytes, std::uint64_t seed) {
    std::string text;
    generateFasta(kind, bytes, seed, appendTo, &text);
    return text;
}
