// Whatever ends the client ends it: the client program (the probe runs the
// program's own run) on an X server of the test's own, in the lobby or
// joined to the test's loopback game host with the play field drawing, is
// gone within 5 s once its display ends (also while it writes to it) or once
// other threads call exit(1) (as the display layer does when its connection
// breaks; the render thread among them as it lets its context go), with its
// threads' last lines in its log, and closing the main window still ends it
// the ordinary way, a SIGPIPE before it too. Without the exit guard (the
// objects with static storage that own threads on their own), an exit(1) of
// the GUI thread in the lobby ends it too. Run in a network namespace that
// has only loopback.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
#include "platform/testing/child_process.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;
using platform::testing::ChildProcess;
using platform::testing::Clock;
using platform::testing::RemainingMs;
using platform::testing::XServer;

// How long the client may take to be where a case wants it (a loaded
// machine draws the first frame slowly), and how soon it must be gone.
constexpr int kReadyWaitMs = 60000;
constexpr int kGoneWithinMs = 5000;

enum class TEnd { Display, Exit, ExitTwice, Close, ExitUnguarded, ExitAtRelease, Sigpipe, DisplayWhileWriting };

struct TExitCase {
    const char* Name;
    bool Joined;
    TEnd End;
    // The process's exit status.
    int Status;
    // The lobby server takes the client's connection (else nothing listens
    // at its port).
    bool Lobby = true;
    // How many runs: a write meets the gone display first in about one run
    // in three.
    int Runs = 1;
};

void PrintTo(const TExitCase& c, std::ostream* out) { *out << c.Name; }

const char* EndArgument(TEnd end) {
    switch (end) {
        case TEnd::Display: return "display";
        case TEnd::Exit: return "exit";
        case TEnd::ExitTwice: return "exit-twice";
        case TEnd::Close: return "close";
        case TEnd::ExitUnguarded: return "exit-unguarded";
        case TEnd::ExitAtRelease: return "exit-at-release";
        case TEnd::Sigpipe: return "sigpipe";
        case TEnd::DisplayWhileWriting: return "writing";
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
        return platform::testing::EnvironmentWith({"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
                                                   "XDG_DATA_HOME=" + (folder / "data").string(),
                                                   "XDG_CONFIG_HOME=" + (folder / "config").string(),
                                                   "ZARVO_LOBBY_HOST", "ZARVO_BROADCAST_ADDRESS"});
    }

    // Starts the client, brings it where the case wants it and ends it.
    void RunOnce();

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
    for (int run = 0; run < GetParam().Runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_NO_FATAL_FAILURE(RunOnce());
        if (IsSkipped()) return;
        // The next run's log starts empty.
        std::ofstream(folder / "Debug.txt").put('\n');
    }
}

void ClientExitTest::RunOnce() {
    const TExitCase& c = GetParam();
    XServer xServer;
    const std::optional<std::string> display = xServer.Start();
    if (!display) GTEST_SKIP() << "no X server (Xvfb) to start";

    std::vector<std::string> args{ZARVO_CLIENT_EXIT_PROBE,          "--folder",  folder.string(),
                                  "--game-udp",                     std::to_string(host.port),
                                  "--game-tcp",                     std::to_string(hostStream.port),
                                  "--lobby-tcp",                    std::to_string(c.Lobby ? lobbyStream.port : ClosedTcpPort()),
                                  "--lobby-udp",                    std::to_string(lobby.port),
                                  "--end",                          EndArgument(c.End)};
    if (c.Joined) args.push_back("--join");
    ChildProcess client;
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

    if (c.End == TEnd::Display || c.End == TEnd::DisplayWhileWriting) {
        ASSERT_TRUE(xServer.Stop(kReadyWaitMs));
    }
    const Clock::time_point endBegan = Clock::now();
    const std::optional<int> status = client.WaitGone(kGoneWithinMs);
    const auto endMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - endBegan).count();
    if (hostFd >= 0) close(hostFd);
    ASSERT_TRUE(status.has_value()) << "the client still runs " << kGoneWithinMs << " ms later";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
    EXPECT_EQ(WEXITSTATUS(*status), c.Status);
    RecordProperty("end_ms", std::to_string(endMs));
    // The network thread was told to stop and ended before the process did.
    EXPECT_NE(DebugLogText().find("[Sock] ***Shutdown"), std::string::npos) << DebugLogText();
    // So did the play field's message thread, whose wait for the render
    // thread ends when that thread has left through exit() (it never says it
    // is done): its last lines are in the log.
    if (c.Joined && c.End != TEnd::ExitUnguarded) {
        EXPECT_NE(DebugLogText().find("[Msgs] ***Complete"), std::string::npos) << DebugLogText();
    }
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
                                           TExitCase{"JoinedMainWindowCloses", true, TEnd::Close, 0},
                                           // The render thread meets the gone display as it lets its
                                           // context go, after another thread began the end.
                                           TExitCase{"JoinedRenderThreadExitsAsItReleasesItsContext", true,
                                                     TEnd::ExitAtRelease, 1},
                                           // A SIGPIPE does not end it: the main window still closes
                                           // the ordinary way.
                                           TExitCase{"LobbySigpipeLeavesItRunning", false, TEnd::Sigpipe, 0},
                                           TExitCase{"JoinedSigpipeLeavesItRunning", true, TEnd::Sigpipe, 0},
                                           // The display ends while the client writes to it: the
                                           // failed write ends it through the guard, not a signal.
                                           TExitCase{"LobbyDisplayEndsWhileWriting", false, TEnd::DisplayWhileWriting, 1,
                                                     true, 6},
                                           TExitCase{"JoinedDisplayEndsWhileWriting", true, TEnd::DisplayWhileWriting, 1,
                                                     true, 3}),
                         [](const ::testing::TestParamInfo<TExitCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace zarvo::testing
