#include "engine/modifiers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/model_editing.h"
#include "engine/modifier_skin.h"
#include "engine/modifier_uvw.h"
#include "engine/tests/model_test_support.h"

namespace vn3d {
namespace {

using platform::BinaryReader;
using platform::BinaryWriter;
using testing::AddBone;
using testing::AddMesh;
using testing::ExpectNear;
using testing::ModelTest;

// ---------------------------------------------------------------------------
// Lists, names and the factory
// ---------------------------------------------------------------------------

TEST(ModifierNames, TypeNamesAndTheirIds) {
    struct Case {
        std::int32_t type;
        const char* name;
    };
    for (auto [type, name] : {Case{0, ""}, {1, "UVW Map"}, {2, "Skin"}, {3, "Mesh Smooth"}, {4, ""}, {-1, ""}})
        EXPECT_EQ(ModifierTypeName(type), name) << type;
    struct FromName {
        const char* name;
        std::int32_t type;
    };
    for (auto [name, type] : {FromName{"skin", 2}, {"SKIN", 2}, {"Mesh smooth", 3}, {"uvw map", 1}, {"", 0},
                              {"Bend", -1}, {"Skin ", -1}})
        EXPECT_EQ(ModifierTypeFromName(name), type) << name;
}

TEST(ModifierFactory, InstalledFactoryMakesFullLists) {
    TModelPtr model{NewModel()};
    InstallModifierListFactory();
    std::unique_ptr<TBaseModifierList> list = ModifierListFactory(model.get());
    EXPECT_NE(dynamic_cast<TModifierList*>(list.get()), nullptr);
    EXPECT_EQ(list->OwnerModel, model.get());

    // A base list makes plain modifiers of any type and never applies them.
    TBaseModifierList base(model.get());
    TVN_ModifierObject* m = base.Add(nullptr, kModifierSkin);
    EXPECT_EQ(m->TypeId, kModifierPlain);
    EXPECT_EQ(m->OwnerList, &base);
    EXPECT_FALSE(base.AnyAffected(-1));
}

TEST_F(ModelTest, ModifierListMakesTheClassOfTheType) {
    TElementRecord* e = AddMesh(model.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    TBaseModifierList& list = *e->Modifiers;
    TVN_ModifierObject* uvw = list.Add(e, kModifierUVW);
    TVN_ModifierObject* skin = list.Add(e, kModifierSkin);
    // No class implements Mesh Smooth: a plain modifier, stored as type 0.
    TVN_ModifierObject* smooth = list.Add(e, kModifierMeshSmooth);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_NE(dynamic_cast<TUVWModifierObject*>(uvw), nullptr);
    EXPECT_NE(dynamic_cast<TSkinModifierObject*>(skin), nullptr);
    EXPECT_EQ(smooth->TypeId, kModifierPlain);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list.Get(i)->OwnerList, &list);
        EXPECT_EQ(list.Get(i)->Element, e);
        EXPECT_EQ(list.Get(i)->OwnerModel, model.get());
    }
    EXPECT_EQ(list.Get(3), nullptr);
    EXPECT_EQ(list.Get(-1), nullptr);

    skin->Activate();
    uvw->Activate();
    EXPECT_EQ(uvw->Active, 1);
    EXPECT_EQ(skin->Active, 0);
    EXPECT_EQ(smooth->Active, 0);

