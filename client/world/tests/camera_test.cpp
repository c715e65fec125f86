// The camera without GL: defaults, zoom, pitch limits, frustum invalidation,
// following and easing, the frustum's planes and visibility tests, the
// choice of the flame lights and the terrain clipping of the eye.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "client/world/tests/scene_test_support.h"
#include "client/world/thing_record.h"
#include "platform/thread.h"

namespace zarvo::testing {
namespace {

using CameraTest = SceneTest;

// Cells are 0.1 wide, so index -6 covers -0.6 to -0.5 and has its centre at -0.55. At a centre a
// small rounding error can't move a thing into the next cell.
float CellCentre(std::int32_t index) { return static_cast<float>(0.1 * index + 0.05); }

TEST_F(CameraTest, StartsAtItsDefaults) {
    // A camera outside the map, so its values are the ones from construction and not those of a
    // placed camera. It isn't added to the map, so the test deletes it.
    TCamera* fresh = NewThing<TCamera>();
    EXPECT_FLOAT_EQ(fresh->Position.x, 0.0f);
    EXPECT_FLOAT_EQ(fresh->Position.y, 0.0f);
    EXPECT_FLOAT_EQ(fresh->Position.z, -0.6f);
    EXPECT_FLOAT_EQ(fresh->MoveTarget.z, -0.6f);
    EXPECT_EQ(fresh->OnGround, 0);
    EXPECT_EQ(fresh->Turnable, 0);
    EXPECT_EQ(fresh->Resettable, 0);
    EXPECT_EQ(fresh->LocalOnly, 1);
    EXPECT_FLOAT_EQ(fresh->FallSpeed, 0.0f);
    EXPECT_FLOAT_EQ(fresh->Pitch, 25.0f);
    EXPECT_EQ(fresh->ZoomLevel, 8);
    EXPECT_FLOAT_EQ(fresh->FieldOfView, 52.0f);
    EXPECT_FLOAT_EQ(fresh->EyeDistance, 1.12f);
    EXPECT_FLOAT_EQ(fresh->GetEffectiveEyeDistance(), 1.12f);
    EXPECT_EQ(fresh->GetFollowed(), nullptr);
    EXPECT_EQ(fresh->Flames().Count(), 0);
    // Construction builds no frustum; the first visibility test or UpdateFrustum does that.
    EXPECT_FALSE(fresh->FrustumValid());
    delete fresh;
}

TEST_F(CameraTest, IsNeverInTheDrawListAndDrawsNothing) {
    // After placement the map still knows the camera as one of its things but keeps it out of the
    // list of drawn objects.
    camera->AfterPlacement();
    EXPECT_FALSE(map->ObjectList.Contains(camera));
    EXPECT_GE(map->IndexOfThing(camera), 0);
    const vn3d::TVector3 before = camera->Position;
    camera->Tick();
    EXPECT_FLOAT_EQ(camera->Position.z, before.z);
}

TEST_F(CameraTest, ZoomLevelsSetFieldOfViewAndEyeDistance) {
    struct Case {
        std::int32_t requested, level;
        float fieldOfView, eyeDistance;
    };
    // The field of view is 20 + 4 * level degrees and the eye distance 0.14 * level: level 8 gives
    // 52 and 1.12, level 17 gives 88 and 2.38. Requests outside 1 to 17 take the nearest limit, up
    // to the largest integer.
    for (auto c : {Case{0, 1, 24, 0.14f}, {-5, 1, 24, 0.14f}, {1, 1, 24, 0.14f}, {8, 8, 52, 1.12f},
                   {17, 17, 88, 2.38f}, {30, 17, 88, 2.38f}, {std::numeric_limits<std::int32_t>::max(), 17, 88, 2.38f}}) {
        camera->SetZoomLevel(c.requested);
        EXPECT_EQ(camera->ZoomLevel, c.level) << "requested " << c.requested;
        EXPECT_FLOAT_EQ(camera->FieldOfView, c.fieldOfView) << "requested " << c.requested;
        EXPECT_NEAR(camera->EyeDistance, c.eyeDistance, 1e-5) << "requested " << c.requested;
        // With no terrain clipping since the change, the effective distance equals the one of the
        // level.
        EXPECT_FLOAT_EQ(camera->GetEffectiveEyeDistance(), camera->EyeDistance);
    }
}

TEST_F(CameraTest, ZoomInAndOutStopAtTheLimits) {
    camera->SetZoomLevel(1);
    // Makes the frustum valid first, so that FrustumValid shows whether the next call changed
    // anything. ZoomIn lowers the level, so at level 1 it has no effect and the frustum stays
    // valid.
    camera->UpdateFrustum();
    camera->ZoomIn();
    EXPECT_EQ(camera->ZoomLevel, 1);
    EXPECT_TRUE(camera->FrustumValid());
    camera->ZoomOut();
    EXPECT_EQ(camera->ZoomLevel, 2);
    EXPECT_FALSE(camera->FrustumValid());

    camera->SetZoomLevel(17);
    camera->UpdateFrustum();
    camera->ZoomOut();
    EXPECT_EQ(camera->ZoomLevel, 17);
    EXPECT_TRUE(camera->FrustumValid());
    camera->ZoomIn();
    EXPECT_EQ(camera->ZoomLevel, 16);
}

TEST_F(CameraTest, PitchIsClampedToItsRange) {
    struct Case {
        float requested, stored;
    };
    // The range is -80 to 90 and not symmetric. Infinity clamps like any large number, but NaN
    // compares false with both limits and needs a case of its own, which stores 0.
    for (auto c : {Case{120, 90}, {90, 90}, {45, 45}, {-80, -80}, {-90, -80}, {-1000, -80},
                   {std::numeric_limits<float>::infinity(), 90}, {std::numeric_limits<float>::quiet_NaN(), 0}}) {
        camera->SetPitch(c.requested);
        EXPECT_FLOAT_EQ(camera->Pitch, c.stored) << "requested " << c.requested;
    }
}

TEST_F(CameraTest, OnlyChangesInvalidateTheFrustum) {
    struct Case {
        const char* name;
        // same sets a value the camera already has or clamps to it; different sets a new one.
        std::function<void(TCamera&)> same;
        std::function<void(TCamera&)> different;
    };
    // The cases run one after another on the same camera, so each starts from the pose the earlier
    // ones left. Raising the zoom from 8 to 9 stays below the limit of 17, where a higher request
    // would change nothing.
    const Case cases[] = {
        {"zoom", [](TCamera& c) { c.SetZoomLevel(c.ZoomLevel); }, [](TCamera& c) { c.SetZoomLevel(c.ZoomLevel + 1); }},
        {"x", [](TCamera& c) { c.SetX(c.Position.x); }, [](TCamera& c) { c.SetX(c.Position.x + 1); }},
        {"y", [](TCamera& c) { c.SetY(c.Position.y); }, [](TCamera& c) { c.SetY(c.Position.y + 1); }},
        {"z", [](TCamera& c) { c.SetZ(c.Position.z); }, [](TCamera& c) { c.SetZ(c.Position.z + 1); }},
        {"heading", [](TCamera& c) { c.SetHeading(c.Heading); }, [](TCamera& c) { c.SetHeading(c.Heading + 5); }},
        {"pitch", [](TCamera& c) { c.SetPitch(c.Pitch); }, [](TCamera& c) { c.SetPitch(c.Pitch + 5); }},
        // A pitch above the limit that clamps to the current one changes
        // nothing.
        {"pitch clamped", [](TCamera& c) { c.SetPitch(90); c.UpdateFrustum(); c.SetPitch(150); },
         [](TCamera& c) { c.SetPitch(10); }},
        {"field of view", [](TCamera& c) { c.SetFieldOfView(c.FieldOfView); },
         [](TCamera& c) { c.SetFieldOfView(c.FieldOfView + 1); }},
    };
    for (const Case& c : cases) {
        // Each case needs a valid frustum to start with, as the one before it ended with an
        // invalid one.
        camera->UpdateFrustum();
        c.same(*camera);
        EXPECT_TRUE(camera->FrustumValid()) << c.name;
        c.different(*camera);
        EXPECT_FALSE(camera->FrustumValid()) << c.name;
    }
}

TEST_F(CameraTest, LoadingARecordInvalidatesTheFrustum) {
    // The buffer has to be sized for the same record version that is saved and loaded.
    std::vector<std::uint8_t> record(static_cast<std::size_t>(camera->RecordSize(kThingRecordVersion)));
    TLoadStreamObject context;
    ASSERT_TRUE(camera->SaveToRecord(record, context, kThingRecordVersion));
    camera->UpdateFrustum();
    // The record holds the values the camera still has, yet the frustum is dropped: loading
    // doesn't compare old and new as the setters do.
    EXPECT_TRUE(camera->LoadFromRecord(record, context, kThingRecordVersion));
    EXPECT_FALSE(camera->FrustumValid());
}

// ============================================================================
// Following and easing
// ============================================================================

TEST_F(CameraTest, FollowAimsAtTheThingWithAStepThatGrowsWithDistance) {
    // Lets Follow work out an aim and a step; without it the call just stores the followed thing.
    Root->FreeCamera = 1;
    // The step is the unit direction times a factor that depends on the distance: 1/30 up to 5,
    // then 1/15, 1/10, 1/5 up to 50, and 1 beyond. A target at z = 5.9 is 6.5 away and gets 1/15.
    // Steps carry no sign: for x = -12 the step is +1/10, and EaseToTarget finds the direction.
    struct Case {
        float x, z;
        float stepX, stepZ;
    };
    // The camera stands at (0, 0, -0.6).
    const Case cases[] = {
        // Straight north: the angle is taken as a right angle.
        {0.0f, 4.3f, 0.0f, 1.0f / 30},
        {0.0f, 5.9f, 0.0f, 1.0f / 15},
        // Along x at distances on and around the steps 5, 10, 25 and 50.
        {-5.0f, -0.6f, 1.0f / 30, 0.0f},
        {-5.5f, -0.6f, 1.0f / 15, 0.0f},
        {-12.0f, -0.6f, 1.0f / 10, 0.0f},
        {-30.0f, -0.6f, 1.0f / 5, 0.0f},
        {-50.0f, -0.6f, 1.0f / 5, 0.0f},
        {-60.0f, -0.6f, 1.0f, 0.0f},
        // Diagonal: both steps the same.
        {40.0f, 39.4f, 0.70710677f, 0.70710677f},
    };
    for (const Case& c : cases) {
        auto* target = Add<TMobile>(map);
        target->SetX(c.x);
        target->SetY(0.3f);
        target->SetZ(c.z);
        // Follow doesn't move the camera, so the distance of each case is measured from the same
        // place.
        camera->Follow(target);
        EXPECT_EQ(camera->GetFollowed(), target);
        EXPECT_NEAR(camera->FollowStep.x, c.stepX, 1e-6) << c.x << ", " << c.z;
        EXPECT_NEAR(camera->FollowStep.z, c.stepZ, 1e-6) << c.x << ", " << c.z;
        EXPECT_FLOAT_EQ(camera->MoveTarget.x, c.x);
        EXPECT_FLOAT_EQ(camera->MoveTarget.y, 0.3f);
        EXPECT_FLOAT_EQ(camera->MoveTarget.z, c.z);
    }
}

TEST_F(CameraTest, FollowingNothingOrWithoutFreeCameraOnlyRemembers) {
    auto* target = Add<TMobile>(map);
    // Away from the camera on x, so that the aim and the step kept below differ from those of a
    // camera at rest.
    target->SetX(-12);
    Root->FreeCamera = 1;
    camera->Follow(target);
    const vn3d::TVector3 aim = camera->MoveTarget;
    const vn3d::TVector3 step = camera->FollowStep;

    // Clears the followed thing but leaves the last aim and step as they were.
    camera->Follow(nullptr);
    EXPECT_EQ(camera->GetFollowed(), nullptr);
    EXPECT_FLOAT_EQ(camera->MoveTarget.x, aim.x);
    EXPECT_FLOAT_EQ(camera->FollowStep.x, step.x);

    // The new thing is remembered, but the aim stays at x = -12; at (3, 3) a recomputed aim would
    // show.
    Root->FreeCamera = 0;
    auto* other = Add<TMobile>(map);
    other->SetX(3);
    other->SetZ(3);
    camera->Follow(other);
    EXPECT_EQ(camera->GetFollowed(), other);
    EXPECT_FLOAT_EQ(camera->MoveTarget.x, aim.x);
    EXPECT_FLOAT_EQ(camera->MoveTarget.z, aim.z);
    EXPECT_FLOAT_EQ(camera->FollowStep.x, step.x);
    EXPECT_FLOAT_EQ(camera->FollowStep.z, step.z);
}

TEST_F(CameraTest, FollowedThingThatIsFreedIsForgotten) {
    auto* target = Add<TMobile>(map);
    camera->Follow(target);
    // The map deletes the target here, so a pointer kept by the camera would dangle; it has to be
    // cleared without a call from the test.
    map->FreeThing(target);
    EXPECT_EQ(camera->GetFollowed(), nullptr);
}

TEST_F(CameraTest, EasingStepsEachAxisTowardTheTarget) {
    struct Case {
        // step is a size without a sign, and after is the position following a single call of
        // EaseToTarget.
        float from, to, step, after;
        bool moved;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.25f, 0.25f, true},
        {0.0f, -1.0f, 0.25f, -0.25f, true},
        // A step larger than what is left lands exactly on the target.
        {0.0f, 0.1f, 0.25f, 0.1f, true},
        {0.3f, 0.2f, 0.25f, 0.2f, true},
        // A step equal to what is left lands too.
        {0.0f, 0.25f, 0.25f, 0.25f, true},
        {0.5f, 0.5f, 0.25f, 0.5f, false},
    };
    for (const Case& c : cases) {
        for (bool onX : {true, false}) {
            // Both axes start at 0.7 in every pass. The axis not under test has a step of 0, so it
            // stays there although its MoveTarget may still hold a value from an earlier pass.
            camera->SetX(0.7f);
            camera->SetZ(0.7f);
            if (onX) {
                camera->SetX(c.from);
                camera->MoveTarget.x = c.to;
                camera->FollowStep = {c.step, 0.0f, 0.0f};
            } else {
                camera->SetZ(c.from);
                camera->MoveTarget.z = c.to;
                camera->FollowStep = {0.0f, 0.0f, c.step};
            }
            // Aims 1 above the camera, so that easing the height as well would be noticed.
            camera->MoveTarget.y = camera->Position.y + 1.0f;
            const float y = camera->Position.y;
            camera->UpdateFrustum();
            camera->EaseToTarget();
            const float value = onX ? camera->Position.x : camera->Position.z;
            EXPECT_FLOAT_EQ(value, c.after) << (onX ? "x " : "z ") << c.from << " -> " << c.to;
            EXPECT_FLOAT_EQ(onX ? camera->Position.z : camera->Position.x, 0.7f);
            // Height is not eased.
            EXPECT_FLOAT_EQ(camera->Position.y, y);
            // Moving drops the frustum; a camera already at its target, as with 0.5 to 0.5, keeps
            // it.
            EXPECT_EQ(camera->FrustumValid(), !c.moved) << c.from << " -> " << c.to;
        }
    }
}

// ============================================================================
// Frustum
// ============================================================================

TEST_F(CameraTest, FrustumPlanesPassThroughTheirCorners) {
    // A turned and shifted pose, so that an error that cancels out at the origin or along the axes
    // shows up.
    camera->SetHeading(37);
    camera->SetX(1.3f);
    camera->SetZ(-2.1f);
    camera->UpdateFrustum();
    const auto& k = camera->Corners();
    const auto& p = camera->Planes();
    // The signed distance of a point from a plane, which holds because the normal (A, B, C) has
    // length 1, as checked below.
    auto value = [](const TPlane& plane, const vn3d::TVector3& v) {
        return plane.A * v.x + plane.B * v.y + plane.C * v.z + plane.D;
    };
    // Rounding errors grow with the coordinates, so the tolerance does too: 1e-4 near the origin,
    // but more than 0.1 for a far corner more than 1000 away.
    auto tolerance = [](const vn3d::TVector3& v) {
        return 1e-4 * std::max(1.0, std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z));
    };
    // For each plane, three corners that it must contain. Together with the normal's length of 1
    // they fix the plane except for its sign.
    const int corners[6][3] = {{1, 0, 4}, {2, 3, 7}, {0, 2, 6}, {3, 1, 7}, {0, 1, 3}, {5, 4, 6}};
    for (int plane = 0; plane < 6; ++plane) {
        const TPlane& pl = p[static_cast<std::size_t>(plane)];
        EXPECT_NEAR(pl.A * pl.A + pl.B * pl.B + pl.C * pl.C, 1.0, 1e-5) << "plane " << plane;
        for (int corner : corners[plane]) {
            const auto& v = k[static_cast<std::size_t>(corner)];
            EXPECT_NEAR(value(pl, v), 0.0, tolerance(v)) << "plane " << plane << " corner " << corner;
        }
    }
    // All near corners lie on the near plane, all far ones on the far plane.
    for (int corner = 0; corner < 4; ++corner) {
        EXPECT_NEAR(value(p[4], k[static_cast<std::size_t>(corner)]), 0.0, tolerance(k[static_cast<std::size_t>(corner)]));
        EXPECT_NEAR(value(p[5], k[static_cast<std::size_t>(corner + 4)]), 0.0,
                    tolerance(k[static_cast<std::size_t>(corner + 4)]));
    }
    // The near rectangle is widened by 1.5; the far one is not.
    const double tanHalf = std::tan(52.0 * 3.141592653589793 / 360.0);
    // The near plane is 0.1 from the eye and the far one 1000, while the drawn projection uses
    // 0.01 and 100. At 52 degrees tanHalf is about 0.488, so the near edges measure about 0.146
    // and 0.098 and the far ones about 975.
    EXPECT_NEAR(vn3d::VectorLength(vn3d::SubtractVectors(k[1], k[0])), 2 * 0.1 * tanHalf * 1.5, 1e-5);
    EXPECT_NEAR(vn3d::VectorLength(vn3d::SubtractVectors(k[0], k[3])), 2 * 0.1 * tanHalf, 1e-5);
    EXPECT_NEAR(vn3d::VectorLength(vn3d::SubtractVectors(k[5], k[4])), 2 * 1000.0 * tanHalf, 1e-1);
    EXPECT_NEAR(vn3d::VectorLength(vn3d::SubtractVectors(k[4], k[7])), 2 * 1000.0 * tanHalf, 1e-1);
}

