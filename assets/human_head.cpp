// The head (with the neck) and the hair. Every body has the same head at
// the same place, so one hair model fits them all.
//
// Hair is one surface over the head: strands run from the crown down to a
// lower edge that depends on the angle around the head (high over the
// face, lower at the sides and the back); short styles follow the head,
// longer ones fall straight from its widest part and flare over the back.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "assets/data_set.h"
#include "assets/human_mesh.h"
#include "assets/human_parts.h"
#include "engine/model_records.h"
#include "engine/vector_math.h"

namespace zarvo::assets {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kCrown = 0.1200f;
constexpr float kNeckBottom = 0.0970f;
// The height where the head is widest; long hair falls from there.
constexpr float kWidest = 0.1110f;
// The middle of the head, for normals of the hair.
constexpr TVector3 kHeadCentre{0.0f, 0.1095f, 0.0003f};

// A horizontal section of the head: height, half-width, half-depth and the
// z of its middle.
struct THeadSection {
    float Y, RadiusX, RadiusZ, OffsetZ;
};

const std::vector<THeadSection>& HeadProfile() {
    static const std::vector<THeadSection> profile = {
        {kNeckBottom, 0.0034f, 0.0034f, 0.0012f}, {0.0995f, 0.0033f, 0.0035f, 0.0012f},
        {0.1015f, 0.0038f, 0.0043f, 0.0010f},     {0.1028f, 0.0050f, 0.0060f, 0.0004f},
        {0.1042f, 0.0057f, 0.0069f, 0.0002f},     {0.1062f, 0.0062f, 0.0074f, 0.0001f},
        {0.1082f, 0.0066f, 0.0077f, 0.0001f},     {0.1102f, 0.0068f, 0.0078f, 0.0002f},
        {0.1122f, 0.0068f, 0.0078f, 0.0003f},     {0.1145f, 0.0064f, 0.0074f, 0.0004f},
        {0.1167f, 0.0054f, 0.0064f, 0.0004f},     {0.1186f, 0.0036f, 0.0044f, 0.0004f},
        {0.1197f, 0.0016f, 0.0020f, 0.0004f},     {kCrown, 0.0f, 0.0f, 0.0004f}};
    return profile;
}

TVector3 HeadSurfacePoint(float y, float angle) {
    const std::vector<THeadSection>& p = HeadProfile();
    y = std::clamp(y, p.front().Y, p.back().Y);
    std::size_t i = 1;
    while (i + 1 < p.size() && p[i].Y < y) ++i;
    const THeadSection& a = p[i - 1];
    const THeadSection& b = p[i];
    const float t = (y - a.Y) / (b.Y - a.Y);
    const float rx = a.RadiusX + (b.RadiusX - a.RadiusX) * t;
    const float rz = a.RadiusZ + (b.RadiusZ - a.RadiusZ) * t;
    const float oz = a.OffsetZ + (b.OffsetZ - a.OffsetZ) * t;
    return {std::sin(angle) * rx, y, oz + std::cos(angle) * rz};
}

// Angle away from the front of the face (0 .. pi).
float FromFront(float angle) {
    float a = std::fmod(std::fabs(angle - kPi), 2 * kPi);
    return a > kPi ? 2 * kPi - a : a;
}

// How a hair shape lies: the lower edge at the front (the hairline), at
// the temples, at the sides and at the back, the angles (from the front)
// where the hairline ends and where the sides begin, the thickness, and
// whether the hair falls from the widest part of the head.
struct THairLayout {
    float Front, Temple, Side, Back;
    float TempleAngle, SideAngle;
    float Thickness;
    bool Falls;
    float Flare;
};

THairLayout LayoutOf(THumanHairShape shape) {
    switch (shape) {
        case THumanHairShape::Short:
            return {0.1150f, 0.1122f, 0.1078f, 0.1032f, 0.95f, 1.30f, 0.0007f, false, 0.0f};
        case THumanHairShape::Crop:
            return {0.1160f, 0.1132f, 0.1098f, 0.1050f, 0.95f, 1.30f, 0.00035f, false, 0.0f};
        case THumanHairShape::Ponytail:
        case THumanHairShape::Bun:
            return {0.1155f, 0.1125f, 0.1085f, 0.1045f, 0.90f, 1.25f, 0.0005f, false, 0.0f};
        case THumanHairShape::Bob:
            return {0.1128f, 0.1105f, 0.1025f, 0.1012f, 0.62f, 0.95f, 0.0008f, true, 0.05f};
        case THumanHairShape::Shoulder:
            return {0.1150f, 0.1118f, 0.0995f, 0.0955f, 0.62f, 0.90f, 0.0008f, true, 0.14f};
        case THumanHairShape::Long:
        default:
            return {0.1150f, 0.1118f, 0.0985f, 0.0790f, 0.60f, 0.88f, 0.0009f, true, 0.16f};
    }
}

// The hair's lower edge at an angle around the head.
float HairBottom(const THairLayout& l, float angle) {
    const float a = FromFront(angle);
    if (a <= l.TempleAngle) {
        // The hairline arches down toward the temples.
        const float t = a / l.TempleAngle;
        return l.Front + (l.Temple - l.Front) * t * t;
    }
    if (a <= l.SideAngle) return l.Temple + (l.Side - l.Temple) * Smooth(l.TempleAngle, l.SideAngle, a);
    return l.Side + (l.Back - l.Side) * Smooth(l.SideAngle, kPi, a);
}

TVector3 HairPoint(const THairLayout& l, float y, float angle, float drop) {
    if (l.Falls && y < kWidest) {
        // Falling hair: straight down from the widest part, flaring out
        // the further it falls, and more so behind.
        const float out = l.Thickness + (kWidest - y) * l.Flare * (0.6f + 0.4f * std::cos(angle));
        const float rx = HeadSurfacePoint(kWidest, kPi * 0.5f).x + out;
        const float rz = HeadSurfacePoint(kWidest, 0.0f).z - kHeadCentre.z + out;
        return {std::sin(angle) * rx, y, kHeadCentre.z + std::cos(angle) * rz};
    }
    const TVector3 surface = HeadSurfacePoint(y, angle);
    const TVector3 outward = vn3d::Normalize(vn3d::SubtractVectors(surface, kHeadCentre));
    // Fuller on top of the head than at the edges.
    const float thickness = l.Thickness * (0.6f + 0.4f * (1.0f - drop));
    return vn3d::VectorAdd(surface, vn3d::ScaleVector(outward, thickness));
}

// The hair shape of a hair model's style number.
THumanHairShape HairModelShape(std::int32_t style) {
    switch (style) {
        case 2:
            return THumanHairShape::Long;
        case 3:
            return THumanHairShape::Ponytail;
        case 4:
            return THumanHairShape::Crop;
        case 5:
            return THumanHairShape::Bun;
        default:
            return THumanHairShape::Bob;
    }
}

}  // namespace

