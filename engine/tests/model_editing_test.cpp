#include "engine/model_editing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "engine/modifier_uvw.h"
#include "engine/modifiers.h"
#include "engine/tests/model_test_support.h"
#include "engine/textures.h"
#include "platform/text.h"

namespace vn3d {
namespace {

using testing::AddMesh;
using testing::ExpectNear;
using testing::ModelTest;
using testing::Triangles;

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------

TEST_F(ModelTest, NewElementIsAVisibleMeshWithANewId) {
    TElementRecord* a = AddMesh(model.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    TElementRecord* b = NewElement(model.get(), {});
    EXPECT_EQ(a->ElementId, 1);
    EXPECT_EQ(b->ElementId, 2);
    EXPECT_EQ(model->LastElementId, 2);
    EXPECT_EQ(b->ListIndex, 1);
    EXPECT_EQ(b->Owner, model.get());
    EXPECT_EQ(b->Kind, ekMesh);
    EXPECT_EQ(b->Visible, 1);
    ExpectNear(b->TextureScale, {1, 1, 1});
    ASSERT_NE(b->Modifiers, nullptr);
    EXPECT_NE(dynamic_cast<TModifierList*>(b->Modifiers.get()), nullptr);
    EXPECT_EQ(b->VertexCount(), 0);
    EXPECT_EQ(NewElement(nullptr, {}), nullptr);
}

TEST_F(ModelTest, SetElementVerticesMergesEqualPositions) {
    TElementRecord* e = NewElement(model.get(), {});
    // The same triangle twice: three vertices, two faces.
    std::vector<TVertexRecord> twice = Triangles({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 0}, {2, 0, 0}, {0, 2, 0}});
    SetElementVertices(e, twice);
    EXPECT_EQ(e->VertexCount(), 3);
    ASSERT_EQ(e->FaceCount(), 2);
    for (const TFaceRecord& f : e->Faces) {
        EXPECT_EQ(f.Index[0], 0);
        EXPECT_EQ(f.Index[1], 1);
        EXPECT_EQ(f.Index[2], 2);
        EXPECT_EQ(f.Extra, -1);
    }
    // Both buffers hold the same vertices made from the positions.
    ASSERT_EQ(e->Buffers[0].size(), 3u);
    ASSERT_EQ(e->Buffers[1].size(), 3u);
    const TVertexRecord& v = e->Buffers[0][1];
    ExpectNear(v.Position, {2, 0, 0});
    ExpectNear(v.BasePosition, {2, 0, 0});
    ExpectNear(v.TexCoord, {2, 0, 0});
    ExpectNear(v.Normal, {0.5f, 0, 0});
    EXPECT_EQ(std::memcmp(&e->Buffers[0][1], &e->Buffers[1][1], sizeof(TVertexRecord)), 0);
    // Capacities grow by 25 while fewer than 10 slots are free.
    EXPECT_EQ(e->VertexCapacity, 25);
    EXPECT_EQ(e->FaceCapacity, 25);

    // A second call starts over: faces from the first call are gone, a
    // trailing incomplete triangle makes no face.
    SetElementVertices(e, Triangles({{5, 5, 5}, {6, 5, 5}, {5, 6, 5}, {7, 7, 7}}));
    EXPECT_EQ(e->VertexCount(), 4);
    EXPECT_EQ(e->FaceCount(), 1);
    for (const TFaceRecord& f : e->Faces)
        for (std::int32_t i : f.Index) EXPECT_LT(i, e->VertexCount());
}

TEST_F(ModelTest, ManyVerticesGrowTheCapacityInSteps) {
    TElementRecord* e = NewElement(model.get(), {});
    std::vector<TVertexRecord> vertices;
    for (int i = 0; i < 60; ++i) vertices.push_back(testing::V(static_cast<float>(i), 0, 0));
    SetElementVertices(e, vertices);
    EXPECT_EQ(e->VertexCount(), 60);
    // 25, 50 (at 16 used), 75 (at 41 used).
    EXPECT_EQ(e->VertexCapacity, 75);
    EXPECT_EQ(e->FaceCount(), 20);
}

// Merging follows float equality: -0 meets +0, NaN meets nothing (each NaN
// position is a vertex of its own and its face slots name no vertex), and
// every face index agrees with a plain search of the merged vertices.
TEST_F(ModelTest, SetElementVerticesMergesByFloatEquality) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TElementRecord* e = NewElement(model.get(), {});
    SetElementVertices(e, Triangles({{0, 0, 0}, {-0.0f, 0, 0}, {1, 0, 0},
                                     {nan, 0, 0}, {1, 0, 0}, {nan, 0, 0},
                                     {2, 2, 2}, {0, -0.0f, 0}, {2, 2, 2}}));
    EXPECT_EQ(e->VertexCount(), 5);
    ASSERT_EQ(e->FaceCount(), 3);
    const std::int32_t expected[3][3] = {{0, 0, 1}, {-1, 1, -1}, {4, 0, 4}};
    for (int f = 0; f < 3; ++f)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(e->Faces[f].Index[k], expected[f][k]) << f << "," << k;
    for (const TFaceRecord& f : e->Faces)
        for (std::int32_t i : f.Index)
            if (i >= 0) {
                EXPECT_EQ(FindVertexByPosition(e, e->Buffers[1][i].Position), i);
            }
}

TEST_F(ModelTest, FindVertexByPositionIsExact) {
    TElementRecord* e = AddMesh(model.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    EXPECT_EQ(FindVertexByPosition(e, {1, 0, 0}), 1);
    EXPECT_EQ(FindVertexByPosition(e, {1.0001f, 0, 0}), -1);
    EXPECT_EQ(FindVertexByPosition(NewElement(model.get(), {}), {0, 0, 0}), -1);
    EXPECT_EQ(FindVertexByPosition(nullptr, {0, 0, 0}), -1);
}

// Reshaping writes both buffers: a later ApplyModifiers, which flips them,
// keeps the new shape.
TEST_F(ModelTest, ReshapingWritesBothBuffers) {
    struct Case {
        const char* name;
        void (*reshape)(TModelRecord*, TElementRecord*);
        TVector3 vertex1;
        TVector3 normal1;
    };
    const Case cases[] = {
        {"translate", [](TModelRecord*, TElementRecord* e) { EXPECT_EQ(TranslateElementVertices(e, 1, 2, 3), 3); },
         {5, 2, 3}, {0.25f, 0, 0}},
        {"scale", [](TModelRecord*, TElementRecord* e) { ScaleElementVertices(e, 2, 3, 4); }, {8, 0, 0}, {0.25f, 0, 0}},
        {"clamp", [](TModelRecord* m, TElementRecord* e) { ClampElementVertices(m, e->ListIndex, {0, 0, 0}, {1, 1, 1}); },
         {1, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        model.reset(NewModel());
        TElementRecord* e = AddMesh(model.get(), {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}});
        e->Modifiers->Add(e, kModifierUVW);
        c.reshape(model.get(), e);
        for (int flip = 0; flip < 2; ++flip) {
            const TVertexRecord& v = e->Front()[1];
            ExpectNear(v.BasePosition, c.vertex1);
            ExpectNear(v.Position, c.vertex1);
            ExpectNear(v.Normal, c.normal1);
            ApplyModifiers(model.get(), kModUVWSettings);
        }
        ExpectNear(e->Buffers[0][1].BasePosition, c.vertex1);
        ExpectNear(e->Buffers[1][1].BasePosition, c.vertex1);
    }
}

TEST_F(ModelTest, ClampTakesTheBoxPerAxis) {
    TElementRecord* e = AddMesh(model.get(), {{-5, 0.5f, 9}, {0.5f, -2, 0.25f}, {3, 3, 3}});
    ClampElementVertices(model.get(), e->ListIndex, {-1, -1, -1}, {1, 1, 1});
    ExpectNear(e->Front()[0].BasePosition, {-1, 0.5f, 1});
    ExpectNear(e->Front()[1].BasePosition, {0.5f, -1, 0.25f});
    ExpectNear(e->Front()[2].BasePosition, {1, 1, 1});
    ExpectNear(e->Front()[2].Normal, {1 / 3.0f, 1 / 3.0f, 1 / 3.0f});
    // A box given upside down and an index past the list do no harm.
    ClampElementVertices(model.get(), e->ListIndex, {1, 1, 1}, {-1, -1, -1});
    ExpectNear(e->Front()[0].BasePosition, {1, 1, 1});
    ClampElementVertices(model.get(), 5, {0, 0, 0}, {1, 1, 1});
    ClampElementVertices(nullptr, 0, {0, 0, 0}, {1, 1, 1});
}

TEST_F(ModelTest, ScaleModelScalesPositionsVerticesAndBounds) {
    TElementRecord* e = AddMesh(model.get(), {{1, 1, 1}, {2, 0, 0}, {0, 2, 0}}, {1, 2, 3});
    ScaleModel(model.get(), 2, 3, -1);
    ExpectNear(e->Position, {2, 6, -3});
    ExpectNear(e->Front()[0].BasePosition, {2, 3, -1});
    ExpectNear(model->BoundsMax, {6, 12, 0});
    ExpectNear(model->BoundsMin, {0, 0, -4});
    ScaleModel(nullptr, 2, 2, 2);
}

// ---------------------------------------------------------------------------
// Structure
// ---------------------------------------------------------------------------

class Structure : public ModelTest {
protected:
    // n elements at positions (i, 0, 0).
    void Make(int n) {
        for (int i = 0; i < n; ++i) AddMesh(model.get(), {}, {static_cast<float>(i), 0, 0});
    }
    TElementRecord* E(int index) const { return model->Elements->Get(index); }
    std::vector<TElementRecord*> Children(TElementRecord* parent) const {
        std::vector<TElementRecord*> out;
        for (TElementRecord* c = parent->FirstChild; c && out.size() < 100; c = c->NextSibling) out.push_back(c);
        return out;
    }
};

TEST_F(Structure, LinkAppendsAtTheEndOfTheChain) {
    Make(4);
    ASSERT_TRUE(LinkElement(E(0), E(1)));
    ASSERT_TRUE(LinkElement(E(0), E(2)));
    ASSERT_TRUE(LinkElement(E(2), E(3)));
    EXPECT_EQ(Children(E(0)), (std::vector<TElementRecord*>{E(1), E(2)}));
    EXPECT_EQ(E(0)->FirstChildId, E(1)->ElementId);
    EXPECT_EQ(E(1)->NextSiblingId, E(2)->ElementId);
    EXPECT_EQ(E(2)->HasParent, 1);
    EXPECT_EQ(E(2)->Parent, E(0));
    EXPECT_EQ(E(2)->ParentId, E(0)->ElementId);
    // Positions become relative; the model positions stay.
    ExpectNear(E(2)->Position, {2, 0, 0});
    ExpectNear(E(3)->Position, {1, 0, 0});
    ExpectNear(GetElementModelPosition(E(3)), {3, 0, 0});
    EXPECT_TRUE(IsElementDescendant(model.get(), 3, 0));
    EXPECT_TRUE(IsElementDescendant(model.get(), 1, 0));
    EXPECT_FALSE(IsElementDescendant(model.get(), 0, 3));
    EXPECT_FALSE(IsElementDescendant(model.get(), 1, 2));
    EXPECT_FALSE(IsElementDescendant(model.get(), 9, 0));
}

TEST_F(Structure, LinksThatWouldMakeACycleAreRefused) {
    Make(3);
    ASSERT_TRUE(LinkElement(E(0), E(1)));
    ASSERT_TRUE(LinkElement(E(1), E(2)));
    struct Case {
        const char* name;
        TElementRecord* parent;
        TElementRecord* child;
    };
    for (auto [name, parent, child] : {Case{"to itself", E(1), E(1)}, {"below its child", E(1), E(0)},
                                       {"below its grandchild", E(2), E(0)}, {"nil parent", nullptr, E(2)},
                                       {"nil child", E(2), nullptr}}) {
        EXPECT_FALSE(LinkElement(parent, child)) << name;
    }
    TModelPtr other{NewModel()};
    EXPECT_FALSE(LinkElement(NewElement(other.get(), {}), E(0)));
    // Nothing changed: one chain 0 -> 1 -> 2.
    EXPECT_EQ(Children(E(0)), (std::vector<TElementRecord*>{E(1)}));
    EXPECT_EQ(Children(E(1)), (std::vector<TElementRecord*>{E(2)}));
    EXPECT_TRUE(Children(E(2)).empty());
    EXPECT_EQ(E(0)->HasParent, 0);
}

TEST_F(Structure, RelinkingTakesTheChildOutOfItsOldChain) {
    Make(4);
    ASSERT_TRUE(LinkElement(E(0), E(1)));
    ASSERT_TRUE(LinkElement(E(0), E(2)));
    ASSERT_TRUE(LinkElement(E(0), E(3)));
    ASSERT_TRUE(LinkElement(E(3), E(2)));
    // Element 2 hangs only below 3 now: it is drawn once, and it kept its
    // place in the model.
    EXPECT_EQ(Children(E(0)), (std::vector<TElementRecord*>{E(1), E(3)}));
    EXPECT_EQ(Children(E(3)), (std::vector<TElementRecord*>{E(2)}));
    EXPECT_EQ(E(2)->Parent, E(3));
    ExpectNear(GetElementModelPosition(E(2)), {2, 0, 0});
    // Linking again to the same parent keeps a single entry.
    ASSERT_TRUE(LinkElement(E(3), E(2)));
    EXPECT_EQ(Children(E(3)), (std::vector<TElementRecord*>{E(2)}));
    FixElementLinks(model.get());
    EXPECT_EQ(Children(E(0)), (std::vector<TElementRecord*>{E(1), E(3)}));
}

TEST_F(Structure, UnlinkingTheMiddleChildKeepsTheOthers) {
    Make(4);
    for (int i = 1; i < 4; ++i) ASSERT_TRUE(LinkElement(E(0), E(i)));
    const TVector3 position = E(2)->Position;
    UnlinkElement(E(0), E(2));
    EXPECT_EQ(Children(E(0)), (std::vector<TElementRecord*>{E(1), E(3)}));
    EXPECT_EQ(E(1)->NextSiblingId, E(3)->ElementId);
    EXPECT_EQ(E(2)->HasParent, 0);
    EXPECT_EQ(E(2)->Parent, nullptr);
    EXPECT_EQ(E(2)->NextSibling, nullptr);
    EXPECT_EQ(E(2)->NextSiblingId, 0);
    ExpectNear(E(2)->Position, position);
    // The first child: the parent's link takes the next one.
    UnlinkElement(E(0), E(1));
    EXPECT_EQ(Children(E(0)), (std::vector<TElementRecord*>{E(3)}));
    EXPECT_EQ(E(0)->FirstChildId, E(3)->ElementId);
    // A child that is not in the chain leaves everything as it is.
    UnlinkElement(E(0), E(2));
    UnlinkElement(E(3), E(0));
    EXPECT_EQ(Children(E(0)), (std::vector<TElementRecord*>{E(3)}));
    EXPECT_EQ(E(3)->HasParent, 1);
}

TEST_F(Structure, DeleteRenumbersAndCutsTheLinksThatNamedIt) {
    Make(5);
    // 0 -> (1, 2, 3), 2 -> 4.
    for (int i = 1; i < 4; ++i) ASSERT_TRUE(LinkElement(E(0), E(i)));
    ASSERT_TRUE(LinkElement(E(2), E(4)));
    TElementRecord* first = E(1);
    TElementRecord* third = E(3);
    TElementRecord* grandchild = E(4);
    const std::int32_t deletedId = E(2)->ElementId;
    DeleteElement(model.get(), 2);
    ASSERT_EQ(model->Elements->Count(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(E(i)->ListIndex, i);
    EXPECT_EQ(IndexOfElementId(model.get(), deletedId), -1);
    EXPECT_EQ(E(3), grandchild);
    // The link that named it is cut: the sibling behind it leaves the chain.
    EXPECT_EQ(Children(E(0)), (std::vector<TElementRecord*>{first}));
    EXPECT_EQ(first->NextSiblingId, 0);
    EXPECT_EQ(third->Parent, nullptr);
    // Its child keeps its has-parent flag and parent id, without a parent.
    EXPECT_EQ(grandchild->HasParent, 1);
    EXPECT_EQ(grandchild->ParentId, deletedId);
    EXPECT_EQ(grandchild->Parent, nullptr);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(E(i)->FirstChildId, deletedId);
        EXPECT_NE(E(i)->NextSiblingId, deletedId);
    }
    DeleteElement(model.get(), 4);
    DeleteElement(model.get(), -1);
    DeleteElement(nullptr, 0);
    EXPECT_EQ(model->Elements->Count(), 4);
}

TEST_F(Structure, BreakDeletesTheListedElements) {
    Make(5);
    const std::int32_t keep[] = {E(0)->ElementId, E(2)->ElementId, E(4)->ElementId};
    const int listed[] = {3, 1, 9, 3};
    BreakElements(model.get(), listed, 0.01f);
    ASSERT_EQ(model->Elements->Count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(E(i)->ElementId, keep[i]);
    WeldElements();
}

// ---------------------------------------------------------------------------
// Names and strings
// ---------------------------------------------------------------------------

TEST_F(ModelTest, AddModelStringHandsOutIds) {
    EXPECT_EQ(AddModelString(model.get(), u"one"), 1);
    EXPECT_EQ(AddModelString(model.get(), u""), 2);
    EXPECT_EQ(model->Strings[0].ByteLength, 8);
    EXPECT_EQ(model->Strings[1].ByteLength, 2);
    EXPECT_EQ(model->StringCapacity, 10);
    for (int i = 0; i < 9; ++i) AddModelString(model.get(), u"x");
    EXPECT_EQ(model->StringCapacity, 20);
    EXPECT_EQ(AddModelString(nullptr, u"x"), 0);
}

TEST_F(ModelTest, NamesTextListsEveryElement) {
    TElementRecord* a = NewElement(model.get(), {});
    NewElement(model.get(), {});
    SetElementName(a, u"Hip");
    EXPECT_EQ(GetElementNamesText(model.get()), u"Hip\r\nElement 1");
    // A new name is a new string; the old one stays in the table.
    SetElementName(a, u"Spine");
    EXPECT_EQ(GetElementName(a), u"Spine");
    EXPECT_EQ(model->Strings.size(), 2u);
    EXPECT_EQ(GetElementNamesText(nullptr), u"");
}

TEST_F(ModelTest, MakeUniqueElementName) {
    struct Case {
        std::vector<std::u16string> names;
        std::u16string base;
        std::u16string unique;
    };
    const std::vector<Case> cases = {
        {{}, u"Bone", u"Bone01"},
        {{u"Bone01", u"Bone02"}, u"Bone", u"Bone03"},
        // Bone01 occurs inside Bone011.
        {{u"Bone011"}, u"Bone", u"Bone02"},
        {{u"BONE01"}, u"bone", u"bone02"},
        {{u"Joint01", u"Joint02", u"Joint03", u"Joint04", u"Joint05", u"Joint06", u"Joint07", u"Joint08",
          u"Joint09"},
         u"Joint", u"Joint10"},
        // Unnamed elements show as "Element n" in the names text.
        {{u"", u"Element 01"}, u"Element ", u"Element 02"},
    };
    for (const Case& c : cases) {
        model.reset(NewModel());
        for (const std::u16string& name : c.names) {
            TElementRecord* e = NewElement(model.get(), {});
            if (!name.empty()) SetElementName(e, name);
        }
        EXPECT_EQ(MakeUniqueElementName(model.get(), c.base), c.unique) << platform::Utf16ToUtf8(c.unique);
    }
}

TEST_F(ModelTest, CountStringUses) {
    TElementRecord* a = NewElement(model.get(), {});
    TElementRecord* b = NewElement(model.get(), {});
    SetElementName(a, u"Arm");
    const std::int32_t unused = AddModelString(model.get(), u"old");
    b->NameId = a->NameId;
    b->SecondNameId = a->NameId;
    model->PropertyStringId = AddModelString(model.get(), u"walk\tWalk01");
    NewAnimation(model.get(), "Idle");
    CountStringUses(model.get());
    auto uses = [&](std::int32_t id) {
        for (const TStringEntry& s : model->Strings)
            if (s.Id == id) return s.UseCount;
        return -1;
    };
    EXPECT_EQ(uses(a->NameId), 3);
    EXPECT_EQ(uses(unused), 0);
    EXPECT_EQ(uses(model->PropertyStringId), 1);
    EXPECT_EQ(uses(model->Animations[0].NameId), 1);
}

TEST_F(ModelTest, FindTextureIndexByNameInTheCurrentTable) {
    TBaseTextureTable* saved = CurrentTextureTable;
    TTextureTable table;
    CurrentTextureTable = &table;
    table.AddTexture(2, 2, u"Grass");
    table.AddTexture(2, 2, u"Stone");
    EXPECT_EQ(FindTextureIndexByName(u"STONE"), 1);
    EXPECT_EQ(FindTextureIndexByName(u"Ston"), -1);
    CurrentTextureTable = nullptr;
    EXPECT_EQ(FindTextureIndexByName(u"Grass"), -1);
    CurrentTextureTable = saved;
}

// ---------------------------------------------------------------------------
// Animations
// ---------------------------------------------------------------------------

TEST_F(ModelTest, NewAnimationKeysTheCurrentPose) {
    for (int i = 0; i < 3; ++i) AddMesh(model.get(), {}, {static_cast<float>(i), 1, 2})->Rotation = {0, 0, 10.0f * i};
    const int index = NewAnimation(model.get(), "Walk");
    ASSERT_EQ(index, 0);
    const TAnimationRecord& a = model->Animations[0];
    EXPECT_EQ(a.Id, 1);
    EXPECT_EQ(a.Length, 30);
    EXPECT_EQ(GetModelString(model.get(), a.NameId), u"Walk");
    ASSERT_EQ(a.Keys.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a.Keys[i].Frame, 0);
        EXPECT_EQ(a.Keys[i].Kind, kKeyElementTransform);
        EXPECT_EQ(a.Keys[i].ElementId, model->Elements->Get(i)->ElementId);
        ExpectNear(a.Keys[i].Translation, {static_cast<float>(i), 1, 2});
        EXPECT_FLOAT_EQ(a.Keys[i].Rotation.z, 10.0f * i);
    }
    EXPECT_EQ(a.KeyCapacity, 10);
    EXPECT_EQ(model->AnimationCapacity, 10);
    EXPECT_EQ(NewAnimation(nullptr, "x"), -1);
}

TEST_F(ModelTest, SetAnimationKeyOverwritesAndKeepsTheKeysSorted) {
    TElementRecord* a = AddMesh(model.get(), {});
    TElementRecord* b = AddMesh(model.get(), {});
    NewAnimation(model.get(), "Jump");
    a->Position = {1, 0, 0};
    SetAnimationKey(model.get(), 0, 20, a->ListIndex);
    b->Position = {2, 0, 0};
    SetAnimationKey(model.get(), 0, 10, b->ListIndex);
    a->Position = {3, 0, 0};
    SetAnimationKey(model.get(), 0, 10, a->ListIndex);
    // Overwrites the key of a at frame 20 instead of adding one.
    a->Position = {4, 0, 0};
    SetAnimationKey(model.get(), 0, 20, a->ListIndex);
    const std::vector<TAnimationKey>& keys = model->Animations[0].Keys;
    ASSERT_EQ(keys.size(), 5u);
    struct Want {
        std::int32_t frame;
        TElementRecord* element;
        float x;
    };
    // Ascending by frame; equal frames keep the order they were added in.
    const Want want[] = {{0, a, 0}, {0, b, 0}, {10, b, 2}, {10, a, 3}, {20, a, 4}};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].Frame, want[i].frame) << i;
        EXPECT_EQ(keys[i].ElementId, want[i].element->ElementId) << i;
        EXPECT_FLOAT_EQ(keys[i].Translation.x, want[i].x) << i;
    }
    SetAnimationKey(model.get(), 3, 0, 0);
    SetAnimationKey(model.get(), 0, 0, 7);
    EXPECT_EQ(keys.size(), 5u);
}

TEST(SortRecordsByKey, OrdersByTheWordAtOffsetFour) {
    const std::uint16_t keys[] = {500, 3, 65535, 3, 0, 40000, 17};
    std::vector<std::uint8_t> records(sizeof keys / sizeof keys[0] * kSortRecordSize);
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        std::uint8_t* r = records.data() + i * kSortRecordSize;
        for (std::size_t b = 0; b < kSortRecordSize; ++b) r[b] = static_cast<std::uint8_t>(i);
        r[4] = static_cast<std::uint8_t>(keys[i] & 0xFF);
        r[5] = static_cast<std::uint8_t>(keys[i] >> 8);
    }
    std::vector<std::uint8_t> copy = records;
    SortRecordsByKey(records, static_cast<std::int32_t>(std::size(keys)));
    std::vector<int> sorted;
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        const std::uint8_t* r = records.data() + i * kSortRecordSize;
        sorted.push_back(r[4] | (r[5] << 8));
        // Records move whole.
        EXPECT_EQ(r[0], r[57]);
    }
    EXPECT_EQ(sorted, (std::vector<int>{0, 3, 3, 17, 500, 40000, 65535}));
    // A count past the buffer sorts only the records it holds.
    SortRecordsByKey(std::span(copy).first(2 * kSortRecordSize + 5), 50);
    EXPECT_EQ(copy[4] | (copy[5] << 8), 3);
    EXPECT_EQ(copy[kSortRecordSize + 4] | (copy[kSortRecordSize + 5] << 8), 500);
    EXPECT_EQ(copy[2 * kSortRecordSize + 4], 0xFF);
}

}  // namespace
}  // namespace vn3d
