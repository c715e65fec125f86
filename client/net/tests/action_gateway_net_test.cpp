// The action gateway over links whose streams end in local socket pairs:
// which queue each message takes, which operations look at the enabled
// flag, the guards, the bytes that reach the far side, thing states with
// the control rule, batches, the host-role operations and the start-up.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/net/action_gateway_net.h"
#include "client/net/game_messages.h"
#include "client/net/message_types.h"
#include "client/net/net_message.h"
#include "client/net/socket_buffer.h"
#include "client/net/tests/attacks_double.h"
#include "client/net/tests/message_image.h"
#include "client/net/tests/net_test_support.h"
#include "client/net/thing_messages.h"
#include "client/world/root.h"
#include "client/world/tests/world_test_support.h"
#include "client/world/thing_record.h"

namespace zarvo::testing {
namespace {

using Image = TMessageImage;

// A thing whose record is longer than the base block by Extra bytes; its
// own block starts with 0x5A.
class TSizedThing : public Thing {
    ZARVO_THING_CLASS(TSizedThing)
public:
    // Extra may be changed between sends, because the size is worked out at each call. With Extra
    // at 0 the record is exactly as long as the base block, which is the border case for sending
    // the whole record.
    std::int32_t RecordSize(std::int32_t version) override { return Thing::RecordSize(version) + Extra; }
    bool SaveToRecord(std::span<std::uint8_t> record, TLoadStreamObject& context, std::int32_t version) override {
        if (!Thing::SaveToRecord(record, context, version)) return false;
        // The index equals the base size, so the mark is the first byte after the base block. With
        // Extra at 0 a record of RecordSize bytes has no such byte, hence the check.
        if (Extra > 0) record[static_cast<std::size_t>(Thing::RecordSize(version))] = 0x5A;
        return true;
    }
    std::int32_t Extra = 0;
};

// Reduces messages to their type numbers in order of arrival, so a test can compare a whole
// sequence without spelling out the bodies.
std::vector<std::uint32_t> TypesOf(const std::vector<Bytes>& messages) {
    std::vector<std::uint32_t> types;
    for (const Bytes& m : messages) types.push_back(NetMessageType(m));
    return types;
}

// Gives each test one map with two living things, creature (41) and other (42), and a plain thing,
// item (43). These ids turn up again in the expected bytes, so changing one means changing the
// images too.
class ActionGatewayTest : public WorldCoreTest {
protected:
    void SetUp() override {
        WorldCoreTest::SetUp();
        // The global is swapped before the map and its things are made, so code that goes through
        // ActionGateway during set-up already finds the fixture's gateway.
        previous_ = ActionGateway;
        ActionGateway = &gateway;
        // Links added later signal these events when something is queued. The routing test reads
        // them to tell a stream wake-up from a datagram one.
        gateway.Links().EventController = &events;
        gateway.SetEnabled(true);
        map = NewMap();
        InstallServices(map);
        creature = Add<TMobile>(map);
        creature->NetworkId = 41;
        creature->Position = {0.25f, 0.5f, -1.0f};
        other = Add<TMobile>(map);
        other->NetworkId = 42;
        item = Add<Thing>(map);
        item->NetworkId = 43;
    }

    void TearDown() override {
        // The links go first, while the event controller they signal and the world they report on
        // still exist.
        gateway.Links().FreeAll();
        ActionGateway = previous_;
        for (int fd : datagramEnds_) close(fd);
        WorldCoreTest::TearDown();
    }

    // A game link whose stream ends in a socket pair; with a datagram
    // socket when udp is set (its datagrams are only queued here).
    TSenderSock* AddLink(std::int32_t kind = TZarvoConnection::kDefaultLinkKind,
                         const std::string& name = TZarvoConnection::kNewPlayerName, bool udp = false) {
        // The link is set up completely while it is still owned here. Adding it to the list gives
        // up ownership, so the pointer returned is only borrowed and must not be used after
        // FreeAll.
        auto link = std::make_unique<TSenderSock>();
        link->InitConnection();
        link->SetLinkKind(kind);
        link->SetPlayerName(name);
        pairs_.push_back(std::make_unique<StreamPair>());
        link->AttachStreamSocket(pairs_.back()->TakeLinkEnd());
        if (udp) {
            int fds[2] = {-1, -1};
            EXPECT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, fds), 0);
            datagramEnds_.insert(datagramEnds_.end(), {fds[0], fds[1]});
            link->UdpSocket = fds[0];
        }
        auto* added = static_cast<TSenderSock*>(gateway.Links().Add(std::move(link)));
        // A freed link's address may come back for a new one: the last wins.
        peerOf_[added] = pairs_.back()->peer;
        return added;
    }

    // The far end of the link's stream.
    int PeerOf(TSenderSock* link) { return peerOf_.at(link); }

    // The messages the link queued on its stream since the last call.
    std::vector<Bytes> StreamOf(TSenderSock* link) {
        // The flush runs on the calling thread and the drain takes what has reached the far end,
        // so the next call returns only newer messages. Since it does not wait for an event,
        // batches that set none are seen as well. Datagrams are not.
        link->FlushTCP();
        return SplitMessages(DrainSocket(PeerOf(link)));
    }

    // The id is not a parameter of the collection's own AddModifier, so it is set afterwards
    // through the returned index. It matters to the tests: an entry with id 0 is left out of a
    // sent list even when its kind qualifies.
    void AddModifier(Thing* thing, const std::string& name, std::int32_t id, std::int32_t kind,
                     std::int32_t duration = -1) {
        const int index = thing->Modifiers->AddModifier(name, "", nullptr, duration, kind, 1);
        thing->Modifiers->Get(index)->Id = id;
    }

    TNetActionGateway gateway;
    // Declared after the gateway and so destroyed before it. That order works because TearDown has
    // already freed the links that point here.
    TNetworkEventController events;
    TWorld* map = nullptr;
    TMobile* creature = nullptr;
    TMobile* other = nullptr;
    Thing* item = nullptr;

private:
    TActionGateway* previous_ = nullptr;
    // Holds the pairs until the fixture is destroyed, even after FreeAll has dropped their links,
    // because peerOf_ keeps only a copy of the peer descriptor.
    std::vector<std::unique_ptr<StreamPair>> pairs_;
    std::map<TSenderSock*, int> peerOf_;
    std::vector<int> datagramEnds_;
};

