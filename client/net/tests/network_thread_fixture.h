#pragma once
// The network thread's tests against loopback peers that stand for the game
// host and the lobby server: what the dispatcher's procedure and the main
// window were given, the peers, the gateways and the thread. Shared by the
// tests in which the thread never reaches the main window
// (network_thread_test.cpp, also under the thread sanitizer) and those in
// which it joins a game and tells the main window through Qt's event queue
// (network_thread_join_test.cpp).
//
// Sections (grep the banners):
//   Recorders                  what the dispatcher and the main window got
//   Fixture                    the peers, the gateways and the thread
#include <gtest/gtest.h>

#include <QWidget>

#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/field/main_control.h"
#include "client/net/action_gateway_net.h"
#include "client/net/connection.h"
#include "client/net/message_types.h"
#include "client/net/net_gateway.h"
#include "client/net/network_thread.h"
#include "client/net/tests/event_pump.h"
#include "client/net/tests/net_thread_peers.h"
#include "client/world/notifications.h"
#include "client/world/root.h"
#include "client/world/shutdown_object.h"
#include "client/world/startup_services.h"
#include "client/world/tests/world_test_support.h"
#include "client/world/world_lock.h"

namespace zarvo::testing {

// ============================================================================
// Recorders
// ============================================================================

// What the dispatcher's procedure was given.
struct DispatchRecord {
    std::mutex Lock;
    std::vector<Bytes> Messages;
    platform::Event Arrived{platform::EventReset::Auto, false};

    std::vector<Bytes> Taken() {
        std::lock_guard guard(Lock);
        return Messages;
    }
};
inline DispatchRecord* dispatched = nullptr;

inline void RecordDispatch(TConnection*, std::span<const std::uint8_t> message) {
    {
        std::lock_guard guard(dispatched->Lock);
        dispatched->Messages.emplace_back(message.begin(), message.end());
    }
    dispatched->Arrived.Set();
}

// The main window as the network thread sees it: answers its commands.
class ControlReceiver : public QWidget, public TMainControlTarget {
public:
    std::intptr_t MainControl(std::uintptr_t code, std::intptr_t) override {
        Codes.push_back(code);
        return 0;
    }
    std::vector<std::uintptr_t> Codes;

protected:
    bool event(QEvent* e) override { return DeliverMainControl(e) || QWidget::event(e); }
};

inline TWorldProc previousWorldCreated = nullptr;

// Every map gets status lines, so the thread's messages can be read.
inline void GiveStatusLines(TWorld* map) {
    if (previousWorldCreated) previousWorldCreated(map);
    map->FieldStrings = std::make_unique<TFieldStrings>();
}

inline std::vector<std::string> StatusLines(TWorld* map) {
    TWorldLockGuard lock(WorldLock());
    std::vector<std::string> lines;
    if (map && map->FieldStrings)
        for (int i = 0; i < map->FieldStrings->Count(); ++i) lines.push_back(map->FieldStrings->Get(i));
    return lines;
}

// ============================================================================
// Fixture
// ============================================================================

class NetworkThreadTest : public WorldCoreTest {
protected:
    void SetUp() override {
        WorldCoreTest::SetUp();
        previousWorldCreated = ChainWorldCreated(GiveStatusLines);
        firstMap = NewMap();
        if (MainControlMessage == 0) MainControlMessage = QEvent::registerEventType();
        SetMainWindowHandle(&receiver);
        dispatched = &record;
        DispatchNetMessageProc = RecordDispatch;
        netGateway.SetOnFoundGame([this] { gameFound.Set(); });
        netGateway.SetOnConnected([this](bool connected) {
            std::lock_guard guard(connectedLock);
            connectedCalls.push_back(connected);
            connectedChanged.Set();
        });
        netGateway.SetOnLobbyMessage([this](TConnection* link, std::span<const std::uint8_t> message) {
            std::lock_guard guard(lobbyLock);
            lobbyMessages.emplace_back(message.begin(), message.end());
            lobbyLinks.push_back(link);
            lobbyArrived.Set();
        });

        settings = LoopbackNetworkSettings(host, hostStream, lobby, lobbyStream);
        // The lost link's rediscovery comes after a quiet second, not five.
        settings.IdleTimeoutMs = 1000;
        settings.ConnectTimeoutMs = kWaitMs;
    }

