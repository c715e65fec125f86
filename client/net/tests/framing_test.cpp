// The receive side and the queues of a link without the network: stream
// framing (over local socket pairs and over bytes handed in), hostile
// lengths, received datagrams (acknowledgements, duplicates, delivery), the
// choice of transport, datagram entries, batches and link lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/net/connection.h"
#include "client/net/connection_list.h"
#include "client/net/datagram_listener.h"
#include "client/net/message_types.h"
#include "client/net/socket_buffer.h"
#include "client/net/tests/net_test_support.h"

namespace zarvo::testing {
namespace {

// A link that records what it delivers and whether it was closed.
struct RecordingLink {
    // Both callbacks capture `this`, so a RecordingLink has to stay where it was built; a copy or
    // a move would leave them writing into the old object.
    RecordingLink() {
        link.OnMessage = [this](TConnection* from, std::span<const std::uint8_t> m) {
            EXPECT_EQ(from, &link);
            // The span is copied because it is only a view of bytes the link handed over; the
            // tests compare the messages after the call has returned.
            messages.emplace_back(m.begin(), m.end());
        };
        link.OnClose = [this](TConnection* from) {
            EXPECT_EQ(from, &link);
            ++closes;
        };
    }
    TConnection link;
    std::vector<Bytes> messages;
    int closes = 0;
};

// ============================================================================
// Stream framing
// ============================================================================

TEST(StreamFraming, DeliversEachCompleteMessageWithItsOwnLength) {
    RecordingLink r;
    const Bytes a = MakeMessage(2000, 32, 1), b = MakeMessage(111, 40, 2), c = MakeMessage(1006, 6176, 3);
    // Two messages in one read, then one split over three reads.
    const Bytes stream = Concat({a, b, c});
    // These 172 bytes are a (32) and b (40) whole, plus the first 100 of the 6176 bytes of c.
    ASSERT_TRUE(r.link.ReceiveStreamBytes(std::span<const std::uint8_t>(stream).first(72 + 100)));
    ASSERT_EQ(r.messages.size(), 2u);
    EXPECT_EQ(r.messages[0], a);
    EXPECT_EQ(r.messages[1], b);
    ASSERT_TRUE(r.link.ReceiveStreamBytes(std::span<const std::uint8_t>(stream).subspan(172, 5000)));
    EXPECT_EQ(r.messages.size(), 2u);
    // The last 1076 bytes complete c: 100 + 5000 + 1076 = 6176. BufferedBytes must then be 0,
    // since nothing follows it.
    ASSERT_TRUE(r.link.ReceiveStreamBytes(std::span<const std::uint8_t>(stream).subspan(5172)));
    ASSERT_EQ(r.messages.size(), 3u);
    EXPECT_EQ(r.messages[2], c);
    EXPECT_EQ(r.link.BufferedBytes(), 0u);
    EXPECT_EQ(r.closes, 0);
}

TEST(StreamFraming, FewerThanSeventeenBufferedBytesWaitEvenWhenComplete) {
    RecordingLink r;
    // The three sizes sit around the seventeen-byte threshold: 12 is a bare header, 16 is one byte
    // short of it, and 32 is past it.
    const Bytes headerOnly = MakeMessage(1004, 12), sixteen = MakeMessage(1009, 16), next = MakeMessage(2000, 32);
    r.link.ReceiveStreamBytes(headerOnly);
    EXPECT_TRUE(r.messages.empty());
    // 28 bytes buffered: the 12-byte message goes; the 16 left wait again.
    r.link.ReceiveStreamBytes(sixteen);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], headerOnly);
    EXPECT_EQ(r.link.BufferedBytes(), 16u);
    // Now 16 + 32 = 48 bytes are buffered. The sixteen go first, and the 32 left over still reach
    // seventeen, so both messages come out of this one call.
    r.link.ReceiveStreamBytes(next);
    ASSERT_EQ(r.messages.size(), 3u);
    EXPECT_EQ(r.messages[1], sixteen);
    EXPECT_EQ(r.messages[2], next);
}

