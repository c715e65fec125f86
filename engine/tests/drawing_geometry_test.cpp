/*
 * Checks the building blocks behind drawing: vertex normals, the bones, dummies and joints a user
 * can insert, and the reach, a bound on how far from the origin a model's vertices can lie. The
 * fixture points the global CurrentTextureTable at its own seven textures, because the insert
 * functions pick textures by position in that table, and puts the old pointer back afterwards. The
 * reach tests rely on the value being kept between calls: a direct edit of vertices shows only
 * after MarkGeometryChanged, while an animation step needs no such call.
 */
#include "engine/drawing_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/animation.h"
#include "engine/model_editing.h"
#include "engine/modifiers.h"
#include "engine/tests/cgm_fixtures.h"
#include "engine/textures.h"

namespace vn3d {
namespace {

// Sets the base position along with the current one, so that an element built from these vertices
// starts out undeformed whichever of the two is read.
TVertexRecord P(float x, float y, float z) {
    TVertexRecord v;
    v.Position = {x, y, z};
    v.BasePosition = {x, y, z};
    return v;
}

void ExpectVector(const TVector3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-6f);
    EXPECT_NEAR(v.y, y, 1e-6f);
    EXPECT_NEAR(v.z, z, 1e-6f);
}

class DrawingGeometryTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::InitModelFileEngine();
        saved_ = CurrentTextureTable;
        // Seven entries make position 6 the last valid one. Bones take position 6 and dummies
        // position 3, so a shorter table would give them no texture.
        for (int i = 0; i < 7; ++i) table.AddTexture(2, 2, "T" + std::to_string(i));
        CurrentTextureTable = &table;
    }
    // The table is a member of the fixture and dies with it, so the global must stop pointing at
    // it here.
    void TearDown() override { CurrentTextureTable = saved_; }

    TBaseTextureTable table;
    TModelPtr model{NewModel()};

private:
    TBaseTextureTable* saved_ = nullptr;
};

TEST_F(DrawingGeometryTest, SmoothNormalsAveragesTheFacesOfEachVertex) {
    // Faces A B C (normal -z) and A B D (normal +y) share A and B.
    const std::vector<TVertexRecord> tris{P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(0, 0, 0), P(1, 0, 0), P(0, 0, 1)};
    // NewElement merges equal corners: the six given here become four vertices, A, B, C and D as 0
    // to 3, which is what lets the two faces share A and B.
    TElementRecord* e = NewElement(model.get(), tris);
    ASSERT_EQ(e->VertexCount(), 4);
    // An unused vertex, a face with -1 and a face naming no vertex.
    TVertexRecord unused = P(5, 5, 5);
    unused.Normal = {9, 9, 9};
    // Vertices go into both buffers so that they keep the same length. The new vertex gets index 4
    // and is named only by the two broken faces below.
    e->Buffers[0].push_back(unused);
    e->Buffers[1].push_back(unused);
    e->Faces.push_back({{0, -1, 4}, -1});
    e->Faces.push_back({{4, 1, 77}, -1});

    SmoothNormals(e);
    // A and B sum the two face normals, (0, 0, -1) + (0, 1, 0) = (0, 1, -1), whose length is the
    // square root of 2, so each part becomes 0.7071 in size. C and D belong to one face each and
    // take its normal as it is. Vertex 4 has no valid face and keeps its (9, 9, 9) instead of
    // being zeroed.
    const float h = std::sqrt(0.5f);
    for (const auto& buffer : e->Buffers) {
        ExpectVector(buffer[0].Normal, 0, h, -h);
        ExpectVector(buffer[1].Normal, 0, h, -h);
        ExpectVector(buffer[2].Normal, 0, 0, -1);
        ExpectVector(buffer[3].Normal, 0, 1, 0);
        ExpectVector(buffer[4].Normal, 9, 9, 9);
    }
}

TEST_F(DrawingGeometryTest, NormalOperationsTouchMeshesOnly) {
    const std::vector<TVertexRecord> tri{P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)};
    TElementRecord* mesh = NewElement(model.get(), tri);
    for (auto& buffer : mesh->Buffers) buffer[1].Normal = {1, 2, 3};
    // The back buffer is stale: flipping reads the front one.
    mesh->Back()[1].Normal = {7, 7, 7};
    FlipNormals(mesh);
    // Both buffers end as the negated front normal. Negating each buffer by itself would have left
    // (-7, -7, -7) in the back one.
    for (const auto& buffer : mesh->Buffers) ExpectVector(buffer[1].Normal, -1, -2, -3);

    for (std::uint8_t kind : {ekDummy, ekBone}) {
        TElementRecord* aux = NewElement(model.get(), tri);
        aux->Kind = kind;
        for (auto& buffer : aux->Buffers) buffer[0].Normal = {1, 2, 3};
        FlipNormals(aux);
        SmoothNormals(aux);
        for (const auto& buffer : aux->Buffers) ExpectVector(buffer[0].Normal, 1, 2, 3);
    }
    FlipNormals(nullptr);
    SmoothNormals(nullptr);
}

