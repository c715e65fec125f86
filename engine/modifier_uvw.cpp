/*
 * Projects each vertex's base position into a texture coordinate, by the kind and orientation held
 * in the modifier. Apply measures the element's bounds on every run but divides by the stored
 * sizes, which the constructor measures once and which figure edits, copies and state reads then
 * set. The box kind first sums face normals to choose a plane for each vertex, then reuses the
 * plane projection. Reading and writing the state share one 30-byte layout, in which the z size
 * comes before the y size.
 */
#include "engine/modifier_uvw.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/figure_edit.h"
#include "engine/model_range.h"
#include "engine/model_records.h"

namespace vn3d {

namespace {

// A size read from a file may be 0: it divides as 1.
float Divisor(float size) { return size == 0 ? 1.0f : size; }

// XY, like an orientation value not listed, leaves t as it is. XZ turns (1, 2, 3) into (1, 3, 2),
// YZ turns it into (3, 2, 1).
void Orient(std::uint8_t orientation, TVector3& t) {
    if (orientation == kUVWOrientXZ) std::swap(t.y, t.z);
    else if (orientation == kUVWOrientYZ) std::swap(t.x, t.z);
}

// p / |p|, or 0 where p has no length (a vertex at the centre).
TVector3 Direction(const TVector3& p) {
    float len = VectorLength(p);
    if (len == 0) return {};
    return {p.x / len, p.y / len, p.z / len};
}

// The normal that decides a vertex's box face: the sum of the normals of
// the faces that use it, or its own normal when no face does.
std::vector<TVector3> BoxNormals(const TElementRecord& e, const std::vector<TVertexRecord>& vertices) {
    std::vector<TVector3> normals(vertices.size());
    std::vector<char> used(vertices.size(), 0);
    const auto n = static_cast<std::int32_t>(vertices.size());
    for (const TFaceRecord& f : e.Faces) {
        bool valid = true;
        // One index outside the vertex array drops the entire face, because the lookups below are
        // unchecked.
        for (std::int32_t i : f.Index) valid = valid && i >= 0 && i < n;
        if (!valid) continue;
        const TVector3& a = vertices[static_cast<std::size_t>(f.Index[0])].BasePosition;
        const TVector3& b = vertices[static_cast<std::size_t>(f.Index[1])].BasePosition;
        const TVector3& c = vertices[static_cast<std::size_t>(f.Index[2])].BasePosition;
        // Each face adds a normalized vector, so a large face weighs no more in the sum than a
        // small one.
        TVector3 fn = Normalize(CrossProduct(SubtractVectors(b, a), SubtractVectors(c, a)));
        for (std::int32_t i : f.Index) {
            normals[static_cast<std::size_t>(i)] = VectorAdd(normals[static_cast<std::size_t>(i)], fn);
            used[static_cast<std::size_t>(i)] = 1;
        }
    }
    // The used marks tell a vertex without faces from one whose face normals cancel out. The
    // latter keeps its zero sum, which Apply maps by its first box branch.
    for (std::size_t i = 0; i < vertices.size(); ++i)
        if (!used[i]) normals[i] = vertices[i].Normal;
    return normals;
}

}  // namespace

TUVWModifierObject::TUVWModifierObject(TElementRecord* element) : TVN_ModifierObject(element) {
    // The base CopyTo hands this id to the target list's Add, so without it a copy would come out
    // as a plain modifier.
    TypeId = kModifierUVW;
    TVector3 min, max;
    GetElementBounds(element, min, max);
    auto size = [](float lo, float hi) {
        float s = hi - lo;
        return s == 0 ? 1.0f : s;
    };
    SizeX = size(min.x, max.x);
    SizeY = size(min.y, max.y);
    SizeZ = size(min.z, max.z);
}

void TUVWModifierObject::Apply(std::int32_t) {
    if (!Element) return;
    std::vector<TVertexRecord>& front = Element->Front();
    std::vector<TVertexRecord>& back = Element->Back();
    TVector3 min, max;
    GetElementBounds(Element, min, max);
    TVector3 centre{(min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2};
    const float sx = Divisor(SizeX), sy = Divisor(SizeY), sz = Divisor(SizeZ);
    // The plane projection of one position, also the box's coordinates.
    auto planar = [&](const TVector3& p) {
        // With min.x = -2 and SizeX = 4, x = -2 gives 0 and x = 2 gives 1.
        return TVector3{(std::fabs(min.x) + p.x) / sx, (std::fabs(min.y) + p.y) / sy, (std::fabs(min.z) + p.z) / sz};
    };

    std::vector<TVector3> boxNormals;
    if (Kind == kUVWBox) boxNormals = BoxNormals(*Element, front);
    const float modelMinY = OwnerModel ? OwnerModel->BoundsMin.y : 0.0f;

    for (std::size_t i = 0; i < front.size(); ++i) {
        const TVector3& p = front[i].BasePosition;
        // Starting from the present coordinate lets an unknown kind write back what was there.
        TVector3 t = front[i].TexCoord;
        switch (Kind) {
            case kUVWPlane:
                t = planar(p);
                Orient(Orientation, t);
                break;
            case kUVWSphere:
                // The result is a unit vector with components from -1 to 1; neither the sizes nor
                // the orientation enter into it.
                t = Direction(SubtractVectors(p, centre));
                break;
            case kUVWCylinder: {
                float r = VectorLength(p);
                t.x = r == 0 ? 0 : std::fabs(p.x) / r;
                // The height is divided by twice SizeY: a model minimum of -1, SizeY 2 and p.y 1
                // give 2 / 4 = 0.5.
                t.y = (std::fabs(modelMinY) + p.y) / (2 * sy);
                t.z = r == 0 ? 0 : std::fabs(p.z) / r;
                Orient(Orientation, t);
                break;
            }
            case kUVWBox: {
                // Project onto the plane the vertex's faces look at most.
                TVector3 c = planar(p);
                const TVector3& n = boxNormals[i];
                float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
                // The largest absolute component picks the plane, and ties go to z, then to y. A
                // normal of (0, -1, 0) fails this test, passes the next and yields (c.x, c.z,
                // c.y).
                if (az >= ax && az >= ay) t = c;
                else if (ay >= ax) t = {c.x, c.z, c.y};
                else t = {c.y, c.z, c.x};
                Orient(Orientation, t);
                break;
            }
            default:
                // An unknown kind from a file maps nothing.
                break;
        }
        front[i].TexCoord = t;
        // Both buffers get the coordinate, so it is still there after ApplyModifiers flips them.
        if (i < back.size()) back[i].TexCoord = t;
    }
}

bool TUVWModifierObject::FigureEditFits(const TFigureEdit& edit) const {
    return FitsFloat(edit.Extent({SizeX, SizeY, SizeZ}));
}

void TUVWModifierObject::FigureEdited(const TFigureEdit& edit) {
    // Uses the same extent that FigureEditFits tests, clamped so that the stored sizes stay within
    // float range.
    const TVector3 size = ClampToFloat(edit.Extent({SizeX, SizeY, SizeZ}));
    SizeX = size.x;
    SizeY = size.y;
    SizeZ = size.z;
}

TVN_ModifierObject* TUVWModifierObject::CopyTo(TElementRecord* target) const {
    // The target's list decides the class of the new modifier. A TBaseModifierList adds a plain
    // one, the cast then fails and nullptr is answered.
    auto* copy = dynamic_cast<TUVWModifierObject*>(TVN_ModifierObject::CopyTo(target));
    if (!copy) return nullptr;
    copy->Kind = Kind;
    copy->Orientation = Orientation;
    for (int i = 0; i < 3; ++i) copy->Params[i] = Params[i];
    // These replace the sizes the constructor has just measured on the target, so the copy keeps
    // the scale of this mapping.
    copy->SizeX = SizeX;
    copy->SizeY = SizeY;
    copy->SizeZ = SizeZ;
    return copy;
}

bool TUVWModifierObject::ReadState(platform::BinaryReader& in) {
    // The state is 4 skipped bytes, 2 single bytes and 6 floats: 4 + 2 + 24 = 30.
    if (!in.ok() || in.remaining() < static_cast<std::size_t>(kUVWStateSize)) {
        in.fail();
        return false;
    }
    platform::BinaryReader r = in.sub(kUVWStateSize);
    r.skip(4);
    const std::uint8_t kind = r.u8();
    const std::uint8_t orientation = r.u8();
    float params[3];
    for (float& f : params) f = r.f32();
    // Braced initializers are evaluated left to right, so the file order x, z, y is certain here.
    const float sizes[3] = {r.f32(), r.f32(), r.f32()};
    // A parameter or size that is no number is a damaged state; the map
    // keeps the state it had.
    for (float f : {params[0], params[1], params[2], sizes[0], sizes[1], sizes[2]})
        if (!std::isfinite(f)) {
            in.fail();
            return false;
        }
    // Members change only from here on, after every check has passed. Kind and orientation are
    // taken unchecked, since Apply and Orient do nothing for values they don't know.
    Kind = kind;
    Orientation = orientation;
    std::copy(std::begin(params), std::end(params), std::begin(Params));
    SizeX = sizes[0];
    SizeZ = sizes[1];
    SizeY = sizes[2];
    return true;
}

void TUVWModifierObject::WriteState(platform::BinaryWriter& out) const {
    // Order and widths must match ReadState, which skips these first four bytes.
    out.i32(0);
    out.u8(Kind);
    out.u8(Orientation);
    for (float f : Params) out.f32(f);
    out.f32(SizeX);
    out.f32(SizeZ);
    out.f32(SizeY);
}

}  // namespace vn3d
