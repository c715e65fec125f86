// The dispatcher's thing steps on a client world: records, control, health,
// visibility, abilities, spawning, lunges, notifications, attacks, binary
// records, verbs, headings, removal, carried items, modifiers, positions,
// paths and models; and the answers they queue for the host.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "client/net/game_messages.h"
#include "client/net/message_types.h"
#include "client/net/tests/dispatcher_fixture.h"
#include "client/net/tests/message_image.h"
#include "client/net/thing_messages.h"
#include "client/world/living_creatures.h"
#include "client/world/root.h"
#include "client/world/rules_bases.h"
#include "client/world/scene_bases.h"
#include "client/world/verbs.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "engine/model_records.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;

// A thing record as the host sends it.
Bytes ThingRecord(const std::string& className, std::int32_t id, vn3d::TVector3 p, const std::string& name = "Orc",
                  float fraction = 0.5f) {
    // Fields are packed without alignment, hence the odd offsets such as 117 for the id. Class and
    // name are short strings, and the health travels as a fraction rather than as points. The 7,
    // 30 and 90 come back as ControlValue, Speed and Heading.
    return TMessageImage(msgThingRecord, 265)
        .Short(16, className)
        .I32(117, id)
        .F32(121, p.x)
        .F32(125, p.y)
        .F32(129, p.z)
        .Short(133, name)
        .F32(238, fraction)
        .I32(246, 7)
        .U8(250, 1)
        .I32(251, 30)
        .F32(257, 90.0f);
}

// The id travels in the command's parameter word. The cast keeps its bit pattern, so a negative id
// would survive the trip.
Bytes IdMessage(std::int32_t type, std::int32_t id) { return BuildCommandMessage(static_cast<std::uint32_t>(type), static_cast<std::uint32_t>(id)); }

class DispatcherThingsTest : public DispatcherTest {};

// ============================================================================
// Records
// ============================================================================

TEST_F(DispatcherThingsTest, ARecordForANewIdMakesAThingOfThatClassWithItsState) {
    const int before = map->ThingCount();
    Dispatch(ThingRecord("TMonster", 41, {1.5f, 0.25f, -2.0f}, "Grunt", 0.5f));
    ASSERT_EQ(map->ThingCount(), before + 1);
    Thing* thing = map->FindByNetId(41);
    ASSERT_NE(thing, nullptr);
    EXPECT_STREQ(thing->ClassName(), "TMonster");
    EXPECT_EQ(thing->Name, "Grunt");
    EXPECT_FLOAT_EQ(thing->Position.x, 1.5f);
    EXPECT_FLOAT_EQ(thing->Position.y, 0.25f);
    EXPECT_FLOAT_EQ(thing->Position.z, -2.0f);
    // A new thing gets a maximum of 100, so the fraction 0.5 becomes 50 points.
    EXPECT_EQ(thing->HitPoints, 50);
    EXPECT_EQ(thing->MaxHitPoints, 100);
    EXPECT_EQ(thing->ControlValue, 7);
    EXPECT_EQ(thing->OnGround, 1);
    EXPECT_EQ(thing->Visible, 1);
    EXPECT_EQ(thing->Speed, 30);
    EXPECT_FLOAT_EQ(thing->Heading, 90.0f);
    EXPECT_EQ(thing->AutoPlace, 0);
    // Its abilities are unknown until its stats come.
    for (std::int32_t ability : {thing->Strength, thing->Dexterity, thing->Constitution, thing->Intelligence,
                                 thing->Wisdom, thing->Charisma, thing->Fae})
        EXPECT_EQ(ability, -2);

    // A record for the same id only updates it.
    thing->Strength = 14;
    // Sends the same id with another name, place and health. The thing must stay the same object,
    // since other code may hold its pointer, and Strength must keep 14 because the -2 marks belong
    // to creation alone.
    Dispatch(ThingRecord("TMonster", 41, {3.0f, 0.0f, 4.0f}, "Grunt the Second", 1.0f));
    EXPECT_EQ(map->ThingCount(), before + 1);
    EXPECT_EQ(map->FindByNetId(41), thing);
    EXPECT_EQ(thing->Name, "Grunt the Second");
    EXPECT_FLOAT_EQ(thing->Position.x, 3.0f);
    EXPECT_EQ(thing->HitPoints, 100);
    EXPECT_EQ(thing->Strength, 14);
}

TEST_F(DispatcherThingsTest, TheFirstPlayerAfterAJoinPlacesTheCameraOnce) {
    ASSERT_NE(map->Camera, nullptr);
    context.FirstPlayerPending = true;
    // The camera is put at the origin so that a move made by the wrong record would be visible.
    map->Camera->SetX(0.0f);
    map->Camera->SetZ(0.0f);
    // Another class leaves the mark for the player.
    Dispatch(ThingRecord("TMonster", 50, {9.0f, 0.0f, 9.0f}));
    EXPECT_FLOAT_EQ(map->Camera->Position.x, 0.0f);
    EXPECT_TRUE(context.FirstPlayerPending);

    // The first TPlayer record after the join moves the camera to its x and z and clears the mark.
    Dispatch(ThingRecord("TPlayer", 51, {2.5f, 0.0f, -1.5f}));
    EXPECT_FLOAT_EQ(map->Camera->Position.x, 2.5f);
    EXPECT_FLOAT_EQ(map->Camera->Position.z, -1.5f);
    EXPECT_FALSE(context.FirstPlayerPending);

    // The mark is gone, so this player is added to the map while the camera stays at 2.5.
    Dispatch(ThingRecord("TPlayer", 52, {7.0f, 0.0f, 7.0f}));
    EXPECT_FLOAT_EQ(map->Camera->Position.x, 2.5f);
    EXPECT_NE(map->FindByNetId(52), nullptr);
}

