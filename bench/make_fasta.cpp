// Writes a reproducible FASTA input for the benchmarks: make_fasta KIND BYTES SEED OUTPUT.
// make_fasta --kinds lists the kinds, a line each, with "adversarial" after those that are.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fasta_generator.h"

namespace {

// The context is the output FILE. A short write returns false, which stops the generator, and
// leaves the stream's error flag set for main to find.
bool writeTo(const char* data, std::size_t size, void* context) {
    return std::fwrite(data, 1, size, static_cast<std::FILE*>(context)) == size;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--kinds") == 0) {
        for (std::size_t k = 0; k < kInputKindCount; ++k) {
            std::printf("%s%s\n", kInputKinds[k].name,
                        kInputKinds[k].adversarial ? " adversarial" : "");
        }
        return 0;
    }
    if (argc == 5) {
        // A name that matches no kind runs off the end of this loop and reaches the usage message,
        // as a wrong argument count does.
        for (std::size_t k = 0; k < kInputKindCount; ++k) {
            if (std::strcmp(argv[1], kInputKinds[k].name) != 0) {
                continue;
            }
            // Binary mode, so that the CR and LF bytes a kind is made of reach the file
            // untranslated.
            std::FILE* out = std::fopen(argv[4], "wb");
            if (out == nullptr) {
                std::perror(argv[4]);
                return 1;
            }
            generateFasta(kInputKinds[k].kind, std::strtoull(argv[2], nullptr, 10),
                          std::strtoull(argv[3], nullptr, 10), writeTo, out);
            // generateFasta returns nothing, so a failed write shows only in the stream's error
            // flag; fclose flushes what is still buffered and can fail by itself.
            if (std::ferror(out) != 0 || std::fclose(out) != 0) {
                std::perror(argv[4]);
                return 1;
            }
            return 0;
        }
    }
    std::fputs("usage: make_fasta KIND BYTES SEED OUTPUT (make_fasta --kinds lists the kinds)\n",
               stderr);
    return 1;
}