    // A plain modifier saves 260 zero bytes.
    BinaryWriter out;
    smooth->WriteState(out);
    EXPECT_EQ(smooth->DataSize(), 260);
    EXPECT_EQ(out.data(), std::vector<std::uint8_t>(260, 0));
}

// ---------------------------------------------------------------------------
// ApplyModifiers
// ---------------------------------------------------------------------------

TEST_F(ModelTest, ApplyModifiersRunsOnlyOnTheFlagsTheModifiersWatch) {
    struct Case {
        std::int32_t type;
        std::int32_t flags;
        bool applied;
    };
    const Case cases[] = {
        {kModifierSkin, kModMoved, false},       {kModifierSkin, kModMoved2, true},
        {kModifierSkin, kModRotated, false},     {kModifierSkin, kModRotated2, true},
        {kModifierSkin, kModUVWSettings, true},  {kModifierSkin, kModScaled, false},
        {kModifierSkin, kModScaled2, false},     {kModifierSkin, kModAnimationFrame, true},
        {kModifierSkin, kModAfterLoad, true},    {kModifierSkin, kModLinkChange, true},
        {kModifierUVW, kModUVWSettings, true},   {kModifierUVW, kModMoved2, false},
        {kModifierUVW, kModAnimationFrame, false}, {kModifierUVW, kModLinkChange, false},
        {kModifierMeshSmooth, -1, false},
    };
    for (const Case& c : cases) {
        model.reset(NewModel());
        TElementRecord* e = AddMesh(model.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        TElementRecord* plain = AddMesh(model.get(), {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}});
        e->Modifiers->Add(e, c.type);
        // A back buffer that does not hold the base positions shows whether
        // ApplyModifiers started over from them.
        e->Back()[1].Position = {9, 9, 9};
        plain->Back()[1].Position = {9, 9, 9};
        ApplyModifiers(model.get(), c.flags);
        const std::uint8_t flipped = c.applied ? 1 : 0;
        EXPECT_EQ(e->BufferSelect, flipped) << "type " << c.type << " flags " << c.flags;
        // Every element flips, with or without modifiers of its own.
        EXPECT_EQ(plain->BufferSelect, flipped) << "type " << c.type << " flags " << c.flags;
        ExpectNear(e->Buffers[1][1].Position, c.applied ? TVector3{1, 0, 0} : TVector3{9, 9, 9});
        ExpectNear(plain->Buffers[1][1].Position, c.applied ? TVector3{2, 0, 0} : TVector3{9, 9, 9});
    }
    ApplyModifiers(nullptr, -1);
}

// ---------------------------------------------------------------------------
// UVW map
// ---------------------------------------------------------------------------

class UVWMap : public ModelTest {
protected:
    // One triangle spanning x -1..3, y -2..2, z 0..4 (the bounds also take
    // the origin).
    void SetUp() override {
        ModelTest::SetUp();
        element = AddMesh(model.get(), {{-1, -2, 0}, {3, 2, 0}, {1, 0, 4}});
        uvw = static_cast<TUVWModifierObject*>(element->Modifiers->Add(element, kModifierUVW));
    }
    TVector3 Tex(int vertex) const { return element->Front()[static_cast<std::size_t>(vertex)].TexCoord; }

