// The game messages: every builder against an image of its layout written
// at the layout's offsets, byte for byte; every reader fed such images, and
// refusing messages too short for their fields, counts that do not fit and
// file names that would leave their folder.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/net/game_messages.h"
#include "client/net/message_types.h"
#include "client/net/net_message.h"
#include "client/net/tests/attacks_double.h"
#include "client/net/tests/message_image.h"
#include "client/world/rules_bases.h"
#include "client/world/tests/world_test_support.h"

namespace zarvo::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Image = TMessageImage;

// ============================================================================
// Builders
// ============================================================================

class GameMessageBuilders : public WorldCoreTest {
protected:
    // The values are picked for the images: 10 of 40 hit points gives the 0.25 in the health
    // message, and the position's fractions are exact in binary, so the floats can be compared as
    // bytes.
    void SetUp() override {
        WorldCoreTest::SetUp();
        map = NewMap();
        t = Add<TMobile>(map);
        t->NetworkId = 77;
        t->Position = {1.5f, -2.0f, 3.25f};
        t->MaxHitPoints = 40;
        t->HitPoints = 10;
        t->ModelFile = "orc.cgm";
        other = Add<TMobile>(map);
        other->NetworkId = 78;
    }

    // Replaces the path of t with the given number of records. Record i is at (10 + i, -20 - i),
    // so a grid value found in a message tells which record it came from: column 14 can only be
    // record 4.
    void SetPath(int records) {
        t->PathCount = 0;
        for (int i = 0; i < records; ++i) {
            TPathRecord r;
            r.GridX = 10 + i;
            r.GridY = -20 - i;
            t->AppendWaypoint(r);
        }
    }

    TWorld* map = nullptr;
    TMobile* t = nullptr;
    TMobile* other = nullptr;
};

