#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct ToolResult {
    int exitStatus = -1;  // -1 when the process did not exit normally
    int signal = 0;       // the signal that ended it, if one did
    std::string standardOutput;
    std::string standardError;
};

// A started zendrel whose output streams are still to be drained.
struct RunningTool {
    pid_t pid = -1;
    int outFd = -1;
    int errFd = -1;
};

// Starts the built zendrel (or `program`, when given) with `arguments` in directory `workDir`,
// standard input from `inputFd` (/dev/null when -1), its two output streams captured apart.
RunningTool startTool(const std::vector<std::string>& arguments, const std::string& workDir,
                      int inputFd = -1, const std::string& program = {});

// Drains both output streams and waits for the process to end.
ToolResult finishTool(RunningTool& tool);

ToolResult runTool(const std::vector<std::string>& arguments, const std::string& workDir);

// Runs zendrel with a pipe on its standard input that `writeInput` fills, from another thread,
// and closes when it returns.
ToolResult runToolWithInput(const std::vector<std::string>& arguments, const std::string& workDir,
                            const std::function<void(int fd)>& writeInput);

// Writes all of `size` bytes to `fd`; false when the reader went away.
bool writeAll(int fd, const char* data, std::size_t size);
