// The stored record of a thing: the base block at its offsets, versions,
// the string table, references, the item block and refused records.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "client/world/tests/world_test_support.h"
#include "client/world/thing_record.h"
#include "client/world/verbs.h"

namespace zarvo::testing {
namespace {

// Pins the stored record of a thing from both directions: Save turns a thing into bytes,
// LoadFromRecord turns bytes back into a fresh receiver, and the tests compare fields, raw bytes
// or what was left alone. Texts travel as indexes into the context's StringTable and references as
// network ids looked up in its Things list, so a record makes sense only together with a context
// that holds the same texts and things. Receivers are often given values of their own first, which
// tells a field that was skipped from one that was written.
class ThingRecordTest : public WorldCoreTest {
protected:
    // A record image built from the offsets, for comparison.
    struct Image {
        // Starts zeroed, so comparing a whole image also checks the bytes that no setter touched.
        explicit Image(std::size_t size) : bytes(size, 0) {}
        // Goes through memcpy because fields may start at unaligned offsets such as 85 or 141. The
        // caller must keep at + 4 within the size; nothing here checks it.
        void I32(std::size_t at, std::int32_t v) { std::memcpy(&bytes[at], &v, 4); }
        void F32(std::size_t at, float v) { std::memcpy(&bytes[at], &v, 4); }
        void U8(std::size_t at, std::uint8_t v) { bytes[at] = v; }
        std::vector<std::uint8_t> bytes;
    };