// Compares whole byte vectors, so a builder that writes a stray value between two fields fails as
// surely as one that misplaces a field. An Image takes the type, the total length and, where
// given, the aux value that the header holds at offset 4.
TEST_F(GameMessageBuilders, EachLayoutMatchesItsImageByteForByte) {
    TBaseModifierObject modifier;
    modifier.Id = 5;
    modifier.Name = "Blessed";
    modifier.Duration = 3;
    // Two pairs make the order message 20 + 2 * 8 = 36 bytes long, with the pairs at 20 and 28.
    const TIdPair order[] = {{77, 0}, {78, 1}};
    struct Case {
        const char* name;
        Bytes built;
        Bytes expected;
    };
    // The numeric types and offsets are written out here rather than taken from the headers, so a
    // changed constant shows up as a mismatch instead of changing both sides. The binary record
    // head is the odd one: it is 20 bytes long but announces 321, the head plus the 301 record
    // bytes that are to follow it.
    const Case cases[] = {
        {"health", BuildHealthMessage(*t), Image(106, 24).I32(16, 77).F32(20, 0.25f)},
        {"shown", BuildThingVisibleMessage(*t, true), Image(108, 24, 1).I32(16, 77)},
        {"hidden", BuildThingVisibleMessage(*t, false), Image(108, 24, 2).I32(16, 77)},
        {"set model, id at 12", BuildSetModelMessage(*t), Image(111, 24).I32(12, 77).Text(16, "orc.cgm")},
        {"lunge", BuildLungeMessage(*t, *other, 1), Image(115, 25).I32(16, 77).I32(20, 78).U8(24, 1)},
        {"notification", BuildNotificationMessage("Hit!", 0.5f, 1.0f, -7.0f),
         Image(116, 284).F32(16, 0.5f).F32(20, 1.0f).F32(24, -7.0f).Short(28, "Hit!")},
        {"attack text", BuildAttackTextMessage(77, "Bite +3"),
         Image(117, 28).I32(12, 0).I32(16, 77).Text(20, "Bite +3")},
        {"combat action", BuildCombatActionMessage(77, 2, 201, 78, 5),
         Image(120, 36).I32(16, 77).I32(20, 2).I32(24, 201).I32(28, 78).I32(32, 5)},
        {"combat action without target", BuildCombatActionMessage(77, 3, 101, -1, 0),
         Image(120, 36).I32(16, 77).I32(20, 3).I32(24, 101).I32(28, -1)},
        {"attack result", BuildAttackResultMessage(77, 19, 8), Image(122, 36).I32(16, 77).I32(20, 19).I32(24, 8)},
        {"binary record head", BuildThingBinaryRecordHead(77, 301), Image(123, 20).Length(321).I32(16, 77)},
        {"verb", BuildExecuteVerbMessage(77, "Open"), Image(124, 101).I32(16, 77).Short(20, "Open")},
        {"heading", BuildThingCommandMessage(msgSetHeading, 180.0f, 77), Image(125, 24).F32(16, 180.0f).I32(20, 77)},
        {"modifier", BuildModifierMessage(77, modifier),
         Image(2007, 113).I32(16, 77).I32(20, 5).Text(24, "Blessed").I32(105, 3)},
        {"modifier list begin", BuildModifierListMarker(msgModifierListBegin, 77), Image(2012, 113).I32(16, 77)},
        {"modifier list end", BuildModifierListMarker(msgModifierListEnd, 77), Image(2013, 113).I32(16, 77)},
        {"add carried item", BuildAddCarriedItemMessage(77, 78, 1),
         Image(2011, 25).I32(16, 77).I32(20, 78).U8(24, 1)},
        {"position", BuildThingPositionMessage(*t),
         Image(2000, 32).I32(16, 77).F32(20, 1.5f).F32(24, -2.0f).F32(28, 3.25f)},
        {"turn", BuildTurnMessage(4, 77), Image(107, 24).I32(16, 4).I32(20, 77)},
        {"turn of nobody", BuildTurnMessage(1, -1), Image(107, 24).I32(16, 1).I32(20, -1)},
        {"initiative order", BuildInitiativeOrderMessage(9, order),
         Image(1013, 36, 9).U32(16, 2).I32(20, 77).I32(24, 0).I32(28, 78).I32(32, 1)},
        {"discover", BuildDiscoverMessage("Ann"), Image(5, 96).U32(16, 6).Text(24, "Ann")},
        // Port 46124 is 0xB42C: high byte first in the low 16 bits.
        {"hello game", BuildHelloGameMessage("Ann", 46124),
         Image(135, 96).U32(16, 6).Text(24, "Ann").U8(92, 0xB4).U8(93, 0x2C)},
        {"hello lobby", BuildHelloLobbyMessage("Ann"), Image(136, 96).U32(16, 6).Text(24, "Ann")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.built, c.expected) << c.name;
}

// The text fields are short strings of two sizes. Those at 40 and 296 take 256 bytes each, a
// length byte and 255 characters, which leads to 296 and 552. The four from 552 on take 81 bytes
// each, which leads to 633, 714, 795 and finally 876, where the last integer brings the message to
// 880.
TEST_F(GameMessageBuilders, TheAttackRequestCarriesTheAttacksObjectAtItsOffsets) {
    TFixedAttacks attacks;
    attacks.AttackModifier = 7;
    attacks.DamageValue = 11;
    attacks.StrengthModifier = 3;
    attacks.TargetArmourClass = 16;
    attacks.AttackAbilityText = "Strength";
    attacks.DamageAbilityText = "Strength x1.5";
    attacks.TargetArmourText = "Chain mail";
    attacks.ChosenLine = "Longsword +7";
    attacks.CurrentAttack = "Longsword";
    attacks.DamageDice = "1d8";
    attacks.CriticalRange = 19;
    // The target's id in the message comes from the mobile's AttackTarget, not from the attacks
    // object, so it has to be set before building.
    t->AttackTarget = other;
    const Bytes expected = Image(121, 880)
                               .I32(16, 77)
                               .I32(20, 78)
                               .I32(24, 7)
                               .I32(28, 11)
                               .I32(32, 3)
                               .I32(36, 16)
                               .Short(40, "Strength")
                               .Short(296, "Strength x1.5")
                               .Short(552, "Chain mail")
                               .Short(633, "Longsword +7")
                               .Short(714, "Longsword")
                               .Short(795, "1d8");
    // The critical range at 876 stays 0 when the client sends it.
    EXPECT_EQ(BuildAttackRequestMessage(*t, attacks), expected);

    // The same mobile is used again without a target, which must travel as -1 and not as 0 or a
    // leftover 78.
    t->AttackTarget = nullptr;
    // 120 characters are more than the 81-byte field can hold, so the reader must get back the
    // first 80 and the integer behind the field must stay untouched.
    attacks.DamageDice = std::string(120, 'd');
    const Bytes noTarget = BuildAttackRequestMessage(*t, attacks);
    auto read = ReadAttackRequestMessage(noTarget);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->TargetId, -1);
    EXPECT_EQ(read->DamageDice, std::string(80, 'd'));
    EXPECT_EQ(read->CriticalRange, 0);
}

