#pragma once

#include "decode/read_input.h"
#include "scan/symbol_tally.h"
#include "zendrel/tally.h"

namespace zendrel {

// The public records and the internal ones they stand for: a SymbolTally keeps the records in
// the marker's slot, as the tallyset file does, where a Tally keeps them apart.

inline void addToTally(const SymbolTally& counted, Tally& tally) {
    for (std::size_t symbol = 0; symbol < kSymbolCount; ++symbol) {
        if (symbol != kRecordMarker) {
            tally.counts[symbol] += counted.counts[symbol];
        }
    }
    tally.records += counted.counts[kRecordMarker];
}

inline SymbolTally symbolTallyOf(const Tally& tally) {
    SymbolTally counted;
    for (std::size_t symbol = 0; symbol < kSymbolCount; ++symbol) {
        counted.counts[symbol] = tally.counts[symbol];
    }
    counted.counts[kRecordMarker] = tally.records;
    return counted;
}

inline Format formatOf(InputFormat format) {
    switch (format) {
        case InputFormat::Gzip:
            return Format::Gzip;
        case InputFormat::Zstd:
            return Format::Zstd;
        case InputFormat::Xz:
            return Format::Xz;
        case InputFormat::Bzip2:
            return Format::Bzip2;
        case InputFormat::Raw:
            break;
    }
    return Format::Raw;
}

inline Result resultOf(Status status, int error) {
    return Result{status, error, Format::Raw, 0};
}

}  // namespace zendrel