    void TearDown() override {
        exitEvent.Set();
        if (thread) {
            EXPECT_TRUE(JoinServingGui());
        }
        thread.reset();
        for (int fd : accepted)
            if (fd >= 0) close(fd);
        SetMainWindowHandle(nullptr);
        DispatchNetMessageProc = nullptr;
        dispatched = nullptr;
        WorldCoreTest::TearDown();
    }

    // The thread may be waiting for the main window when it is told to
    // stop; the GUI thread is served meanwhile.
    bool JoinServingGui() {
        return PumpUntil([&] { return thread->Ended().IsSet(); }) && thread->Join(kWaitMs);
    }

    void StartThread() {
        thread = std::make_unique<TNetworkThread>(netGateway, foundGames, actionGateway, exitEvent, &shutdown,
                                                  settings);
        ASSERT_TRUE(thread->Start());
        ASSERT_TRUE(thread->Ready.Wait(kWaitMs));
    }

    // The thread's first discovery from its one socket; the sender is the
    // discovery socket.
    Datagram TakeDiscovery(DatagramPeer& peer) {
        std::optional<Datagram> d = peer.ReceiveType(msgDiscover);
        EXPECT_TRUE(d.has_value());
        return d.value_or(Datagram{});
    }

    // The host answers a discovery: the game is listed.
    void Announce(const DatagramPeer& from, const sockaddr_in& to) {
        from.SendMessage(to, kDiscoverySequence, MakeMessage(msgGameAnnounce, 40));
        ASSERT_TRUE(gameFound.Wait(kWaitMs));
    }

    // Chooses a game; the thread joins it and tells the main window, which
    // the test serves. Answers the host's end of the new stream.
    int JoinGame(int index) {
        const std::size_t before = receiver.Codes.size();
        netGateway.SelectGame(index);
        EXPECT_TRUE(PumpUntil([&] { return receiver.Codes.size() > before; }));
        int fd = hostStream.Accept(kWaitMs);
        accepted.push_back(fd);
        return fd;
    }

    // Sends a stream message from the host and waits until the thread has
    // dispatched it, which also means it finished what came before.
    void SyncThroughDispatch(int hostFd) {
        const std::size_t before = record.Taken().size();
        Bytes m = MakeMessage(msgThingPosition, 32, 7);
        ASSERT_EQ(send(hostFd, m.data(), m.size(), MSG_NOSIGNAL), static_cast<ssize_t>(m.size()));
        while (record.Taken().size() <= before) ASSERT_TRUE(record.Arrived.Wait(kWaitMs));
    }

    std::vector<bool> ConnectedCalls() {
        std::lock_guard guard(connectedLock);
        return connectedCalls;
    }
    std::vector<Bytes> LobbyMessages() {
        std::lock_guard guard(lobbyLock);
        return lobbyMessages;
    }
    void WaitLobbyMessages(std::size_t count) {
        while (LobbyMessages().size() < count) ASSERT_TRUE(lobbyArrived.Wait(kWaitMs));
    }

    // The peers: a host with its datagram port (on every address, so that it
    // hears broadcasts) and its stream port; a lobby with both.
    DatagramPeer host;
    TcpServer hostStream;
    DatagramPeer lobby{kLoopback};
    TcpServer lobbyStream;
    std::vector<int> accepted;

    TWorld* firstMap = nullptr;
    ControlReceiver receiver;
    DispatchRecord record;
    TZarvoNetGateway netGateway;
    TFoundGameList foundGames;
    TNetActionGateway actionGateway;
    platform::Event exitEvent{platform::EventReset::Manual, false};
    TShutdownObject shutdown;
    TNetworkSettings settings;
    std::unique_ptr<TNetworkThread> thread;

    platform::Event gameFound{platform::EventReset::Auto, false};
    std::mutex connectedLock;
    std::vector<bool> connectedCalls;
    platform::Event connectedChanged{platform::EventReset::Auto, false};
    std::mutex lobbyLock;
    std::vector<Bytes> lobbyMessages;
    std::vector<TConnection*> lobbyLinks;
    platform::Event lobbyArrived{platform::EventReset::Auto, false};
};

}  // namespace zarvo::testing
