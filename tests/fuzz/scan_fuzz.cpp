// Differential fuzz target: the production scan, over blocks that the input itself cuts, against
// the byte-at-a-time reference; and the vector kernel, from a hot set that the input chooses,
// against the table kernel (inputs this small end before a stretch's sample would hand the scan
// over to the vector kernel). Any difference in the counts or the final state is a crash.
//
// Input layout: one control byte (bit 0: the kernel, table or vector; bits 1 to 3: how many
// cuts; bits 4 to 7: how many of the payload's first bytes start the vector kernel's hot set),
// two bytes per cut (a position, taken modulo the payload's length plus one), then the payload.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "reference_scan.h"
#include "scan/count_symbols.h"
#include "scan/scan_block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const unsigned control = data[0];
    const std::size_t cutCount = (control >> 1) & 7;
    if (size < 1 + 2 * cutCount) {
        return 0;
    }
    useCountKernel((control & 1) != 0 ? CountKernel::Avx2 : CountKernel::Scalar);
    const std::uint8_t* payload = data + 1 + 2 * cutCount;
    const std::size_t length = size - 1 - 2 * cutCount;
    std::vector<std::size_t> cuts;
    for (std::size_t k = 0; k < cutCount; ++k) {
        const std::size_t position = data[1 + 2 * k] | (std::size_t{data[2 + 2 * k]} << 8);
        cuts.push_back(position % (length + 1));
    }
    std::sort(cuts.begin(), cuts.end());

    SymbolTally expected;
    const ScanState expectedState = referenceScan(payload, length, ScanState::Preamble, expected);

    SymbolTally tally;
    ScanState state = ScanState::Preamble;
    AlphabetHint hint;
    std::size_t from = 0;
    cuts.push_back(length);
    for (std::size_t cut : cuts) {
        state = scanBlock(payload + from, cut - from, state, tally, hint);
        from = cut;
    }

    if (state != expectedState || tally.counts != expected.counts) {
        std::fputs(describeDifference(tally, expected).c_str(), stderr);
        std::fprintf(stderr, "final state: scanned %d, reference %d\n", static_cast<int>(state),
                     static_cast<int>(expectedState));
        __builtin_trap();
    }

    if ((control & 1) != 0 && activeCountKernel() == CountKernel::Avx2) {
        HotSymbols hot{};
        for (std::size_t k = 0; k < (control >> 4) && k < length; ++k) {
            if (std::find(hot.symbols, hot.symbols + hot.count, payload[k]) ==
                hot.symbols + hot.count) {
                hot.symbols[hot.count++] = payload[k];
            }
        }
        BlockCounts vector;
        clearBlockCounts(vector);
        countSymbolsAvx2(payload, payload + length, hot, vector);
        BlockCounts table;
        clearBlockCounts(table);
        countSymbolsScalar(payload, payload + length, table);
        SymbolTally fromVector;
        SymbolTally fromTable;
        addBlockCounts(vector, fromVector);
        addBlockCounts(table, fromTable);
        if (fromVector.counts != fromTable.counts) {
            std::fprintf(stderr, "vector kernel against the tables:\n%s",
                         describeDifference(fromVector, fromTable).c_str());
            __builtin_trap();
        }
    }
    return 0;
}