TEST_F(DispatcherThingsTest, ARecordOfAClassNoUnitRegisteredIsIgnored) {
    const int before = map->ThingCount();
    Dispatch(ThingRecord("TNoSuchClass", 60, {}));
    EXPECT_EQ(map->ThingCount(), before);
    EXPECT_EQ(map->FindByNetId(60), nullptr);
    // An unknown class is passed over quietly. It is not logged as a refusal, which is kept for
    // messages whose content cannot be accepted.
    EXPECT_FALSE(LoggedRefusal(*log, msgThingRecord));
}

TEST_F(DispatcherThingsTest, HealthThatIsNoNumberIsRefused) {
    Thing* thing = AddThing("TMonster", 61);
    // A quarter of 100 points gives 25, a value that none of the bad messages could produce by
    // accident.
    thing->SetHealthFraction(0.25f);
    const std::string name = thing->Name;
    // The third value is a finite number, but multiplied by the maximum health it is far beyond
    // what an integer can hold, so testing for NaN and infinity alone would not be enough.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0e30f}) {
        Dispatch(TMessageImage(msgHealth, 24).I32(16, 61).F32(20, bad));
        EXPECT_EQ(thing->HitPoints, 25) << bad;
        // The name must stay as well, so the health is checked before any field of the record is
        // applied. A check made halfway would leave a thing that is partly updated.
        Dispatch(ThingRecord("TMonster", 61, {5, 5, 5}, "Renamed", bad));
        EXPECT_EQ(thing->Name, name) << bad;
    }
    EXPECT_TRUE(LoggedRefusal(*log, msgHealth));
    EXPECT_TRUE(LoggedRefusal(*log, msgThingRecord));
    // A good value after the refused ones still works: 0.75 of 100 is 75.
    Dispatch(TMessageImage(msgHealth, 24).I32(16, 61).F32(20, 0.75f));
    EXPECT_EQ(thing->HitPoints, 75);
}

// ============================================================================
// Small state changes
// ============================================================================

TEST_F(DispatcherThingsTest, ControlVisibilityHeadingListTextAndRemovalFollowTheirMessages) {
    // Each case first puts the thing in a state other than the one expected, then sends one
    // message and tests the result. Cases that expect no change start from the value that has to
    // stay.
    struct Case {
        const char* what;
        Bytes message;
        std::function<void(Thing&)> before;
        std::function<bool(const Thing&)> after;
    };
    // Releasing control turns -2 into 1 but leaves 3 alone. For visibility the aux word decides: 1
    // shows, 2 hides, and 3 changes nothing.
    const std::vector<Case> cases = {
        {"control granted", IdMessage(msgControlGranted, 70), [](Thing& t) { t.BehaviourMode = 0; },
         [](const Thing& t) { return t.BehaviourMode == 3; }},
        {"control released from -2", IdMessage(msgControlReleased, 70), [](Thing& t) { t.BehaviourMode = -2; },
         [](const Thing& t) { return t.BehaviourMode == 1; }},
        {"control released from 3", IdMessage(msgControlReleased, 70), [](Thing& t) { t.BehaviourMode = 3; },
         [](const Thing& t) { return t.BehaviourMode == 3; }},
        {"shown", TMessageImage(msgThingVisible, 24, 1).I32(16, 70), [](Thing& t) { t.SetVisible(0); },
         [](const Thing& t) { return t.Visible == 1; }},
        {"hidden", TMessageImage(msgThingVisible, 24, 2).I32(16, 70), [](Thing& t) { t.SetVisible(1); },
         [](const Thing& t) { return t.Visible == 0; }},
        {"other aux", TMessageImage(msgThingVisible, 24, 3).I32(16, 70), [](Thing& t) { t.SetVisible(0); },
         [](const Thing& t) { return t.Visible == 0; }},
        {"heading", BuildThingCommandMessage(msgSetHeading, 135.0f, 70), [](Thing& t) { t.SetHeading(0); },
         [](const Thing& t) { return t.Heading == 135.0f; }},
        {"list text", TMessageImage(msgSetListText, 30).I32(16, 70).Text(20, "1d8+2"),
         [](Thing& t) { t.Damage = "1d4"; }, [](const Thing& t) { return t.Damage == "1d8+2"; }},
        {"position", TMessageImage(msgThingPosition, 32).I32(16, 70).F32(20, 1.0f).F32(24, 2.0f).F32(28, 3.0f),
         [](Thing& t) { t.SetX(0); },
         [](const Thing& t) { return t.Position.x == 1.0f && t.Position.y == 2.0f && t.Position.z == 3.0f; }},
        // Last: a removed thing is found no more.
        {"removed", IdMessage(msgThingRemoved, 70), [](Thing& t) { t.SetRemoved(0); },
         [](const Thing& t) { return t.Removed == 1; }},
    };
    Thing* thing = AddThing("TMonster", 70);
    // All cases share one thing and run in order, so a new case belongs before the removal and
    // cannot rely on a fresh object.
    for (const Case& c : cases) {
        c.before(*thing);
        Dispatch(c.message);
        EXPECT_TRUE(c.after(*thing)) << c.what;
    }
}

