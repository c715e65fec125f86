#include "engine/model_editing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "engine/animation.h"
#include "engine/cgm_file.h"
#include "engine/drawing_geometry.h"
#include "engine/modifier_skin.h"
#include "engine/modifier_uvw.h"
#include "engine/modifiers.h"
#include "engine/tests/model_test_support.h"
#include "engine/textures.h"
#include "engine/vector_math.h"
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
    EXPECT_TRUE(ScaleModel(model.get(), 2, 3, -1));
    ExpectNear(e->Position, {2, 6, -3});
    ExpectNear(e->Front()[0].BasePosition, {2, 3, -1});
    ExpectNear(model->BoundsMax, {6, 12, 0});
    ExpectNear(model->BoundsMin, {0, 0, -4});
    EXPECT_FALSE(ScaleModel(nullptr, 2, 2, 2));
}

TVector3 Unit(const TVector3& v) { return Normalize(v); }

float Dot(const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

using TDrawnFigure = std::map<std::int32_t, std::vector<testing::TDrawnVertex>>;
using TVectorMap = std::function<TVector3(const TVector3&)>;

// Every drawn point of after is point() of its point before, every normal
// points along normal() of its normal before, and the faces of the closed
// torso still face out, away from its centre.
void ExpectEditedFigure(const TDrawnFigure& before, const TDrawnFigure& after, const TVectorMap& point,
                        const TVectorMap& normal, const TElementRecord& torso) {
    for (const auto& [id, vertices] : before) {
        const std::vector<testing::TDrawnVertex>& now = after.at(id);
        ASSERT_EQ(now.size(), vertices.size());
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            ExpectNear(now[i].Position, point(vertices[i].Position), 1e-4f);
            if (VectorLength(vertices[i].Normal) > 0) {
                EXPECT_GT(Dot(Unit(now[i].Normal), Unit(normal(vertices[i].Normal))), 0.999f)
                    << "normal of vertex " << i << " of element " << id;
            }
        }
    }
    const std::vector<testing::TDrawnVertex>& drawn = after.at(torso.ElementId);
    TVector3 centre;
    for (const testing::TDrawnVertex& v : drawn) centre = VectorAdd(centre, ScaleVector(v.Position, 0.25f));
    for (const TFaceRecord& face : torso.Faces) {
        const TVector3 onFace = drawn[static_cast<std::size_t>(face.Index[0])].Position;
        EXPECT_GT(Dot(testing::DrawnFaceNormal(drawn, face), SubtractVectors(onFace, centre)), 0)
            << "a face of the torso faces in";
    }
}

// The figure of AddAnimatedFigure.
class AnimatedFigure : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        Build();
    }
    // A new model with the figure.
    void Build() {
        model.reset(NewModel());
        const testing::TAnimatedFigure f = testing::AddAnimatedFigure(model.get());
        torso = f.Torso;
        arm = f.Arm;
        leg = f.Leg;
        hip = f.Hip;
        knee = f.Knee;
    }
    // The drawn figure at a frame of "walk".
    std::map<std::int32_t, std::vector<testing::TDrawnVertex>> At(std::int32_t frame) {
        model->CurrentFrame = -1;
        GoToAnimationFrame(model.get(), 0, frame);
        return testing::DrawnVertices(model.get());
    }
    // On a new figure posed at frame 0, the edit is made; then at each key
    // (frames 0 and 4) the figure is the one before as ExpectEditedFigure
    // says.
    void ExpectEditKeepsTheFigure(const std::function<bool()>& edit, const TVectorMap& point,
                                  const TVectorMap& normal) {
        Build();
        const auto before0 = At(0), before4 = At(4);
        // Frame 4 differs from the rest pose: the keys move the knee and
        // bend the leg.
        // (The leg's last vertex, 4, is one the knee carries.)
        for (const auto& [e, vertex] : {std::pair{knee, std::size_t{0}}, std::pair{leg, std::size_t{4}}})
            ASSERT_GT(VectorLength(SubtractVectors(before0.at(e->ElementId).at(vertex).Position,
                                                   before4.at(e->ElementId).at(vertex).Position)),
                      0.05f);
        StartAnimation(model.get(), 0);
        ASSERT_TRUE(edit());
        for (std::int32_t frame : {0, 4}) {
            SCOPED_TRACE(frame);
            ExpectEditedFigure(frame == 0 ? before0 : before4, At(frame), point, normal, *torso);
        }
    }

    // The drawn figure the keys of "walk" give at a frame: every element at
    // its key there, or on the straight line between its keys around it.
    std::map<std::int32_t, std::vector<testing::TDrawnVertex>> Keyed(std::int32_t frame) {
        StartAnimation(model.get(), 0);
        for (const auto& e : *model->Elements) {
            const TAnimationKey* before = nullptr;
            const TAnimationKey* after = nullptr;
            for (const TAnimationKey& k : model->Animations[0].Keys)
                if (k.ElementId == e->ElementId && k.Frame <= frame) before = &k;
                else if (k.ElementId == e->ElementId && !after) after = &k;
            if (!before) continue;
            const float t = after ? static_cast<float>(frame - before->Frame) / static_cast<float>(after->Frame - before->Frame) : 0;
            auto line = [t](const TVector3& a, const TVector3& b) { return VectorAdd(a, ScaleVector(SubtractVectors(b, a), t)); };
            e->Position = after ? line(before->Translation, after->Translation) : before->Translation;
            e->Rotation = after ? line(before->Rotation, after->Rotation) : before->Rotation;
        }
        ApplyModifiers(model.get(), kModAnimationFrame);
        return testing::DrawnVertices(model.get());
    }

    TElementRecord* torso = nullptr;
    TElementRecord* arm = nullptr;
    TElementRecord* leg = nullptr;
    TElementRecord* hip = nullptr;
    TElementRecord* knee = nullptr;
};