void AddHead(TMeshBuilder& mesh) {
    // Twice the profile's sections, for a rounder head.
    std::vector<TLoftRing> rings;
    const std::vector<THeadSection>& p = HeadProfile();
    for (std::size_t i = 0; i < p.size(); ++i) {
        for (int half = 0; half < (i + 1 < p.size() ? 2 : 1); ++half) {
            const float y = half == 0 ? p[i].Y : (p[i].Y + p[i + 1].Y) * 0.5f;
            const TVector3 side = HeadSurfacePoint(y, kPi * 0.5f);
            const TVector3 back = HeadSurfacePoint(y, 0.0f);
            const TVector3 front = HeadSurfacePoint(y, kPi);
            TLoftRing ring;
            ring.Centre = {0, y, (back.z + front.z) * 0.5f};
            ring.RadiusA = side.x;
            ring.RadiusB = (back.z - front.z) * 0.5f;
            ring.V = (y - kNeckBottom) / (kCrown - kNeckBottom);
            rings.push_back(ring);
        }
    }
    // A nose, a chin, eye sockets and ears.
    auto shape = [](int, float angle, const TVector3& q) {
        const float front = Bump(angle, kPi, 0.16f);
        const float nose = Bump(q.y, 0.1080f, 0.0011f) * front * 0.0010f;
        const float chin = Bump(q.y, 0.1031f, 0.0007f) * Bump(angle, kPi, 0.35f) * 0.0004f;
        const float sockets =
            Bump(q.y, 0.1103f, 0.0007f) * (Bump(angle, kPi - 0.36f, 0.16f) + Bump(angle, kPi + 0.36f, 0.16f)) * 0.0003f;
        const float ears = Bump(q.y, 0.1085f, 0.0013f) * (Bump(angle, kPi * 0.5f, 0.14f) - Bump(angle, kPi * 1.5f, 0.14f));
        return TVector3{q.x + ears * 0.0008f, q.y, q.z - nose - chin + sockets};
    };
    AddLoft(mesh, rings, 32, shape);
}

