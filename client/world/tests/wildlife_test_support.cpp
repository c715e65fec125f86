/*
 * Puts the scenery and wildlife units on top of the terrain fixture and gives tests helpers for
 * queued dice, extra grids, model files and records. The services built on the test's dice go in
 * before the base set-up and come out after the base tear-down, so the base fixture runs on them
 * from start to end.
 */
#include "client/world/tests/wildlife_test_support.h"

namespace zarvo::testing {

double TQueuedDice::RandomFloat() {
    // An empty queue falls back to the fake's own float, so a test queues just the values it cares
    // about.
    if (floats_.empty()) return FakeSystemServices::RandomFloat();
    double value = floats_.front();
    floats_.pop_front();
    return value;
}

void WildlifeTest::SetUp() {
    services = std::make_unique<platform::ScopedServices>(dice);
    TerrainTest::SetUp();
    InitSceneryUnit();
    InitWildlifeUnit();
}

void WildlifeTest::TearDown() {
    TerrainTest::TearDown();
    services.reset();
}

TWorld* WildlifeTest::MapWithGrid() {
    terrain = TerrainWithGrid(-32, -32, 64, 64);
    return map;
}

TMap* WildlifeTest::AddGrid(std::int32_t originX, std::int32_t originY, std::int32_t width, std::int32_t height) {
    auto* grid = static_cast<TMap*>(terrain->AddMap(width, height));
    grid->OriginX = originX;
    grid->OriginY = originY;
    return grid;
}

void WildlifeTest::Queue(std::initializer_list<std::int32_t> values) {
    for (std::int32_t v : values) dice.QueueRandom(v);
}

std::filesystem::path WildlifeTest::WriteModel(const std::string& fileName, const TModelShape& shape) {
    return WriteModelFile(models / fileName, shape);
}

std::vector<std::uint8_t> WildlifeTest::RecordOf(Thing& thing, std::int32_t version) {
    TLoadStreamObject context;
    // The size depends on the version, and bytes that the save does not write stay zero.
    std::vector<std::uint8_t> record(static_cast<std::size_t>(thing.RecordSize(version)), 0);
    EXPECT_TRUE(thing.SaveToRecord(record, context, version));
    return record;
}

bool WildlifeTest::LoadRecord(Thing& thing, const std::vector<std::uint8_t>& record, std::int32_t version) {
    TLoadStreamObject context;
    context.CoordVersion = 2;
    return thing.LoadFromRecord(record, context, version);
}

}  // namespace zarvo::testing
