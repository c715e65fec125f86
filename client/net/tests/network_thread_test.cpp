// The network thread against loopback peers that stand for the game host
// and the lobby server: its start and stop (busy marks, the exit event, an
// exit during a connect), discovery and the found games, joining a LAN game
// and a listed one (hello, datagram port, synchronisation requests, the
// "joined" command to the main window), a lost game link with its
// rediscovery and rejoin, the lobby connection (hello, nick, game list
// request, messages over both transports, a closed and an unreachable
// server), and hostile bytes from both peers. Run in a network namespace
// that has only loopback; also under the thread sanitizer.
//
// Sections (grep the banners):
//   Recorders                  what the dispatcher and the main window got
//   Fixture                    the peers, the gateways and the thread
//   Start and stop             busy marks, the exit event, a pending connect
//   Discovery and found games  broadcasts and announcements
//   Joining                    LAN and listed games, a lost and a dead link
//   The lobby server           hello, messages, a closed and a missing server
//   Hostile bytes              datagrams and streams that lie
//   The program's thread       settings, start-up and exit of the unit
//   The dispatcher's seam      safe while empty
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/field/interface_hooks.h"
#include "client/field/main_control.h"
#include "client/net/action_gateway_net.h"
#include "client/net/connection.h"
#include "client/net/game_messages.h"
#include "client/net/lobby_messages.h"
#include "client/net/message_types.h"
#include "client/net/net_gateway.h"
#include "client/net/network_thread.h"
#include "client/net/tests/net_thread_peers.h"
#include "client/world/notifications.h"
#include "client/world/root.h"
#include "client/world/shutdown_object.h"
#include "client/world/startup_services.h"
#include "client/world/tests/world_test_support.h"
#include "client/world/world_lock.h"
#include "platform/settings.h"
#include "platform/text.h"

// The main window's commands pass between threads through Qt's event queue,
// whose locks the thread sanitizer cannot see (Qt is not built with it):
// the hand-over of a command and of its answer is reported as a race
// although Qt orders it. Only reports through those two steps are dropped.
extern "C" const char* __tsan_default_suppressions() {
    return "race:zarvo::TMainControlTarget::DeliverMainControl\n"
           "race:zarvo::TMainControlEvent::~TMainControlEvent\n";
}

