#include "engine/animation.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "engine/model_editing.h"
#include "engine/modifier_skin.h"
#include "engine/modifiers.h"
#include "engine/tests/model_test_support.h"

namespace vn3d {
namespace {

using testing::AddMesh;
using testing::ModelTest;

class Animation : public ModelTest {
protected:
    // An element with no geometry and an empty animation.
    void SetUp() override {
        ModelTest::SetUp();
        element = NewElement(model.get(), {});
        TAnimationRecord a;
        a.Id = ++model->LastAnimationId;
        a.Length = 30;
        model->Animations.push_back(a);
    }
    void Key(std::int32_t frame, TVector3 translation, TVector3 rotation = {}, TElementRecord* e = nullptr) {
        TAnimationKey k;
        k.Frame = frame;
        k.Kind = kKeyElementTransform;
        k.ElementId = (e ? e : element)->ElementId;
        k.Translation = translation;
        k.Rotation = rotation;
        model->Animations[0].Keys.push_back(k);
    }

    TElementRecord* element = nullptr;
};

TEST(StepAngle, StopsAtTheTarget) {
    struct Case {
        float angle, delta, target;
        float angleAfter, deltaAfter;
    };
    for (auto c : {Case{0, 3, 10, 3, 3}, {9, 3, 10, 10, 0}, {10, 3, 10, 10, 0}, {0, -3, -10, -3, -3},
                   {-9, -3, -10, -10, 0}, {5, 0, 10, 5, 0},
                   // Already past the target in the direction of travel.
                   {20, 1, 10, 10, 0}}) {
        float angle = c.angle, delta = c.delta;
        StepAngle(angle, delta, c.target);
        EXPECT_FLOAT_EQ(angle, c.angleAfter) << c.angle << " + " << c.delta << " -> " << c.target;
        EXPECT_FLOAT_EQ(delta, c.deltaAfter) << c.angle << " + " << c.delta << " -> " << c.target;
    }
}

TEST_F(Animation, NothingIsDoneForANilModelOrAnIndexOutOfRange) {
    Key(0, {});
    Key(10, {10, 0, 0});
    EXPECT_EQ(StepAnimation(nullptr, 0), kStepNothingDone);
    EXPECT_EQ(StepAnimation(model.get(), 1), kStepNothingDone);
    EXPECT_EQ(StepAnimation(model.get(), -1), kStepNothingDone);
    model->CurrentFrame = 4;
    StartAnimation(model.get(), 1);
    GoToAnimationFrame(model.get(), 7, 3);
    EXPECT_EQ(model->CurrentFrame, 4);
}

TEST_F(Animation, StartPutsElementsOnTheirFirstKey) {
    TElementRecord* other = NewElement(model.get(), {});
    other->Position = {7, 7, 7};
    Key(0, {1, 2, 3}, {10, 20, 30});
    Key(0, {5, 5, 5}, {}, other);
    Key(4, {5, 2, 3}, {10, 20, 50});
    Key(8, {0, 0, 0});
    element->Changes[0] = 99;
    model->CurrentFrame = -1;
    StartAnimation(model.get(), 0);
    EXPECT_EQ(model->CurrentFrame, 0);
    EXPECT_EQ(element->CurrentKey, 0);
    EXPECT_EQ(element->NextKey, 2);
    testing::ExpectNear(element->Position, {1, 2, 3});
    testing::ExpectNear(element->Rotation, {10, 20, 30});
    // (next - current) / (4 - 0) frames.
    EXPECT_FLOAT_EQ(element->Changes[0], 1);
    EXPECT_FLOAT_EQ(element->Changes[1], 0);
    EXPECT_FLOAT_EQ(element->Changes[5], 5);
    // An element with one key takes its pose and no next key.
    testing::ExpectNear(other->Position, {5, 5, 5});
    EXPECT_EQ(other->NextKey, -1);
}

TEST_F(Animation, StepsFollowTheKeysFrameByFrame) {
    // x: 0 at frame 0, 2 at frame 2, 0 at frame 4; another element's key at
    // frame 8 keeps the animation going. The step that passes a key still
    // moves once with the old change (frame 3 reaches x = 3) before the next
    // segment starts; rotation z is clamped at the key instead.
    Key(0, {0, 0, 0}, {0, 0, 0});
    Key(2, {2, 0, 0}, {0, 0, 15});
    Key(4, {0, 0, 0}, {0, 0, 15});
    Key(8, {0, 0, 0}, {}, NewElement(model.get(), {}));
    StartAnimation(model.get(), 0);
    struct Case {
        int result;
        float x, rz;
        std::int32_t currentKey, nextKey;
    };
    const Case steps[] = {
        {kStepMoved, 1, 7.5f, 0, 1},
        {kStepMoved, 2, 15, 0, 1},
        // Past key 1: moved with the old change, rotation clamped at 15.
        {kStepMoved, 3, 15, 1, 2},
        {kStepMoved, 2, 15, 1, 2},
        // Past its last key: moved once more, then no next key.
        {kStepMoved, 1, 15, 1, -1},
        {kStepNothingMoved, 1, 15, 1, -1},
        {kStepNothingMoved, 1, 15, 1, -1},
        // No key lies after frame 8: the last key's frame is never stepped
        // onto.
        {kStepPastLastKey, 1, 15, 1, -1},
        {kStepPastLastKey, 1, 15, 1, -1},
    };
    int frame = 0;
    for (const Case& c : steps) {
        ++frame;
        EXPECT_EQ(StepAnimation(model.get(), 0), c.result) << "frame " << frame;
        EXPECT_EQ(model->CurrentFrame, frame);
        EXPECT_FLOAT_EQ(element->Position.x, c.x) << "frame " << frame;
        EXPECT_FLOAT_EQ(element->Rotation.z, c.rz) << "frame " << frame;
        EXPECT_EQ(element->CurrentKey, c.currentKey) << "frame " << frame;
        EXPECT_EQ(element->NextKey, c.nextKey) << "frame " << frame;
    }
}

TEST_F(Animation, LastSegmentEndsWithoutNextKey) {
    Key(0, {0, 0, 0});
    Key(2, {4, 0, 0});
    Key(5, {9, 9, 9}, {}, NewElement(model.get(), {}));
    StartAnimation(model.get(), 0);
    EXPECT_EQ(StepAnimation(model.get(), 0), kStepMoved);
    EXPECT_EQ(StepAnimation(model.get(), 0), kStepMoved);
    // Frame 3 passes the element's last key: it moves once more, then its
    // next key and changes are cleared.
    EXPECT_EQ(StepAnimation(model.get(), 0), kStepMoved);
    EXPECT_FLOAT_EQ(element->Position.x, 6);
    EXPECT_EQ(element->NextKey, -1);
    for (float c : element->Changes) EXPECT_EQ(c, 0);
    EXPECT_EQ(StepAnimation(model.get(), 0), kStepNothingMoved);
}

TEST_F(Animation, ResultsForStillAndFinishedAnimations) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::int32_t, float>> keys;
        std::int32_t frameBefore;
        int result;
    };
    const std::vector<Case> cases = {
        {"last key at 10, called at frame 10", {{0, 0}, {10, 10}}, 10, kStepPastLastKey},
        {"last key at 10, called at frame 9", {{0, 0}, {10, 10}}, 9, kStepPastLastKey},
        {"last key at 10, called at frame 8", {{0, 0}, {10, 10}}, 8, kStepMoved},
        {"equal keys move nothing", {{0, 3}, {10, 3}}, 0, kStepNothingMoved},
        {"long after the last key", {{0, 3}, {10, 3}}, 20, kStepPastLastKey},
        {"no keys", {}, 0, kStepPastLastKey},
    };
    for (const Case& c : cases) {
        model->Animations[0].Keys.clear();
        for (auto [frame, x] : c.keys) Key(frame, {x, 0, 0});
        StartAnimation(model.get(), 0);
        const float xBefore = element->Position.x;
        model->CurrentFrame = c.frameBefore;
        EXPECT_EQ(StepAnimation(model.get(), 0), c.result) << c.name;
        EXPECT_EQ(model->CurrentFrame, c.frameBefore + 1) << c.name;
        if (c.result != kStepMoved) {
            EXPECT_EQ(element->Position.x, xBefore) << c.name;
        }
    }
}

