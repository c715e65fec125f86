#pragma once
// Walls: things made of straight segments. TWallWithRoof draws each segment
// as a textured upright face and a flat roof from a second list of
// rectangles; TWallFrame draws each segment as a thick wall whose corners
// meet their neighbours. Walls block the terrain cells under their segments
// (the blocking pass, event 5), and the navigation mesh cuts its nodes along
// their first-list segments (their grid offsets, relative to the wall's
// cell). Their texture is one of the seven wall textures that the map's
// TWallControlObject holds.
//
// A wall arrives fully described in its first thing record and keeps those
// segments; later records change only the common thing fields.
//
// Threads: records are read on the network thread, walls drawn on the render
// thread, the blocking pass runs on the motion thread. The segment lists are
// written once, before the wall is first drawn.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "client/world/thing.h"

namespace vn3d {
class TBaseTextureClass;
class TTextureClass;
}  // namespace vn3d

namespace platform {
class BinaryReader;
class BinaryWriter;
}  // namespace platform

namespace zarvo {

// ============================================================================
// Segment record
// ============================================================================

// One segment of a wall, 150 bytes in a record (112 up to record version
// 3). Points are relative to the wall's position; grid offsets to its cell.
struct TWallSegment {
    static constexpr std::size_t kRecordSize = 150;
    static constexpr std::size_t kOldRecordSize = 112;

    // Bytes 0-15: not read here; kept and written back.
    std::array<std::uint8_t, 16> Leading{};
    vn3d::TVector3 Point1;
    // The y of point 2 is not used in drawing.
    vn3d::TVector3 Point2;
    std::int32_t Column1 = 0;
    std::int32_t Row1 = 0;
    std::int32_t Column2 = 0;
    std::int32_t Row2 = 0;
    vn3d::TVector3 Normal;
    // Scale of the S texture coordinate along the segment.
    float TextureRepeat = 1;
    // Roof texture coordinates (second list).
    float RoofS1 = 0;
    float RoofT1 = 0;
    float RoofS2 = 0;
    float RoofT2 = 0;
    // Frame corners: how far the start and the end reach past the points.
    float StartExtensionX = 0;
    float StartExtensionZ = 0;
    float EndExtensionX = 0;
    float EndExtensionZ = 0;
    // Bytes 104-149: not read here; kept and written back.
    std::array<std::uint8_t, 46> Trailing{};
};

// Reads one segment record of the given size (150, or 112 with the newer
// bytes read as zeros). False when the reader runs short.
bool ReadWallSegment(platform::BinaryReader& in, std::size_t size, TWallSegment& segment);
// Writes one segment record, cut to the given size.
void WriteWallSegment(platform::BinaryWriter& out, std::size_t size, const TWallSegment& segment);

// ============================================================================
// Wall texture holder
// ============================================================================

// The map's seven wall textures ("zv_Wall01" to "zv_Wall07"). It stays on
// this client, is hidden and draws nothing.
class TWallControlObject : public Thing {
    ZARVO_THING_CLASS(TWallControlObject)
public:
    static constexpr int kTextureCount = 7;
    // Texture i is loaded from the program's "images\<name>.bmp".
    static constexpr const char* kTextureNames[kTextureCount] = {
        "zv_Wall01", "zv_Wall02", "zv_Wall03", "zv_Wall04", "zv_Wall05", "zv_Wall06", "zv_Wall07",
    };

    void InitDefaults() override;
    void Render(std::int32_t) override {}

    std::array<vn3d::TTextureClass*, kTextureCount> Textures{};
};

// ============================================================================
// Walls
// ============================================================================

class TWall : public TTerrainObject {
    ZARVO_THING_CLASS(TWall)
public:
    // The block behind the thing block: two counts, the height, the texture
    // index and the frame thickness.
    static constexpr std::int32_t kHeaderSize = 20;

    void InitDefaults() override;
    std::int32_t RecordSize(std::int32_t version) override;
    bool SaveToRecord(std::span<std::uint8_t> record, TLoadStreamObject& context,
                      std::int32_t version) override;
    // Reads the thing fields; the segments only when the wall has none yet.
    // A record whose counts are negative or that is too short for its
    // segments is refused (false) and changes nothing.
    bool LoadFromRecord(std::span<const std::uint8_t> record, TLoadStreamObject& context,
                        std::int32_t version) override;
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override;

    // Slot 34: nothing for a plain wall (see TWallFrame).
    virtual void RebuildGeometry() {}