TEST_F(DispatcherThingsTest, StatsSetTheSixAbilitiesOnly) {
    Thing* thing = AddThing("TMonster", 71);
    // These three values differ from those in the source below, so a stats message that also
    // touched Fae or the hit points would be caught.
    thing->Fae = 3;
    thing->HitPoints = 12;
    thing->MaxHitPoints = 20;
    // This thing lives on the stack and is not put in the map. It serves as the input of the
    // message builder and shares id 71 so that the message addresses the real one.
    Thing source;
    source.NetworkId = 71;
    source.Strength = 18;
    source.Dexterity = 11;
    source.Constitution = 15;
    source.Intelligence = 8;
    source.Wisdom = 9;
    source.Charisma = 4;
    source.Fae = 17;
    source.HitPoints = 1;
    source.MaxHitPoints = 2;
    Dispatch(BuildThingStatsMessage(source));
    EXPECT_EQ(thing->Strength, 18);
    EXPECT_EQ(thing->Dexterity, 11);
    EXPECT_EQ(thing->Constitution, 15);
    EXPECT_EQ(thing->Intelligence, 8);
    EXPECT_EQ(thing->Wisdom, 9);
    EXPECT_EQ(thing->Charisma, 4);
    EXPECT_EQ(thing->Fae, 3);
    EXPECT_EQ(thing->HitPoints, 12);
    EXPECT_EQ(thing->MaxHitPoints, 20);
}

// ============================================================================
// Spawning, lunges, notifications, verbs
// ============================================================================

TEST_F(DispatcherThingsTest, ASpawnMakesAThingOfTheClassNamedInAnyCaseWithItsModel) {
    // The file is written in lower case while the message asks for Crate.cgm, so the model is
    // found without regard to case.
    WriteModelFile(program / "Models" / "crate.cgm", TModelShape{});
    const int before = map->ThingCount();
    auto spawn = [](const std::string& className) {
        return TMessageImage(msgSpawnThing, kSpawnThingMessageSize)
            .Short(16, className)
            .F32(117, 0.5f)
            .F32(121, 0.0f)
            .F32(125, 1.5f)
            .Short(129, "Crate.cgm");
    };
    Dispatch(spawn("tbaseitem"));
    ASSERT_EQ(map->ThingCount(), before + 1);
    // New things go to the end of the map's list, so the old count is the index of the spawned
    // one. It cannot be looked up by id, because a spawned thing keeps the network id 0.
    Thing* thing = map->GetThing(before);
    ASSERT_NE(thing, nullptr);
    EXPECT_STREQ(thing->ClassName(), "TBaseItem");
    EXPECT_FLOAT_EQ(thing->Position.x, 0.5f);
    EXPECT_FLOAT_EQ(thing->Position.z, 1.5f);
    EXPECT_NE(thing->CurrentModel(), nullptr);
    EXPECT_EQ(thing->NetworkId, 0);

    Dispatch(spawn("TNoSuchClass"));
    EXPECT_EQ(map->ThingCount(), before + 1);
}

TEST_F(DispatcherThingsTest, ALungeMovesTheFirstThingTowardTheSecondAndIsReportedBack) {
    // The two stand 0.5 apart along x alone, so a lunge toward the second can be seen as a larger
    // x.
    Thing* first = AddThing("TMonster", 80, {0.05f, 0, 0.05f});
    Thing* second = AddThing("TMonster", 81, {0.55f, 0, 0.05f});
    Dispatch(TMessageImage(msgLunge, kLungeMessageSize).I32(16, 80).I32(20, 81).U8(24, 1));
    EXPECT_GT(first->Position.x, 0.05f);
    // The lunge shifts the position and leaves the move target at the starting point, so the two
    // differ after the message.
    EXPECT_FLOAT_EQ(first->MoveTarget.x, 0.05f);
    ASSERT_EQ(gateway.CountOf("SendLunge"), 1);
    EXPECT_EQ(gateway.CallsOf("SendLunge")[0].Subject, first);
    EXPECT_EQ(gateway.CallsOf("SendLunge")[0].Other, second);

    // Without the second thing nothing moves.
    Dispatch(TMessageImage(msgLunge, kLungeMessageSize).I32(16, 81).I32(20, 999).U8(24, 1));
    // Id 999 is unknown, so thing 81 keeps its place and the count of reports stays at the one
    // from the first lunge.
    EXPECT_FLOAT_EQ(second->Position.x, 0.55f);
    EXPECT_EQ(gateway.CountOf("SendLunge"), 1);
}

