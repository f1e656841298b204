/*
 * Keeps one scan going over blocks that are fed separately: newScanner starts it, feedScanner
 * carries the state from block to block, scannerTally copies out the counts so far, and
 * deleteScanner ends it.
 */
#include <cstdlib>
#include <new>

#include "api/convert.h"
#include "scan/scan_block.h"
#include "zendrel/tally.h"

namespace zendrel {

struct Scanner {
    ScanState state;
    AlphabetHint hint;
    SymbolTally tally;
};

Scanner* newScanner() {
    void* memory = std::malloc(sizeof(Scanner));
    if (memory == nullptr) {
        return nullptr;
    }
    return new (memory) Scanner{ScanState::Preamble, AlphabetHint{}, SymbolTally{}};
}

void feedScanner(Scanner& scanner, const void* data, std::size_t size) {
    scanner.state = scanBlock(static_cast<const unsigned char*>(data), size, scanner.state,
                              scanner.tally, scanner.hint);
}

Tally scannerTally(const Scanner& scanner) {
    Tally tally;
    addToTally(scanner.tally, tally);
    return tally;
}

void deleteScanner(Scanner* scanner) {
    if (scanner != nullptr) {
        // The memory came from malloc, so the destructor is run by hand before free.
        scanner->~Scanner();
        std::free(scanner);
    }
}

}  // namespace zendrel