    TElementRecord* element = nullptr;
    TUVWModifierObject* uvw = nullptr;
};

TEST_F(UVWMap, StartsAsAPlaneSizedToTheBounds) {
    EXPECT_EQ(uvw->Kind, kUVWPlane);
    EXPECT_EQ(uvw->Orientation, kUVWOrientXY);
    EXPECT_FLOAT_EQ(uvw->SizeX, 4);
    EXPECT_FLOAT_EQ(uvw->SizeY, 4);
    EXPECT_FLOAT_EQ(uvw->SizeZ, 4);
    EXPECT_EQ(uvw->DataSize(), 30);

    // A flat element gets size 1 on its flat axis (and divides by 1).
    TElementRecord* flat = AddMesh(model.get(), {{0, 0, 0}, {2, 0, 0}, {0, 4, 0}});
    auto* m = static_cast<TUVWModifierObject*>(flat->Modifiers->Add(flat, kModifierUVW));
    EXPECT_FLOAT_EQ(m->SizeZ, 1);
    ApplyModifiers(model.get(), kModUVWSettings);
    ExpectNear(flat->Front()[1].TexCoord, {1, 0, 0});
}

TEST_F(UVWMap, PlaneOrientationsPermuteTheCoordinates) {
    // Vertex 1 at (3, 2, 0): (|-1| + 3) / 4, (|-2| + 2) / 4, (0 + 0) / 4.
    struct Case {
        std::uint8_t orientation;
        TVector3 tex;
    };
    for (auto [orientation, tex] : {Case{kUVWOrientXY, {1, 1, 0}}, {kUVWOrientXZ, {1, 0, 1}}, {kUVWOrientYZ, {0, 1, 1}}}) {
        uvw->Orientation = orientation;
        ApplyModifiers(model.get(), kModUVWSettings);
        ExpectNear(Tex(1), tex);
        // Both buffers carry the coordinates; positions stay.
        ExpectNear(element->Back()[1].TexCoord, tex);
        ExpectNear(element->Front()[1].Position, {3, 2, 0});
    }
}

TEST_F(UVWMap, ZeroSizesFromAFileDivideByOne) {
    uvw->SizeX = 0;
    uvw->SizeY = 0;
    uvw->SizeZ = 0;
    ApplyModifiers(model.get(), kModUVWSettings);
    ExpectNear(Tex(2), {2, 2, 4});
}

TEST_F(UVWMap, SphereAndCylinderGiveNoNaN) {
    // The bounds run from (-1, -2, 0) to (3, 2, 4): the centre is (1, 0, 2).
    TElementRecord* e = AddMesh(model.get(), {{-1, -2, 0}, {3, 2, 4}, {1, 0, 2}, {0, 0, 0}, {3, 0, 0}, {0, 0, 4}});
    auto* m = static_cast<TUVWModifierObject*>(e->Modifiers->Add(e, kModifierUVW));
    ASSERT_EQ(e->VertexCount(), 6);

    m->Kind = kUVWSphere;
    ApplyModifiers(model.get(), kModUVWSettings);
    // (p - c) / |p - c|; the vertex at the centre gets 0.
    const float s = 1 / std::sqrt(3.0f);
    ExpectNear(e->Front()[1].TexCoord, {s, s, s});
    ExpectNear(e->Front()[2].TexCoord, {0, 0, 0});

    m->Kind = kUVWCylinder;
    m->SizeY = 2;
    ComputeModelBounds(model.get());
    ApplyModifiers(model.get(), kModUVWSettings);
    // u = |x| / r, v = (|model min y| + y) / (2 sy), w = |z| / r; r = |p|.
    ExpectNear(e->Front()[4].TexCoord, {1, 0.5f, 0});
    const float r = std::sqrt(29.0f);
    ExpectNear(e->Front()[1].TexCoord, {3 / r, 1, 4 / r});
    // The vertex at the origin has r = 0.
    ExpectNear(e->Front()[3].TexCoord, {0, 0.5f, 0});
    for (const TVertexRecord& v : e->Front())
        EXPECT_FALSE(std::isnan(v.TexCoord.x) || std::isnan(v.TexCoord.y) || std::isnan(v.TexCoord.z));
}

TEST_F(UVWMap, BoxProjectsOntoThePlaneTheFacesLookAt) {
    // A floor (normal along z), a side wall (normal along x) and a front
    // wall (normal along y), each one triangle of its own vertices.
    TElementRecord* e = AddMesh(model.get(), {{0, 0, 0}, {2, 0, 0}, {0, 2, 0},
                                              {4, 0, 2}, {4, 2, 2}, {4, 0, 4},
                                              {0, 4, 2}, {2, 4, 2}, {0, 4, 4}});
    auto* m = static_cast<TUVWModifierObject*>(e->Modifiers->Add(e, kModifierUVW));
    m->Kind = kUVWBox;
    m->SizeX = m->SizeY = m->SizeZ = 4;
    ApplyModifiers(model.get(), kModUVWSettings);
    // Planar coordinates are (x / 4, y / 4, z / 4) here (the minimum is 0).
    // Each vertex is chosen so that the other two planes would give other
    // coordinates.
    ExpectNear(e->Front()[2].TexCoord, {0, 0.5f, 0});     // floor: (x, y, z)
    ExpectNear(e->Front()[4].TexCoord, {0.5f, 0.5f, 1});  // side: (y, z, x)
    ExpectNear(e->Front()[7].TexCoord, {0.5f, 0.5f, 1});  // front: (x, z, y)
}

TEST_F(UVWMap, StateRoundTripsAndShortStatesAreRefused) {
    uvw->Kind = kUVWCylinder;
    uvw->Orientation = kUVWOrientYZ;
    uvw->Params[0] = 1.5f;
    uvw->Params[2] = -2;
    uvw->SizeX = 3;
    uvw->SizeY = 5;
    uvw->SizeZ = 7;
    BinaryWriter out;
    uvw->WriteState(out);
    ASSERT_EQ(out.size(), 30u);
    // int32 0, kind, orientation, three parameters, size x, size z, size y.
    EXPECT_EQ(out.data()[4], kUVWCylinder);
    EXPECT_EQ(out.data()[5], kUVWOrientYZ);
    BinaryReader sizes(out.data());
    sizes.seek(18);
    EXPECT_FLOAT_EQ(sizes.f32(), 3);
    EXPECT_FLOAT_EQ(sizes.f32(), 7);
    EXPECT_FLOAT_EQ(sizes.f32(), 5);

    TUVWModifierObject copy(element);
    BinaryReader in(out.data());
    ASSERT_TRUE(copy.ReadState(in));
    EXPECT_TRUE(in.atEnd());
    BinaryWriter again;
    copy.WriteState(again);
    EXPECT_EQ(again.data(), out.data());

    TUVWModifierObject untouched(element);
    BinaryReader shortState(std::span(out.data()).first(29));
    EXPECT_FALSE(untouched.ReadState(shortState));
    EXPECT_EQ(untouched.Kind, kUVWPlane);
    EXPECT_FLOAT_EQ(untouched.SizeX, 4);
}

// ---------------------------------------------------------------------------
// Skin
// ---------------------------------------------------------------------------

// A mesh along the x axis, vertices 0..3 at x = 0, 1, 2, 3, and a bone chain
// root (0, 0, 0) -> upper (1, 0, 0) -> lower (2, 0, 0) in model space.
// The skin holds the upper and lower bones; the root comes in on the first
// refresh. The upper bone influences vertex 1, the lower vertices 2 and 3.
class Skin : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        mesh = AddMesh(model.get(), {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {2, 1, 0}, {3, 1, 0}});
        ASSERT_EQ(mesh->VertexCount(), 6);
        root = AddBone(model.get(), {0, 0, 0});
        upper = AddBone(model.get(), {1, 0, 0});
        lower = AddBone(model.get(), {2, 0, 0});
        ASSERT_TRUE(LinkElement(root, upper));
        ASSERT_TRUE(LinkElement(upper, lower));
        skin = static_cast<TSkinModifierObject*>(mesh->Modifiers->Add(mesh, kModifierSkin));
        upperBone = AddBoneWithInfluences(upper, {1});
        lowerBone = AddBoneWithInfluences(lower, {2, 3});
        // The current pose becomes the rest pose; the root bone is added.
        ApplyModifiers(model.get(), kModAfterLoad);
    }
    TVN3D_Bone* AddBoneWithInfluences(TElementRecord* element, std::vector<std::int32_t> vertices) {
        TVN3D_Bone* bone = skin->Bones.Add(std::make_unique<TVN3D_Bone>(element));
        for (std::int32_t v : vertices) bone->Influences.push_back({v, 1});
        return bone;
    }
    TVector3 P(int vertex) const { return mesh->Front()[static_cast<std::size_t>(vertex)].Position; }

    TElementRecord* mesh = nullptr;
    TElementRecord* root = nullptr;
    TElementRecord* upper = nullptr;
    TElementRecord* lower = nullptr;
    TSkinModifierObject* skin = nullptr;
    TVN3D_Bone* upperBone = nullptr;
    TVN3D_Bone* lowerBone = nullptr;
};