TEST_F(AnimatedFigure, ScaleAndFlipGiveTheSameFigureScaledAtEveryFrame) {
    struct Case {
        const char* what;
        TVector3 f;
    };
    for (const Case& c : {Case{"scale 2", {2, 2, 2}}, Case{"scale 0.5", {0.5f, 0.5f, 0.5f}},
                          Case{"half turn about y (flip horizontally)", {-1, 1, -1}},
                          Case{"mirror in y (flip vertically)", {1, -1, 1}}, Case{"point mirror", {-3, -3, -3}}}) {
        SCOPED_TRACE(c.what);
        auto scaledBy = [](const TVector3& f) {
            return [f](const TVector3& v) { return TVector3{v.x * f.x, v.y * f.y, v.z * f.z}; };
        };
        // Normals go by the inverse transpose of the scale.
        ExpectEditKeepsTheFigure([&] { return ScaleModel(model.get(), c.f.x, c.f.y, c.f.z); }, scaledBy(c.f),
                                 scaledBy({1 / c.f.x, 1 / c.f.y, 1 / c.f.z}));
    }
}

TVectorMap TurnedBy(const TMatrix3& q) {
    return [q](const TVector3& v) {
        TVector3 out = v;
        TransformPoint(q, out);
        return out;
    };
}

TEST_F(AnimatedFigure, TurnCentreAndCentrePivotKeepTheFigureAtEveryKey) {
    // Rotate Z+ Up brings +z up.
    ExpectNear(TurnedBy(ZUpTurn())({0, 0, 1}), {0, 1, 0});
    ExpectNear(TurnedBy(ZUpTurn())({0, 1, 0}), {0, 0, -1});
    const TMatrix3 oblique = MultiplyMatrix3(RotationZ(0.5f), RotationX(0.7f));
    const TVectorMap same = [](const TVector3& v) { return v; };
    TVector3 centre;
    const TVectorMap centred = [&centre](const TVector3& v) { return SubtractVectors(v, centre); };
    // Centre Pivot of the elements; their pivots then sit in the middle of
    // their vertices.
    auto pivots = [this](std::vector<TElementRecord*> elements) {
        std::vector<int> indices;
        for (const TElementRecord* e : elements) indices.push_back(e->ListIndex);
        const bool made = CentreElementPivots(model.get(), indices);
        for (const TElementRecord* e : elements) ExpectNear(GetElementCentre(e), {0, 0, 0});
        return made;
    };
    struct Case {
        const char* what;
        std::function<bool()> run;
        TVectorMap point, normal;
    };
    const Case cases[] = {
        {"Rotate Z+ Up", [this] { return TurnModel(model.get(), ZUpTurn()); }, TurnedBy(ZUpTurn()),
         TurnedBy(ZUpTurn())},
        {"a turn about an oblique axis", [&] { return TurnModel(model.get(), oblique); }, TurnedBy(oblique),
         TurnedBy(oblique)},
        {"Centre",
         [&] {
             ComputeModelBounds(model.get());
             centre = ScaleVector(VectorAdd(model->BoundsMin, model->BoundsMax), 0.5f);
             const bool made = CentreModel(model.get());
             // The box (which holds the origin before and after) now has
             // its centre there.
             ExpectNear(VectorAdd(model->BoundsMin, model->BoundsMax), {0, 0, 0});
             return made;
         },
         centred, same},
        {"Centre Pivot of the turned torso, the arm hanging from it", [&] { return pivots({torso}); }, same, same},
        {"Centre Pivot of the turned arm", [&] { return pivots({arm}); }, same, same},
        {"Centre Pivot of the skinned leg", [&] { return pivots({leg}); }, same, same},
        {"Centre Pivot of the torso and the arm", [&] { return pivots({torso, arm}); }, same, same},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectEditKeepsTheFigure(c.run, c.point, c.normal);
    }
}

