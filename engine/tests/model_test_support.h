#pragma once
// Small models built in the tests: vertices, meshes and bones.

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <set>
#include <vector>

#include "engine/model_records.h"
#include "engine/textures.h"

namespace vn3d::testing {

// The engine start-up steps that need no GL: sine and cosine tables,
// modifier-list factory, clipboard format, default texture table.
void InitEngineCore();

// A texture table of the test's own, current while it lives (made after
// the engine's start-up, which makes its default table current once).
class TTestTextureTable : public TTextureTable {
public:
    TTestTextureTable();
    ~TTestTextureTable() override;

private:
    TBaseTextureTable* saved_ = nullptr;
};

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override;

    TModelPtr model{NewModel()};
};

TVertexRecord V(float x, float y, float z);
// Triangle list vertices from positions.
std::vector<TVertexRecord> Triangles(std::initializer_list<TVector3> positions);
// A mesh element made by NewElement from the triangle positions, at the
// given position.
TElementRecord* AddMesh(TModelRecord* model, std::initializer_list<TVector3> positions, TVector3 at = {});
// A bone element (one vertex at its origin) at the given position.
TElementRecord* AddBone(TModelRecord* model, TVector3 at);

// A figure of several elements with an animation: a closed "Torso" (a
// tetrahedron, faces wound to face out) turned about y, an "Arm" below it,
// turned on every axis, and a "Leg" skinned to a "Hip" bone with a "Knee"
// bone below it (the knee's influences move with the hip). Frame 4 of
// "walk" moves the torso, turns the arm and the knee, and turns and moves
// the hip (bending the leg); frame 8 is the rest pose again. "walk" is the
// current animation, started.
struct TAnimatedFigure {
    TElementRecord* Torso = nullptr;
    TElementRecord* Arm = nullptr;
    TElementRecord* Leg = nullptr;
    TElementRecord* Hip = nullptr;
    TElementRecord* Knee = nullptr;
};
TAnimatedFigure AddAnimatedFigure(TModelRecord* model);

void ExpectNear(const TVector3& actual, const TVector3& expected, float eps = 1e-5f);

// A front-buffer vertex where drawing puts it in the model: each element
// moved by its position and turned about z, y and x, inside its parent's
// transform.
struct TDrawnVertex {
    TVector3 Position;
    TVector3 Normal;
};
// Every element's drawn vertices, by element id.
std::map<std::int32_t, std::vector<TDrawnVertex>> DrawnVertices(const TModelRecord* model);
// The ids of the elements drawing reaches: the top-level elements and
// everything in the chains below them.
std::set<std::int32_t> DrawnElementIds(const TModelRecord* model);
// The normal of a face as its winding gives it (b - a) x (c - a), of the
// drawn positions.
TVector3 DrawnFaceNormal(const std::vector<TDrawnVertex>& vertices, const TFaceRecord& face);

}  // namespace vn3d::testing