// ============================================================================
// Queues and patterns
// ============================================================================

TEST_F(ActionGatewayTest, WithoutLinksOrWithoutThingsNothingIsQueued) {
    // No link: every operation runs and queues nowhere.
    const std::vector<std::function<void()>> all = {
        [&] { gateway.SendToAll(BuildCommandMessage(1, 2)); },
        [&] { gateway.SendThingCommand(creature, msgSetHeading, 90.0f); },
        [&] { gateway.SendNotification(map, "x", 0, 0, 0); },
        [&] { gateway.SendThingCode(creature, msgThingRemoved); },
        [&] { gateway.SendCombatAction(creature, 1, 2, 3, 4); },
        [&] { gateway.SendLunge(creature, 1, other); },
        [&] { gateway.PublishThing(creature); },
        [&] { gateway.SendHealth(creature); },
        [&] { gateway.SendModifiers(creature); },
        [&] { gateway.SendModel(creature); },
        [&] { gateway.SendAddCarriedItem(creature, item, 1); },
        [&] { gateway.CommitMoves(map); },
        [&] { gateway.SendPosition(creature); },
        [&] { gateway.SendTurn(map); },
        [&] { gateway.SendVerb(creature, "Open"); },
        [&] { gateway.SendAttackResult(creature); },
        [&] { gateway.SendThingState(nullptr, creature, nullptr); },
    };
    // With no link there is no queue to look at, so this pass only shows that the calls return
    // normally.
    for (const auto& op : all) op();

    // With a link: operations given nothing to report queue nothing.
    TSenderSock* link = AddLink();
    // Each entry lacks something to report: a null thing or map, an empty message or an empty
    // batch. Where creature is passed alone it has no waypoints and no modifiers yet, and in the
    // lunge and carried item calls the second thing is null.
    const std::vector<std::function<void()>> empty = {
        [&] { gateway.SendToAll({}); },
        [&] { gateway.SendThingCommand(nullptr, msgSetHeading, 90.0f); },
        [&] { gateway.SendNotification(nullptr, "x", 0, 0, 0); },
        [&] { gateway.SendThingCode(nullptr, msgThingRemoved); },
        [&] { gateway.SendCombatAction(nullptr, 1, 2, 3, 4); },
        [&] { gateway.SendLunge(creature, 1, nullptr); },
        [&] { gateway.SendLunge(nullptr, 1, other); },
        [&] { gateway.PublishThing(nullptr); },
        [&] { gateway.SendPath(nullptr, true); },
        [&] { gateway.SendPath(creature, true); },
        [&] { gateway.SendHealth(nullptr); },
        [&] { gateway.SendModifiers(nullptr); },
        [&] { gateway.SendModifiers(creature); },
        [&] { gateway.SendModel(nullptr); },
        [&] { gateway.SendAddCarriedItem(creature, nullptr, 1); },
        [&] { gateway.CommitMoves(nullptr); },
        [&] { gateway.SendPosition(nullptr); },
        [&] { gateway.SendTurn(nullptr); },
        [&] { gateway.SendVerb(nullptr, "Open"); },
        [&] { gateway.SendAttackResult(nullptr); },
        [&] { gateway.SendInitiativeOrder(nullptr, nullptr); },
        [&] { gateway.SendThingState(link, nullptr, nullptr); },
        [&] { gateway.SendThingModifiers(link, nullptr, nullptr); },
        [&] { gateway.SendBatchToAll(TSocketBuffer()); },
    };
    for (const auto& op : empty) op();
    // The queues are read without flushing, and both are checked, so a message that took either
    // route would show.
    EXPECT_EQ(link->QueuedTCPBytes(), 0u);
    EXPECT_EQ(link->PendingDatagrams(), 0u);
}

