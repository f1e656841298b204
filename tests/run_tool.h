#pragma once

#include <string>
#include <vector>

struct ToolResult {
    int exitStatus = -1;  // -1 when the process did not exit normally
    std::string standardOutput;
    std::string standardError;
};

// Runs the built zendrel with `arguments` in directory `workDir`, standard input from
// /dev/null, and captures its two output streams separately.
ToolResult runTool(const std::vector<std::string>& arguments, const std::string& workDir);