TEST_F(DispatcherThingsTest, ANotificationFloatsUpWhereTheHostSaid) {
    ASSERT_NE(map->FloatingNotifications, nullptr);
    // The notification is appended, so the count before the message is the index of the new entry.
    const int before = map->FloatingNotifications->Count();
    Dispatch(BuildNotificationMessage("Critical!", 1.0f, 2.0f, 3.0f));
    ASSERT_EQ(map->FloatingNotifications->Count(), before + 1);
    const TFloatingNotification* n = map->FloatingNotifications->Get(before);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Text, "Critical!");
    EXPECT_FLOAT_EQ(n->X, 1.0f);
    EXPECT_FLOAT_EQ(n->Y, 2.0f);
    EXPECT_FLOAT_EQ(n->Z, 3.0f);
}

class TCountingVerb : public TBaseVerb {
public:
    void Execute(Thing* thing) override {
        // The base implementation still runs, so counting does not replace what a verb normally
        // does when it is executed.
        TBaseVerb::Execute(thing);
        ++Runs;
    }
    int Runs = 0;
};

TEST_F(DispatcherThingsTest, AVerbRunsByItsCaptionAndIsReportedBack) {
    Thing* door = AddThing("TBaseItem", 90);
    // A thing may come without a verb list, so one is made when needed and an existing one is
    // kept.
    if (!door->Verbs) door->Verbs = std::make_unique<TVerbList>();
    auto verb = std::make_unique<TCountingVerb>();
    verb->Caption = "Open";
    // The list takes ownership in the next step, so a plain pointer is kept to read the counter
    // afterwards. It stays valid as long as the door keeps the verb.
    TCountingVerb* open = verb.get();
    door->Verbs->Add(std::move(verb));
    // The caption is Open and the message says open, so the match ignores case.
    Dispatch(BuildExecuteVerbMessage(90, "open"));
    EXPECT_EQ(open->Runs, 1);
    EXPECT_EQ(gateway.CountOf("SendVerb"), 1);
    // No verb has this caption. The message is dropped and the counter stays at 1.
    Dispatch(BuildExecuteVerbMessage(90, "Close"));
    EXPECT_EQ(open->Runs, 1);
}

// ============================================================================
// Attacks
// ============================================================================

TEST_F(DispatcherThingsTest, AnAttackRequestFillsTheAttacksObjectAndOpensTheRollWindow) {
    TTestRollWindow& window = RollWindow();
    Thing* attacker = AddThing("TMonster", 100);
    Thing* target = AddThing("TMonster", 101);
    ASSERT_NE(attacker->Attacks, nullptr);
    // A line left over from an earlier attack; the request must clear the list before it is filled
    // for the new one.
    attacker->Attacks->ExpandedList.Add("stale line");
    // Six integers fill bytes 16 to 39 and the strings follow at fixed places. The two ability
    // texts are 256 bytes apart and the next ones 81, so a longer text does not move the fields
    // behind it, and the critical range stays at 876.
    const Bytes request = TMessageImage(msgAttackRequest, kAttackRequestMessageSize)
                              .I32(16, 100)
                              .I32(20, 101)
                              .I32(24, 5)
                              .I32(28, 3)
                              .I32(32, 2)
                              .I32(36, 17)
                              .Short(40, "Str")
                              .Short(296, "Str")
                              .Short(552, "Chain mail")
                              .Short(633, "Longsword +5")
                              .Short(714, "Longsword")
                              .Short(795, "1d8")
                              .I32(876, 19);
    Dispatch(request);
    // Each value in the request differs from its neighbours where the type allows it, so two
    // swapped offsets would fail here.
    const TBaseAttacksObject& a = *attacker->Attacks;
    EXPECT_EQ(a.AttackModifier, 5);
    EXPECT_EQ(a.DamageValue, 3);
    EXPECT_EQ(a.StrengthModifier, 2);
    EXPECT_EQ(a.TargetArmourClass, 17);
    EXPECT_EQ(a.AttackAbilityText, "Str");
    EXPECT_EQ(a.DamageAbilityText, "Str");
    EXPECT_EQ(a.TargetArmourText, "Chain mail");
    EXPECT_EQ(a.ChosenLine, "Longsword +5");
    EXPECT_EQ(a.CurrentAttack, "Longsword");
    EXPECT_EQ(a.DamageDice, "1d8");
    EXPECT_EQ(a.CriticalRange, 19);
    EXPECT_EQ(a.ExpandedList.Count(), 0);
    EXPECT_EQ(a.CurrentAttackNumber, 1);
    // The target is resolved from its id into a pointer, and the window is opened after that with
    // the attacker and the chosen attack.
    EXPECT_EQ(attacker->AttackTarget, target);
    EXPECT_EQ(window.Attacker, attacker);
    EXPECT_EQ(window.SelectedIndex, 1);
    EXPECT_EQ(window.SelectedName, "Longsword");

    // The finished roll goes back to the host through the attacks object.
    ASSERT_TRUE(window.RollDone);
    // Calling the handler plays the part of a finished roll. The dispatcher installed it when it
    // opened the window, and it leads to a single report for the attacker.
    window.RollDone(&window);
    ASSERT_EQ(gateway.CountOf("SendAttackResult"), 1);
    EXPECT_EQ(gateway.CallsOf("SendAttackResult")[0].Subject, attacker);
}

