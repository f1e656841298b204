#pragma once

#include <optional>
#include <string>

#include "scan/symbol_tally.h"

// A new empty directory under the system's temporary directory.
std::string makeTempDir();

// The whole content of a file, or nullopt when it does not exist or cannot be read.
std::optional<std::string> readFile(const std::string& path);

void writeFile(const std::string& path, const std::string& content);

// The bytes that writeTallyReport writes for `tally`, through a temporary file as the tool
// writes them; empty, with a test failure, when no temporary file can be had.
std::string tallysetText(const zendrel::SymbolTally& tally);

// The tallyset that the byte-at-a-time scanner gives for `input`.
std::string referenceReport(const std::string& input);
