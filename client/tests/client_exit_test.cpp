// Whatever ends the client ends it: the client program (the probe runs the
// program's own run) on an X server of the test's own, in the lobby or
// joined to the test's loopback game host with the play field drawing, is
// gone within 5 s once its display ends or once other threads call exit(1)
// (as the display layer does when its connection breaks), and closing the
// main window still ends it the ordinary way. Without the exit guard (the
// objects with static storage that own threads on their own), an exit(1) of
// the GUI thread in the lobby ends it too. Run in a network namespace that
// has only loopback.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "client/net/message_types.h"
#include "client/net/net_message.h"
#include "client/net/tests/loopback_peer.h"
#include "client/net/tests/net_test_support.h"
#include "client/net/tests/net_thread_peers.h"

extern char** environ;

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long the client may take to be where a case wants it (a loaded
// machine draws the first frame slowly), and how soon it must be gone.
constexpr int kReadyWaitMs = 60000;
constexpr int kGoneWithinMs = 5000;

int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A child process: started with posix_spawn, its output on a pipe.
class TChild {
public:
    TChild() = default;
    ~TChild() { Kill(); }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    // Starts the program (searched on PATH) with the environment given;
    // fd `extraFd` of the child, when not -1, is the write end of the
    // output pipe too. False when it cannot be started.
    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& environment, int extraFd = -1) {
        int out[2];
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
        close(out[1]);
        if (failed != 0) {
            close(out[0]);
            pid_ = -1;
            return false;
        }
        out_ = out[0];
        return true;
    }

    // The next line of the output, waiting until the deadline; nothing at
    // the end of the output or the deadline.
    std::optional<std::string> ReadLine(Clock::time_point deadline) {
        for (;;) {
            if (auto end = pending_.find('\n'); end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, RemainingMs(deadline)) <= 0) return std::nullopt;
            char chunk[256];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            pending_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Waits until the process has ended, at most timeoutMs; its wait status.
    std::optional<int> WaitGone(int timeoutMs) {
        if (pid_ < 0) return status_;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        for (;;) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                if (pidFd >= 0) close(pidFd);
                pid_ = -1;
                status_ = status;
                return status;
            }
            const int left = RemainingMs(deadline);
            if (left == 0) break;
            // The process's descriptor becomes readable when it ends.
            pollfd p{pidFd, POLLIN, 0};
            if (pidFd < 0 || poll(&p, 1, left) < 0) break;
        }
        if (pidFd >= 0) close(pidFd);
        return std::nullopt;
    }

    void Signal(int signal) const {
        if (pid_ > 0) kill(pid_, signal);
    }

    void Kill() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (out_ >= 0) close(out_);
        out_ = -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
    std::optional<int> status_;
};

// An X server of the test's own on a free display number.
class TXServer {
public:
    // Answers the display name (":n"), or nothing when no server starts.
    std::optional<std::string> Start() {
        // -displayfd: the server picks a free number and writes it on fd 3.
        if (!server_.Start({"Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp"},
                           {"PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin")}, 3))
            return std::nullopt;
        std::optional<std::string> number = server_.ReadLine(Clock::now() + std::chrono::seconds(30));
        if (!number || number->empty()) return std::nullopt;
        return ":" + *number;
    }
    // Ends the server, as a display that goes away does.
    bool Stop() {
        server_.Signal(SIGTERM);
        return server_.WaitGone(kReadyWaitMs).has_value();
    }

private:
    TChild server_;
};

enum class TEnd { Display, Exit, ExitTwice, Close, ExitUnguarded };

struct TExitCase {
    const char* Name;
    bool Joined;
    TEnd End;
    // The process's exit status.
    int Status;
    // The lobby server takes the client's connection (else nothing listens
    // at its port).
    bool Lobby = true;
};

void PrintTo(const TExitCase& c, std::ostream* out) { *out << c.Name; }

const char* EndArgument(TEnd end) {
    switch (end) {
        case TEnd::Display: return "display";
        case TEnd::Exit: return "exit";
        case TEnd::ExitTwice: return "exit-twice";
        case TEnd::Close: return "close";
        case TEnd::ExitUnguarded: return "exit-unguarded";
    }
    return "";
}