TEST_F(DispatcherThingsTest, AnAttackRequestWithoutItsTargetOnlyFillsTheAttacksObject) {
    TTestRollWindow& window = RollWindow();
    Thing* attacker = AddThing("TMonster", 102);
    // The target id is unknown, so the request is carried out in part: the modifier is stored, but
    // no target is set, no window opens and no roll handler is installed.
    Dispatch(TMessageImage(msgAttackRequest, kAttackRequestMessageSize).I32(16, 102).I32(20, 999).I32(24, 4));
    EXPECT_EQ(attacker->Attacks->AttackModifier, 4);
    EXPECT_EQ(attacker->AttackTarget, nullptr);
    EXPECT_EQ(window.Attacker, nullptr);
    EXPECT_FALSE(window.RollDone);

    // A thing that is not living has no attacks to fill.
    Thing* item = AddThing("TBaseItem", 103);
    // Here the attacker's id names an item while the target is valid, which is the reverse of the
    // case above. Nothing changes on the item and no window opens.
    Dispatch(TMessageImage(msgAttackRequest, kAttackRequestMessageSize).I32(16, 103).I32(20, 102));
    EXPECT_EQ(window.Attacker, nullptr);
    EXPECT_EQ(item->AttackTarget, nullptr);
}

TEST_F(DispatcherThingsTest, AttackLinesGoToLivingThingsOnly) {
    Thing* creature = AddThing("TMonster", 104);
    Dispatch(BuildAttackTextMessage(104, "Bite +4"));
    // Looks for the name of the attack alone, so the test does not depend on how the list formats
    // its lines.
    EXPECT_NE(creature->Attacks->GetAttacksText().find("Bite"), std::string::npos);
}

// ============================================================================
// Binary records
// ============================================================================

TEST_F(DispatcherThingsTest, ABinaryRecordLoadsIntoTheThingAndAShortOneIsRefused) {
    // The face and hair fields belong to TLiveMobile, so the cast is needed to reach them, and the
    // checks below stop the test if the class of the thing were another.
    auto* source = dynamic_cast<TLiveMobile*>(AddThing("TMonster", 110));
    auto* target = dynamic_cast<TLiveMobile*>(AddThing("TMonster", 111));
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    // What a record from the network carries of a creature: its looks.
    source->FaceStyle = 3;
    source->HairStyle = 2;
    source->HairPattern = 5;
    // The target starts with other values than the source, so a match at the end can come only
    // from the loaded record.
    target->FaceStyle = 1;
    target->HairStyle = 1;
    target->HairPattern = 1;
    // The size depends on the record version, and the same version is passed to the save, so the
    // buffer fits exactly what is written.
    std::vector<std::uint8_t> record(static_cast<std::size_t>(source->RecordSize(kThingRecordVersion)), 0);
    ASSERT_TRUE(source->SaveToRecord(record, loadContext, kThingRecordVersion));

    // The head is built for the full record length. Appending exactly that many bytes gives a
    // complete message, while one byte less contradicts the head.
    Bytes message = BuildThingBinaryRecordHead(111, record.size());
    // Short by one byte: refused, the thing as it was.
    Bytes shortMessage = message;
    shortMessage.insert(shortMessage.end(), record.begin(), record.end() - 1);
    // The header is rewritten to the true length of the short message. The refusal then comes from
    // the record being too short and not from a header that disagrees with the bytes received.
    WriteNetMessageHeader(shortMessage, {static_cast<std::uint32_t>(msgThingBinaryRecord), 0,
                                         static_cast<std::uint32_t>(shortMessage.size())});
    Dispatch(shortMessage);
    EXPECT_TRUE(LoggedRefusal(*log, msgThingBinaryRecord));
    // The old looks are still there, so the length is checked before anything is loaded into the
    // thing.
    EXPECT_EQ(target->FaceStyle, 1);
    EXPECT_EQ(target->HairStyle, 1);

    message.insert(message.end(), record.begin(), record.end());
    Dispatch(message);
    EXPECT_EQ(target->FaceStyle, 3);
    EXPECT_EQ(target->HairStyle, 2);
    EXPECT_EQ(target->HairPattern, 5);
}

// ============================================================================
// Carried items and placing
// ============================================================================

Bytes PairList(std::int32_t type, const std::vector<TIdPair>& pairs, std::uint32_t aux = 0) {
    // The count stands at byte 16 and pairs of 8 bytes follow from byte 20, first id then second
    // id. Two pairs, for example, occupy bytes 20 to 35.
    TMessageImage m(type, kPairListHeadSize + pairs.size() * 8, aux);
    m.U32(16, static_cast<std::uint32_t>(pairs.size()));
    for (std::size_t i = 0; i < pairs.size(); ++i) m.I32(20 + i * 8, pairs[i].First).I32(24 + i * 8, pairs[i].Second);
    return m;
}