TEST(StreamFraming, ALengthThatCannotFrameClosesTheLinkAndDeliversNothingAfterIt) {
    // 0, 1 and 11 are shorter than the 12-byte header itself; the other two lie above the longest
    // message allowed, the first of them by a single byte.
    for (std::uint32_t bad : {0u, 1u, 11u, static_cast<std::uint32_t>(kMaxNetMessageLength) + 1u, 0xFFFFFFFFu}) {
        RecordingLink r;
        const Bytes good = MakeMessage(2000, 32);
        Bytes hostile = MakeMessage(103, 40);
        // Only the length field is changed. The 40 bytes are all present, so the refusal comes
        // from the stated length and not from missing data.
        WriteNetMessageHeader(hostile, NetMessageHeader{103, 0, bad});
        const Bytes stream = Concat({good, hostile, MakeMessage(2000, 32)});
        // False tells that the link closed, not that nothing was delivered: the good message ahead
        // of the bad header still reaches OnMessage. The one behind it is lost, because after a
        // wrong length the start of the next message is unknown.
        EXPECT_FALSE(r.link.ReceiveStreamBytes(stream)) << bad;
        ASSERT_EQ(r.messages.size(), 1u) << bad;
        EXPECT_EQ(r.messages[0], good);
        EXPECT_TRUE(r.link.IsClosed());
        EXPECT_EQ(r.closes, 1) << bad;
        // Later bytes are refused; the close is reported once.
        EXPECT_FALSE(r.link.ReceiveStreamBytes(good));
        EXPECT_EQ(r.messages.size(), 1u);
        EXPECT_EQ(r.closes, 1);
    }
}

TEST(StreamFraming, AHostileLengthIsRefusedBeforeItsBytesArrive) {
    RecordingLink r;
    Bytes head = MakeMessage(2004, 12);
    WriteNetMessageHeader(head, NetMessageHeader{2004, 0, 0x7FFFFFFFu});
    // Twelve bytes are enough to refuse the length, although a valid message this short would
    // still be waiting for its seventeenth byte. The length check therefore has to come before
    // that wait, or the link would go on buffering for a message of about 2 GiB.
    EXPECT_FALSE(r.link.ReceiveStreamBytes(head));
    EXPECT_TRUE(r.link.IsClosed());
    EXPECT_EQ(r.link.BufferedBytes(), 0u);
}

TEST(StreamFraming, ALargeFileMessageArrivesWhole) {
    RecordingLink r;
    const Bytes big = MakeMessage(2004, 300000, 7);
    // Thirty pieces of 10000 bytes make up the message. The std::min matters only if the size
    // stops being a multiple of 10000; without it the last subspan would run past the end.
    for (std::size_t at = 0; at < big.size(); at += 10000)
        r.link.ReceiveStreamBytes(std::span<const std::uint8_t>(big).subspan(at, std::min<std::size_t>(10000, big.size() - at)));
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], big);
}

TEST(StreamFraming, AHandlerMayAnswerOnTheLinkWhileMessagesAreDelivered) {
    // This link has neither a stream socket nor a datagram socket, so each answer goes to the
    // stream queue and FlushTCP cannot empty it. That is why 3 * 24 bytes can be counted at the
    // end.
    TConnection link;
    int answered = 0;
    // The handler runs inside ReceiveStreamBytes, with later messages of the same read still to be
    // framed. Sending and flushing from here must neither block nor disturb those bytes.
    link.OnMessage = [&](TConnection* from, std::span<const std::uint8_t> m) {
        from->SendCommand(msgRequestThing, NetMessageType(m));
        from->FlushTCP();
        ++answered;
    };
    const Bytes stream = Concat({MakeMessage(1008, 24), MakeMessage(1008, 24), MakeMessage(1008, 24)});
    link.ReceiveStreamBytes(stream);
    EXPECT_EQ(answered, 3);
    EXPECT_EQ(link.QueuedTCPBytes(), 3u * 24u);
}