TEST_F(Skin, RefreshAddsTheBonesUpTheChainAndTakesTheRestPose) {
    ASSERT_EQ(skin->BoneCount(), 3);
    TVN3D_Bone* rootBone = skin->Bones.FindByElement(root);
    ASSERT_NE(rootBone, nullptr);
    EXPECT_EQ(rootBone->AutoAdded, 1);
    EXPECT_EQ(upperBone->AutoAdded, 0);
    ExpectNear(upperBone->RestPosition, {1, 0, 0});
    ExpectNear(lowerBone->RestPosition, {1, 0, 0});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(skin->Bones.Get(i)->VertexIndexCount, -1);
    // A fresh bone: radii 0.1 x |position|, at least 0.015.
    EXPECT_FLOAT_EQ(rootBone->Radius1, 0.015f);
    EXPECT_FLOAT_EQ(TVN3D_Bone(upper).Radius2, 0.1f);
    EXPECT_EQ(rootBone->Reserved, -1);
}

TEST_F(Skin, TwoBonesDeformTheMesh) {
    // Turning the upper bone by 90 degrees about z turns what the bones
    // below it influence (the lower bone's vertices 2 and 3) about the upper
    // bone's origin (1, 0, 0). Vertex 1, the upper bone's own, is moved only
    // by the bones above it.
    upper->Rotation = {0, 0, 90};
    ApplyModifiers(model.get(), kModRotated2);
    ExpectNear(P(0), {0, 0, 0});
    ExpectNear(P(1), {1, 0, 0});
    ExpectNear(P(2), {1, 1, 0});
    ExpectNear(P(3), {1, 2, 0});
    ExpectNear(P(4), {2, 1, 0});
    // Base positions are not touched.
    ExpectNear(mesh->Front()[2].BasePosition, {2, 0, 0});

    // Moving the root turns nothing; its subtree's vertices follow the
    // move (t = position - rest position), each once.
    upper->Rotation = {};
    root->Position = {0, 0, 2};
    ApplyModifiers(model.get(), kModMoved2);
    ExpectNear(P(0), {0, 0, 0});
    ExpectNear(P(1), {1, 0, 2});
    ExpectNear(P(2), {2, 0, 2});
    ExpectNear(P(3), {3, 0, 2});

    // Both at once: the turn about the upper bone's origin, then the moves.
    upper->Rotation = {0, 0, 90};
    ApplyModifiers(model.get(), kModAnimationFrame);
    ExpectNear(P(2), {1, 1, 2});
    ExpectNear(P(3), {1, 2, 2});

    // A link change makes the current pose the rest pose: nothing deforms.
    ApplyModifiers(model.get(), kModLinkChange);
    ExpectNear(P(3), {3, 0, 0});
    ExpectNear(skin->Bones.FindByElement(root)->RestPosition, {0, 0, 2});
}