TEST_F(ActionGatewayTest, ShortMessagesTakeTheDatagramQueueOfLinksThatHaveOne) {
    struct Case {
        const char* name;
        bool udp;
        std::function<void()> send;
        std::size_t datagrams;
        std::size_t streamBytes;
        bool tcpEvent, udpEvent;
    };
    // The border is inclusive: 512 bytes still leave as one datagram on a link with a datagram
    // socket, while 513 bytes go to the stream queue.
    const Bytes longest(Image(3001, 512));
    const Bytes tooLong(Image(3001, 513));
    const Case cases[] = {
        {"position, datagram link", true, [&] { gateway.SendPosition(creature); }, 1, 0, false, true},
        {"position, stream link", false, [&] { gateway.SendPosition(creature); }, 0, 32, true, false},
        {"512 bytes", true, [&] { gateway.SendToAll(longest); }, 1, 0, false, true},
        {"513 bytes", true, [&] { gateway.SendToAll(tooLong); }, 0, 513, true, false},
        // Batches go to the stream queue without an event.
        {"modifier batch", true,
         [&] {
             // Both batch cases are shorter than 512 bytes, 3 * 113 = 339 and 265 + 24 = 289, and
             // still take the stream of a link with a datagram socket. So being a batch decides
             // the queue here, not the length. The 339 bytes are the list's begin, one entry and
             // its end.
             AddModifier(creature, "Blessed", 3, 2);
             gateway.SendModifiers(creature);
         },
         0, 3 * 113, false, false},
        {"thing state", true, [&] { gateway.SendThingState(gateway.Links().Get(0), item, nullptr); }, 0,
         265 + 24, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from a single new link, so the counts begin at zero and Links().Get(0)
        // in the thing state case is the link of that case.
        gateway.Links().FreeAll();
        creature->Modifiers->Clear(true);
        TSenderSock* link = AddLink(2, "New Player", c.udp);
        // Reset after the link is added and just before the send, so a set event can only come
        // from the send.
        events.TCPQueued.Reset();
        events.UDPQueued.Reset();
        c.send();
        // Nothing has been flushed since the send, so the queue sizes are still those the send
        // left.
        EXPECT_EQ(link->PendingDatagrams(), c.datagrams);
        EXPECT_EQ(link->QueuedTCPBytes(), c.streamBytes);
        EXPECT_EQ(events.TCPQueued.IsSet(), c.tcpEvent);
        EXPECT_EQ(events.UDPQueued.IsSet(), c.udpEvent);
    }
}

TEST_F(ActionGatewayTest, OnlySomeOperationsStopWhileTheGatewayIsDisabled) {
    // Visibility, the map reset and the initiative order queue nothing in the player role, so
    // without this their cases would fail in the enabled pass.
    GameMode = kHostRole;
    TSenderSock* link = AddLink();
    // This and the next lines give SendPath, CommitMoves and SendAttackResult something to report.
    // A path without waypoints, for one, queues nothing whether the gateway is enabled or not.
    creature->AppendWaypoint({});
    map->SelectedList.Append(creature);
    map->AttackPanel = Add<TTestAttackPanel>(map);
    // E marks the operations that queue only while the gateway is enabled. A and B queue in both
    // states and the check treats them alike; B just groups the modifier, initiative and batch
    // calls.
    enum Pattern { E, A, B };
    struct Case {
        const char* name;
        Pattern pattern;
        std::function<void()> send;
    };
    const Case cases[] = {
        {"SendToAll", E, [&] { gateway.SendToAll(BuildCommandMessage(1, 2)); }},
        {"SendThingCommand", E, [&] { gateway.SendThingCommand(creature, msgSetHeading, 90.0f); }},
        {"SendVisibility", E, [&] { gateway.SendVisibility(creature, true); }},
        {"PublishThing", E, [&] { gateway.PublishThing(creature); }},
        {"SendPath", E, [&] { gateway.SendPath(creature, true); }},
        {"SendHealth", E, [&] { gateway.SendHealth(creature); }},
        {"SendAddCarriedItem", E, [&] { gateway.SendAddCarriedItem(creature, item, 1); }},
        {"CommitMoves", E, [&] { gateway.CommitMoves(map); }},
        {"SendPosition", E, [&] { gateway.SendPosition(creature); }},
        {"SendTurn", E, [&] { gateway.SendTurn(map); }},
        {"SendVerb", E, [&] { gateway.SendVerb(creature, "Open"); }},
        {"SendNotification", A, [&] { gateway.SendNotification(map, "x", 0, 0, 0); }},
        {"SendThingCode", A, [&] { gateway.SendThingCode(creature, msgDropAllItems); }},
        {"SendCombatAction", A, [&] { gateway.SendCombatAction(creature, 1, 2, 3, 4); }},
        {"SendLunge", A, [&] { gateway.SendLunge(creature, 1, other); }},
        {"SendResetMapState", A, [&] { gateway.SendResetMapState(); }},
        {"SendModel", A, [&] { gateway.SendModel(creature); }},
        {"SendAttackResult", A, [&] { gateway.SendAttackResult(creature); }},
        {"SendModifiers", B,
         [&] {
             // Runs in both passes and adds an entry each time. That does no harm, since the check
             // only asks whether anything was queued, not how much.
             AddModifier(creature, "Blessed", 3, 2);
             gateway.SendModifiers(creature);
         }},
        {"SendInitiativeOrder", B, [&] { gateway.SendInitiativeOrder(map, nullptr); }},
        {"SendBatchToAll", B,
         [&] {
             TSocketBuffer batch;
             batch.AddCommand(1, 2);
             gateway.SendBatchToAll(batch);
         }},
    };
    for (bool enabled : {true, false}) {
        gateway.SetEnabled(enabled);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (enabled ? " enabled" : " disabled"));
            c.send();
            // This link has no datagram socket, so whatever is queued reaches the stream. Draining
            // after each call also keeps one case's messages from being counted for the next.
            const bool queued = !StreamOf(link).empty();
            // While disabled, SendTurn (E) expects false || false, so nothing, and SendLunge (A)
            // expects false || true, so a message. While enabled, every case expects one.
            EXPECT_EQ(queued, enabled || c.pattern != E);
        }
    }
}

TEST_F(ActionGatewayTest, EveryLinkGetsTheSameMessageInListOrder) {
    TSenderSock* first = AddLink();
    TSenderSock* second = AddLink();
    gateway.SendPosition(creature);
    const auto a = StreamOf(first);
    const auto b = StreamOf(second);
    ASSERT_EQ(a.size(), 1u);
    // Each link has its own queue and socket pair, so equal bytes at both far ends mean that both
    // got the complete message.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a[0], BuildThingPositionMessage(*creature));
}

// ============================================================================
// Single messages
// ============================================================================