TEST_F(CameraTest, PointsAheadAreVisibleAndPointsBehindAreNot) {
    struct Case {
        float heading;
        vn3d::TVector3 point;
        // The tests answer with a number: 2 for a point in view and 0 for one outside.
        std::int32_t visible;
    };
    // The camera stands at (0, 0, -0.6) at zoom 8; heading 0 looks toward
    // +z, 90 toward -x, 180 toward -z and 270 toward +x, always downward.
    const Case cases[] = {
        {0, {0, 0, 0}, 2},      {0, {0, 0, 5}, 2},     {0, {0, -5, 0}, 2},       {0, {0, 0, -3}, 0},
        {0, {4, 0, 0}, 0},      {0, {-4, 0, 0}, 0},    {0, {0, 0, 2300}, 0},     {0, {0, 5, 0}, 0},
        {90, {-2, 0, -0.6f}, 2}, {90, {3, 0, -0.6f}, 0}, {90, {0, 0, 5}, 0},
        {180, {0, 0, -4}, 2},   {180, {0, 0, 3}, 0},
        {270, {3, 0, -0.6f}, 2}, {270, {-2, 0, -0.6f}, 0},
    };
    // Being ahead isn't enough: (0, 0, 2300) is beyond the far plane and (4, 0, 0) is too far to
    // the side. No case calls UpdateFrustum, as the visibility tests do that after a new heading.
    for (const Case& c : cases) {
        camera->SetHeading(c.heading);
        EXPECT_EQ(camera->PointVisible(c.point), c.visible)
            << "heading " << c.heading << " point " << c.point.x << ", " << c.point.y << ", " << c.point.z;
        // GroundPointVisible takes the height as 0, so for points on the ground both tests must
        // agree.
        if (c.point.y == 0) {
            EXPECT_EQ(camera->GroundPointVisible(c.point.x, c.point.z), c.visible) << "heading " << c.heading;
        }
    }
}

