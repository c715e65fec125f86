// Hostile messages: too short for what their step reads, with a header that
// lies about the length, a count that does not fit, an id that names
// nothing. Each is refused (and logged) or ignored, and the world, the
// files, the map list and the link are exactly as before.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "client/net/game_messages.h"
#include "client/net/message_types.h"
#include "client/net/tests/dispatcher_fixture.h"
#include "client/net/tests/message_image.h"
#include "client/world/root.h"
#include "client/world/rules_bases.h"
#include "client/world/terrain_bases.h"
#include "client/world/terrain_transfer.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"

namespace zarvo::testing {
namespace {

// Everything a message could change, written out.
std::string Digest(TWorld* map, const TDispatchContext& context, const TNetDispatcher& dispatcher) {
    // Held until the text is complete, so the map, its grids and its things are read as one state.
    // The tests compare two of these texts, one taken before a message and one after. A field that
    // is not written here can change without any of those comparisons noticing, so new state that
    // a message can touch needs its own entry.
    TWorldLockGuard lock(WorldLock());
    std::ostringstream out;
    // CurrentWorld is written as an address, so a switch to another map shows even when the map
    // count stays the same. For the same reason the text means something only within one run and
    // can't be compared with a stored one.
    out << "maps " << Root->Maps.Count() << " current " << Root->CurrentWorld << " asked "
        << Root->ExtraStrings.Count() << " list " << dispatcher.MapList.Count() << " blocks "
        << dispatcher.TerrainBlocks << "\n";
    // The casts to int print a number even where the field is byte-sized; a character type
    // streamed as it is would put a raw character into the text.
    out << "hour " << map->HourOfDay << " weather " << map->WeatherKind << "/" << map->WeatherValue << " fog "
        << int(map->FogOfWar) << " dark " << int(map->Dark) << "\n";
    if (map->FieldStrings)
        for (const std::string& line : map->FieldStrings->Strings) out << "line " << line << "\n";
    if (map->FloatingNotifications) out << "notes " << map->FloatingNotifications->Count() << "\n";
    if (map->InitiativeList) out << "current " << map->InitiativeList->CurrentIndex << "\n";
    if (map->Terrain && map->Terrain->Maps) {
        out << "grids " << map->Terrain->Maps->Count() << "\n";
        for (TBaseMap* grid : map->Terrain->Maps->Items) {
            // One sum stands for all the cells of a grid. The different weights keep opposite
            // changes in two fields of a cell from cancelling: GroundLevel up by 1 with Lift down
            // by 1 moves the sum by 1 - 3 = -2, where equal weights would give 0.
            double sum = 0;
            // The upper bounds are exclusive: a grid from -128 to 128 is walked from -128 to 127.
            // A cell without an address adds nothing.
            for (std::int32_t x = grid->MinX(); x < grid->MaxX(); ++x)
                for (std::int32_t y = grid->MinY(); y < grid->MaxY(); ++y)
                    if (const TTerrainCell* cell = grid->CellAddress(x, y))
                        sum += cell->GroundLevel + cell->Lift * 3 + cell->WaterLevel * 7 + cell->CellType * 11;
            out << "grid " << grid->MinX() << "," << grid->MinY() << " sum " << sum << " segments "
                << grid->Segments.Count() << "\n";
        }
    }
    out << "things " << map->ThingCount() << "\n";
    // Things are written in slot order, so a thing that moved to another slot changes the text
    // too. Empty slots are skipped here; the thing count above is written separately.
    for (Thing* t : map->ActiveSlots()) {
        if (!t) continue;
        out << t->ClassName() << " " << t->NetworkId << " " << t->Name << " @" << t->Position.x << ","
            << t->Position.y << "," << t->Position.z << " ->" << t->MoveTarget.x << "," << t->MoveTarget.z << " h"
            << t->Heading << " hp" << t->HitPoints << "/" << t->MaxHitPoints << " v" << int(t->Visible) << " r"
            << int(t->Removed) << " b" << t->BehaviourMode << " c" << t->ControlValue << " s" << t->Speed << " a"
            << t->Strength << "," << t->Dexterity << "," << t->Charisma << " p" << t->PathCount << "/"
            << t->PathIndex << " w" << int(t->Walking) << " m" << t->ModelFile << " av" << t->AvatarFile << " d"
            << t->Damage << " in" << t->Container << " it" << t->InitiativeTotal << " target" << t->AttackTarget;
        if (t->CarriedItems) out << " carries" << t->CarriedItems->Count();
        // Both the list and a single entry may be null. Duration, Stale and Text are written along
        // with the name and id, so a modifier altered in place shows as well as one added or taken
        // away.
        if (t->Modifiers)
            for (int i = 0; i < t->Modifiers->Count(); ++i)
                if (const TBaseModifierObject* m = t->Modifiers->Get(i))
                    out << " mod" << m->Name << "/" << m->Duration << "/" << m->Id << "/" << int(m->Stale) << "/"
                        << m->Text;
        if (t->Attacks) out << " atk" << t->Attacks->AttackModifier << "/" << t->Attacks->CurrentAttack;
        out << "\n";
    }
    // The two accessors are called through a const reference, hence the casts; their values are
    // only read and printed here.
    out << "file " << const_cast<TDispatchContext&>(context).TransferFile() << " counter "
        << const_cast<TDispatchContext&>(context).LastInitiativeCounter() << "\n";
    return out.str();
}

// Gives the map something to lose before each test: a creature that carries an item, has a
// modifier and stands in the portrait list. With an empty map, a message wrongly applied could
// find nothing to change, and the digests would match for the wrong reason.
class DispatcherHostileTest : public DispatcherTest {
protected:
    void SetUp() override {
        DispatcherTest::SetUp();
        // A fatal assertion in the base SetUp ends only that function, not this one. Without this
        // check the lines below would go on with a world that may be half built.
        if (HasFatalFailure()) return;
        // The tests write the ids 1 and 2 straight into their messages, so these two numbers must
        // stay as they are.
        creature = AddThing("TMonster", 1, {1.0f, 0.0f, 1.0f});
        item = AddThing("TBaseItem", 2, {2.0f, 0.0f, 2.0f});
        creature->AddCarriedItem(item);
        creature->Modifiers->AddModifier("Bless", "+1", nullptr, 3, 0, 1);
        // Sets the id on the last entry of the list, the one just added. The modifier message for
        // an unknown thing below carries the same 5 and "Bless", so applying it to the wrong owner
        // would have a matching modifier to hit.
        creature->Modifiers->Get(creature->Modifiers->Count() - 1)->Id = 5;
        creature->PathCount = 0;
        creature->AvatarFile = "creature.bmp";
        Portraits().AddThing(creature);
        RollWindow();
    }

