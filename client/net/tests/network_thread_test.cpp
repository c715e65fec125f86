// The network thread against loopback peers that stand for the game host
// and the lobby server, in everything where the thread does not reach the
// main window: its start and stop (busy marks, the exit event, an exit
// during a connect), discovery and the found games, games that cannot be
// joined, the lobby connection (hello, nick, game list request, messages
// over both transports, a closed and an unreachable server), the settings
// and the program's thread. Joining, which tells the main window, is in
// network_thread_join_test.cpp. Run in a network namespace that has only
// loopback; also under the thread sanitizer.
//
// Sections (grep the banners):
//   Start and stop             busy marks, the exit event, a pending connect
//   Discovery and found games  broadcasts and announcements
//   Games that are not joined  no address, no answer
//   The lobby server           hello, messages, a closed and a missing server
//   The program's thread       settings, start-up and exit of the unit
//   The dispatcher's seam      safe while empty
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/field/interface_hooks.h"
#include "client/net/game_messages.h"
#include "client/net/lobby_messages.h"
#include "client/net/tests/network_thread_fixture.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace zarvo::testing {
namespace {

// ============================================================================
// Start and stop
// ============================================================================

TEST_F(NetworkThreadTest, StartsMarkedBusyAndStopsOnTheExitEventWithinItsTimeOut) {
    shutdown.SetDebugBusy(false);
    ASSERT_TRUE(shutdown.AllIdleEvent.IsSet());
    // A quiet time-out far beyond any wait of the test: only the exit event
    // can end the thread's wait.
    settings.IdleTimeoutMs = 3600000;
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
    EXPECT_TRUE(shutdown.AllIdleEvent.Wait(kWaitMs));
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

// ============================================================================
// Games that are not joined
// ============================================================================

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
