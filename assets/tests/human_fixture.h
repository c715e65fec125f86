#pragma once
// Creatures drawn as composite human models from the data set in the
// build's program folder, built the way the client builds them: a creature
// of the living-creature classes with its sheet's gender and style numbers,
// whose model the thing's own model step makes.

#include <filesystem>
#include <string>

#include "client/world/living_creatures.h"
#include "client/world/tests/rules_fixture.h"

namespace vn3d {
class TBaseTextureTable;
}

namespace zarvo::testing {

// The program folder the data set was written into.
std::filesystem::path DataSetFolder();

struct THumanLook {
    std::string Gender = "Female";
    std::int32_t Body = 2;
    std::int32_t Face = 1;
    std::int32_t FacePattern = 1;
    std::int32_t Hair = 1;
    std::int32_t HairPattern = 1;
};

class DataSetHumanTest : public RulesTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A player creature of the look in the map, its model built.
    TPlayer* Human(const THumanLook& look);

    TWorld* map = nullptr;

private:
    vn3d::TBaseTextureTable* previousTable_ = nullptr;
};

}  // namespace zarvo::testing
