// The least that any scan of a file costs beside `cat`: read_floor FILE reads it as zendrel
// does, in 1 MiB blocks into one buffer, and loads one byte of every 64. `cat` copies 128 KiB
// at a time into a buffer that stays in L2 and never reads it back; a scanner must bring every
// line of its larger buffer back into L1 as well, whatever it does with the bytes. What
// zendrel takes beyond this is the scan's own work.
#include <cstdio>

#include "cli/scan_stream.h"

namespace {

alignas(64) unsigned char buffer[zendrel::kReadBlockSize];

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: read_floor FILE\n", stderr);
        return 1;
    }
    std::FILE* input = std::fopen(argv[1], "rb");
    if (input == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, input)) > 0;) {
        // Volatile, so that the compiler keeps every load.
        const volatile unsigned char* bytes = buffer;
        for (std::size_t at = 0; at < got; at += 64) {
            static_cast<void>(bytes[at]);
        }
    }
    const bool failed = std::ferror(input) != 0;
    std::fclose(input);
    if (failed) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