TEST_F(CameraTest, TestsRebuildAnInvalidFrustumFirst) {
    camera->UpdateFrustum();
    EXPECT_EQ(camera->GroundPointVisible(0, 0), 2);
    // Moving far away makes the same point invisible once the frustum is
    // rebuilt; the test does that by itself.
    camera->SetZ(50);
    EXPECT_FALSE(camera->FrustumValid());
    // From z = 50 the camera looks on toward +z, so the origin is now 50 behind it.
    EXPECT_EQ(camera->GroundPointVisible(0, 0), 0);
    EXPECT_TRUE(camera->FrustumValid());
}

TEST_F(CameraTest, RebuildInvalidatesTheTerrainView) {
    TTestTerrain* terrain = InstallTerrain(map);
    camera->UpdateFrustum();
    // The terrain must hear of each rebuild, since what it shows depends on the frustum. Only the
    // latest entry is checked, as others may have come before it.
    ASSERT_FALSE(terrain->Invalidations.empty());
    EXPECT_EQ(terrain->Invalidations.back().Flags, 32);
}

// ============================================================================
// Flame lights
// ============================================================================

class CameraLightsTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        // The flames are chosen from the map's light list during UpdateFrustum, so the list has to
        // be there before lights are added.
        map->LightList = std::make_unique<TTestLightList>();
        camera->SetX(CellCentre(0));
        camera->SetZ(CellCentre(-6));
    }

    // A light on the cell (column, row); the camera stands on (0, -6).
    TTestLight* AddLight(std::int32_t column, std::int32_t row, std::int32_t flags, std::int32_t glLight = 7) {
        auto* light = Add<TTestLight>(map);
        light->SetX(CellCentre(column));
        light->SetZ(CellCentre(row));
        light->LightFlags = flags;
        // The default of 7 is a number that the choice doesn't hand out, so a light that still has
        // 7 afterwards was left alone.
        light->GLLight = glLight;
        // Being a thing of the map doesn't put a light into the light list; that takes a separate
        // step.
        map->LightList->Append(light);
        return light;
    }
};

