// Shows that the zendrel binary, run as a user runs it, writes exactly the expected bytes to
// each console stream, ends with the expected status and leaves the files as expected.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "file_helpers.h"
#include "run_tool.h"
#include "version.h"

namespace {

// The version comes from the build, as in the tool itself.
const std::string kBanner = "Zendrel, version " ZENDREL_VERSION ", " ZENDREL_RELEASE_DATE
                            "\n"
                            "Written by the Zendrel developers.\n";
// Banner and usage are expected on standard error with status 0. The error lines below, like the
// file messages in FileFailures, are expected on standard output with status 1, so the two output
// fields of a case are easy to swap by mistake.
const std::string kUsage = "Usage: zendrel --in <FASTA file> --out <tallyset file>\n";
const std::string kMissingInput = "Error: FASTA file is not specified with '--in' option\n";
const std::string kMissingOutput = "Error: output file is not specified with '--out' option\n";

// The report has one row for each byte value, in byte order, so '-' and '>' precede the letters
// and upper case precedes lower. Here ACGT gives one of each, "ac" is counted apart as lower case,
// "NN-" gives N 2 and - 1, and the two headers give > 2. Header text such as "first record" adds
// nothing.
const std::string kInput = ">s1 first record\nACGT\nac\n>s2\nNN-\n";
const std::string kInputReport = "- 1\n> 2\nA 1\nC 1\nG 1\nN 2\nT 1\na 1\nc 1\n";
// Neither the CR nor the LF may show up as a row of the report.
const std::string kOtherInput = ">x\r\nGG\r\n";
const std::string kOtherReport = "> 1\nG 2\n";
const std::string kExisting = "keep me\n";

// The files every case starts with, by name inside the case's own directory.
const std::map<std::string, std::string>& fixtureFiles() {
    // Built at the first call, which comes from a running test, so the strings copied here are
    // already initialised.
    static const std::map<std::string, std::string> files = {
        {"in.fa", kInput},           {"other.fa", kOtherInput}, {"self.fa", kInput},
        {"plain.txt", "ACGT\nTT\n"}, {"empty.fa", ""},          {"existing.tally", kExisting},
    };
    return files;
}

// Tables fill this struct by position, so a field that is moved or inserted shifts the meaning of
// each row.
struct CliCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string standardOutput;
    std::string standardError;
    int exitStatus;
    // The file the run writes and what it must hold afterwards; every other fixture file must
    // stay as it was and no other file may appear.
    std::string outputFile;
    // With nullopt, reading the output must give no value; an empty string demands a file that
    // exists and holds no bytes. The {} in rows without an output file also means nullopt.
    std::optional<std::string> outputContent;
};

// Runs one case in a directory of its own, laid out afresh with the fixture files.
void check(const CliCase& c) {
    const std::string dir = makeTempDir();
    for (const auto& [name, content] : fixtureFiles()) {
        writeFile(dir + "/" + name, content);
    }
    // A directory to pass where a file is wanted. It is not in fixtureFiles(), so the scan for
    // unexpected files has to name it separately.
    std::filesystem::create_directory(dir + "/adir");

    const ToolResult result = runTool(c.arguments, dir);
    EXPECT_EQ(result.standardOutput, c.standardOutput) << c.name;
    EXPECT_EQ(result.standardError, c.standardError) << c.name;
    EXPECT_EQ(result.exitStatus, c.exitStatus) << c.name;
    for (const auto& [name, content] : fixtureFiles()) {
        // The output may be a fixture itself, as self.fa is when it serves as both input and
        // output; its content is then judged by outputContent below.
        if (name != c.outputFile) {
            EXPECT_EQ(readFile(dir + "/" + name), content) << c.name << ": " << name;
        }
    }
    // An absolute path such as /dev/full lies outside the case's directory, and reading that
    // device would never reach an end.
    if (!c.outputFile.empty() && c.outputFile[0] != '/') {
        EXPECT_EQ(readFile(dir + "/" + c.outputFile), c.outputContent) << c.name;
    }
    // The scan sees top-level names, which is enough to catch a first.tally left by an overridden
    // --out, or a nodir that the tool created on its own.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        const bool expected = fixtureFiles().count(name) != 0 || name == "adir" ||
                              (name == c.outputFile && c.outputContent.has_value());
        EXPECT_TRUE(expected) << c.name << ": unexpected file " << name;
    }
    // Reached after mismatches too, because EXPECT macros record a failure and carry on.
    std::filesystem::remove_all(dir);
}

