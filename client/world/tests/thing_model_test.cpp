// Thing: loading models by file name, model properties, bones, animations,
// and replacing a model that another thread may be drawing.
#include <gtest/gtest.h>

#include <fstream>

#include "client/world/tests/world_test_support.h"
#include "client/world/world_map.h"
#include "engine/cgm_file.h"
#include "engine/model_records.h"
#include "engine/textures.h"

namespace zarvo::testing {
namespace {

class ThingModelTest : public WorldCoreTest {};

TEST_F(ThingModelTest, AModelFileIsFoundAndItsPropertiesRead) {
    TModelShape shape;
    shape.Min = {-0.1f, 0.0f, -0.2f};
    shape.Max = {0.1f, 0.3f, 0.2f};
    shape.Animations = {"Stand", "walk", "Idle2", "attack"};
    shape.Elements = {{"Foot", {0.0f, 0.05f, 0.0f}}, {"hand_r", {0.08f, 0.15f, 0.0f}}};
    shape.Properties = "Face\t10\r\nInvReqX\t2\r\nInvReqY\t3";
    WriteModelFile(models / "Knight.cgm", shape);

    std::unique_ptr<TMobile> t(NewThing<TMobile>());
    // The file on disk is "Knight.cgm". The lookup ignores case and adds the missing extension,
    // and ModelFile keeps the spelling of the request with that extension.
    t->SetModelFile("knight");
    ASSERT_NE(t->CurrentModel(), nullptr);
    EXPECT_EQ(t->ModelFile, "knight.cgm");
    EXPECT_EQ(t->OwnsModel, 1);
    // Bounds holds the minimum x, y, z in 0 .. 2 and the maximum in 3 .. 5, so index 4 is the top
    // of the model.
    EXPECT_FLOAT_EQ(t->Bounds[0], -0.1f);
    EXPECT_FLOAT_EQ(t->Bounds[2], -0.2f);
    EXPECT_FLOAT_EQ(t->Bounds[4], 0.3f);
    EXPECT_FLOAT_EQ(t->Bounds[5], 0.2f);
    EXPECT_EQ(t->Face, 10);
    EXPECT_EQ(t->StandAnimation, 0);
    EXPECT_EQ(t->WalkAnimation, 1);
    // "Idle2" is animation 2 and fills the second slot. The first slot has no animation of its own
    // and stays -1.
    EXPECT_EQ(t->IdleAnimations[0], -1);
    EXPECT_EQ(t->IdleAnimations[1], 2);
    // "Stand" was played when it was found.
    EXPECT_EQ(t->CurrentAnimation, 0);
    EXPECT_EQ(t->InventoryWidth, 2);
    EXPECT_EQ(t->InventoryHeight, 3);
    EXPECT_EQ(t->InventoryScale, 1.0f);
    // The foot sets where the thing stands and how high its label floats.
    EXPECT_FLOAT_EQ(t->FootPosition.y, 0.05f);
    // The label height is measured from the foot, not from the model's origin: 0.3 - 0.05 = 0.25.
    EXPECT_FLOAT_EQ(t->LabelHeight, 0.3f - 0.05f);
    EXPECT_EQ(t->HandBone, 2);
}

// The network thread loads models while the render thread has the viewed
// map's table current (or another one, before its first pause): a thing's
// textures must land in its own map's table, which the render thread uploads.
TEST_F(ThingModelTest, AModelsTexturesGoToItsMapsTableWhicheverTableIsCurrent) {
    vn3d::TBaseTextureTable* saved = vn3d::CurrentTextureTable;
    vn3d::TTextureTable writer;
    // The model file is first written with a table of its own, so the texture loaded later has to
    // come from the file and not from a table that already holds it.
    vn3d::CurrentTextureTable = &writer;
    vn3d::TModelPtr hide = MakeModel(TModelShape{});
    vn3d::TBaseTextureClass* texture = writer.AddTexture(2, 2, "Hide");
    // 2 x 2 pixels of 4 bytes make the 16 bytes compared after loading.
    texture->Pixels.assign(16, 7);
    hide->Elements->Get(0)->Texture = texture;
    ASSERT_TRUE(vn3d::SaveModelFile(models / "Hide.cgm", hide.get()));

    TWorld* map = NewMap();
    vn3d::TTextureTable elsewhere;
    // The current table now belongs neither to the map nor to the file's writer, so a loader that
    // used it would be caught by the count at the end.
    vn3d::CurrentTextureTable = &elsewhere;
    TMobile* t = Add<TMobile>(map);
    t->SetModelFile("Hide");
    // Both tables are locals of this test. The global must point back to the saved table before
    // the checks that follow, since a failed ASSERT returns at once.
    vn3d::CurrentTextureTable = saved;

    ASSERT_NE(t->CurrentModel(), nullptr);
    const vn3d::TBaseTextureClass* loaded = t->CurrentModel()->Elements->Get(0)->Texture;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Table, map->TextureTable.get());
    EXPECT_EQ(loaded->Pixels, std::vector<std::uint8_t>(16, 7));
    EXPECT_EQ(elsewhere.Count(), 0);
}

TEST_F(ThingModelTest, AModelWithoutPropertiesGetsTheDefaults) {
    WriteModelFile(root / "user" / "Models" / "Plain.cgm", TModelShape{});
    std::unique_ptr<Thing> t(NewThing<Thing>());
    t->Face = 15;
    // This file lies under the user's folder, not in the models folder of the other tests, and is
    // found there too. A name that already has the extension gets no second one, whatever its
    // case.
    t->SetModelFile("Plain.CGM");
    ASSERT_NE(t->CurrentModel(), nullptr);
    EXPECT_EQ(t->ModelFile, "Plain.CGM");
    // The 15 set before loading does not survive: a file without a Face property puts the default
    // 5 back, so nothing carries over from an earlier model.
    EXPECT_EQ(t->Face, 5);
    EXPECT_EQ(t->InventoryScale, 0.0f);
    EXPECT_EQ(t->HandBone, -1);
    EXPECT_FLOAT_EQ(t->LabelHeight, 0.2f);
}

TEST_F(ThingModelTest, AFailedLoadKeepsTheOldModelItsOwnershipAndItsName) {
    WriteModelFile(models / "Good.cgm", TModelShape{});
    std::ofstream(models / "Broken.cgm", std::ios::binary) << "not a model at all";
    std::unique_ptr<Thing> t(NewThing<Thing>());
    t->SetModelFile("Good.cgm");
    vn3d::TModelRecord* good = t->CurrentModel();
    ASSERT_NE(good, nullptr);
    // The new model must be read completely before the old one is let go. Missing.cgm fails when
    // the file is looked for, Broken.cgm once its content is read; after both, pointer, name and
    // ownership still belong together.
    for (const char* name : {"Missing.cgm", "Broken.cgm", ""}) {
        t->SetModelFile(name);
        EXPECT_EQ(t->CurrentModel(), good) << name;
        EXPECT_EQ(t->ModelFile, "Good.cgm") << name;
        EXPECT_EQ(t->OwnsModel, 1) << name;
    }
}

TEST_F(ThingModelTest, BuildModelFallsBackToThePyramid) {
    WriteModelFile(models / "PyramidGreen.cgm", TModelShape{});
    std::unique_ptr<Thing> t(NewThing<Thing>());
    // No model was named before this call, so the fallback file is loaded by its fixed name and
    // has to exist.
    t->BuildModel();
    EXPECT_EQ(t->ModelFile, "PyramidGreen.cgm");
    EXPECT_NE(t->CurrentModel(), nullptr);
}

TEST_F(ThingModelTest, AReplacedModelLivesUntilTheLastBusyMarkIsGone) {
    WriteModelFile(models / "First.cgm", TModelShape{});
    TModelShape second;
    second.Max = {0.05f, 0.6f, 0.05f};
    WriteModelFile(models / "Second.cgm", second);
    std::unique_ptr<Thing> t(NewThing<Thing>());
    t->SetModelFile("First.cgm");

    // Another thread's draw: it takes a mark, then the model.
    t->BeginBusy();
    // The mark has to come before the pointer is read. In the other order a replacement could slip
    // in between and free the model just fetched.
    vn3d::TModelRecord* drawn = t->CurrentModel();
    ASSERT_NE(drawn, nullptr);
    t->SetModelFile("Second.cgm");
    // The thing shows the new model and its bounds at once; the mark delays just the release of
    // the old one.
    EXPECT_NE(t->CurrentModel(), drawn);
    EXPECT_FLOAT_EQ(t->Bounds[4], 0.6f);
    // Still readable by the drawing thread (the sanitizer run checks this).
    EXPECT_EQ(drawn->Elements->Count(), 1);
    EXPECT_FLOAT_EQ(drawn->BoundsMax.y, 0.2f);
    // This gives back the last mark, so the old model may be freed from here on and drawn must not
    // be used any more.
    t->EndBusy();
    EXPECT_FALSE(t->IsBusy());
    // A mark that was never taken is not given back.
    t->EndBusy();
    // The count has to stop at zero. At -1 the next BeginBusy would bring it back to 0, and a
    // model being drawn would look free to release.
    EXPECT_FALSE(t->IsBusy());
}

TEST_F(ThingModelTest, MarksAreCountedSoNoThreadClearsAnothersMark) {
    std::unique_ptr<Thing> t(NewThing<Thing>());
    t->BeginBusy();
    t->BeginBusy();
    t->EndBusy();
    // Two marks less one leaves one. A plain flag would already be cleared here.
    EXPECT_TRUE(t->IsBusy());
    t->EndBusy();
    EXPECT_FALSE(t->IsBusy());
}

TEST_F(ThingModelTest, AnIndexBelowTheCountPlaysThatIndexAndNamesIgnoreCase) {
    TModelShape shape;
    shape.Animations = {"1", "Dance"};
    WriteModelFile(models / "Anim.cgm", shape);
    std::unique_ptr<Thing> t(NewThing<Thing>());
    t->PlayAnimation(0);
    t->PlayAnimationNamed("dance");
    // Without a model both calls do nothing, and -1 stands for no animation.
    EXPECT_EQ(t->CurrentAnimation, -1);

    t->SetModelFile("Anim.cgm");
    t->PlayAnimation(1);
    EXPECT_EQ(t->CurrentAnimation, 1);
    // "1" is the name of animation 0. Playing 0 shows that the text is matched as a name and not
    // read as an index, which would give 1.
    t->PlayAnimationNamed("1");
    EXPECT_EQ(t->CurrentAnimation, 0);
    t->PlayAnimationNamed("DANCE");
    EXPECT_EQ(t->CurrentAnimation, 1);
    // 2 is the count and so the first index out of range. A bad index leaves the running animation
    // alone.
    for (std::int32_t index : {2, -1, 99}) {
        t->PlayAnimation(index);
        EXPECT_EQ(t->CurrentAnimation, 1) << index;
    }
    t->PlayAnimationNamed("sleep");
    EXPECT_EQ(t->CurrentAnimation, 1);
}

TEST_F(ThingModelTest, OnlyAFullIdleShareAnimatesContinuously) {
    struct Case {
        std::string properties;
        std::uint8_t always;
        float share;
    };
    // Without the property the share is 1.0, the same as giving it in full. 0.999 is already too
    // little, so the share is not rounded.
    for (const Case& c : {Case{"", 1, 1.0f}, Case{"IdleAnimationPCT\t1.0", 1, 1.0f},
                          Case{"IdleAnimationPCT\t0.999", 0, 0.999f}}) {
        TModelShape shape;
        shape.Animations = {"IdleAnimation"};
        shape.Properties = c.properties;
        WriteModelFile(models / "Idle.cgm", shape);
        std::unique_ptr<Thing> t(NewThing<Thing>());
        // Set beforehand so that the check at the end can see the load clear it.
        t->InRegion = 1;
        t->SetModelFile("Idle.cgm");
        EXPECT_EQ(t->AlwaysAnimate, c.always) << c.properties;
        EXPECT_FLOAT_EQ(t->IdleAnimationShare, c.share) << c.properties;
        EXPECT_EQ(t->CurrentAnimation, 0);
        // An idling thing is drawn on its own, not from a region's list.
        EXPECT_EQ(t->InRegion, 0);
    }
}

TEST_F(ThingModelTest, TheTickSwitchesBetweenWalkingAndStanding) {
    TModelShape shape;
    shape.Animations = {"stand", "walk"};
    WriteModelFile(models / "Walker.cgm", shape);
    std::unique_ptr<Thing> t(NewThing<Thing>());
    t->SetModelFile("Walker.cgm");
    EXPECT_EQ(t->CurrentAnimation, 0);
    // The target is now 0.05 away from where the thing stands, so the next tick has a way to go
    // and starts the walk.
    t->MoveTarget.x = 0.05f;
    t->Tick();
    EXPECT_EQ(t->CurrentAnimation, 1);
    EXPECT_EQ(t->AnimateNow, 1);
    // Five more ticks are enough to reach the target, after which the thing stands again and asks
    // for no more animation.
    for (int i = 0; i < 5; ++i) t->Tick();
    EXPECT_EQ(t->CurrentAnimation, 0);
    EXPECT_EQ(t->AnimateNow, 0);
}

}  // namespace
}  // namespace zarvo::testing
