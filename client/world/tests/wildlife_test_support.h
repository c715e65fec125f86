#pragma once
// Shared set-up of the animal, scenery and wildlife tests: the terrain
// fixture (a real terrain on a map) with the scenery and wildlife units
// started, dice and clock that the tests drive (whole numbers and floats
// queued), and small models written where the model look-up finds them.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/world/animals.h"
#include "client/world/scenery.h"
#include "client/world/tests/terrain_test_support.h"
#include "client/world/thing_record.h"
#include "client/world/wildlife.h"
#include "platform/system_services.h"

namespace zarvo::testing {

// The fake services, with floats that can be queued too.
class TQueuedDice : public platform::FakeSystemServices {
public:
    double RandomFloat() override;
    void QueueFloat(double value) { floats_.push_back(value); }

private:
    std::deque<double> floats_;
};

class WildlifeTest : public TerrainTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A map with a terrain of one 64 x 64 grid from (-32, -32) and the
    // map's scenery control object (the hooks ran when it was made).
    TWorld* MapWithGrid();
    // Adds a second grid of width x height from (originX, originY).
    TMap* AddGrid(std::int32_t originX, std::int32_t originY, std::int32_t width, std::int32_t height);
    // Queues whole-number dice in order.
    void Queue(std::initializer_list<std::int32_t> values);
    // Writes a small model under the program's "Models" folder.
    std::filesystem::path WriteModel(const std::string& fileName, const TModelShape& shape = TModelShape{});

    // A record of this thing written with a fresh context.
    static std::vector<std::uint8_t> RecordOf(Thing& thing, std::int32_t version);
    // Loads a record into the thing with a fresh context.
    static bool LoadRecord(Thing& thing, const std::vector<std::uint8_t>& record, std::int32_t version);

    TQueuedDice dice;
    std::unique_ptr<platform::ScopedServices> services;
    TTerrain* terrain = nullptr;
};

}  // namespace zarvo::testing