void AddHair(TMeshBuilder& mesh, THumanHairShape shape) {
    const THairLayout layout = LayoutOf(shape);
    const int rows = 14, segments = 32;
    TSurfaceGrid grid;
    grid.Rows = rows;
    grid.Columns = segments + 1;
    grid.Wrap = true;
    grid.Point = [&](int r, int c) {
        const float angle = 2 * kPi * static_cast<float>(c % segments) / static_cast<float>(segments);
        const float s = static_cast<float>(r) / static_cast<float>(rows - 1);
        if (r == 0) return TVector3{0, kCrown + layout.Thickness, kHeadCentre.z + 0.0001f};
        const float bottom = HairBottom(layout, angle);
        // Rows close together near the crown, where the head curves most.
        const float y = kCrown - (kCrown - bottom) * std::pow(s, 1.15f);
        return HairPoint(layout, y, angle, s);
    };
    grid.Inside = [](int) { return kHeadCentre; };
    for (int r = 0; r < rows; ++r) grid.V.push_back(1.0f - static_cast<float>(r) / static_cast<float>(rows - 1));
    AddSurface(mesh, grid);

    if (shape == THumanHairShape::Ponytail) {
        AddLoft(mesh,
                LimbRings({0, 0.1110f, 0.0074f}, {0, 0.0925f, 0.0108f},
                          {{-0.08f, 0, 0},
                           {0.0f, 0.0024f, 0.0024f},
                           {0.12f, 0.0020f, 0.0020f},
                           {0.5f, 0.0023f, 0.0022f},
                           {0.85f, 0.0017f, 0.0016f},
                           {1.0f, 0.0008f, 0.0008f},
                           {1.03f, 0, 0}},
                          {0, 0, 1}),
                12);
    } else if (shape == THumanHairShape::Bun) {
        mesh.Ellipsoid({0, 0.1152f, 0.0086f}, {0.0033f, 0.0030f, 0.0030f}, 16, 10);
    }
}

vn3d::TElementRecord* AddNeckElement(vn3d::TModelRecord* model, TMeshBuilder& mesh, const std::u16string& name,
                                     vn3d::TBaseTextureClass* texture) {
    mesh.Transform(0, {-kHumanNeckJoint.x, -kHumanNeckJoint.y, -kHumanNeckJoint.z}, {0, 0, 0});
    vn3d::TElementRecord* element = mesh.Build(model, name, texture);
    element->Position = kHumanNeckJoint;
    return element;
}

vn3d::TModelRecord* BuildHairModel(std::int32_t style, vn3d::TBaseTextureClass* texture) {
    TMeshBuilder hair;
    AddHair(hair, HairModelShape(style));
    vn3d::TModelRecord* model = vn3d::NewModel();
    AddNeckElement(model, hair, u"Hair", texture);
    vn3d::ComputeModelBounds(model);
    return model;
}

}  // namespace zarvo::assets