// Over a socket pair: the socket-events handle wakes for data and close,
// and stays quiet once there is nothing to do.
TEST(StreamFraming, SocketEventsReadFrameAndReportTheClose) {
    // The controller is declared before the link that points to it, so it is destroyed after that
    // link.
    TNetworkEventController ctl;
    StreamPair pair;
    RecordingLink r;
    r.link.EventController = &ctl;
    r.link.AttachStreamSocket(pair.TakeLinkEnd());
    // A timeout of 0 polls the handle without blocking. kWaitTimeout means it is not signalled; 0
    // from WaitForOne means it is.
    EXPECT_EQ(platform::WaitForOne(ctl.SocketEvents(), 0), platform::kWaitTimeout);

    const Bytes a = MakeMessage(2000, 32, 1), b = MakeMessage(106, 24, 2);
    pair.Send(Concat({a, b}));
    ASSERT_EQ(platform::WaitForOne(ctl.SocketEvents(), 5000), 0);
    // One call reads both messages, 32 + 24 bytes, and leaves the handle quiet, as the poll after
    // it checks.
    r.link.HandleSocketEvents();
    ASSERT_EQ(r.messages.size(), 2u);
    EXPECT_EQ(r.messages[1], b);
    EXPECT_EQ(platform::WaitForOne(ctl.SocketEvents(), 0), platform::kWaitTimeout);

    pair.ClosePeer();
    // The peer's close wakes the same handle as data does. The link finds out when it handles the
    // event, and reports it through OnClose.
    ASSERT_EQ(platform::WaitForOne(ctl.SocketEvents(), 5000), 0);
    r.link.HandleSocketEvents();
    EXPECT_TRUE(r.link.IsClosed());
    EXPECT_EQ(r.closes, 1);
    // A closed link no longer keeps the handle signalled.
    EXPECT_EQ(platform::WaitForOne(ctl.SocketEvents(), 0), platform::kWaitTimeout);
}

TEST(StreamFraming, AQueueThatDidNotFitLeavesAsTheSocketTakesMore) {
    TNetworkEventController ctl;
    StreamPair pair;
    TConnection link;
    link.EventController = &ctl;
    link.AttachStreamSocket(pair.TakeLinkEnd());

    std::vector<Bytes> sent;
    for (int i = 0; i < 64; ++i) {
        // 64 messages of 65536 bytes make 4 MiB, meant to be more than the buffers of a socket
        // pair hold, so that the first flush stops part way.
        sent.push_back(MakeMessage(2004, 65536, static_cast<std::uint8_t>(i)));
        link.SendNetMessage(sent.back());
    }
    EXPECT_TRUE(ctl.TCPQueued.TryTake());
    const std::size_t total = 64u * 65536u;
    // FlushTCP returns the number of bytes the socket took; the rest stays in the link's queue.
    std::size_t flushed = link.FlushTCP();
    // The rest of the test needs a partial flush. If everything fitted, there would be no leftover
    // queue to wait for, so the test stops here with a message.
    ASSERT_LT(flushed, total) << "the socket pair took everything at once";

    Bytes received;
    // Each round empties the peer's side, which makes room, and then lets the link write more. As
    // long as bytes are missing after a drain, they are still in the link's queue, so the wait
    // must succeed.
    while (received.size() < total) {
        Bytes got = DrainSocket(pair.peer);
        received.insert(received.end(), got.begin(), got.end());
        // Leaving before the wait is needed: once everything has arrived the queue is empty, the
        // handle stays quiet, and the wait would fail after five seconds.
        if (received.size() == total) break;
        // The pending queue makes the link wait for write readiness.
        ASSERT_EQ(platform::WaitForOne(ctl.SocketEvents(), 5000), 0);
        link.HandleSocketEvents();
    }
    EXPECT_EQ(link.QueuedTCPBytes(), 0u);
    // Comparing message by message also shows that a write cut in the middle of a message resumed
    // at the right byte and kept the order.
    EXPECT_EQ(SplitMessages(received), sent);
    // With the queue empty, a writable socket is no reason to wake.
    EXPECT_EQ(platform::WaitForOne(ctl.SocketEvents(), 0), platform::kWaitTimeout);
}

// ============================================================================
// Queueing
// ============================================================================

struct QueueFixture : ::testing::Test {
    QueueFixture() {
        link.EventController = &ctl;
        // The socket is neither bound nor connected. It only gives a link a datagram socket to
        // choose; these tests look at the queues.
        udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    }
    ~QueueFixture() override { CloseSocket(udp); }

    TNetworkEventController ctl;
    TConnection link;
    int udp = -1;
};