    // Sets the index and takes that texture from the map's wall texture
    // holder (none for an index outside 0..6 or a map without the holder).
    void SetTextureIndex(std::int32_t index);
    std::int32_t GetTextureIndex() const { return TextureIndex; }
    // The normal passed to GL for a segment: the record's, with its z made
    // non-negative for a segment along x only and its x for one along z only.
    static vn3d::TVector3 SegmentNormal(const TWallSegment& segment);
    // Bounds from 0 and point 1 of every first-list segment, in x and z.
    void ComputeBounds();
    // Calls visit(column, row) for every cell that a segment's walk from
    // (column 1, row 1) to (column 2, row 2) visits (the wall's cell added),
    // stepping both coordinates toward the end, the end included. Only the
    // part of the walk inside the box [minColumn, maxColumn) x [minRow,
    // maxRow) is visited, so a corrupt segment of any length costs no more
    // than the box.
    template <class Visit>
    void WalkSegmentCells(const TWallSegment& segment, std::int64_t minColumn, std::int64_t maxColumn,
                          std::int64_t minRow, std::int64_t maxRow, Visit&& visit) const;
    // Binds the texture, resolving it first when needed.
    void BindTexture();
    // Around every segment and roof of the wall, as high as the wall and as
    // thick as its frame; false before the first draw has placed it.
    bool DrawnSphere(vn3d::TVector3& centre, float& radius) override;
    // The thing's look, the texture and the drawn fields of every segment.
    std::uint64_t DrawnLook() override;

    std::int32_t TextureIndex = 0;
    std::vector<TWallSegment> Segments;
    std::uint8_t BlockingRequested = 0;
    float Height = 0.1f;
    vn3d::TBaseTextureClass* Texture = nullptr;
    std::vector<TWallSegment> RoofSegments;
    float FrameThickness = 0;

protected:
    // Asks the terrain for a blocking refresh at the wall's cell.
    void InvalidateBlocking();
    // The wall's share of Render before its geometry: placement, lighting,
    // texture, texture matrix, translation and turn. Answers whether the
    // hover light was switched on.
    bool BeginDrawing();
    void EndDrawing(bool hoverLight);
};

class TWallWithRoof : public TWall {
    ZARVO_THING_CLASS(TWallWithRoof)
public:
    void Render(std::int32_t pass) override;
};

class TWallFrame : public TWall {
    ZARVO_THING_CLASS(TWallFrame)
public:
    void Render(std::int32_t pass) override;
    // Computes the bounds on the first placement.
    void AfterPlacement() override;
    // Once per wall with segments: asks for a blocking refresh; in the host
    // role the frame also refits itself to its grid and its entry ways.
    void RebuildGeometry() override;

private:
    void RefitToGrid();
};

// The map-created hook: a TWallControlObject with the seven wall textures,
// in every map but the root's default world.
void AttachWallTextures(TWorld* map);
// Chains AttachWallTextures into the map-created hook (the interactive
// items' start-up calls it after registering its classes).
void InstallWallTextures();

// ============================================================================
// Template definitions
// ============================================================================

namespace walls_detail {

// The steps k in [0, total] at which a walk coordinate start + sign x
// min(k, length) lies in [lo, hi); answers false when there are none.
bool WalkRange(std::int64_t start, std::int64_t sign, std::int64_t length, std::int64_t total, std::int64_t lo,
               std::int64_t hi, std::int64_t& first, std::int64_t& last);

}  // namespace walls_detail

template <class Visit>
void TWall::WalkSegmentCells(const TWallSegment& segment, std::int64_t minColumn, std::int64_t maxColumn,
                             std::int64_t minRow, std::int64_t maxRow, Visit&& visit) const {
    const TGridCell cell = GetGridCell();
    const std::int64_t x1 = static_cast<std::int64_t>(cell.Column) + segment.Column1;
    const std::int64_t y1 = static_cast<std::int64_t>(cell.Row) + segment.Row1;
    const std::int64_t x2 = static_cast<std::int64_t>(cell.Column) + segment.Column2;
    const std::int64_t y2 = static_cast<std::int64_t>(cell.Row) + segment.Row2;
    const std::int64_t lengthX = x2 >= x1 ? x2 - x1 : x1 - x2;
    const std::int64_t lengthY = y2 >= y1 ? y2 - y1 : y1 - y2;
    const std::int64_t signX = x2 > x1 ? 1 : (x2 < x1 ? -1 : 0);
    const std::int64_t signY = y2 > y1 ? 1 : (y2 < y1 ? -1 : 0);
    const std::int64_t total = lengthX > lengthY ? lengthX : lengthY;
    std::int64_t firstX = 0, lastX = 0, firstY = 0, lastY = 0;
    if (!walls_detail::WalkRange(x1, signX, lengthX, total, minColumn, maxColumn, firstX, lastX)) return;
    if (!walls_detail::WalkRange(y1, signY, lengthY, total, minRow, maxRow, firstY, lastY)) return;
    const std::int64_t first = firstX > firstY ? firstX : firstY;
    const std::int64_t last = lastX < lastY ? lastX : lastY;
    for (std::int64_t k = first; k <= last; ++k) {
        const std::int64_t x = x1 + signX * (k < lengthX ? k : lengthX);
        const std::int64_t y = y1 + signY * (k < lengthY ? k : lengthY);
        visit(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
    }
}

}  // namespace zarvo
