// Writes a reproducible FASTA input for the benchmarks: make_fasta KIND BYTES SEED OUTPUT
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fasta_generator.h"

namespace {

bool writeTo(const char* data, std::size_t size, void* context) {
    return std::fwrite(data, 1, size, static_cast<std::FILE*>(context)) == size;
}

}  // namespace

int main(int argc, char** argv) {
    const InputKind kinds[] = {InputKind::Genome, InputKind::ShortRecords, InputKind::Alignment,
                               InputKind::AlignmentCrLf};
    if (argc == 5) {
        for (InputKind kind : kinds) {
            if (std::strcmp(argv[1], inputKindName(kind)) == 0) {
                std::FILE* out = std::fopen(argv[4], "wb");
                if (out == nullptr) {
                    std::perror(argv[4]);
                    return 1;
                }
                generateFasta(kind, std::strtoull(argv[2], nullptr, 10),
                              std::strtoull(argv[3], nullptr, 10), writeTo, out);
                if (std::ferror(out) != 0 || std::fclose(out) != 0) {
                    std::perror(argv[4]);
                    return 1;
                }
                return 0;
            }
        }
    }
    std::fputs(
        "usage: make_fasta genome|short-records|alignment|alignment-crlf BYTES SEED OUTPUT\n",
        stderr);
    return 1;
}
