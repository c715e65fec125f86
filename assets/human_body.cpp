// A human body: one skinned mesh ("Body": torso, limbs, hands, feet and the
// outfit's skirt, cloak, belt and pauldrons), the skeleton of bone elements
// that deforms it, the head and hair hanging from the neck bone, the
// right-hand dummy "hand_r" that carried items are drawn at, and the
// animations the creature code plays ("stand", "walk", "idle1" .. "idle3").
//
// Skin: a bone turns and moves the vertices influenced by the bones below
// it, each about its own origin, in the order of the skin's bone list. So a
// vertex that should move with a joint (and everything above it) is given to
// a child bone of that joint, and the list names children before their
// parents; the body then bends exactly as the element tree draws the head.
//
// Animations: stepping holds the rotations for one frame at the first key
// it passes, runs one frame behind the keys after that, and stops before
// the last key. So every animation has a key a frame, a final key that
// repeats the last pose, and its first passed key where the motion stands
// still (at rest, or at the far end of a stride); the hand dummy, which
// moves by translation and is not held, starts with two keys at frame 0.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

#include "assets/data_set.h"
#include "assets/human_mesh.h"
#include "assets/human_parts.h"
#include "engine/model_editing.h"
#include "engine/model_records.h"
#include "engine/modifier_skin.h"
#include "engine/modifiers.h"
#include "engine/vector_math.h"

namespace zarvo::assets {

namespace {

using vn3d::TVector3;

// ============================================================================
// Skeleton
// ============================================================================

enum THumanJoint : int {
    jPelvis,
    jSpine,
    jChest,
    jNeck,
    jShoulderL,
    jElbowL,
    jWristL,
    jFingersL,
    jShoulderR,
    jElbowR,
    jWristR,
    jFingersR,
    jHipL,
    jKneeL,
    jAnkleL,
    jToesL,
    jHipR,
    jKneeR,
    jAnkleR,
    jToesR,
    kHumanJointCount
};

struct TJointInfo {
    const char16_t* Name;
    int Parent;
    // The joint whose bone carries the vertices that move with this joint
    // (one of its children); -1 when nothing is attached to it.
    int Carrier;
};

constexpr std::array<TJointInfo, kHumanJointCount> kJoints = {{
    {u"Pelvis", -1, jSpine},
    {u"Spine", jPelvis, jChest},
    {u"Chest", jSpine, jNeck},
    {u"Neck", jChest, -1},
    {u"Shoulder_L", jChest, jElbowL},
    {u"Elbow_L", jShoulderL, jWristL},
    {u"Wrist_L", jElbowL, jFingersL},
    {u"Fingers_L", jWristL, -1},
    {u"Shoulder_R", jChest, jElbowR},
    {u"Elbow_R", jShoulderR, jWristR},
    {u"Wrist_R", jElbowR, jFingersR},
    {u"Fingers_R", jWristR, -1},
    {u"Hip_L", jPelvis, jKneeL},
    {u"Knee_L", jHipL, jAnkleL},
    {u"Ankle_L", jKneeL, jToesL},
    {u"Toes_L", jAnkleL, -1},
    {u"Hip_R", jPelvis, jKneeR},
    {u"Knee_R", jHipR, jAnkleR},
    {u"Ankle_R", jKneeR, jToesR},
    {u"Toes_R", jAnkleR, -1},
}};

using TJointPositions = std::array<TVector3, kHumanJointCount>;

// Joint positions in model space; side +1 is the figure's left (+x).
TJointPositions JointPositions(const THumanDesign& d) {
    TJointPositions p{};
    p[jPelvis] = {0, 0.0600f, 0};
    p[jSpine] = {0, 0.0710f, 0};
    p[jChest] = {0, 0.0840f, 0};
    p[jNeck] = kHumanNeckJoint;
    for (int side : {1, -1}) {
        const float s = static_cast<float>(side);
        const bool left = side > 0;
        const float w = d.Shoulders * (0.5f + 0.5f * d.Build);
        p[left ? jShoulderL : jShoulderR] = {s * 0.0147f * w, 0.0925f, 0.0003f};
        p[left ? jElbowL : jElbowR] = {s * 0.0170f * w, 0.0750f, 0.0008f};
        p[left ? jWristL : jWristR] = {s * 0.0180f * w, 0.0575f, 0.0000f};
        p[left ? jFingersL : jFingersR] = {s * 0.0184f * w, 0.0478f, -0.0004f};
        const float h = d.Hips * (0.5f + 0.5f * d.Build);
        p[left ? jHipL : jHipR] = {s * 0.0059f * h, 0.0600f, 0.0f};
        p[left ? jKneeL : jKneeR] = {s * 0.0060f * h, 0.0330f, -0.0004f};
        p[left ? jAnkleL : jAnkleR] = {s * 0.0058f * h, 0.0060f, 0.0004f};
        p[left ? jToesL : jToesR] = {s * 0.0058f * h, 0.0025f, -0.0125f};
    }
    return p;
}

// Joints in an order that names every child before its parent.
std::vector<int> ChildrenFirst() {
    std::vector<int> order;
    std::function<void(int)> visit = [&](int joint) {
        for (int child = 0; child < kHumanJointCount; ++child)
            if (kJoints[static_cast<std::size_t>(child)].Parent == joint) visit(child);
        order.push_back(joint);
    };
    visit(jPelvis);
    return order;
}

// Rotation of a joint in degrees, turned about x first, then y, then z.
using TPose = std::array<TVector3, kHumanJointCount>;

vn3d::TMatrix3 RotationOf(const TVector3& degrees) {
    constexpr float k = std::numbers::pi_v<float> / 180.0f;
    return vn3d::MultiplyMatrix3(vn3d::MultiplyMatrix3(vn3d::RotationZ(degrees.z * k), vn3d::RotationY(degrees.y * k)),
                                 vn3d::RotationX(degrees.x * k));
}

// Where a point attached to the joint goes in the pose: turned about the
// joint and then about each joint above it.
TVector3 PosePoint(TVector3 point, int joint, const TPose& pose, const TJointPositions& joints) {
    for (int j = joint; j >= 0; j = kJoints[static_cast<std::size_t>(j)].Parent) {
        const TVector3& origin = joints[static_cast<std::size_t>(j)];
        TVector3 q = vn3d::SubtractVectors(point, origin);
        vn3d::TransformPoint(RotationOf(pose[static_cast<std::size_t>(j)]), q);
        point = vn3d::VectorAdd(q, origin);
    }
    return point;
}

// ============================================================================
// The skinned mesh
// ============================================================================

// The mesh with the joint each vertex moves with.
struct TBodyMesh {
    TMeshBuilder Mesh;
    std::vector<int> Joint;

