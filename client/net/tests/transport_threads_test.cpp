// Queueing from many threads while a network thread sends: every message
// arrives, each thread's stream messages in the order it queued them, and
// link lists can be walked while the network thread adds and frees links.
// Also run under the thread sanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "client/net/connection_list.h"
#include "client/net/datagram_listener.h"
#include "client/net/message_types.h"
#include "client/net/socket_buffer.h"
#include "client/net/tests/loopback_peer.h"
#include "platform/system_services.h"
#include "platform/thread.h"

namespace zarvo::testing {
namespace {

// With 20 rounds each, four threads queue 80 datagrams and 4 * 61 = 244 stream messages.
constexpr std::uint32_t kThreads = 4;
constexpr std::uint32_t kRounds = 20;

// A message that names its thread (16) and its number in that thread (20).
Bytes Tagged(std::uint32_t type, std::size_t length, std::uint32_t thread, std::uint32_t n) {
    // The tag overwrites the eight bytes behind the 16-byte header, so the length must be at least
    // 24. The shortest message used here, 24 bytes, just fits it.
    Bytes m = MakeMessage(type, length);
    platform::BinaryWriter tag;
    tag.u32(thread);
    tag.u32(n);
    std::copy(tag.data().begin(), tag.data().end(), m.begin() + 16);
    return m;
}

// Four producers queue on one link while the network thread alone sends and two readers collect
// what arrives. The checks at the end compare the tags with what was queued, so a lost, doubled,
// torn or reordered message is found.
TEST(TransportThreads, MessagesQueuedFromManyThreadsAllArriveInTheirOrder) {
    // Time stands still, so nothing is resent and every datagram leaves once.
    platform::FakeSystemServices clock;
    platform::ScopedServices services(clock);
    TNetworkEventController ctl;
    TAddressList addresses{{MakeIPv4Address(kLoopback, 0)}};
    TZarvoConnectionList links;
    links.EventController = &ctl;
    TDListener listener;
    listener.Links = &links;
    ASSERT_TRUE(listener.Open(addresses));
    UdpPeer peer;
    TcpServer server;

    auto owned = std::make_unique<TSenderSock>();
    // The list owns the link after Add; this pointer stays usable because nothing closes the link
    // during the test.
    TSenderSock* link = owned.get();
    link->EventController = &ctl;
    link->UdpSocket = listener.Sockets[0];
    link->PeerUDPPort = peer.port;
    link->ConnectToAddress(server.Address());
    ASSERT_TRUE(link->IsConnected());
    links.Add(std::move(owned));
    int accepted = server.Accept();
    ASSERT_GE(accepted, 0);

    // Each round of a thread: one datagram, one stream message, one batch of
    // two stream messages; then one closing stream message that also flushes
    // the last batch.
    const std::size_t streamPerThread = kRounds * 3 + 1;
    const std::size_t datagramsTotal = kThreads * kRounds;

    // The network thread: the handles it waits on, in order.
    platform::Event stop(platform::EventReset::Manual, false);
    platform::Thread network([&] {
        for (;;) {
            // The result is the position of the signalled handle in this list, so the list and the
            // tests below must change together. A timeout also runs ProcessAll.
            int r = platform::WaitForAny({ctl.SocketEvents(), listener.Event(), ctl.TCPQueued, ctl.UDPQueued, stop},
                                         5000);
            if (r == 0) link->HandleSocketEvents();
            if (r == 1) listener.PollListener();
            if (r == 2) links.FlushAll();
            if (r == 3 || r == platform::kWaitTimeout) links.ProcessAll();
            if (r == 4 || r == platform::kWaitFailed) break;
        }
    });

    // Each vector is filled by one reader thread and examined only after that thread has been
    // joined, so neither needs a lock.
    std::vector<Bytes> stream, datagrams;
    platform::Event streamDone(platform::EventReset::Manual, false), datagramsDone(platform::EventReset::Manual, false);
    platform::Thread streamReader([&] {
        stream = ReadMessages(accepted, kThreads * streamPerThread, 30000);
        streamDone.Set();
    });
    platform::Thread datagramReader([&] {
        while (datagrams.size() < datagramsTotal) {
            Bytes d = peer.ReceiveOne(30000);
            // An empty result means that nothing came in time. Leaving the loop still sets the
            // event, so the size check fails instead of the test hanging.
            if (d.empty()) break;
            datagrams.push_back(std::move(d));
        }
        datagramsDone.Set();
    });

    std::vector<std::unique_ptr<platform::Thread>> producers;
    for (std::uint32_t t = 0; t < kThreads; ++t) {
        producers.push_back(std::make_unique<platform::Thread>([&, t] {
            std::uint32_t n = 0;
            for (std::uint32_t round = 0; round < kRounds; ++round) {
                // 64 bytes goes out as a datagram, while the 700 bytes below exceed the 512-byte
                // limit and take the stream.
                links.ForEach([&](TConnection& l) { l.SendNetMessage(Tagged(msgThingPosition, 64, t, n)); });
                ++n;
                links.ForEach([&](TConnection& l) { l.SendNetMessage(Tagged(msgFileData, 700, t, n)); });
                ++n;
                // Both messages would fit a datagram, but a batch goes over the stream. A round
                // therefore uses four numbers: 0 for the datagram and 1, 2, 3 for the stream, then
                // 4 and 5, 6, 7.
                TSocketBuffer batch;
                batch.Append(Tagged(msgControlGranted, 24, t, n++));
                batch.Append(Tagged(msgThingStats, 56, t, n++));
                batch.SendToAll(links);
            }
            links.ForEach([&](TConnection& l) { l.SendNetMessage(Tagged(msgFileData, 700, t, n)); });
        }));
    }
    // The network thread must keep running until both readers are done. Setting stop right after
    // the producers finish could leave queued messages unsent.
    for (auto& p : producers) p->Join();
    EXPECT_TRUE(streamDone.Wait(60000));
    EXPECT_TRUE(datagramsDone.Wait(60000));
    stop.Set();
    network.Join();
    streamReader.Join();
    datagramReader.Join();
    CloseSocket(accepted);

    // Stream: every message once, each thread's in its order.
    ASSERT_EQ(stream.size(), kThreads * streamPerThread);
    std::map<std::uint32_t, std::vector<std::uint32_t>> order;
    for (const Bytes& m : stream) order[U32At(m, 16)].push_back(U32At(m, 20));
    ASSERT_EQ(order.size(), kThreads);
    for (auto& [thread, numbers] : order) {
        EXPECT_EQ(numbers.size(), streamPerThread) << thread;
        // The numbers have gaps where datagrams took 0, 4, 8 and so on, so they are checked for
        // rising order and not for being consecutive. Sorting alone would accept repeats; the set
        // below rules them out.
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << thread;
        EXPECT_EQ(std::set<std::uint32_t>(numbers.begin(), numbers.end()).size(), numbers.size()) << thread;
    }
    // Datagrams: every one once, with distinct sequences from 12 on.
    ASSERT_EQ(datagrams.size(), datagramsTotal);
    std::set<std::pair<std::uint32_t, std::uint32_t>> tags;
    std::set<std::uint32_t> sequences;
    for (const Bytes& d : datagrams) {
        EXPECT_EQ(d.size(), 68u);
        sequences.insert(U32At(d, 0));
        // The sequence in front moves the tag from 16 and 20 to 20 and 24, and makes 68 bytes of
        // 64.
        tags.insert({U32At(d, 20), U32At(d, 24)});
    }
    EXPECT_EQ(tags.size(), datagramsTotal);
    EXPECT_EQ(sequences.size(), datagramsTotal);
    EXPECT_EQ(*sequences.begin(), 12u);
    // 80 distinct sequences from 12 to 91 leave no room for a gap.
    EXPECT_EQ(*sequences.rbegin(), 12u + datagramsTotal - 1);
}

// Adding, closing and freeing all happen on the network thread, while the producers reach links
// only through the list's own calls. A pointer kept outside such a call could outlive its link.
TEST(TransportThreads, ListsCanBeWalkedWhileTheNetworkThreadAddsAndFreesLinks) {
    TNetworkEventController ctl;
    TZarvoConnectionList links;
    links.EventController = &ctl;
    for (int i = 0; i < 4; ++i) links.Add(links.NewLink());

    // The network thread keeps changing the list until the last producer has counted itself out,
    // so the walks overlap with the changes.
    std::atomic<int> producersLeft{static_cast<int>(kThreads)};
    platform::Thread network([&] {
        int made = 0;
        while (producersLeft.load() > 0) {
            auto link = links.NewLink();
            static_cast<TZarvoConnection*>(link.get())->SetPlayerName("player " + std::to_string(made++));
            links.Add(std::move(link));
            // Each pass adds one link and closes the first, which ProcessAll then frees. The count
            // thus returns to four after every pass.
            if (TConnection* first = links.Get(0)) first->CloseLink();
            links.ProcessAll();
        }
    });
    std::vector<std::unique_ptr<platform::Thread>> producers;
    for (std::uint32_t t = 0; t < kThreads; ++t) {
        producers.push_back(std::make_unique<platform::Thread>([&] {
            for (int i = 0; i < 300; ++i) {
                links.ForEach([](TConnection& l) { l.SendCommand(msgTurn, 1); });
                TSocketBuffer batch;
                batch.AddCommand(msgControlReleased, 2);
                batch.AddCommand(msgControlReleased, 3);
                batch.SendToAll(links);
                // The result doesn't matter; the call reads the player names while links come and
                // go.
                links.IndexOfName("player 3");
            }
            producersLeft.fetch_sub(1);
        }));
    }
    for (auto& p : producers) p->Join();
    network.Join();
    // Whatever was queued is whole messages.
    links.ForEach([](TConnection& l) { EXPECT_EQ(l.QueuedTCPBytes() % 24, 0u); });
    EXPECT_EQ(links.Count(), 4);
}

}  // namespace
}  // namespace zarvo::testing
