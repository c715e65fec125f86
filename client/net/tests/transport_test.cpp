// Links over loopback sockets: connecting, the choice of transport on the
// wire, datagram sequences, acknowledgement batching, resending, the
// listener, and a link whose peer closes. Run in a network namespace that
// has only loopback.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "client/net/connection_list.h"
#include "client/net/datagram_listener.h"
#include "client/net/message_types.h"
#include "client/net/tests/loopback_peer.h"
#include "platform/system_services.h"

namespace zarvo::testing {
namespace {

// A game link as the network thread makes one: a TSenderSock connected to a
// loopback server, with the datagram socket of a listener and a peer
// datagram port.
class LinkTest : public ::testing::Test {
protected:
    // The listener must be open before the link is set up, because the link sends through the
    // listener's first socket. The link is connected before it goes into the list, and the server
    // accepts last.
    void SetUp() override {
        links.EventController = &ctl;
        listener.Links = &links;
        listener.OnReceive = [this](TConnection* from, std::span<const std::uint8_t> m, int socket,
                                    const sockaddr_in& sender) {
            // The message is copied because a span owns no bytes, and the tests look at it after
            // the callback has returned.
            received.push_back({from, Bytes(m.begin(), m.end()), socket, ntohs(sender.sin_port)});
        };
        ASSERT_TRUE(listener.Open(addresses));
        ASSERT_EQ(listener.SocketCount(), 1);

        auto sock = std::make_unique<TSenderSock>();
        sock->EventController = &ctl;
        sock->UdpSocket = listener.Sockets[0];
        sock->PeerUDPPort = peer.port;
        sock->OnClose = [this](TConnection*) { ++closes; };
        sock->ConnectToAddress(server.Address());
        // The list takes ownership in the next step, so the raw pointer is taken first. It may be
        // dereferenced only while the list still holds the link.
        link = sock.get();
        links.Add(std::move(sock));
        accepted = server.Accept();
        ASSERT_GE(accepted, 0);
        // Datagrams first sent at tick 1000 are due again at tick 6000.
        clock.SetTick(1000);
    }
    // CloseSocket leaves -1 behind and ignores negative values, so a test may close the accepted
    // socket itself.
    void TearDown() override { CloseSocket(accepted); }

    std::uint16_t ListenerPort() const { return SocketLocalPort(listener.Sockets[0]); }

    struct Delivery {
        TConnection* link;
        Bytes message;
        int socket;
        std::uint16_t senderPort;
    };