TEST_F(DispatcherThingsTest, CarriedItemsGoIntoTheirCarriersButNeverIntoThemselves) {
    Thing* carrier = AddThing("TMonster", 120);
    Thing* other = AddThing("TMonster", 121);
    Thing* sword = AddThing("TBaseItem", 122);
    Thing* shield = AddThing("TBaseItem", 123);
    ASSERT_NE(carrier->CarriedItems, nullptr);
    ASSERT_NE(other->CarriedItems, nullptr);
    // Each pair is carrier then item. The unknown carrier 999 is skipped without stopping the
    // list, so the shield still arrives through the third pair. The repeated sword adds no second
    // entry, and the pair 120, 120 is ignored.
    Dispatch(PairList(msgCarriedItems, {{120, 122}, {999, 123}, {120, 123}, {120, 122}, {120, 120}}));
    EXPECT_EQ(carrier->CarriedItems->Items, (std::vector<Thing*>{sword, shield}));
    EXPECT_EQ(sword->Container, carrier);
    // Being carried takes the item off the ground, along with setting its container.
    EXPECT_EQ(sword->OnGround, 0);
    EXPECT_EQ(carrier->Container, nullptr);

    // The carrier inside the other creature: the other may not go into the
    // carrier, neither through a list nor one by one.
    Dispatch(PairList(msgCarriedItems, {{121, 120}}));
    EXPECT_EQ(carrier->Container, other);
    // Thing 120 is now inside 121, so putting 121 into 120 would close a loop of containers, and
    // anything that walks up the chain would not end. The message is ignored, and so is the single
    // form after it.
    Dispatch(PairList(msgCarriedItems, {{120, 121}}));
    Dispatch(TMessageImage(msgAddCarriedItem, kAddCarriedItemMessageSize).I32(16, 120).I32(20, 121).U8(24, 1));
    EXPECT_EQ(other->Container, nullptr);
    EXPECT_FALSE(carrier->CarriedItems->Contains(other));

    // One by one.
    Thing* ring = AddThing("TBaseItem", 124);
    // An ordinary item still goes in by the single message, so the refusal above is due to the
    // loop and not to the message type.
    Dispatch(BuildAddCarriedItemMessage(121, 124, 1));
    EXPECT_EQ(ring->Container, other);
    EXPECT_TRUE(other->CarriedItems->Contains(ring));

    // Emptying the list leaves the items as they are.
    Dispatch(IdMessage(msgDropAllItems, 120));
    EXPECT_EQ(carrier->CarriedItems->Count(), 0);
    // Only the carrier's list is emptied. The items still name it as their container, so code that
    // reads Container after this message must not assume that the list agrees.
    EXPECT_EQ(sword->Container, carrier);
}

TEST_F(DispatcherThingsTest, APlacedThingLeavesItsContainerAndTakesPositionAndTargetAsSent) {
    Thing* carrier = AddThing("TMonster", 130, {1, 0, 1});
    Thing* potion = AddThing("TBaseItem", 131);
    carrier->AddCarriedItem(potion);
    // Bytes 20 to 31 hold the position and 32 to 43 the move target. They are sent with different
    // values here, so taking one for the other would fail.
    Dispatch(TMessageImage(msgThingPlaced, kThingPlacedMessageSize)
                 .I32(16, 131)
                 .F32(20, 2.0f)
                 .F32(24, 0.5f)
                 .F32(28, 3.0f)
                 .F32(32, 4.0f)
                 .F32(36, 0.0f)
                 .F32(40, 5.0f));
    EXPECT_EQ(potion->Container, nullptr);
    // Both sides of the link are checked: the item forgets its container and the carrier's list no
    // longer holds the item.
    EXPECT_FALSE(carrier->CarriedItems->Contains(potion));
    EXPECT_FLOAT_EQ(potion->Position.x, 2.0f);
    EXPECT_FLOAT_EQ(potion->Position.y, 0.5f);
    EXPECT_FLOAT_EQ(potion->Position.z, 3.0f);
    EXPECT_FLOAT_EQ(potion->MoveTarget.x, 4.0f);
    EXPECT_FLOAT_EQ(potion->MoveTarget.z, 5.0f);
}

// ============================================================================
// Modifiers
// ============================================================================

Bytes ModifierMessage(std::int32_t id, std::int32_t modifierId, const std::string& name, std::int32_t value) {
    // The thing's id is followed by the host's own id for the modifier, and the duration sits at
    // 105 behind the name. That second id is what later messages are matched by.
    return TMessageImage(msgModifier, kModifierMessageSize).I32(16, id).I32(20, modifierId).Text(24, name).I32(105, value);
}

