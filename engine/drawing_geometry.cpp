/*
 * Makes the editor's bones, dummies and joints, recomputes or flips vertex normals, and bounds how
 * far a model's geometry extends. The insert functions share one helper that creates, textures and
 * names an element; the caller then places it and, for a bone, links it. The normal functions
 * rewrite existing vertices of mesh elements only and leave positions alone. The reach is worked
 * out from positions and kept in the model under its geometry stamp, so a change that leaves the
 * stamp as it was goes unnoticed.
 */
#include "engine/drawing_geometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/model_editing.h"
#include "engine/textures.h"
#include "engine/vector_math.h"

namespace vn3d {

namespace {

// The texture at a position of the current table; none when the table is
// missing or shorter.
TBaseTextureClass* TextureAtPosition(int position) {
    // Read once into a local, so the test and the lookup use the same table.
    TBaseTextureTable* table = CurrentTextureTable;
    return table ? table->Get(position) : nullptr;
}

// The unit normal of the face a, b, c, worked out in double: the edges of
// a face whose corners lie far apart would overflow floats.
TVector3 FaceNormal(const TVector3& a, const TVector3& b, const TVector3& c) {
    // The edges are taken as c - a and b - a, in that order, which fixes the side the normal
    // points to: a (0,0,0), b (1,0,0), c (0,1,0) gives (0,0,-1). Swapping them would turn every
    // smoothed normal round.
    const double ux = static_cast<double>(c.x) - a.x, uy = static_cast<double>(c.y) - a.y,
                 uz = static_cast<double>(c.z) - a.z;
    const double vx = static_cast<double>(b.x) - a.x, vy = static_cast<double>(b.y) - a.y,
                 vz = static_cast<double>(b.z) - a.z;
    const double x = uy * vz - uz * vy, y = uz * vx - ux * vz, z = ux * vy - uy * vx;
    // Finite float corners give edges up to about 6.8e38, and the sum of squares here stays below
    // about 3e156, well inside a double.
    const double length = std::sqrt(x * x + y * y + z * z);
    // A face with no area has no direction; the zero vector avoids a division by zero and adds
    // nothing to a sum of normals.
    if (length == 0) return {};
    return {static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length)};
}

// One bad corner rules out the whole face. With 4 vertices, 0, 1, 3 passes, while 0, 1, 4 and 0,
// 1, -1 fail.
bool FaceUsable(const TFaceRecord& f, std::size_t vertexCount) {
    for (std::int32_t index : f.Index)
        if (index < 0 || static_cast<std::size_t>(index) >= vertexCount) return false;
    return true;
}

TElementRecord* NewAuxiliaryElement(TModelRecord* model, std::span<const TVertexRecord> vertices, std::uint8_t kind,
                                    int texturePosition, const std::u16string& nameBase) {
    TElementRecord* e = NewElement(model, vertices);
    if (!e) return nullptr;
    e->Kind = kind;
    // Looked up once, in the table current at this moment; a missing table or position leaves the
    // element without a texture instead of stopping its creation.
    e->Texture = TextureAtPosition(texturePosition);
    SetElementName(e, MakeUniqueElementName(model, nameBase));
    return e;
}

// Both positions must be filled: SmoothNormals reads the base position, ModelReach the drawn one.
TVertexRecord VertexAt(const TVector3& p) {
    TVertexRecord v;
    v.Position = p;
    v.BasePosition = p;
    return v;
}

}  // namespace

std::array<TVector3, 8> DummyCorners() {
    const float h = kDummyHalfSide;
    return {{{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}, {-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h}}};
}

void FlipNormals(TElementRecord* element) {
    if (!element || element->Kind != ekMesh) return;
    std::vector<TVertexRecord>& front = element->Front();
    std::vector<TVertexRecord>& back = element->Back();
    for (std::size_t j = 0; j < front.size(); ++j) {
        // The back buffer gets the front's negated normal, not its own negated, so the two agree
        // afterwards even if they differed before.
        const TVector3 n = ScaleVector(front[j].Normal, -1);
        front[j].Normal = n;
        if (j < back.size()) back[j].Normal = n;
    }
}