TEST_F(ActionGatewayTest, EachOperationSendsItsMessageFromTheThingsItIsGiven) {
    TSenderSock* link = AddLink();
    // Without a name the model message is 17 bytes long: the id 43 fills bytes 12 to 15 and one
    // byte follows.
    item->ModelFile.clear();
    map->InitiativeList->Round = 3;
    // Living things join the list when they are added; set the order here.
    map->InitiativeList->ClearList();
    map->InitiativeList->Append(other);
    map->InitiativeList->Append(creature);
    // The list now holds other, then creature, so index 1 names creature. The turn message is
    // therefore expected with round 3 and id 41.
    map->InitiativeList->CurrentIndex = 1;
    auto* window = Add<TTestAttackPanel>(map);
    // The attack result takes its numbers from the map's panel, not from the call: 21 and 9 are
    // expected at offsets 20 and 24.
    window->AttackTotal = 21;
    window->DamageTotal = 9;
    map->AttackPanel = window;
    struct Case {
        const char* name;
        std::function<void()> send;
        Bytes expected;
    };
    // The images are laid out by offset and not made with the message builders, so a field that
    // moves is noticed. Order in the call and in the message can differ: the combat action's
    // arguments 2, 201, 7, 42 arrive as 2, 201, 42, 7. The heading puts its value at 16 and the id
    // at 20, where most others start with the id.
    const Case cases[] = {
        {"heading", [&] { gateway.SendThingCommand(creature, msgSetHeading, 270.0f); },
         Image(125, 24).F32(16, 270.0f).I32(20, 41)},
        {"removal", [&] { gateway.SendThingCode(creature, msgThingRemoved); }, Image(126, 24).I32(16, 41)},
        {"drop all", [&] { gateway.SendThingCode(creature, msgDropAllItems); }, Image(2010, 24).I32(16, 41)},
        {"combat action", [&] { gateway.SendCombatAction(creature, 2, 201, 7, 42); },
         Image(120, 36).I32(16, 41).I32(20, 2).I32(24, 201).I32(28, 42).I32(32, 7)},
        {"lunge", [&] { gateway.SendLunge(creature, 1, other); }, Image(115, 25).I32(16, 41).I32(20, 42).U8(24, 1)},
        {"model without a name", [&] { gateway.SendModel(item); }, Image(111, 17).I32(12, 43)},
        {"carried item", [&] { gateway.SendAddCarriedItem(creature, item, 1); },
         Image(2011, 25).I32(16, 41).I32(20, 43).U8(24, 1)},
        {"verb", [&] { gateway.SendVerb(item, "Close"); }, Image(124, 101).I32(16, 43).Short(20, "Close")},
        {"turn", [&] { gateway.SendTurn(map); }, Image(107, 24).I32(16, 3).I32(20, 41)},
        {"attack result", [&] { gateway.SendAttackResult(creature); },
         Image(122, 36).I32(16, 41).I32(20, 21).I32(24, 9)},
        {"notification", [&] { gateway.SendNotification(map, "Critical!", 1, 2, 3); },
         Image(116, 284).F32(16, 1).F32(20, 2).F32(24, 3).Short(28, "Critical!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.send();
        const auto sent = StreamOf(link);
        // A failed ASSERT leaves the test body, so sent[0] is never read from an empty vector.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], c.expected);
    }

    // The turn of a creature that takes no turns names nobody.
    creature->TakesTurns = 0;
    gateway.SendTurn(map);
    EXPECT_EQ(StreamOf(link), (std::vector<Bytes>{BuildTurnMessage(3, -1)}));
    // Index 5 lies beyond the two entries. The turn message still goes out, with round 3 and -1 in
    // place of an id.
    map->InitiativeList->CurrentIndex = 5;
    gateway.SendTurn(map);
    EXPECT_EQ(StreamOf(link), (std::vector<Bytes>{BuildTurnMessage(3, -1)}));
}

TEST_F(ActionGatewayTest, NotificationsAreSharedOnlyFromTheCurrentMap) {
    TSenderSock* link = AddLink();
    // Making a second map does not change the root's current one, as the check against map below
    // shows.
    TWorld* elsewhere = NewMap();
    // Until a map is set the gateway reports the root's current map.
    EXPECT_EQ(gateway.GetWorld(), Root->CurrentWorld);
    EXPECT_EQ(gateway.GetWorld(), map);
    gateway.SendNotification(elsewhere, "x", 0, 0, 0);
    EXPECT_TRUE(StreamOf(link).empty());
    // A map set here takes precedence over the root's current map, so the two maps change roles:
    // notifications from map are now dropped and those from elsewhere go out.
    gateway.SetWorld(elsewhere);
    gateway.SendNotification(map, "x", 0, 0, 0);
    EXPECT_TRUE(StreamOf(link).empty());
    gateway.SendNotification(elsewhere, "x", 0, 0, 0);
    EXPECT_EQ(StreamOf(link).size(), 1u);
    // A map that goes away is forgotten; the root's current map takes over.
    gateway.ForgetWorld(elsewhere);
    EXPECT_EQ(gateway.GetWorld(), map);
}

TEST_F(ActionGatewayTest, ARemovedCreatureStillReportsHealthPositionAndVerbsOnly) {
    TSenderSock* link = AddLink();
    map->AttackPanel = Add<TTestAttackPanel>(map);
    // With waypoints and an attack panel in place, the path and the attack result have content.
    // Their silence below can then only come from the Removed flag.
    for (int i = 0; i < 3; ++i) creature->AppendWaypoint({});
    // Only the flag changes. The creature stays in memory with its fields, so the operations that
    // still report it have valid data to read.
    creature->Removed = 1;
    struct Case {
        const char* name;
        std::function<void()> send;
        std::int32_t type;
    };
    // Type 0 means that nothing may be sent. Any other value is the type of the one message
    // expected.
    const Case cases[] = {
        {"combat action", [&] { gateway.SendCombatAction(creature, 1, 2, 3, 4); }, 0},
        {"lunge", [&] { gateway.SendLunge(creature, 1, other); }, 0},
        {"attack result", [&] { gateway.SendAttackResult(creature); }, 0},
        {"path", [&] { gateway.SendPath(creature, true); }, 0},
        {"health", [&] { gateway.SendHealth(creature); }, msgHealth},
        {"position", [&] { gateway.SendPosition(creature); }, msgThingPosition},
        {"verb", [&] { gateway.SendVerb(creature, "Open"); }, msgExecuteVerb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.send();
        const auto sent = StreamOf(link);
        if (c.type == 0) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(NetMessageType(sent[0]), static_cast<std::uint32_t>(c.type));
        }
    }
    // A thing that is not living sends none of the creature's actions.
    item->AppendWaypoint({});
    gateway.SendCombatAction(item, 1, 2, 3, 4);
    gateway.SendLunge(item, 1, other);
    gateway.SendAttackResult(item);
    // item was given a waypoint above, so its path is held back because item is not living and not
    // because the path is empty.
    gateway.SendPath(item, true);
    EXPECT_TRUE(StreamOf(link).empty());
}

TEST_F(ActionGatewayTest, APathGoesOutWithItsWalkFlagAndLastWaypoint) {
    TSenderSock* link = AddLink();
    // The five waypoints run from (100, 200) to (104, 196). That gives 104 and 196 as the last
    // column and row, and (102, 198) at index 2.
    for (int i = 0; i < 5; ++i) creature->AppendWaypoint({0, 0, 0, 100 + i, 200 - i});
    // Deliberately unlike the five waypoints, so a message that sent the waypoint count in this
    // field would be caught.
    creature->SquaresLeft = 4;
    gateway.SendPath(creature, true);
    gateway.SendPath(creature, false);
    const auto sent = StreamOf(link);
    ASSERT_EQ(sent.size(), 2u);
    for (const Bytes& m : sent) {
        ASSERT_EQ(m.size(), 76u);
        // The reader's result is tested before use, because it may come back empty when the bytes
        // do not parse.
        auto read = ReadMovePathMessage(m);
        ASSERT_TRUE(read && read->HasWaypoints);
        EXPECT_EQ(read->Id, 41);
        EXPECT_EQ(read->LastColumn, 104);
        EXPECT_EQ(read->LastRow, 196);
        EXPECT_EQ(read->SquaresLeft, 4);
        EXPECT_EQ(read->Waypoints[2], (TGridCell{102, 198}));
    }
    // The walk flag travels in the word at offset 4: 1 for the first call with true, 0 for the
    // second with false.
    EXPECT_EQ(ReadMessageU32(sent[0], 4), 1u);
    EXPECT_EQ(ReadMessageU32(sent[1], 4), 0u);
}

TEST_F(ActionGatewayTest, CommittedMovesSendEachSelectedThingInSelectionOrder) {
    TSenderSock* link = AddLink();
    // The things joined the map as creature, other, item but are selected as item, creature,
    // other. The expected order therefore cannot be met by walking the map.
    map->SelectedList.Append(item);
    map->SelectedList.Append(creature);
    map->SelectedList.Append(other);
    gateway.CommitMoves(map);
    const auto sent = StreamOf(link);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], BuildThingPositionMessage(*item));
    EXPECT_EQ(sent[1], BuildThingPositionMessage(*creature));
    EXPECT_EQ(sent[2], BuildThingPositionMessage(*other));
}