TEST_F(QueueFixture, UpTo512BytesGoAsDatagramsWhenTheLinkHasADatagramSocket) {
    struct Case {
        std::size_t length;
        bool withUdp, asDatagram;
    };
    // 512 is the last length that goes as a datagram and 513 the first that goes to the stream.
    // The fourth case shows that without a datagram socket even 24 bytes take the stream.
    for (auto [length, withUdp, asDatagram] :
         {Case{24, true, true}, {512, true, true}, {513, true, false}, {24, false, false}, {6176, true, false}}) {
        TConnection l;
        l.EventController = &ctl;
        if (withUdp) l.UdpSocket = udp;
        // All cases share one controller, so both events are cleared first; an event left set by
        // the case before would hide a wrong choice.
        ctl.TCPQueued.Reset();
        ctl.UDPQueued.Reset();
        l.SendNetMessage(MakeMessage(2000, length));
        EXPECT_EQ(l.PendingDatagrams(), asDatagram ? 1u : 0u) << length;
        EXPECT_EQ(l.QueuedTCPBytes(), asDatagram ? 0u : length) << length;
        EXPECT_EQ(ctl.UDPQueued.IsSet(), asDatagram) << length;
        EXPECT_EQ(ctl.TCPQueued.IsSet(), !asDatagram) << length;
    }
}

TEST_F(QueueFixture, DatagramSequencesStartAtTwelveAndEntriesAreReused) {
    link.UdpSocket = udp;
    EXPECT_EQ(link.NextDatagramSequence(), 12u);
    link.SendCommand(2005, 1);
    EXPECT_EQ(link.NextDatagramSequence(), 13u);
    link.SendCommand(2005, 2);
    EXPECT_EQ(link.NextDatagramSequence(), 14u);
    EXPECT_EQ(link.DatagramEntryCount(), 2u);

    // This frees the entry of the first command; sequence 13 is still pending.
    link.AcknowledgeDatagram(12);
    EXPECT_EQ(link.PendingDatagrams(), 1u);
    // The freed entry takes the next datagram that fits (length + 24 within
    // its capacity of 24 + 100); a bigger one gets an entry of its own.
    link.SendNetMessage(MakeMessage(2000, 100));
    EXPECT_EQ(link.DatagramEntryCount(), 2u);
    // Sequence 14 was the 100-byte message, so its entry is free again. The next message needs 101
    // + 24 = 125 bytes, one more than the 124 it holds, and gets a third entry. Sequences 13 and
    // 15 are then pending.
    link.AcknowledgeDatagram(14);
    link.SendNetMessage(MakeMessage(2000, 101));
    EXPECT_EQ(link.DatagramEntryCount(), 3u);
    EXPECT_EQ(link.PendingDatagrams(), 2u);
}

TEST_F(QueueFixture, QueueTCPSetsNoEventAndShortMessagesAreRefused) {
    link.QueueTCP(MakeMessage(1013, 36));
    EXPECT_EQ(link.QueuedTCPBytes(), 36u);
    EXPECT_FALSE(ctl.TCPQueued.IsSet());
    // An empty message adds nothing to the queue.
    link.QueueTCP({});
    EXPECT_EQ(link.QueuedTCPBytes(), 36u);

    // Eleven bytes are one short of a message header, so the message is dropped: nothing is queued
    // and no event is set.
    link.SendNetMessage(Bytes(11, 1));
    EXPECT_EQ(link.QueuedTCPBytes(), 36u);
    EXPECT_FALSE(ctl.TCPQueued.IsSet());
}

TEST_F(QueueFixture, AnUnconnectedLinkKeepsItsQueue) {
    link.SendNetMessage(MakeMessage(2000, 600));
    // Without a stream socket the flush reports 0 bytes sent and leaves the queue as it was.
    // ClearSendQueue is what discards it.
    EXPECT_EQ(link.FlushTCP(), 0u);
    EXPECT_EQ(link.QueuedTCPBytes(), 600u);
    link.ClearSendQueue();
    EXPECT_EQ(link.QueuedTCPBytes(), 0u);
}

// ============================================================================
// Received datagrams
// ============================================================================

