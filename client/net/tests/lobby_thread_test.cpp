// The whole lobby: the network thread, the lobby window and its "General"
// channel against loopback peers standing for a LAN game host and the lobby
// server. The games list shows the announced game and the listed one, the
// channel joins and chats in UTF-16, and a lost or unreachable lobby server
// leaves the windows usable and quiet. Run in a network namespace that has only
// loopback; also under the thread sanitizer.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/field/interface_hooks.h"
#include "client/net/action_gateway_net.h"
#include "client/net/chat_window.h"
#include "client/net/lobby_messages.h"
#include "client/net/lobby_window.h"
#include "client/net/message_types.h"
#include "client/net/net_gateway.h"
#include "client/net/network_thread.h"
#include "client/net/tests/event_pump.h"
#include "client/net/tests/net_thread_peers.h"
#include "engine/qt/unicode_edit.h"

namespace zarvo::testing {
namespace {

bool HasLine(const TZarvoNetChatWindow& window, const std::u16string& line) {
    const std::vector<std::u16string> lines = window.LogLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class LobbyThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitNetGateway();
        InitLobbyWindows();
        settings = LoopbackNetworkSettings(host, hostStream, lobby, lobbyStream);
        settings.IdleTimeoutMs = 1000;
    }

    void TearDown() override {
        exitEvent.Set();
        if (thread) {
            EXPECT_TRUE(thread->Join(kWaitMs));
        }
        thread.reset();
        FinalizeLobbyWindows();
        FinalizeNetGateway();
        if (lobbyFd >= 0) close(lobbyFd);
    }

    void StartThread() {
        thread = std::make_unique<TNetworkThread>(*NetGateway(), *FoundGames(), actionGateway, exitEvent, nullptr,
                                                  settings);
        thread->SetLocalPlayerName("Tess");
        ASSERT_TRUE(thread->Start());
        ASSERT_TRUE(thread->Ready.Wait(kWaitMs));
    }

    // The lobby server answers on the stream.
    void LobbySends(const Bytes& message) const {
        ASSERT_EQ(send(lobbyFd, message.data(), message.size(), MSG_NOSIGNAL), static_cast<ssize_t>(message.size()));
    }

    DatagramPeer host;
    TcpServer hostStream;
    DatagramPeer lobby{kLoopback};
    TcpServer lobbyStream;
    int lobbyFd = -1;

