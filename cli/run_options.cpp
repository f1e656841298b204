/*
 * Turns the argument vector into a RunOptions in one pass from left to right, stepping two places
 * over an option with its value and one over anything else.
 */
#include "cli/run_options.h"

#include <cstring>

namespace zendrel {

namespace {

bool matches(const char* argument, const char* option) {
    return std::strcmp(argument, option) == 0;
}

}  // namespace

RunOptions parseCommandLine(int argc, const char* const* argv) {
    RunOptions options;
    if (argc <= 1) {
        options.showVersion = true;
        options.showUsage = true;
        return options;
    }
    const int last = argc - 1;
    int i = 1;
    while (i <= last) {
        const char* argument = argv[i];
        // A value-taking option in last place has no value and falls through to be ignored.
        if (i < last && matches(argument, "--in")) {
            // With `--in --out x` the input path becomes "--out" and the step of two lands on x,
            // which is ignored, so no output path is set.
            options.inputPath = argv[i + 1];
            i += 2;
        } else if (i < last && matches(argument, "--out")) {
            options.outputPath = argv[i + 1];
            i += 2;
        } else {
            if (matches(argument, "--version")) {
                options.showVersion = true;
            } else if (matches(argument, "--help")) {
                options.showUsage = true;
            }
            i += 1;
        }
    }
    return options;
}

}  // namespace zendrel
