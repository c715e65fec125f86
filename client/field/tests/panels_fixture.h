#pragma once
// Shared set-up of the in-view panel tests: the play-field fixture with the
// rules and scene units, the control panels and the attack roll window
// joined to the map-created hook, a 640 x 480 view, fixed dice and clock, a
// terrain whose pick highlight the tests set, and a record of the path
// requests that the path resolver's slot of the root receives.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "client/field/action_lists.h"
#include "client/field/attack_roll_window.h"
#include "client/field/control_panel.h"
#include "client/field/tests/field_test_support.h"
#include "client/world/attacks.h"
#include "client/world/living_creatures.h"
#include "platform/system_services.h"

namespace zarvo::testing {

// One call of the root's path-request procedure.
struct TPathRequest {
    Thing* Subject = nullptr;
    std::int32_t Column = 0;
    std::int32_t Tenths = 0;
    std::int32_t Row = 0;
};

class PanelsTest : public FieldTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A map made by the root, with the control panel, its lists and the
    // attack roll window, a terrain and a pick highlight.
    TWorld* NewPanelMap();
    // The highlight's picked cell.
    void PickCell(TWorld* map, std::int32_t column, std::int32_t row, float height);
    // A placed creature of class T at a grid cell.
    template <class T = TLiveMobile>
    T* Creature(TWorld* map, std::int32_t column = 0, std::int32_t row = 0) {
        T* creature = Add<T>(map);
        creature->AutoPlace = 0;
        creature->Placed = 1;
        creature->SetX(0.1f * static_cast<float>(column) + 0.05f);
        creature->SetZ(0.1f * static_cast<float>(row) + 0.05f);
        return creature;
    }
    // Selects exactly these things (in this order) and reports the change.
    void SelectOnly(TWorld* map, std::initializer_list<Thing*> things);
    // The power list the helper-objects unit gave the root.
    TPowerObject& AddPower(const std::string& name, std::int32_t kind, std::int32_t activation,
                           std::int32_t target = 0);
    // Writes a 24-bit picture of one colour under the program's "Images".
    std::filesystem::path WriteImage(const std::string& name, int width, int height, std::uint8_t r,
                                     std::uint8_t g, std::uint8_t b);

    std::optional<platform::FakeSystemServices> services;
    std::optional<platform::ScopedServices> scoped;

public:
    // Filled by the root's path-request procedure during a test.
    static std::vector<TPathRequest> PathRequests;
};

}  // namespace zarvo::testing