TEST_F(DispatcherThingsTest, ModifiersAreAddedOrUpdatedByTheirHostIdAndUnknownDefinitionsAskedFor) {
    auto* bless = NewThing<TBaseItem>();
    bless->Name = "Bless";
    bless->Description = "+1 to attack rolls";
    // The definition is put where the client keeps its known things, and it is found by name when
    // a modifier called Bless arrives.
    Root->OwnedThings.Append(bless);
    Thing* creature = AddThing("TMonster", 140);
    ASSERT_NE(creature->Modifiers, nullptr);
    const int before = creature->Modifiers->Count();

    Dispatch(ModifierMessage(140, 7, "Bless", 5));
    ASSERT_EQ(creature->Modifiers->Count(), before + 1);
    TBaseModifierObject* entry = creature->Modifiers->Get(before);
    EXPECT_EQ(entry->Name, "Bless");
    // The text does not travel in the modifier message; it is copied from the description of the
    // definition, so nothing has to be asked for.
    EXPECT_EQ(entry->Text, "+1 to attack rolls");
    EXPECT_EQ(entry->Duration, 5);
    EXPECT_EQ(entry->Id, 7);
    EXPECT_EQ(entry->Stale, 0);
    EXPECT_TRUE(SentTypes().empty());

    // The list is refreshed: everything stale, then sent again.
    Dispatch(BuildModifierListMarker(msgModifierListBegin, 140));
    EXPECT_EQ(entry->Stale, 1);
    // The same host id 7 finds the existing entry. Its duration goes from 5 to 4 and the stale
    // mark is cleared, while the count shows that no second entry was made.
    Dispatch(ModifierMessage(140, 7, "Bless", 4));
    EXPECT_EQ(creature->Modifiers->Count(), before + 1);
    EXPECT_EQ(entry->Duration, 4);
    EXPECT_EQ(entry->Stale, 0);

    // A definition the client does not have is asked for by modifier id.
    Dispatch(ModifierMessage(140, 9, "Doom", 3));
    ASSERT_EQ(creature->Modifiers->Count(), before + 2);
    // The entry is made at once with an empty text, so the modifier counts even before its
    // definition arrives.
    EXPECT_EQ(creature->Modifiers->Get(before + 1)->Text, "");
    const std::vector<Bytes> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(NetMessageType(sent[0]), static_cast<std::uint32_t>(msgRequestModifierDef));
    // The general id reader is used, but the number in the request is the modifier id 9 and not
    // the creature's id 140.
    EXPECT_EQ(ReadThingIdMessage(sent[0]), 9);

    // The definition's text reaches the entries with that id.
    Thing* other = AddThing("TMonster", 141);
    Dispatch(ModifierMessage(141, 9, "Doom", 2));
    // The definition message carries a modifier id and no creature, so entries on both creatures
    // have to be updated. The entry with id 7 keeps its own text.
    Dispatch(BuildTextMessage(msgModifierDef, 9, "-2 to saves"));
    EXPECT_EQ(creature->Modifiers->Get(before + 1)->Text, "-2 to saves");
    EXPECT_EQ(other->Modifiers->Get(other->Modifiers->Count() - 1)->Text, "-2 to saves");
    EXPECT_EQ(entry->Text, "+1 to attack rolls");

    // A known definition takes the text as well.
    Dispatch(BuildTextMessage(msgModifierDef, 7, "+1 to hit and fear saves"));
    EXPECT_EQ(entry->Text, "+1 to hit and fear saves");
    // The stored definition changes along with the entry, so a later Bless would start with the
    // new text.
    EXPECT_EQ(bless->Description, "+1 to hit and fear saves");
}

// ============================================================================
// Paths
// ============================================================================

struct TRequestedPath {
    Thing* Who = nullptr;
    std::int32_t X = 0, Height = 0, Y = 0;
};
// The path procedure is installed as a plain function pointer and can carry no context, so its
// calls are collected in this shared list. A test has to clear it before counting.
std::vector<TRequestedPath> requestedPaths;

void RecordPathRequest(Thing* thing, std::int32_t x, std::int32_t height, std::int32_t y) {
    requestedPaths.push_back({thing, x, height, y});
}

// Count and length are given separately so that a message can claim more waypoints than it holds.
// The loop stops at the end of the buffer: with count 5 and length 44, the first waypoint ends at
// 36 + 8 = 44 and the second is not written.
Bytes MovePath(std::int32_t id, std::int32_t count, std::size_t length, std::uint32_t aux) {
    TMessageImage m(msgMovePath, length, aux);
    // The goal is (12, -7), and the 6 at byte 32 is what the thing gets as SquaresLeft.
    m.I32(16, id).I32(20, 12).I32(24, -7).I32(28, count).I32(32, 6);
    for (std::int32_t i = 0; i < count && 36 + static_cast<std::size_t>(i) * 8 + 8 <= length; ++i)
        m.I32(36 + static_cast<std::size_t>(i) * 8, i).I32(40 + static_cast<std::size_t>(i) * 8, -i);
    return m;
}