TEST_F(ActionGatewayTest, AnAttackRequestGoesOnlyToTheLinkOfTheControllingPlayer) {
    TSenderSock* host = AddLink(0, "Host", true);
    TSenderSock* ann = AddLink(2, "Ann", true);
    // Names are matched without regard to case: the link called Ann answers to ANN here and to ann
    // in the request below.
    EXPECT_TRUE(gateway.HasLinkNamed("ANN"));
    EXPECT_FALSE(gateway.HasLinkNamed("Bob"));

    // Without an attacks object there is no attack state to send.
    EXPECT_FALSE(gateway.SendAttackRequest("Ann", creature));
    // Kept in a pointer of its own type until ChosenLine is set, then moved into the creature,
    // which owns it from there on.
    auto attacks = std::make_unique<TFixedAttacks>();
    attacks->ChosenLine = "Claw +4";
    creature->Attacks = std::move(attacks);
    creature->AttackTarget = other;
    // The creature now has its attacks and a target, so only the name Bob, which no link has, can
    // make this call return false.
    EXPECT_FALSE(gateway.SendAttackRequest("Bob", creature));
    EXPECT_TRUE(gateway.SendAttackRequest("ann", creature));

    EXPECT_TRUE(StreamOf(host).empty());
    // 880 bytes: over the stream even where the link has a datagram socket.
    EXPECT_EQ(ann->PendingDatagrams(), 0u);
    const auto sent = StreamOf(ann);
    // Exactly one message also shows that the first request for Ann, refused for want of an
    // attacks object, left nothing in her queue.
    ASSERT_EQ(sent.size(), 1u);
    auto read = ReadAttackRequestMessage(sent[0]);
    ASSERT_TRUE(read);
    EXPECT_EQ(sent[0].size(), 880u);
    EXPECT_EQ(read->AttackerId, 41);
    EXPECT_EQ(read->TargetId, 42);
    EXPECT_EQ(read->ChosenLine, "Claw +4");
}

// ============================================================================
// Thing states
// ============================================================================

TEST_F(ActionGatewayTest, TheLinksPlayerGetsControlByKindControlValueOrName) {
    creature->Attacks = std::make_unique<TFixedAttacks>();
    // The text must come back unchanged in the attack lines message, which is sent only with
    // control.
    static_cast<TFixedAttacks*>(creature->Attacks.get())->Text = "Claw +4, Bite +2";
    // A model name makes each state end with the model message (111). A thing without one sends no
    // such message.
    creature->ModelFile = "wolf.cgm";
    struct Case {
        std::int32_t kind;
        const char* linkName;
        std::int32_t controlValue;
        const char* owner;
        bool controls;
    };
    // Kind 0 controls the thing whatever its other fields say. Kind 1 follows the control value.
    // Kind 2 follows the owner's name, ignoring case, and not the control value: Bob is refused
    // Ann's thing although the value is 1. A thing without an owner is not given to a kind 2 link
    // that still has the default name.
    for (auto [kind, linkName, controlValue, owner, controls] : {Case{0, "Host", 0, "", true},
                                                                 {1, "Host", 1, "", true},
                                                                 {1, "Host", 0, "", false},
                                                                 {2, "ann", 0, "ANN", true},
                                                                 {2, "Bob", 1, "Ann", false},
                                                                 {2, "New Player", 0, "", false}}) {
        SCOPED_TRACE(std::string(linkName) + " kind " + std::to_string(kind));
        gateway.Links().FreeAll();
        TSenderSock* link = AddLink(kind, linkName);
        creature->ControlValue = controlValue;
        creature->OwnerPlayerName = owner;
        // The rule is asked directly first, so when the message sequence below is wrong one can
        // tell whether the rule or the sending is at fault.
        EXPECT_EQ(LinkControlsThing(link, *creature), controls);
        gateway.SendThingState(link, creature, nullptr);
        const auto sent = StreamOf(link);
        // Every state opens with the record (103). A controlling player then gets the grant (104),
        // the stats (113) and the attack lines (117); another player gets only the release (105).
        // The model (111) closes both.
        const std::vector<std::uint32_t> expected =
            controls ? std::vector<std::uint32_t>{103, 104, 113, 117, 111} : std::vector<std::uint32_t>{103, 105, 111};
        EXPECT_EQ(TypesOf(sent), expected);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0], BuildThingRecordMessage(*creature));
        // The second message is either the grant or the release, and both carry the thing's id, so
        // one check serves both outcomes.
        EXPECT_EQ(ReadThingIdMessage(sent[1]), 41);
        if (controls) {
            EXPECT_EQ(sent[2], BuildThingStatsMessage(*creature));
            auto lines = ReadAttackTextMessage(sent[3]);
            ASSERT_TRUE(lines);
            EXPECT_EQ(lines->Id, 41);
            EXPECT_EQ(lines->Text, "Claw +4, Bite +2");
            EXPECT_EQ(ReadMessageU32(sent[3], 12), 0u);
        }
        EXPECT_EQ(sent.back(), BuildSetModelMessage(*creature));
    }
    // A link that knows no player answers as a new link does.
    TConnection plain;
    creature->OwnerPlayerName = "new player";
    creature->ControlValue = 1;
    EXPECT_TRUE(LinkControlsThing(&plain, *creature));
    // ControlValue is still 1, so the refusal comes from the name alone. The plain link is thus
    // judged as kind 2 is in the table.
    creature->OwnerPlayerName = "Ann";
    EXPECT_FALSE(LinkControlsThing(&plain, *creature));
}