// Checks that an overlong text neither lengthens a fixed-size message nor spills into what follows
// its field.
TEST_F(GameMessageBuilders, TextsAreCutToTheirFields) {
    // 300 characters exceed every limit in the table below, the largest of which is 255.
    const std::string long_(300, 'x');
    struct Case {
        const char* name;
        Bytes built;
        std::size_t size;
        std::size_t textAt;
        std::size_t keptChars;
        // The byte after the kept characters (a NUL, or the next field).
        std::size_t endAt;
    };
    TBaseModifierObject modifier;
    modifier.Name = long_;
    // For the short strings textAt is one past the length byte: the caption's field starts at 20,
    // its characters at 21, and 80 of them reach 101, the end of the message. The modifier's name
    // starts at 24 without a length byte, and its 80 characters leave the NUL at 104, just before
    // the value at 105.
    const Case cases[] = {
        {"hello name", BuildDiscoverMessage(long_), 96, 24, 29, 53},
        {"verb caption", BuildExecuteVerbMessage(1, long_), 101, 21, 80, 101},
        {"notification", BuildNotificationMessage(long_, 0, 0, 0), 284, 29, 255, 284},
        {"modifier name", BuildModifierMessage(1, modifier), 113, 24, 80, 104},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.built.size(), c.size) << c.name;
        for (std::size_t i = 0; i < c.keptChars; ++i) ASSERT_EQ(c.built[c.textAt + i], 'x') << c.name << " " << i;
        // The caption and the notification fill their messages to the last byte, so for them endAt
        // equals the size and indexing it would read past the vector.
        if (c.endAt < c.size) {
            EXPECT_EQ(c.built[c.endAt], 0) << c.name;
        }
    }
    // The attack lines of a Text2Message stop at 512 characters.
    EXPECT_EQ(BuildAttackTextMessage(1, std::string(600, 'a')).size(), 512u + 21u);
}

// The sequence pushes the message back by four bytes, so a message offset n is found at n + 4 in
// the datagram: the type at 4 and the length at 12. The datagram is 4 + 92 = 96 bytes, and the
// message's last four bytes are not sent.
TEST_F(GameMessageBuilders, TheDiscoveryDatagramIsTheSequenceAndTheFirst92Bytes) {
    const Bytes message = BuildDiscoverMessage("Ann");
    const Bytes datagram = BuildDiscoverDatagram("Ann");
    ASSERT_EQ(datagram.size(), 96u);
    EXPECT_EQ(ReadMessageU32(datagram, 0), kDiscoverySequence);
    // The range is the datagram without its sequence, so exactly 92 bytes are compared and the
    // message is never read beyond them.
    EXPECT_TRUE(std::equal(datagram.begin() + 4, datagram.end(), message.begin()));
    EXPECT_EQ(ReadMessageU32(datagram, 4), 5u);
    // The header still says 96, as the message it was cut from.
    EXPECT_EQ(ReadMessageU32(datagram, 12), 96u);
}

// The head is 36 bytes and each waypoint takes 8, so five give 36 + 5 * 8 = 76. The last waypoint
// is repeated in the head, at 20 and 24, and here it is (14, -24).
TEST_F(GameMessageBuilders, APathOfFiveRecordsIs76BytesAndNamesItsLastWaypoint) {
    SetPath(5);
    // Six differs from the five records, so the test would notice if the count at 28 and the
    // squares left at 32 changed places.
    t->SquaresLeft = 6;
    Image expected(2006, 76, 1);
    expected.I32(16, 77).I32(20, 14).I32(24, -24).I32(28, 5).I32(32, 6);
    for (int i = 0; i < 5; ++i) expected.I32(36 + 8 * i, 10 + i).I32(40 + 8 * i, -20 - i);
    EXPECT_EQ(BuildMovePathMessage(*t, true), expected.Bytes());

    // The flag travels in the header's aux value: 1 when the mobile is to start walking, 0 when it
    // is not. The reader's StartWalking relies on it.
    const Bytes standing = BuildMovePathMessage(*t, false);
    EXPECT_EQ(ReadMessageU32(standing, 4), 0u);
}

// Sender and receiver must agree on the limit, because the reader drops all waypoints of a path
// that counts more than 299. The builder therefore cuts the list but still puts the true end of
// the path in the head.
TEST_F(GameMessageBuilders, ALongPathSendsItsFirst299RecordsAndItsDestination) {
    SetPath(320);
    const Bytes m = BuildMovePathMessage(*t, true);
    ASSERT_EQ(m.size(), 36u + 299u * 8u);
    // The length in the header has to describe the shortened message, 36 + 299 * 8 = 2428 bytes,
    // and not the 320 records of the path.
    EXPECT_EQ(ReadMessageU32(m, 8), m.size());
    // The destination is the 320th record; the pairs stop at the 299th.
    EXPECT_EQ(static_cast<std::int32_t>(ReadMessageU32(m, 20)), 10 + 319);
    // The row is stored signed: record 319 is at -339, which is why the unsigned value is cast
    // before the comparison.
    EXPECT_EQ(static_cast<std::int32_t>(ReadMessageU32(m, 24)), -20 - 319);
    EXPECT_EQ(ReadMessageU32(m, 28), 299u);
    // The last pair sent is record 298, at 36 + 298 * 8 = 2420, with column 308. The destination's
    // column in the head is 329, so the two differ on a cut path.
    EXPECT_EQ(static_cast<std::int32_t>(ReadMessageU32(m, 36 + 298 * 8)), 10 + 298);
    // A receiver that takes at most 299 waypoints takes this one.
    auto read = ReadMovePathMessage(m);
    // The assertion has to come first, since reading through an empty optional would be undefined.
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->HasWaypoints);
}

