// Walls: segment records, the wall block of the thing record, the blocking
// pass, bounds, drawing of roofed walls and frames, the frame's refit in the
// host role, and the map's wall textures.
#include "client/world/walls.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "client/world/interactive_items.h"
#include "client/world/root.h"
#include "client/world/startup_services.h"
#include "client/world/terrain_bases.h"
#include "client/world/thing_record.h"
#include "client/world/world_gl_state.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "engine/gl_state.h"
#include "engine/textures.h"
#include "platform/binary_io.h"
#include "platform/system_services.h"

namespace zarvo {

namespace {

// Where the trailing bytes of a segment record begin.
constexpr std::size_t kTrailingOffset = 104;

// The record version from which segments take 150 bytes.
constexpr std::int32_t kLongSegmentVersion = 4;

// Reader, writer and RecordSize all take the segment size from here, so that they agree for each
// version.
std::size_t SegmentSizeOf(std::int32_t version) {
    return version >= kLongSegmentVersion ? TWallSegment::kRecordSize : TWallSegment::kOldRecordSize;
}

vn3d::TVector3 ReadVector(platform::BinaryReader& in) {
    vn3d::TVector3 v;
    v.x = in.f32();
    v.y = in.f32();
    v.z = in.f32();
    return v;
}

void WriteVector(platform::BinaryWriter& out, const vn3d::TVector3& v) {
    out.f32(v.x);
    out.f32(v.y);
    out.f32(v.z);
}

void Vertex(float x, float y, float z, float s, float t) {
    // The texture coordinate must come first, because glVertex3f takes the current one with it.
    glTexCoord2f(s, t);
    glVertex3f(x, y, z);
}

}  // namespace

// ============================================================================
// Segment record
// ============================================================================

bool ReadWallSegment(platform::BinaryReader& in, std::size_t size, TWallSegment& segment) {
    // The segment is read through a reader of its own, limited to size bytes, into a local copy.
    // The caller's segment is replaced only when everything was read.
    platform::BinaryReader r = in.sub(size);
    TWallSegment s;
    r.bytes(s.Leading.data(), s.Leading.size());
    s.Point1 = ReadVector(r);
    s.Point2 = ReadVector(r);
    s.Column1 = r.i32();
    s.Row1 = r.i32();
    s.Column2 = r.i32();
    s.Row2 = r.i32();
    s.Normal = ReadVector(r);
    s.TextureRepeat = r.f32();
    s.RoofS1 = r.f32();
    s.RoofT1 = r.f32();
    s.RoofS2 = r.f32();
    s.RoofT2 = r.f32();
    s.StartExtensionX = r.f32();
    s.StartExtensionZ = r.f32();
    s.EndExtensionX = r.f32();
    s.EndExtensionZ = r.f32();
    // An old record ends within the trailing bytes; the rest stays zero.
    const std::size_t trailing = std::min(s.Trailing.size(), size > kTrailingOffset ? size - kTrailingOffset : 0);
    // Between the leading bytes and these lie 88 bytes of fields. A 150-byte record leaves 150 -
    // 104 = 46 bytes here, and a record of 104 or less leaves none.
    r.bytes(s.Trailing.data(), trailing);
    if (!r.ok() || !in.ok()) return false;
    segment = s;
    return true;
}

// The order of the fields must stay that of ReadWallSegment. The full record is built first and
// then cut to size, so an older version loses only the end of the trailing bytes.
void WriteWallSegment(platform::BinaryWriter& out, std::size_t size, const TWallSegment& s) {
    platform::BinaryWriter w;
    w.bytes(s.Leading.data(), s.Leading.size());
    WriteVector(w, s.Point1);
    WriteVector(w, s.Point2);
    w.i32(s.Column1);
    w.i32(s.Row1);
    w.i32(s.Column2);
    w.i32(s.Row2);
    WriteVector(w, s.Normal);
    w.f32(s.TextureRepeat);
    w.f32(s.RoofS1);
    w.f32(s.RoofT1);
    w.f32(s.RoofS2);
    w.f32(s.RoofT2);
    w.f32(s.StartExtensionX);
    w.f32(s.StartExtensionZ);
    w.f32(s.EndExtensionX);
    w.f32(s.EndExtensionZ);
    w.bytes(s.Trailing.data(), s.Trailing.size());
    out.bytes(w.data().data(), std::min(size, w.size()));
}

namespace walls_detail {

// Finds the steps 0 to total at which one coordinate lies in [lo, hi), without walking them. The
// coordinate moves one cell per step for length steps and then stands still, so total should not
// be below length. 64-bit values keep the differences of 32-bit cells from overflowing.
bool WalkRange(std::int64_t start, std::int64_t sign, std::int64_t length, std::int64_t total, std::int64_t lo,
               std::int64_t hi, std::int64_t& first, std::int64_t& last) {
    first = 0;
    last = total;
    // A coordinate that does not move is inside for every step or for none.
    if (sign == 0) return start >= lo && start < hi;
    // d(k) = min(k, length) is how far the coordinate has moved; find the
    // steps where start + sign x d lies in [lo, hi).
    std::int64_t dMin = 0;
    std::int64_t dMax = length;
    if (sign > 0) {
        // With start 2, length 5 and the range [4, 6) this gives steps 2 to 3, which are the cells
        // 4 and 5.
        dMin = std::max(dMin, lo - start);
        dMax = std::min(dMax, hi - 1 - start);
    } else {
        // The mirrored case: from start 5 downwards, with length 5 and the range [0, 4), the steps
        // are 2 to 5, which are the cells 3 to 0.
        dMin = std::max(dMin, start - (hi - 1));
        dMax = std::min(dMax, start - lo);
    }
    if (dMin > dMax) return false;
    first = dMin;
    // Once the coordinate has reached its end, every later step keeps it.
    last = dMax >= length ? total : dMax;
    return first <= last;
}

}  // namespace walls_detail

// ============================================================================
// Wall texture holder
// ============================================================================

void TWallControlObject::InitDefaults() {
    // The base defaults come first because the lines below override some of them.
    Thing::InitDefaults();
    LocalOnly = 1;
    Visible = 0;
    OwnsModel = 0;
}

// ============================================================================
// TWall: defaults, record, events
// ============================================================================

void TWall::InitDefaults() {
    // Must run before the assignments, which replace values of the base. LoadFromRecord has to set
    // HoverLight back to 0 once more, since the base block carries that field.
    TTerrainObject::InitDefaults();
    Kind = kindWall;
    HoverLight = 0;
    Turnable = 0;
    OwnsModel = 0;
}

// Unlike the size of the base block, this one depends on the segments the wall holds at the
// moment. Two wall segments and one roof segment in version 4 take the base block, the header and
// 3 x 150 bytes. The sum is made in 64 bits and capped, so it cannot turn negative.
std::int32_t TWall::RecordSize(std::int32_t version) {
    const std::int64_t segments = static_cast<std::int64_t>(Segments.size()) + RoofSegments.size();
    const std::int64_t size = Thing::RecordSize(version) + kHeaderSize +
                              segments * static_cast<std::int64_t>(SegmentSizeOf(version));
    return static_cast<std::int32_t>(std::min<std::int64_t>(size, std::numeric_limits<std::int32_t>::max()));
}

bool TWall::SaveToRecord(std::span<std::uint8_t> record, TLoadStreamObject& context, std::int32_t version) {
    if (!Thing::SaveToRecord(record, context, version)) return false;
    // Set here as well, because Thing::SaveToRecord returns before setting it when SkipBaseBlocks
    // is on, while the segments are written all the same.
    context.CoordVersion = 2;
    const std::size_t segmentSize = SegmentSizeOf(version);
    platform::BinaryWriter out;
    out.i32(static_cast<std::int32_t>(Segments.size()));
    out.f32(Height);
    out.i32(TextureIndex);
    out.i32(static_cast<std::int32_t>(RoofSegments.size()));
    out.f32(FrameThickness);
    // Wall segments come before roof segments. Nothing in a segment tells its kind, so the reader
    // depends on this order and on the two counts in the header.
    for (const TWallSegment& segment : Segments) WriteWallSegment(out, segmentSize, segment);
    for (const TWallSegment& segment : RoofSegments) WriteWallSegment(out, segmentSize, segment);
    const std::size_t offset = static_cast<std::size_t>(Thing::RecordSize(version));
    // The copy does not measure the record. It relies on the test at the start of
    // Thing::SaveToRecord, which compares the record with the wall's RecordSize.
    std::copy(out.data().begin(), out.data().end(), record.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

// Works in three stages: check the segment counts, read the base block, then take over the wall
// block. Only a wall that has no segments yet takes the wall block; for others a record renews the
// base block and leaves height, texture and segments alone.
bool TWall::LoadFromRecord(std::span<const std::uint8_t> record, TLoadStreamObject& context,
                           std::int32_t version) {
    const std::size_t offset = static_cast<std::size_t>(std::max(0, Thing::RecordSize(version)));
    const std::size_t segmentSize = SegmentSizeOf(version);
    const bool firstRecord = Segments.empty() && RoofSegments.empty();
    std::int32_t firstCount = 0;
    std::int32_t secondCount = 0;
    if (firstRecord) {
        // The counts are checked before anything is read, so a record that
        // cannot hold its segments leaves the wall as it was.
        if (record.size() < offset + kHeaderSize) return false;
        platform::BinaryReader header(record.subspan(offset, kHeaderSize));
        firstCount = header.i32();
        // Steps over the height and the texture index to reach the roof count.
        header.skip(8);
        secondCount = header.i32();
        if (firstCount < 0 || secondCount < 0) return false;
        // Counted in 64 bits, since a count near the 32-bit limit times 150 bytes would wrap to a
        // small number and pass the test.
        const std::uint64_t needed = offset + kHeaderSize + (static_cast<std::uint64_t>(firstCount) + secondCount) *
                                                                  static_cast<std::uint64_t>(segmentSize);
        if (record.size() < needed) return false;
    }

    // This call compares the record with RecordSize, which counts no segments for a wall that is
    // still empty. That is why the counts had to be tested separately above.
    if (!Thing::LoadFromRecord(record, context, version)) return false;
    // The base block has just overwritten this flag, so the default of walls is restored.
    HoverLight = 0;
    if (firstRecord) {
        platform::BinaryReader in(record.subspan(offset));
        in.skip(4);
        Height = in.f32();
        const std::int32_t textureIndex = in.i32();
        in.skip(4);
        FrameThickness = in.f32();
        // Also looks for the texture at once. If no holder is on the map yet, BindTexture tries
        // again when the wall is drawn.
        SetTextureIndex(textureIndex);
        std::vector<TWallSegment> first(static_cast<std::size_t>(firstCount));
        std::vector<TWallSegment> second(static_cast<std::size_t>(secondCount));
        // The length test above covers all segments, so the results are not examined here.
        for (TWallSegment& segment : first) ReadWallSegment(in, segmentSize, segment);
        for (TWallSegment& segment : second) ReadWallSegment(in, segmentSize, segment);
        if (!context.SkipBaseBlocks && context.CoordVersion < 2) {
            // Records of the older convention mirror the x axis; the roof
            // rectangles carry no normal of their own.
            for (TWallSegment& s : first) {
                s.Point1.x = -s.Point1.x;
                s.Point2.x = -s.Point2.x;
                // The grid columns must change sign together with the points, because RefitToGrid
                // computes the points from them: column 3 at x 0.3 becomes column -3 at x -0.3.
                s.Column1 = -s.Column1;
                s.Column2 = -s.Column2;
                s.Normal.x = -s.Normal.x;
            }
            for (TWallSegment& s : second) {
                s.Point1.x = -s.Point1.x;
                s.Point2.x = -s.Point2.x;
                s.Column1 = -s.Column1;
                s.Column2 = -s.Column2;
            }
        }
        {
            // Reading and mirroring happen on local lists without the lock. Both lists are then
            // exchanged under one lock, so whoever holds it never sees new walls with an old roof.
            TWorldLockGuard lock(WorldLock());
            Segments = std::move(first);
            RoofSegments = std::move(second);
        }
        // Comes after the exchange, because a frame's RebuildGeometry does nothing while the wall
        // has no segments.
        if (!context.SkipBaseBlocks && context.CoordVersion < 2) RebuildGeometry();
    }
    // Done for later records too, since the base block may have moved the wall.
    InvalidateBlocking();
    ComputeBounds();
    return true;
}

// Reports the one cell the wall's position falls in, not the cells under its segments. Without a
// map or terrain it does nothing.
void TWall::InvalidateBlocking() {
    TWorld* map = GetWorld();
    if (!map || !map->Terrain) return;
    const TGridCell cell = GetGridCell();
    map->Terrain->Invalidate(2, cell.Column, cell.Row);
}

// A move only reports the change to the terrain. The cells are marked when evMarkBlocking arrives,
// from the segments as they are then.
void TWall::HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) {
    TTerrainObject::HandleEvent(id, param, sender);
    if (id == evMoved) {
        InvalidateBlocking();
        return;
    }
    if (id != evMarkBlocking) return;
    TWorld* map = GetWorld();
    TBaseTerrain* terrain = map ? map->Terrain.get() : nullptr;
    if (!terrain || !terrain->Maps) return;
    // The walk is cut to the box around every grid; cells between grids
    // are asked of the terrain one by one.
    std::int64_t minColumn = std::numeric_limits<std::int64_t>::max();
    std::int64_t maxColumn = std::numeric_limits<std::int64_t>::min();
    std::int64_t minRow = minColumn;
    std::int64_t maxRow = maxColumn;
    for (TBaseMap* grid : terrain->Maps->Items) {
        if (!grid) continue;
        minColumn = std::min<std::int64_t>(minColumn, grid->MinX());
        maxColumn = std::max<std::int64_t>(maxColumn, grid->MaxX());
        minRow = std::min<std::int64_t>(minRow, grid->MinY());
        maxRow = std::max<std::int64_t>(maxRow, grid->MaxY());
    }
    // The upper limits are exclusive, so equal limits mean an empty box.
    if (minColumn >= maxColumn || minRow >= maxRow) return;
    // Roof segments are left out: only the walls themselves block cells.
    for (const TWallSegment& segment : Segments) {
        WalkSegmentCells(segment, minColumn, maxColumn, minRow, maxRow, [&](std::int32_t x, std::int32_t y) {
            if (!terrain->InsideAnyMap(x, y)) return;
            // Adds the one flag and keeps the others of the cell; nothing here ever clears it.
            if (TTerrainCell* cell = terrain->CellAt(x, y)) cell->CellFlags |= kCellBlocked;
        });
    }
}

// The index is kept even when it is out of range or no holder is found; Texture is then null. The
// first holder among the active slots supplies the texture, and the lock is held while the slots
// are walked.
void TWall::SetTextureIndex(std::int32_t index) {
    TextureIndex = index;
    Texture = nullptr;
    if (index < 0 || index >= TWallControlObject::kTextureCount) return;
    TWorld* map = GetWorld();
    if (!map) return;
    TWorldLockGuard lock(WorldLock());
    for (Thing* thing : map->ActiveSlots()) {
        if (auto* holder = dynamic_cast<TWallControlObject*>(thing)) {
            Texture = holder->Textures[static_cast<std::size_t>(index)];
            return;
        }
    }
}

// The normal used for lighting. A wall running exactly along x or z gets its normal turned to the
// positive side, so (0, 0, -1) becomes (0, 0, 1) and opposite walls are lit alike. Slanted and
// zero-length segments keep the stored normal.
vn3d::TVector3 TWall::SegmentNormal(const TWallSegment& s) {
    vn3d::TVector3 normal = s.Normal;
    if (std::fabs(s.Point2.x - s.Point1.x) > 0 && s.Point2.z == s.Point1.z)
        normal.z = std::fabs(normal.z);
    else if (std::fabs(s.Point2.z - s.Point1.z) > 0 && s.Point2.x == s.Point1.x)
        normal.x = std::fabs(normal.x);
    return normal;
}

void TWall::ComputeBounds() {
    // Starting from zero keeps the wall's own origin inside the box: start points at x 0.2 and 0.5
    // give 0 to 0.5. The vertical bounds are not touched.
    float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
    for (const TWallSegment& s : Segments) {
        minX = std::min(minX, s.Point1.x);
        maxX = std::max(maxX, s.Point1.x);
        minZ = std::min(minZ, s.Point1.z);
        maxZ = std::max(maxZ, s.Point1.z);
    }
    Bounds[0] = minX;
    Bounds[3] = maxX;
    Bounds[2] = minZ;
    Bounds[5] = maxZ;
}

// ============================================================================
// Drawing
// ============================================================================

void TWall::BindTexture() {
    // While no texture is known, each drawing searches again, so a holder added after the wall is
    // still found. If there is none, whatever texture was bound before stays bound.
    if (!Texture) SetTextureIndex(TextureIndex);
    if (Texture) Texture->Bind();
}

std::uint64_t TWall::DrawnLook() {
    TLookDigest look;
    look.Add(TTerrainObject::DrawnLook()).Add(Texture).Add(TextureIndex).Add(Height).Add(FrameThickness);
    for (const std::vector<TWallSegment>* list : {&Segments, &RoofSegments}) {
        // The length goes in as well, so that moving a segment from one list to the other changes
        // the value. Columns and rows are left out because the drawing does not read them.
        look.Add(list->size());
        for (const TWallSegment& s : *list) {
            look.Add(s.Point1).Add(s.Point2).Add(s.Normal).Add(s.TextureRepeat);
            look.Add(s.RoofS1).Add(s.RoofT1).Add(s.RoofS2).Add(s.RoofT2);
            look.Add(s.StartExtensionX).Add(s.StartExtensionZ).Add(s.EndExtensionX).Add(s.EndExtensionZ);
        }
    }
    return look.Value();
}

bool TWall::DrawnSphere(vn3d::TVector3& centre, float& radius) {
    if (!Placed || Selected) return false;
    double reach = 0;
    auto grow = [&reach](float x, float y, float z) {
        reach = std::max(reach, std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y +
                                          static_cast<double>(z) * z));
    };
    for (const std::vector<TWallSegment>* list : {&Segments, &RoofSegments})
        for (const TWallSegment& s : *list) {
            grow(s.Point1.x, s.Point1.y, s.Point1.z);
            // Takes the height from the first point, as Render does for both ends of a segment.
            grow(s.Point2.x, s.Point1.y, s.Point2.z);
            grow(s.StartExtensionX, 0, s.StartExtensionZ);
            grow(s.EndExtensionX, 0, s.EndExtensionZ);
        }
    centre = Position;
    // A frame's corners reach past the points by their extensions and its
    // faces stand off by the thickness.
    radius = static_cast<float>(2 * reach + std::fabs(Height) + std::fabs(FrameThickness));
    return true;
}

// Must be paired with EndDrawing, which pops the matrix pushed here. The answer tells whether the
// hover light was switched on; passing it back switches off just that, even if Hovered has changed
// in between.
bool TWall::BeginDrawing() {
    if (!Placed) AfterPlacement();
    TWorld* map = GetWorld();
    WorldLighting(map, true);
    WorldTexturing(map, true);
    const bool hoverLight = Hovered && HoverLight;
    if (hoverLight) WorldHoverLight(map, true);
    BindTexture();
    vn3d::SetTextureMatrix(0, 0, 1, 1);
    glPushMatrix();
    glTranslatef(Position.x, Position.y, Position.z);
    glRotatef(Heading, 0, 1, 0);
    return hoverLight;
}

void TWall::EndDrawing(bool hoverLight) {
    if (hoverLight) WorldHoverLight(GetWorld(), false);
    glPopMatrix();
}

void TWallWithRoof::Render(std::int32_t) {
    const bool hoverLight = BeginDrawing();
    for (const TWallSegment& s : Segments) {
        // OpenGL allows no matrix change between glBegin and glEnd, so each segment has its own
        // pair. A repeat of 3 stretches s from 0..1 to 0..3.
        vn3d::SetTextureMatrix(0, 0, s.TextureRepeat, 1);
        const vn3d::TVector3 n = SegmentNormal(s);
        glBegin(GL_QUADS);
        glNormal3f(n.x, n.y, n.z);
        Vertex(s.Point1.x, s.Point1.y, s.Point1.z, 0, 0);
        Vertex(s.Point2.x, s.Point1.y, s.Point2.z, 1, 0);
        // The side faces use the half of the texture with t from 0 to 0.5; the top of a frame uses
        // the other half.
        Vertex(s.Point2.x, s.Point1.y + Height, s.Point2.z, 1, 0.5f);
        Vertex(s.Point1.x, s.Point1.y + Height, s.Point1.z, 0, 0.5f);
        glEnd();
    }
    // The roof keeps the texture matrix of the last wall segment.
    glBegin(GL_QUADS);
    for (const TWallSegment& s : RoofSegments) {
        glNormal3f(0, 1, 0);
        // The two points are opposite corners of a rectangle along the axes. Their own y is
        // ignored, and the roof lies flat at Height.
        Vertex(s.Point1.x, Height, s.Point1.z, s.RoofS1, s.RoofT1);
        Vertex(s.Point2.x, Height, s.Point1.z, s.RoofS2, s.RoofT1);
        Vertex(s.Point2.x, Height, s.Point2.z, s.RoofS2, s.RoofT2);
        Vertex(s.Point1.x, Height, s.Point2.z, s.RoofS1, s.RoofT2);
    }
    glEnd();
    EndDrawing(hoverLight);
    // Later drawings take texture coordinates as they are.
    vn3d::SetTextureMatrix(0, 0, 1, 1);
}

void TWallFrame::Render(std::int32_t) {
    const bool hoverLight = BeginDrawing();
    const float t = FrameThickness;
    const float h = Height;
    const std::size_t count = Segments.size();
    for (std::size_t i = 0; i < count; ++i) {
        const TWallSegment& s = Segments[i];
        // The offset uses the stored normal and not the one from SegmentNormal, whose sign may
        // have been turned and would then no longer fit the extensions. It goes to both sides, so
        // a thickness of 0.02 makes a frame 0.04 deep.
        const float dx = t * s.Normal.x;
        const float dz = t * s.Normal.z;
        const float ex1 = s.StartExtensionX, ez1 = s.StartExtensionZ;
        const float ex2 = s.EndExtensionX, ez2 = s.EndExtensionZ;
        const float x1 = s.Point1.x, y1 = s.Point1.y, z1 = s.Point1.z;
        const float x2 = s.Point2.x, z2 = s.Point2.z;
        const vn3d::TVector3 n = SegmentNormal(s);
        vn3d::SetTextureMatrix(0, 0, s.TextureRepeat, 1);
        glBegin(GL_QUADS);
        glNormal3f(n.x, n.y, n.z);
        // Front face.
        Vertex(x1 + dx + ex1, y1, z1 + dz + ez1, 0, 0);
        Vertex(x2 + dx + ex2, y1, z2 + dz + ez2, 1, 0);
        Vertex(x2 + dx + ex2, y1 + h, z2 + dz + ez2, 1, 0.5f);
        Vertex(x1 + dx + ex1, y1 + h, z1 + dz + ez1, 0, 0.5f);
        // Back face.
        Vertex(x1 - dx - ex1, y1, z1 - dz - ez1, 0, 0);
        Vertex(x2 - dx - ex2, y1, z2 - dz - ez2, 1, 0);
        Vertex(x2 - dx - ex2, y1 + h, z2 - dz - ez2, 1, 0.5f);
        Vertex(x1 - dx - ex1, y1 + h, z1 - dz - ez1, 0, 0.5f);
        // Top.
        glNormal3f(0, 1, 0);
        Vertex(x1 + dx + ex1, y1 + h, z1 + dz + ez1, 0, 0.5f);
        Vertex(x2 + dx + ex2, y1 + h, z2 + dz + ez2, 1, 0.5f);
        Vertex(x2 - dx - ex2, y1 + h, z2 - dz - ez2, 1, 1);
        Vertex(x1 - dx - ex1, y1 + h, z1 - dz - ez1, 0, 1);
        // End caps of the whole frame.
        glNormal3f(n.x, n.y, n.z);
        // Only the two open ends of the chain need a cap, as inner joints are closed by the
        // neighbouring segment. A single segment gets both caps. RefitToGrid gives these outer
        // ends no extension, so none is applied here.
        if (i == 0) {
            Vertex(x1 + dx, y1, z1 + dz, 0, 0);
            Vertex(x1 - dx, y1, z1 - dz, 1, 0);
            Vertex(x1 - dx, y1 + h, z1 - dz, 1, 0.5f);
            Vertex(x1 + dx, y1 + h, z1 + dz, 0, 0.5f);
        }
        if (i + 1 == count) {
            Vertex(x2 + dx, y1, z2 + dz, 0, 0);
            Vertex(x2 - dx, y1, z2 - dz, 1, 0);
            Vertex(x2 - dx, y1 + h, z2 - dz, 1, 0.5f);
            Vertex(x2 + dx, y1 + h, z2 + dz, 0, 0.5f);
        }
        glEnd();
    }
    EndDrawing(hoverLight);
    vn3d::SetTextureMatrix(0, 0, 1, 1);
}

// ============================================================================
// TWallFrame: placement and rebuild
// ============================================================================

void TWallFrame::AfterPlacement() {
    // Taken before the base call, which may set Placed; the bounds are computed at the first
    // placement only.
    const bool first = !Placed;
    TWall::AfterPlacement();
    if (first) ComputeBounds();
}

// BlockingRequested lets the rebuild through once, and nothing here clears it. An empty frame
// returns before the flag is set, so it can still be rebuilt after its segments arrive.
void TWallFrame::RebuildGeometry() {
    if (Segments.empty() || BlockingRequested) return;
    BlockingRequested = 1;
    InvalidateBlocking();
    // The refit uses random offsets and turns entry ways; run by every participant, it would give
    // each a slightly different frame.
    if (IsHostRole()) RefitToGrid();
}

void TWallFrame::RefitToGrid() {
    // One small offset for all points keeps the frame off the cell lines.
    const float jitterX = static_cast<float>(platform::RandomFloat() * 0.002);
    const float jitterZ = static_cast<float>(platform::RandomFloat() * 0.002);
    for (TWallSegment& s : Segments) {
        // Points are computed afresh from the grid numbers, column 7 giving 0.7 plus the offset,
        // so an earlier shortening or offset does not add up. Sharing one offset keeps the corners
        // of neighbouring segments together.
        s.Point1.x = static_cast<float>(s.Column1 * 0.1) + jitterX;
        s.Point1.z = static_cast<float>(s.Row1 * 0.1) + jitterZ;
        s.Point2.x = static_cast<float>(s.Column2 * 0.1) + jitterX;
        s.Point2.z = static_cast<float>(s.Row2 * 0.1) + jitterZ;
    }
    // Where two segments meet at a right angle, each face reaches the
    // other's face: the end of the first by the second's normal, the start
    // of the second by the first's.
    for (std::size_t i = 0; i + 1 < Segments.size(); ++i) {
        TWallSegment& a = Segments[i];
        TWallSegment& b = Segments[i + 1];
        const float dot = a.Normal.x * b.Normal.x + a.Normal.z * b.Normal.z;
        // Normals (0, 0, 1) and (1, 0, 0) give 0 and are joined; two parallel ones give 1 or -1
        // and keep the extensions they have.
        if (std::fabs(dot) > 1e-3f) continue;
        // With those normals and a thickness of 0.02, the first segment's front ends at the corner
        // plus (0, 0.02) plus (0.02, 0), and the second's starts at the corner plus (0.02, 0) plus
        // (0, 0.02): the same point.
        a.EndExtensionX = b.Normal.x * FrameThickness;
        a.EndExtensionZ = b.Normal.z * FrameThickness;
        b.StartExtensionX = a.Normal.x * FrameThickness;
        b.StartExtensionZ = a.Normal.z * FrameThickness;
    }

    // Entry ways within a cell of the frame's two open ends shorten that end
    // by half their extent along the wall and turn along it.
    TWorld* map = GetWorld();
    if (map && !Segments.empty()) {
        const TGridCell cell = GetGridCell();
        struct End {
            TWallSegment* Segment;
            bool Start;
        };
        // In a frame of one segment both ends are the same segment. The length is measured again
        // for each end, so the second cut starts from what the first has left.
        for (End end : {End{&Segments.front(), true}, End{&Segments.back(), false}}) {
            TWallSegment& s = *end.Segment;
            // Segment columns and rows count from the wall's own cell. The sum is made in 64 bits
            // so that large values cannot overflow.
            const std::int64_t endColumn = static_cast<std::int64_t>(cell.Column) + (end.Start ? s.Column1 : s.Column2);
            const std::int64_t endRow = static_cast<std::int64_t>(cell.Row) + (end.Start ? s.Row1 : s.Row2);
            for (Thing* thing : map->ActiveSlots()) {
                auto* way = dynamic_cast<TEntryWay*>(thing);
                if (!way || way->Removed) continue;
                const TGridCell at = way->GetGridCell();
                if (std::llabs(at.Column - endColumn) > 1 || std::llabs(at.Row - endRow) > 1) continue;
                const float dx = s.Point2.x - s.Point1.x;
                const float dz = s.Point2.z - s.Point1.z;
                const float length = std::sqrt(dx * dx + dz * dz);
                // Also guards the division below; a segment without length has no direction to
                // shorten along.
                if (length <= 0) break;
                const bool alongX = std::fabs(dx) >= std::fabs(dz);
                const float extent = alongX ? way->Bounds[3] - way->Bounds[0] : way->Bounds[5] - way->Bounds[2];
                // The share of the length to take away: an extent of 0.2 on a length of 0.8 gives
                // 0.125, which moves the end by 0.1. The limit keeps the end from passing the
                // other one.
                const float cut = std::min(extent * 0.5f, length) / length;
                if (end.Start) {
                    s.Point1.x += dx * cut;
                    s.Point1.z += dz * cut;
                } else {
                    s.Point2.x -= dx * cut;
                    s.Point2.z -= dz * cut;
                }
                // Follows the segment's normal: +z gives 0, +x 90, -x -90 and -z 180 degrees.
                float heading = 0;
                if (std::fabs(s.Normal.x) > std::fabs(s.Normal.z))
                    heading = s.Normal.x > 0 ? 90.0f : -90.0f;
                else if (s.Normal.z < 0)
                    heading = 180.0f;
                way->SetHeading(heading);
                // The first entry way found near an end is the only one that counts for it.
                break;
            }
        }
    }
    // The points have moved, so the bounds from before no longer fit.
    ComputeBounds();
}

// ============================================================================
// Map-created hook
// ============================================================================

namespace {

// The hook that was installed before this one, or null; AttachWallTextures calls it first so that
// the chain stays whole.
TWorldProc PreviousWorldCreated = nullptr;

}  // namespace

void AttachWallTextures(TWorld* map) {
    if (PreviousWorldCreated) PreviousWorldCreated(map);
    if (!map) return;
    map->SetUnitName("uBasicObjects");
    // Such a map gets no holder from here, so SetTextureIndex finds no texture through it.
    if (map->IsDefaultWorld || !map->TextureTable) return;
    TWallControlObject* holder = NewThing<TWallControlObject>();
    for (int i = 1; i <= TWallControlObject::kTextureCount; ++i) {
        const std::string name = TWallControlObject::kTextureNames[i - 1];
        // Widens the name character by character, which is right only for plain ASCII names.
        vn3d::TTextureClass* texture = map->TextureTable->AddTexture(0, 0, std::u16string(name.begin(), name.end()));
        texture->LoadTextureFile(ProgramFolder / "images" / (name + ".bmp"));
        // The loop counts from 1 but the slots from 0, and TextureIndex of a wall refers to the
        // slot.
        holder->Textures[static_cast<std::size_t>(i - 1)] = texture;
    }
    // Added last, so that a wall finding the holder among the active slots also finds its textures
    // filled in.
    map->AddThing(holder);
}

// Meant to run once: if the call hands back the hook it replaces, a second run would make
// AttachWallTextures its own predecessor and it would call itself without end.
void InstallWallTextures() { PreviousWorldCreated = ChainWorldCreated(AttachWallTextures); }

}  // namespace zarvo