TEST_F(ActionGatewayTest, AStateIntoAGivenBatchCarriesNoControlMessagesAndQueuesNothing) {
    TSenderSock* link = AddLink(0);
    TSocketBuffer batch;
    // The first state has no link and adds only the record, 103. The second names a kind 0 link
    // and adds 103, 104 and 113 behind it, which gives the four types expected below.
    gateway.SendThingState(nullptr, item, &batch);
    gateway.SendThingState(link, item, &batch);
    // When a batch is given, the link only decides which control messages go into it. Its queue is
    // left alone, and sending the batch is up to the caller.
    EXPECT_EQ(link->QueuedTCPBytes(), 0u);
    // Without a link there is nobody to grant or release control to.
    EXPECT_EQ(TypesOf(SplitMessages(batch.Bytes())), (std::vector<std::uint32_t>{103, 103, 104, 113}));
}

TEST_F(ActionGatewayTest, OnlyRecordsLongerThanTheBaseBlockAreSentWhole) {
    TSenderSock* link = AddLink();
    auto* sized = Add<TSizedThing>(map);
    sized->NetworkId = 50;
    // Keeps the model message out of the state, so the expected types are the record alone or the
    // record and the whole record.
    sized->ModelFile.clear();
    // 0 is the base length itself, 1 is the shortest record that counts as longer, and 64 is a
    // longer one.
    for (std::int32_t extra : {0, 1, 64}) {
        SCOPED_TRACE(extra);
        sized->Extra = extra;
        // With neither a link nor a batch the state has nowhere to go; the queue check below
        // covers this call as well as the next.
        gateway.SendThingState(nullptr, sized, nullptr);
        TSocketBuffer batch;
        gateway.SendThingState(nullptr, sized, &batch);
        const auto sent = SplitMessages(batch.Bytes());
        // Nothing goes to a link that was not named.
        EXPECT_EQ(link->QueuedTCPBytes(), 0u);
        if (extra == 0) {
            EXPECT_EQ(TypesOf(sent), (std::vector<std::uint32_t>{103}));
            continue;
        }
        ASSERT_EQ(TypesOf(sent), (std::vector<std::uint32_t>{103, 123}));
        const Bytes& whole = sent[1];
        // The lengths are 321 and 384 bytes for extras of 1 and 64. The base block takes 300 of
        // them and the thing's own block the extra ones, which leaves 20 for the rest of the
        // message.
        ASSERT_EQ(whole.size(), 320u + static_cast<std::size_t>(extra));
        auto read = ReadThingBinaryRecordMessage(whole);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->Id, 50);
        // The word at offset 8 carries the length of the complete message, not that of the record.
        EXPECT_EQ(ReadMessageU32(whole, 8), whole.size());
        // The base block is skipped (zero); the thing's own block follows it.
        EXPECT_TRUE(std::all_of(read->Record.begin(), read->Record.begin() + 300, [](auto b) { return b == 0; }));
        // 300 is the base size, where TSizedThing puts its mark. If the base block grows, this
        // index, the range above and the 320 have to change together.
        EXPECT_EQ(read->Record[300], 0x5A);
    }
}

