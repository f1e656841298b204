#pragma once

#include "version.h"

namespace zendrel {

// Written to standard error as fixed byte strings, never through formatted output.
inline constexpr char kBannerText[] = "Zendrel, version " ZENDREL_VERSION ", " ZENDREL_RELEASE_DATE
                                      "\n"
                                      "Written by the Zendrel developers.\n";
inline constexpr char kUsageText[] = "Usage: zendrel --in <FASTA file> --out <tallyset file>\n";

}  // namespace zendrel