TEST_F(DrawingGeometryTest, InsertBoneMakesARootWhenGivenNoParent) {
    // Without a parent the call adds two bones, a root and its child, and returns the child. That
    // is why one call leaves two elements in the list.
    TElementRecord* bone = InsertBone(model.get(), nullptr, 2, 3);
    ASSERT_NE(bone, nullptr);
    ASSERT_EQ(model->Elements->Count(), 2);
    TElementRecord* root = model->Elements->Get(0);
    EXPECT_EQ(root->Kind, ekBone);
    EXPECT_EQ(bone->Kind, ekBone);
    EXPECT_EQ(GetElementName(root), u"Bone01");
    EXPECT_EQ(GetElementName(bone), u"Bone02");
    EXPECT_EQ(root->Texture, table.Get(6));
    EXPECT_EQ(bone->Texture, table.Get(6));
    EXPECT_EQ(bone->VertexCount(), 1);
    EXPECT_EQ(bone->Parent, root);
    EXPECT_EQ(root->FirstChild, bone);
    ExpectVector(bone->Position, 2, 3, 0);

    // Below a parent, the position becomes relative to it.
    TElementRecord* tip = InsertBone(model.get(), bone, 5, 5);
    EXPECT_EQ(model->Elements->Count(), 3);
    EXPECT_EQ(tip->Parent, bone);
    EXPECT_EQ(GetElementName(tip), u"Bone03");
    // The parent bone stands at (2, 3), so the requested (5, 5) is stored as (5 - 2, 5 - 3) = (3,
    // 2).
    ExpectVector(tip->Position, 3, 2, 0);
    EXPECT_EQ(InsertBone(nullptr, nullptr, 0, 0), nullptr);
}

TEST_F(DrawingGeometryTest, InsertDummyAndJointMakeCubes) {
    TElementRecord* dummy = InsertDummy(model.get(), 1, 2);
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(dummy->Kind, ekDummy);
    EXPECT_EQ(GetElementName(dummy), u"Dummy01");
    EXPECT_EQ(dummy->Texture, table.Get(3));
    ExpectVector(dummy->Position, 1, 2, 0);
    ASSERT_EQ(dummy->VertexCount(), 8);
    const auto corners = DummyCorners();
    for (int i = 0; i < 8; ++i) {
        const TVector3& c = corners[static_cast<std::size_t>(i)];
        ExpectVector(dummy->Front()[static_cast<std::size_t>(i)].BasePosition, c.x, c.y, c.z);
    }
    ExpectVector(corners[0], -0.1f, -0.1f, 0.1f);
    ExpectVector(corners[6], 0.1f, 0.1f, -0.1f);
    EXPECT_EQ(dummy->FaceCount(), 6);

    TElementRecord* joint = InsertJoint(model.get(), 0, 0);
    EXPECT_EQ(GetElementName(joint), u"Joint01");
    // Numbers are counted for each base name: the first joint is Joint01 although Dummy01 exists,
    // and the second one is Joint02. Joints have no kind of their own and are told from dummies by
    // name.
    EXPECT_EQ(GetElementName(InsertJoint(model.get(), 0, 0)), u"Joint02");
    EXPECT_EQ(joint->Kind, ekDummy);
    EXPECT_EQ(InsertDummy(nullptr, 0, 0), nullptr);
}

TEST_F(DrawingGeometryTest, TexturePositionsBeyondTheTableGiveNone) {
    TBaseTextureTable shortTable;
    // With a single entry, positions 3 and 6 both lie past the end.
    shortTable.AddTexture(2, 2, "Only");
    CurrentTextureTable = &shortTable;
    EXPECT_EQ(InsertBone(model.get(), nullptr, 0, 0)->Texture, nullptr);
    EXPECT_EQ(InsertDummy(model.get(), 0, 0)->Texture, nullptr);
    CurrentTextureTable = nullptr;
    EXPECT_EQ(InsertJoint(model.get(), 0, 0)->Texture, nullptr);
    // shortTable is gone once this body ends, before TearDown runs, so the global is moved off it
    // here.
    CurrentTextureTable = &table;
}

// ============================================================================
// Reach
// ============================================================================