class ClientExitTest : public ::testing::TestWithParam<TExitCase> {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "client_exit_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // The debug log is on: the threads' last lines show how they ended.
        std::ofstream(folder / "Debug.txt").put('\n');
        fs::create_directories(folder / "data");
        fs::create_directories(folder / "config");
    }

    void TearDown() override {
        std::error_code ec;
        if (!folder.empty()) fs::remove_all(folder, ec);
    }

    std::vector<std::string> ProbeEnvironment(const std::string& display) const {
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            for (const char* name : {"DISPLAY=", "QT_QPA_PLATFORM=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=",
                                     "ZARVO_LOBBY_HOST=", "ZARVO_BROADCAST_ADDRESS="})
                if (entry.rfind(name, 0) == 0) goto skip;
            environment.push_back(entry);
        skip:;
        }
        environment.push_back("DISPLAY=" + display);
        environment.push_back("QT_QPA_PLATFORM=xcb");
        environment.push_back("XDG_DATA_HOME=" + (folder / "data").string());
        environment.push_back("XDG_CONFIG_HOME=" + (folder / "config").string());
        return environment;
    }

    std::string DebugLogText() const {
        std::ifstream in(folder / "Debug.txt", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path folder;
    DatagramPeer host;
    TcpServer hostStream;
    DatagramPeer lobby{kLoopback};
    TcpServer lobbyStream;
};

TEST_P(ClientExitTest, TheClientIsGoneWithinFiveSeconds) {
    const TExitCase& c = GetParam();
    TXServer xServer;
    const std::optional<std::string> display = xServer.Start();
    if (!display) GTEST_SKIP() << "no X server (Xvfb) to start";

    std::vector<std::string> args{ZARVO_CLIENT_EXIT_PROBE,          "--folder",  folder.string(),
                                  "--game-udp",                     std::to_string(host.port),
                                  "--game-tcp",                     std::to_string(hostStream.port),
                                  "--lobby-tcp",                    std::to_string(c.Lobby ? lobbyStream.port : ClosedTcpPort()),
                                  "--lobby-udp",                    std::to_string(lobby.port),
                                  "--end",                          EndArgument(c.End)};
    if (c.Joined) args.push_back("--join");
    TChild client;
    ASSERT_TRUE(client.Start(args, ProbeEnvironment(*display)));
    const Clock::time_point readyBy = Clock::now() + std::chrono::milliseconds(kReadyWaitMs);
    int hostFd = -1;
    if (c.Joined) {
        // The host answers the client's discovery; the client joins.
        std::optional<Datagram> discovery = host.ReceiveType(msgDiscover, kReadyWaitMs);
        ASSERT_TRUE(discovery.has_value());
        host.SendMessage(discovery->From, kDiscoverySequence, MakeMessage(msgGameAnnounce, 40));
        hostFd = hostStream.Accept(RemainingMs(readyBy));
        ASSERT_GE(hostFd, 0);
    }
    std::optional<std::string> ready = client.ReadLine(readyBy);
    ASSERT_EQ(ready, std::optional<std::string>("ready")) << "the client never got where the case wants it";

    if (c.End == TEnd::Display) {
        ASSERT_TRUE(xServer.Stop());
    }
    const std::optional<int> status = client.WaitGone(kGoneWithinMs);
    if (hostFd >= 0) close(hostFd);
    ASSERT_TRUE(status.has_value()) << "the client still runs " << kGoneWithinMs << " ms later";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
    EXPECT_EQ(WEXITSTATUS(*status), c.Status);
    // The network thread was told to stop and ended before the process did.
    EXPECT_NE(DebugLogText().find("[Sock] ***Shutdown"), std::string::npos) << DebugLogText();
}

INSTANTIATE_TEST_SUITE_P(Ends, ClientExitTest,
                         ::testing::Values(TExitCase{"LobbyDisplayEnds", false, TEnd::Display, 1},
                                           TExitCase{"LobbyExitFromAThread", false, TEnd::Exit, 1},
                                           TExitCase{"LobbyExitFromTwoThreads", false, TEnd::ExitTwice, 1},
                                           TExitCase{"LobbyMainWindowCloses", false, TEnd::Close, 0},
                                           // Without the guard the static objects are destroyed while
                                           // the threads run, and only those made before a thread's
                                           // owner outlive it: the lobby is not connected, so that the
                                           // network thread's last steps use none of the others.
                                           TExitCase{"LobbyExitWithoutTheGuard", false, TEnd::ExitUnguarded, 1, false},
                                           TExitCase{"JoinedDisplayEnds", true, TEnd::Display, 1},
                                           TExitCase{"JoinedExitFromAThread", true, TEnd::Exit, 1},
                                           TExitCase{"JoinedExitFromTwoThreads", true, TEnd::ExitTwice, 1},
                                           TExitCase{"JoinedMainWindowCloses", true, TEnd::Close, 0}),
                         [](const ::testing::TestParamInfo<TExitCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace zarvo::testing
