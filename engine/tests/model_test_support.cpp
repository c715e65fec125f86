#include "engine/tests/model_test_support.h"

#include "engine/element_clipboard.h"
#include "engine/model_editing.h"
#include "engine/modifiers.h"
#include "engine/textures.h"
#include "engine/vector_math.h"

namespace vn3d::testing {

void InitEngineCore() {
    BuildSinCosTables();
    InstallModifierListFactory();
    RegisterElementClipboardFormat();
    InitTextureUnit();
}

void ModelTest::SetUp() { InitEngineCore(); }

TVertexRecord V(float x, float y, float z) {
    TVertexRecord v;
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

void ExpectNear(const TVector3& actual, const TVector3& expected, float eps) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

}  // namespace vn3d::testing