TEST_F(Animation, KeysOnTheSameFrameDivideByOne) {
    Key(0, {0, 0, 0});
    Key(0, {3, 0, 0});
    Key(5, {0, 0, 0}, {}, NewElement(model.get(), {}));
    StartAnimation(model.get(), 0);
    EXPECT_FLOAT_EQ(element->Changes[0], 3);
    EXPECT_EQ(StepAnimation(model.get(), 0), kStepMoved);
    EXPECT_FLOAT_EQ(element->Position.x, 3);
}

TEST_F(Animation, TheFrameCounterDoesNotOverflow) {
    Key(0, {0, 0, 0});
    Key(10, {1, 0, 0});
    model->CurrentFrame = INT_MAX;
    EXPECT_EQ(StepAnimation(model.get(), 0), kStepPastLastKey);
    EXPECT_EQ(model->CurrentFrame, INT_MAX);
}

TEST_F(Animation, GoToFrameStartsOverOnlyWhenItMustGoBack) {
    Key(0, {0, 0, 0});
    Key(10, {10, 0, 0});
    model->CurrentFrame = -1;
    GoToAnimationFrame(model.get(), 0, 4);
    EXPECT_EQ(model->CurrentFrame, 4);
    EXPECT_FLOAT_EQ(element->Position.x, 4);
    GoToAnimationFrame(model.get(), 0, 6);
    EXPECT_FLOAT_EQ(element->Position.x, 6);
    GoToAnimationFrame(model.get(), 0, 2);
    EXPECT_EQ(model->CurrentFrame, 2);
    EXPECT_FLOAT_EQ(element->Position.x, 2);
    // Past the last key the frame still reaches the wanted one; the pose
    // stops one step short of the last key.
    GoToAnimationFrame(model.get(), 0, 25);
    EXPECT_EQ(model->CurrentFrame, 25);
    EXPECT_FLOAT_EQ(element->Position.x, 9);
}