TEST_F(CameraLightsTest, TheTwoNearestBurningFlamesGetLightsThreeAndFour) {
    // The three burning flames are 10, 3 and 5 cells away and are added with the farthest first,
    // so the order of adding can't be mistaken for the order of distance.
    TTestLight* far = AddLight(10, -6, kLightFlame);
    TTestLight* nearest = AddLight(0, -3, kLightFlame);
    // The flame flag counts even when other flags are set beside it.
    TTestLight* second = AddLight(5, -6, kLightFlame | kLightSun);
    TTestLight* notFlame = AddLight(0, -5, kLightSun, 4);
    TTestLight* removed = AddLight(1, -6, kLightFlame, 3);
    // This light is 1 cell away and the hidden one 0, both nearer than the chosen ones, so only
    // their state keeps them out.
    removed->Removed = 1;
    TTestLight* hidden = AddLight(0, -6, kLightFlame, 4);
    hidden->Visible = 0;

    camera->UpdateFrustum();
    EXPECT_EQ(nearest->GLLight, 3);
    EXPECT_EQ(second->GLLight, 4);
    // A burning flame beyond the first two loses its number: the 7 becomes 0.
    EXPECT_EQ(far->GLLight, 0);
    // Lights that are not burning flames keep their numbers.
    EXPECT_EQ(notFlame->GLLight, 4);
    EXPECT_EQ(removed->GLLight, 3);
    EXPECT_EQ(hidden->GLLight, 4);
    // The list holds every burning flame sorted by distance, not just the two that got a light.
    ASSERT_EQ(camera->Flames().Count(), 3);
    EXPECT_EQ(camera->Flames().Get(0), nearest);
    EXPECT_EQ(camera->Flames().Get(2), far);
}

