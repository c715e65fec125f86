// Ambient animals: the home point and grid taken at the first placement,
// their record block byte for byte, the grid coming back by index, and the
// water point of aquatic animals.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "client/world/tests/wildlife_test_support.h"
#include "platform/binary_io.h"

namespace zarvo::testing {
namespace {

class AnimalTest : public WildlifeTest {
protected:
    void SetUp() override {
        WildlifeTest::SetUp();
        MapWithGrid();
        second = AddGrid(100, 100, 32, 32);
        first = terrain->Grid(0);
    }

    TAnimal* PlacedAt(float x, float z) {
        auto* animal = Add<TAnimal>(map);
        animal->SetX(x);
        animal->SetZ(z);
        animal->AfterPlacement();
        return animal;
    }

    // The animal's block as it should be written.
    static std::vector<std::uint8_t> Block(float x, float y, float z, std::int32_t grid) {
        platform::BinaryWriter out;
        out.zeros(4);
        out.f32(x);
        out.f32(y);
        out.f32(z);
        out.i32(grid);
        return out.take();
    }

    TMap* first = nullptr;
    TMap* second = nullptr;
};

TEST_F(AnimalTest, TheFirstPlacementTakesTheHomePointAndTheGridOfItsRegion) {
    struct Case {
        float x, z;
        int grid;  // index in the terrain's grids, -1 none
    };
    for (const Case& c : {
             Case{0.05f, 0.05f, 0},     // cell (0, 0): the first grid
             Case{-3.15f, 3.05f, 0},    // cell (-32, 30): its first column
             Case{3.25f, 0.05f, 0},     // cell (32, 0): past the grid, but the
                                        // region's bounds include it
             Case{10.05f, 10.05f, 1},   // cell (100, 100): the second grid
             Case{5.05f, 5.05f, -1},    // cell (50, 50): outside every region
             Case{-20.05f, 0.05f, -1},  // far to the west
         }) {
        TAnimal* animal = PlacedAt(c.x, c.z);
        EXPECT_EQ(animal->Kind, kindAnimal);
        EXPECT_EQ(animal->HomePending, 0);
        EXPECT_FLOAT_EQ(animal->HomePoint.x, c.x);
        EXPECT_FLOAT_EQ(animal->HomePoint.z, c.z);
        TBaseMap* expected = c.grid < 0 ? nullptr : terrain->Grid(c.grid);
        EXPECT_EQ(animal->HomeGrid, expected) << c.x << ", " << c.z;
        // Saving writes the grid's index, -1 without one.
        auto record = RecordOf(*animal, kThingRecordVersion);
        platform::BinaryReader in(record);
        in.seek(300 + 16);
        EXPECT_EQ(in.i32(), c.grid) << c.x << ", " << c.z;
    }
}

TEST_F(AnimalTest, TheHomeIsTakenOnceAndNotByLaterPlacements) {
    TAnimal* animal = PlacedAt(0.05f, 0.05f);
    animal->SetX(10.05f);
    animal->SetZ(10.05f);
    animal->Placed = 0;
    animal->AfterPlacement();
    EXPECT_FLOAT_EQ(animal->HomePoint.x, 0.05f);
    EXPECT_EQ(animal->HomeGrid, first);
}

TEST_F(AnimalTest, AnAnimalWithoutTerrainHasNoHomeGrid) {
    TWorld* bare = Root->NewWorld(0, 0);
    auto* animal = Add<TAnimal>(bare);
    animal->SetX(0.05f);
    animal->AfterPlacement();
    EXPECT_EQ(animal->HomeGrid, nullptr);
    EXPECT_EQ(animal->HomePending, 0);
    auto record = RecordOf(*animal, kThingRecordVersion);
    platform::BinaryReader in(record);
    in.seek(316);
    EXPECT_EQ(in.i32(), -1);
    // Loading it back finds no grid either.
    auto* copy = Add<TAnimal>(bare);
    EXPECT_TRUE(LoadRecord(*copy, record, kThingRecordVersion));
    EXPECT_EQ(copy->HomeGrid, nullptr);
}

TEST_F(AnimalTest, TheBlockFollowsTheThingBlockInEveryVersion) {
    auto* animal = Add<TAnimal>(map);
    animal->HomePoint = {1.5f, -0.25f, 7.0f};
    animal->HomeGrid = second;
    struct Case {
        std::int32_t version;
        std::size_t offset;
    };
    for (const Case& c : {Case{1, 256}, Case{2, 256}, Case{3, 300}, Case{5, 300}, Case{6, 300}}) {
        ASSERT_EQ(animal->RecordSize(c.version), static_cast<std::int32_t>(c.offset + 20)) << c.version;
        auto record = RecordOf(*animal, c.version);
        std::vector<std::uint8_t> block(record.begin() + static_cast<std::ptrdiff_t>(c.offset), record.end());
        EXPECT_EQ(block, Block(1.5f, -0.25f, 7.0f, 1)) << c.version;
    }
}

TEST_F(AnimalTest, AStoredGridIndexOutsideTheGridsGivesTheFirstGrid) {
    auto* source = Add<TAnimal>(map);
    source->HomePoint = {2.0f, 0.5f, -3.0f};
    struct Row {
        std::int32_t stored;
        int expected;
    };
    for (const Row& row : {Row{0, 0}, Row{1, 1}, Row{-1, 0}, Row{2, 0}, Row{INT_MAX, 0}, Row{INT_MIN, 0}}) {
        auto record = RecordOf(*source, kThingRecordVersion);
        platform::BinaryWriter patch;
        patch.i32(row.stored);
        std::copy(patch.data().begin(), patch.data().end(), record.begin() + 316);
        auto* animal = Add<TAnimal>(map);
        ASSERT_EQ(animal->HomePending, 1);
        ASSERT_TRUE(LoadRecord(*animal, record, kThingRecordVersion));
        EXPECT_EQ(animal->HomeGrid, terrain->Grid(row.expected)) << row.stored;
        EXPECT_FLOAT_EQ(animal->HomePoint.x, 2.0f);
        EXPECT_FLOAT_EQ(animal->HomePoint.y, 0.5f);
        EXPECT_FLOAT_EQ(animal->HomePoint.z, -3.0f);
        // The record gave the home: placement keeps it.
        EXPECT_EQ(animal->HomePending, 0);
        animal->SetX(10.05f);
        animal->SetZ(10.05f);
        animal->AfterPlacement();
        EXPECT_FLOAT_EQ(animal->HomePoint.x, 2.0f);
    }
}

TEST_F(AnimalTest, AShortRecordIsRefusedAndChangesNothing) {
    auto* source = Add<TAnimal>(map);
    source->HomePoint = {2.0f, 0.5f, -3.0f};
    source->HomeGrid = second;
    auto record = RecordOf(*source, kThingRecordVersion);
    record.pop_back();

    auto* animal = PlacedAt(0.05f, 0.05f);
    EXPECT_FALSE(LoadRecord(*animal, record, kThingRecordVersion));
    EXPECT_FLOAT_EQ(animal->HomePoint.x, 0.05f);
    EXPECT_EQ(animal->HomeGrid, first);
    // A buffer too small for the block is refused and left as it was.
    std::vector<std::uint8_t> small(319, 0xAB);
    TLoadStreamObject context;
    EXPECT_FALSE(animal->SaveToRecord(small, context, kThingRecordVersion));
    EXPECT_EQ(small, std::vector<std::uint8_t>(319, 0xAB));
}

TEST_F(AnimalTest, AFishTakesItsWaterPointWhereItStandsAtTheFirstTick) {
    auto* fish = Add<TFish>(map);
    fish->SetX(0.05f);
    fish->SetZ(0.05f);
    fish->AfterPlacement();
    EXPECT_EQ(fish->WaterPending, 1);
    // Moved after placement, before its first tick.
    fish->SetX(1.25f);
    fish->SetZ(-0.75f);
    fish->Radius = 0;
    fish->CentreX = 1.25f;
    fish->CentreZ = -0.75f;
    map->Step();
    EXPECT_EQ(fish->WaterPending, 0);
    EXPECT_FLOAT_EQ(fish->WaterX, 1.25f);
    EXPECT_FLOAT_EQ(fish->WaterZ, -0.75f);
    // Later moves leave it.
    fish->SetX(2.0f);
    map->Step();
    EXPECT_FLOAT_EQ(fish->WaterX, 1.25f);
    // The home point stays where it was placed.
    EXPECT_FLOAT_EQ(fish->HomePoint.x, 0.05f);
    EXPECT_EQ(fish->HomeGrid, first);
}

}  // namespace
}  // namespace zarvo::testing