TEST_F(Animation, PosesBetweenFiniteKeysStayFinite) {
    // Keys at the two ends of the float range, a frame or ten frames apart;
    // another element's key keeps the animation going past them. A mesh is
    // skinned to the element, with its rest at the first key.
    constexpr float kFar = 3e38f;
    for (std::int32_t gap : {1, 10}) {
        SCOPED_TRACE(gap);
        model.reset(NewModel());
        SetUp();
        TElementRecord* mesh = AddMesh(model.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        auto* skin = static_cast<TSkinModifierObject*>(mesh->Modifiers->Add(mesh, kModifierSkin));
        TVN3D_Bone* bone = skin->Bones.Add(std::make_unique<TVN3D_Bone>(element));
        for (std::int32_t v = 0; v < 3; ++v) bone->Influences.push_back({v, 1});
        element->Position = {kFar, 0, 0};
        ApplyModifiers(model.get(), kModAfterLoad);
        Key(0, {kFar, 0, 0}, {kFar, 0, 0});
        Key(gap, {-kFar, 0, 0}, {-kFar, 0, 0});
        Key(gap + 5, {}, {}, NewElement(model.get(), {}));
        StartAnimation(model.get(), 0);
        for (std::int32_t frame = 1; frame <= gap + 4; ++frame) {
            SCOPED_TRACE(frame);
            StepAnimation(model.get(), 0);
            const float x = element->Position.x;
            ASSERT_TRUE(std::isfinite(x));
            if (frame <= gap) {
                // Between the keys: between their translations, and on the
                // second key at its frame.
                EXPECT_LE(x, kFar);
                EXPECT_GE(x, -kFar);
                if (frame == gap) {
                    EXPECT_NEAR(x / kFar, -1, 1e-6);
                }
            }
            EXPECT_TRUE(std::isfinite(element->Rotation.x));
            for (float c : element->Changes) EXPECT_TRUE(std::isfinite(c));
            for (const TVertexRecord& v : mesh->Front())
                EXPECT_TRUE(std::isfinite(v.Position.x) && std::isfinite(v.Position.y) && std::isfinite(v.Position.z));
            ComputeModelBounds(model.get());
            EXPECT_TRUE(std::isfinite(model->BoundsMin.x) && std::isfinite(model->BoundsMax.x));
        }
    }
}

TEST_F(Animation, FramesRunTheModifiers) {
    // A skin is affected by a frame (flags 4 and 16 of 148): the buffers
    // flip once on start and once on every step that moved something.
    element->Modifiers->Add(element, kModifierSkin);
    Key(0, {0, 0, 0});
    Key(4, {4, 0, 0});
    const std::uint8_t select = element->BufferSelect;
    StartAnimation(model.get(), 0);
    EXPECT_NE(element->BufferSelect, select);
    StepAnimation(model.get(), 0);
    EXPECT_EQ(element->BufferSelect, select);
}

}  // namespace
}  // namespace vn3d
