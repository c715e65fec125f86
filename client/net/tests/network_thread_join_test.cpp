// The network thread joining a game hosted by a loopback peer: hello,
// datagram port and synchronisation requests, the "joined" command to the
// main window, a lost game link with its rediscovery and rejoin, and hostile
// bytes from a joined host and the lobby. The thread hands the "joined"
// command to the main window through Qt's event queue, which the test runs;
// the thread sanitizer cannot see the locks inside Qt, so these tests are
// not run under it (the dispatcher's network test joins without a main
// window, under it). Run in a network namespace that has only loopback.
//
// Sections (grep the banners):
//   Joining                    LAN and listed games, a lost and a dead link
//   Hostile bytes              datagrams and streams that lie
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "client/field/interface_hooks.h"
#include "client/net/game_messages.h"
#include "client/net/lobby_messages.h"
#include "client/net/tests/network_thread_fixture.h"
#include "platform/text.h"

namespace zarvo::testing {
namespace {

// ============================================================================
// Joining
// ============================================================================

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

}  // namespace
}  // namespace zarvo::testing