// A listener over one link whose peer is 10.1.2.3, with the link's answers
// going to a socket pair so the test can read them.
struct DatagramFixture : ::testing::Test {
    DatagramFixture() {
        auto owned = std::make_unique<TConnection>();
        // The raw pointer is taken before the ownership moves into `links`. It stays valid because
        // the move passes on the pointer, not the object, and holds for as long as the list keeps
        // the link.
        link = owned.get();
        link->PeerAddress = MakeIPv4Address(0x0A010203, 46125);
        link->AttachStreamSocket(pair.TakeLinkEnd());
        links.Add(std::move(owned));
        listener.Links = &links;
        // `from` is null when the sender matches no link, so the handler stores it without using
        // it.
        listener.OnReceive = [this](TConnection* from, std::span<const std::uint8_t> m, int socket,
                                    const sockaddr_in& sender) {
            delivered.push_back({from, Bytes(m.begin(), m.end()), socket, IPv4Text(sender)});
        };
    }

    // Hands a datagram straight to the listener, with no socket read. 77 is just a mark that must
    // come back in OnReceive, and port 5555 differs from the link's 46125 because links are
    // matched by address alone.
    void Receive(std::uint32_t sequence, const Bytes& message, std::uint32_t from = 0x0A010203) {
        const Bytes datagram = BuildReliableDatagram(sequence, message);
        listener.HandleDatagram(datagram, 77, MakeIPv4Address(from, 5555));
    }
    // The acknowledgements the link sent (as stream messages: it has no
    // datagram socket), by sequence.
    std::vector<std::uint32_t> Acks() {
        // Acknowledgements wait in the link's queue until it is flushed. The drain then empties
        // the peer's side, so each call returns those sent since the call before.
        link->FlushTCP();
        std::vector<std::uint32_t> out;
        for (const Bytes& m : SplitMessages(DrainSocket(pair.peer))) {
            // The first 32-bit word of an acknowledgement is 35 and the second is the sequence it
            // confirms.
            EXPECT_EQ(U32At(m, 0), 35u);
            out.push_back(U32At(m, 4));
        }
        return out;
    }

    struct Delivery {
        TConnection* link;
        Bytes message;
        int socket;
        std::string sender;
    };

    StreamPair pair;
    TConnectionList links;
    TConnection* link = nullptr;
    // Declared after `links`, so the listener is destroyed before the list it points to.
    TDListener listener;
    std::vector<Delivery> delivered;
};

TEST_F(DatagramFixture, ADuplicateIsDeliveredOnceAndAcknowledgedTwice) {
    const Bytes m = MakeMessage(2000, 32);
    Receive(20, m);
    // The second copy is acknowledged although it is not delivered: the first acknowledgement may
    // have been lost, and a sender that gets none would keep the datagram pending.
    Receive(20, m);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].link, link);
    EXPECT_EQ(delivered[0].message, m);
    EXPECT_EQ(delivered[0].socket, 77);
    EXPECT_EQ(delivered[0].sender, "10.1.2.3");
    EXPECT_EQ(Acks(), (std::vector<std::uint32_t>{20, 20}));
}

TEST_F(DatagramFixture, AcknowledgementRulesFollowTheSequenceAndType) {
    struct Case {
        std::uint32_t sequence, type;
        bool delivered, acked;
    };
    // An acknowledgement needs a sequence other than 0 and a type of at least 100: 100 gets one
    // and 99 does not. 0xFFFFFFFF gets one too, so the type is compared as unsigned. Each case has
    // its own sequence, because the link remembers those of earlier cases and would drop a repeat.
    for (auto [sequence, type, wantDelivered, wantAcked] :
         {Case{30, 2000, true, true}, {31, 100, true, true}, {32, 99, true, false}, {33, 6, true, false},
          {0, 2000, true, false}, {34, 0xFFFFFFFFu, true, true}}) {
        delivered.clear();
        Receive(sequence, MakeMessage(type, 24));
        EXPECT_EQ(delivered.size(), wantDelivered ? 1u : 0u) << sequence;
        EXPECT_EQ(Acks(), wantAcked ? std::vector<std::uint32_t>{sequence} : std::vector<std::uint32_t>{})
            << sequence;
    }
}