// Where a vertex of an element ends up in the model when the element and
// its ancestors are placed and turned as drawing places and turns them.
TVector3 Placed(const TElementRecord* e, TVector3 p) {
    // Climbs from the element to its root, turning the point and then shifting it at each level.
    // HasParent decides whether Parent is followed.
    for (; e; e = e->HasParent ? e->Parent : nullptr) {
        TMatrix3 m = MultiplyMatrix3(RotationZ(e->Rotation.z * 3.14159265f / 180),
                                     MultiplyMatrix3(RotationY(e->Rotation.y * 3.14159265f / 180),
                                                     RotationX(e->Rotation.x * 3.14159265f / 180)));
        // The right side is built completely before it is assigned, so all three sums read the old
        // p.
        p = {m.m[0] * p.x + m.m[1] * p.y + m.m[2] * p.z + e->Position.x,
             m.m[3] * p.x + m.m[4] * p.y + m.m[5] * p.z + e->Position.y,
             m.m[6] * p.x + m.m[7] * p.y + m.m[8] * p.z + e->Position.z};
    }
    return p;
}

float Length(const TVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

TEST_F(DrawingGeometryTest, ReachAddsThePlacesOfTheChainAndTheFarthestVertex) {
    EXPECT_EQ(ModelReach(nullptr), 0);
    TElementRecord* parent = NewElement(model.get(), std::vector<TVertexRecord>{P(0.5f, 0, 0), P(0, 0.5f, 0), P(0, 0, 0.5f)});
    TElementRecord* child = NewElement(model.get(), std::vector<TVertexRecord>{P(0, 0, 3), P(0, 1, 0), P(1, 0, 0)});
    ASSERT_TRUE(LinkElement(parent, child));
    // Positions are set after linking, so these exact values are in effect whatever linking does
    // to them.
    parent->Position = {1, 0, 0};
    child->Position = {0, 2, 0};
    // 1 + 2 + 3 for the child's farthest vertex.
    EXPECT_FLOAT_EQ(ModelReach(model.get()), 6);

    // However the elements turn, no vertex lies farther.
    for (float a : {0.0f, 30.0f, 90.0f, 135.0f, 270.0f}) {
        // The reach kept from above stays 6, since turning a vertex about its element's origin
        // does not change its distance from it. The farthest a chain can extend is therefore the
        // sum of the lengths.
        parent->Rotation = {a, a * 0.5f, -a};
        child->Rotation = {-a, a, a * 2};
        for (const TElementRecord* e : {parent, child})
            for (const TVertexRecord& v : e->Front())
                EXPECT_LE(Length(Placed(e, v.Position)), ModelReach(model.get()) + 1e-5f) << a;
    }
}

TEST_F(DrawingGeometryTest, ReachIsKeptUntilTheModelsGeometryChanges) {
    TElementRecord* e = NewElement(model.get(), std::vector<TVertexRecord>{P(2, 0, 0), P(0, 1, 0), P(0, 0, 1)});
    EXPECT_FLOAT_EQ(ModelReach(model.get()), 2);
    // A change without telling the model is not seen...
    for (auto& buffer : e->Buffers) buffer[0].Position = {4, 0, 0};
    EXPECT_FLOAT_EQ(ModelReach(model.get()), 2);
    // ...until it is told.
    MarkGeometryChanged(model.get());
    EXPECT_FLOAT_EQ(ModelReach(model.get()), 4);
    // The element has no modifiers, so its vertices stay put and the reach must still be 4 after
    // the pass.
    ApplyModifiers(model.get(), kModAnimationFrame);
    EXPECT_FLOAT_EQ(ModelReach(model.get()), 4);
}

TEST_F(DrawingGeometryTest, AnAnimationStepThatMovesAnElementChangesTheReach) {
    TElementRecord* e = NewElement(model.get(), std::vector<TVertexRecord>{P(1, 0, 0), P(0, 1, 0), P(0, 0, 1)});
    TAnimationRecord a;
    a.Id = ++model->LastAnimationId;
    a.Length = 10;
    // Two keys move the element from x = 0 at frame 0 to x = 5 at frame 10, which is 0.5 for each
    // frame.
    for (auto [frame, x] : {std::pair{0, 0.0f}, std::pair{10, 5.0f}}) {
        TAnimationKey k;
        k.Frame = frame;
        k.Kind = kKeyElementTransform;
        k.ElementId = e->ElementId;
        k.Translation = {x, 0, 0};
        a.Keys.push_back(k);
    }
    model->Animations.push_back(a);
    StartAnimation(model.get(), 0);
    EXPECT_FLOAT_EQ(ModelReach(model.get()), 1);
    ASSERT_EQ(StepAnimation(model.get(), 0), kStepMoved);
    // One step shifts the element by 0.5, and its farthest vertex lies 1 from its own origin,
    // giving 1.5. The value 1 was already kept by the call before the step, so the step itself
    // must have discarded it.
    EXPECT_FLOAT_EQ(ModelReach(model.get()), 1.5f);
}

}  // namespace
}  // namespace vn3d
