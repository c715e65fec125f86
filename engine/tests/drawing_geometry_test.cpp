#include "engine/drawing_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/model_editing.h"
#include "engine/tests/cgm_fixtures.h"
#include "engine/textures.h"

namespace vn3d {
namespace {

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
        for (int i = 0; i < 7; ++i) table.AddTexture(2, 2, "T" + std::to_string(i));
        CurrentTextureTable = &table;
    }
    void TearDown() override { CurrentTextureTable = saved_; }

    TBaseTextureTable table;
    TModelPtr model{NewModel()};

private:
    TBaseTextureTable* saved_ = nullptr;
};

TEST_F(DrawingGeometryTest, SmoothNormalsAveragesTheFacesOfEachVertex) {
    // Faces A B C (normal -z) and A B D (normal +y) share A and B.
    const std::vector<TVertexRecord> tris{P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(0, 0, 0), P(1, 0, 0), P(0, 0, 1)};
    TElementRecord* e = NewElement(model.get(), tris);
    ASSERT_EQ(e->VertexCount(), 4);
    // An unused vertex, a face with -1 and a face naming no vertex.
    TVertexRecord unused = P(5, 5, 5);
    unused.Normal = {9, 9, 9};
    e->Buffers[0].push_back(unused);
    e->Buffers[1].push_back(unused);
    e->Faces.push_back({{0, -1, 4}, -1});
    e->Faces.push_back({{4, 1, 77}, -1});

    SmoothNormals(e);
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
    EXPECT_EQ(GetElementName(InsertJoint(model.get(), 0, 0)), u"Joint02");
    EXPECT_EQ(joint->Kind, ekDummy);
    EXPECT_EQ(InsertDummy(nullptr, 0, 0), nullptr);
}

TEST_F(DrawingGeometryTest, TexturePositionsBeyondTheTableGiveNone) {
    TBaseTextureTable shortTable;
    shortTable.AddTexture(2, 2, "Only");
    CurrentTextureTable = &shortTable;
    EXPECT_EQ(InsertBone(model.get(), nullptr, 0, 0)->Texture, nullptr);
    EXPECT_EQ(InsertDummy(model.get(), 0, 0)->Texture, nullptr);
    CurrentTextureTable = nullptr;
    EXPECT_EQ(InsertJoint(model.get(), 0, 0)->Texture, nullptr);
    CurrentTextureTable = &table;
}

}  // namespace
}  // namespace vn3d
