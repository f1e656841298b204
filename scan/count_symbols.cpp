#include "scan/count_symbols.h"

void countSymbols(const unsigned char* begin, const unsigned char* end, BlockCounts& counts) {
    countSymbolsScalar(begin, end, counts);
}