    // The qualified name is needed: inside the class, plain Digest finds this member, which takes
    // no arguments, and hides the free function.
    std::string Digest() { return zarvo::testing::Digest(map, context, dispatcher); }

    Thing* creature = nullptr;
    Thing* item = nullptr;
};

// Every type that has a step and reads a payload.
constexpr std::int32_t kTypesWithPayload[] = {
    msgThingRecord,  msgControlGranted, msgControlReleased, msgHealth,        msgThingVisible,
    msgSetModel,     msgThingStats,     msgSpawnThing,      msgLunge,         msgNotification,
    msgAttackText,   msgSetListText,    msgThingPlaced,     msgAttackRequest, msgThingBinaryRecord,
    msgExecuteVerb,  msgSetHeading,     msgThingRemoved,    msgCarriedItems,  msgModifier,
    msgModifierDef,  msgDropAllItems,   msgAddCarriedItem,  msgModifierListBegin, msgThingPosition,
    msgStopPath,     msgMovePath,       msgTurn,            msgInitiativeAdd, msgInitiativeOrder,
    msgTerrainRow,   msgTerrainBlock,   msgTerrainCell,     msgMapProperties, msgMapListBegin,
    msgMapListEntry, msgMapListEnd,     msgHourOfDay,       msgEnvironment,   msgSetAvatar,
    msgAvatarFileBegin, msgAvatarFileData, msgFileBegin,    msgFileData,
};

TEST_F(DispatcherHostileTest, AMessageWithNothingButItsHeaderIsRefusedAndChangesNothing) {
    for (std::int32_t type : kTypesWithPayload) {
        const std::string before = Digest();
        // The old capture is destroyed before the new one is built. A plain assignment from
        // make_unique would construct the second while the first still lived. A fresh log for each
        // type means a refusal found below belongs to this message and not to an earlier one.
        log.reset();
        log = std::make_unique<TCapturedLog>();
        Dispatch(TMessageImage(type, kNetHeaderSize));
        EXPECT_EQ(Digest(), before) << type;
        EXPECT_TRUE(LoggedRefusal(*log, type)) << type;
    }
    // A refused message must not cause a reply either; this covers all the types of the loop at
    // once.
    EXPECT_TRUE(Sent().empty());
}

// Types with the length their step needs at least.
struct TLayoutSize {
    std::int32_t type;
    std::size_t size;
};
// Sizes count the whole message, header included. For messages with a variable tail, such as
// msgMovePath, this is the fixed head only.
const std::vector<TLayoutSize> kLayoutSizes = {
    {msgThingRecord, 265},          {msgHealth, kHealthMessageSize},
    {msgThingStats, 56},            {msgSpawnThing, kSpawnThingMessageSize},
    {msgLunge, kLungeMessageSize},  {msgNotification, kNotificationMessageSize},
    {msgThingPlaced, kThingPlacedMessageSize}, {msgAttackRequest, kAttackRequestMessageSize},
    {msgExecuteVerb, kExecuteVerbMessageSize}, {msgModifier, 109},
    {msgThingPosition, kThingPositionMessageSize}, {msgTurn, kTurnMessageSize},
    {msgTerrainRow, kTerrainRowSize},   {msgTerrainBlock, kTerrainBlockSize},
    {msgTerrainCell, kTerrainCellSize}, {msgMapProperties, kMapPropertiesSize},
    {msgMapListBegin, kMapListMessageSize},    {msgEnvironment, kEnvironmentMessageSize},
    {msgMovePath, kMovePathHeadSize},
};

TEST_F(DispatcherHostileTest, AMessageShorterThanItsLayoutIsRefusedByItsBytesOrByItsHeader) {
    // Ids 1 and 2 name the fixture's creature and item, so an unknown id can't be what stops the
    // message. For msgThingStats, with 56 bytes, cut is 55 bytes under a header that says 56, and
    // early is 56 bytes under a header that says 55; the smaller of the two numbers has to decide
    // in both cases.
    for (const TLayoutSize& c : kLayoutSizes) {
        // Cut one byte short of its layout while its header claims the
        // whole length: the bytes count.
        Bytes cut = TMessageImage(c.type, c.size).I32(16, 1).I32(20, 2);
        cut.resize(c.size - 1);
        // All the bytes given, but the header ends the message one byte
        // sooner: the header counts.
        const Bytes early = TMessageImage(c.type, c.size).I32(16, 1).I32(20, 2).Length(static_cast<std::uint32_t>(c.size - 1));
        for (const Bytes& m : {cut, early}) {
            const std::string before = Digest();
            log.reset();
            log = std::make_unique<TCapturedLog>();
            Dispatch(m);
            // The printed byte count tells the two variants apart: one less than the layout is the
            // cut buffer, the full layout is the one with the early header.
            EXPECT_EQ(Digest(), before) << c.type << " of " << m.size() << " bytes";
            EXPECT_TRUE(LoggedRefusal(*log, c.type)) << c.type << " of " << m.size() << " bytes";
        }
    }
}

TEST_F(DispatcherHostileTest, PairListsWhoseCountDoesNotFitAreRefusedWhole) {
    for (std::int32_t type : {msgCarriedItems, msgInitiativeOrder}) {
        // A pair takes 8 bytes and 16 are given. A count of 3 needs 24, just too many. 0x20000000
        // times 8 is 2^32, which wraps to 0 in 32 bits and would seem to fit; 0xFFFFFFFF is -1
        // when read as signed, and its product wraps to 0xFFFFFFF8. The check has to hold without
        // such a product.
        for (std::uint32_t count : {3u, 0x20000000u, 0xFFFFFFFFu}) {
            // Two pairs given, each naming real things.
            const Bytes m = TMessageImage(type, kPairListHeadSize + 16, 9).U32(16, count).I32(20, 1).I32(24, 2).I32(28, 2).I32(32, 1);
            const std::string before = Digest();
            Dispatch(m);
            EXPECT_EQ(Digest(), before) << type << " " << count;
        }
    }
    // The log is not renewed inside the loops, so these two lines ask for at least one logged
    // refusal of each type, not one for each count. That nothing changed is checked for every
    // count above.
    EXPECT_TRUE(LoggedRefusal(*log, msgCarriedItems));
    EXPECT_TRUE(LoggedRefusal(*log, msgInitiativeOrder));
}

TEST_F(DispatcherHostileTest, IdsThatNameNothingAreIgnoredQuietly) {
    const std::int32_t nobody = 424242;
    // The unknown id stands once in the first place of a pair and once in the second, each time
    // beside the real creature.
    const TIdPair pairs[] = {{nobody, 1}, {1, nobody}};
    // These messages are meant to be long enough for their step, so that the id is what stops them
    // and no refusal is logged. Some mix a real id with the unknown one, to catch a step that
    // looks up only one of them. The second attack request names two things that exist, the item 2
    // and the creature 1, and must change nothing either.
    const std::vector<Bytes> messages = {
        BuildCommandMessage(msgControlGranted, nobody),
        BuildCommandMessage(msgThingRemoved, nobody),
        BuildCommandMessage(msgDropAllItems, nobody),
        BuildCommandMessage(msgModifierListBegin, nobody),
        BuildThingCommandMessage(msgSetHeading, 45.0f, nobody),
        TMessageImage(msgHealth, kHealthMessageSize).I32(16, nobody).F32(20, 0.1f),
        TMessageImage(msgThingVisible, 24, 2).I32(16, nobody),
        BuildTextMessage(msgSetModel, nobody, "Nobody.cgm"),
        TMessageImage(msgThingStats, 56).I32(16, nobody).I32(20, 99),
        TMessageImage(msgLunge, kLungeMessageSize).I32(16, 1).I32(20, nobody),
        BuildAttackTextMessage(nobody, "Bite +1"),
        TMessageImage(msgSetListText, 30).I32(16, nobody).Text(20, "1d6"),
        TMessageImage(msgThingPlaced, kThingPlacedMessageSize).I32(16, nobody).F32(20, 9.0f),
        TMessageImage(msgAttackRequest, kAttackRequestMessageSize).I32(16, nobody).I32(20, 1),
        TMessageImage(msgAttackRequest, kAttackRequestMessageSize).I32(16, 2).I32(20, 1),
        BuildExecuteVerbMessage(nobody, "Open"),
        TMessageImage(msgCarriedItems, kPairListHeadSize + 16).U32(16, 2).I32(20, nobody).I32(24, 2).I32(28, 1).I32(32, nobody),
        TMessageImage(msgModifier, kModifierMessageSize).I32(16, nobody).I32(20, 5).Text(24, "Bless"),
        BuildAddCarriedItemMessage(nobody, 2, 1),
        TMessageImage(msgThingPosition, kThingPositionMessageSize).I32(16, nobody).F32(20, 5.0f),
        TMessageImage(msgStopPath, 24).I32(16, nobody),
        TMessageImage(msgMovePath, 52, 1).I32(16, nobody).I32(28, 2),
        TMessageImage(msgInitiativeAdd, kInitiativeAddMessageSize).I32(16, nobody).I32(20, 4),
        TMessageImage(msgSetAvatar, 30).I32(16, nobody).Text(20, "nobody.bmp"),
        TMessageImage(msgThingBinaryRecord, 400).I32(16, nobody),
    };
    for (const Bytes& m : messages) {
        const std::string before = Digest();
        Dispatch(m);
        EXPECT_EQ(Digest(), before) << NetMessageType(m);
        // The log gathers over the whole loop, which is enough here because no message in the list
        // may be refused.
        EXPECT_FALSE(LoggedRefusal(*log, static_cast<std::int32_t>(NetMessageType(m)))) << NetMessageType(m);
    }
    // A turn for nobody changes the caption only.
    const std::string before = Digest();
    // The digest does not include the caption, so the texts must be equal although the message is
    // acted on.
    Dispatch(BuildTurnMessage(2, nobody));
    EXPECT_EQ(Digest(), before);
    // An order naming nobody still rebuilds the list and takes its counter.
    Dispatch(BuildInitiativeOrderMessage(1, pairs));
    // No digest is compared after this order, since the counter it brings is part of the text. One
    // entry remains for the two pairs.
    EXPECT_EQ(Portraits().Entries.Count(), 1);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(DispatcherHostileTest, TypesWithoutAStepAndBuffersWithoutAHeaderAreIgnored) {
    const std::string before = Digest();
    for (std::int32_t type : {0, 5, 6, 35, 36, 120, 122, 127, 131, 135, 2002, 2008, 2013, 3001, -1, 0x7FFFFFFF})
        Dispatch(TMessageImage(type, 64).I32(16, 1));
    // No whole header, or a header whose length is below its own size.
    Dispatch(Bytes{103, 0, 0, 0});
    // 265 bytes are enough for a record, so the claimed length of 4 is the one thing that keeps it
    // from being applied.
    Dispatch(TMessageImage(msgThingRecord, 265).Length(4));
    Dispatch(Bytes{});
    EXPECT_EQ(Digest(), before);
    // Unlike a message that is too short for its step, these leave no line in the log at all.
    EXPECT_TRUE(log->Lines().empty());
    EXPECT_TRUE(Sent().empty());
}

TEST_F(DispatcherHostileTest, EveryRegisteredClassMayBeMadeByARecordOrASpawnAndTheMapGoesOn) {
    // The host names the class; whatever the units registered (cameras,
    // panels, lights, weather) can arrive, be stepped, reset and freed.
    std::vector<std::string> names;
    // The names are copied first, so the loop below does not walk the class list while messages
    // are creating things from it.
    for (const TThingClass* c : Root->Classes) names.push_back(c->Name);
    // With no classes registered the loop would not run and the test would pass without having
    // tried anything.
    ASSERT_FALSE(names.empty());
    std::int32_t id = 5000;
    for (const std::string& name : names) {
        // The id is raised once for each class, so the first record gets 5001, clear of the
        // fixture's 1 and 2. The lookup, the move and the removal below all use this same number.
        Dispatch(TMessageImage(msgThingRecord, 265).Short(16, name).I32(117, ++id).Short(133, name).F32(238, 1.0f));
        EXPECT_NE(map->FindByNetId(id), nullptr) << name;
        // The removal at the end of the round names the recorded thing's id, so what the spawn
        // made is not its target and is left on the map for the steps that follow.
        Dispatch(TMessageImage(msgSpawnThing, kSpawnThingMessageSize).Short(16, name).Short(129, name + ".cgm"));
        Dispatch(TMessageImage(msgThingPosition, kThingPositionMessageSize).I32(16, id).F32(20, 0.5f).F32(28, 0.5f));
        Dispatch(BuildCommandMessage(msgThingRemoved, static_cast<std::uint32_t>(id)));
    }
    // Nothing is asserted from here on: the test passes if stepping gets through with things of so
    // many classes on the map. The second round of steps runs after the reset, where a pointer
    // kept to something the reset dropped would be used.
    for (int i = 0; i < 3; ++i) map->Step();
    Dispatch(BuildCommandMessage(msgResetMapState, 0));
    for (int i = 0; i < 3; ++i) map->Step();
}

}  // namespace
}  // namespace zarvo::testing