TEST_F(DatagramFixture, TheLastSequenceIsADuplicateWhileTheRingHoldsAnUnusedSlot) {
    const Bytes m = MakeMessage(2000, 32);
    // Unused slots of the ring hold 0xFFFFFFFF, so this sequence looks like one already seen even
    // on a fresh link.
    Receive(0xFFFFFFFFu, m);
    EXPECT_TRUE(delivered.empty());
    // Still acknowledged: type 2000 with a sequence other than 0.
    EXPECT_EQ(Acks(), (std::vector<std::uint32_t>{0xFFFFFFFFu}));
    // Sequences 100 to 198 fill 99 of the hundred slots. One unused slot remains, and it is enough
    // to make 0xFFFFFFFF a duplicate again.
    for (std::uint32_t s = 100; s < 199; ++s) Receive(s, m);
    Receive(0xFFFFFFFFu, m);
    EXPECT_EQ(delivered.size(), 99u);
    // The hundredth distinct sequence overwrote the last unused slot.
    Receive(199, m);
    // With no unused slot left it is delivered as new. It takes the slot of 100, the oldest entry,
    // which is why 100 counts as new just below.
    Receive(0xFFFFFFFFu, m);
    EXPECT_EQ(delivered.size(), 101u);
    // The ring keeps only the last hundred: the first one is new again.
    Receive(100, m);
    EXPECT_EQ(delivered.size(), 102u);
}

TEST_F(DatagramFixture, AcknowledgementsFreeDatagramsAndAreNeverDelivered) {
    // Queued as datagrams directly, since this link has no datagram socket and SendNetMessage
    // would choose the stream.
    link->QueueReliableDatagram(MakeMessage(2000, 32));  // 12
    link->QueueReliableDatagram(MakeMessage(2000, 32));  // 13
    link->QueueReliableDatagram(MakeMessage(2000, 32));  // 14
    link->QueueReliableDatagram(MakeMessage(2000, 32));  // 15
    // Frees 13 and leaves 12, 14 and 15. The list after it frees 12 and 15, so that only 14
    // remains.
    Receive(0, BuildAckMessage(13));
    EXPECT_EQ(link->PendingDatagrams(), 3u);
    const std::vector<std::uint32_t> two = {12, 15};
    Receive(0, BuildAckListMessage(two));
    EXPECT_EQ(link->PendingDatagrams(), 1u);
    EXPECT_TRUE(delivered.empty());
    // Acknowledgements are not themselves acknowledged; otherwise two peers would answer each
    // other without end.
    EXPECT_TRUE(Acks().empty());

    // From a sender that matches no link they are dropped.
    Receive(0, BuildAckMessage(14), 0x0A0A0A0A);
    EXPECT_EQ(link->PendingDatagrams(), 1u);
    EXPECT_TRUE(delivered.empty());
}

TEST_F(DatagramFixture, AnAckListCountIsCheckedAgainstTheDatagram) {
    for (int i = 0; i < 12; ++i) link->QueueReliableDatagram(MakeMessage(2000, 32));  // 12 .. 23
    std::vector<std::uint32_t> nine = {12, 13, 14, 15, 16, 17, 18, 19, 20};
    Bytes list = BuildAckListMessage(nine);
    // A count beyond nine reads nine.
    list[16] = 0xE8;
    list[17] = 0x03;
    Receive(0, list);
    // 12 to 20 are freed; 21, 22 and 23 stay.
    EXPECT_EQ(link->PendingDatagrams(), 3u);
    // A cut datagram frees only the sequences it holds.
    Bytes cut = BuildAckListMessage(std::vector<std::uint32_t>{21, 22, 23});
    // 24 bytes leave room for the count at 16 and one sequence at 20. The count still says three,
    // but only 21 can be read, so 22 and 23 stay pending.
    cut.resize(24);
    Receive(0, cut);
    EXPECT_EQ(link->PendingDatagrams(), 2u);
}

TEST_F(DatagramFixture, SendersAreMatchedByAddressOnlyAndUnknownOnesStillDeliver) {
    const Bytes m = MakeMessage(6, 40);
    // Another port of the same host is the same link.
    listener.HandleDatagram(BuildReliableDatagram(50, m), 3, MakeIPv4Address(0x0A010203, 1));
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].link, link);

    // An unknown sender: delivered with no link, every time, never answered.
    Receive(60, MakeMessage(2000, 32), 0xC0A80001);
    // The same sequence is delivered again because the memory of seen sequences belongs to a link,
    // and this sender has none.
    Receive(60, MakeMessage(2000, 32), 0xC0A80001);
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[1].link, nullptr);
    EXPECT_EQ(delivered[2].sender, "192.168.0.1");
    EXPECT_TRUE(Acks().empty());

    // With two links on one host the last one answers.
    auto second = std::make_unique<TConnection>();
    second->PeerAddress = MakeIPv4Address(0x0A010203, 9);
    TConnection* last = links.Add(std::move(second));
    // Both links have the address 10.1.2.3. The one added last gets the datagram, although the
    // first is still in the list.
    Receive(0, m);
    EXPECT_EQ(delivered.back().link, last);
}

