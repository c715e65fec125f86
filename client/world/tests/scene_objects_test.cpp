// The scene-object unit: the map-created hook makes exactly its objects, in
// order and after the hooks chained before it; start-up registers the
// classes; the objects survive a map reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/world/tests/scene_test_support.h"
#include "platform/text.h"

namespace zarvo::testing {
namespace {

using SceneObjectsTest = SceneTest;

TEST_F(SceneObjectsTest, EveryMapGetsItsSceneObjects) {
    // The default world is checked too, because the hook runs for it as well as for ordinary maps.
    for (TWorld* each : {map, Root->DefaultWorld}) {
        EXPECT_EQ(each->UnitName, "uSceneObjects");
        auto* list = InitiativeOf(each);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->OwnerMap, each);
        EXPECT_EQ(each->OwnsInitiativeList, 1);
        ASSERT_NE(CameraOf(each), nullptr);
        ASSERT_NE(dynamic_cast<TGenericFlag*>(each->GenericFlag.get()), nullptr);
        EXPECT_EQ(each->GenericFlag->OwnerMap, each);
        // The generic flag is reached only through the map's own field. It is not in the list of
        // things, which is why the counts and orders below leave it out.
        EXPECT_EQ(each->IndexOfThing(each->GenericFlag.get()), -1);
        ASSERT_NE(MarkerOf(each), nullptr);
        EXPECT_EQ(MarkerOf(each)->WaypointIndex, 0);
    }
}

TEST_F(SceneObjectsTest, ThingsAreAddedInOrder) {
    // Camera, the x, y and z axes, then the path marker.
    const std::vector<Thing*> expected{map->Camera, map->AxisX, map->AxisY, map->AxisZ, map->PathMarker};
    // The whole list is compared, so an extra thing fails the test just as a missing or misplaced
    // one does.
    std::vector<Thing*> things(map->ActiveSlots().begin(), map->ActiveSlots().end());
    EXPECT_EQ(things, expected);
}

TEST_F(SceneObjectsTest, TheThreeAxesHaveTheirDirectionsAndColours) {
    struct Case {
        TBaseAxis* axis;
        const char* name;
        vn3d::TVector3 direction;
        std::uint8_t red, green, blue;
    };
    // The y axis is the odd one: it is longer than the others, 0.15 against 0.1, and it is blue
    // while z is green.
    for (const Case& c : {Case{map->AxisX, "x", {0.1f, 0, 0}, 255, 0, 0}, Case{map->AxisY, "y", {0, 0.15f, 0}, 0, 0, 255},
                          Case{map->AxisZ, "z", {0, 0, 0.1f}, 0, 255, 0}}) {
        auto* axis = dynamic_cast<TAxis*>(c.axis);
        ASSERT_NE(axis, nullptr) << c.name;
        EXPECT_EQ(axis->AxisName, c.name);
        EXPECT_FLOAT_EQ(axis->Direction.x, c.direction.x) << c.name;
        EXPECT_FLOAT_EQ(axis->Direction.y, c.direction.y) << c.name;
        EXPECT_FLOAT_EQ(axis->Direction.z, c.direction.z) << c.name;
        EXPECT_EQ(axis->Colour[0], c.red) << c.name;
        EXPECT_EQ(axis->Colour[1], c.green) << c.name;
        EXPECT_EQ(axis->Colour[2], c.blue) << c.name;
    }
}

// The hooks before and after the unit's handler see the map without and
// with the scene objects.
std::vector<std::string> hookLog;
// Each hook keeps the procedure it replaced and must call it, or the handlers chained earlier
// would no longer run.
TWorldProc beforeHookPrevious = nullptr;
TWorldProc afterHookPrevious = nullptr;

// The unit's handler is chained after this hook and calls it before making anything, so no camera
// is seen here.
void BeforeHook(TWorld* world) {
    if (beforeHookPrevious) beforeHookPrevious(world);
    hookLog.push_back(world->Camera ? "before: camera" : "before: none");
}

// Calling the previous hook first runs the unit's handler, so the camera and the unit name are set
// by the time this one logs.
void AfterHook(TWorld* world) {
    if (afterHookPrevious) afterHookPrevious(world);
    hookLog.push_back(world->Camera ? "after: camera" : "after: none");
    hookLog.push_back("unit " + world->UnitName);
}

// Built on WorldCoreTest because SceneTest starts the scene unit in its SetUp, which would leave
// no moment to chain a hook before it.
class SceneHookOrderTest : public WorldCoreTest {};

TEST_F(SceneHookOrderTest, TheHandlerRunsAfterTheHooksChainedBeforeIt) {
    // The log is a global and would otherwise keep entries from an earlier run.
    hookLog.clear();
    beforeHookPrevious = ChainWorldCreated(&BeforeHook);
    InitSceneObjects();
    // A second start-up does not chain the handler twice.
    InitSceneObjects();
    afterHookPrevious = ChainWorldCreated(&AfterHook);
    TWorld* map = NewMap();
    // Once for the default world, once for the map.
    EXPECT_EQ(hookLog, (std::vector<std::string>{"before: none", "after: camera", "unit uSceneObjects", "before: none",
                                                 "after: camera", "unit uSceneObjects"}));
    // The camera, three axes and the path marker make five. A handler chained twice would show
    // here as extra things.
    EXPECT_EQ(map->ThingCount(), 5);
}

TEST_F(SceneObjectsTest, StartUpRegistersTheCreatableClasses) {
    // The last name differs from the fourth only in letter case, so it shows that the look-up by
    // name ignores case.
    for (const char* name : {"TNote", "TPrivateNote", "TFlag", "TFlagP", "tflagp"}) {
        Thing* thing = Root->CreateByName(name);
        ASSERT_NE(thing, nullptr) << name;
        EXPECT_TRUE(platform::SameTextAscii(thing->ClassName(), name));
        // The thing was never added to a map, so the test has to free it.
        delete thing;
    }
    // The per-map classes are made by the hook only.
    for (const char* name : {"TCamera", "TAxis", "TPathNode", "TGenericFlag", "TNullObject", "TStoredCoord"})
        EXPECT_FALSE(Root->IsRegistered(name)) << name;
}

TEST_F(SceneObjectsTest, AMapResetKeepsTheSceneObjects) {
    auto* creature = Add<TMobile>(map);
    // Adding the creature must have put it on the initiative list, or the empty list after the
    // reset would prove nothing.
    ASSERT_TRUE(map->InitiativeList->Contains(creature));
    map->ResetForMapState();
    EXPECT_EQ(map->InitiativeList->Count(), 0);
    for (Thing* kept : {static_cast<Thing*>(map->Camera), static_cast<Thing*>(map->AxisX),
                        static_cast<Thing*>(map->AxisY), static_cast<Thing*>(map->AxisZ),
                        static_cast<Thing*>(map->PathMarker)}) {
        // The pointers are read from the map's fields after the reset, and the index check then
        // shows that they still name things in its list.
        ASSERT_NE(kept, nullptr);
        EXPECT_GE(map->IndexOfThing(kept), 0);
    }
}

TEST_F(SceneObjectsTest, ANewMapLooksTheWayTheFirstOneLooks) {
    // The heading is changed before the second map is made, since the new camera takes over the
    // heading at creation. It is still a separate camera.
    camera->SetHeading(135);
    TWorld* second = NewMap();
    EXPECT_FLOAT_EQ(CameraOf(second)->Heading, 135.0f);
    EXPECT_NE(CameraOf(second), camera);
}

TEST_F(SceneObjectsTest, ThingsPlacedWithoutPositionLandNearTheCamera) {
    TTestTerrain* terrain = InstallTerrain(map);
    (void)terrain;
    camera->SetX(0.75f);
    camera->SetZ(1.25f);
    auto* creature = Add<TMobile>(map);
    // AutoPlace has to be set before AfterPlacement, which is the step that picks the position.
    // The terrain and the camera position must also be ready by then.
    creature->AutoPlace = 1;
    creature->AfterPlacement();
    EXPECT_EQ(creature->GetGridCell(), camera->GetGridCell());
}

}  // namespace
}  // namespace zarvo::testing
