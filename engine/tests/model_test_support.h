#pragma once
// Small models built in the tests: vertices, meshes and bones.

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "engine/model_records.h"

namespace vn3d::testing {

// The engine start-up steps that need no GL: sine and cosine tables,
// modifier-list factory, clipboard format, default texture table.
void InitEngineCore();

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

void ExpectNear(const TVector3& actual, const TVector3& expected, float eps = 1e-5f);

}  // namespace vn3d::testing