TEST_F(CameraLightsTest, WithOneFlameOnlyLightThreeIsGiven) {
    TTestLight* only = AddLight(4, -6, kLightFlame);
    camera->UpdateFrustum();
    EXPECT_EQ(only->GLLight, 3);

    // The chosen lights follow the camera at the next rebuild.
    TTestLight* closer = AddLight(1, -6, kLightFlame);
    // At 1 cell the new flame beats the one at 4 cells and takes light 3, and the earlier holder
    // moves on to light 4.
    camera->UpdateFrustum();
    EXPECT_EQ(closer->GLLight, 3);
    EXPECT_EQ(only->GLLight, 4);
}

TEST_F(CameraLightsTest, AFreedFlameLeavesTheList) {
    TTestLight* flame = AddLight(4, -6, kLightFlame);
    camera->UpdateFrustum();
    ASSERT_EQ(camera->Flames().Count(), 1);
    // The camera's list points at lights that the map deletes, so a freed one must drop out at
    // once, without waiting for a rebuild.
    map->FreeThing(flame);
    EXPECT_EQ(camera->Flames().Count(), 0);
}

// ============================================================================
// Terrain clipping of the eye
// ============================================================================

TEST_F(CameraTest, EyeIsPulledInFrontOfHigherGround) {
    struct Case {
        float heading, pitch;
        // A raised cell and its floor (the camera stands on (0, -6)).
        std::int32_t column, row;
        float floor;
        float eye;
        // Where the eye is clipped the distance is met to 0.0015; where it isn't, it must be the
        // level's own 1.12 to within 1e-6.
        float tolerance;
    };
    const Case cases[] = {
        // Flat ground: nothing to clip.
        {0, 25, 1, -6, 0.0f, 1.12f, 1e-6f},
        // The probe one cell ahead is above the eye until the probe falls
        // back onto the camera's own (flat) cell below 0.5.
        {0, 25, 1, -6, 0.6f, 0.5f, 0.0015f},
        // Looking straight down the eye is higher: no clipping.
        {0, 90, 1, -6, 0.6f, 1.12f, 1e-6f},
        // Heading 90 probes along the rows.
        {90, 25, 0, -5, 0.6f, 0.5f, 0.0015f},
        {90, 25, 1, -6, 0.6f, 1.12f, 1e-6f},
    };
    // Puts the camera in the middle of cell (0, -6), so that the raised cells are direct
    // neighbours and its own cell stays at floor 0.
    camera->SetX(CellCentre(0));
    camera->SetZ(CellCentre(-6));
    for (const Case& c : cases) {
        // A new terrain for each case, so that the cell raised in the case before is flat again.
        TTestTerrain* terrain = InstallTerrain(map);
        terrain->SetFloor(c.column, c.row, c.floor);
        camera->SetHeading(c.heading);
        camera->SetPitch(c.pitch);
        camera->UpdateFrustum();
        EXPECT_NEAR(camera->GetEffectiveEyeDistance(), c.eye, c.tolerance)
            << "heading " << c.heading << " pitch " << c.pitch << " cell " << c.column << ", " << c.row;
        // The eye distance itself is kept.
        EXPECT_FLOAT_EQ(camera->EyeDistance, 1.12f);
    }
}

