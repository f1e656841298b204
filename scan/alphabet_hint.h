#pragma once

#include "scan/count_geometry.h"

namespace zendrel {

// What a scan has learnt of its input's alphabet: the hot symbols that the next stretch starts
// with, in place of a sample of its own. Consecutive blocks of a file hold the same kind of
// sequence, so a whole stretch tells more than a sample. It only makes the scan faster: the
// counts are the same whatever it holds.
struct AlphabetHint {
    HotSymbols hot{};
    double rareShare = 0.0;  // of the stretch it was learnt from
    bool known = false;
};

}  // namespace zendrel