    platform::FakeSystemServices clock;
    // This must follow the clock it refers to. Members are destroyed in reverse order, so the fake
    // clock stays in place until the links and the listener are gone.
    platform::ScopedServices services{clock};
    TNetworkEventController ctl;
    // Port 0 lets the system pick a free port; ListenerPort reads back the one it chose.
    TAddressList addresses{{MakeIPv4Address(kLoopback, 0)}};
    TZarvoConnectionList links;
    TDListener listener;
    UdpPeer peer;
    TcpServer server;
    TSenderSock* link = nullptr;
    int accepted = -1;
    int closes = 0;
    std::vector<Delivery> received;
};

TEST_F(LinkTest, ConnectingFillsTheAddressesAndThePortsOfTheLink) {
    EXPECT_TRUE(link->IsConnected());
    EXPECT_EQ(link->TcpPort, server.port);
    EXPECT_EQ(IPv4Text(link->PeerAddress), "127.0.0.1");
    EXPECT_EQ(IPv4Text(link->LocalAddress), "127.0.0.1");
    EXPECT_NE(link->LocalAddress.sin_port, 0);
    EXPECT_EQ(link->PlayerName(), "New Player");
    // The first reliable datagram of a link carries sequence 12, and the tests below count from
    // there.
    EXPECT_EQ(link->NextDatagramSequence(), 12u);
}

// 512 bytes is the largest message that travels as a datagram; the 4-byte sequence in front makes
// it 516. One byte more sends it over the stream.
TEST_F(LinkTest, A512ByteMessageIsA516ByteDatagramAndA513ByteOneGoesOverTheStream) {
    const Bytes small = MakeMessage(2000, 512, 1), large = MakeMessage(2000, 513, 2);
    link->SendNetMessage(small);
    EXPECT_TRUE(ctl.UDPQueued.TryTake());
    EXPECT_TRUE(link->ProcessUDP());
    std::vector<Bytes> datagrams = peer.Receive();
    ASSERT_EQ(datagrams.size(), 1u);
    EXPECT_EQ(datagrams[0], BuildReliableDatagram(12, small));

    link->SendNetMessage(large);
    EXPECT_TRUE(ctl.TCPQueued.TryTake());
    // The datagram event was taken above, so it would be set again here if the large message had
    // gone into the datagram queue.
    EXPECT_FALSE(ctl.UDPQueued.IsSet());
    EXPECT_EQ(link->FlushTCP(), 513u);
    EXPECT_EQ(ReadMessages(accepted, 1), std::vector<Bytes>{large});

    // The next datagram carries the next sequence.
    link->SendCommand(msgStopPath, 7);
    link->ProcessUDP();
    datagrams = peer.Receive();
    ASSERT_EQ(datagrams.size(), 1u);
    // The stream message used up no sequence, so 13 follows 12 directly. The 28 bytes are the
    // 4-byte sequence and a 24-byte command message.
    EXPECT_EQ(U32At(datagrams[0], 0), 13u);
    EXPECT_EQ(datagrams[0].size(), 28u);
}

TEST_F(LinkTest, TenPendingAcknowledgementsLeaveAsOneListOfNineAndOneSingleAck) {
    // Ten is one more than a list holds, which forces both forms of acknowledgement in a single
    // pass.
    for (std::uint32_t s = 1000; s < 1010; ++s) link->SendAck(s);
    EXPECT_EQ(link->PendingDatagrams(), 10u);
    EXPECT_TRUE(link->ProcessUDP());
    std::vector<Bytes> datagrams = peer.Receive();
    ASSERT_EQ(datagrams.size(), 2u);

    const Bytes& list = datagrams[0];
    // The list message is 60 bytes and the sequence adds 4. Its length field is at 12 in the
    // datagram, the count at 20, and the nine sequences run from 24 to 59, with 1008 last.
    ASSERT_EQ(list.size(), 64u);
    EXPECT_EQ(U32At(list, 0), 0u);
    EXPECT_EQ(U32At(list, 4), 36u);
    EXPECT_EQ(U32At(list, 12), 60u);
    EXPECT_EQ(U32At(list, 20), 9u);
    for (std::uint32_t i = 0; i < 9; ++i) EXPECT_EQ(U32At(list, 24 + 4 * i), 1000 + i);

    const Bytes& single = datagrams[1];
    ASSERT_EQ(single.size(), 28u);
    // The list goes out under sequence 0, while the single acknowledgement has 21, the tenth
    // number counting from 12.
    EXPECT_EQ(U32At(single, 0), 21u);
    EXPECT_EQ(U32At(single, 4), 35u);
    EXPECT_EQ(U32At(single, 8), 1009u);

    // Acknowledgements are never resent.
    EXPECT_EQ(link->PendingDatagrams(), 0u);
    // A minute is far beyond the resend interval, so a datagram still waiting for its
    // acknowledgement would be sent again here.
    clock.Advance(60000);
    EXPECT_FALSE(link->ProcessUDP());
    EXPECT_TRUE(peer.Receive().empty());
}

TEST_F(LinkTest, DatagramsAreResentEveryFiveSecondsUntilAcknowledged) {
    const Bytes m = MakeMessage(msgThingPosition, 32, 3);
    link->SendNetMessage(m);
    EXPECT_TRUE(link->ProcessUDP());
    EXPECT_EQ(peer.Receive(), std::vector<Bytes>{BuildReliableDatagram(12, m)});

    // 5999 - 1000 is 4999, one tick short of the interval; at 6000 the difference is exactly 5000
    // and the datagram leaves. It is the same datagram, with sequence 12 again, so the peer can
    // recognise the repeat.
    clock.SetTick(5999);
    EXPECT_FALSE(link->ProcessUDP());
    EXPECT_TRUE(peer.Receive().empty());
    clock.SetTick(6000);
    EXPECT_TRUE(link->ProcessUDP());
    EXPECT_EQ(peer.Receive(), std::vector<Bytes>{BuildReliableDatagram(12, m)});

    // The peer acknowledges through the listener.
    peer.SendTo(ListenerPort(), BuildReliableDatagram(0, BuildAckMessage(12)));
    ASSERT_EQ(platform::WaitForOne(listener.Event(), 5000), 0);
    listener.PollListener();
    // The listener hands the acknowledgement to the link itself, which drops the pending datagram;
    // OnReceive never sees it.
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(link->PendingDatagrams(), 0u);
    clock.SetTick(20000);
    EXPECT_FALSE(link->ProcessUDP());
    EXPECT_TRUE(peer.Receive().empty());
}

// The elapsed time has to be an unsigned difference. From 0xFFFFF000 to 0x100 it is 0x1100, or
// 4352 ticks, which is too early; to 0x388 it is 0x1388, exactly 5000. Comparing the tick values
// directly would go wrong once the counter passes zero.
TEST_F(LinkTest, TheResendIntervalSurvivesTheTickWrap) {
    clock.SetTick(0xFFFFF000u);
    link->SendCommand(msgStopPath, 1);
    EXPECT_TRUE(link->ProcessUDP());
    EXPECT_EQ(peer.Receive().size(), 1u);
    clock.SetTick(0x00000100u);
    EXPECT_FALSE(link->ProcessUDP());
    clock.SetTick(0x00000388u);
    EXPECT_TRUE(link->ProcessUDP());
    EXPECT_EQ(peer.Receive().size(), 1u);
}

TEST_F(LinkTest, TheListenerDeliversALinksDatagramAndAcknowledgesIt) {
    const Bytes m = MakeMessage(msgHealth, 24, 4);
    peer.SendTo(ListenerPort(), BuildReliableDatagram(40, m));
    ASSERT_EQ(platform::WaitForOne(listener.Event(), 5000), 0);
    listener.PollListener();
    ASSERT_EQ(received.size(), 1u);
    // The link is found from the sender of the datagram: the peer's port is the one the link was
    // given as PeerUDPPort.
    EXPECT_EQ(received[0].link, link);
    EXPECT_EQ(received[0].message, m);
    EXPECT_EQ(received[0].socket, listener.Sockets[0]);
    EXPECT_EQ(received[0].senderPort, peer.port);
    // A wait of zero only tests the state. It must time out, since the poll has emptied the
    // socket.
    EXPECT_EQ(platform::WaitForOne(listener.Event(), 0), platform::kWaitTimeout);

    // The acknowledgement was queued as a datagram; it leaves in a list.
    EXPECT_TRUE(ctl.UDPQueued.TryTake());
    links.ProcessAll();
    std::vector<Bytes> datagrams = peer.Receive();
    ASSERT_EQ(datagrams.size(), 1u);
    EXPECT_EQ(U32At(datagrams[0], 4), 36u);
    // Even one pending acknowledgement goes out as a list here, with count 1 and the received
    // sequence 40 as its single entry.
    EXPECT_EQ(U32At(datagrams[0], 20), 1u);
    EXPECT_EQ(U32At(datagrams[0], 24), 40u);
}

// Closing and freeing are separate steps. HandleSocketEvents only marks the link closed and
// reports it through OnClose; ProcessAll then sends what is still queued and frees the link. Code
// that holds a link pointer must therefore let go of it at ProcessAll.
TEST_F(LinkTest, ALinkWhosePeerClosesIsFreedByTheNextProcessAllAfterOneMoreProcessUDP) {
    std::vector<TConnection*> freed;
    links.OnLinkFreed = [&](TConnection* l) { freed.push_back(l); };
    // Queued before the close, this datagram shows that a closed link still gets its last
    // ProcessUDP.
    link->SendCommand(msgStopPath, 9);
    CloseSocket(accepted);

    ASSERT_EQ(platform::WaitForOne(ctl.SocketEvents(), 5000), 0);
    link->HandleSocketEvents();
    EXPECT_TRUE(link->IsClosed());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(links.Count(), 1);

    links.ProcessAll();
    EXPECT_EQ(peer.Receive().size(), 1u);
    EXPECT_EQ(links.Count(), 0);
    // The link no longer exists at this point, so the pointer is compared but not followed.
    EXPECT_EQ(freed, std::vector<TConnection*>{link});
    // The freed link's socket must have left the event set, or its close would keep the
    // level-triggered set signalled.
    EXPECT_EQ(platform::WaitForOne(ctl.SocketEvents(), 0), platform::kWaitTimeout);
}

TEST_F(LinkTest, StreamMessagesFromThePeerAreFramedAcrossReads) {
    std::vector<Bytes> got;
    link->OnMessage = [&](TConnection*, std::span<const std::uint8_t> m) { got.emplace_back(m.begin(), m.end()); };
    // The two messages make 16681 bytes. The first 1000 hold all 265 bytes of a and 735 bytes of
    // b, so the link must keep a partial message between reads.
    const Bytes a = MakeMessage(msgThingRecord, 265, 1), b = MakeMessage(msgTerrainBlock, 16416, 2);
    const Bytes stream = Concat({a, b});
    // The first read holds a and part of b; b completes with a later read.
    ::send(accepted, stream.data(), 1000, MSG_NOSIGNAL);
    ASSERT_EQ(platform::WaitForOne(ctl.SocketEvents(), 5000), 0);
    link->HandleSocketEvents();
    EXPECT_EQ(got, std::vector<Bytes>{a});
    ::send(accepted, stream.data() + 1000, stream.size() - 1000, MSG_NOSIGNAL);
    // The rest may arrive in several pieces, so the number of reads is left open.
    while (got.size() < 2) {
        ASSERT_EQ(platform::WaitForOne(ctl.SocketEvents(), 5000), 0);
        link->HandleSocketEvents();
    }
    EXPECT_EQ(got, (std::vector<Bytes>{a, b}));
}

// ============================================================================
// Connecting
// ============================================================================

TEST(SenderSock, AFailedConnectLeavesTheLinkQueueingAndALaterConnectSendsTheQueue) {
    TNetworkEventController ctl;
    TSenderSock link;
    link.EventController = &ctl;
    link.ConnectToAddress(MakeIPv4Address(kLoopback, ClosedTcpPort()));
    EXPECT_FALSE(link.IsConnected());
    // 600 bytes is above the datagram limit, so the message waits in the stream queue. With no
    // connection FlushTCP sends nothing and keeps all of it.
    const Bytes m = MakeMessage(msgHelloGame, 600, 5);
    link.SendNetMessage(m);
    EXPECT_EQ(link.FlushTCP(), 0u);
    EXPECT_EQ(link.QueuedTCPBytes(), 600u);

    // No address: nothing happens.
    link.ConnectToHost("");
    EXPECT_FALSE(link.IsConnected());

    TcpServer server;
    // Both a numeric address and a name that needs resolving must connect. Each round uses its own
    // link and accepts it, so the later Accept gets the connection of the link under test.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        TSenderSock other;
        other.TcpPort = server.port;
        other.ConnectToHost(host);
        EXPECT_TRUE(other.IsConnected()) << host;
        int s = server.Accept();
        EXPECT_GE(s, 0) << host;
        if (s >= 0) close(s);
    }