// Of the 1200 pairs 999 are kept, which gives 20 + 999 * 8 = 8012 bytes. The count at 16 must be
// the number kept, otherwise the reader would refuse the list as not fitting.
TEST_F(GameMessageBuilders, AnInitiativeOrderHoldsAtMost999Pairs) {
    std::vector<TIdPair> pairs(1200, TIdPair{1, 2});
    const Bytes m = BuildInitiativeOrderMessage(3, pairs);
    EXPECT_EQ(m.size(), 20u + 999u * 8u);
    EXPECT_EQ(ReadMessageU32(m, 16), 999u);
    auto read = ReadInitiativeOrderMessage(m);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Pairs.size(), 999u);
    EXPECT_EQ(read->Counter, 3u);
}

// ============================================================================
// Readers
// ============================================================================

TEST(GameMessageReaders, ThingMessagesAreReadFromTheirOffsets) {
    // Both texts are short strings with room for 100 characters: the class name runs from 16 to
    // 117 and the name from 133 to 234. The integers after them are therefore not aligned, and a
    // reader has to assemble them from bytes rather than cast a pointer.
    auto record = ReadThingRecordMessage(Image(103, 265)
                                             .Short(16, "TPlayer")
                                             .I32(117, 41)
                                             .F32(121, 1.0f)
                                             .F32(125, 2.0f)
                                             .F32(129, 3.0f)
                                             .Short(133, "Ann")
                                             .I32(234, 15)
                                             .F32(238, 0.5f)
                                             .I32(246, 1)
                                             .U8(250, 1)
                                             .I32(251, 30)
                                             .U8(255, 1)
                                             .F32(257, 90.0f)
                                             .I32(261, 4));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->ClassName, "TPlayer");
    EXPECT_EQ(record->Id, 41);
    EXPECT_EQ(record->Position.x, 1.0f);
    EXPECT_EQ(record->Position.y, 2.0f);
    EXPECT_EQ(record->Position.z, 3.0f);
    EXPECT_EQ(record->Name, "Ann");
    EXPECT_EQ(record->Initiative, 15);
    EXPECT_EQ(record->HitPointFraction, 0.5f);
    EXPECT_EQ(record->ControlValue, 1);
    EXPECT_EQ(record->Visible, 1);
    EXPECT_EQ(record->Speed, 30);
    EXPECT_EQ(record->OnGround, 1);
    EXPECT_EQ(record->Heading, 90.0f);
    EXPECT_EQ(record->MapNumber, 4);

    // The six abilities are consecutive integers from 20 to 40. Each has a different value, so a
    // swapped pair would fail the array comparison.
    auto stats = ReadThingStatsMessage(
        Image(113, 56).I32(16, 41).I32(20, 8).I32(24, 9).I32(28, 10).I32(32, 11).I32(36, 12).I32(40, 13).I32(44, 2).I32(
            48, 20).I32(52, 30));
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->Id, 41);
    EXPECT_EQ(stats->Abilities, (std::array<std::int32_t, 6>{8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(stats->Fae, 2);
    EXPECT_EQ(stats->HitPoints, 20);
    EXPECT_EQ(stats->MaxHitPoints, 30);

    // In this message the id is at 12, where the other thing messages have nothing, and the text
    // starts at 16. Seven characters from there leave one zero byte before the end at 24.
    auto model = ReadSetModelMessage(Image(111, 24).I32(12, 41).I32(16, 0).Text(16, "orc.cgm"));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->Id, 41);
    EXPECT_EQ(model->ModelFile, "orc.cgm");

    // The class name's field takes 101 bytes, which puts the position at 117, and the model's
    // short string at 129 takes 256, up to 385.
    auto spawn =
        ReadSpawnThingMessage(Image(114, 385).Short(16, "TDoor").F32(117, 1).F32(121, 2).F32(125, 3).Short(129, "d.cgm"));
    ASSERT_TRUE(spawn);
    EXPECT_EQ(spawn->ClassName, "TDoor");
    EXPECT_EQ(spawn->Position.z, 3.0f);
    EXPECT_EQ(spawn->ModelFile, "d.cgm");

    // The reader hands on the aux value as it is: 1 for shown and 2 for hidden, as the builder
    // writes it. A caller must not treat it as a plain yes or no, since both are nonzero.
    auto visible = ReadThingVisibleMessage(Image(108, 24, 2).I32(16, 41));
    ASSERT_TRUE(visible);
    EXPECT_EQ(visible->Aux, 2u);
    EXPECT_EQ(visible->Id, 41);

    // Two vectors lie back to back, at 20 and at 32. The image has 48 bytes although the last
    // field ends at 44, so spare bytes at the end are accepted.
    auto placed = ReadThingPlacedMessage(Image(119, 48).I32(16, 41).F32(20, 1).F32(28, 3).F32(32, 4).F32(40, 6));
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->Position.x, 1.0f);
    EXPECT_EQ(placed->Position.z, 3.0f);
    EXPECT_EQ(placed->MoveTarget.x, 4.0f);
    EXPECT_EQ(placed->MoveTarget.z, 6.0f);

    // Here the value comes first and the id second, the reverse of the health message, which has
    // its id at 16.
    auto heading = ReadSetHeadingMessage(Image(125, 24).F32(16, 270.0f).I32(20, 41));
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->Heading, 270.0f);
    EXPECT_EQ(heading->Id, 41);

    // The text takes 20 to 24 and the message goes on to 30, so it is the first zero byte that
    // ends the text here, not the length.
    auto listText = ReadSetListTextMessage(Image(118, 30).I32(16, 41).Text(20, "1d6+1"));
    ASSERT_TRUE(listText);
    EXPECT_EQ(listText->Text, "1d6+1");

    // The field at 24 is 81 bytes wide, so the value starts at 105. With no NUL in the field, a
    // reader without a bound would run on into that value.
    auto modifier = ReadModifierMessage(Image(2007, 113).I32(16, 41).I32(20, 9).Text(24, std::string(81, 'm')).I32(105, -1));
    ASSERT_TRUE(modifier);
    EXPECT_EQ(modifier->ModifierId, 9);
    // A name that fills the whole 81-byte field ends at the field.
    EXPECT_EQ(modifier->Name, std::string(81, 'm'));
    EXPECT_EQ(modifier->Value, -1);

    // The message has room for 600 characters from 16 on, yet no more than 513 are read, so the
    // limit holds even when neither a NUL nor the length ends the text.
    auto definition = ReadModifierDefMessage(Image(2009, 17 + 600).I32(12, 9).Text(16, std::string(600, 'q')));
    ASSERT_TRUE(definition);
    EXPECT_EQ(definition->ModifierId, 9);
    EXPECT_EQ(definition->Text.size(), 513u);

    // A 30-byte message less its 20-byte head leaves ten record bytes. The marks at 20 and 29 are
    // the first and the last of them, which catches a record that is shifted by one.
    const Bytes binary = Image(123, 30).I32(16, 41).U8(20, 0xAA).U8(29, 0xBB);
    auto record123 = ReadThingBinaryRecordMessage(binary);
    ASSERT_TRUE(record123);
    EXPECT_EQ(record123->Id, 41);
    ASSERT_EQ(record123->Record.size(), 10u);
    EXPECT_EQ(record123->Record.front(), 0xAA);
    EXPECT_EQ(record123->Record.back(), 0xBB);
}

