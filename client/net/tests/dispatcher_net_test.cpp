// The dispatcher as the program wires it: the client's units install it as
// the network thread's procedure for the game's messages. A network thread
// joins a loopback host; what the host sends over the stream and as
// datagrams changes the map the thread made at the join, and the
// dispatcher's requests reach the host. Run in a network namespace that has
// only loopback.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "client/net/action_gateway_net.h"
#include "client/net/game_messages.h"
#include "client/net/message_types.h"
#include "client/net/net_gateway.h"
#include "client/net/network_thread.h"
#include "client/net/tests/dispatcher_fixture.h"
#include "client/net/tests/message_image.h"
#include "client/net/tests/net_thread_peers.h"
#include "client/net/transport.h"
#include "client/world/root.h"
#include "client/world/scene_bases.h"
#include "client/world/shutdown_object.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"

namespace zarvo::testing {
namespace {

// Only a failing test waits this long.
constexpr int kWaitMs = 10000;

class DispatcherNetTest : public DispatcherTest {
protected:
    void SetUp() override {
        DispatcherTest::SetUp();
        if (HasFatalFailure()) return;
        netGateway.SetOnFoundGame([this] { gameFound.Set(); });
        settings = LoopbackNetworkSettings(host, hostStream, lobby, lobbyStream);
        settings.ConnectTimeoutMs = kWaitMs;
    }

    void TearDown() override {
        exitEvent.Set();
        if (thread) {
            EXPECT_TRUE(thread->Join(kWaitMs));
        }
        thread.reset();
        if (hostFd >= 0) close(hostFd);
        DispatcherTest::TearDown();
    }

    // Starts a network thread, lets the host announce its game, and joins
    // it. Answers the client's datagram address.
    sockaddr_in Join() {
        thread = std::make_unique<TNetworkThread>(netGateway, foundGames, actionGateway, exitEvent, nullptr,
                                                  settings);
        EXPECT_TRUE(thread->Start());
        EXPECT_TRUE(thread->Ready.Wait(kWaitMs));
        std::optional<Datagram> discovery = host.ReceiveType(msgDiscover);
        EXPECT_TRUE(discovery.has_value());
        host.SendMessage(discovery->From, kDiscoverySequence, MakeMessage(msgGameAnnounce, 40));
        EXPECT_TRUE(gameFound.Wait(kWaitMs));
        netGateway.SelectGame(0);
        hostFd = hostStream.Accept(kWaitMs);
        EXPECT_GE(hostFd, 0);
        std::optional<Datagram> hello = host.ReceiveType(msgHelloGame);
        EXPECT_TRUE(hello.has_value());
        return hello ? hello->From : sockaddr_in{};
    }

    void SendStream(const Bytes& message) const {
        ASSERT_EQ(send(hostFd, message.data(), message.size(), MSG_NOSIGNAL), static_cast<ssize_t>(message.size()));
    }

    DatagramPeer host;
    TcpServer hostStream;
    DatagramPeer lobby{kLoopback};
    TcpServer lobbyStream;
    int hostFd = -1;

    TZarvoNetGateway netGateway;
    TFoundGameList foundGames;
    TNetActionGateway actionGateway;
    platform::Event exitEvent{platform::EventReset::Manual, false};
    platform::Event gameFound{platform::EventReset::Auto, false};
    TNetworkSettings settings;
    std::unique_ptr<TNetworkThread> thread;
};

TEST_F(DispatcherNetTest, TheGamesMessagesChangeTheMapMadeAtTheJoinAndItsRequestsReachTheHost) {
    ASSERT_NE(NetDispatcher(), nullptr);
    ASSERT_NE(DispatchNetMessageProc.load(), nullptr);
    const sockaddr_in client = Join();
    ASSERT_FALSE(HasFailure());
    TWorld* received = thread->GetDispatchWorld();
    ASSERT_NE(received, nullptr);
    ASSERT_NE(received, shown);

    // Over the stream: the first player since the join (it places the
    // camera), then a model the client does not have.
    SendStream(TMessageImage(msgThingRecord, 265)
                   .Short(16, "TPlayer")
                   .I32(117, 9)
                   .F32(121, 1.5f)
                   .F32(129, -2.5f)
                   .Short(133, "Tess")
                   .F32(238, 1.0f));
    SendStream(BuildTextMessage(msgSetModel, 9, "Ghost.cgm"));
    // The request is a short message: it leaves as a datagram of the link.
    std::optional<Datagram> request = host.ReceiveType(msgRequestModelFile, kWaitMs);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(TextMessageText(request->Message()), "Ghost.cgm");
    {
        TWorldLockGuard lock(WorldLock());
        Thing* player = received->FindByNetId(9);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->Name, "Tess");
        EXPECT_EQ(player->ModelFile, "Ghost.cgm");
        ASSERT_NE(received->Camera, nullptr);
        EXPECT_FLOAT_EQ(received->Camera->Position.x, 1.5f);
        EXPECT_FLOAT_EQ(received->Camera->Position.z, -2.5f);
        EXPECT_EQ(shown->FindByNetId(9), nullptr);
    }
    EXPECT_FALSE(thread->FirstPlayerPending.load());

    // As a datagram of the host: a move, then an initiative entry whose
    // request for the thing comes back.
    host.SendMessage(client, 12,
                     TMessageImage(msgThingPosition, kThingPositionMessageSize).I32(16, 9).F32(20, 3.0f).F32(28, 4.0f));
    host.SendMessage(client, 13, TMessageImage(msgInitiativeAdd, kInitiativeAddMessageSize).I32(16, 9).I32(20, 12));
    std::optional<Datagram> asked = host.ReceiveType(msgRequestThing, kWaitMs);
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(ReadThingIdMessage(asked->Message()), 9);
    TWorldLockGuard lock(WorldLock());
    Thing* player = received->FindByNetId(9);
    ASSERT_NE(player, nullptr);
    EXPECT_FLOAT_EQ(player->Position.x, 3.0f);
    EXPECT_FLOAT_EQ(player->Position.z, 4.0f);
    EXPECT_EQ(player->InitiativeTotal, 12);
}

}  // namespace
}  // namespace zarvo::testing