TEST_F(DatagramFixture, TruncatedDatagramsAreDroppedAndLengthsStayInsideTheDatagram) {
    // The prefixes tried below are 0 to 15 bytes long, too short for a sequence and a 12-byte
    // header. They are dropped without an acknowledgement.
    const Bytes whole = BuildReliableDatagram(70, MakeMessage(2000, 32));
    for (std::size_t n = 0; n < 16; ++n)
        listener.HandleDatagram(std::span<const std::uint8_t>(whole).first(n), 1, MakeIPv4Address(0x0A010203, 1));
    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(Acks().empty());

    struct Case {
        std::uint32_t headerLength;
        std::size_t bytes, delivered;
    };
    // A header longer than the datagram (a discovery message carries 92 of
    // its 96 bytes) delivers what arrived; a shorter believable one trims
    // the padding; an unbelievable one delivers what arrived.
    std::uint32_t seq = 80;
    // In {24, 40, 24} the header is believed and 16 bytes of padding go; 12 is the smallest length
    // believed. 5 is less than a header and 0xFFFFFFF0 is far beyond the datagram, so all 40 bytes
    // are delivered. Unlike on the stream, a wrong length costs nothing further, since each
    // datagram has its own bounds.
    for (auto [headerLength, bytes, want] :
         {Case{96, 92, 92}, {24, 40, 24}, {12, 40, 12}, {5, 40, 40}, {0xFFFFFFF0u, 40, 40}}) {
        delivered.clear();
        Bytes m = MakeMessage(2000, bytes);
        WriteNetMessageHeader(m, NetMessageHeader{2000, 0, headerLength});
        // A new sequence for each case, so that none is dropped as a duplicate of the one before.
        Receive(seq++, m);
        ASSERT_EQ(delivered.size(), 1u) << headerLength;
        EXPECT_EQ(delivered[0].message.size(), want) << headerLength;
    }
}

// ============================================================================
// Batches
// ============================================================================

TEST(SocketBuffer, BatchesAreTheConcatenatedLayoutsQueuedWithoutAnEvent) {
    TNetworkEventController ctl;
    TSocketBuffer batch;
    batch.AddCommand(msgControlGranted, 17);
    batch.AddText(msgSetModel, 17, "Models\\Orc.cgm");
    batch.AddText2(msgAttackText, 0, 17, "Axe +3");
    batch.Append(MakeMessage(msgThingStats, 56));
    // The expected bytes are built with plain numbers, so the test also pins the values of the
    // message constants: 104, 111, 117 and 113.
    const Bytes expected = Concat({BuildCommandMessage(104, 17), BuildTextMessage(111, 17, "Models\\Orc.cgm"),
                                   BuildText2Message(117, 0, 17, "Axe +3"), MakeMessage(113, 56)});
    EXPECT_EQ(batch.Bytes(), expected);

    TConnectionList links;
    links.EventController = &ctl;
    StreamPair pairs[3];
    for (auto& p : pairs) links.Add(std::make_unique<TConnection>())->AttachStreamSocket(p.TakeLinkEnd());
    batch.SendToAll(links);
    // Sending leaves the batch as it was, so the same batch can go to several links.
    EXPECT_EQ(batch.Bytes(), expected);
    EXPECT_FALSE(ctl.TCPQueued.IsSet());
    // They leave with each link's next flush, one batch per link.
    EXPECT_EQ(links.FlushAll(), 3 * expected.size());
    for (auto& p : pairs) EXPECT_EQ(DrainSocket(p.peer), expected);

    auto own = std::make_unique<TSocketBuffer>();
    own->AddCommand(msgRequestThing, 5);
    // The batch gives up its ownership here and is freed by the call. The 24 bytes counted next
    // are in the link's own queue.
    TSocketBuffer::SendToAndFree(std::move(own), links.Get(1));
    EXPECT_EQ(links.Get(1)->QueuedTCPBytes(), 24u);
    // An empty batch queues nothing.
    TSocketBuffer().SendTo(links.Get(0));
    EXPECT_EQ(links.Get(0)->QueuedTCPBytes(), 0u);
}

