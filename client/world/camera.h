#pragma once
// TCamera: the view of a map. Every map owns one (made by the scene-object
// unit's map-created hook, kept in TWorld::Camera and in the map's thing
// array, never drawn and never sent). It holds the view position and
// orientation, sets up the GL projection and view transforms for a frame and
// for picking, eases toward a followed thing, applies the zoom levels, keeps
// a view frustum for cheap visibility tests of points and ground points, and
// each time the frustum is rebuilt picks the two nearest burning flames for
// GL lights 3 and 4 and pulls the eye in so that it stays above the ground.
//
// Threads: the play field's render, motion and window threads call it every
// frame. Every operation takes the world lock while it reads or changes the
// pose, the zoom or the frustum, so a rebuild never runs while another
// thread tests a point against half-written planes, and a frame never
// reads a half-changed pose.

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "client/world/scene_bases.h"
#include "client/world/thing_list.h"

namespace zarvo {

// A frustum plane: a point p is on the inner side when
// A*p.x + B*p.y + C*p.z + D >= 0.
struct TPlane {
    float A = 0;
    float B = 0;
    float C = 0;
    float D = 0;
};

class TCamera : public TBaseCamera {
    ZARVO_THING_CLASS(TCamera)
public:
    // Position (0, 0, -0.6), pitch 25, zoom level 8 (field of view 52, eye
    // distance 1.12); not on the ground, not turnable, not reset with the
    // map, never sent.
    void Create() override;

    // ---- Camera operations ------------------------------------------------
    Thing* GetFollowed() override;
    // A different value invalidates the frustum.
    void SetFieldOfView(float degrees) override;
    // Remembers the thing; with the free camera on, aims the easing at it
    // with a step that grows with the distance.
    void Follow(Thing* thing) override;
    // Clamped to 1..17: field of view 20 + 4 x level, eye distance
    // 0.14 x level.
    void SetZoomLevel(std::int32_t level) override;
    // The projection of a frame: a mirror of x, the perspective of the
    // field of view and the field's aspect, the eye behind the view centre.
    void ApplyProjection(bool reset) override;
    // The view centre sits 0.15 above Position.
    void ApplyViewTranslation() override;
    // A 1 x 1 pixel pick at FieldMouse in ViewportRect, then the frame's
    // projection, pitch, heading and translation.
    void SetPickMatrix() override;
    void BeginSelection(std::int32_t bufferSize, std::uint32_t* buffer) override;
    // One step of x and z toward MoveTarget; y is not eased.
    void EaseToTarget() override;
    std::int32_t PointVisible(const vn3d::TVector3& point) override;
    std::int32_t GroundPointVisible(float x, float z) override;
    void UpdateFrustum() override;
    void ZoomIn() override;
    void ZoomOut() override;

    // ---- Thing operations ---------------------------------------------------
    // The camera is not drawn: it never joins the map's draw list.
    void AttachToMap() override {}
    void SetHeading(float angle) override;
    // Clamped to -80..90.
    void SetPitch(float angle) override;
    void SetX(float value) override;
    void SetY(float value) override;
    void SetZ(float value) override;
    void Render(std::int32_t) override {}
    void Tick() override {}
    bool LoadFromRecord(std::span<const std::uint8_t> record, TLoadStreamObject& context,
                        std::int32_t version) override;
    void ForgetThing(Thing* gone) override;

    // ---- Read-outs ------------------------------------------------------------
    bool FrustumValid() const { return frustumValid_.load() != 0; }
    void InvalidateFrustum() { frustumValid_.store(0); }
    // The eye distance after terrain clipping; the projection uses it.
    float GetEffectiveEyeDistance() const { return effectiveEyeDistance_.load(); }
    // The frustum of the last rebuild; read them under the world lock.
    const std::array<vn3d::TVector3, 8>& Corners() const { return corners_; }
    const std::array<TPlane, 6>& Planes() const { return planes_; }
    // The flames chosen at the last rebuild, nearest first.
    const TThingList& Flames() const { return flames_; }

    // Per-call easing step toward the target; only x and z are used.
    vn3d::TVector3 FollowStep;

    static constexpr std::int32_t kMinZoom = 1;
    static constexpr std::int32_t kMaxZoom = 17;
    static constexpr float kMinPitch = -80.0f;
    static constexpr float kMaxPitch = 90.0f;

private:
    // The frustum from the current pose; does not take the lock.
    void RebuildFrustum();
    void ChooseFlameLights();
    void ClipEyeToTerrain();

    Thing* followed_ = nullptr;
    TThingList flames_;
    // Frustum parameters.
    float aspect_ = 1.0f;
    float near_ = 0.1f;
    float far_ = 1000.0f;
    float tanHalfFov_ = 0;
    float nearHalfHeight_ = 0;
    float nearHalfWidth_ = 0;
    float farHalfHeight_ = 0;
    float farHalfWidth_ = 0;
    std::array<vn3d::TVector3, 8> corners_{};
    std::array<TPlane, 6> planes_{};
    std::atomic<std::uint8_t> frustumValid_{0};
    std::atomic<float> effectiveEyeDistance_{0};
};

}  // namespace zarvo