TEST_F(CameraTest, EyeEndsAtTheMinimumWhenTheGroundIsEverywhereHigher) {
    camera->SetX(CellCentre(0));
    camera->SetZ(CellCentre(-6));
    TTestTerrain* terrain = InstallTerrain(map);
    // The raised area includes the camera's own cell, so pulling the eye back onto it doesn't
    // help, and the distance ends at the minimum of 0.01.
    for (int column = -5; column <= 5; ++column)
        for (int row = -10; row <= 0; ++row) terrain->SetFloor(column, row, 10.0f);
    camera->UpdateFrustum();
    EXPECT_FLOAT_EQ(camera->GetEffectiveEyeDistance(), 0.01f);
    // A new zoom level starts from its own eye distance again.
    camera->SetZoomLevel(3);
    // Level 3 gives 3 * 0.14 = 0.42; the clipped 0.01 isn't carried over into the new level.
    EXPECT_NEAR(camera->GetEffectiveEyeDistance(), 0.42f, 1e-6);
}

TEST_F(CameraTest, GroundOutsideTheTerrainCountsAsZero) {
    TTestTerrain* terrain = InstallTerrain(map);
    // Raises the cells from -64 to 63 in both directions, which covers x from -6.4 to 6.4. At x =
    // 100 the camera is far outside, so the floor of 10 must have no effect.
    for (int column = -64; column < 64; ++column)
        for (int row = -64; row < 64; ++row) terrain->SetFloor(column, row, 10.0f);
    camera->SetX(100.0f);
    camera->UpdateFrustum();
    EXPECT_FLOAT_EQ(camera->GetEffectiveEyeDistance(), 1.12f);
}


