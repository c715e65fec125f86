// The client program as the exit tests run it: the program's own run
// (RunClientProgram), with its settings, program folder and network pointed
// at what the test made (a folder of its own, loopback peers), on the
// display the test gives it. Once the client is where the case wants it (in
// the lobby, or joined to the test's game host with the play field
// drawing), it writes "ready" on its output and ends the way the case says:
//   display     nothing: the test ends the display
//   exit        another thread calls exit(1), as the display layer does
//   exit-twice  two more threads call exit(1) at the same moment
//   close       the main window is closed, the ordinary way out
//   exit-unguarded  the exit guard is disarmed and the GUI thread calls
//               exit(1): the objects with static storage that own threads
//               must end them on their own
//   exit-at-release  another thread calls exit(1), and the render thread
//               calls exit(1) too as it lets its context go, as it does when
//               the display is gone by then
//   sigpipe     the client is sent SIGPIPE and writes to a pipe nobody
//               reads any more, then its main window is closed
//   writing     the client writes to its display's connection without pause:
//               the test ends the display
//
//   client_exit_probe --folder F --game-udp P --game-tcp P --lobby-tcp P
//                     --lobby-udp P [--join]
//                     --end display|exit|exit-twice|close|exit-unguarded|exit-at-release|sigpipe|writing
#include <QGuiApplication>
#include <QTimer>
#include <xcb/xcb.h>

#include <netinet/in.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "client/client_program.h"
#include "client/field/field.h"
#include "client/field/main_form.h"
#include "client/net/net_gateway.h"
#include "client/net/network_thread.h"
#include "platform/event.h"
#include "platform/exit_guard.h"
#include "platform/paths.h"
#include "platform/settings.h"

namespace {

struct TProbeOptions {
    std::filesystem::path Folder;
    zarvo::TNetworkSettings Network;
    bool Join = false;
    std::string End;
};

bool ParseOptions(int argc, char** argv, TProbeOptions& options) {
    options.Network.LocalAddresses = {};
    options.Network.BroadcastAddress = "127.255.255.255";
    options.Network.LobbyHost = "127.0.0.1";
    options.Network.LobbyListenPort = 0;
    options.Network.StartDelayMs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--join") {
            options.Join = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        const auto port = [value] { return static_cast<std::uint16_t>(std::atoi(value)); };
        if (name == "--folder")
            options.Folder = value;
        else if (name == "--game-udp")
            options.Network.GameUDPPort = port();
        else if (name == "--game-tcp")
            options.Network.GameTCPPort = port();
        else if (name == "--lobby-tcp")
            options.Network.LobbyTCPPort = port();
        else if (name == "--lobby-udp")
            options.Network.LobbyUDPPort = port();
        else if (name == "--end")
            options.End = value;
        else
            return false;
    }
    return !options.Folder.empty() && !options.End.empty();
}

// Listens on 127.0.0.1 only.
sockaddr_in LoopbackAddress() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Threads that call exit(1), all at the same moment; they are not the
// program's threads, so nothing waits for them.
void ExitFromThreads(int count) {
    auto* go = new platform::Event(platform::EventReset::Manual);
    for (int i = 0; i < count; ++i)
        std::thread([go] {
            go->Wait();
            std::exit(1);
        }).detach();
    go->Set();
}

// A broken pipe, as a display whose server has gone: SIGPIPE from outside,
// and a write whose reader has gone.
void BreakAPipe() {
    kill(getpid(), SIGPIPE);
    int fds[2];
    if (pipe(fds) != 0) return;
    close(fds[0]);
    const char byte = 0;
    (void)!write(fds[1], &byte, 1);
    close(fds[1]);
}

// Writes to the display's connection without pause, on a thread of its own
// (not one of the program's: nothing waits for it), until the connection
// fails: most often a write is what finds the server gone.
void WriteWithoutPause() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    std::thread([connection] {
        while (!xcb_connection_has_error(connection)) {
            xcb_no_operation(connection);
            xcb_flush(connection);
        }
    }).detach();
}

void End(zarvo::TMainForm& form, const std::string& how) {
    if (how == "exit") {
        ExitFromThreads(1);
    } else if (how == "exit-twice") {
        ExitFromThreads(2);
    } else if (how == "exit-at-release") {
        form.Field->RenderReleaseHook = [] { std::exit(1); };
        ExitFromThreads(1);
    } else if (how == "close") {
        form.close();
    } else if (how == "sigpipe") {
        BreakAPipe();
        form.close();
    } else if (how == "exit-unguarded") {
        platform::DisarmExitGuard();
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    TProbeOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "client_exit_probe: bad arguments\n");
        return 2;
    }
    options.Network.LocalAddresses = {LoopbackAddress()};
    platform::Settings::UseFolder(options.Folder);
    platform::SetProgramFolderForTests(options.Folder);
    {
        // A player name, so no settings dialog waits for one.
        platform::Settings settings;
        settings.WriteString("PlayerName", "Tess");
        settings.Flush();
    }
    zarvo::SetProgramNetworkSettingsForTests(options.Network);

    return zarvo::RunClientProgram(argc, argv, [&options](zarvo::TMainForm& form) {
        // Where the client stands is looked at on the GUI thread, between
        // its events, until it is where the case wants it.
        auto* watch = new QTimer(&form);
        watch->setInterval(10);
        QObject::connect(watch, &QTimer::timeout, &form, [watch, &form, &options] {
            zarvo::TNetworkThread* thread = zarvo::NetworkThread();
            if (!thread || !thread->Ready.IsSet()) return;
            if (options.Join) {
                static bool chosen = false;
                if (!chosen) {
                    if (zarvo::FoundGames()->Count() == 0) return;
                    zarvo::NetGateway()->SelectGame(0);
                    chosen = true;
                }
                if (!form.Field || !form.Field->Started || !form.Field->FrameLoopEntered ||
                    thread->NetworkState() != zarvo::kNetJoined)
                    return;
            }
            watch->stop();
            // Writing before ready: the display may end once ready is read.
            if (options.End == "writing") WriteWithoutPause();
            std::printf("ready\n");
            std::fflush(stdout);
            End(form, options.End);
        });
        watch->start();
    });
}