    // RecordSize picks the length for the version, for example 256 bytes for a plain thing in
    // version 2 and 300 in version 6. The buffer starts zeroed, so bytes the save leaves out can
    // be compared with zero. Texts are added to the caller's context, which a later load of the
    // same record needs again.
    static std::vector<std::uint8_t> Save(Thing& thing, TLoadStreamObject& context, std::int32_t version) {
        std::vector<std::uint8_t> record(static_cast<std::size_t>(thing.RecordSize(version)), 0);
        EXPECT_TRUE(thing.SaveToRecord(record, context, version));
        return record;
    }
};

// Many fields get values of their own, so that two swapped offsets show up in the comparison. The
// ids 31, 77 and 500 of the three helper things are what the record must hold for WieldedItem,
// Container and the verbs' LinkedThing.
TEST_F(ThingRecordTest, APlainThingWritesTheVersionSixBaseBlockByteForByte) {
    std::unique_ptr<Thing> wielded(NewThing<Thing>());
    wielded->NetworkId = 31;
    std::unique_ptr<Thing> box(NewThing<Thing>());
    box->NetworkId = 77;
    std::unique_ptr<Thing> link(NewThing<Thing>());
    link->NetworkId = 500;

    std::unique_ptr<Thing> t(NewThing<Thing>());
    t->NetworkId = 12;
    t->Name = "Lantern";
    t->DisplayName = "Old lantern";
    t->OwnerPlayerName = "Ann";
    t->InitiativeBonus = 2;
    t->InitiativeRoll = 17;
    t->AuxInt3 = -3;
    t->HitPoints = 9;
    t->MaxHitPoints = 11;
    t->Position = {1.5f, 0.25f, -2.0f};
    t->MoveTarget = {1.75f, 0.5f, -2.25f};
    t->AuxFlag2 = 1;
    t->Strength = 10;
    t->Dexterity = 11;
    t->Constitution = 12;
    t->Intelligence = 13;
    t->Wisdom = 14;
    t->Charisma = 15;
    t->Fae = 16;
    t->Speed = 30;
    t->Damage = "1d6";
    t->AuxText3 = "aux3";
    t->BehaviourMode = 2;
    t->ControlValue = 1;
    t->ModelFile = "Lantern.cgm";
    t->Heading = 90.0f;
    t->Pitch = -5.0f;
    t->AuxInt2 = 8;
    t->Face = 10;
    t->Reach = 15;
    t->RangeIncrement = 20;
    t->CriticalText = "19-20/x2";
    t->HomePosition = {0.5f, 0.0f, 0.75f};
    t->HoverLight = 0;
    t->ShowLabel = 0;
    t->Turnable = 0;
    t->Outline = 1;
    t->AvatarFile = "lantern.bmp";
    t->BaseFortitude = 1;
    t->BaseReflex = 2;
    t->BaseWill = 3;
    t->WieldedItem = wielded.get();
    t->DropMode = 2;
    t->FallSpeed = 0.25f;
    t->Container = box.get();
    t->ValueText = "DC 15";
    for (int i = 0; i < 10; ++i) t->Conditions[i] = static_cast<std::uint8_t>(i % 2);
    t->AuxText1 = "aux1";
    t->Verbs->LinkedThing = link.get();
    t->Weight = 2.5f;

    TLoadStreamObject context;
    std::vector<std::uint8_t> record = Save(*t, context, 6);
    ASSERT_EQ(record.size(), 300u);
    // After a save the context stands at convention 2, the one under which x is read back without
    // being mirrored.
    EXPECT_EQ(context.CoordVersion, 2);

    // Texts in the order they enter the table.
    const std::vector<std::string> texts = {"Lantern",     "Thing", "Old lantern", "Ann", "1d6",   "aux3",
                                            "Lantern.cgm", "19-20/x2", "",       "lantern.bmp", "DC 15", "aux1"};
    // Must be fatal on a mismatch, because the loop below indexes texts by the table's own count.
    ASSERT_EQ(context.StringTable.Count(), static_cast<int>(texts.size()));
    for (int i = 0; i < context.StringTable.Count(); ++i) EXPECT_EQ(context.StringTable.GetString(i), texts[i]);

    Image e(300);
    e.I32(0, 12);
    // Text slots hold table indexes: 0 is Lantern, 1 Thing, 2 Old lantern and 3 Ann. Later slots
    // go on the same way, so offset 121 holds 4 for 1d6 and offset 264 holds 11 for aux1.
    e.I32(4, 0);
    e.I32(8, 1);
    e.I32(12, 2);
    e.I32(16, 3);
    e.I32(20, -1);
    e.I32(24, 2);
    e.I32(28, 17);
    e.I32(32, -3);
    e.I32(36, 9);
    e.I32(40, 11);
    e.F32(44, 1.5f);
    e.F32(48, 0.25f);
    e.F32(52, -2.0f);
    e.F32(56, 1.75f);
    e.F32(60, 0.5f);
    e.F32(64, -2.25f);
    e.U8(80, 1);
    // The seven abilities from Strength to Fae were set to 10 through 16, so 10 + i lands at 85,
    // 89 and so on up to 109.
    for (int i = 0; i < 7; ++i) e.I32(85 + 4 * static_cast<std::size_t>(i), 10 + i);
    e.I32(113, 30);
    e.I32(117, -1);
    e.I32(121, 4);
    e.I32(125, 5);
    e.I32(129, 2);
    e.I32(133, 1);
    e.I32(137, 6);
    e.F32(141, 90.0f);
    e.F32(145, -5.0f);
    e.U8(149, 1);
    e.I32(150, 8);
    e.I32(154, 10);
    e.I32(158, 15);
    e.I32(162, 20);
    e.I32(166, 7);
    // Offsets 170, 174 and 178 share entry 8, the empty string. An empty text takes a table entry
    // like other texts, and repeats reuse it.
    e.I32(170, 8);
    e.I32(174, 8);
    e.I32(178, 8);
    e.F32(182, 0.5f);
    e.F32(186, 0.0f);
    e.F32(190, 0.75f);
    e.U8(194, 0);
    e.U8(195, 1);
    e.U8(196, 0);
    e.U8(198, 0);
    e.U8(199, 1);
    e.U8(200, 1);
    e.I32(201, 9);
    e.I32(205, 0);
    e.I32(209, 1);
    e.I32(213, 2);
    e.I32(217, 3);
    // References are stored as network ids, here 31 for the wielded thing and 77 for the container
    // at 230. A null reference is stored as -1, as at 260 for the attack target.
    e.I32(221, 31);
    e.U8(225, 2);
    e.F32(226, 0.25f);
    e.I32(230, 77);
    e.I32(234, -1);
    e.I32(238, 10);
    e.I32(242, 20);
    for (int i = 0; i < 10; ++i) e.U8(246 + static_cast<std::size_t>(i), static_cast<std::uint8_t>(i % 2));
    e.I32(256, -1);
    e.I32(260, -1);
    e.I32(264, 11);
    e.I32(268, 500);
    e.F32(272, 2.5f);
    EXPECT_EQ(record, e.bytes);

    // The gaps stay zero.
    for (auto [from, to] : {std::pair{68, 79}, {81, 84}, {197, 197}, {276, 299}})
        for (int i = from; i <= to; ++i) EXPECT_EQ(record[static_cast<std::size_t>(i)], 0) << "offset " << i;
}

TEST_F(ThingRecordTest, AFullRecordReadsBackIntoAnotherThing) {
    TWorld* map = NewMap();
    auto* wielded = Add<TBaseItem>(map);
    // The save writes the wielded thing's NetworkId, while the load searches the context by
    // RecordId. Giving both the same number, and appending the thing to the context below, is what
    // lets the reference resolve.
    wielded->RecordId = wielded->NetworkId;
    auto* source = Add<TMobile>(map);
    source->Name = "Orc";
    source->Strength = 17;
    source->Dexterity = 12;
    source->HitPoints = 6;
    source->Position = {1.0f, 0.1f, 2.0f};
    source->WieldedItem = wielded;
    source->Feats->SetJoinedText("Power Attack, Cleave");
    source->Conditions[condFlying] = 1;
    source->Weight = 80.0f;
    source->ArmourClass->SetText("10 Base, +2 Misc");

    TLoadStreamObject context;
    context.Things.Append(wielded);
    std::vector<std::uint8_t> record = Save(*source, context, kThingRecordVersion);

    std::unique_ptr<TMobile> copy(NewThing<TMobile>());
    ASSERT_TRUE(copy->LoadFromRecord(record, context, kThingRecordVersion));
    // The stored id lands in RecordId. The copy's own NetworkId stays 0, so reading a record does
    // not take over the source's network identity.
    EXPECT_EQ(copy->RecordId, source->NetworkId);
    EXPECT_EQ(copy->NetworkId, 0);
    EXPECT_EQ(copy->Name, "Orc");
    EXPECT_EQ(copy->Strength, 17);
    EXPECT_EQ(copy->HitPoints, 6);
    EXPECT_FLOAT_EQ(copy->Position.x, 1.0f);
    EXPECT_EQ(copy->WieldedItem, wielded);
    EXPECT_EQ(copy->Feats->GetJoinedText(), "Power Attack, Cleave");
    EXPECT_EQ(copy->Conditions[condFlying], 1);
    EXPECT_FLOAT_EQ(copy->Weight, 80.0f);
    // The armour class comes back as separate named parts, not just as text: the +2 is found under
    // Misc.
    EXPECT_EQ(copy->ArmourClass->ValueOf("Misc"), 2);
}

// Fields from offset 196 on are not read in version 2, although the record is 256 bytes long and
// does carry them. Condition 3, for example, sits at 246 + 3 = 249 and is 1 in the bytes, yet the
// receiver keeps its own 0.
TEST_F(ThingRecordTest, AVersionTwoRecordTouchesNothingFromOffset196On) {
    std::unique_ptr<Thing> source(NewThing<Thing>());
    source->Name = "Chest";
    source->Position = {3.0f, 0.0f, 1.0f};
    source->ShowLabel = 0;
    source->Turnable = 0;
    source->AvatarFile = "chest.bmp";
    source->Conditions[3] = 1;
    std::vector<std::uint8_t> full;
    {
        TLoadStreamObject context;
        // A context of its own numbers the texts from zero, so the indexes match those in the
        // version 2 record compared below.
        full = Save(*source, context, 6);
    }
    TLoadStreamObject context;
    std::vector<std::uint8_t> record = Save(*source, context, 2);
    ASSERT_EQ(record.size(), 256u);
    // The older block keeps the first 256 bytes of the same fields.
    EXPECT_TRUE(std::equal(record.begin(), record.end(), full.begin()));

    std::unique_ptr<Thing> kept(NewThing<Thing>());
    std::unique_ptr<Thing> sword(NewThing<Thing>());
    kept->WieldedItem = sword.get();
    kept->AvatarFile = "mine.bmp";
    // Set after the save so that the load sees the older convention. A version 3 record would come
    // back with x = -3 here, while version 2 keeps the stored 3.
    context.CoordVersion = 0;
    ASSERT_TRUE(kept->LoadFromRecord(record, context, 2));
    EXPECT_EQ(kept->Name, "Chest");
    EXPECT_EQ(kept->ShowLabel, 1);
    EXPECT_EQ(kept->Turnable, 1);
    EXPECT_EQ(kept->AvatarFile, "mine.bmp");
    EXPECT_EQ(kept->Conditions[3], 0);
    EXPECT_EQ(kept->WieldedItem, sword.get());
    // x as stored, even with the older coordinate convention.
    EXPECT_FLOAT_EQ(kept->Position.x, 3.0f);
}

TEST_F(ThingRecordTest, RecordsOfTheOlderConventionMirrorX) {
    std::unique_ptr<Thing> source(NewThing<Thing>());
    source->Position = {3.0f, 0.5f, 1.0f};
    source->MoveTarget = {4.0f, 0.5f, 1.0f};
    TLoadStreamObject context;
    std::vector<std::uint8_t> record = Save(*source, context, 3);
    struct Case {
        std::int32_t coordVersion;
        float x, targetX;
    };
    // One record is read three times, since the convention belongs to the context and not to the
    // record. Under 0 and 1 the x of position and target change sign, 3 to -3 and 4 to -4; under 2
    // they stay. z is the same in all three.
    for (auto [coordVersion, x, targetX] : {Case{0, -3.0f, -4.0f}, {1, -3.0f, -4.0f}, {2, 3.0f, 4.0f}}) {
        context.CoordVersion = coordVersion;
        std::unique_ptr<Thing> copy(NewThing<Thing>());
        ASSERT_TRUE(copy->LoadFromRecord(record, context, 3));
        EXPECT_EQ(copy->Position.x, x) << coordVersion;
        EXPECT_EQ(copy->MoveTarget.x, targetX) << coordVersion;
        EXPECT_EQ(copy->Position.z, 1.0f);
    }
}

TEST_F(ThingRecordTest, TextsShareEntriesIgnoringCaseAndKeepTheirLineBreaks) {
    std::unique_ptr<Thing> a(NewThing<Thing>());
    a->Name = "Sword";
    // Finds the entry that Sword has already made, so the display name comes back in the spelling
    // that entered the table first. The record does not preserve a difference in case alone.
    a->DisplayName = "SWORD";
    a->ValueText = "first line\r\nsecond line";
    TLoadStreamObject context;
    std::vector<std::uint8_t> record = Save(*a, context, 6);
    std::unique_ptr<Thing> b(NewThing<Thing>());
    ASSERT_TRUE(b->LoadFromRecord(record, context, 6));
    EXPECT_EQ(b->Name, "Sword");
    EXPECT_EQ(b->DisplayName, "Sword");
    EXPECT_EQ(b->ValueText, "first line\r\nsecond line");
}

TEST_F(ThingRecordTest, ReferencesResolveThroughTheContextAndMinusOneKeepsTheField) {
    std::unique_ptr<Thing> axe(NewThing<Thing>());
    axe->RecordId = 40;
    std::unique_ptr<Thing> newerAxe(NewThing<Thing>());
    newerAxe->RecordId = 40;
    std::unique_ptr<Thing> own(NewThing<Thing>());
    std::unique_ptr<Thing> source(NewThing<Thing>());
    TLoadStreamObject context;
    context.Things.Append(axe.get());
    context.Things.Append(newerAxe.get());
    // When two things carry the same RecordId the one appended last wins, and an id nobody carries
    // gives null.
    EXPECT_EQ(context.FindByRecordId(40), newerAxe.get());
    EXPECT_EQ(context.FindByRecordId(41), nullptr);

    // The source refers to nothing, so its reference slots hold -1 until the two calls below patch
    // them.
    std::vector<std::uint8_t> record = Save(*source, context, 6);
    std::unique_ptr<Thing> receiver(NewThing<Thing>());
    receiver->WieldedItem = own.get();
    receiver->Container = own.get();
    // Wielded item -1 (kept), container 40, attack target 99 (unknown).
    auto put = [&](std::size_t at, std::int32_t v) { std::memcpy(&record[at], &v, 4); };
    put(230, 40);
    put(260, 99);
    // Set beforehand so that the null expected after the load shows that an unknown id clears the
    // field, unlike -1, which keeps it.
    receiver->AttackTarget = own.get();
    ASSERT_TRUE(receiver->LoadFromRecord(record, context, 6));
    EXPECT_EQ(receiver->WieldedItem, own.get());
    EXPECT_EQ(receiver->Container, newerAxe.get());
    EXPECT_EQ(receiver->AttackTarget, nullptr);
}

TEST_F(ThingRecordTest, TheTenthConditionByteIsTheReceiversOwn) {
    std::unique_ptr<Thing> source(NewThing<Thing>());
    for (auto& c : source->Conditions) c = 1;
    TLoadStreamObject context;
    std::vector<std::uint8_t> record = Save(*source, context, 6);
    std::unique_ptr<Thing> receiver(NewThing<Thing>());
    // The record carries a 1 in this byte as well, but the load reads just the nine before it, so
    // the receiver's 2 must survive.
    receiver->Conditions[condTerrainBits] = 2;
    ASSERT_TRUE(receiver->LoadFromRecord(record, context, 6));
    for (int i = 0; i < 9; ++i) EXPECT_EQ(receiver->Conditions[i], 1) << i;
    EXPECT_EQ(receiver->Conditions[condTerrainBits], 2);
}

TEST_F(ThingRecordTest, SkippedBaseBlocksLeaveAnItemRecordZero) {
    std::unique_ptr<TBaseItem> item(NewThing<TBaseItem>());
    item->Name = "Rope";
    item->ItemCategory = 9;
    TLoadStreamObject context;
    // With this flag the save still succeeds but writes nothing, neither the base block nor the
    // item block, and adds no texts. The size stays 300 + 64 = 364.
    context.SkipBaseBlocks = 1;
    std::vector<std::uint8_t> record = Save(*item, context, 6);
    ASSERT_EQ(record.size(), 364u);
    EXPECT_EQ(std::count(record.begin(), record.end(), 0), 364);
    EXPECT_EQ(context.StringTable.Count(), 0);

    std::unique_ptr<TBaseItem> receiver(NewThing<TBaseItem>());
    receiver->Name = "Kept";
    // Filler that would change the receiver if it were read. The load still returns true, because
    // the length fits the version.
    std::vector<std::uint8_t> other(364, 0xAB);
    ASSERT_TRUE(receiver->LoadFromRecord(other, context, 6));
    EXPECT_EQ(receiver->Name, "Kept");
}

TEST_F(ThingRecordTest, TheItemBlockFollowsTheBaseBlockFromVersionFour) {
    std::unique_ptr<TBaseItem> item(NewThing<TBaseItem>());
    item->ItemCategory = 1;
    item->ItemClass = 2;
    item->ItemClassFlags = 24;
    item->ItemText = "martial";
    item->Cost = 15.5f;
    item->ItemValue = 7;
    item->UseCondition = "arrows";
    item->UseCondition2 = "1d4";
    item->Distribution = "common";
    item->ShortName = "bow";
    item->Weight = 3.0f;
    TLoadStreamObject context;
    std::vector<std::uint8_t> record = Save(*item, context, 6);
    // The item block starts at 300 and has a weight slot at 24 within it. Version 6 leaves that
    // slot zero, as the weight of 3 already travels in the base block at 272.
    std::int32_t weightSlot = -1;
    std::memcpy(&weightSlot, &record[300 + 24], 4);
    EXPECT_EQ(weightSlot, 0);
    for (std::size_t i = 340; i < 364; ++i) EXPECT_EQ(record[i], 0) << i;

    std::unique_ptr<TBaseItem> copy(NewThing<TBaseItem>());
    ASSERT_TRUE(copy->LoadFromRecord(record, context, 6));
    EXPECT_EQ(copy->ItemCategory, 1);
    EXPECT_EQ(copy->ItemClass, 2);
    EXPECT_EQ(copy->ItemClassFlags, 24);
    EXPECT_EQ(copy->ItemText, "martial");
    EXPECT_FLOAT_EQ(copy->Cost, 15.5f);
    EXPECT_EQ(copy->ItemValue, 7);
    EXPECT_EQ(copy->UseCondition, "arrows");
    EXPECT_EQ(copy->UseCondition2, "1d4");
    EXPECT_EQ(copy->Distribution, "common");
    // ShortName has no place in the record, so the copy keeps its empty default.
    EXPECT_EQ(copy->ShortName, "");
    EXPECT_FLOAT_EQ(copy->Weight, 3.0f);

    // In version 4 the weight is read from the item block.
    std::vector<std::uint8_t> v4 = Save(*item, context, 4);
    float weight = 9.0f;
    // The item weighs 3, so patching this slot to 9 shows which of the two places a version 4 load
    // takes the weight from.
    std::memcpy(&v4[300 + 24], &weight, 4);
    ASSERT_TRUE(copy->LoadFromRecord(v4, context, 4));
    EXPECT_FLOAT_EQ(copy->Weight, 9.0f);
}

TEST_F(ThingRecordTest, RecordsShorterThanTheirVersionNeedsAreRefused) {
    std::unique_ptr<Thing> source(NewThing<Thing>());
    source->Name = "Intruder";
    TLoadStreamObject context;
    std::vector<std::uint8_t> record = Save(*source, context, 6);
    struct Case {
        bool item;
        std::int32_t version;
        std::size_t size;
    };
    // Sizes sit just below what is needed: 299 of 300, 255 of 256, 363 of 364. An item in version
    // 6 also needs 364, so the 300 bytes of a plain thing are too few. Versions 0 and -3 are
    // refused whatever the size.
    for (auto [item, version, size] : {Case{false, 6, 299}, {false, 2, 255}, {false, 6, 0}, {true, 6, 300},
                                       {true, 4, 363}, {false, 0, 300}, {false, -3, 300}}) {
        std::unique_ptr<Thing> receiver(item ? static_cast<Thing*>(NewThing<TBaseItem>()) : NewThing<Thing>());
        receiver->Name = "Untouched";
        // The source record has 300 bytes, so the copy is capped there and the resize below fills
        // up to 363 with zeros.
        std::vector<std::uint8_t> shortRecord(record.begin(), record.begin() + std::min(size, record.size()));
        shortRecord.resize(size, 0);
        EXPECT_FALSE(receiver->LoadFromRecord(shortRecord, context, version)) << size << " v" << version;
        // The length is checked before the first field is written. Otherwise the name would
        // already have become Intruder.
        EXPECT_EQ(receiver->Name, "Untouched");
    }
    // A buffer too small to write into is refused as well.
    std::vector<std::uint8_t> small(200, 0xEE);
    EXPECT_FALSE(source->SaveToRecord(small, context, 6));
    EXPECT_EQ(std::count(small.begin(), small.end(), 0xEE), 200);
}

TEST_F(ThingRecordTest, ARecordOfOneThingDoesNotChangeTheSharedLists) {
    std::unique_ptr<TMobile> creature(NewThing<TMobile>());
    creature->Feats->SetJoinedText("Dodge");
    TLoadStreamObject context;
    std::vector<std::uint8_t> record = Save(*creature, context, 6);
    std::unique_ptr<Thing> door(NewThing<Thing>());
    ASSERT_TRUE(door->LoadFromRecord(record, context, 6));
    // The door's Feats point at the list shared by plain things. Writing the creature's Dodge
    // through that pointer would give the feat to every plain thing at once.
    EXPECT_EQ(Root->SharedFeats.Count(), 0);
}

TEST_F(ThingRecordTest, RandomRecordsNeverReadPastTheEnd) {
    // A fixed seed makes a failing round repeat on the next run.
    std::mt19937 random(7);
    TLoadStreamObject context;
    context.StringTable.Add("x");
    for (int round = 0; round < 200; ++round) {
        std::int32_t version = static_cast<std::int32_t>(random() % 8);
        // Sizes from 0 to 399 fall on both sides of 256, 300 and 364. The vector holds exactly
        // these bytes, so a memory checker can notice a read beyond them.
        std::vector<std::uint8_t> bytes(random() % 400);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        std::unique_ptr<Thing> t(round % 2 ? static_cast<Thing*>(NewThing<TBaseItem>()) : NewThing<TMobile>());
        bool loaded = t->LoadFromRecord(bytes, context, version);
        // Acceptance depends on version and length alone; wild text indexes and reference ids in
        // the random bytes must not make a load fail. RecordSize is called after the load, which
        // is fine because it depends on class and version.
        EXPECT_EQ(loaded, version >= 1 && bytes.size() >= static_cast<std::size_t>(t->RecordSize(version)));
    }
}

}  // namespace
}  // namespace zarvo::testing