// ============================================================================
// Threads
// ============================================================================

TEST_F(CameraTest, PoseChangesAndVisibilityTestsRunFromTwoThreads) {
    // Makes Follow compute a new aim and step each time, so that EaseToTarget really moves the
    // camera while the other thread reads it.
    Root->FreeCamera = 1;
    auto* target = Add<TMobile>(map);
    target->SetX(3);
    target->SetZ(4);
    constexpr int kRounds = 2000;
    {
        // The field's input and motion threads turn, move and ease the
        // camera while its render thread tests points and rebuilds.
        platform::Thread input([&] {
            for (int i = 0; i < kRounds; ++i) {
                camera->SetHeading(static_cast<float>(i % 360));
                camera->SetPitch(static_cast<float>(i % 90));
                camera->Follow(target);
                camera->EaseToTarget();
                // The levels 1 + i % 17 stay within 1 to 17, so no request is clamped.
                if (i % 100 == 0) camera->SetZoomLevel(1 + i % 17);
            }
        });
        platform::Thread render([&] {
            for (int i = 0; i < kRounds; ++i) {
                (void)camera->GroundPointVisible(0.1f * (i % 20), 0.5f);
                // Adds rebuilds asked for directly to those the visibility test starts when it
                // finds the frustum invalid.
                if (i % 50 == 0) camera->UpdateFrustum();
                (void)camera->GetEffectiveEyeDistance();
            }
        });
        // The lambdas use target and the camera by reference, so both threads must have ended
        // before the checks below and before the locals go.
        ASSERT_TRUE(input.Join());
        ASSERT_TRUE(render.Join());
    }
    // Whatever the interleaving, the camera ends consistent.
    camera->UpdateFrustum();
    EXPECT_TRUE(camera->FrustumValid());
    // Which pose and zoom come last depends on the timing, so no exact distance can be expected.
    // What holds for all of them is the range that clipping keeps: at least 0.01 and at most the
    // distance of the zoom level.
    EXPECT_GE(camera->GetEffectiveEyeDistance(), 0.01f);
    EXPECT_LE(camera->GetEffectiveEyeDistance(), camera->EyeDistance);
}

}  // namespace
}  // namespace zarvo::testing