TEST_F(Skin, TheSkinnedElementsOriginCounts) {
    // With the mesh at (1, 0, 0), vertex 2 (base (2, 0, 0)) lies at (3, 0, 0)
    // in the model and turns about the upper bone's origin to (1, 2, 0),
    // which is (0, 2, 0) in the mesh.
    mesh->Position = {1, 0, 0};
    upper->Rotation = {0, 0, 90};
    ApplyModifiers(model.get(), kModRotated2);
    ExpectNear(P(2), {0, 2, 0});
}

TEST_F(Skin, InfluencesOutsideTheMeshAreSkipped) {
    lowerBone->Influences.push_back({6, 1});
    lowerBone->Influences.push_back({-1, 1});
    lowerBone->Influences.push_back({1 << 30, 1});
    lowerBone->MarkForRebuild();
    upperBone->MarkForRebuild();
    skin->Bones.FindByElement(root)->MarkForRebuild();
    upper->Rotation = {0, 0, 90};
    root->Position = {0, 0, 1};
    ApplyModifiers(model.get(), kModAnimationFrame);
    ExpectNear(P(3), {1, 2, 1});
}

TEST_F(Skin, RefreshKeepsExplicitBonesAndDropsAutoAddedOnesNoChainNeeds) {
    // Bones whose elements the model does not hold: the refresh walks only
    // the model's elements, so nothing keeps them; the auto-added one goes,
    // the one added by hand stays.
    TModelPtr elsewhere{NewModel()};
    TElementRecord* foreignA = AddBone(elsewhere.get(), {1, 1, 1});
    TElementRecord* foreignB = AddBone(elsewhere.get(), {2, 2, 2});
    skin->Bones.Add(std::make_unique<TVN3D_Bone>(foreignA));
    skin->Bones.Add(std::make_unique<TVN3D_Bone>(foreignB))->AutoAdded = 1;
    skin->RefreshBones();
    EXPECT_NE(skin->Bones.FindByElement(foreignA), nullptr);
    EXPECT_EQ(skin->Bones.FindByElement(foreignB), nullptr);
    EXPECT_EQ(skin->BoneCount(), 4);

    // An auto-added bone whose element is in the model keeps itself.
    UnlinkElement(root, upper);
    EXPECT_NE(skin->Bones.FindByElement(root), nullptr);
    skin->Bones.Delete(skin->Bones.IndexOf(skin->Bones.FindByElement(foreignA)));
}