// Runs the same set of shortened messages through each reader in the table. A reader must judge by
// the smaller of the bytes received and the length in the header, and these cases make each of the
// two the smaller in turn.
TEST(GameMessageReaders, EveryReaderRefusesAMessageShorterThanItsFields) {
    using Reader = std::function<bool(const Bytes&)>;
    // The needed size is the smallest message the reader accepts, so a new reader belongs in the
    // table with its exact minimum.
    struct Case {
        std::int32_t type;
        std::size_t needed;
        Reader read;
    };
    // The minimum ends with the last field that is read and can be less than what a builder sends.
    // A modifier message is built with 113 bytes, but its value at 105 ends at 109. A shown or
    // hidden message is built with 24, but its id ends at 20.
    const Case cases[] = {
        {104, 20, [](const Bytes& b) { return ReadThingIdMessage(b).has_value(); }},
        {103, 265, [](const Bytes& b) { return ReadThingRecordMessage(b).has_value(); }},
        {106, 24, [](const Bytes& b) { return ReadHealthMessage(b).has_value(); }},
        {108, 20, [](const Bytes& b) { return ReadThingVisibleMessage(b).has_value(); }},
        {111, 16, [](const Bytes& b) { return ReadSetModelMessage(b).has_value(); }},
        {113, 56, [](const Bytes& b) { return ReadThingStatsMessage(b).has_value(); }},
        {114, 385, [](const Bytes& b) { return ReadSpawnThingMessage(b).has_value(); }},
        {115, 25, [](const Bytes& b) { return ReadLungeMessage(b).has_value(); }},
        {116, 284, [](const Bytes& b) { return ReadNotificationMessage(b).has_value(); }},
        {117, 20, [](const Bytes& b) { return ReadAttackTextMessage(b).has_value(); }},
        {118, 20, [](const Bytes& b) { return ReadSetListTextMessage(b).has_value(); }},
        {119, 44, [](const Bytes& b) { return ReadThingPlacedMessage(b).has_value(); }},
        {121, 880, [](const Bytes& b) { return ReadAttackRequestMessage(b).has_value(); }},
        {123, 20, [](const Bytes& b) { return ReadThingBinaryRecordMessage(b).has_value(); }},
        {124, 101, [](const Bytes& b) { return ReadExecuteVerbMessage(b).has_value(); }},
        {125, 24, [](const Bytes& b) { return ReadSetHeadingMessage(b).has_value(); }},
        {1014, 20, [](const Bytes& b) { return ReadCarriedItemsMessage(b).has_value(); }},
        {2007, 109, [](const Bytes& b) { return ReadModifierMessage(b).has_value(); }},
        {2009, 16, [](const Bytes& b) { return ReadModifierDefMessage(b).has_value(); }},
        {2011, 25, [](const Bytes& b) { return ReadAddCarriedItemMessage(b).has_value(); }},
        {2000, 32, [](const Bytes& b) { return ReadThingPositionMessage(b).has_value(); }},
        {2006, 36, [](const Bytes& b) { return ReadMovePathMessage(b).has_value(); }},
        {107, 24, [](const Bytes& b) { return ReadTurnMessage(b).has_value(); }},
        {1008, 24, [](const Bytes& b) { return ReadInitiativeAddMessage(b).has_value(); }},
        {1013, 20, [](const Bytes& b) { return ReadInitiativeOrderMessage(b).has_value(); }},
        {1016, 2000, [](const Bytes& b) { return ReadMapListEntryMessage(b).has_value(); }},
        {112, 20, [](const Bytes& b) { return ReadHourOfDayMessage(b).has_value(); }},
        {134, 42, [](const Bytes& b) { return ReadEnvironmentMessage(b).has_value(); }},
        {128, 20, [](const Bytes& b) { return ReadSetAvatarMessage(b).has_value(); }},
        {133, 17, [](const Bytes& b) { return ReadFileDataMessage(b).has_value(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_TRUE(c.read(Image(c.type, c.needed)));
        // One byte short, in the bytes and in the header.
        EXPECT_FALSE(c.read(Image(c.type, c.needed - 1)));
        // Bytes enough, but the header says the message ends sooner.
        EXPECT_FALSE(c.read(Image(c.type, c.needed).Length(static_cast<std::uint32_t>(c.needed - 1))));
        // The header says more than the bytes hold: only the bytes count.
        Bytes cut = Image(c.type, c.needed).Length(static_cast<std::uint32_t>(c.needed + 100));
        // The message is complete here, so a header that claims 100 bytes more must not lead to a
        // refusal.
        EXPECT_TRUE(c.read(cut));
        // Dropping one byte leaves needed - 1 while the header still claims more, so a reader that
        // went by the header alone would accept it and read past the end.
        cut.pop_back();
        EXPECT_FALSE(c.read(cut));
        // No header, or a header whose length cannot frame a message.
        EXPECT_FALSE(c.read(Bytes(11, 0xFF)));
        // Type, aux value and length take the first 12 bytes, so a stated length of 11 ends inside
        // the header. The message is refused even though more than enough bytes are there.
        EXPECT_FALSE(c.read(Image(c.type, c.needed + 8).Length(11)));
    }
    // A file name is read only from a message that holds one byte of it.
    EXPECT_FALSE(ReadFileBeginMessage(Image(132, 16)));
    // Type 132 with 18 bytes holds the one character at 16 and a zero byte after it.
    EXPECT_TRUE(ReadFileBeginMessage(Image(132, 18).Text(16, "a")));
}

TEST(GameMessageReaders, AMessageCountsAsLongAsItsHeaderSays) {
    // Trailing bytes past the header's length are not the message's: the
    // text stops at the length even without a NUL.
    Bytes b = Image(118, 23).I32(16, 5).Text(20, "abc");
    // The three bytes are appended behind the finished image, so its header still says 23. A
    // reader that went on to the end of the buffer would return abcdef.
    b.insert(b.end(), {'d', 'e', 'f'});
    auto read = ReadSetListTextMessage(b);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Text, "abc");
    EXPECT_EQ(MessageBytes(b).size(), 23u);
    EXPECT_TRUE(MessageBytes(Bytes{1, 2, 3}).empty());
}

// An unusable waypoint list does not make the message unreadable: the reader still succeeds, with
// HasWaypoints false, so that the receiver can fall back on the destination in the head.
TEST(GameMessageReaders, APathIsUsableOnlyWithOneTo299WaypointsThatFit) {
    struct Case {
        std::int32_t count;
        std::size_t length;
        bool usable;
    };
    // The limits are tested from both sides. One waypoint needs 36 + 8 = 44 bytes, so 43 is
    // refused. 300 waypoints would fit their 2436 bytes but exceed the limit. The largest count is
    // there because multiplying it by 8 overflows 32 bits, which must not make it appear to fit.
    for (auto [count, length, usable] : {Case{5, 76, true},
                                         {1, 44, true},
                                         {299, 2428, true},
                                         {300, 2436, false},
                                         {0, 44, false},
                                         {0, 36, false},
                                         {-1, 44, false},
                                         {1, 43, false},
                                         {10, 44, false},
                                         {0x7FFFFFFF, 44, false}}) {
        SCOPED_TRACE(count);
        Image m(2006, length, 1);
        m.I32(16, 7).I32(20, 30).I32(24, -4).I32(28, count).I32(32, 6);
        // Each column holds its own offset, so waypoint k must read 36 + 8 * k. The loop fills
        // only whole pairs, which leaves a 43-byte message with none.
        for (std::size_t at = 36; at + 8 <= length; at += 8) m.I32(at, static_cast<std::int32_t>(at)).I32(at + 4, -1);
        auto read = ReadMovePathMessage(m);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->HasWaypoints, usable);
        // The fallback fields are there either way.
        EXPECT_EQ(read->Id, 7);
        EXPECT_EQ(read->LastColumn, 30);
        EXPECT_EQ(read->LastRow, -4);
        EXPECT_EQ(read->SquaresLeft, 6);
        EXPECT_TRUE(read->StartWalking());
        if (usable) {
            ASSERT_EQ(read->Waypoints.size(), static_cast<std::size_t>(count));
            EXPECT_EQ(read->Waypoints.front(), (TGridCell{36, -1}));
            // For 299 waypoints the last column is 36 + 8 * 298 = 2420, which proves that the
            // reader went through the whole list without slipping.
            EXPECT_EQ(read->Waypoints.back().Column, static_cast<std::int32_t>(36 + 8 * (count - 1)));
        } else {
            // A refused count must not leave some waypoints behind, as a caller might walk them
            // without looking at the flag.
            EXPECT_TRUE(read->Waypoints.empty());
        }
    }
}

// Unlike a path, a pair list has nothing to fall back on, so a count that does not fit makes the
// reader return nothing at all.
TEST(GameMessageReaders, PairListsAreRefusedWhenTheirCountDoesNotFit) {
    using Reader = std::function<std::optional<std::vector<TIdPair>>(const Bytes&)>;
    // Both lists have the count at 16 and the pairs from 20 on, so one table serves both readers.
    // The second is wrapped to return only its pairs.
    const Reader readers[] = {
        [](const Bytes& b) { return ReadCarriedItemsMessage(b); },
        [](const Bytes& b) -> std::optional<std::vector<TIdPair>> {
            auto m = ReadInitiativeOrderMessage(b);
            // The lambda names its return type because this return and the one below have
            // different types, from which it could not be deduced.
            if (!m) return std::nullopt;
            return m->Pairs;
        },
    };
    struct Case {
        std::uint32_t count;
        std::size_t length;
        bool accepted;
    };
    for (const Reader& read : readers) {
        // 44 bytes hold (44 - 20) / 8 = 3 pairs, so 3 is accepted, 4 is not, and a count of 2
        // simply ignores the third. One pair needs 28 bytes, so 27 fails. 0x20000000 times 8 is 2
        // to the power of 32, which wraps to 0 in 32 bits and would pass a check done in that
        // width.
        for (auto [count, length, accepted] : {Case{3, 44, true},
                                               {0, 20, true},
                                               {2, 44, true},
                                               {4, 44, false},
                                               {1, 27, false},
                                               {0xFFFFFFFFu, 44, false},
                                               {0x20000000u, 44, false}}) {
            SCOPED_TRACE(count);
            // The initiative reader is given type 1014 too and must accept it. The readers do not
            // look at the type, so choosing the right reader for a message is up to the caller.
            Image m(1014, length);
            m.U32(16, count);
            // The first id is 100 + 20 = 120, the value expected from the front pair below.
            for (std::size_t at = 20; at + 8 <= length; at += 8) m.I32(at, 100 + static_cast<std::int32_t>(at)).I32(at + 4, 7);
            auto pairs = read(m);
            // This has to stop the test on a mismatch, because an accepted case goes on to use the
            // list.
            ASSERT_EQ(pairs.has_value(), accepted);
            if (accepted) {
                ASSERT_EQ(pairs->size(), count);
                if (count > 0) {
                    EXPECT_EQ(pairs->front(), (TIdPair{120, 7}));
                }
            }
        }
    }
    // The counter is not a field of the body but the header's aux value, 12 here.
    auto order = ReadInitiativeOrderMessage(Image(1013, 28, 12).U32(16, 1).I32(20, 5).I32(24, 2));
    ASSERT_TRUE(order);
    EXPECT_EQ(order->Counter, 12u);
}

// The entry keeps a copy of the message's bytes beside the decoded texts, header included. The
// mark in the last byte, 1999, shows that nothing is cut off at the end.
TEST(GameMessageReaders, MapListEntriesKeepTheirWholeBytes) {
    // The title is a short string of 256 bytes at 20, so the description begins at 276. Types 1015
    // and 1016 share this layout and are both read by the one reader.
    const Bytes image = Image(1015, 2000).Short(20, "Caves").Text(276, "Dark and wet").U8(1999, 0x5A);
    auto entry = ReadMapListEntryMessage(image);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Title, "Caves");
    EXPECT_EQ(entry->Description, "Dark and wet");
    EXPECT_TRUE(std::equal(entry->Bytes.begin(), entry->Bytes.end(), image.begin()));

    // A description that fills its field ends there.
    auto full = ReadMapListEntryMessage(Image(1016, 2000).Text(276, std::string(1200, 'd')));
    ASSERT_TRUE(full);
    // The field ends at 276 + 1025 = 1301, so the remaining 175 characters of the image are not
    // part of the description.
    EXPECT_EQ(full->Description.size(), 1025u);
}

