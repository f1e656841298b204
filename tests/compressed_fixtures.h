#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "decode/input_format.h"

// FASTA text of about `bytes` bytes with what real files hold: long and short records,
// soft-masked and N runs, ambiguity codes, gaps, CR LF lines, a protein record; the same every
// time.
std::string fixtureFasta(std::size_t bytes);

// The tools that the fixtures are made with (gzip, bgzip, zstd, xz, bzip2, python3) that are
// not on PATH, separated by spaces; empty when all are there.
std::string missingFixtureTools();

// Skips the calling test, naming the missing tools, when a fixture cannot be made.
#define SKIP_WITHOUT_FIXTURE_TOOLS()                                         \
    if (const std::string missing = missingFixtureTools(); !missing.empty()) \
    GTEST_SKIP() << "missing tools: " << missing

// `text` as `command` writes it (a shell command from standard input to standard output, such
// as "gzip -1"). A test failure, and an empty result, when the command fails.
std::string compressWith(const std::string& command, const std::string& text);

// A compressed input that the tool must read, and the bytes it decodes to.
struct ValidFixture {
    std::string name;
    zendrel::InputFormat format;
    std::string compressed;
    std::string decoded;
};

// Every format at a fast and a high level, and in its multi-part forms: several gzip members,
// BGZF with its end-of-file block, zstd frames with a skippable frame between them, xz streams
// with padding, several bzip2 streams; and an empty stream of each format.
const std::vector<ValidFixture>& validFixtures();

// An input that begins like a compressed format but is damaged: it must be refused.
struct DamagedFixture {
    std::string name;
    zendrel::InputFormat format;
    std::string compressed;
};

// For each format: cut in its header, in its data and before or inside its trailer, a byte
// flipped in the data, trailing bytes that are no further stream, and a window past the bound.
const std::vector<DamagedFixture>& damagedFixtures();