    TNetActionGateway actionGateway;
    platform::Event exitEvent{platform::EventReset::Manual, false};
    TNetworkSettings settings;
    std::unique_ptr<TNetworkThread> thread;
};

TEST_F(LobbyThreadTest, TheLobbyWindowListsLANAndListedGamesAndChatsInGeneral) {
    StartThread();
    ShowLobbyWindow(nullptr);
    TZarvoNetForm* form = ZarvoNetForm();
    ASSERT_NE(form, nullptr);
    TZarvoNetChatWindow* general = form->ChatWindow;

    // The host hears the discovery and announces its game.
    std::optional<Datagram> discovery = host.ReceiveType(msgDiscover);
    ASSERT_TRUE(discovery.has_value());
    host.SendMessage(discovery->From, kDiscoverySequence, MakeMessage(msgGameAnnounce, 40));

    // The lobby server: the client says hello, gives its nick, asks for the
    // games and joins "General" once connected.
    lobbyFd = lobbyStream.Accept(kWaitMs);
    ASSERT_GE(lobbyFd, 0);
    std::optional<Datagram> hello = lobby.ReceiveType(msgHelloLobby);
    ASSERT_TRUE(hello.has_value());
    ASSERT_TRUE(lobby.ReceiveType(msgRequestGameList).has_value());
    std::optional<Datagram> join;
    ASSERT_TRUE(PumpUntil([&] {
        join = lobby.Receive(20);
        return join && join->Type() == static_cast<std::uint32_t>(msgJoinChannel);
    }));
    EXPECT_EQ(WideTextMessageText(join->Message()), u"General");

    // The server lists a game, confirms the join, names the users and
    // relays a line; by stream and by datagram.
    LobbySends(BuildServerGameMessage(u"Keep of \u00c9l\u00e9", "127.0.0.5"));
    LobbySends(BuildWideTextMessage(msgJoinChannel, 0, u"General\u0001Tess\u0002"));
    lobby.SendMessage(hello->From, 12, BuildWideTextMessage(msgNamesList, 0, u"General\u0001@Ann\u0001Tess\u0001"));
    lobby.SendMessage(hello->From, 13, BuildWideTextMessage(msgChatText, 0, u"General\u0001Ann\u0002\u4e16\u754c!"));

    ASSERT_TRUE(PumpUntil([&] { return form->lbFoundGames->count() == 2; }));
    EXPECT_EQ(form->GameTexts(), (std::vector<std::u16string>{u"127.0.0.1", u"Keep of \u00c9l\u00e9"}));
    ASSERT_TRUE(PumpUntil([&] { return HasLine(*general, u"<Ann> \u4e16\u754c!"); }));
    EXPECT_TRUE(HasLine(*general, u"You have joined channel #General as Tess"));
    EXPECT_TRUE(general->Joined);
    EXPECT_EQ(general->Users(), (std::vector<std::u16string>{u"@Ann", u"Tess"}));

    // A line typed in "General" goes to the server.
    general->InputLine->SetText(u"h\u00e9llo");
    general->InputKeyDown();
    std::optional<Datagram> line = lobby.ReceiveType(msgChatText);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(WideTextMessageText(line->Message()), u"General\u0001h\u00e9llo");

    // The channel dialog's checks see a ready, connected lobby.
    EXPECT_TRUE(NetGateway()->NetworkReady());
    EXPECT_TRUE(NetGateway()->Connected());

    // The server goes away: the channel is no longer joined, nothing more is
    // sent, and the window writes nothing about it.
    close(lobbyFd);
    lobbyFd = -1;
    ASSERT_TRUE(PumpUntil([&] { return !NetGateway()->HasLobbyLink() && !general->Joined; }));
    EXPECT_FALSE(NetGateway()->Connected());
    EXPECT_FALSE(HasLine(*general, u"Error: ZarvoNet not found"));
    general->InputLine->SetText(u"anyone?");
    general->InputKeyDown();
}

TEST_F(LobbyThreadTest, AnUnreachableLobbyLeavesTheWindowsQuietAndTheGamesListWorking) {
    settings.LobbyTCPPort = ClosedTcpPort();
    StartThread();
    ShowLobbyWindow(nullptr);
    TZarvoNetForm* form = ZarvoNetForm();
    // The windows' procedure, and a mark once the thread has handed them a
    // failed connection.
    platform::Event failed{platform::EventReset::Auto, false};
    NetGateway()->SetOnConnected([&](bool connected) {
        RejoinChannels(connected);
        if (!connected) failed.Set();
    });

    std::optional<Datagram> discovery = host.ReceiveType(msgDiscover);
    ASSERT_TRUE(discovery.has_value());
    host.SendMessage(discovery->From, kDiscoverySequence, MakeMessage(msgGameAnnounce, 40));
    ASSERT_TRUE(PumpUntil([&] { return form->lbFoundGames->count() == 1; }));

    // Refresh empties the list and discovers again; the lobby is asked for
    // again and is still not there.
    form->bRefreshFoundGamesList->click();
    EXPECT_EQ(form->lbFoundGames->count(), 0);
    discovery = host.ReceiveType(msgDiscover);
    ASSERT_TRUE(discovery.has_value());
    host.SendMessage(discovery->From, kDiscoverySequence, MakeMessage(msgGameAnnounce, 40));
    ASSERT_TRUE(PumpUntil([&] { return form->lbFoundGames->count() == 1; }));
    EXPECT_FALSE(NetGateway()->HasLobbyLink());

    // The windows got what the thread handed them before a call posted
    // now, and wrote nothing of the failure.
    ASSERT_TRUE(failed.Wait(kWaitMs));
    bool delivered = false;
    PostToLobbyWindows([&] { delivered = true; });
    ASSERT_TRUE(PumpUntil([&] { return delivered; }));
    EXPECT_FALSE(NetGateway()->Connected());
    EXPECT_TRUE(form->ChatWindow->LogLines().empty());
    NetGateway()->SetOnConnected(RejoinChannels);
}

}  // namespace
}  // namespace zarvo::testing