    link.TcpPort = server.port;
    link.ConnectToHost("127.0.0.1");
    ASSERT_TRUE(link.IsConnected());
    int s = server.Accept();
    ASSERT_GE(s, 0);
    // The waiting queue makes the link ask for write readiness.
    ASSERT_EQ(platform::WaitForOne(ctl.SocketEvents(), 5000), 0);
    // No explicit flush is called: handling the write readiness sends the message queued before
    // the connection existed.
    link.HandleSocketEvents();
    EXPECT_EQ(ReadMessages(s, 1), std::vector<Bytes>{m});
    EXPECT_EQ(link.QueuedTCPBytes(), 0u);
    close(s);
}

// ============================================================================
// Listener
// ============================================================================

TEST(DatagramListener, OneSocketPerAddressEachAnsweringWhatItReceived) {
    // The second address is 127.0.0.2. Sockets keep the order of the address list, so index 1
    // belongs to it.
    TAddressList addresses{{MakeIPv4Address(kLoopback, 0), MakeIPv4Address(0x7F000002, 0)}};
    TDListener listener;
    // This has to be set before Open, which applies it to each socket; the loop below reads the
    // option back.
    listener.Broadcast = true;
    struct Got {
        int socket;
        std::uint32_t type;
    };
    std::vector<Got> got;
    listener.OnReceive = [&](TConnection* link, std::span<const std::uint8_t> m, int socket, const sockaddr_in&) {
        // The listener was given no link list, so every datagram arrives without a link.
        EXPECT_EQ(link, nullptr);
        got.push_back({socket, NetMessageType(m)});
    };
    ASSERT_TRUE(listener.Open(addresses));
    ASSERT_EQ(listener.SocketCount(), 2);
    EXPECT_EQ(listener.Addresses, &addresses);
    for (int fd : listener.Sockets) {
        int on = 0;
        socklen_t len = sizeof on;
        getsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, &len);
        EXPECT_EQ(on, 1);
    }
    // The lookup goes by address and not by port: the query has port 0, while the socket is bound
    // to a port the system picked. An address without a socket gives -1.
    EXPECT_EQ(listener.SocketForAddress(MakeIPv4Address(0x7F000002, 0)), listener.Sockets[1]);
    EXPECT_EQ(listener.SocketForAddress(MakeIPv4Address(0x7F000003, 0)), -1);