TEST(GameMessageReaders, TimeAndWeatherAreReadFromTheirOffsets) {
    auto hour = ReadHourOfDayMessage(Image(112, 20).I32(16, 18));
    ASSERT_TRUE(hour);
    EXPECT_EQ(*hour, 18);

    // The last flag is the single byte at 41, which is why the message needs 42 bytes. The hour is
    // at 16, as in the plain hour message.
    auto environment = ReadEnvironmentMessage(Image(134, 42).I32(16, 21).I32(24, 2).I32(28, 60).U8(32, 1).U8(41, 1));
    ASSERT_TRUE(environment);
    EXPECT_EQ(environment->Hour, 21);
    EXPECT_EQ(environment->WeatherKind, 2);
    EXPECT_EQ(environment->WeatherValue, 60);
    EXPECT_EQ(environment->FogOfWar, 1);
    EXPECT_EQ(environment->Dark, 1);
}

// Tests the rule on its own and then through the reader, which must refuse a message whose name
// breaks it, so that a caller never gets such a name.
TEST(GameMessageReaders, TransferredFileNamesStayInsideTheirFolder) {
    struct Case {
        const char* name;
        bool safe;
    };
    // Both kinds of slash separate folders, whatever the platform. Two dots are refused only as a
    // whole part of the path, so my..portrait.jpg passes and a/../../b does not. A leading slash
    // or a drive also fails, since such a path would ignore the folder it is joined to.
    for (auto [name, safe] : {Case{"orc.cgm", true},
                              {"Terrain\\Terrain_Main.cgm", true},
                              {"monsters/goblin.cgm", true},
                              {"my..portrait.jpg", true},
                              {"", false},
                              {"..", false},
                              {"../../.bashrc", false},
                              {"..\\..\\evil.dll", false},
                              {"a/../../b", false},
                              {"./a", false},
                              {"/etc/passwd", false},
                              {"\\share\\x", false},
                              {"C:\\Windows\\x.dll", false}}) {
        EXPECT_EQ(IsSafeTransferName(name), safe) << name;
        const std::string text(name);
        // The length is the 16 bytes before the name, the name itself and one byte for its end. An
        // empty name gives 17 bytes and is refused.
        auto read = ReadFileBeginMessage(Image(2003, 17 + text.size()).Text(16, text));
        EXPECT_EQ(read.has_value(), safe) << name;
        if (read) {
            EXPECT_EQ(*read, text);
        }
    }
}

// The last byte of the message does not belong to the data: of 20 bytes, 16 are the head and one
// is the end, which leaves the three at 16 to 18.
TEST(GameMessageReaders, FileDataIsTheBytesBetweenTheHeadAndTheLastByte) {
    // The data is a view into the message, which must outlive it.
    const Bytes message = Image(2004, 20).U8(16, 1).U8(17, 2).U8(18, 3).U8(19, 0);
    auto data = ReadFileDataMessage(message);
    ASSERT_TRUE(data);
    EXPECT_EQ(Bytes(data->begin(), data->end()), (Bytes{1, 2, 3}));
    // With 17 bytes the head and the last byte leave no data. The result is an empty view, which a
    // caller must tell apart from the missing result of a message that is too short.
    const Bytes headOnly = Image(133, 17);
    auto empty = ReadFileDataMessage(headOnly);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    // The file name starts at 20, behind the id, and ends at the first zero byte before the
    // message's 30 bytes are used up.
    auto avatar = ReadSetAvatarMessage(Image(128, 30).I32(16, 8).Text(20, "ann.jpg"));
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->Id, 8);
    EXPECT_EQ(avatar->FileName, "ann.jpg");
}

}  // namespace
}  // namespace zarvo::testing
