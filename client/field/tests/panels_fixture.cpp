/*
 * Builds the world that the panel tests run in and takes it down again. SetUp installs fake system
 * services before the world units start, then points the root's path-request hook at a recorder
 * that appends to a static list. The helpers depend on one another: NewPanelMap installs the
 * highlight that PickCell writes through, so a map must come from there first.
 */
#include "client/field/tests/panels_fixture.h"

#include "client/field/field.h"
#include "client/world/notifications.h"
#include "client/world/scene_objects.h"
#include "client/world/script_gateway.h"
#include "client/world/terrain.h"
#include "client/world/tests/font_sheet_fixture.h"

namespace zarvo::testing {

// Static because the recorder is a free function with no fixture to reach; SetUp and TearDown both
// empty it so that no request leaks into the next test.
std::vector<TPathRequest> PanelsTest::PathRequests;

namespace {

void RecordPathRequest(Thing* thing, std::int32_t column, std::int32_t tenths, std::int32_t row) {
    PanelsTest::PathRequests.push_back({thing, column, tenths, row});
}

}  // namespace

void PanelsTest::SetUp() {
    FieldTest::SetUp();
    services.emplace();
    scoped.emplace(*services);
    services->SetTick(100000);
    InitWorldHelperObjects();
    InitSceneObjects();
    InitLivingCreatures();
    InitControlPanels();
    InitAttackRollWindow();
    ViewportWidth = 640;
    ViewportHeight = 480;
    PathRequests.clear();
    Root->RequestPathProc = &RecordPathRequest;
}

void PanelsTest::TearDown() {
    PathRequests.clear();
    PowerObjectFactory = nullptr;
    if (ScriptGateway) {
        ScriptGateway->ScriptProc1 = nullptr;
        ScriptGateway->ScriptProc2 = nullptr;
        ScriptGateway->ScriptProc3 = nullptr;
    }
    // The base teardown runs while the fake services are still in place; scoped goes before
    // services because it was built on them.
    FieldTest::TearDown();
    scoped.reset();
    services.reset();
}

TWorld* PanelsTest::NewPanelMap() {
    TWorld* map = NewMap();
    TTestTerrain* terrain = InstallTerrain(map);
    terrain->Highlight = std::make_unique<TTerrainHighlight>(nullptr);
    return map;
}

void PanelsTest::PickCell(TWorld* map, std::int32_t column, std::int32_t row, float height) {
    TBaseTerrainHighlight& highlight = *map->Terrain->Highlight;
    highlight.ResultColumn = column;
    highlight.ResultRow = row;
    highlight.ResultHeight = height;
    // Rounds to the nearest tenth for heights of zero or more: 0.26 gives 2.6 + 0.5 = 3.1, stored
    // as 3.
    highlight.ResultTenths = static_cast<std::int32_t>(height * 10.0f + 0.5f);
    highlight.HasTop = 1;
}

void PanelsTest::SelectOnly(TWorld* map, std::initializer_list<Thing*> things) {
    map->ClearSelection(0);
    for (Thing* thing : things) thing->Selected = 1;
    // Reported once, after all the flags are set.
    map->SelectionChanged();
}

TPowerObject& PanelsTest::AddPower(const std::string& name, std::int32_t kind, std::int32_t activation,
                                   std::int32_t target) {
    auto power = std::make_unique<TPowerObject>();
    power->Name = name;
    power->Kind = static_cast<std::uint8_t>(kind);
    power->Activation = activation;
    power->Target = target;
    // Taken before the move, which leaves power null.
    TPowerObject& added = *power;
    dynamic_cast<TPowerList&>(*Root->Powers).Add(std::move(power));
    return added;
}

std::filesystem::path PanelsTest::WriteImage(const std::string& name, int width, int height, std::uint8_t r,
                                             std::uint8_t g, std::uint8_t b) {
    std::filesystem::create_directories(program / "Images");
    SheetImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.Set(x, y, {r, g, b});
    const std::filesystem::path path = program / "Images" / name;
    image.Write(path);
    return path;
}

}  // namespace zarvo::testing
