// The thing record and thing stats messages: every field at its offset,
// short strings cut to their windows, the map number of the thing's map.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "client/net/message_types.h"
#include "client/net/thing_messages.h"
#include "client/world/tests/world_test_support.h"
#include "platform/binary_io.h"

namespace zarvo::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::int32_t I32(const Bytes& b, std::size_t at) {
    platform::BinaryReader in(b);
    in.seek(at);
    return in.i32();
}
float F32(const Bytes& b, std::size_t at) { return std::bit_cast<float>(I32(b, at)); }
std::string Short(const Bytes& b, std::size_t at, std::size_t capacity) {
    platform::BinaryReader in(b);
    in.seek(at);
    return in.shortString(capacity);
}

class ThingMessagesTest : public WorldCoreTest {};

// The fields get values that differ from their neighbours where it matters, so a field written at
// a wrong offset shows up as a wrong number. The floats are exact in binary, which lets them be
// compared with plain equality.
TEST_F(ThingMessagesTest, TheRecordMessageHoldsEveryFieldAtItsOffset) {
    // This first map stays unused. It makes the map under test the second one, whose number must
    // not be 0, because 0 is also what the builder writes for a thing without a map.
    NewMap();
    TWorld* map = NewMap();
    TMobile* t = Add<TMobile>(map);
    t->NetworkId = 4711;
    t->Position = {1.5f, -0.25f, 12.0f};
    t->Name = "Grunt";
    t->DisplayName = "Grunt the Bold";
    t->InitiativeTotal = 17;
    t->MaxHitPoints = 40;
    // 10 of 40 hit points gives the fraction 0.25 expected at offset 238.
    t->HitPoints = 10;
    t->ControlValue = 1;
    t->Visible = 0;
    t->Speed = 30;
    t->OnGround = 1;
    t->Heading = 270.5f;

    const Bytes m = BuildThingRecordMessage(*t);
    ASSERT_EQ(m.size(), 265u);
    EXPECT_EQ(I32(m, 0), msgThingRecord);
    EXPECT_EQ(I32(m, 4), 0);
    EXPECT_EQ(I32(m, 8), 265);
    EXPECT_EQ(I32(m, 12), 0);
    // A window of capacity 100 takes 101 bytes, one for the length and 100 for text. This one runs
    // from 16 to 116, so the id follows at 117.
    EXPECT_EQ(Short(m, 16, 100), "TMobile");
    EXPECT_EQ(I32(m, 117), 4711);
    EXPECT_EQ(F32(m, 121), 1.5f);
    EXPECT_EQ(F32(m, 125), -0.25f);
    EXPECT_EQ(F32(m, 129), 12.0f);
    EXPECT_EQ(Short(m, 133, 100), "Grunt the Bold");
    EXPECT_EQ(I32(m, 234), 17);
    EXPECT_EQ(F32(m, 238), 0.25f);
    EXPECT_EQ(I32(m, 242), 0);
    EXPECT_EQ(I32(m, 246), 1);
    EXPECT_EQ(m[250], 0);
    EXPECT_EQ(I32(m, 251), 30);
    EXPECT_EQ(m[255], 1);
    EXPECT_EQ(m[256], 0);
    EXPECT_EQ(F32(m, 257), 270.5f);
    EXPECT_EQ(I32(m, 261), map->MapNumber);
    EXPECT_NE(map->MapNumber, 0);
    // The unused tail of each short-string window is zero.
    for (std::size_t at = 16 + 1 + 7; at < 117; ++at) EXPECT_EQ(m[at], 0) << at;
}

TEST_F(ThingMessagesTest, LongNamesAreCutToTheirWindow) {
    TWorld* map = NewMap();
    Thing* t = Add<Thing>(map);
    // 150 characters must shrink to 100: the length byte at 133 reads 100, the text fills 134 to
    // 233, and the initiative still starts at 234.
    t->DisplayName = std::string(150, 'n');
    const Bytes m = BuildThingRecordMessage(*t);
    ASSERT_EQ(m.size(), 265u);
    EXPECT_EQ(m[133], 100);
    EXPECT_EQ(Short(m, 133, 100), std::string(100, 'n'));
    // Nothing spills into the initiative field.
    EXPECT_EQ(I32(m, 234), t->GetInitiative());
}

TEST_F(ThingMessagesTest, TheStatsMessageHoldsTheAbilitiesAndHitPoints) {
    TWorld* map = NewMap();
    TMobile* t = Add<TMobile>(map);
    t->NetworkId = -3;
    // All nine values differ, so two swapped fields cannot pass. Entry i lies at 20 + 4 * i, which
    // puts HitPoints (i = 7) at 48 and MaxHitPoints (i = 8) at 52.
    const std::int32_t values[9] = {8, 14, 12, 10, 16, 9, 3, 21, 33};
    t->Strength = values[0];
    t->Dexterity = values[1];
    t->Constitution = values[2];
    t->Intelligence = values[3];
    t->Wisdom = values[4];
    t->Charisma = values[5];
    t->Fae = values[6];
    t->HitPoints = values[7];
    t->MaxHitPoints = values[8];

    const Bytes m = BuildThingStatsMessage(*t);
    ASSERT_EQ(m.size(), 56u);
    EXPECT_EQ(I32(m, 0), msgThingStats);
    EXPECT_EQ(I32(m, 8), 56);
    EXPECT_EQ(I32(m, 12), 0);
    EXPECT_EQ(I32(m, 16), -3);
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(I32(m, 20 + 4 * i), values[i]) << i;
}

}  // namespace
}  // namespace zarvo::testing