// The banner precedes the usage whichever option comes first. A request for information also makes
// a half-complete command line acceptable: --version with just --in ends with status 0 and no
// complaint about the output.
TEST(CommandLine, InformationRequests) {
    const std::vector<CliCase> cases = {
        {"no arguments", {}, "", kBanner + kUsage, 0, "", {}},
        {"version alone", {"--version"}, "", kBanner, 0, "", {}},
        {"help alone", {"--help"}, "", kUsage, 0, "", {}},
        {"help then version", {"--help", "--version"}, "", kBanner + kUsage, 0, "", {}},
        {"version then help", {"--version", "--help"}, "", kBanner + kUsage, 0, "", {}},
        {"version with only an input", {"--version", "--in", "in.fa"}, "", kBanner, 0, "", {}},
        {"help with only an output",
         {"--out", "out.tally", "--help"},
         "",
         kUsage,
         0,
         "out.tally",
         std::nullopt},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// When both paths are missing, the input alone is reported. Unknown spellings draw no message of
// their own: "--in=in.fa" is passed over and shows up as a missing input. In the last row --in
// takes "--out" as its value, which leaves out.tally a stray word and the output missing.
TEST(CommandLine, IncompleteCommandLines) {
    const std::vector<CliCase> cases = {
        {"input only", {"--in", "in.fa"}, kMissingOutput, "", 1, "", {}},
        {"output only", {"--out", "out.tally"}, kMissingInput, "", 1, "out.tally", std::nullopt},
        {"no option at all", {"in.fa", "out.tally"}, kMissingInput, "", 1, "", {}},
        {"trailing --in has no value",
         {"--out", "out.tally", "--in"},
         kMissingInput,
         "",
         1,
         "out.tally",
         std::nullopt},
        {"upper-case option",
         {"--IN", "in.fa", "--out", "out.tally"},
         kMissingInput,
         "",
         1,
         "out.tally",
         std::nullopt},
        {"option joined by equals sign",
         {"--in=in.fa", "--out", "out.tally"},
         kMissingInput,
         "",
         1,
         "out.tally",
         std::nullopt},
        {"short option", {"-i", "in.fa", "-o", "out.tally"}, kMissingInput, "", 1, "", {}},
        {"value is never an option",
         {"--in", "--out", "out.tally"},
         kMissingOutput,
         "",
         1,
         "out.tally",
         std::nullopt},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// Successful runs print nothing unless a banner was asked for. The self.fa row expects the full
// report, so the input must be read to its end before the output is truncated. Text without a '>'
// line, like an empty file, still creates an output, with no bytes in it.
TEST(CommandLine, CountingRuns) {
    const std::vector<CliCase> cases = {
        {"plain run",
         {"--in", "in.fa", "--out", "out.tally"},
         "",
         "",
         0,
         "out.tally",
         kInputReport},
        {"CR LF input",
         {"--in", "other.fa", "--out", "out.tally"},
         "",
         "",
         0,
         "out.tally",
         kOtherReport},
        {"later input wins",
         {"--in", "in.fa", "--in", "other.fa", "--out", "out.tally"},
         "",
         "",
         0,
         "out.tally",
         kOtherReport},
        {"later output wins",
         {"--out", "first.tally", "--in", "in.fa", "--out", "out.tally"},
         "",
         "",
         0,
         "out.tally",
         kInputReport},
        {"banner then run",
         {"--version", "--in", "in.fa", "--out", "out.tally"},
         "",
         kBanner,
         0,
         "out.tally",
         kInputReport},
        {"existing output replaced",
         {"--in", "in.fa", "--out", "existing.tally"},
         "",
         "",
         0,
         "existing.tally",
         kInputReport},
        {"same path for input and output",
         {"--in", "self.fa", "--out", "self.fa"},
         "",
         "",
         0,
         "self.fa",
         kInputReport},
        {"input without records",
         {"--in", "plain.txt", "--out", "out.tally"},
         "",
         "",
         0,
         "out.tally",
         ""},
        {"empty input", {"--in", "empty.fa", "--out", "out.tally"}, "", "", 0, "out.tally", ""},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// Each message quotes the path just as it was given. A directory as input passes the opening step
// and fails on reading, hence "read" and not "open". Failures on the input side must leave
// existing.tally untouched, so the output may not be opened before the input has been read.
TEST(CommandLine, FileFailures) {
    const std::vector<CliCase> cases = {
        {"empty input path",
         {"--in", "", "--out", "existing.tally"},
         "Can't open input FASTA file \"\"\n",
         "",
         1,
         "existing.tally",
         kExisting},
        {"missing input leaves existing output alone",
         {"--in", "missing.fa", "--out", "existing.tally"},
         "Can't open input FASTA file \"missing.fa\"\n",
         "",
         1,
         "existing.tally",
         kExisting},
        {"value that looks like an option is a path",
         {"--in", "--help", "--out", "out.tally"},
         "Can't open input FASTA file \"--help\"\n",
         "",
         1,
         "out.tally",
         std::nullopt},
        {"input is a directory",
         {"--in", "adir", "--out", "existing.tally"},
         "Can't read input FASTA file \"adir\"\n",
         "",
         1,
         "existing.tally",
         kExisting},
        {"output in a missing directory",
         {"--in", "in.fa", "--out", "nodir/out.tally"},
         "Can't create tallyset file \"nodir/out.tally\"\n",
         "",
         1,
         "nodir/out.tally",
         std::nullopt},
        {"output is a directory",
         {"--in", "in.fa", "--out", "adir"},
         "Can't create tallyset file \"adir\"\n",
         "",
         1,
         "adir",
         std::nullopt},
        {"output device is full",
         {"--in", "in.fa", "--out", "/dev/full"},
         "Can't write tallyset file \"/dev/full\"\n",
         "",
         1,
         "/dev/full",
         std::nullopt},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

}  // namespace
