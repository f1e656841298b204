#pragma once

namespace zendrel {

// The parsed command line. A path is null when its option was not given, and points into the
// argument vector otherwise: an empty path is a given path that will fail to open.
struct RunOptions {
    const char* inputPath = nullptr;
    const char* outputPath = nullptr;
    bool showVersion = false;
    bool showUsage = false;
};

// Reads the options from the argument vector; never fails. Matches are whole-string and
// case-sensitive, the argument after "--in" or "--out" is taken as the path whatever it looks
// like, a later path replaces an earlier one, and anything else is ignored. With no arguments
// at all both the banner and the usage are asked for.
RunOptions parseCommandLine(int argc, const char* const* argv);

}  // namespace zendrel
