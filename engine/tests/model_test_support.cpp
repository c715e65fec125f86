/*
 * Builds the small models the engine tests run on and works out independently where their vertices
 * end up when drawn. InitEngineCore prepares the engine's global state and is run by both the
 * ModelTest fixture and the test texture table. AddMesh and AddBone create elements, and
 * AddAnimatedFigure combines them into a linked, skinned figure with a running animation.
 * DrawnVertices follows parent chains with its own matrix code in double, so its results can be
 * compared with those of the engine.
 */
#include "engine/tests/model_test_support.h"

#include <cmath>

#include "engine/animation.h"
#include "engine/drawing_geometry.h"
#include "engine/element_clipboard.h"
#include "engine/model_editing.h"
#include "engine/modifier_skin.h"
#include "engine/modifiers.h"
#include "engine/textures.h"
#include "engine/vector_math.h"

namespace vn3d::testing {

// Runs again for each fixture test and each test texture table in the same process, so all four
// steps have to tolerate being repeated.
void InitEngineCore() {
    BuildSinCosTables();
    InstallModifierListFactory();
    RegisterElementClipboardFormat();
    InitTextureUnit();
}

void ModelTest::SetUp() { InitEngineCore(); }

TTestTextureTable::TTestTextureTable() {
    // Comes before the table is saved, so saved_ holds whatever is current once the engine is set
    // up.
    InitEngineCore();
    saved_ = CurrentTextureTable;
    CurrentTextureTable = this;
}

// Puts the earlier table back. Nested instances must therefore be destroyed in reverse order, or
// the global is left pointing to a table that is gone.
TTestTextureTable::~TTestTextureTable() { CurrentTextureTable = saved_; }

TVertexRecord V(float x, float y, float z) {
    TVertexRecord v;
    // Position and BasePosition start out equal, so the vertex counts as undeformed; the remaining
    // fields keep their defaults.
    v.Position = {x, y, z};
    v.BasePosition = {x, y, z};
    return v;
}

std::vector<TVertexRecord> Triangles(std::initializer_list<TVector3> positions) {
    std::vector<TVertexRecord> out;
    for (const TVector3& p : positions) out.push_back(V(p.x, p.y, p.z));
    return out;
}

TElementRecord* AddMesh(TModelRecord* model, std::initializer_list<TVector3> positions, TVector3 at) {
    std::vector<TVertexRecord> vertices = Triangles(positions);
    // The model's element list owns the new element. The returned pointer is only borrowed and
    // ends with the model.
    TElementRecord* e = NewElement(model, vertices);
    e->Position = at;
    return e;
}

TElementRecord* AddBone(TModelRecord* model, TVector3 at) {
    std::vector<TVertexRecord> vertices{V(0, 0, 0)};
    TElementRecord* e = NewElement(model, vertices);
    e->Kind = ekBone;
    e->Position = at;
    return e;
}

// Expects a model without animations, because the keys below are written to animation index 0.
// Links are checked with EXPECT, since ASSERT cannot be used in a function that returns a value.
TAnimatedFigure AddAnimatedFigure(TModelRecord* m) {
    TAnimatedFigure f;
    f.Torso = AddMesh(m, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0},  {0, 0, 0}, {0, 0, 1}, {0, 1, 0},
                          {0, 0, 0}, {1, 0, 0}, {0, 0, 1},  {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                      {0, 1, 0});
    SetElementName(f.Torso, u"Torso");
    f.Torso->Rotation = {0, 30, 0};
    SmoothNormals(f.Torso);
    f.Arm = AddMesh(m, {{0, 0, 0}, {0.5f, 0, 0}, {0, -0.5f, 0.25f}}, {0.5f, 0.25f, 0});
    SetElementName(f.Arm, u"Arm");
    f.Arm->Rotation = {10, 20, 30};
    EXPECT_TRUE(LinkElement(f.Torso, f.Arm));
    f.Leg = AddMesh(m, {{0, 0.5f, 0}, {0.1f, 0.25f, 0}, {0, 0.25f, 0.1f}, {0.1f, 0, 0}, {0, 0, 0.1f}, {0, 0.25f, 0.1f}});
    SetElementName(f.Leg, u"Leg");
    f.Hip = AddBone(m, {0, 0.5f, 0});
    SetElementName(f.Hip, u"Hip");
    f.Knee = AddBone(m, {0, 0.25f, 0});
    SetElementName(f.Knee, u"Knee");
    EXPECT_TRUE(LinkElement(f.Hip, f.Knee));
    auto* skin = static_cast<TSkinModifierObject*>(f.Leg->Modifiers->Add(f.Leg, kModifierSkin));
    TVN3D_Bone* kneeBone = skin->Bones.Add(std::make_unique<TVN3D_Bone>(f.Knee));
    // Starts at 2, so of the leg's six vertices the first two get no influence from the knee and
    // the other four get one each.
    for (std::int32_t v = 2; v < f.Leg->VertexCount(); ++v) kneeBone->Influences.push_back({v, 1});
    // Runs once the influences are complete and before any pose is changed, so the skin is set up
    // on the figure as it was built.
    ApplyModifiers(m, kModAfterLoad);

    NewAnimation(m, "walk");
    f.Torso->Position = {0.25f, 1.5f, -0.5f};
    f.Arm->Rotation = {40, -20, 75};
    f.Knee->Position = {0.1f, 0.25f, 0.2f};
    f.Knee->Rotation = {20, 0, 45};
    f.Hip->Position = {0.05f, 0.5f, 0.1f};
    f.Hip->Rotation = {15, 0, 25};
    const TElementRecord* keyed[] = {f.Torso, f.Arm, f.Knee, f.Hip};
    // SetAnimationKey receives no pose, only the frame and the element's index. The pose must
    // therefore already be in the elements, which is why they are changed before each round of
    // keys. The leg has no keys of its own.
    for (const TElementRecord* e : keyed) SetAnimationKey(m, 0, 4, e->ListIndex);
    f.Torso->Position = {0, 1, 0};
    f.Arm->Rotation = {10, 20, 30};
    f.Knee->Position = {0, 0.25f, 0};
    f.Knee->Rotation = {};
    f.Hip->Position = {0, 0.5f, 0};
    f.Hip->Rotation = {};
    for (const TElementRecord* e : keyed) SetAnimationKey(m, 0, 8, e->ListIndex);
    m->CurrentAnimation = 0;
    StartAnimation(m, 0);
    return f;
}

void ExpectNear(const TVector3& actual, const TVector3& expected, float eps) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

namespace {

// A rigid transform in double: x -> R x + t.
struct TPlacement {
    double R[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double t[3] = {0, 0, 0};

    TVector3 Point(const TVector3& v) const { return Apply(v, true); }
    TVector3 Direction(const TVector3& v) const { return Apply(v, false); }
    // With move false the translation is left out, as normals turn with an element but do not
    // shift.
    TVector3 Apply(const TVector3& v, bool move) const {
        const double in[3] = {v.x, v.y, v.z};
        double out[3];
        for (int i = 0; i < 3; ++i)
            out[i] = R[i][0] * in[0] + R[i][1] * in[1] + R[i][2] * in[2] + (move ? t[i] : 0);
        return {static_cast<float>(out[0]), static_cast<float>(out[1]), static_cast<float>(out[2])};
    }
    // This placement followed, inside it, by a move to p and turns about
    // z, y and x (degrees), as glTranslate and glRotate compose.
    TPlacement Then(const TVector3& p, const TVector3& degrees) const {
        TPlacement out = *this;
        // The new origin is R p + t with the rotation as it was before the turns, because the move
        // comes first.
        const TVector3 moved = Point(p);
        out.t[0] = moved.x;
        out.t[1] = moved.y;
        out.t[2] = moved.z;
        const double k = 3.14159265358979323846 / 180;
        auto turn = [&out](int a, int b, double angle) {
            // Columns a and b of R turned by angle (a rotation about the
            // third axis, from a towards b).
            const double c = std::cos(angle), s = std::sin(angle);
            for (int i = 0; i < 3; ++i) {
                // Both old values are read before either column is written, since each result
                // needs both. For 90 degrees from column 0 to 1, the x axis (1, 0, 0) ends up at
                // (0, 1, 0).
                const double ra = out.R[i][a], rb = out.R[i][b];
                out.R[i][a] = ra * c + rb * s;
                out.R[i][b] = -ra * s + rb * c;
            }
        };
        turn(0, 1, degrees.z * k);
        // The pair is (2, 0) and not (0, 2): a positive turn about y leads from z towards x, and
        // swapping the columns would reverse it.
        turn(2, 0, degrees.y * k);
        turn(1, 2, degrees.x * k);
        return out;
    }
};

}  // namespace

std::map<std::int32_t, std::vector<TDrawnVertex>> DrawnVertices(const TModelRecord* model) {
    std::map<std::int32_t, std::vector<TDrawnVertex>> out;
    for (const auto& e : *model->Elements) {
        std::vector<const TElementRecord*> chain;
        // The size limit ends the walk even if the Parent pointers form a loop.
        for (const TElementRecord* a = e.get(); a && chain.size() <= static_cast<std::size_t>(model->Elements->Count());
             a = a->Parent)
            chain.push_back(a);
        TPlacement place;
        // The chain was collected from the element upward, so it is applied backwards, root first.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) place = place.Then((*it)->Position, (*it)->Rotation);
        // Creates the entry even for an element without vertices, so every element id appears in
        // the result.
        std::vector<TDrawnVertex>& drawn = out[e->ElementId];
        for (const TVertexRecord& v : e->Front()) drawn.push_back({place.Point(v.Position), place.Direction(v.Normal)});
    }
    return out;
}

std::set<std::int32_t> DrawnElementIds(const TModelRecord* model) {
    std::set<std::int32_t> out;
    for (const auto& e : *model->Elements) {
        // Children are reached only through a root. An element marked HasParent that no root's
        // chain leads to stays out of the set.
        if (e->HasParent) continue;
        out.insert(e->ElementId);
        for (const TElementRecord* d : CollectDescendants(e.get())) out.insert(d->ElementId);
    }
    return out;
}

TVector3 DrawnFaceNormal(const std::vector<TDrawnVertex>& vertices, const TFaceRecord& face) {
    // at() throws for an index outside the list, including -1, which the cast turns into a huge
    // number.
    const TVector3& a = vertices.at(static_cast<std::size_t>(face.Index[0])).Position;
    const TVector3& b = vertices.at(static_cast<std::size_t>(face.Index[1])).Position;
    const TVector3& c = vertices.at(static_cast<std::size_t>(face.Index[2])).Position;
    // Not normalized: the length is twice the triangle's area, zero for a degenerate face, and the
    // order of the indices decides which side it points to.
    return CrossProduct(SubtractVectors(b, a), SubtractVectors(c, a));
}

}  // namespace vn3d::testing
