/*
 * Runs a program in a child process, captures both its output streams and gives its exit status or
 * fatal signal. Starting and finishing are separate steps, and finishing drains the pipes to their
 * end before it reaps the child. Where input is fed, a second thread writes it while the calling
 * thread drains.
 */
#include "run_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <thread>

namespace {

// Drains both pipes together so that neither can fill up and stall the child.
void readBoth(int outFd, int errFd, std::string& out, std::string& err) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            return;
        }
        for (int k = 0; k < 2; ++k) {
            // A closed write end can show as POLLHUP without POLLIN, so any event leads to a read,
            // which then returns 0.
            if (fds[k].fd < 0 || fds[k].revents == 0) {
                continue;
            }
            char chunk[4096];
            const ssize_t got = read(fds[k].fd, chunk, sizeof chunk);
            if (got > 0) {
                sinks[k]->append(chunk, static_cast<std::size_t>(got));
            } else {
                close(fds[k].fd);
                // poll skips negative descriptors, so the other pipe keeps its index and its sink.
                fds[k].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

RunningTool startTool(const std::vector<std::string>& arguments, const std::string& workDir,
                      int inputFd, const std::string& program) {
    std::vector<std::string> words;
    words.push_back(program.empty() ? std::string(ZENDREL_BINARY) : program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    int outPipe[2];
    int errPipe[2];
    RunningTool tool;
    // Copies made by dup2 lose the close-on-exec flag, so the program keeps descriptors 0 to 2 but
    // no stray pipe end that would hold off an end of file.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        return tool;
    }
    tool.pid = fork();
    if (tool.pid == 0) {
        const int in = inputFd >= 0 ? inputFd : open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        if (chdir(workDir.c_str()) != 0) {
            _exit(127);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    // While the parent held a write end, readBoth would never see the end of the output.
    close(outPipe[1]);
    close(errPipe[1]);
    tool.outFd = outPipe[0];
    tool.errFd = errPipe[0];
    return tool;
}

ToolResult finishTool(RunningTool& tool) {
    ToolResult result;
    if (tool.pid < 0) {
        return result;
    }
    // Waiting first could hang, since a child blocked on a full pipe never exits.
    readBoth(tool.outFd, tool.errFd, result.standardOutput, result.standardError);
    int status = 0;
    waitpid(tool.pid, &status, 0);
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    tool.pid = -1;
    return result;
}

ToolResult runTool(const std::vector<std::string>& arguments, const std::string& workDir) {
    RunningTool tool = startTool(arguments, workDir);
    return finishTool(tool);
}

ToolResult runToolWithInput(const std::vector<std::string>& arguments, const std::string& workDir,
                            const std::function<void(int fd)>& writeInput) {
    int inPipe[2];
    if (pipe2(inPipe, O_CLOEXEC) != 0) {
        return {};
    }
    // A reader that stops early must not kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    RunningTool tool = startTool(arguments, workDir, inPipe[0]);
    // With the parent's read end gone, a write after the tool has exited fails instead of
    // blocking.
    close(inPipe[0]);
    std::thread writer([&] {
        writeInput(inPipe[1]);
        close(inPipe[1]);
    });
    ToolResult result = finishTool(tool);
    writer.join();
    return result;
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // A write may take only a part: if 4096 of 10000 bytes go out, the next one starts at
        // offset 4096 with 5904 left.
        const ssize_t put = write(fd, data, size);
        if (put <= 0) {
            return false;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}