void SmoothNormals(TElementRecord* element) {
    if (!element || element->Kind != ekMesh) return;
    std::vector<TVertexRecord>& front = element->Front();
    const std::size_t count = front.size();
    std::vector<TVector3> sum(count);
    std::vector<int> uses(count, 0);
    for (const TFaceRecord& f : element->Faces) {
        if (!FaceUsable(f, count)) continue;
        // Base positions are used, so the result does not depend on where the drawn positions
        // currently are.
        const TVector3& a = front[static_cast<std::size_t>(f.Index[0])].BasePosition;
        const TVector3& b = front[static_cast<std::size_t>(f.Index[1])].BasePosition;
        const TVector3& c = front[static_cast<std::size_t>(f.Index[2])].BasePosition;
        const TVector3 n = FaceNormal(a, b, c);
        for (std::int32_t index : f.Index) {
            // Unit normals are added, so a large face weighs no more than a small one.
            sum[static_cast<std::size_t>(index)] = VectorAdd(sum[static_cast<std::size_t>(index)], n);
            ++uses[static_cast<std::size_t>(index)];
        }
    }
    for (std::size_t j = 0; j < count; ++j) {
        // Skipping unused vertices keeps their old normals and avoids dividing by zero.
        if (uses[j] == 0) continue;
        const TVector3 n = Normalize(ScaleVector(sum[j], 1.0f / static_cast<float>(uses[j])));
        for (auto& buffer : element->Buffers)
            if (j < buffer.size()) buffer[j].Normal = n;
    }
}

TElementRecord* InsertBone(TModelRecord* model, TElementRecord* parent, float x, float y) {
    if (!model) return nullptr;
    const std::vector<TVertexRecord> origin{VertexAt({0, 0, 0})};
    // Without a parent the call adds two elements: this root, which is not given x and y, and the
    // bone below it, which is the one returned.
    if (!parent) parent = NewAuxiliaryElement(model, origin, ekBone, kBoneTexturePosition, u"Bone");
    TElementRecord* bone = NewAuxiliaryElement(model, origin, ekBone, kBoneTexturePosition, u"Bone");
    bone->Position = {x, y, 0};
    LinkElement(parent, bone);
    return bone;
}

TElementRecord* InsertDummy(TModelRecord* model, float x, float y) {
    if (!model) return nullptr;
    // Six triangles over the cube's corners, listed so that the corners
    // first appear in the order of DummyCorners: the +z and -z sides, one
    // triangle of the -x side and one of the +x side.
    const std::array<TVector3, 8> c = DummyCorners();
    const int order[18] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 0, 4, 7, 1, 5, 6};
    std::vector<TVertexRecord> vertices;
    for (int i : order) vertices.push_back(VertexAt(c[static_cast<std::size_t>(i)]));
    TElementRecord* dummy = NewAuxiliaryElement(model, vertices, ekDummy, kDummyTexturePosition, u"Dummy");
    dummy->Position = {x, y, 0};
    return dummy;
}

TElementRecord* InsertJoint(TModelRecord* model, float x, float y) {
    TElementRecord* joint = InsertDummy(model, x, y);
    // Only the name sets a joint apart; its kind stays ekDummy.
    if (joint) SetElementName(joint, MakeUniqueElementName(model, u"Joint"));
    return joint;
}

float ModelReach(TModelRecord* model) {
    if (!model || !model->Elements) return 0;
    // Taken before the walk and stored with the result, so a change of stamp during the walk makes
    // the next call compute again instead of keeping a stale reach.
    const std::uint32_t stamp = model->GeometryStamp.load(std::memory_order_acquire);
    if (model->ReachKnown && model->ReachStamp == stamp) return model->ReachCache;
    const int elements = model->Elements->Count();
    double reach = 0;
    for (const auto& e : *model->Elements) {
        // Squared lengths are compared and the root is taken once per element. Doubles matter
        // here: a coordinate of 1e20 squares to 1e40, beyond a float.
        double farthest = 0;
        for (const TVertexRecord& v : e->Front()) {
            const TVector3& p = v.Position;
            farthest = std::max(farthest, static_cast<double>(p.x) * p.x + static_cast<double>(p.y) * p.y +
                                              static_cast<double>(p.z) * p.z);
        }
        // The chain of places up to the model's origin; a damaged chain is
        // walked no further than the element count.
        double offset = 0;
        int depth = 0;
        for (const TElementRecord* a = e.get(); a && depth <= elements; a = a->HasParent ? a->Parent : nullptr, ++depth) {
            const TVector3& p = a->Position;
            offset += std::sqrt(static_cast<double>(p.x) * p.x + static_cast<double>(p.y) * p.y +
                                static_cast<double>(p.z) * p.z);
        }
        // Lengths are added as if all lay in one line, which no turn can exceed. An element at
        // (3,4,0) below a parent at (0,0,10), its farthest vertex 2 away, gives 5 + 10 + 2 = 17.
        reach = std::max(reach, offset + std::sqrt(farthest));
    }
    model->ReachCache = static_cast<float>(reach);
    model->ReachStamp = stamp;
    model->ReachKnown = true;
    return model->ReachCache;
}

}  // namespace vn3d
