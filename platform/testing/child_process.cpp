/*
 * Starts programs for tests, reads their output line by line and waits for their end. Start sets
 * up the pipe and the child's pid; ReadLine takes text from the pipe through pending_, and
 * WaitGone reaps the child through WaitForChild. Once a child is reaped pid_ goes back to -1,
 * which keeps later signals from reaching an unrelated process given the same number. XServer
 * drives one such child and reads its display number from the pipe.
 */
#include "platform/testing/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace platform::testing {

int RemainingMs(Clock::time_point deadline) {
    // The cast cuts toward zero, so less than a whole millisecond left counts as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries) {
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // A bare "NAME" has no '=', so nameOf yields all of it; it drops the inherited entry here
        // and is not added back below.
        for (const std::string& given : entries) replaced = replaced || nameOf(given) == nameOf(entry);
        if (!replaced) environment.push_back(entry);
    }
    for (const std::string& given : entries)
        if (given.find('=') != std::string::npos) environment.push_back(given);
    return environment;
}

std::optional<int> WaitForChild(pid_t pid, int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    std::optional<int> ended;
    for (;;) {
        int status = 0;
        // Checked before the time left, so a child that has already ended is reaped even with a
        // timeout of 0.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = status;
            break;
        }
        const int left = RemainingMs(deadline);
        if (left == 0) break;
        // The process's descriptor becomes readable when it ends.
        pollfd p{pidFd, POLLIN, 0};
        if (pidFd < 0 || poll(&p, 1, left) < 0) break;
    }
    if (pidFd >= 0) close(pidFd);
    return ended;
}

bool ChildProcess::Start(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                         int extraFd) {
    int out[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copy that dup2 makes lacks
    // the flag and stays open.
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], extraFd >= 0 ? extraFd : STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int failed = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or its reads would never see the end of the output.
    close(out[1]);
    if (failed != 0) {
        close(out[0]);
        pid_ = -1;
        return false;
    }
    out_ = out[0];
    return true;
}

std::optional<std::string> ChildProcess::ReadLine(Clock::time_point deadline) {
    for (;;) {
        // One read may bring several lines or part of one, so pending_ is searched first and the
        // remainder kept for the next call.
        if (auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, RemainingMs(deadline)) <= 0) return std::nullopt;
        char chunk[256];
        const ssize_t n = read(out_, chunk, sizeof chunk);
        // At the end of the output, text without a closing newline stays in pending_ and is not
        // answered.
        if (n <= 0) return std::nullopt;
        pending_.append(chunk, static_cast<std::size_t>(n));
    }
}

std::optional<int> ChildProcess::WaitGone(int timeoutMs) {
    // Once the child is reaped, further calls answer the status kept from that wait.
    if (pid_ < 0) return status_;
    std::optional<int> status = WaitForChild(pid_, timeoutMs);
    if (status) {
        pid_ = -1;
        status_ = status;
    }
    return status;
}

void ChildProcess::Signal(int signal) const {
    if (pid_ > 0) kill(pid_, signal);
}

void ChildProcess::Kill() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        // Reaps the killed child, which would otherwise remain as a zombie.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    if (out_ >= 0) close(out_);
    out_ = -1;
}

std::optional<std::string> XServer::Start(int startMs) {
    // -displayfd: the server picks a free number and writes it on fd 3.
    const char* path = std::getenv("PATH");
    if (!server_.Start({"Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp"},
                       {"PATH=" + std::string(path ? path : "/usr/bin")}, 3))
        return std::nullopt;
    std::optional<std::string> number = server_.ReadLine(Clock::now() + std::chrono::milliseconds(startMs));
    // The server may still be running here; the destructor of server_ ends it.
    if (!number || number->empty()) return std::nullopt;
    return ":" + *number;
}

bool XServer::Stop(int goneMs) {
    server_.Signal(SIGTERM);
    return server_.WaitGone(goneMs).has_value();
}

}  // namespace platform::testing