TEST_F(ActionGatewayTest, ThingsThatAreGoneCarriedOrPrivateSendNoState) {
    // A kind 0 link controls any thing, so silence on it cannot come from the control rule.
    TSenderSock* link = AddLink(0);
    struct Case {
        const char* name;
        std::function<void(Thing&)> set;
    };
    const Case cases[] = {
        {"removed", [](Thing& t) { t.Removed = 1; }},
        {"carried", [&](Thing& t) { t.Container = creature; }},
        {"hidden from peers", [](Thing& t) { t.HideFromPeers = 1; }},
        {"local only", [](Thing& t) { t.LocalOnly = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new thing for each case keeps the fields set by earlier cases from adding up, so each
        // field has to stop the state on its own.
        auto* thing = Add<TMobile>(map);
        // Gives PublishThing a modifier list to send besides the state, so the empty stream below
        // covers both parts.
        AddModifier(thing, "Blessed", 4, 2);
        c.set(*thing);
        TSocketBuffer batch;
        // Tries the three ways a state can leave: to a named link, into a given batch and by
        // publishing to all links.
        gateway.SendThingState(link, thing, nullptr);
        gateway.SendThingState(nullptr, thing, &batch);
        gateway.PublishThing(thing);
        EXPECT_TRUE(batch.Empty());
        EXPECT_TRUE(StreamOf(link).empty());
    }
    // Hidden and local things never announce their modifiers either.
    for (auto set : {&Thing::HideFromPeers, &Thing::LocalOnly}) {
        auto* thing = Add<TMobile>(map);
        AddModifier(thing, "Blessed", 4, 2);
        // The field is chosen through a pointer to member, so one loop body serves both flags.
        // Removed and carried things are not tried with SendModifiers here.
        thing->*set = 1;
        gateway.SendModifiers(thing);
        EXPECT_TRUE(StreamOf(link).empty());
    }
}

TEST_F(ActionGatewayTest, ModifierListsSendTheNamedEntriesOfKindsOneAndTwo) {
    TSenderSock* link = AddLink();
    // An empty collection sends nothing at all.
    gateway.SendModifiers(creature);
    EXPECT_TRUE(StreamOf(link).empty());

    // Only kind-3 entries: the list's begin and end, nothing between.
    AddModifier(creature, "Dead", 9, 3);
    // The collection is not empty, only nothing in it qualifies. Emptiness is thus judged before
    // the entries are filtered, and the far side still gets a begin and an end.
    gateway.SendModifiers(creature);
    EXPECT_EQ(TypesOf(StreamOf(link)), (std::vector<std::uint32_t>{2012, 2013}));

    // The arguments are name, id, kind and duration. Of the five entries now present, Dead (kind
    // 3) and Prone (kind 0) fall out by kind and Unnamed by its id 0, which leaves Blessed and
    // Hasted in the order they were added.
    AddModifier(creature, "Blessed", 5, 2, 3);
    AddModifier(creature, "Unnamed", 0, 2);
    AddModifier(creature, "Hasted", 6, 1, -1);
    AddModifier(creature, "Prone", 7, 0);
    gateway.SendModifiers(creature);
    const auto sent = StreamOf(link);
    ASSERT_EQ(TypesOf(sent), (std::vector<std::uint32_t>{2012, 2007, 2007, 2013}));
    EXPECT_EQ(sent[0], BuildModifierListMarker(msgModifierListBegin, 41));
    EXPECT_EQ(sent[3], BuildModifierListMarker(msgModifierListEnd, 41));
    auto first = ReadModifierMessage(sent[1]);
    auto second = ReadModifierMessage(sent[2]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->Name, "Blessed");
    EXPECT_EQ(first->ModifierId, 5);
    // The value sent is the entry's duration: 3 for Blessed and -1 for Hasted.
    EXPECT_EQ(first->Value, 3);
    EXPECT_EQ(second->Name, "Hasted");
    EXPECT_EQ(second->Value, -1);

    // A thing that is not living has no modifier list to send.
    gateway.SendThingModifiers(link, item, nullptr);
    EXPECT_TRUE(StreamOf(link).empty());
    // Without a batch the list goes to the named link as one batch.
    gateway.SendThingModifiers(link, creature, nullptr);
    // Begin, the two entries that qualify and end make four messages.
    EXPECT_EQ(StreamOf(link).size(), 4u);
}

TEST_F(ActionGatewayTest, APublishedThingTellsEachLinkWhetherItsPlayerControlsIt) {
    TSenderSock* host = AddLink(0, "Host");
    TSenderSock* stranger = AddLink(2, "Bob");
    TSenderSock* owner = AddLink(2, "Ann");
    // Set after the links were added, so control has to be worked out for each link at the time of
    // publishing. The kind 0 link is granted it by its kind, Ann by her name, and Bob is refused.
    creature->OwnerPlayerName = "Ann";
    AddModifier(creature, "Blessed", 5, 2);
    gateway.PublishThing(creature);
    // The modifier list follows the state and is the same for all three links; only the control
    // part in front of it differs.
    const std::vector<std::uint32_t> granted{103, 104, 113, 2012, 2007, 2013};
    const std::vector<std::uint32_t> released{103, 105, 2012, 2007, 2013};
    EXPECT_EQ(TypesOf(StreamOf(host)), granted);
    EXPECT_EQ(TypesOf(StreamOf(stranger)), released);
    EXPECT_EQ(TypesOf(StreamOf(owner)), granted);

    // The state goes only while the gateway is enabled.
    gateway.SetEnabled(false);
    gateway.PublishThing(creature);
    // The modifier list stays back together with the state, although SendModifiers called by
    // itself does queue while the gateway is disabled.
    EXPECT_TRUE(StreamOf(host).empty());
}

// ============================================================================
// Host role
// ============================================================================

TEST_F(ActionGatewayTest, HostRoleMessagesNeverLeaveAPlayer) {
    TSenderSock* link = AddLink();
    // Gives the initiative order an entry, so that its silence is due to the role and not to an
    // empty list.
    map->InitiativeList->TurnTakers.Append(creature);
    gateway.SendVisibility(creature, false);
    gateway.SendResetMapState();
    gateway.SendInitiativeOrder(map, nullptr);
    TSocketBuffer batch;
    gateway.SendInitiativeOrder(map, &batch);
    // The role is checked for a given batch too, not only when the order would be queued on links.
    EXPECT_TRUE(batch.Empty());
    EXPECT_TRUE(StreamOf(link).empty());
    // An order that is refused uses up no number, so the counter stays at its start.
    EXPECT_EQ(gateway.MessageCounter(), 0);
}

TEST_F(ActionGatewayTest, AHostSendsVisibilityResetAndTheInitiativeOrder) {
    GameMode = kHostRole;
    TSenderSock* link = AddLink();
    gateway.SendVisibility(creature, false);
    gateway.SendVisibility(creature, true);
    item->LocalOnly = 1;
    // The flag makes this call send nothing, so the four calls here leave three messages: hidden
    // (value 2), shown (value 1) and the reset.
    gateway.SendVisibility(item, true);
    gateway.SendResetMapState();
    EXPECT_EQ(StreamOf(link), (std::vector<Bytes>{Image(108, 24, 2).I32(16, 41), Image(108, 24, 1).I32(16, 41),
                                                  Image(109, 24)}));

    // The order names the map's active things that take turns, by their
    // place in the turn-taker list; local and inactive things are left out.
    auto* hidden = Add<TMobile>(map);
    hidden->NetworkId = 60;
    hidden->Visible = 0;
    auto* local = Add<TMobile>(map);
    local->NetworkId = 61;
    local->LocalOnly = 1;
    TThingList& order = map->InitiativeList->TurnTakers;
    // The places are other 0, hidden 1, creature 2 and local 3. Entries that are left out still
    // count, so creature is sent with place 2 and not 1.
    for (Thing* t : std::initializer_list<Thing*>{other, hidden, creature, local}) order.Append(t);
    gateway.SendInitiativeOrder(map, nullptr);
    // Sent twice so that the number in the message can be seen to go up.
    gateway.SendInitiativeOrder(map, nullptr);
    // The expected order has a count of 2 at offset 16, then an id and a place for each thing: 41
    // with 2 and 42 with 0. That makes 20 + 2 * 8 = 36 bytes.
    const auto sent = StreamOf(link);
    ASSERT_EQ(sent.size(), 2u);
    // Things in map order: creature (41) before other (42).
    EXPECT_EQ(sent[0], Image(1013, 36, 0).U32(16, 2).I32(20, 41).I32(24, 2).I32(28, 42).I32(32, 0).Bytes());
    // The word at offset 4 holds the counter before it is raised: 0 in the first message and 1 in
    // the second, after which the counter stands at 2.
    EXPECT_EQ(ReadMessageU32(sent[1], 4), 1u);
    EXPECT_EQ(gateway.MessageCounter(), 2);

    // Into a given batch: appended there, nothing queued.
    TSocketBuffer batch;
    gateway.SendInitiativeOrder(map, &batch);
    EXPECT_TRUE(StreamOf(link).empty());
    const auto inBatch = SplitMessages(batch.Bytes());
    ASSERT_EQ(inBatch.size(), 1u);
    // Orders written into a batch take their number from the same counter as queued ones, so this
    // one carries 2.
    EXPECT_EQ(ReadMessageU32(inBatch[0], 4), 2u);
}

// ============================================================================
// Start-up and threads
// ============================================================================

TWorld* ForgottenBefore = nullptr;
// The hook is a plain function pointer and can carry no state, so the map is noted in a variable
// outside the test.
void RecordDestroyed(TWorld* map) { ForgottenBefore = map; }

TEST_F(ActionGatewayTest, StartUpInstallsTheGatewayAndItForgetsDestroyedMaps) {
    // Installed before start-up, so the gateway's hook comes on top of this one and has to pass
    // each call on. ForgottenBefore shows whether it does.
    ChainWorldDestroyed(RecordDestroyed);
    InitActionGateway();
    TNetActionGateway* installed = NetActionGateway();
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(ActionGateway, installed);
    // A gateway fresh from start-up is disabled; the fixture enables its own one explicitly.
    EXPECT_FALSE(installed->Enabled());
    // A second start-up keeps the one gateway.
    InitActionGateway();
    EXPECT_EQ(NetActionGateway(), installed);

    TWorld* elsewhere = NewMap();
    installed->SetWorld(elsewhere);
    // The hook is called by hand and map itself lives on. It is not the map the gateway was given,
    // so that choice must survive the call.
    OnWorldDestroyed(map);
    EXPECT_EQ(installed->GetWorld(), elsewhere);
    EXPECT_EQ(ForgottenBefore, map);
    OnWorldDestroyed(elsewhere);
    EXPECT_EQ(ForgottenBefore, elsewhere);
    // The gateway has dropped its map and reports the root's current one again, as it does before
    // any map is set.
    EXPECT_EQ(installed->GetWorld(), Root->CurrentWorld);

    FinalizeActionGateway();
    EXPECT_EQ(ActionGateway, nullptr);
    EXPECT_EQ(NetActionGateway(), nullptr);
    // Finalizing also takes the gateway's hook off the chain, leaving the handler that was
    // installed before start-up.
    EXPECT_EQ(OnWorldDestroyed, &RecordDestroyed);
    // Start-up and finalizing have replaced the pointer that SetUp stored, so it is put back
    // before TearDown runs.
    ActionGateway = &gateway;
}

TEST_F(ActionGatewayTest, SendersOnSeveralThreadsEachQueueWholeMessages) {
    // Kind 0 makes every state carry a grant, which lets the last count below check a second
    // message from the same batch.
    TSenderSock* link = AddLink(0);
    constexpr int kThreads = 4;
    constexpr int kRounds = 100;
    std::vector<TMobile*> movers;
    // All movers are made and filled before the first thread starts, and each thread then sends
    // only its own. What the threads share is the gateway and the link.
    for (int i = 0; i < kThreads; ++i) {
        movers.push_back(Add<TMobile>(map));
        movers.back()->NetworkId = 100 + i;
        for (int w = 0; w < 20; ++w) movers.back()->AppendWaypoint({0, 0, 0, i, w});
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop changes it while the threads run. The
        // rest is captured by reference and outlives them, as they are joined before the test
        // ends.
        threads.emplace_back([&, i] {
            for (int r = 0; r < kRounds; ++r) {
                // Each round mixes single messages with a state queued as a batch, so both ways
                // into the stream queue compete across the threads.
                gateway.SendPosition(movers[static_cast<std::size_t>(i)]);
                gateway.SendPath(movers[static_cast<std::size_t>(i)], true);
                gateway.SendThingState(link, movers[static_cast<std::size_t>(i)], nullptr);
            }
        });
    }
    for (auto& t : threads) t.join();
    Bytes rest;
    link->FlushTCP();
    Bytes stream;
    for (;;) {
        Bytes more = DrainSocket(PeerOf(link));
        // An empty drain alone does not end the loop, because the queue may still hold bytes that
        // the socket had no room for. Flushing and draining take turns until both are empty.
        if (more.empty() && link->QueuedTCPBytes() == 0) break;
        // The pieces are joined before they are split into messages, since one drain may stop in
        // the middle of a message.
        stream.insert(stream.end(), more.begin(), more.end());
        link->FlushTCP();
    }
    const auto sent = SplitMessages(stream, &rest);
    // Leftover bytes would mean that a message was cut or mixed with another thread's. An empty
    // rest means the stream divides exactly into messages.
    EXPECT_TRUE(rest.empty());
    std::map<std::uint32_t, int> counts;
    for (const Bytes& m : sent) ++counts[NetMessageType(m)];
    // Each type is expected 4 * 100 = 400 times: once per round on every thread, with none lost
    // and none doubled.
    EXPECT_EQ(counts[msgThingPosition], kThreads * kRounds);
    EXPECT_EQ(counts[msgMovePath], kThreads * kRounds);
    EXPECT_EQ(counts[msgThingRecord], kThreads * kRounds);
    EXPECT_EQ(counts[msgControlGranted], kThreads * kRounds);
}

}  // namespace
}  // namespace zarvo::testing
