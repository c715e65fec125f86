/*
 * Supplies the working parts of the scene-object tests: navigation nodes made when asked for, a
 * started world with one map and its camera, and a power whose scripts name their own triggers.
 * Services are installed before the scene unit starts and removed after the world has ended.
 */
#include "client/world/tests/scene_test_support.h"

namespace zarvo::testing {

TBaseNavMeshNode* TNodeTerrain::NodeAt(std::int32_t x, std::int32_t y) {
    if (!CellAt(x, y)) return nullptr;
    for (std::size_t i = 0; i < NodeCells.size(); ++i)
        if (NodeCells[i] == TGridCell{x, y}) return Nodes[i].get();
    // Both vectors grow together, so one index names a cell and its node, and asking again for a
    // cell gives the same node. The returned pointer survives later growth because each node has
    // its own allocation.
    Nodes.push_back(std::make_unique<TTestNavNode>());
    NodeCells.push_back({x, y});
    return Nodes.back().get();
}

void SceneTest::SetUp() {
    WorldCoreTest::SetUp();
    services.emplace();
    scoped.emplace(*services);
    InitSceneObjects();
    map = NewMap();
    camera = CameraOf(map);
    ASSERT_NE(camera, nullptr);
}

void SceneTest::TearDown() {
    WorldCoreTest::TearDown();
    scoped.reset();
    services.reset();
}

void SceneTest::InstallTriggerPowers() {
    auto powers = std::make_unique<TTestPowers>();
    TBasePowerObject& power = powers->AddPower("Trigger Feat", 0);
    power.Scripts[psOnBeginCombat] = "begin combat";
    power.Scripts[psOnBeginRound] = "begin round";
    power.Scripts[psOnBeginTurn] = "begin turn";
    power.Scripts[psOnEndRound] = "end round";
    power.Scripts[psOnEndTurn] = "end turn";
    power.Scripts[psBeforeBeginTurn] = "before begin turn";
    Root->Powers = std::move(powers);
}

}  // namespace zarvo::testing