TEST_F(DispatcherThingsTest, AMovePathReplacesThePathOrAsksTheResolverForOne) {
    requestedPaths.clear();
    // The recorder notes the request and builds no path, so PathCount stays at 0 after a request
    // unless a message fills it.
    Root->RequestPathProc = &RecordPathRequest;
    Thing* walker = AddThing("TMonster", 150);
    ASSERT_NE(map->Terrain, nullptr);

    Dispatch(MovePath(150, 3, 36 + 3 * 8, 1));
    ASSERT_EQ(walker->PathCount, 3);
    // An index of -1 means that the walk has not reached the first waypoint yet.
    EXPECT_EQ(walker->PathIndex, -1);
    EXPECT_GE(walker->PathCapacity, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(walker->Path[i].GridX, i);
        EXPECT_EQ(walker->Path[i].GridY, -i);
        // The message carries grid squares; the world position of each waypoint is worked out from
        // the terrain, which is why the map needs one here.
        EXPECT_FLOAT_EQ(walker->Path[i].WorldX, map->Terrain->GridToWorldX(i));
        EXPECT_FLOAT_EQ(walker->Path[i].WorldZ, map->Terrain->GridToWorldZ(-i));
    }
    EXPECT_EQ(walker->SquaresLeft, 6);
    // Aux 1 starts the walk. The cases below send aux 0 and leave the thing standing.
    EXPECT_EQ(walker->Walking, 1);
    EXPECT_TRUE(requestedPaths.empty());

    struct Case {
        const char* what;
        Bytes message;
    };
    // The limits are tested from both sides. 300 waypoints are refused although the message has
    // room for them, 40 bytes are less than the 44 that one waypoint needs, and 5 waypoints do not
    // fit in 44 bytes.
    const std::vector<Case> unusable = {
        {"no waypoints", MovePath(150, 0, 44, 0)},
        {"300 waypoints", MovePath(150, 300, 36 + 300 * 8, 0)},
        {"shorter than 44 bytes", MovePath(150, 1, 40, 0)},
        {"a count the message does not hold", MovePath(150, 5, 44, 0)},
    };
    for (const Case& c : unusable) {
        requestedPaths.clear();
        // Gives the thing an old path, so the zero below shows that an unusable message still
        // drops it before a new one is asked for.
        walker->PathCount = 3;
        walker->Walking = 0;
        Dispatch(c.message);
        EXPECT_EQ(walker->PathCount, 0) << c.what;
        ASSERT_EQ(requestedPaths.size(), 1u) << c.what;
        EXPECT_EQ(requestedPaths[0].Who, walker);
        // The request takes its goal from the message, (12, -7) with height 0, and not from the
        // waypoints, which cannot be relied on here.
        EXPECT_EQ(requestedPaths[0].X, 12);
        EXPECT_EQ(requestedPaths[0].Height, 0);
        EXPECT_EQ(requestedPaths[0].Y, -7);
        EXPECT_EQ(walker->Walking, 0) << c.what;
    }
    // 299 waypoints are a path.
    Dispatch(MovePath(150, 299, 36 + 299 * 8, 0));
    EXPECT_EQ(walker->PathCount, 299);

    // With aux 1 the thing walks the path it asked for.
    requestedPaths.clear();
    Dispatch(MovePath(150, 0, 44, 1));
    EXPECT_EQ(requestedPaths.size(), 1u);
    EXPECT_EQ(walker->Walking, 1);

    Dispatch(IdMessage(msgStopPath, 150));
    // The count is set by hand after the first stop, so the second message has something to clear
    // and the check does not rest on the first one.
    walker->PathCount = 4;
    Dispatch(TMessageImage(msgStopPath, 24).I32(16, 150));
    EXPECT_EQ(walker->PathCount, 0);
    // The procedure belongs to Root, which other tests use as well, so it is taken out again at
    // the end.
    Root->RequestPathProc = nullptr;
}

// ============================================================================
// Models
// ============================================================================

TEST_F(DispatcherThingsTest, AModelThatIsHereIsSetAndOneThatIsNotIsAskedForOncePerRun) {
    // As with a spawn, the file name differs from the requested one in case and is still found.
    WriteModelFile(program / "Models" / "barrel.cgm", TModelShape{});
    Thing* barrel = AddThing("TBaseItem", 160);
    Dispatch(BuildTextMessage(msgSetModel, 160, "Barrel.cgm"));
    EXPECT_NE(barrel->CurrentModel(), nullptr);
    EXPECT_TRUE(SentTypes().empty());

    // Not here: the name stays for the file's arrival, and is asked for at
    // once (the request is flushed, not left for the next flush).
    Thing* troll = AddThing("TMonster", 161);
    Dispatch(BuildTextMessage(msgSetModel, 161, "Troll.cgm"));
    EXPECT_EQ(troll->ModelFile, "Troll.cgm");
    // Unlike the request for a thing after an initiative entry, nothing is left in the queue,
    // because the model request is flushed right away.
    EXPECT_EQ(link.QueuedTCPBytes(), 0u);
    const std::vector<Bytes> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(NetMessageType(sent[0]), static_cast<std::uint32_t>(msgRequestModelFile));
    EXPECT_EQ(TextMessageText(sent[0]), "Troll.cgm");

    // The same name for another thing is not asked for again.
    Thing* second = AddThing("TMonster", 162);
    Dispatch(BuildTextMessage(msgSetModel, 162, "Troll.cgm"));
    EXPECT_EQ(second->ModelFile, "Troll.cgm");
    // The list holds all that was sent so far, so a size that is still 1 means that the second
    // thing caused no request. Its model name is stored all the same, so the file can be matched
    // to both things.
    EXPECT_EQ(Sent().size(), 1u);

    // A thing that shares its model is left alone.
    Thing* shared = AddThing("TMonster", 163);
    // Marks the model as shared. The name Ogre.cgm was not asked for before, so a request for it
    // would show up; neither that nor a changed ModelFile may happen.
    shared->OwnsModel = 0;
    const std::string sharedModel = shared->ModelFile;
    Dispatch(BuildTextMessage(msgSetModel, 163, "Ogre.cgm"));
    EXPECT_EQ(shared->ModelFile, sharedModel);
    EXPECT_EQ(Sent().size(), 1u);
}

}  // namespace
}  // namespace zarvo::testing