TEST_F(Skin, DeletingABoneElementTakesItsBoneOutOfEverySkin) {
    TElementRecord* second = AddMesh(model.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    auto* other = static_cast<TSkinModifierObject*>(second->Modifiers->Add(second, kModifierSkin));
    other->Bones.Add(std::make_unique<TVN3D_Bone>(lower));
    skin->SelectBone(lowerBone);
    DeleteElement(model.get(), lower->ListIndex);
    EXPECT_EQ(skin->Bones.FindByElement(lower), nullptr);
    EXPECT_EQ(other->BoneCount(), 0);
    EXPECT_EQ(skin->ShownBone, nullptr);
    for (int i = 0; i < skin->BoneCount(); ++i) {
        EXPECT_NE(skin->Bones.Get(i)->Element, nullptr);
        EXPECT_EQ(skin->Bones.Get(i)->VertexIndexCount, -1);
    }
    // Deforming and saving after the delete touch only live elements.
    upper->Rotation = {0, 0, 90};
    ApplyModifiers(model.get(), kModRotated2);
    BinaryWriter out;
    skin->WriteState(out);
    EXPECT_EQ(out.size(), static_cast<std::size_t>(skin->DataSize()));
}

TEST_F(Skin, DeleteBoneRebuildsTheOthers) {
    upper->Rotation = {0, 0, 90};
    ApplyModifiers(model.get(), kModRotated2);
    ASSERT_EQ(upperBone->VertexIndexCount, 2);
    skin->DeleteBone(skin->Bones.IndexOf(lowerBone));
    EXPECT_EQ(skin->BoneCount(), 2);
    EXPECT_EQ(upperBone->VertexIndexCount, -1);
    ApplyModifiers(model.get(), kModRotated2);
    // Nothing below the upper bone influences a vertex any more.
    ExpectNear(P(3), {3, 0, 0});
    skin->DeleteBone(7);
    EXPECT_EQ(skin->BoneCount(), 2);
}

TEST_F(Skin, EnvelopeCollectsTheVerticesAlongTheBone) {
    // The lower bone runs from its parent's origin (1, 0, 0) to its own
    // origin (2, 0, 0) along x; radii 0.1 (the larger one, 0.2, is the
    // distance limit of the segment test).
    TElementRecord* probe = AddMesh(model.get(), {{1.5f, 0.15f, 0}, {1.5f, 0.3f, 0}, {0.95f, 0, 0},
                                                 {2.15f, 0, 0}, {0.85f, 0, 0}, {2.25f, 0, 0}});
    auto* s = static_cast<TSkinModifierObject*>(probe->Modifiers->Add(probe, kModifierSkin));
    TVN3D_Bone* bone = s->Bones.Add(std::make_unique<TVN3D_Bone>(lower));
    bone->Radius1 = 0.1f;
    bone->Radius2 = 0.2f;
    bone->Influences.push_back({5, 0.3f});
    bone->CollectVertices();
    std::vector<std::int32_t> got;
    for (const TBoneInfluence& inf : bone->Influences) {
        got.push_back(inf.VertexIndex);
        EXPECT_EQ(inf.Weight, 1);
    }
    // On the segment within 0.2; within radius 1 of the parent's origin;
    // within radius 2 of the bone's origin.
    EXPECT_EQ(got, (std::vector<std::int32_t>{0, 2, 3}));
}

TEST_F(Skin, EnvelopeOfABoneFarDownItsChainFindsItsVertices) {
    // A chain -2^127, +2^127, +2^127 (at 0, then 2^127 in the model) and
    // the bone 2^126 back from its end: added from the bone up, in float,
    // the chain would leave the float range. (Powers of two: every sum is
    // exact.)
    constexpr float kFar = 0x1p127f;
    TElementRecord* chainRoot = AddBone(model.get(), {});
    TElementRecord* middle = AddBone(model.get(), {});
    TElementRecord* end = AddBone(model.get(), {});
    TElementRecord* tip = AddBone(model.get(), {});
    ASSERT_TRUE(LinkElement(chainRoot, middle));
    ASSERT_TRUE(LinkElement(middle, end));
    ASSERT_TRUE(LinkElement(end, tip));
    chainRoot->Position = {-kFar, 0, 0};
    middle->Position = {kFar, 0, 0};
    end->Position = {kFar, 0, 0};
    tip->Position = {-kFar / 2, 0, 0};
    // Two vertices within radius 1 of the bone's origin, one 5 away.
    TElementRecord* probe = AddMesh(model.get(), {{0, 0, 0}, {0, 0.5f, 0}, {0, 5, 0}}, {kFar / 2, 0, 0});
    auto* s = static_cast<TSkinModifierObject*>(probe->Modifiers->Add(probe, kModifierSkin));
    TVN3D_Bone* bone = s->Bones.Add(std::make_unique<TVN3D_Bone>(tip));
    bone->Radius1 = 1;
    bone->Radius2 = 1;
    bone->CollectVertices();
    std::vector<std::int32_t> got;
    for (const TBoneInfluence& inf : bone->Influences) got.push_back(inf.VertexIndex);
    EXPECT_EQ(got, (std::vector<std::int32_t>{0, 1}));
}

TEST_F(Skin, ExtraneousVerticesGoToTheNearestBone) {
    skin->CollectExtraneousVertices();
    // Vertex 0 (0, 0, 0) and vertices 4, 5 had no bone. Distances use the
    // bone elements' own positions: root (0, 0, 0), upper and lower
    // (1, 0, 0); for the auto-added root the mean with |p - 2 x position|.
    auto has = [](const TVN3D_Bone* b, std::int32_t v) {
        for (const TBoneInfluence& inf : b->Influences)
            if (inf.VertexIndex == v) return true;
        return false;
    };
    TVN3D_Bone* rootBone = skin->Bones.FindByElement(root);
    EXPECT_TRUE(has(rootBone, 0));
    // (2, 1, 0): root 2.236, upper 1.414, lower 1.414: the first wins.
    EXPECT_TRUE(has(upperBone, 4));
    EXPECT_FALSE(has(lowerBone, 4));
    EXPECT_TRUE(has(upperBone, 5));
    // Vertices that had a bone keep only it.
    EXPECT_FALSE(has(upperBone, 2));
}

TEST_F(Skin, SelectBoneHangsTheEnvelopeOnTheBoneElement) {
    const TAfterDrawProc saved = BoneEnvelopeDrawer;
    BoneEnvelopeDrawer = [](void*, TElementRecord*) {};
    skin->SelectBone(upperBone);
    EXPECT_EQ(upper->AfterDraw, BoneEnvelopeDrawer);
    EXPECT_EQ(upper->AfterDrawData, skin);
    skin->SelectBone(lowerBone);
    EXPECT_EQ(upper->AfterDraw, nullptr);
    EXPECT_EQ(lower->AfterDrawData, skin);
    skin->SelectBone(nullptr);
    EXPECT_EQ(lower->AfterDraw, nullptr);
    EXPECT_EQ(skin->ShownBone, nullptr);
    // Destroying the skin takes the callback off too.
    skin->SelectBone(lowerBone);
    DeleteElement(model.get(), mesh->ListIndex);
    EXPECT_EQ(lower->AfterDraw, nullptr);
    BoneEnvelopeDrawer = saved;
}

// ---------------------------------------------------------------------------
// Skin state
// ---------------------------------------------------------------------------

TEST_F(Skin, StateLayoutAndRoundTrip) {
    upperBone->Radius1 = 0.25f;
    upperBone->Reserved = 77;
    upperBone->Influences[0].Weight = 0.6f;
    BinaryWriter out;
    skin->WriteState(out);
    const std::vector<std::uint8_t>& b = out.data();
    // 8 + 52 x 3 bones + 8 x 3 influences.
    ASSERT_EQ(skin->DataSize(), 8 + 52 * 3 + 8 * 3);
    ASSERT_EQ(b.size(), static_cast<std::size_t>(skin->DataSize()));
    BinaryReader in(b);
    EXPECT_EQ(in.i32(), 0);
    EXPECT_EQ(in.i32(), 3);
    // The first bone: the upper one, its element's list index first.
    EXPECT_EQ(in.i32(), upper->ListIndex);
    EXPECT_FLOAT_EQ(in.f32(), 0.25f);
    EXPECT_FLOAT_EQ(in.f32(), 0.1f);
    EXPECT_EQ(in.i32(), 77);
    EXPECT_FLOAT_EQ(in.f32(), 1);
    in.skip(8);
    EXPECT_EQ(in.i32(), 1);
    EXPECT_EQ(in.i32(), 1);
    for (std::int32_t v : {0, -1, 0, 0}) EXPECT_EQ(in.i32(), v);
    EXPECT_EQ(in.i32(), 1);
    EXPECT_FLOAT_EQ(in.f32(), 0.6f);

    auto* copy = static_cast<TSkinModifierObject*>(mesh->Modifiers->Add(mesh, kModifierSkin));
    BinaryReader again(b);
    ASSERT_TRUE(copy->ReadState(again));
    EXPECT_TRUE(again.atEnd());
    ASSERT_EQ(copy->BoneCount(), 3);
    EXPECT_EQ(copy->Bones.Get(0)->Element, upper);
    EXPECT_EQ(copy->Bones.Get(2)->Element, root);
    EXPECT_EQ(copy->Bones.Get(0)->VertexIndexCount, -1);
    BinaryWriter rewritten;
    copy->WriteState(rewritten);
    EXPECT_EQ(rewritten.data(), b);
}

TEST_F(Skin, StoredCapacityIsKeptAndOnlyTheCountRead) {
    BinaryWriter out;
    out.i32(0);
    out.i32(1);
    out.i32(lower->ListIndex);
    for (float f : {0.1f, 0.2f}) out.f32(f);
    out.i32(-1);
    for (float f : {2.0f, 0.0f, 0.0f}) out.f32(f);
    out.i32(2);
    out.i32(500);
    for (std::int32_t v : {0, -1, 0, 0}) out.i32(v);
    for (std::int32_t v : {3, 5}) {
        out.i32(v);
        out.f32(1);
    }
    auto* s = static_cast<TSkinModifierObject*>(mesh->Modifiers->Add(mesh, kModifierSkin));
    BinaryReader in(out.data());
    ASSERT_TRUE(s->ReadState(in));
    ASSERT_EQ(s->BoneCount(), 1);
    EXPECT_EQ(s->Bones.Get(0)->Influences.size(), 2u);
    EXPECT_EQ(s->Bones.Get(0)->InfluenceCapacity, 500);
    EXPECT_EQ(s->Bones.Get(0)->AutoAdded, 0);
}

// A one-bone state whose fields the cases change.
struct StoredBone {
    std::int32_t elementIndex = 2;
    std::int32_t count = 1;
    std::int32_t capacity = 1;
    std::vector<std::int32_t> vertices{3};
};

std::vector<std::uint8_t> SkinState(std::int32_t boneCount, const std::vector<StoredBone>& bones) {
    BinaryWriter out;
    out.i32(0);
    out.i32(boneCount);
    for (const StoredBone& b : bones) {
        out.i32(b.elementIndex);
        out.f32(0.1f);
        out.f32(0.1f);
        out.i32(-1);
        out.zeros(12);
        out.i32(b.count);
        out.i32(b.capacity);
        for (std::int32_t v : {0, -1, 0, 0}) out.i32(v);
        for (std::int32_t v : b.vertices) {
            out.i32(v);
            out.f32(1);
        }
    }
    return out.take();
}

TEST_F(Skin, MalformedStatesAreRefusedWithoutReadingPastTheirEnd) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> state;
        bool ok;
        int bones;
        std::size_t influences;
    };
    const std::vector<Case> cases = {
        {"empty", {}, false, 0, 0},
        {"head only", SkinState(0, {}), true, 0, 0},
        {"more bones than bytes", SkinState(2, {StoredBone{}}), false, 0, 0},
        {"huge bone count", SkinState(0x7FFFFFFF, {}), false, 0, 0},
        {"negative bone count", SkinState(-1, {}), false, 0, 0},
        {"more influences than bytes", SkinState(1, {StoredBone{2, 3, 3, {1}}}), false, 0, 0},
        {"negative influence count", SkinState(1, {StoredBone{2, -1, 0, {}}}), false, 0, 0},
        {"huge influence count", SkinState(1, {StoredBone{2, 0x7FFFFFFF, 0, {1}}}), false, 0, 0},
        {"element index past the model", SkinState(1, {StoredBone{99, 1, 1, {1}}}), true, 0, 0},
        {"negative element index", SkinState(1, {StoredBone{-5, 1, 1, {1}}}), true, 0, 0},
        {"influence past the vertices", SkinState(1, {StoredBone{2, 3, 3, {1, 6, -2}}}), true, 1, 1},
        {"negative capacity", SkinState(1, {StoredBone{2, 1, -9, {0}}}), true, 1, 1},
    };
    for (const Case& c : cases) {
        auto* s = static_cast<TSkinModifierObject*>(mesh->Modifiers->Add(mesh, kModifierSkin));
        BinaryReader in(c.state);
        EXPECT_EQ(s->ReadState(in), c.ok) << c.name;
        ASSERT_EQ(s->BoneCount(), c.bones) << c.name;
        if (c.bones) {
            EXPECT_EQ(s->Bones.Get(0)->Influences.size(), c.influences) << c.name;
            EXPECT_GE(s->Bones.Get(0)->InfluenceCapacity, static_cast<std::int32_t>(c.influences)) << c.name;
        }
        // What was read deforms without reaching outside the mesh.
        ApplyModifiers(model.get(), kModAnimationFrame);
    }
}

TEST_F(ModelTest, ReadStateAllReadsEveryModifierFromOneBuffer) {
    TElementRecord* e = AddMesh(model.get(), {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}});
    auto* a = static_cast<TUVWModifierObject*>(e->Modifiers->Add(e, kModifierUVW));
    auto* b = static_cast<TUVWModifierObject*>(e->Modifiers->Add(e, kModifierUVW));
    a->Kind = kUVWSphere;
    b->Kind = kUVWBox;
    BinaryWriter out;
    e->Modifiers->WriteStateAll(out);
    ASSERT_EQ(out.size(), 60u);
    a->Kind = b->Kind = kUVWPlane;
    BinaryReader in(out.data());
    EXPECT_TRUE(e->Modifiers->ReadStateAll(in));
    EXPECT_EQ(a->Kind, kUVWSphere);
    EXPECT_EQ(b->Kind, kUVWBox);
    BinaryReader shortIn(std::span(out.data()).first(45));
    EXPECT_FALSE(e->Modifiers->ReadStateAll(shortIn));
}

}  // namespace
}  // namespace vn3d