    std::size_t Mark() const { return Mesh.Vertices.size(); }
    void Attach(std::size_t first, int joint) {
        Joint.resize(first);
        Joint.resize(Mesh.Vertices.size(), joint);
    }
    // Vertices of a limb from a to b: those before t = split go with the
    // first joint, the rest with the second.
    void AttachAlong(std::size_t first, const TVector3& a, const TVector3& b, float split, int before, int after) {
        const TVector3 d = vn3d::SubtractVectors(b, a);
        const float length2 = Dot(d, d);
        Joint.resize(first);
        for (std::size_t i = first; i < Mesh.Vertices.size(); ++i) {
            const float t = Dot(vn3d::SubtractVectors(Mesh.Vertices[i].Position, a), d) / length2;
            Joint.push_back(t <= split ? before : after);
        }
    }
    void Map(std::size_t first, THumanPart part) {
        const THumanAtlasCell cell = HumanAtlasCell(part);
        MapIntoRect(Mesh, first, PixelRect(kHumanBodyPictureSize, cell.X, cell.Y, cell.Width, cell.Height));
    }
};

struct TTorsoSection {
    float Y, RadiusX, RadiusZ, OffsetZ;
};

std::vector<TTorsoSection> TorsoProfile(const THumanDesign& d) {
    // Heights and radii of an average build; widths follow the shoulders
    // above the chest and the hips below the waist.
    static const std::vector<TTorsoSection> male = {
        {kTorsoBottom, 0, 0, 0},    {0.0530f, 0.0090f, 0.0060f, 0},       {0.0560f, 0.0118f, 0.0070f, 0.0003f},
        {0.0600f, 0.0125f, 0.0073f, 0.0004f}, {0.0640f, 0.0117f, 0.0069f, 0.0002f}, {0.0680f, 0.0110f, 0.0066f, 0},
        {0.0720f, 0.0115f, 0.0068f, -0.0001f}, {0.0770f, 0.0127f, 0.0074f, -0.0002f}, {0.0820f, 0.0136f, 0.0078f, -0.0002f},
        {0.0870f, 0.0142f, 0.0078f, -0.0001f}, {0.0910f, 0.0148f, 0.0074f, 0.0001f}, {0.0940f, 0.0146f, 0.0068f, 0.0003f},
        {0.0962f, 0.0128f, 0.0060f, 0.0004f}, {0.0980f, 0.0085f, 0.0050f, 0.0005f}, {0.0992f, 0.0048f, 0.0042f, 0.0006f},
        {kTorsoTop, 0, 0, 0.0006f}};
    static const std::vector<TTorsoSection> female = {
        {kTorsoBottom, 0, 0, 0},    {0.0530f, 0.0095f, 0.0062f, 0},       {0.0560f, 0.0126f, 0.0074f, 0.0004f},
        {0.0600f, 0.0133f, 0.0078f, 0.0006f}, {0.0640f, 0.0119f, 0.0070f, 0.0003f}, {0.0680f, 0.0097f, 0.0062f, 0},
        {0.0720f, 0.0100f, 0.0063f, -0.0001f}, {0.0770f, 0.0113f, 0.0068f, -0.0002f}, {0.0820f, 0.0122f, 0.0072f, -0.0002f},
        {0.0870f, 0.0127f, 0.0071f, -0.0001f}, {0.0910f, 0.0134f, 0.0066f, 0.0001f}, {0.0940f, 0.0133f, 0.0062f, 0.0003f},
        {0.0962f, 0.0117f, 0.0056f, 0.0004f}, {0.0980f, 0.0078f, 0.0047f, 0.0005f}, {0.0992f, 0.0044f, 0.0040f, 0.0006f},
        {kTorsoTop, 0, 0, 0.0006f}};
    std::vector<TTorsoSection> out = d.Female ? female : male;
    const float bulk = d.Outfit.Top == THumanTop::Plate ? 0.0006f : (d.Outfit.Top == THumanTop::Mail ? 0.0003f : 0.0f);
    for (TTorsoSection& s : out) {
        if (s.RadiusX == 0) continue;
        const float upper = std::clamp((s.Y - 0.066f) / 0.024f, 0.0f, 1.0f);
        const float width = d.Hips + (d.Shoulders - d.Hips) * upper;
        s.RadiusX = s.RadiusX * d.Build * width + bulk;
        s.RadiusZ = s.RadiusZ * (0.4f + 0.6f * d.Build) + bulk;
    }
    return out;
}

// The torso's half-width and half-depth at a height, from the profile.
TTorsoSection TorsoAt(const std::vector<TTorsoSection>& profile, float y) {
    for (std::size_t i = 1; i < profile.size(); ++i) {
        if (y > profile[i].Y) continue;
        const TTorsoSection& a = profile[i - 1];
        const TTorsoSection& b = profile[i];
        const float t = std::clamp((y - a.Y) / (b.Y - a.Y), 0.0f, 1.0f);
        return {y, a.RadiusX + (b.RadiusX - a.RadiusX) * t, a.RadiusZ + (b.RadiusZ - a.RadiusZ) * t,
                a.OffsetZ + (b.OffsetZ - a.OffsetZ) * t};
    }
    return profile.back();
}

void AddTorso(TBodyMesh& body, const THumanDesign& d, const std::vector<TTorsoSection>& profile) {
    std::vector<TLoftRing> rings;
    for (const TTorsoSection& s : profile) {
        TLoftRing ring;
        ring.Centre = {0, s.Y, s.OffsetZ};
        ring.RadiusA = s.RadiusX;
        ring.RadiusB = s.RadiusZ;
        ring.V = (s.Y - kTorsoBottom) / (kTorsoTop - kTorsoBottom);
        rings.push_back(ring);
    }
    // The chest (and a woman's bust) stands out in front; the seat behind.
    const float bust = d.Female ? 0.0019f : 0.0006f;
    const float pi = std::numbers::pi_v<float>;
    auto shape = [&](int, float angle, const TVector3& p) {
        const float front = Bump(p.y, 0.0815f, 0.0036f) * (Bump(angle, pi - 0.45f, 0.38f) + Bump(angle, pi + 0.45f, 0.38f));
        const float seat = Bump(p.y, 0.0575f, 0.0030f) * (Bump(angle, 0.5f, 0.45f) + Bump(angle, 2 * pi - 0.5f, 0.45f));
        return TVector3{p.x, p.y, p.z - bust * front + 0.0008f * seat};
    };
    const std::size_t first = body.Mark();
    AddLoft(body.Mesh, rings, 28, shape);
    body.Map(first, THumanPart::Torso);
    // The torso bends at the waist and at the chest.
    body.Joint.resize(first);
    const TJointPositions joints = JointPositions(d);
    for (std::size_t i = first; i < body.Mesh.Vertices.size(); ++i) {
        const float y = body.Mesh.Vertices[i].Position.y;
        body.Joint.push_back(y < joints[jSpine].y ? jPelvis : (y < joints[jChest].y ? jSpine : jChest));
    }
}

void AddArm(TBodyMesh& body, const THumanDesign& d, const TJointPositions& j, bool left) {
    const TVector3 shoulder = j[left ? jShoulderL : jShoulderR];
    const TVector3 elbow = j[left ? jElbowL : jElbowR];
    const TVector3 wrist = j[left ? jWristL : jWristR];
    const TVector3 fingers = j[left ? jFingersL : jFingersR];
    const float g = d.Build;
    const float cuff = d.Outfit.WideSleeves ? 0.0058f : 0.0022f * g;
    const float lower = d.Outfit.WideSleeves ? 0.0040f : 0.0030f * g;
    const float plate = d.Outfit.Top == THumanTop::Plate ? 0.0004f : 0.0f;
    // The elbow lies about halfway; the arm is straight from shoulder to wrist.
    const TVector3 arm = vn3d::SubtractVectors(wrist, shoulder);
    const float split = Dot(vn3d::SubtractVectors(elbow, shoulder), arm) / Dot(arm, arm);
    const std::vector<TLimbSection> sections = {
        {-0.065f, 0, 0},
        {-0.04f, 0.0030f * g, 0.0033f * g},
        {0.00f, 0.0040f * g + plate, 0.0042f * g + plate},
        {0.15f, 0.0036f * g + plate, 0.0038f * g + plate},
        {0.35f, 0.0033f * g + plate, 0.0034f * g + plate},
        {split, 0.0029f * g + plate, 0.0030f * g + plate},
        {0.65f, lower + plate, lower + plate},
        {0.85f, (lower + cuff) * 0.5f + plate, (lower + cuff) * 0.5f + plate},
        {1.00f, cuff + plate, cuff + plate},
        {1.04f, 0, 0},
    };
    const std::size_t first = body.Mark();
    AddLoft(body.Mesh, LimbRings(shoulder, wrist, sections, {0, 0, 1}), 14);
    body.Map(first, THumanPart::Arm);
    body.AttachAlong(first, shoulder, wrist, split, left ? jShoulderL : jShoulderR, left ? jElbowL : jElbowR);

    // The hand, flat toward the body.
    const std::size_t hand = body.Mark();
    AddLoft(body.Mesh,
            LimbRings(wrist, fingers,
                      {{-0.15f, 0, 0},
                       {-0.05f, 0.0014f, 0.0023f},
                       {0.2f, 0.0016f, 0.0030f},
                       {0.6f, 0.0014f, 0.0028f},
                       {0.9f, 0.0011f, 0.0021f},
                       {1.0f, 0, 0}},
                      {0, 0, 1}),
            10);
    body.Map(hand, THumanPart::Hand);
    body.Attach(hand, left ? jWristL : jWristR);
}

void AddLeg(TBodyMesh& body, const THumanDesign& d, const TJointPositions& j, bool left) {
    const TVector3 hip = j[left ? jHipL : jHipR];
    const TVector3 knee = j[left ? jKneeL : jKneeR];
    const TVector3 ankle = j[left ? jAnkleL : jAnkleR];
    const float g = d.Build;
    const float boot = d.Outfit.TallBoots ? 0.0004f : 0.0f;
    const float split = (hip.y - knee.y) / (hip.y - ankle.y);
    std::vector<TLimbSection> sections = {
        {-0.07f, 0, 0},
        {-0.04f, 0.0048f * g, 0.0052f * g},
        {0.00f, 0.0056f * g, 0.0061f * g},
        {0.15f, 0.0055f * g, 0.0059f * g},
        {0.35f, 0.0050f * g, 0.0052f * g},
        {split, 0.0040f * g + boot, 0.0043f * g + boot},
        {split + 0.08f, 0.0040f * g + boot, 0.0045f * g + boot},
        {0.68f, 0.0041f * g + boot, 0.0047f * g + boot},
        {0.85f, 0.0032f * g + boot, 0.0034f * g + boot},
        {1.00f, 0.0028f * g + boot, 0.0030f * g + boot},
        {1.05f, 0, 0},
    };
    const std::size_t first = body.Mark();
    AddLoft(body.Mesh, LimbRings(hip, ankle, sections, {0, 0, 1}), 14);
    body.Map(first, THumanPart::Leg);
    body.AttachAlong(first, hip, ankle, split, left ? jHipL : jHipR, left ? jKneeL : jKneeR);

    // The foot (a shoe or boot), its sole flat on the ground.
    const TVector3 heel{ankle.x, 0.0035f, 0.0046f};
    const TVector3 toe{ankle.x, 0.0035f, -0.0125f};
    const std::size_t foot = body.Mark();
    AddLoft(body.Mesh,
            LimbRings(heel, toe,
                      {{-0.06f, 0, 0},
                       {0.0f, 0.0026f, 0.0033f},
                       {0.25f, 0.0031f, 0.0036f},
                       {0.6f, 0.0033f, 0.0029f},
                       {0.85f, 0.0029f, 0.0022f},
                       {1.0f, 0.0017f, 0.0015f},
                       {1.04f, 0, 0}},
                      {0, 1, 0}),
            12, [](int, float, const TVector3& p) { return TVector3{p.x, std::max(p.y, 0.0f), p.z}; });
    body.Map(foot, THumanPart::Foot);
    body.Attach(foot, left ? jAnkleL : jAnkleR);
}

// A skirt or robe from the waist down to the hem, flaring out.
void AddSkirt(TBodyMesh& body, const THumanDesign& d, const std::vector<TTorsoSection>& profile) {
    const float hem = d.Outfit.Hem;
    const float top = 0.0680f;
    const TTorsoSection waist = TorsoAt(profile, top);
    const TTorsoSection hips = TorsoAt(profile, 0.0590f);
    const bool long_ = hem < 0.02f;
    const float flareX = long_ ? 0.0165f * d.Build : hips.RadiusX + 0.0028f;
    const float flareZ = long_ ? 0.0140f * d.Build : hips.RadiusZ + 0.0042f;
    std::vector<TLoftRing> rings;
    auto ring = [&](float y, float rx, float rz, float dz) {
        TLoftRing r;
        r.Centre = {0, y, dz};
        r.RadiusA = rx;
        r.RadiusB = rz;
        r.V = (y - hem) / (top - hem);
        rings.push_back(r);
    };
    ring(top, waist.RadiusX + 0.0004f, waist.RadiusZ + 0.0004f, waist.OffsetZ);
    ring(0.0590f, hips.RadiusX + 0.0007f, hips.RadiusZ + 0.0008f, hips.OffsetZ);
    const int steps = long_ ? 6 : 2;
    for (int i = 1; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        const float y = 0.0590f + (hem - 0.0590f) * t;
        // Rounder near the hips, straighter toward the hem.
        const float e = std::sqrt(t);
        ring(y, hips.RadiusX + 0.0007f + (flareX - hips.RadiusX - 0.0007f) * e,
             hips.RadiusZ + 0.0008f + (flareZ - hips.RadiusZ - 0.0008f) * e, hips.OffsetZ * (1 - t));
    }
    const std::size_t first = body.Mark();
    AddLoft(body.Mesh, rings, 28);
    body.Map(first, THumanPart::Skirt);
    body.Attach(first, jPelvis);
}

// A cloak hanging from the shoulders down the back.
void AddCloak(TBodyMesh& body, const THumanDesign& d, const std::vector<TTorsoSection>& profile) {
    const int rows = 10, columns = 17;
    const float top = 0.0968f, bottom = 0.0270f;
    const float spread = 1.85f;
    TSurfaceGrid grid;
    grid.Rows = rows;
    grid.Columns = columns;
    grid.Wrap = false;
    grid.Point = [&](int r, int c) {
        const float t = static_cast<float>(r) / static_cast<float>(rows - 1);
        const float y = top + (bottom - top) * t;
        const TTorsoSection shoulders = TorsoAt(profile, 0.0935f);
        const float rx = shoulders.RadiusX + 0.0006f + 0.0035f * t * d.Build;
        const float rz = shoulders.RadiusZ + 0.0008f + 0.0085f * t;
        const float angle = -spread + 2 * spread * static_cast<float>(c) / static_cast<float>(columns - 1);
        // Gathered at the neck.
        const float gather = 0.55f + 0.45f * std::min(1.0f, t * 4.0f);
        return TVector3{std::sin(angle) * rx * gather, y, shoulders.OffsetZ + std::cos(angle) * rz * gather};
    };
    grid.Inside = [&](int r) {
        const float t = static_cast<float>(r) / static_cast<float>(rows - 1);
        return TVector3{0, top + (bottom - top) * t, -0.004f};
    };
    for (int r = 0; r < rows; ++r) grid.V.push_back(1.0f - static_cast<float>(r) / static_cast<float>(rows - 1));
    const std::size_t first = body.Mark();
    AddSurface(body.Mesh, grid);
    body.Map(first, THumanPart::Cloak);
    body.Attach(first, jChest);
}

void AddBelt(TBodyMesh& body, const std::vector<TTorsoSection>& profile, float y, float height) {
    std::vector<TLoftRing> rings;
    const float ys[4] = {y - height * 0.5f, y - height * 0.5f, y + height * 0.5f, y + height * 0.5f};
    const float grow[4] = {0.0f, 0.00055f, 0.00055f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        const TTorsoSection s = TorsoAt(profile, ys[i]);
        TLoftRing r;
        r.Centre = {0, ys[i], s.OffsetZ};
        r.RadiusA = s.RadiusX + grow[i];
        r.RadiusB = s.RadiusZ + grow[i];
        r.V = static_cast<float>(i) / 3.0f;
        rings.push_back(r);
    }
    const std::size_t first = body.Mark();
    AddLoft(body.Mesh, rings, 28);
    body.Map(first, THumanPart::Belt);
    body.Attach(first, jPelvis);
}

void AddPauldron(TBodyMesh& body, const TJointPositions& j, bool left) {
    const TVector3 shoulder = j[left ? jShoulderL : jShoulderR];
    const float side = left ? 1.0f : -1.0f;
    const std::size_t first = body.Mark();
    body.Mesh.Ellipsoid({shoulder.x + side * 0.0010f, shoulder.y + 0.0008f, shoulder.z}, {0.0058f, 0.0044f, 0.0060f}, 14,
                        8);
    body.Map(first, THumanPart::Armour);
    body.Attach(first, left ? jShoulderL : jShoulderR);
}

// ============================================================================
// Elements
// ============================================================================

vn3d::TElementRecord* NewBone(vn3d::TModelRecord* model, const char16_t* name, const TVector3& position) {
    TMeshBuilder point;
    point.AddVertex({0, 0, 0}, {0, 1, 0}, 0, 0);
    vn3d::TElementRecord* bone = point.Build(model, name, nullptr);
    bone->Kind = vn3d::ekBone;
    bone->Position = position;
    return bone;
}

// The dummy that carried items are drawn at: a small box of the eight
// corners in the order the engine draws a dummy's edges.
vn3d::TElementRecord* NewHandDummy(vn3d::TModelRecord* model, const TVector3& position) {
    const float h = 0.0015f;
    TMeshBuilder box;
    const float corners[8][3] = {{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h},
                                 {-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h}};
    for (const auto& c : corners) box.AddVertex({c[0], c[1], c[2]}, {c[0], c[1], c[2]}, 0, 0);
    vn3d::TElementRecord* dummy = box.Build(model, u"hand_r", nullptr);
    dummy->Kind = vn3d::ekDummy;
    dummy->Position = position;
    return dummy;
}

// ============================================================================
// Animations
// ============================================================================

TPose RestPose() { return TPose{}; }

std::vector<TPose> WalkPoses(const THumanDesign& d) {
    // Eight poses of one cycle; the first passed key (the second pose) is
    // the left leg's furthest reach, when the limbs stand still.
    std::vector<TPose> poses;
    const float pi = std::numbers::pi_v<float>;
    for (int k = 0; k < 8; ++k) {
        const float phase = 2 * pi * static_cast<float>(k - 1) / 8.0f;
        const float swing = std::cos(phase);
        // The leg that swings forward bends its knee on the way.
        const float liftL = std::max(0.0f, std::sin(phase));
        const float liftR = std::max(0.0f, -std::sin(phase));
        TPose p{};
        p[jHipL].x = d.LegSwing * swing;
        p[jHipR].x = -d.LegSwing * swing;
        p[jKneeL].x = -6.0f - 38.0f * liftL;
        p[jKneeR].x = -6.0f - 38.0f * liftR;
        p[jAnkleL].x = 10.0f * liftL - 6.0f * std::max(0.0f, -swing);
        p[jAnkleR].x = 10.0f * liftR - 6.0f * std::max(0.0f, swing);
        p[jShoulderL].x = -22.0f * swing;
        p[jShoulderR].x = 22.0f * swing;
        p[jShoulderL].z = 4.0f;
        p[jShoulderR].z = -4.0f;
        p[jElbowL].x = 18.0f + 14.0f * std::max(0.0f, -swing);
        p[jElbowR].x = 18.0f + 14.0f * std::max(0.0f, swing);
        p[jPelvis].y = 6.0f * swing;
        p[jChest].y = -9.0f * swing;
        p[jSpine].x = 4.0f;
        p[jNeck].x = -3.0f;
        poses.push_back(p);
    }
    poses.push_back(poses.front());
    return poses;
}

// Poses between the given ones, each held for its count of frames; the
// animation starts and ends at rest.
std::vector<TPose> Sequence(const std::vector<std::pair<TPose, int>>& steps) {
    std::vector<TPose> poses = {RestPose(), RestPose()};
    for (const auto& [target, frames] : steps) {
        const TPose from = poses.back();
        for (int f = 1; f <= frames; ++f) {
            const float t = static_cast<float>(f) / static_cast<float>(frames);
            // Eased in and out.
            const float e = t * t * (3 - 2 * t);
            TPose p{};
            for (int j = 0; j < kHumanJointCount; ++j)
                p[static_cast<std::size_t>(j)] = Lerp(from[static_cast<std::size_t>(j)], target[static_cast<std::size_t>(j)], e);
            poses.push_back(p);
        }
    }
    poses.push_back(RestPose());
    return poses;
}

std::vector<TPose> LookAroundPoses() {
    TPose left{}, right{};
    left[jNeck] = {4, 38, 0};
    left[jChest].y = 8;
    right[jNeck] = {4, -38, 0};
    right[jChest].y = -8;
    return Sequence({{left, 4}, {left, 3}, {right, 6}, {right, 3}, {RestPose(), 4}});
}

// A raised arm turns out to its side about z the other way round from a
// hanging one: the left arm (at +x) by a negative angle.
std::vector<TPose> StretchPoses() {
    TPose up{};
    up[jShoulderL] = {150, 0, -12};
    up[jShoulderR] = {150, 0, 12};
    up[jElbowL].x = 20;
    up[jElbowR].x = 20;
    up[jSpine].x = -6;
    up[jNeck].x = -14;
    TPose wide = up;
    wide[jShoulderL] = {140, 0, -30};
    wide[jShoulderR] = {140, 0, 30};
    return Sequence({{up, 5}, {wide, 3}, {up, 3}, {RestPose(), 5}});
}

std::vector<TPose> ScratchHeadPoses() {
    // The right hand to the side of the head, the elbow out.
    TPose raise{};
    raise[jShoulderR] = {100, 60, -30};
    raise[jElbowR].x = 110;
    raise[jNeck] = {6, 0, -8};
    TPose scratch = raise;
    scratch[jElbowR].x = 118;
    scratch[jShoulderR].y = 55;
    return Sequence({{raise, 5}, {scratch, 1}, {raise, 1}, {scratch, 1}, {raise, 1}, {scratch, 1}, {RestPose(), 5}});
}

void AddAnimation(vn3d::TModelRecord* model, const std::string& name, const std::vector<TPose>& poses,
                  const std::array<vn3d::TElementRecord*, kHumanJointCount>& bones, vn3d::TElementRecord* hand,
                  const TVector3& handCentre, const TJointPositions& joints) {
    const int index = vn3d::NewAnimation(model, name);
    vn3d::TAnimationRecord& animation = model->Animations[static_cast<std::size_t>(index)];
    animation.Keys.clear();
    animation.KeyCapacity = 0;
    auto key = [&](std::int32_t frame, const vn3d::TElementRecord* element, const TVector3& translation,
                   const TVector3& rotation) {
        vn3d::TAnimationKey& k = animation.Keys[static_cast<std::size_t>(vn3d::AddAnimationKeySlot(animation))];
        k.Frame = frame;
        k.Kind = vn3d::kKeyElementTransform;
        k.ElementId = element->ElementId;
        k.Translation = translation;
        k.Rotation = rotation;
    };
    // The hand's place in each pose. The hand moves by translation, which
    // stepping does not hold at the first key passed the way it holds
    // rotations; a second key at frame 0 makes up for that frame.
    std::vector<TVector3> places;
    for (const TPose& pose : poses) places.push_back(PosePoint(handCentre, jWristR, pose, joints));
    const std::int32_t count = static_cast<std::int32_t>(poses.size());
    auto at = [&](std::int32_t f) { return static_cast<std::size_t>(std::min(f, count - 1)); };
    key(0, hand, places[0], {0, 0, 0});
    for (std::int32_t f = 0; f <= count; ++f) {
        // The last pose once more: stepping stops before the final key.
        const TPose& pose = poses[at(f)];
        for (int j = 0; j < kHumanJointCount; ++j)
            key(f, bones[static_cast<std::size_t>(j)], bones[static_cast<std::size_t>(j)]->Position,
                pose[static_cast<std::size_t>(j)]);
        key(f, hand, places[at(std::max(f, 1))], {0, 0, 0});
    }
    animation.Length = count;
    vn3d::SortAnimationKeys(model, index);
}

}  // namespace

vn3d::TModelRecord* BuildHumanBody(const THumanDesign& design, vn3d::TBaseTextureClass* bodyTexture,
                                   vn3d::TBaseTextureClass* faceTexture, vn3d::TBaseTextureClass* hairTexture) {
    const TJointPositions joints = JointPositions(design);
    const std::vector<TTorsoSection> profile = TorsoProfile(design);
    const THumanOutfit& outfit = design.Outfit;

    TBodyMesh body;
    AddTorso(body, design, profile);
    for (bool left : {true, false}) {
        AddArm(body, design, joints, left);
        AddLeg(body, design, joints, left);
        if (outfit.Pauldrons) AddPauldron(body, joints, left);
    }
    if (outfit.Hem > 0) AddSkirt(body, design, profile);
    if (outfit.Cloak) AddCloak(body, design, profile);
    AddBelt(body, profile, 0.0660f, 0.0036f);

    vn3d::TModelRecord* model = vn3d::NewModel();
    vn3d::TElementRecord* mesh = body.Mesh.Build(model, u"Body", bodyTexture);

    // The head and hair are built where they sit and hang from the neck.
    TMeshBuilder head;
    AddHead(head);
    vn3d::TElementRecord* headElement = AddNeckElement(model, head, u"Head", faceTexture);
    TMeshBuilder hair;
    AddHair(hair, design.Hair);
    vn3d::TElementRecord* hairElement = AddNeckElement(model, hair, u"Hair", hairTexture);

    std::array<vn3d::TElementRecord*, kHumanJointCount> bones{};
    for (int j = 0; j < kHumanJointCount; ++j)
        bones[static_cast<std::size_t>(j)] =
            NewBone(model, kJoints[static_cast<std::size_t>(j)].Name, joints[static_cast<std::size_t>(j)]);
    for (int j = 0; j < kHumanJointCount; ++j)
        if (int parent = kJoints[static_cast<std::size_t>(j)].Parent; parent >= 0)
            vn3d::LinkElement(bones[static_cast<std::size_t>(parent)], bones[static_cast<std::size_t>(j)]);
    vn3d::LinkElement(bones[jNeck], headElement);
    vn3d::LinkElement(bones[jNeck], hairElement);

    // Skin: each vertex goes to the carrier bone of its joint.
    auto* skin = static_cast<vn3d::TSkinModifierObject*>(mesh->Modifiers->Add(mesh, vn3d::kModifierSkin));
    std::array<vn3d::TVN3D_Bone*, kHumanJointCount> skinBones{};
    for (int j : ChildrenFirst())
        skinBones[static_cast<std::size_t>(j)] =
            skin->Bones.Add(std::make_unique<vn3d::TVN3D_Bone>(bones[static_cast<std::size_t>(j)]));
    for (std::size_t v = 0; v < body.Joint.size(); ++v) {
        const int carrier = kJoints[static_cast<std::size_t>(body.Joint[v])].Carrier;
        vn3d::TVN3D_Bone* bone = skinBones[static_cast<std::size_t>(carrier)];
        bone->Influences.push_back({static_cast<std::int32_t>(v), 1.0f});
    }
    for (vn3d::TVN3D_Bone* bone : skinBones) {
        bone->InfluenceCapacity = static_cast<std::int32_t>(bone->Influences.size());
        bone->MarkForRebuild();
    }

    const TVector3 handCentre = Lerp(joints[jWristR], joints[jFingersR], 0.45f);
    vn3d::TElementRecord* hand = NewHandDummy(model, handCentre);
    AddAnimation(model, "stand", {RestPose()}, bones, hand, handCentre, joints);
    AddAnimation(model, "walk", WalkPoses(design), bones, hand, handCentre, joints);
    AddAnimation(model, "idle1", LookAroundPoses(), bones, hand, handCentre, joints);
    AddAnimation(model, "idle2", StretchPoses(), bones, hand, handCentre, joints);
    AddAnimation(model, "idle3", ScratchHeadPoses(), bones, hand, handCentre, joints);
    model->CurrentAnimation = 0;
    model->CurrentFrame = -1;
    vn3d::ComputeModelBounds(model);
    return model;
}

}  // namespace zarvo::assets
