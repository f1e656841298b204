/*
 * Scans FASTA bytes with three states, counting record marks, line ends and sequence bytes but no
 * header text, and turns two tallies into a readable difference. Passing each returned state into
 * the next call, with the same tally, carries a scan across blocks.
 */
#include "reference_scan.h"

ScanState referenceScan(const unsigned char* data, std::size_t size, ScanState state,
                        SymbolTally& tally) {
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char b = data[i];
        switch (state) {
            case ScanState::Preamble:
                if (b == '>') {
                    tally.counts['>'] = 1;
                    state = ScanState::Header;
                }
                break;
            case ScanState::Header:
                // Either byte ends a header, so in "\r\n" the '\n' is already counted as a
                // sequence byte.
                if (b == '\r' || b == '\n') {
                    tally.counts[b] += 1;
                    state = ScanState::Sequence;
                }
                break;
            case ScanState::Sequence:
                tally.counts[b] += 1;
                // A '>' opens a header even in mid-line: "AC>x" counts A, C and '>' but not x.
                if (b == '>') {
                    state = ScanState::Header;
                }
                break;
        }
    }
    return state;
}

std::string describeDifference(const SymbolTally& actual, const SymbolTally& expected) {
    std::string text;
    for (unsigned symbol = 0; symbol < kSymbolCount; ++symbol) {
        if (actual.counts[symbol] != expected.counts[symbol]) {
            text += "byte " + std::to_string(symbol) + ": got " +
                    std::to_string(actual.counts[symbol]) + ", want " +
                    std::to_string(expected.counts[symbol]) + "\n";
        }
    }
    return text;
}