TEST_F(ModelTest, TurnModelKeepsTheWayRoundBetweenKeys) {
    // An element turned about z from one key to the next; Rotate Z+ Up makes
    // that a turn about y, which stepping between the keys must still make
    // the same way round (the long way, the short way across a half turn,
    // through a quarter turn about y).
    struct Case {
        const char* what;
        float from, middle, to;
    };
    for (const Case& c : {Case{"the long way", 170, 0, -170}, Case{"across a half turn", 170, 180, 190},
                          Case{"through a quarter turn about y", 80, 90, 100}}) {
        SCOPED_TRACE(c.what);
        model.reset(NewModel());
        TElementRecord* e = AddMesh(model.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0.5f}}, {0, 1, 0});
        NewAnimation(model.get(), "swing");
        for (const auto& [frame, angle] : {std::pair{0, c.from}, std::pair{4, c.middle}, std::pair{8, c.to}}) {
            e->Rotation = {0, 0, angle};
            SetAnimationKey(model.get(), 0, frame, 0);
        }
        auto at = [this](std::int32_t frame) {
            model->CurrentFrame = -1;
            GoToAnimationFrame(model.get(), 0, frame);
            return testing::DrawnVertices(model.get());
        };
        std::vector<TDrawnFigure> before;
        for (std::int32_t frame = 0; frame < 8; ++frame) before.push_back(at(frame));
        StartAnimation(model.get(), 0);
        ASSERT_TRUE(TurnModel(model.get(), ZUpTurn()));
        for (std::int32_t frame = 0; frame < 8; ++frame) {
            SCOPED_TRACE(frame);
            const TDrawnFigure after = at(frame);
            for (std::size_t i = 0; i < 3; ++i)
                ExpectNear(after.at(e->ElementId)[i].Position,
                           TurnedBy(ZUpTurn())(before[static_cast<std::size_t>(frame)].at(e->ElementId)[i].Position),
                           1e-4f);
        }
    }
}

TEST_F(AnimatedFigure, TurnModelRefusesWhatIsNoTurn) {
    const std::vector<std::uint8_t> before = BuildModelFileImage(model.get());
    // A mirror (y and z swapped), a scale, and no matrix at all.
    for (const TMatrix3& m : {TMatrix3{{1, 0, 0, 0, 0, 1, 0, 1, 0}}, TMatrix3{{2, 0, 0, 0, 2, 0, 0, 0, 2}}, TMatrix3{}})
        EXPECT_FALSE(TurnModel(model.get(), m));
    EXPECT_EQ(BuildModelFileImage(model.get()), before);
    EXPECT_FALSE(TurnModel(nullptr, ZUpTurn()));
    EXPECT_FALSE(CentreModel(nullptr));
    EXPECT_FALSE(CentreElementPivots(nullptr, std::vector<int>{0}));
}

