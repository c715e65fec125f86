// TCamera: defaults, zoom, following and easing, the GL projection and pick
// set-up, the view frustum with its visibility tests, the choice of the
// flame lights and the terrain clipping of the eye.
#include "client/world/camera.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "client/world/field_view.h"
#include "client/world/root.h"
#include "client/world/terrain_bases.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "engine/vector_math.h"

namespace zarvo {

namespace {

// Projection of a frame.
constexpr double kProjectionNear = 0.01;
// The GL projection uses this pair of distances. The visibility frustum keeps its own, 0.1 and
// 1000, set in RebuildFrustum, so a change here does not alter PointVisible.
constexpr double kProjectionFar = 100.0;
// The view centre stands this far above Position.
constexpr float kViewCentreLift = 0.15f;
// Following: below this |dx| the direction counts as straight north/south.
constexpr double kStraightAlong = 0.00001;
// Stands in for atan(dz / dx) when dx is too small to divide by.
constexpr float kHalfPi = 1.5707964f;
// Terrain clipping of the eye.
constexpr float kMinEyeDistance = 0.01f;
// At zoom level 17 the eye starts 2.38 out, so the clipping loop can take over two thousand steps
// of this size; a smaller step makes each frustum rebuild dearer.
constexpr float kEyeClipStep = 0.001f;
// The ground may reach this far above the line from the view centre to the eye before the eye is
// pulled in.
constexpr float kEyeLift = 0.05f;
// GL light numbers of the two nearest flames.
constexpr std::int32_t kFirstFlameLight = 3;
constexpr std::int32_t kSecondFlameLight = 4;

// Rounds half to even into an int, with undefined and far values brought
// into range (headings and pitches come from records and input).
std::int32_t RoundToInt(double value) {
    // std::clamp lets a NaN through, and converting one to an int is undefined, so it has to be
    // caught first.
    if (!std::isfinite(value)) return 0;
    double r = std::nearbyint(value);
    // The clamp comes before the cast because a double outside the int range has no defined
    // conversion.
    return static_cast<std::int32_t>(std::clamp(r, -2147483648.0, 2147483647.0));
}

vn3d::TVector3 Add(const vn3d::TVector3& a, const vn3d::TVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vn3d::TVector3 Sub(const vn3d::TVector3& a, const vn3d::TVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vn3d::TVector3 Scale(const vn3d::TVector3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
float Dot(const vn3d::TVector3& a, const vn3d::TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The plane through three points, facing by the winding (p1 - p2) x (p2 - p3).
TPlane PlaneThrough(const vn3d::TVector3& p1, const vn3d::TVector3& p2, const vn3d::TVector3& p3) {
    // The normal has unit length, so PlaneValue gives a signed distance in world units. Swapping
    // two of the points turns the plane to face the other way.
    vn3d::TVector3 n = vn3d::Normalize(vn3d::CrossProduct(Sub(p1, p2), Sub(p2, p3)));
    // D is chosen so that p1, and with it the whole plane, has the value 0.
    return {n.x, n.y, n.z, -Dot(n, p1)};
}

float PlaneValue(const TPlane& plane, const vn3d::TVector3& p) {
    return plane.A * p.x + plane.B * p.y + plane.C * p.z + plane.D;
}

}  // namespace

// ============================================================================
// Construction and Thing operations
// ============================================================================

void TCamera::Create() {
    TBaseCamera::Create();
    SetX(0);
    SetY(0);
    SetZ(-0.6f);
    OnGround = 0;
    Turnable = 0;
    Resettable = 0;
    SetFieldOfView(60);
    FallSpeed = 0;
    EyeDistance = 1.0f;
    followed_ = nullptr;
    flames_.ClearList();
    SetPitch(25);
    // The setters invalidate on a change of value alone, so a field that already held its default
    // would leave the flag as it was.
    InvalidateFrustum();
    LocalOnly = 1;
    // Comes last because it replaces the field of view and eye distance set above: level 8 gives
    // 20 + 4 x 8 = 52 degrees and 8 x 0.14 = 1.12. It also fills effectiveEyeDistance_, which the
    // projection needs before the first frustum update.
    SetZoomLevel(8);
}

void TCamera::SetHeading(float angle) {
    TWorldLockGuard lock(WorldLock());
    if (angle != Heading) InvalidateFrustum();
    TBaseCamera::SetHeading(angle);
}

void TCamera::SetPitch(float angle) {
    TWorldLockGuard lock(WorldLock());
    // Values out of range (and undefined ones) end at the nearer limit.
    if (!(angle <= kMaxPitch)) angle = std::isnan(angle) ? 0.0f : kMaxPitch;
    if (angle < kMinPitch) angle = kMinPitch;
    // Compared after the clamp: asking for 120 while the pitch is already 90 changes nothing and
    // keeps the frustum valid.
    if (angle != Pitch) InvalidateFrustum();
    TBaseCamera::SetPitch(angle);
}

// The flag and the new value change under one lock, so UpdateFrustum cannot run between them and
// mark a frustum of the old position as valid. The other pose setters follow the same pattern.
void TCamera::SetX(float value) {
    TWorldLockGuard lock(WorldLock());
    if (value != Position.x) InvalidateFrustum();
    TBaseCamera::SetX(value);
}

void TCamera::SetY(float value) {
    TWorldLockGuard lock(WorldLock());
    if (value != Position.y) InvalidateFrustum();
    TBaseCamera::SetY(value);
}

void TCamera::SetZ(float value) {
    TWorldLockGuard lock(WorldLock());
    if (value != Position.z) InvalidateFrustum();
    TBaseCamera::SetZ(value);
}

bool TCamera::LoadFromRecord(std::span<const std::uint8_t> record, TLoadStreamObject& context,
                             std::int32_t version) {
    TWorldLockGuard lock(WorldLock());
    bool ok = TBaseCamera::LoadFromRecord(record, context, version);
    // Done whatever the result, so that a pose partly read before a failure cannot stay paired
    // with the old planes.
    InvalidateFrustum();
    return ok;
}

void TCamera::ForgetThing(Thing* gone) {
    TBaseCamera::ForgetThing(gone);
    if (!gone) return;
    TWorldLockGuard lock(WorldLock());
    // followed_ and the entries of flames_ are plain pointers kept between frames, so both must
    // let go of a thing that is going away.
    if (followed_ == gone) followed_ = nullptr;
    flames_.RemoveThing(gone);
}

// ============================================================================
// Zoom, following and easing
// ============================================================================

Thing* TCamera::GetFollowed() {
    TWorldLockGuard lock(WorldLock());
    return followed_;
}

void TCamera::SetFieldOfView(float degrees) {
    TWorldLockGuard lock(WorldLock());
    if (degrees != FieldOfView) InvalidateFrustum();
    FieldOfView = degrees;
}

void TCamera::SetZoomLevel(std::int32_t level) {
    TWorldLockGuard lock(WorldLock());
    level = std::clamp(level, kMinZoom, kMaxZoom);
    // The eye distance changes with the level and moves the frustum's eye, so the level is
    // compared here in addition to the check in SetFieldOfView.
    if (level != ZoomLevel) InvalidateFrustum();
    ZoomLevel = level;
    // Gives 24 degrees at level 1 and 88 at level 17. The call takes the world lock a second time
    // on this thread, so the lock has to be re-entrant.
    SetFieldOfView(static_cast<float>(20 + 4 * level));
    EyeDistance = static_cast<float>(level) * 0.14f;
    // Starts again from the full distance; ClipEyeToTerrain shortens it at the next frustum update
    // if the ground is in the way.
    effectiveEyeDistance_ = EyeDistance;
}

void TCamera::ZoomIn() {
    TWorldLockGuard lock(WorldLock());
    if (ZoomLevel > kMinZoom) SetZoomLevel(ZoomLevel - 1);
}

void TCamera::ZoomOut() {
    TWorldLockGuard lock(WorldLock());
    // Needs no limit check of its own, since SetZoomLevel clamps the level.
    SetZoomLevel(ZoomLevel + 1);
}

void TCamera::Follow(Thing* thing) {
    TWorldLockGuard lock(WorldLock());
    // A null thing ends the following. MoveTarget and FollowStep then keep their last values, as
    // they do when the free camera is off.
    followed_ = thing;
    if (!thing || !Root || !Root->FreeCamera) return;
    const double dx = static_cast<double>(Position.x) - thing->Position.x;
    const double dz = static_cast<double>(Position.z) - thing->Position.z;
    // atan loses the quadrant, which does no harm: the steps below are taken as absolute values
    // and EaseToTarget works out the direction of each axis itself.
    const double a = std::fabs(dx) >= kStraightAlong ? std::atan(dz / dx) : static_cast<double>(kHalfPi);
    const double distance = std::sqrt(dx * dx + dz * dz);
    // The step has length 1 / k along the line to the thing. With dx = 3 and dz = 4 the distance
    // is 5, which is not above 5, so k stays 30 and the steps are 0.6 / 30 = 0.02 in x and 0.8 /
    // 30 = 0.027 in z. Beyond 50 the step is a whole unit.
    double k = 30;
    if (distance > 50)
        k = 1;
    else if (distance > 25)
        k = 5;
    else if (distance > 10)
        k = 10;
    else if (distance > 5)
        k = 15;
    // Splitting the step in the ratio of dx to dz makes the camera travel in a straight line and
    // reach both coordinates at about the same time.
    FollowStep.x = static_cast<float>(std::fabs(std::cos(a) / k));
    FollowStep.z = static_cast<float>(std::fabs(std::sin(a) / k));
    MoveTarget = thing->Position;
}

void TCamera::EaseToTarget() {
    TWorldLockGuard lock(WorldLock());
    auto ease = [this](float& value, float target, float step) {
        // A remaining distance no longer than the step is covered in one go, so the value lands on
        // the target and does not swing around it. From 1.00 to 1.05 with step 0.02 it goes 1.02,
        // 1.04, 1.05 and then rests.
        const float d = std::fabs(target - value);
        if (step < d)
            value += target < value ? -step : step;
        else if (d > 0)
            value = target;
        if (d > 0) InvalidateFrustum();
    };
    // Position is written directly here, past SetX and SetZ, which is why the lambda invalidates
    // the frustum itself. A camera at rest leaves it valid.
    ease(Position.x, MoveTarget.x, FollowStep.x);
    ease(Position.z, MoveTarget.z, FollowStep.z);
}

// ============================================================================
// Projection and picking
// ============================================================================

void TCamera::ApplyProjection(bool reset) {
    TWorldLockGuard lock(WorldLock());
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glMatrixMode(GL_PROJECTION);
    // Without the reset the matrix already loaded stays in front of the projection; SetPickMatrix
    // relies on this to keep its pick matrix.
    if (reset) glLoadIdentity();
    // The world is drawn mirrored in x.
    glOrtho(1, -1, -1, 1, 1, -1);
    // The glOrtho call above amounts to a factor of -1 on x with y and z unchanged. GL applies the
    // last multiplied matrix first, so a vertex passes the eye transform, then the perspective,
    // then the mirror.
    gluPerspective(FieldOfView, ViewAspect.load(), kProjectionNear, kProjectionFar);
    // Uses the clipped distance, not EyeDistance. ClipEyeToTerrain keeps it at 0.01 or more; at 0
    // the eye and the centre would coincide and gluLookAt would have no direction.
    gluLookAt(0, 0, -effectiveEyeDistance_.load(), 0, 0, 0, 0, 1, 0);
    // Leaves an empty model-view matrix current, ready for the caller's rotations and translation.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void TCamera::ApplyViewTranslation() {
    TWorldLockGuard lock(WorldLock());
    // Has to follow the pitch and heading rotations in the call order, so that the world is first
    // moved to the view centre and then turned about it.
    glTranslatef(-Position.x, -Position.y - kViewCentreLift, -Position.z);
}

void TCamera::SetPickMatrix() {
    TWorldLockGuard lock(WorldLock());
    GLint viewport[4];
    for (int i = 0; i < 4; ++i) viewport[i] = ViewportRect[static_cast<std::size_t>(i)].load();
    // GL counts window rows from the bottom, so the mouse row is taken from the viewport height:
    // row 100 of 600 becomes 500. The call multiplies the current matrix, so BeginSelection must
    // have made the projection current and cleared it.
    gluPickMatrix(FieldMouse.X.load(), viewport[3] - FieldMouse.Y.load(), 1.0, 1.0, viewport);
    ApplyProjection(false);
    glRotatef(-Pitch, 1.0f, 0.0f, 0.0f);
    glRotatef(Heading, 0.0f, 1.0f, 0.0f);
    ApplyViewTranslation();
}

void TCamera::BeginSelection(std::int32_t bufferSize, std::uint32_t* buffer) {
    // The buffer has to be given before GL enters selection mode, and must stay alive until that
    // mode is left. A negative size would be a GL error, hence the floor of 0.
    glSelectBuffer(std::max<std::int32_t>(bufferSize, 0), buffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    // glLoadName replaces the top of the name stack and fails on an empty one, so one entry is put
    // there.
    glPushName(0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
}

// ============================================================================
// Frustum
// ============================================================================

void TCamera::UpdateFrustum() {
    TWorldLockGuard lock(WorldLock());
    RebuildFrustum();
    // Set before the steps below, so a visibility test made during them would not start another
    // rebuild.
    frustumValid_.store(1);
    TWorld* map = GetWorld();
    if (map && map->Terrain) map->Terrain->Invalidate(32, 0, 0);
    ChooseFlameLights();
    // Changes the projection's eye distance alone. The planes are built from the unclipped
    // EyeDistance, so they stay correct.
    ClipEyeToTerrain();
}

void TCamera::RebuildFrustum() {
    aspect_ = 1.0f;
    near_ = 0.1f;
    far_ = 1000.0f;
    // At a field of view of 52 this is tan 26 = 0.488, which makes the near half height 0.049 and
    // the far one 488.
    tanHalfFov_ = static_cast<float>(std::tan(FieldOfView * std::numbers::pi / 180.0 * 0.5));
    nearHalfHeight_ = near_ * tanHalfFov_;
    // The near rectangle is widened; the far one is not.
    nearHalfWidth_ = nearHalfHeight_ * aspect_ * 1.5f;
    farHalfHeight_ = far_ * tanHalfFov_;
    farHalfWidth_ = farHalfHeight_ * aspect_;

    // The eye stands behind and above Position along the heading and looks
    // down two units for every unit forward, whatever the pitch.
    const double th = (static_cast<double>(Heading) + 90.0) * std::numbers::pi / 180.0;
    const float c = static_cast<float>(std::cos(th));
    const float s = static_cast<float>(std::sin(th));
    // At heading 0 the cosine is 0 and the sine 1, so the eye looks along +z. With the defaults of
    // Create, reach is 2.12 and the eye stands at z = -0.6 - 2.12 = -2.72, y = 1.
    const float reach = EyeDistance + 1.0f;
    const vn3d::TVector3 eye{Position.x - reach * c, Position.y + 1.0f, Position.z - reach * s};
    const vn3d::TVector3 look{eye.x + c, Position.y - 1.0f, eye.z + s};

    // f points backward, from the looked-at point to the eye, so the near and far centres below
    // are found by subtracting it.
    const vn3d::TVector3 f = vn3d::Normalize(Sub(eye, look));
    // The view line always has a horizontal part of length 1, so f is never parallel to the up
    // axis and this cross product does not vanish.
    const vn3d::TVector3 r = vn3d::Normalize(vn3d::CrossProduct({0.0f, 1.0f, 0.0f}, f));
    const vn3d::TVector3 u = vn3d::CrossProduct(f, r);

    const vn3d::TVector3 nearCentre = Sub(eye, Scale(f, near_));
    const vn3d::TVector3 farCentre = Sub(eye, Scale(f, far_));
    auto rectangle = [&](const vn3d::TVector3& centre, float halfHeight, float halfWidth, int first) {
        const vn3d::TVector3 up = Scale(u, halfHeight);
        const vn3d::TVector3 right = Scale(r, halfWidth);
        corners_[static_cast<std::size_t>(first + 0)] = Add(centre, Sub(up, right));
        corners_[static_cast<std::size_t>(first + 1)] = Add(centre, Add(up, right));
        corners_[static_cast<std::size_t>(first + 2)] = Sub(centre, Sub(up, right));
        corners_[static_cast<std::size_t>(first + 3)] = Sub(centre, Add(up, right));
    };
    // Corners 0 to 3 belong to the near rectangle and 4 to 7 to the far one; the plane definitions
    // below depend on this numbering.
    rectangle(nearCentre, nearHalfHeight_, nearHalfWidth_, 0);
    rectangle(farCentre, farHalfHeight_, farHalfWidth_, 4);

    const auto& k = corners_;
    planes_[0] = PlaneThrough(k[1], k[0], k[4]);
    planes_[1] = PlaneThrough(k[2], k[3], k[7]);
    planes_[2] = PlaneThrough(k[0], k[2], k[6]);
    planes_[3] = PlaneThrough(k[3], k[1], k[7]);
    planes_[4] = PlaneThrough(k[0], k[1], k[3]);
    planes_[5] = PlaneThrough(k[5], k[4], k[6]);
}

void TCamera::ChooseFlameLights() {
    // Emptied before the early return, so a camera without a map or light list does not keep old
    // flames.
    flames_.ClearList();
    TWorld* map = GetWorld();
    if (!map || !map->LightList) return;
    for (Thing* item : map->LightList->Items) {
        auto* light = dynamic_cast<TBaseLight*>(item);
        if (!light || !light->IsActive() || !(light->LightFlags & kLightFlame)) continue;
        // Takes the number back from each burning flame first, so one that held light 3 or 4 and
        // is now farther away loses it.
        light->GLLight = 0;
        flames_.Append(light);
    }
    // Nearest first; distances less than half a cell apart count as equal.
    // The comparison is not a strict order, so an insertion sort (which
    // never leaves the list) puts them in place.
    Thing* camera = map->Camera ? static_cast<Thing*>(map->Camera) : this;
    // Runs parallel to flames_.Items: both are swapped together below, so an index means the same
    // flame in each.
    std::vector<float> distances;
    distances.reserve(flames_.Items.size());
    for (Thing* flame : flames_.Items) distances.push_back(flame->CellDistance(camera));
    for (std::size_t i = 1; i < flames_.Items.size(); ++i) {
        // With distances 5.0, 4.6 and 4.2 each neighbouring difference rounds to 0 and the order
        // stays, though 5.0 and 4.2 differ by 0.8. A difference of -0.6 rounds to -1 and swaps.
        for (std::size_t j = i; j > 0 && std::nearbyint(distances[j] - distances[j - 1]) < 0; --j) {
            std::swap(distances[j], distances[j - 1]);
            std::swap(flames_.Items[j], flames_.Items[j - 1]);
        }
    }
    if (auto* first = dynamic_cast<TBaseLight*>(flames_.Get(0))) first->GLLight = kFirstFlameLight;
    if (auto* second = dynamic_cast<TBaseLight*>(flames_.Get(1))) second->GLLight = kSecondFlameLight;
}

void TCamera::ClipEyeToTerrain() {
    TWorld* map = GetWorld();
    TBaseTerrain* terrain = map ? map->Terrain.get() : nullptr;
    const std::int32_t h = RoundToInt(Heading);
    const float cosH = vn3d::CosDeg(h);
    const float sinH = vn3d::SinDeg(h);
    const float sinPitch = vn3d::SinDeg(RoundToInt(Pitch));
    const TGridCell cell = GetGridCell();

    // Floor height of the cell that lies e away from the camera's own along the heading. No
    // terrain, a place outside the maps and a missing cell all count as height 0.
    auto groundAt = [&](float e) -> float {
        if (!terrain) return 0.0f;
        // Added in 64 bits, so a cell number near the int limit cannot overflow before the range
        // check.
        const std::int64_t x = static_cast<std::int64_t>(cell.Column) + RoundToInt(cosH * e);
        const std::int64_t y = static_cast<std::int64_t>(cell.Row) + RoundToInt(sinH * e);
        if (x < std::numeric_limits<std::int32_t>::min() || x > std::numeric_limits<std::int32_t>::max() ||
            y < std::numeric_limits<std::int32_t>::min() || y > std::numeric_limits<std::int32_t>::max())
            return 0.0f;
        const auto cx = static_cast<std::int32_t>(x);
        const auto cy = static_cast<std::int32_t>(y);
        if (!terrain->InsideAnyMap(cx, cy)) return 0.0f;
        const TTerrainCell* ground = terrain->CellAt(cx, cy);
        return ground ? ground->Floor : 0.0f;
    };

    // Starts from the full distance each time, so the eye moves out again once the ground allows
    // it. At heading 0, pitch 25 and distance 1.12 the limit is 0.423 x 1.12 + 0.05 = 0.52. If the
    // next column's floor is 0.6, e shrinks until it rounds to column offset 0, at about 0.5, and
    // the camera's own cell decides.
    float e = EyeDistance;
    while (e > kMinEyeDistance && groundAt(e) > sinPitch * e + kEyeLift) e -= kEyeClipStep;
    // The last step can end slightly below the minimum.
    if (e < kMinEyeDistance) e = kMinEyeDistance;
    effectiveEyeDistance_ = e;
}

std::int32_t TCamera::PointVisible(const vn3d::TVector3& point) {
    TWorldLockGuard lock(WorldLock());
    // The first test after a pose change pays for the rebuild, and through UpdateFrustum also
    // renews the flame lights and the eye clipping. Later tests reuse the planes.
    if (!FrustumValid()) UpdateFrustum();
    // The near and far planes are not tested.
    for (std::size_t i : {2u, 3u, 4u, 5u})
        if (PlaneValue(planes_[i], point) < 0) return 0;
    return 2;
}

// Tests height 0, not the terrain's floor at that place.
std::int32_t TCamera::GroundPointVisible(float x, float z) { return PointVisible({x, 0.0f, z}); }

}  // namespace zarvo