namespace zarvo::testing {
namespace {

constexpr int kWaitMs = 10000;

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
DispatchRecord* dispatched = nullptr;

void RecordDispatch(TConnection*, std::span<const std::uint8_t> message) {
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

bool PumpUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TWorldProc previousWorldCreated = nullptr;

// Every map gets status lines, so the thread's messages can be read.
void GiveStatusLines(TWorld* map) {
    if (previousWorldCreated) previousWorldCreated(map);
    map->FieldStrings = std::make_unique<TFieldStrings>();
}

std::vector<std::string> StatusLines(TWorld* map) {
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

// ============================================================================
// Start and stop
// ============================================================================

TEST_F(NetworkThreadTest, StartsMarkedBusyAndStopsOnTheExitEventWithinItsTimeOut) {
    shutdown.SetDebugBusy(false);
    ASSERT_TRUE(shutdown.AllIdleEvent.IsSet());
    settings.IdleTimeoutMs = 5000;
    StartThread();

    EXPECT_EQ(shutdown.NetworkBusy.load(), 1);
    EXPECT_FALSE(shutdown.AllIdleEvent.IsSet());
    EXPECT_TRUE(netGateway.NetworkReady());
    EXPECT_TRUE(actionGateway.Enabled());
    EXPECT_EQ(thread->NetworkState(), kNetSearching);
    EXPECT_EQ(Root->NumberThings, 0);
    EXPECT_EQ(actionGateway.Links().EventController != nullptr, true);

    // The exit is served at once, not after the idle time-out.
    exitEvent.Set();
    EXPECT_TRUE(shutdown.AllIdleEvent.Wait(3000));
    EXPECT_TRUE(thread->Join(kWaitMs));
    EXPECT_EQ(shutdown.NetworkBusy.load(), 0);
    EXPECT_FALSE(actionGateway.Enabled());
    EXPECT_FALSE(netGateway.NetworkReady());
    EXPECT_EQ(actionGateway.Links().EventController, nullptr);
}

TEST_F(NetworkThreadTest, AnExitDuringTheStartPauseEndsTheThreadWithoutOpeningSockets) {
    settings.StartDelayMs = 60000;
    thread = std::make_unique<TNetworkThread>(netGateway, foundGames, actionGateway, exitEvent, &shutdown, settings);
    ASSERT_TRUE(thread->Start());
    exitEvent.Set();
    EXPECT_TRUE(thread->Join(kWaitMs));
    EXPECT_FALSE(thread->Ready.IsSet());
    EXPECT_EQ(shutdown.NetworkBusy.load(), 0);
    EXPECT_FALSE(netGateway.NetworkReady());
}

TEST_F(NetworkThreadTest, AnExitWhileTheLobbyConnectWaitsStopsTheThread) {
    // A server whose accept queue is full: further connects wait unanswered.
    int full = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at = MakeIPv4Address(kLoopback, 0);
    ASSERT_EQ(bind(full, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(full, 0), 0);
    const std::uint16_t port = SocketLocalPort(full);
    std::vector<int> queued;
    for (int i = 0; i < 3; ++i) {
        int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in to = MakeIPv4Address(kLoopback, port);
        connect(c, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        queued.push_back(c);
    }
    settings.LobbyTCPPort = port;
    settings.ConnectTimeoutMs = 600000;
    StartThread();
    netGateway.RequestServerConnect();
    // The request was taken (the thread now connects), then the exit comes.
    PumpUntil([&] { return !netGateway.ConnectServerEvent.IsSet(); });
    exitEvent.Set();
    EXPECT_TRUE(thread->Join(kWaitMs));
    EXPECT_FALSE(netGateway.HasLobbyLink());
    EXPECT_EQ(shutdown.NetworkBusy.load(), 0);
    for (int c : queued) close(c);
    close(full);
}

// ============================================================================
// Discovery and found games
// ============================================================================

TEST_F(NetworkThreadTest, DiscoversAtOnceWithThePlayerNameAndListsEveryAnnouncement) {
    thread = std::make_unique<TNetworkThread>(netGateway, foundGames, actionGateway, exitEvent, &shutdown, settings);
    thread->SetLocalPlayerName("Ingrid the Bold and Unwavering Tester");
    ASSERT_TRUE(thread->Start());
    ASSERT_TRUE(thread->Ready.Wait(kWaitMs));

    std::optional<Datagram> d = host.Receive();
    ASSERT_TRUE(d.has_value());
    // 96 bytes: the discovery sequence and the first 92 bytes of msgDiscover.
    ASSERT_EQ(d->Data.size(), 96u);
    EXPECT_EQ(d->Sequence(), kDiscoverySequence);
    const Bytes m = d->Message();
    EXPECT_EQ(U32At(m, 0), static_cast<std::uint32_t>(msgDiscover));
    EXPECT_EQ(U32At(m, 8), 96u);
    EXPECT_EQ(U32At(m, 16), 6u);
    EXPECT_EQ(U32At(m, 20), 0u);
    // The name is cut to 29 characters.
    EXPECT_EQ(ReadMessageText(m, 24, 100), std::string("Ingrid the Bold and Unwavering Tester").substr(0, 29));
    EXPECT_EQ(ntohs(d->From.sin_port), thread->DiscoveryPorts().at(0));

    // Every announcement adds a game, also a repeated one.
    Announce(host, d->From);
    Announce(host, d->From);
    ASSERT_EQ(foundGames.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        TFoundGameRef game = foundGames.Get(i);
        EXPECT_EQ(game->FoundOnLAN, 1);
        EXPECT_EQ(game->IPText, "127.0.0.1");
        EXPECT_EQ(ntohs(game->Address.sin_port), host.port);
        EXPECT_GE(game->Socket, 0);
    }
    // A discovery asked for again goes out again.
    netGateway.RequestDiscovery();
    EXPECT_TRUE(host.ReceiveType(msgDiscover).has_value());
    EXPECT_EQ(thread->NetworkState(), kNetSearching);
}

TEST_F(NetworkThreadTest, WithTwoLocalAddressesTheGameIsJoinedThroughTheSocketThatHeardIt) {
    settings.LocalAddresses = {MakeIPv4Address(kLoopback, 0), MakeIPv4Address(LoopbackHost(2), 0)};
    StartThread();
    ASSERT_EQ(thread->DiscoveryPorts().size(), 2u);

    // One discovery per local address, each from its own socket.
    std::optional<Datagram> first = host.ReceiveType(msgDiscover);
    std::optional<Datagram> second = host.ReceiveType(msgDiscover);
    ASSERT_TRUE(first && second);
    const Datagram& fromSecond = first->From.sin_addr.s_addr == htonl(LoopbackHost(2)) ? *first : *second;
    ASSERT_EQ(fromSecond.From.sin_addr.s_addr, htonl(LoopbackHost(2)));
    EXPECT_EQ(ntohs(fromSecond.From.sin_port), thread->DiscoveryPorts()[1]);

    // The announcement reaches the second socket only.
    Announce(host, fromSecond.From);
    int fd = JoinGame(0);
    ASSERT_GE(fd, 0);

    // The hello names the second socket's port, and the link's datagrams
    // leave from that socket.
    std::optional<Datagram> hello = host.ReceiveType(msgHelloGame);
    ASSERT_TRUE(hello.has_value());
    EXPECT_EQ(hello->From.sin_addr.s_addr, htonl(LoopbackHost(2)));
    EXPECT_EQ(ntohs(hello->From.sin_port), thread->DiscoveryPorts()[1]);
    const Bytes m = hello->Message();
    EXPECT_EQ(m[92] * 256 + m[93], thread->DiscoveryPorts()[1]);
}

// ============================================================================
// Joining
// ============================================================================

TEST_F(NetworkThreadTest, JoiningALANGameSaysHelloAsksForTheMapAndStartsTheField) {
    StartThread();
    thread->SetLocalPlayerName("Tess");
    const Datagram discovery = TakeDiscovery(host);
    Announce(host, discovery.From);

    int fd = JoinGame(0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(receiver.Codes, std::vector<std::uintptr_t>{mc_StartField});

    // The link has the discovery socket: its short messages are datagrams,
    // numbered from 12, sent to the host's datagram port.
    std::optional<Datagram> hello = host.Receive();
    std::optional<Datagram> syncA = host.Receive();
    std::optional<Datagram> syncB = host.Receive();
    ASSERT_TRUE(hello && syncA && syncB);
    EXPECT_EQ(hello->Sequence(), 12u);
    EXPECT_EQ(hello->Type(), static_cast<std::uint32_t>(msgHelloGame));
    const Bytes h = hello->Message();
    ASSERT_EQ(h.size(), 96u);
    EXPECT_EQ(ReadMessageText(h, 24, 29), "Tess");
    // The client's datagram port, network order in the low 16 bits.
    EXPECT_EQ(h[92] * 256 + h[93], thread->DiscoveryPorts()[0]);
    EXPECT_EQ(h[94], 0);
    EXPECT_EQ(h[95], 0);
    EXPECT_EQ(syncA->Type(), static_cast<std::uint32_t>(msgSyncRequestA));
    EXPECT_EQ(syncA->Sequence(), 13u);
    EXPECT_EQ(U32At(syncA->Message(), 16), 0u);
    EXPECT_EQ(syncB->Type(), static_cast<std::uint32_t>(msgSyncRequestB));

    // Stream messages of the game and datagrams of its host go to the
    // dispatcher.
    SyncThroughDispatch(fd);
    host.SendMessage(hello->From, 12, MakeMessage(msgHourOfDay, 20, 3));
    while (record.Taken().size() < 2) ASSERT_TRUE(record.Arrived.Wait(kWaitMs));
    EXPECT_EQ(NetMessageType(record.Taken()[1]), static_cast<std::uint32_t>(msgHourOfDay));
    // The host's datagram is acknowledged.
    std::optional<Datagram> ack = host.ReceiveType(msgAckList);
    ASSERT_TRUE(ack.has_value());
    EXPECT_EQ(U32At(ack->Message(), 20), 12u);

    EXPECT_EQ(thread->NetworkState(), kNetJoined);
    EXPECT_EQ(thread->JoinedServerName(), "127.0.0.1");
    EXPECT_TRUE(thread->FirstPlayerPending.load());
    EXPECT_EQ(thread->LastInitiativeCounter.load(), 0);
    ASSERT_NE(thread->GameLink(), nullptr);
    // A new empty map receives the game while the field shows the old one.
    TWorld* dispatchMap = thread->GetDispatchWorld();
    ASSERT_NE(dispatchMap, nullptr);
    EXPECT_NE(dispatchMap, firstMap);
    EXPECT_EQ(dispatchMap->Width, 0);
    EXPECT_EQ(Root->CurrentWorld, firstMap);
    EXPECT_EQ(actionGateway.Links().Count(), 1);
}

TEST_F(NetworkThreadTest, AListedGameIsJoinedOverTheStreamOnlyWithPortZero) {
    StartThread();
    thread->SetLocalPlayerName("Tess");
    TFoundGame listed;
    listed.Name = u"Dragon's Lair \u00e9";
    listed.AddressText = "127.0.0.1";
    foundGames.Add(listed);

    int fd = JoinGame(0);
    ASSERT_GE(fd, 0);
    std::vector<Bytes> messages = ReadMessages(fd, 3);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(NetMessageType(messages[0]), static_cast<std::uint32_t>(msgHelloGame));
    EXPECT_EQ(U32At(messages[0], 92), 0u);
    EXPECT_EQ(ReadMessageText(messages[0], 24, 29), "Tess");
    EXPECT_EQ(NetMessageType(messages[1]), static_cast<std::uint32_t>(msgSyncRequestA));
    EXPECT_EQ(NetMessageType(messages[2]), static_cast<std::uint32_t>(msgSyncRequestB));
    EXPECT_EQ(thread->JoinedServerName(), platform::Utf16ToCp1252(listed.Name));
    EXPECT_EQ(thread->GameLink()->UdpSocket.load(), -1);
}

TEST_F(NetworkThreadTest, AListedGameWithoutAnAddressIsNotJoined) {
    StartThread();
    TFoundGame listed;
    listed.Name = u"Nowhere";
    listed.AddressText = "not an address";
    foundGames.Add(listed);
    netGateway.SelectGame(0);
    // A discovery asked for after the choice is served after it (the wait
    // serves the lower index first, and both were set before it woke).
    TakeDiscovery(host);
    netGateway.RequestDiscovery();
    TakeDiscovery(host);
    EXPECT_EQ(hostStream.Accept(0), -1);
    EXPECT_EQ(thread->NetworkState(), kNetSearching);
    EXPECT_EQ(actionGateway.Links().Count(), 0);
}

TEST_F(NetworkThreadTest, WhileAGameLinkExistsChoosingAnotherGameDoesNothing) {
    StartThread();
    const Datagram discovery = TakeDiscovery(host);
    Announce(host, discovery.From);
    int fd = JoinGame(0);
    ASSERT_GE(fd, 0);

    // Another game, listed.
    TFoundGame other;
    other.Name = u"Other";
    other.AddressText = "127.0.0.1";
    const int otherIndex = foundGames.Add(other);
    netGateway.SelectGame(otherIndex);
    // The choice is taken once the event was consumed; a message dispatched
    // after that proves the thread is past it.
    while (netGateway.ConnectLANGameEvent.IsSet()) SyncThroughDispatch(fd);
    SyncThroughDispatch(fd);

    EXPECT_EQ(hostStream.Accept(0), -1);
    EXPECT_EQ(actionGateway.Links().Count(), 1);
    EXPECT_EQ(thread->JoinedServerName(), "127.0.0.1");
    EXPECT_EQ(receiver.Codes.size(), 1u);
}

TEST_F(NetworkThreadTest, ALostGameLinkIsShownRediscoveredAndRejoinedWhenTheSameHostAnnounces) {
    StartThread();
    const Datagram discovery = TakeDiscovery(host);
    Announce(host, discovery.From);
    int fd = JoinGame(0);
    ASSERT_GE(fd, 0);
    SyncThroughDispatch(fd);
    TWorld* joinedMap = thread->GetDispatchWorld();

    // The host closes the stream.
    close(fd);
    accepted.back() = -1;
    // Every quiet time-out now broadcasts a discovery; the link is freed
    // before the first of them.
    ASSERT_TRUE(host.ReceiveType(msgDiscover).has_value());
    EXPECT_EQ(thread->NetworkState(), kNetLinkLost);
    EXPECT_EQ(thread->GameLink(), nullptr);
    EXPECT_EQ(actionGateway.Links().Count(), 0);
    const std::vector<std::string> lines = StatusLines(joinedMap);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Disconnected from server \"127.0.0.1\".");
    ASSERT_TRUE(host.ReceiveType(msgDiscover).has_value());

    // Another host only adds a found game.
    DatagramPeer otherHost(LoopbackHost(3));
    Announce(otherHost, discovery.From);
    EXPECT_EQ(foundGames.Get(1)->IPText, "127.0.0.3");
    EXPECT_EQ(thread->NetworkState(), kNetLinkLost);

    // The same host again: the client rejoins through the new entry.
    const std::size_t codes = receiver.Codes.size();
    host.SendMessage(discovery.From, kDiscoverySequence, MakeMessage(msgGameAnnounce, 40));
    ASSERT_TRUE(PumpUntil([&] { return receiver.Codes.size() > codes; }));
    int again = hostStream.Accept(kWaitMs);
    accepted.push_back(again);
    ASSERT_GE(again, 0);
    SyncThroughDispatch(again);
    EXPECT_EQ(netGateway.ChosenGame(), 2);
    EXPECT_EQ(thread->NetworkState(), kNetJoined);
    EXPECT_EQ(StatusLines(joinedMap).back(), "Reconnecting...");
}

TEST_F(NetworkThreadTest, AGameThatCannotBeReachedCountsAsLostAndIsSearchedFor) {
    settings.GameTCPPort = ClosedTcpPort();
    StartThread();
    const Datagram discovery = TakeDiscovery(host);
    Announce(host, discovery.From);
    netGateway.SelectGame(0);
    // The failed join rediscovers after the next quiet time-out.
    ASSERT_TRUE(host.ReceiveType(msgDiscover).has_value());
    EXPECT_EQ(thread->NetworkState(), kNetLinkLost);
    EXPECT_EQ(actionGateway.Links().Count(), 0);
    EXPECT_TRUE(receiver.Codes.empty());
    EXPECT_EQ(StatusLines(firstMap).back(), "Disconnected from server \"127.0.0.1\".");
}

// ============================================================================
// The lobby server
// ============================================================================

TEST_F(NetworkThreadTest, ConnectingToTheLobbySaysHelloNickAndAsksForTheGameList) {
    StartThread();
    thread->SetLocalPlayerName("Tess");
    netGateway.RequestServerConnect();
    int fd = lobbyStream.Accept(kWaitMs);
    accepted.push_back(fd);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(connectedChanged.Wait(kWaitMs));
    EXPECT_EQ(ConnectedCalls(), std::vector<bool>{true});
    EXPECT_TRUE(netGateway.Connected());
    EXPECT_TRUE(netGateway.HasLobbyLink());
    ASSERT_NE(thread->LobbyLink(), nullptr);

    // The link borrowed the lobby listener's socket: short messages are
    // datagrams to the lobby's datagram port, from the listener's port.
    std::optional<Datagram> hello = lobby.Receive();
    std::optional<Datagram> nick = lobby.Receive();
    std::optional<Datagram> request = lobby.Receive();
    ASSERT_TRUE(hello && nick && request);
    EXPECT_EQ(ntohs(hello->From.sin_port), thread->LobbyListenPorts().at(0));
    EXPECT_EQ(hello->Type(), static_cast<std::uint32_t>(msgHelloLobby));
    EXPECT_EQ(ReadMessageText(hello->Message(), 24, 29), "Tess");
    EXPECT_EQ(U32At(hello->Message(), 16), 6u);
    EXPECT_EQ(nick->Type(), static_cast<std::uint32_t>(msgNick));
    EXPECT_EQ(WideTextMessageText(nick->Message()), u"Tess");
    EXPECT_EQ(request->Type(), static_cast<std::uint32_t>(msgRequestGameList));

    // A second request while connected makes no second connection.
    netGateway.RequestServerConnect();
    netGateway.SendLobbyText(msgChatText, u"sync");
    ASSERT_TRUE(lobby.ReceiveType(msgChatText).has_value());
    EXPECT_EQ(lobbyStream.Accept(0), -1);
}

TEST_F(NetworkThreadTest, LobbyMessagesOverBothTransportsReachTheLobbyProcedure) {
    StartThread();
    netGateway.RequestServerConnect();
    int fd = lobbyStream.Accept(kWaitMs);
    accepted.push_back(fd);
    ASSERT_GE(fd, 0);
    std::optional<Datagram> hello = lobby.ReceiveType(msgHelloLobby);
    ASSERT_TRUE(hello.has_value());

    // UTF-16 texts, by stream and by datagram.
    const Bytes chat = BuildWideTextMessage(msgChatText, 0, u"General\u0001Zo\u00eb\u0002h\u00e9llo \u4e16\u754c");
    ASSERT_EQ(send(fd, chat.data(), chat.size(), MSG_NOSIGNAL), static_cast<ssize_t>(chat.size()));
    const Bytes listed = BuildServerGameMessage(u"Keep", "127.0.0.9");
    ASSERT_EQ(send(fd, listed.data(), listed.size(), MSG_NOSIGNAL), static_cast<ssize_t>(listed.size()));
    lobby.SendMessage(hello->From, 12, BuildWideTextMessage(msgNamesList, 0, u"General\u0001@Ann\u0001Bob\u0001"));
    WaitLobbyMessages(3);

    // Each as it was sent, from the lobby link.
    std::map<std::uint32_t, Bytes> byType;
    for (const Bytes& m : LobbyMessages()) byType[NetMessageType(m)] = m;
    EXPECT_EQ(byType[msgChatText], chat);
    EXPECT_EQ(byType[msgServerGame], listed);
    EXPECT_EQ(WideTextMessageText(byType[msgNamesList]), u"General\u0001@Ann\u0001Bob\u0001");
    std::lock_guard guard(lobbyLock);
    for (TConnection* link : lobbyLinks) EXPECT_EQ(link, thread->LobbyLink());
    // The datagram is acknowledged promptly (the thread also waits on the
    // lobby link's datagram queue).
    std::optional<Datagram> ack = lobby.ReceiveType(msgAckList);
    ASSERT_TRUE(ack.has_value());
    EXPECT_EQ(U32At(ack->Message(), 20), 12u);
}

TEST_F(NetworkThreadTest, WhenTheLobbyServerClosesTheWindowsLoseTheLobbyLink) {
    StartThread();
    netGateway.RequestServerConnect();
    int fd = lobbyStream.Accept(kWaitMs);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(connectedChanged.Wait(kWaitMs));
    close(fd);
    // The next quiet time-out frees the link and tells the windows.
    ASSERT_TRUE(connectedChanged.Wait(kWaitMs));
    EXPECT_EQ(ConnectedCalls(), (std::vector<bool>{true, false}));
    EXPECT_FALSE(netGateway.HasLobbyLink());
    EXPECT_FALSE(netGateway.Connected());
    EXPECT_EQ(thread->LobbyLink(), nullptr);
    EXPECT_FALSE(netGateway.SendLobbyText(msgChatText, u"General\u0001anyone?"));

    // Asked again, the thread connects again.
    netGateway.RequestServerConnect();
    int again = lobbyStream.Accept(kWaitMs);
    accepted.push_back(again);
    EXPECT_GE(again, 0);
    ASSERT_TRUE(connectedChanged.Wait(kWaitMs));
    EXPECT_TRUE(netGateway.HasLobbyLink());
}

TEST_F(NetworkThreadTest, AnUnreachableLobbyLeavesTheClientRunningWithoutALobbyLink) {
    struct Case {
        const char* name;
        std::string host;
        std::uint16_t port;
    };
    const std::uint16_t closed = ClosedTcpPort();
    for (const Case& c : {Case{"refused", "127.0.0.1", closed}, Case{"no address", "", closed}}) {
        SCOPED_TRACE(c.name);
        settings.LobbyHost = c.host;
        settings.LobbyTCPPort = c.port;
        exitEvent.Reset();
        connectedCalls.clear();
        StartThread();
        netGateway.RequestServerConnect();
        ASSERT_TRUE(connectedChanged.Wait(kWaitMs));
        EXPECT_EQ(ConnectedCalls(), std::vector<bool>{false});
        EXPECT_FALSE(netGateway.HasLobbyLink());
        EXPECT_EQ(thread->LobbyLink(), nullptr);
        // The thread goes on: discovery still works, and it stops on exit.
        netGateway.RequestDiscovery();
        EXPECT_TRUE(host.ReceiveType(msgDiscover).has_value());
        exitEvent.Set();
        EXPECT_TRUE(thread->Join(kWaitMs));
        thread.reset();
    }
}

// ============================================================================
// Hostile bytes
// ============================================================================

TEST_F(NetworkThreadTest, HostileDatagramsAndStreamsAreDroppedAndTheThreadGoesOn) {
    StartThread();
    const Datagram discovery = TakeDiscovery(host);
    Announce(host, discovery.From);
    int fd = JoinGame(0);
    ASSERT_GE(fd, 0);
    SyncThroughDispatch(fd);
    const std::size_t dispatchedBefore = record.Taken().size();

    // Datagrams: too short for a header, a lying acknowledgement list, a
    // header that claims more than was sent.
    Bytes lyingAckList = BuildAckListMessage(std::vector<std::uint32_t>{12});
    lyingAckList[16] = 0xFF;
    Bytes longClaim = MakeMessage(msgHourOfDay, 20);
    longClaim[8] = 0xFF;
    longClaim[9] = 0xFF;
    for (const Bytes& datagram : {Bytes{1, 2, 3}, Bytes(15, 0xEE), BuildReliableDatagram(0, lyingAckList),
                                  BuildReliableDatagram(40, longClaim)})
        host.SendTo(discovery.From, datagram);
    // An announcement one byte past its header, from the joined host: with
    // a link sequence, since the discovery sequence counts as a repeat on a
    // link whose ring still holds its initial slots.
    host.SendMessage(discovery.From, 50, MakeMessage(msgGameAnnounce, 13));
    ASSERT_TRUE(gameFound.Wait(kWaitMs));
    EXPECT_EQ(foundGames.Count(), 2);
    // The long claim from the linked host reaches the dispatcher cut to what
    // arrived.
    const auto longClaimArrived = [&] {
        const std::vector<Bytes> all = record.Taken();
        for (std::size_t i = dispatchedBefore; i < all.size(); ++i)
            if (NetMessageType(all[i]) == static_cast<std::uint32_t>(msgHourOfDay)) return all[i].size();
        return std::size_t{0};
    };
    while (longClaimArrived() == 0) ASSERT_TRUE(record.Arrived.Wait(kWaitMs));
    EXPECT_EQ(longClaimArrived(), 20u);

    // A stream header whose length cannot frame a message closes the link.
    Bytes broken = MakeMessage(msgThingPosition, 32);
    broken[8] = 5;
    broken[9] = broken[10] = broken[11] = 0;
    send(fd, broken.data(), broken.size(), MSG_NOSIGNAL);
    ASSERT_TRUE(host.ReceiveType(msgDiscover).has_value());
    EXPECT_EQ(thread->NetworkState(), kNetLinkLost);
    EXPECT_EQ(actionGateway.Links().Count(), 0);

    // The lobby: a length beyond any message closes the lobby link; the
    // windows are told.
    netGateway.RequestServerConnect();
    int lobbyFd = lobbyStream.Accept(kWaitMs);
    accepted.push_back(lobbyFd);
    ASSERT_GE(lobbyFd, 0);
    ASSERT_TRUE(connectedChanged.Wait(kWaitMs));
    Bytes huge = BuildWideTextMessage(msgChatText, 0, u"x");
    huge[8] = huge[9] = huge[10] = huge[11] = 0x7F;
    send(lobbyFd, huge.data(), huge.size(), MSG_NOSIGNAL);
    ASSERT_TRUE(connectedChanged.Wait(kWaitMs));
    EXPECT_EQ(ConnectedCalls(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(LobbyMessages().empty());
}

// ============================================================================
// The program's thread
// ============================================================================

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST_F(NetworkThreadTest, TheLobbyAndBroadcastAddressesComeFromTheSettingsAndTheEnvironment) {
    {
        ScopedEnv host("ZARVO_LOBBY_HOST", nullptr);
        ScopedEnv broadcast("ZARVO_BROADCAST_ADDRESS", nullptr);
        platform::Settings().Remove("LobbyServer");
        platform::Settings().Remove("BroadcastAddress");
        TNetworkSettings defaults = TNetworkSettings::FromEnvironment();
        EXPECT_EQ(defaults.LobbyHost, TNetworkSettings::kDefaultLobbyHost);
        EXPECT_EQ(defaults.BroadcastAddress, "255.255.255.255");
        EXPECT_EQ(defaults.GameUDPPort, 46124);
        EXPECT_EQ(defaults.GameTCPPort, 46125);
        EXPECT_EQ(defaults.LobbyTCPPort, 46300);
        EXPECT_EQ(defaults.LobbyUDPPort, 46301);
        EXPECT_EQ(defaults.LobbyListenPort, 46301);
        EXPECT_EQ(defaults.DiscoveryListenPort, 0);
        EXPECT_EQ(defaults.IdleTimeoutMs, 5000);

        platform::Settings stored;
        stored.WriteString("LobbyServer", "lobby.example");
        stored.WriteString("BroadcastAddress", "192.168.1.255");
        TNetworkSettings fromSettings = TNetworkSettings::FromEnvironment();
        EXPECT_EQ(fromSettings.LobbyHost, "lobby.example");
        EXPECT_EQ(fromSettings.BroadcastAddress, "192.168.1.255");
    }
    ScopedEnv host("ZARVO_LOBBY_HOST", "127.0.0.2");
    ScopedEnv broadcast("ZARVO_BROADCAST_ADDRESS", "127.255.255.255");
    TNetworkSettings fromEnvironment = TNetworkSettings::FromEnvironment();
    EXPECT_EQ(fromEnvironment.LobbyHost, "127.0.0.2");
    EXPECT_EQ(fromEnvironment.BroadcastAddress, "127.255.255.255");
    platform::Settings().Remove("LobbyServer");
    platform::Settings().Remove("BroadcastAddress");
}

TEST_F(NetworkThreadTest, TheProgramsThreadStartsAndStopsWithTheUnits) {
    ScopedEnv host("ZARVO_LOBBY_HOST", "127.0.0.1");
    // The program's thread uses the protocol's fixed ports; with no address
    // to broadcast to, it sends nothing that tests running beside this one
    // could receive.
    ScopedEnv broadcast("ZARVO_BROADCAST_ADDRESS", "none");
    ExitEvent = std::make_unique<platform::Event>(platform::EventReset::Manual, false);
    ShutdownObject = std::make_unique<TShutdownObject>();
    InitActionGateway();
    InitNetworkThread();
    ASSERT_NE(NetworkThread(), nullptr);
    ASSERT_NE(NetGateway(), nullptr);
    ASSERT_NE(FoundGames(), nullptr);
    EXPECT_EQ(NetworkThread()->Settings().LobbyHost, "127.0.0.1");
    EXPECT_EQ(NetworkThread()->Settings().BroadcastAddress, "none");

    // The main window tells the player name and asks for the server name.
    ASSERT_TRUE(PlayerNameChanged && ServerNameSource);
    PlayerNameChanged("Tess");
    EXPECT_EQ(NetworkThread()->LocalPlayerName(), "Tess");
    EXPECT_EQ(ServerNameSource(), "");

    StartNetworkThread();
    ASSERT_TRUE(NetworkThread()->Ready.Wait(kWaitMs));
    EXPECT_EQ(ShutdownObject->NetworkBusy.load(), 1);
    EXPECT_TRUE(NetActionGateway()->Enabled());

    FinalizeNetworkThread();
    EXPECT_EQ(NetworkThread(), nullptr);
    EXPECT_EQ(NetGateway(), nullptr);
    EXPECT_EQ(ShutdownObject->NetworkBusy.load(), 0);
    EXPECT_TRUE(ShutdownObject->AllIdleEvent.IsSet());
    EXPECT_FALSE(PlayerNameChanged || ServerNameSource);
    FinalizeActionGateway();
    ShutdownObject.reset();
    ExitEvent.reset();
}

// ============================================================================
// The dispatcher's seam
// ============================================================================

TEST(DispatchNetMessageSeam, IsSafeWhileEmptyAndLogsAThrowingProcedure) {
    DispatchNetMessageProc = nullptr;
    const Bytes m = MakeMessage(msgThingRecord, 265);
    DispatchNetMessage(nullptr, m);
    DispatchNetMessageProc = [](TConnection*, std::span<const std::uint8_t>) { throw std::runtime_error("bad"); };
    EXPECT_NO_THROW(DispatchNetMessage(nullptr, m));
    DispatchNetMessageProc = nullptr;
    EXPECT_EQ(CurrentNetworkThread(), nullptr);
}

}  // namespace
}  // namespace zarvo::testing