TEST_F(AnimatedFigure, AScaleThatWouldLeaveTheFloatRangeChangesNothing) {
    // Each case puts one value of the figure where a scale by 10 (by 2 for
    // the places) takes it past the largest float.
    struct Case {
        const char* what;
        float factor;
        std::function<void()> prepare;
    };
    auto skinBone = [this] { return static_cast<TSkinModifierObject*>(leg->Modifiers->Get(0))->Bones.Get(0); };
    const Case cases[] = {
        {"an element's position", 10, [this] { hip->Position = {1e38f, 0, 0}; }},
        {"a child's place in the model", 2,
         [this] {
             hip->Position = {1e38f, 0, 0};
             knee->Position = {1e38f, 0, 0};
         }},
        {"a vertex", 10, [this] { arm->Front()[1].BasePosition = {0, 0, -1e38f}; }},
        {"a key's translation", 10, [this] { model->Animations[0].Keys.back().Translation.y = 1e38f; }},
        {"a skin's rest position", 10, [&] { skinBone()->RestPosition = {0, 1e38f, 0}; }},
        {"a bone's envelope", 10, [&] { skinBone()->Radius2 = 1e38f; }},
        {"a UVW map's size", 10,
         [this] { static_cast<TUVWModifierObject*>(torso->Modifiers->Add(torso, kModifierUVW))->SizeZ = 1e38f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Build();
        c.prepare();
        // At a frame between the keys, so the playing state counts too.
        GoToAnimationFrame(model.get(), 0, 2);
        const std::vector<std::uint8_t> before = BuildModelFileImage(model.get());
        const float x = knee->Position.x;
        EXPECT_FALSE(ScaleModel(model.get(), c.factor, c.factor, c.factor));
        EXPECT_EQ(BuildModelFileImage(model.get()), before);
        EXPECT_EQ(knee->Position.x, x);
    }
    // A scale that fits is made, and the same again is refused.
    Build();
    ASSERT_TRUE(ScaleModel(model.get(), 1e38f, 1e38f, 1e38f));
    const std::vector<std::uint8_t> scaled = BuildModelFileImage(model.get());
    EXPECT_FALSE(ScaleModel(model.get(), 1e38f, 1e38f, 1e38f));
    EXPECT_EQ(BuildModelFileImage(model.get()), scaled);
}

TEST_F(AnimatedFigure, DeleteKeepsEveryOtherElementWhereItIsDrawnAtEveryKey) {
    TElementRecord* hand = nullptr;
    struct Case {
        const char* what;
        std::function<std::vector<TElementRecord*>()> deleted;
        std::function<void()> prepare;
    };
    // Keys at frame 4 taken away from one element.
    auto unkey = [this](TElementRecord* e) {
        std::erase_if(model->Animations[0].Keys,
                      [e](const TAnimationKey& k) { return k.ElementId == e->ElementId && k.Frame == 4; });
    };
    const Case cases[] = {
        {"the turned torso the arm hangs from", [this] { return std::vector{torso}; }, [] {}},
        {"the torso, the arm without a key at 4", [this] { return std::vector{torso}; }, [&] { unkey(arm); }},
        {"the torso without a key at 4", [this] { return std::vector{torso}; }, [&] { unkey(torso); }},
        // A skin turns its vertices by each bone's own turn alone, and keeps
        // no turn at rest: a re-hung bone whose old parent turned takes that
        // turn into its own, which the skin cannot tell from a turn of the
        // bone. So the hip stands unturned here.
        {"the hip the skin's knee bone hangs from", [this] { return std::vector{hip}; }, [&] { unkey(hip); }},
        {"the arm, which hangs from the torso", [this] { return std::vector{arm}; }, [] {}},
        {"the torso and the arm", [this] { return std::vector{torso, arm}; }, [] {}},
        {"the torso and the hand below the arm", [&] { return std::vector{torso, hand}; }, [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Build();
        // A hand that hangs turned from the arm.
        hand = testing::AddMesh(model.get(), {{0, 0, 0}, {0.1f, 0, 0}, {0, 0.1f, 0}}, {0.5f, 0, 0});
        hand->Rotation = {0, 0, -40};
        ASSERT_TRUE(LinkElement(arm, hand));
        // An ankle bone below the knee that carries the foot of the skin, so
        // that the knee turns and moves it.
        TElementRecord* ankle = testing::AddBone(model.get(), {0, -0.2f, 0});
        ASSERT_TRUE(LinkElement(knee, ankle));
        auto* skin = static_cast<TSkinModifierObject*>(leg->Modifiers->Get(0));
        skin->Bones.Add(std::make_unique<TVN3D_Bone>(ankle))->Influences.push_back({4, 1});
        for (int b = 0; b < skin->Bones.Count(); ++b) skin->Bones.Get(b)->MarkForRebuild();
        c.prepare();
        std::vector<std::int32_t> gone;
        std::vector<int> indices;
        for (TElementRecord* e : c.deleted()) {
            gone.push_back(e->ElementId);
            indices.push_back(e->ListIndex);
        }
        std::map<std::int32_t, std::map<std::int32_t, std::vector<testing::TDrawnVertex>>> stepped, keyed;
        for (std::int32_t frame : {0, 4, 8}) {
            stepped[frame] = At(frame);
            keyed[frame] = Keyed(frame);
        }
        // Deleted as the editor does: from the last in the list to the first,
        // while the animation stands at a frame between the keys.
        GoToAnimationFrame(model.get(), 0, 2);
        const auto now = testing::DrawnVertices(model.get());
        std::sort(indices.rbegin(), indices.rend());
        for (int index : indices) DeleteElement(model.get(), index);

        std::set<std::int32_t> left;
        for (const auto& e : *model->Elements) left.insert(e->ElementId);
        EXPECT_EQ(testing::DrawnElementIds(model.get()), left) << "an element is no longer drawn";
        auto expectSame = [&](const auto& before, const auto& after) {
            for (const auto& [id, vertices] : before) {
                if (std::find(gone.begin(), gone.end(), id) != gone.end()) continue;
                ASSERT_EQ(after.at(id).size(), vertices.size());
                for (std::size_t i = 0; i < vertices.size(); ++i) {
                    SCOPED_TRACE(::testing::Message() << "vertex " << i << " of element " << id);
                    ExpectNear(after.at(id)[i].Position, vertices[i].Position, 1e-5f);
                }
            }
        };
        {
            SCOPED_TRACE("where it stood");
            expectSame(now, testing::DrawnVertices(model.get()));
        }
        for (std::int32_t frame : {0, 4, 8}) {
            SCOPED_TRACE(::testing::Message() << "frame " << frame);
            expectSame(keyed[frame], Keyed(frame));
            // Stepping reaches the keys at frames 0 and 4 (at 8 it shows the
            // pose one frame before).
            if (frame != 8) expectSame(stepped[frame], At(frame));
        }
    }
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

TEST_F(Structure, ALinkKeepsTheChildsPlaceOrIsRefusedWhenNoFloatHoldsIt) {
    // Root -3e38, child +3e38 below it (in the model at 0), grandchild
    // +3e38 below that (at 3e38), and two loose elements at 0 and +3e38.
    Make(5);
    ASSERT_TRUE(LinkElement(E(0), E(1)));
    ASSERT_TRUE(LinkElement(E(1), E(2)));
    E(0)->Position = {-3e38f, 0, 0};
    E(1)->Position = {3e38f, 0, 0};
    E(2)->Position = {3e38f, 0, 0};
    E(3)->Position = {0, 0, 0};
    E(4)->Position = {3e38f, 0, 0};
    struct Case {
        const char* name;
        int parent, child;
        // The child's position under the parent; none when refused.
        std::optional<float> position;
    };
    for (const Case& c : {Case{"+3e38 below -3e38", 0, 4, std::nullopt},
                          {"the grandchild, at 3e38, below the root", 0, 2, std::nullopt},
                          {"the grandchild below the loose element at 0", 3, 2, 3e38f},
                          {"+3e38 below the child at 0", 1, 4, 3e38f}}) {
        SCOPED_TRACE(c.name);
        TElementRecord* const child = E(c.child);
        TElementRecord* const parentBefore = child->Parent;
        const TVector3 positionBefore = child->Position;
        const TVector3 placeBefore = GetElementModelPosition(child);
        const std::vector<TElementRecord*> chainBefore = Children(E(c.parent));
        ASSERT_EQ(LinkElement(E(c.parent), child), c.position.has_value());
        if (c.position) {
            EXPECT_EQ(child->Parent, E(c.parent));
            EXPECT_EQ(child->Position.x, *c.position);
        } else {
            EXPECT_EQ(child->Parent, parentBefore);
            EXPECT_EQ(child->Position.x, positionBefore.x);
            EXPECT_EQ(Children(E(c.parent)), chainBefore);
        }
        EXPECT_EQ(GetElementModelPosition(child).x, placeBefore.x);
    }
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

TEST_F(Structure, DeleteRenumbersAndHangsTheChildrenInTheElementsPlace) {
    Make(6);
    // 0 -> (1, 2, 3), 2 -> (4, 5).
    for (int i = 1; i < 4; ++i) ASSERT_TRUE(LinkElement(E(0), E(i)));
    for (int i = 4; i < 6; ++i) ASSERT_TRUE(LinkElement(E(2), E(i)));
    TElementRecord* root = E(0);
    TElementRecord* first = E(1);
    TElementRecord* third = E(3);
    TElementRecord* a = E(4);
    TElementRecord* b = E(5);
    const std::int32_t deletedId = E(2)->ElementId;
    DeleteElement(model.get(), 2);
    ASSERT_EQ(model->Elements->Count(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(E(i)->ListIndex, i);
    EXPECT_EQ(IndexOfElementId(model.get(), deletedId), -1);
    // The siblings stay; the children hang where it hung, in their order.
    EXPECT_EQ(Children(root), (std::vector<TElementRecord*>{first, a, b, third}));
    for (TElementRecord* e : {first, a, b, third}) {
        EXPECT_EQ(e->HasParent, 1);
        EXPECT_EQ(e->Parent, root);
        EXPECT_EQ(e->ParentId, root->ElementId);
    }
    EXPECT_EQ(first->NextSiblingId, a->ElementId);
    EXPECT_EQ(b->NextSiblingId, third->ElementId);
    // Their places in the model stay.
    ExpectNear(GetElementModelPosition(a), {4, 0, 0});
    ExpectNear(GetElementModelPosition(third), {3, 0, 0});

    // The children of a top-level element become top-level elements.
    DeleteElement(model.get(), 0);
    for (TElementRecord* e : {first, a, b, third}) {
        EXPECT_EQ(e->HasParent, 0);
        EXPECT_EQ(e->Parent, nullptr);
        EXPECT_EQ(e->ParentId, 0);
        EXPECT_EQ(e->NextSibling, nullptr);
        ExpectNear(GetElementModelPosition(e), {static_cast<float>(e == first ? 1 : e == a ? 4 : e == b ? 5 : 3), 0, 0});
    }
    DeleteElement(model.get(), 4);
    DeleteElement(model.get(), -1);
    DeleteElement(nullptr, 0);
    EXPECT_EQ(model->Elements->Count(), 4);
}

// ---------------------------------------------------------------------------
// Breaking elements
// ---------------------------------------------------------------------------

// A model whose "Shell" is two triangles apart, textured, flagged, turned
// and placed under "Root", with a child "Tip", a UVW map, a skin whose
// "Bone" holds the second triangle, and keys of "move" at frames 0 and 4
// (and 8 for the bone, so frame 4 is stepped onto).
class BreakTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        Build(model.get());
    }
    void Build(TModelRecord* m) {
        TElementRecord* root = AddMesh(m, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {1, 0, 0});
        SetElementName(root, u"Root");
        TElementRecord* shell =
            AddMesh(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}}, {0, 2, 0});
        SetElementName(shell, u"Shell");
        shell->Texture = stone;
        shell->TextureOffset = {0.5f, 0.25f, 0};
        shell->Flags = kElementCullBack | kElementAlphaTest;
        shell->AlphaRef = 0.5f;
        shell->Rotation = {0, 0, 45};
        ASSERT_TRUE(LinkElement(root, shell));
        TElementRecord* tip = AddMesh(m, {{0, 0, 0}, {0, 0.5f, 0}, {0.5f, 0, 0}}, {0, 1, 0});
        SetElementName(tip, u"Tip");
        ASSERT_TRUE(LinkElement(shell, tip));
        TElementRecord* bone = testing::AddBone(m, {5, 0, 0});
        SetElementName(bone, u"Bone");
        shell->Modifiers->Add(shell, kModifierUVW);
        auto* skin = static_cast<TSkinModifierObject*>(shell->Modifiers->Add(shell, kModifierSkin));
        TVN3D_Bone* held = skin->Bones.Add(std::make_unique<TVN3D_Bone>(bone));
        for (std::int32_t v = 3; v < 6; ++v) held->Influences.push_back({v, 1});
        ApplyModifiers(m, kModAfterLoad);
        NewAnimation(m, "move");
        shell->Position = {1, 2, 3};
        bone->Position = {5, 2, 0};
        SetAnimationKey(m, 0, 4, shell->ListIndex);
        SetAnimationKey(m, 0, 4, bone->ListIndex);
        bone->Position = {5, 0, 0};
        SetAnimationKey(m, 0, 8, bone->ListIndex);
        m->CurrentAnimation = 0;
        StartAnimation(m, 0);
    }
    TElementRecord* Named(TModelRecord* m, const std::u16string& name) { return FindElementByName(m, name); }
    // Every drawn triangle of the model at a frame, as sorted corner lists.
    static std::multiset<std::vector<float>> DrawnTriangles(TModelRecord* m, std::int32_t frame) {
        m->CurrentFrame = -1;
        GoToAnimationFrame(m, 0, frame);
        const auto drawn = testing::DrawnVertices(m);
        std::multiset<std::vector<float>> out;
        for (const auto& e : *m->Elements)
            for (const TFaceRecord& f : e->Faces) {
                std::vector<float> corners;
                for (std::int32_t i : f.Index) {
                    const TVector3& p = drawn.at(e->ElementId).at(static_cast<std::size_t>(i)).Position;
                    // Rounded, so sums in another order compare equal.
                    for (float c : {p.x, p.y, p.z}) corners.push_back(std::round(c * 1e4f) / 1e4f);
                }
                out.insert(corners);
            }
        return out;
    }

    testing::TTestTextureTable table;
    TTextureClass* stone = table.AddTexture(2, 2, u"Stone");
};

TEST_F(BreakTest, AnElementOfApartPiecesBecomesOneElementPerPiece) {
    TModelRecord* m = model.get();
    TElementRecord* shell = Named(m, u"Shell");
    const std::int32_t shellId = shell->ElementId;
    const auto drawnBefore = DrawnTriangles(m, 0);
    TModelPtr untouched{NewModel()};
    Build(untouched.get());
    StartAnimation(m, 0);

    const int listed[] = {shell->ListIndex, 99};
    EXPECT_EQ(BreakElements(m, listed, 0.05f), 1);
    ASSERT_EQ(m->Elements->Count(), 5);
    TElementRecord* first = Named(m, u"Shell01");
    TElementRecord* second = Named(m, u"Shell02");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The first piece is the element itself: its id, its child.
    EXPECT_EQ(first->ElementId, shellId);
    EXPECT_EQ(first->FirstChild, Named(m, u"Tip"));
    for (TElementRecord* piece : {first, second}) {
        EXPECT_EQ(piece->VertexCount(), 3);
        EXPECT_EQ(piece->FaceCount(), 1);
        EXPECT_EQ(piece->Texture, stone);
        ExpectNear(piece->TextureOffset, {0.5f, 0.25f, 0});
        EXPECT_EQ(piece->Flags, kElementCullBack | kElementAlphaTest);
        EXPECT_FLOAT_EQ(piece->AlphaRef, 0.5f);
        // Its place under the root (the shell was linked at (0, 2, 0)).
        ExpectNear(piece->Position, {-1, 2, 0});
        ExpectNear(piece->Rotation, {0, 0, 45});
        EXPECT_EQ(piece->Parent, Named(m, u"Root"));
        ASSERT_EQ(piece->Modifiers->Count(), 2);
        EXPECT_EQ(piece->Modifiers->Get(0)->TypeId, kModifierUVW);
        std::vector<std::int32_t> keyFrames;
        for (const TAnimationKey& k : m->Animations[0].Keys)
            if (k.ElementId == piece->ElementId) keyFrames.push_back(k.Frame);
        EXPECT_EQ(keyFrames, (std::vector<std::int32_t>{0, 4}));
    }
    // The second triangle went with its vertices and the influences on them.
    ExpectNear(second->Front()[0].BasePosition, {5, 0, 0});
    auto* skin = static_cast<TSkinModifierObject*>(second->Modifiers->Get(1));
    ASSERT_EQ(skin->BoneCount(), 1);
    ASSERT_EQ(skin->Bones.Get(0)->Influences.size(), 3u);
    EXPECT_EQ(skin->Bones.Get(0)->Influences[2].VertexIndex, 2);
    EXPECT_TRUE(static_cast<TSkinModifierObject*>(first->Modifiers->Get(1))->Bones.Get(0)->Influences.empty());

    // Every face and point is still drawn where it was, at rest and at the
    // frame whose keys move the shell and bend the second triangle.
    EXPECT_EQ(DrawnTriangles(m, 0), drawnBefore);
    EXPECT_EQ(DrawnTriangles(m, 4), DrawnTriangles(untouched.get(), 4));
    EXPECT_NE(DrawnTriangles(m, 4), drawnBefore);
}

TEST_F(BreakTest, ThePiecesOfAnElementPlayingTheAnimationGoOnWithIt) {
    TModelRecord* m = model.get();
    TModelPtr untouched{NewModel()};
    Build(untouched.get());
    for (TModelRecord* each : {m, untouched.get()})
        for (int i = 0; i < 2; ++i) StepAnimation(each, 0);
    const int listed[] = {Named(m, u"Shell")->ListIndex};
    ASSERT_EQ(BreakElements(m, listed, 0), 1);
    for (TModelRecord* each : {m, untouched.get()})
        for (int i = 0; i < 2; ++i) StepAnimation(each, 0);
    ExpectNear(Named(m, u"Shell02")->Position, Named(untouched.get(), u"Shell")->Position);
    ExpectNear(Named(m, u"Shell01")->Position, Named(untouched.get(), u"Shell")->Position);
}

TEST_F(ModelTest, AnElementOfOnePieceStaysAsItWas) {
    // Two triangles sharing an edge, and a bone (a vertex and no face).
    TElementRecord* plate = AddMesh(model.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    SetElementName(plate, u"Plate");
    TElementRecord* bone = testing::AddBone(model.get(), {1, 1, 1});
    const int listed[] = {0, 1};
    EXPECT_EQ(BreakElements(model.get(), listed, 0.05f), 0);
    ASSERT_EQ(model->Elements->Count(), 2);
    EXPECT_EQ(GetElementName(plate), u"Plate");
    EXPECT_EQ(plate->VertexCount(), 4);
    EXPECT_EQ(plate->FaceCount(), 2);
    EXPECT_EQ(bone->VertexCount(), 1);
    EXPECT_EQ(BreakElements(nullptr, listed, 0), 0);
}

TEST_F(ModelTest, VerticesWithinTheWeldThresholdJoinPieces) {
    struct Case {
        const char* what;
        float gap, threshold;
        int added;
    };
    for (const Case& c : {Case{"a gap inside the threshold", 0.01f, 0.05f, 0},
                          Case{"a gap as wide as the threshold", 0.25f, 0.25f, 0},
                          Case{"a gap wider than the threshold", 0.01f, 0.001f, 1},
                          Case{"no threshold", 0.01f, 0, 1}, Case{"a negative threshold", 0.01f, -1, 1},
                          Case{"coincident corners, no threshold", 0, 0, 0},
                          Case{"coincident corners, a negative threshold", 0, -1, 0}}) {
        SCOPED_TRACE(c.what);
        model.reset(NewModel());
        // Two triangles whose nearest corners lie gap apart along x, each
        // its own vertices (SetElementVertices would merge coincident ones).
        TElementRecord* e = AddMesh(model.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        const float x = 1 + c.gap;
        for (const TVector3& p : {TVector3{x, 0, 0}, TVector3{x + 1, 0, 0}, TVector3{x, 1, 0}})
            for (std::vector<TVertexRecord>& buffer : e->Buffers) buffer.push_back(testing::V(p.x, p.y, p.z));
        e->Faces.push_back({{3, 4, 5}, -1});
        const int listed[] = {0};
        EXPECT_EQ(BreakElements(model.get(), listed, c.threshold), c.added);
        int vertices = 0, faces = 0;
        for (const auto& each : *model->Elements) {
            vertices += each->VertexCount();
            faces += each->FaceCount();
        }
        EXPECT_EQ(vertices, 6);
        EXPECT_EQ(faces, 2);
    }
}

TEST_F(ModelTest, FacesNamingNoVertexAndLooseVerticesStayWithTheFirstPiece) {
    TElementRecord* e = AddMesh(model.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}});
    for (std::vector<TVertexRecord>& buffer : e->Buffers) buffer.push_back(testing::V(9, 9, 9));
    e->Faces.push_back({{-1, 40, -1}, -1});
    const int listed[] = {0};
    ASSERT_EQ(BreakElements(model.get(), listed, 0.05f), 1);
    EXPECT_EQ(e->VertexCount(), 4);
    ASSERT_EQ(e->FaceCount(), 2);
    for (std::int32_t i : e->Faces[1].Index) EXPECT_EQ(i, -1);
    EXPECT_EQ(model->Elements->Get(1)->VertexCount(), 3);
    WeldElements();
}

TEST_F(ModelTest, AnElementOfManyPiecesBreaksIntoNumberedPiecesInTheirOrder) {
    constexpr int kPieces = 1500;
    std::vector<TVertexRecord> triangles;
    for (int i = 0; i < kPieces; ++i) {
        const float x = 2.0f * static_cast<float>(i);
        for (const TVector3& p : {TVector3{x, 0, 0}, TVector3{x + 1, 0, 0}, TVector3{x, 1, 0}})
            triangles.push_back(testing::V(p.x, p.y, p.z));
    }
    TElementRecord* parent = AddMesh(model.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    TElementRecord* shards = NewElement(model.get(), triangles);
    SetElementName(shards, u"Shard");
    ASSERT_TRUE(LinkElement(parent, shards));
    const int listed[] = {shards->ListIndex};
    ASSERT_EQ(BreakElements(model.get(), listed, 0.05f), kPieces - 1);
    // Shard01 (the element itself) to Shard1500, one after the other in the
    // list and in the parent's chain, each with its own triangle.
    TElementRecord* child = parent->FirstChild;
    for (int i = 0; i < kPieces; ++i) {
        TElementRecord* piece = model->Elements->Get(1 + i);
        ASSERT_EQ(child, piece) << i;
        const std::string number = std::to_string(i + 1);
        EXPECT_EQ(platform::Utf16ToUtf8(GetElementName(piece)), "Shard" + std::string(i < 9 ? "0" : "") + number);
        ASSERT_EQ(piece->VertexCount(), 3);
        ASSERT_EQ(piece->FaceCount(), 1);
        ExpectNear(piece->Front()[0].BasePosition, {2.0f * static_cast<float>(i), 0, 0});
        child = child->NextSibling;
    }
    EXPECT_EQ(child, nullptr);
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

// Naming in one pass gives every element the name MakeUniqueElementName
// gives it at its turn, the elements named before it counting with their
// new names and the ones after it with what they show now.
TEST_F(ModelTest, SetUniqueElementNamesNamesAsOneAtATime) {
    struct Case {
        const char* what;
        std::vector<std::u16string> names;  // "" for an unnamed element
        std::u16string base;
        std::vector<int> named;  // list indices, in naming order
    };
    auto from = [](int first, int end) {
        std::vector<int> out;
        for (int i = first; i < end; ++i) out.push_back(i);
        return out;
    };
    std::vector<std::u16string> unnamed(130);
    const std::vector<Case> cases = {
        {"numbered names in any case",
         {u"Bone01", u"bone02", u"BONE04", u"xbone0512", u"Bone1", u"", u"", u"", u"", u""},
         u"Bone",
         from(5, 10)},
        {"numbers inside longer ones", {u"Bone011", u"Bone1234", u"Bone0", u"", u""}, u"Bone", from(3, 5)},
        // "Element 101" to "Element 129" are taken until those elements are
        // named, so later ones get lower numbers than earlier ones.
        {"numbers taken by unnamed elements until they are named", unnamed, u"Element 1", from(100, 130)},
        {"the named elements' own names", {u"Shard", u"Shard03", u"Shard01", u"", u""}, u"Shard", from(0, 5)},
        {"a base of digits", {u"1123", u"105", u"1", u"", u"", u""}, u"1", from(2, 6)},
        {"no base", {u"07", u"x12y", u"", u""}, u"", {2, 3, 0}},
        {"an element listed twice", {u"Ring", u"", u""}, u"Ring", {1, 2, 1}},
        // The names text runs "b", CR LF, "01": "b\r\n01" occurs in it.
        {"a base with a line break", {u"b", u"01", u""}, u"b\r\n", {2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TModelPtr oneByOne{NewModel()}, inOnePass{NewModel()};
        for (TModelRecord* m : {oneByOne.get(), inOnePass.get()})
            for (const std::u16string& name : c.names) {
                TElementRecord* e = NewElement(m, {});
                if (!name.empty()) SetElementName(e, name);
            }
        std::vector<TElementRecord*> elements;
        for (int i : c.named) {
            TElementRecord* e = oneByOne->Elements->Get(i);
            SetElementName(e, MakeUniqueElementName(oneByOne.get(), c.base));
            elements.push_back(inOnePass->Elements->Get(i));
        }
        SetUniqueElementNames(inOnePass.get(), c.base, elements);
        EXPECT_EQ(platform::Utf16ToUtf8(GetElementNamesText(inOnePass.get())),
                  platform::Utf16ToUtf8(GetElementNamesText(oneByOne.get())));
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