// ============================================================================
// Link lists
// ============================================================================

TEST(ConnectionList, IndexOfNameComparesInLowerCaseFromTheLast) {
    TZarvoConnectionList list;
    for (const char* name : {"Ann", "bob", "ANN", "Cy"}) {
        auto link = list.NewLink();
        auto* z = dynamic_cast<TZarvoConnection*>(link.get());
        ASSERT_NE(z, nullptr);
        // `z` points into the link that `link` still owns, so the name is set before the ownership
        // moves into the list.
        z->SetPlayerName(name);
        list.Add(std::move(link));
    }
    struct Case {
        const char* name;
        int index;
    };
    // "ann" matches both index 0 and index 2 once case is ignored; the search starts at the end,
    // so it gives 2. An unknown name and an empty one give -1.
    for (auto [name, index] : {Case{"ann", 2}, {"BOB", 1}, {"cy", 3}, {"Dee", -1}, {"", -1}})
        EXPECT_EQ(list.IndexOfName(name), index) << name;
    // A link that is not a TZarvoConnection has no name.
    list.Add(std::make_unique<TConnection>());
    // Index 4 is occupied, but Get returns null for a link of another type. The name search has to
    // step over such an entry, as the lookup of "cy" checks.
    EXPECT_EQ(list.Get(4), nullptr);
    EXPECT_EQ(list.IndexOfName("cy"), 3);
}

TEST(ConnectionList, NewLinksKnowANewPlayerAndSetUpResetsThem) {
    TZarvoConnectionList list;
    std::unique_ptr<TConnection> link = list.NewLink();
    auto* z = dynamic_cast<TZarvoConnection*>(link.get());
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->PlayerName(), "New Player");
    EXPECT_EQ(z->LinkKind(), 2);
    // Names are cut to 255 bytes: 300 go in and 255 are kept.
    z->SetPlayerName(std::string(300, 'n'));
    EXPECT_EQ(z->PlayerName().size(), 255u);
    z->SetLinkKind(0);
    // InitConnection puts back both the default name and the link kind 2, undoing the two changes
    // above.
    z->InitConnection();
    EXPECT_EQ(z->PlayerName(), "New Player");
    EXPECT_EQ(z->LinkKind(), 2);
    EXPECT_EQ(z->NextDatagramSequence(), 12u);

    TSenderSock sender;
    EXPECT_EQ(sender.PlayerName(), "New Player");
}

TEST(ConnectionList, ProcessAllFreesClosedLinksLastFirstAndSaysSo) {
    TNetworkEventController ctl;
    TConnectionList list;
    list.EventController = &ctl;
    std::vector<TConnection*> links;
    for (int i = 0; i < 4; ++i) links.push_back(list.Add(std::make_unique<TConnection>()));
    // Add hands the list's controller to the link, so the controller has to be set on the list
    // before links are added.
    EXPECT_EQ(links[2]->EventController.load(), &ctl);
    std::vector<TConnection*> freed;
    list.OnLinkFreed = [&](TConnection* link) { freed.push_back(link); };

    // A closed link stays in the list until ProcessAll removes it, so 1 is closed before 3 and yet
    // 3 is freed first.
    links[1]->CloseLink();
    links[3]->CloseLink();
    // False means that at least one link was freed. Going from the last to the first keeps the
    // indexes still to be visited unchanged when an entry is removed.
    EXPECT_FALSE(list.ProcessAll());
    // The freed links are gone by now; their pointers are only compared here and must not be
    // followed.
    EXPECT_EQ(freed, (std::vector<TConnection*>{links[3], links[1]}));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Get(0), links[0]);
    // The link that was at index 2 has moved down to 1, so an index kept from before ProcessAll
    // may name another link or none.
    EXPECT_EQ(list.Get(1), links[2]);
    EXPECT_EQ(list.Get(2), nullptr);
    EXPECT_EQ(list.Get(-1), nullptr);

    freed.clear();
    // An index past the end is ignored: the count stays 2.
    list.FreeAt(5);
    EXPECT_EQ(list.Count(), 2);
    list.FreeAll();
    EXPECT_EQ(freed, (std::vector<TConnection*>{links[2], links[0]}));
    EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace zarvo::testing