    UdpPeer peer;
    for (int i = 0; i < 2; ++i) {
        sockaddr_in to{};
        // The destination is read from the socket because its port is known only after binding.
        ASSERT_TRUE(SocketLocalAddress(listener.Sockets[static_cast<std::size_t>(i)], to));
        // Types 6 and 7 follow the socket index, so a datagram reported for the wrong socket is
        // noticed.
        const Bytes d = BuildReliableDatagram(kDiscoverySequence, MakeMessage(static_cast<std::uint32_t>(6 + i), 40));
        sendto(peer.fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    while (got.size() < 2) {
        ASSERT_EQ(platform::WaitForOne(listener.Event(), 5000), 0);
        listener.PollListener();
    }
    EXPECT_EQ(got[0].socket, listener.Sockets[0]);
    EXPECT_EQ(got[0].type, 6u);
    EXPECT_EQ(got[1].socket, listener.Sockets[1]);
    EXPECT_EQ(got[1].type, 7u);
}

TEST(DatagramListener, AFixedPortIsWrittenIntoTheAddressRecords) {
    // Find a free datagram port, then open a listener on it.
    std::uint16_t port;
    {
        // The probe lives only in this block, as its port has to be free again before the listener
        // binds it.
        UdpPeer probe;
        port = probe.port;
    }
    TAddressList addresses{{MakeIPv4Address(kLoopback, 0)}};
    TDListener listener;
    listener.Port = port;
    ASSERT_TRUE(listener.Open(addresses));
    // Open changes the caller's list: the fixed port replaces the 0 in the record, in network byte
    // order.
    EXPECT_EQ(ntohs(addresses.Get(0).sin_port), port);
    EXPECT_EQ(SocketLocalPort(listener.Sockets[0]), port);

    // A second listener on the same port keeps its socket but cannot bind it.
    TAddressList again{{MakeIPv4Address(kLoopback, 0)}};
    TDListener second;
    second.Port = port;
    // A failed bind makes Open return false, yet the socket still counts, so SocketCount alone
    // doesn't show that the listener can receive.
    EXPECT_FALSE(second.Open(again));
    EXPECT_EQ(second.SocketCount(), 1);
}

TEST(AddressList, HoldsTheHostsAddressesWithLoopbackOnlyAsALastResort) {
    TAddressList list = TAddressList::Build();
    ASSERT_GT(list.Count(), 0);
    int loopback = 0;
    for (const sockaddr_in& a : list.Addresses) {
        EXPECT_EQ(a.sin_family, AF_INET);
        EXPECT_EQ(a.sin_port, 0);
        // The top byte 127 covers the whole loopback block, not just 127.0.0.1.
        if ((ntohl(a.sin_addr.s_addr) >> 24) == 127) ++loopback;
    }
    // Loopback addresses may not be mixed with others: the list has either none of them or nothing
    // else.
    EXPECT_TRUE(loopback == 0 || loopback == list.Count());
}

}  // namespace
}  // namespace zarvo::testing
