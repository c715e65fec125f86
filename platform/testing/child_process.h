#pragma once
// Test support for tests that run a program as a child process: the child
// with its output on a pipe and a bounded wait for its end, and an X server
// of the test's own whose end is a display that goes away.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace platform::testing {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, 0 once it has passed.
int RemainingMs(Clock::time_point deadline);

// This process's environment, with the entries given ("NAME=value") in
// place of those of the same names; an entry "NAME" alone removes it.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries);

// Waits until the child process has ended, at most timeoutMs, and reaps
// it; its wait status, or nothing when it still runs.
std::optional<int> WaitForChild(pid_t pid, int timeoutMs);

// A child process: started with posix_spawn, its output on a pipe. The
// destructor kills it when it still runs and reaps it.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { Kill(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program (searched on PATH) with the environment given;
    // fd `extraFd` of the child, when not -1, is the write end of the
    // output pipe instead of its standard output. False when it cannot be
    // started.
    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& environment, int extraFd = -1);

    // The next line of the output, waiting until the deadline; nothing at
    // the end of the output or the deadline.
    std::optional<std::string> ReadLine(Clock::time_point deadline);

    // Waits until the process has ended, at most timeoutMs; its wait status.
    std::optional<int> WaitGone(int timeoutMs);

    void Signal(int signal) const;
    void Kill();

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
    std::optional<int> status_;
};

// An X server (Xvfb) of the test's own on a free display number.
class XServer {
public:
    // Answers the display name (":n"), or nothing when no server starts
    // within startMs.
    std::optional<std::string> Start(int startMs = 30000);
    // Ends the server, as a display that goes away does; false when it is
    // still there after goneMs.
    bool Stop(int goneMs = 60000);

private:
    ChildProcess server_;
};

}  // namespace platform::testing
