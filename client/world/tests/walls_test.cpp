// Walls: the segment records byte for byte, old record versions and the
// mirrored coordinate convention, refusing malformed records, the cells a
// wall blocks, bounds, textures from the map's wall texture holder, and the
// frame's rebuild.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "client/world/tests/environment_fixture.h"
#include "client/world/thing_record.h"
#include "engine/textures.h"
#include "platform/binary_io.h"

namespace zarvo::testing {
namespace {

// A segment record image with recognisable values: byte i of the parts not
// read by the walls is i, and the fields hold the given values.
struct SegmentImage {
    vn3d::TVector3 p1{0.1f, 0.2f, 0.3f};
    vn3d::TVector3 p2{0.4f, 0.5f, 0.6f};
    std::int32_t c1 = 1, r1 = 2, c2 = 3, r2 = 4;
    vn3d::TVector3 normal{0.0f, 0.0f, -1.0f};
    float repeat = 2.5f;

    // The order of the writes is the layout: 16 leading bytes, six point floats up to byte 40,
    // four grid integers up to 56, normal and repeat up to 72, eight roof and extension floats up
    // to 104, then 46 trailing bytes to reach 150. Moving one write shifts everything after it.
    std::vector<std::uint8_t> Bytes(std::size_t size = TWallSegment::kRecordSize) const {
        platform::BinaryWriter out;
        for (int i = 0; i < 16; ++i) out.u8(static_cast<std::uint8_t>(i));
        for (float v : {p1.x, p1.y, p1.z, p2.x, p2.y, p2.z}) out.f32(v);
        for (std::int32_t v : {c1, r1, c2, r2}) out.i32(v);
        for (float v : {normal.x, normal.y, normal.z, repeat}) out.f32(v);
        for (float v : {0.25f, 0.5f, 0.75f, 1.0f, 0.01f, 0.02f, 0.03f, 0.04f}) out.f32(v);
        for (int i = 104; i < 150; ++i) out.u8(static_cast<std::uint8_t>(i));
        std::vector<std::uint8_t> bytes = out.take();
        // Resizing to 112 drops bytes 112 to 149 but keeps the first eight trailing bytes, which
        // gives the short segment of the older versions.
        bytes.resize(size);
        return bytes;
    }
};

// Builds record images by hand, loads them through the wall's own reader, and checks the outcome
// on the wall itself or in the terrain's cell flags.
class WallsTest : public EnvironmentTest {
protected:
    // A record of the version with the wall block: header values, then the
    // segment images (each cut to the version's segment size).
    static std::vector<std::uint8_t> WallRecord(std::int32_t version, const std::vector<SegmentImage>& first,
                                                const std::vector<SegmentImage>& second, float height = 0.3f,
                                                std::int32_t texture = 2, float thickness = 0.02f) {
        // Version 4 lengthens a segment from 112 to 150 bytes, while version 3 already lengthens
        // the part before the wall block from 256 to 300. A version 3 record therefore pairs the
        // long front part with short segments.
        const std::size_t segmentSize = version >= 4 ? 150 : 112;
        // The front part stays zero, and tests that need a value there patch the returned bytes.
        // From version 3 on the wall block starts at 300: first count at 300, height at 304,
        // texture at 308, second count at 312, thickness at 316, segments from 320.
        std::vector<std::uint8_t> record(version >= 3 ? 300 : 256, 0);
        platform::BinaryWriter out;
        out.i32(static_cast<std::int32_t>(first.size()));
        out.f32(height);
        out.i32(texture);
        out.i32(static_cast<std::int32_t>(second.size()));
        out.f32(thickness);
        // Both counts come before both lists, so where the second list starts depends on the first
        // count: two first segments of 150 bytes put it at 320 + 300 = 620.
        for (const auto& s : first) out.bytes(s.Bytes(segmentSize));
        for (const auto& s : second) out.bytes(s.Bytes(segmentSize));
        record.insert(record.end(), out.data().begin(), out.data().end());
        return record;
    }
    // Loads with a context that skips the base block (as between
    // participants) unless coordinates are given.
    bool Load(TWall* wall, const std::vector<std::uint8_t>& record, std::int32_t version, bool skip = true,
              std::int32_t coordVersion = 2) {
        // A fresh context for each load keeps settings and strings of one load from reaching the
        // next. The reader's verdict is passed on unchanged, so callers can assert on it.
        TLoadStreamObject context;
        context.SkipBaseBlocks = skip ? 1 : 0;
        context.CoordVersion = coordVersion;
        return wall->LoadFromRecord(record, context, version);
    }
    // Scans the whole 128 x 128 grid rather than the expected cells, so a cell marked by mistake
    // shows up too. The set makes the comparison independent of the order in which a wall walks
    // its cells.
    std::set<std::pair<std::int32_t, std::int32_t>> BlockedCells() {
        std::set<std::pair<std::int32_t, std::int32_t>> cells;
        for (std::int32_t y = -64; y < 64; ++y)
            for (std::int32_t x = -64; x < 64; ++x)
                if (terrain->CellAt(x, y)->CellFlags & kCellBlocked) cells.insert({x, y});
        return cells;
    }
};

// ============================================================================
// Records
// ============================================================================

TEST_F(WallsTest, SegmentRecordsRoundTripByteForByte) {
    auto* wall = Add<TWallWithRoof>(map);
    SegmentImage a, b, roof;
    // Only the second segment differs in its points and column, so reading the first one twice, or
    // stepping by the wrong size, shows in the checks on Segments[1].
    b.p1 = {-1.5f, 0, 2.25f};
    b.c2 = -7;
    roof.repeat = 0.125f;
    const auto record = WallRecord(6, {a, b}, {roof});
    ASSERT_TRUE(Load(wall, record, 6));
    ASSERT_EQ(wall->Segments.size(), 2u);
    ASSERT_EQ(wall->RoofSegments.size(), 1u);
    EXPECT_FLOAT_EQ(wall->Height, 0.3f);
    EXPECT_EQ(wall->TextureIndex, 2);
    EXPECT_FLOAT_EQ(wall->FrameThickness, 0.02f);
    const TWallSegment& s = wall->Segments[1];
    EXPECT_FLOAT_EQ(s.Point1.x, -1.5f);
    EXPECT_FLOAT_EQ(s.Point1.z, 2.25f);
    EXPECT_FLOAT_EQ(s.Point2.y, 0.5f);
    EXPECT_EQ(s.Column1, 1);
    EXPECT_EQ(s.Row1, 2);
    EXPECT_EQ(s.Column2, -7);
    EXPECT_EQ(s.Row2, 4);
    EXPECT_FLOAT_EQ(s.Normal.z, -1.0f);
    EXPECT_FLOAT_EQ(s.TextureRepeat, 2.5f);
    EXPECT_FLOAT_EQ(s.RoofS1, 0.25f);
    EXPECT_FLOAT_EQ(s.RoofT2, 1.0f);
    EXPECT_FLOAT_EQ(s.StartExtensionX, 0.01f);
    EXPECT_FLOAT_EQ(s.EndExtensionZ, 0.04f);
    // The leading and trailing bytes have no meaning to the walls, yet they have to survive a load
    // and save, or the byte comparison below fails.
    EXPECT_EQ(s.Leading[15], 15);
    EXPECT_EQ(s.Trailing[0], 104);
    EXPECT_EQ(s.Trailing[45], 149);

    // 300 + 20 + 450 makes 770 bytes, the exact size of the record built above.
    EXPECT_EQ(wall->RecordSize(6), 300 + 20 + 3 * 150);
    std::vector<std::uint8_t> written(static_cast<std::size_t>(wall->RecordSize(6)), 0);
    TLoadStreamObject writer;
    // With the base block skipped on saving, the front 300 bytes of the buffer keep their zeros,
    // which is what the built record holds there. That is why whole records can be compared.
    writer.SkipBaseBlocks = 1;
    ASSERT_TRUE(wall->SaveToRecord(written, writer, 6));
    EXPECT_EQ(written, record);
    // Saving stamps the context with the current coordinate convention, so a reader given the same
    // context does not mirror the points again.
    EXPECT_EQ(writer.CoordVersion, 2);
}

// Loads the 112-byte form into both lists, where the second list is only found if the first was
// stepped through with the short size, then saves in the long form.
TEST_F(WallsTest, VersionThreeRecordsHaveShortSegmentsInBothLists) {
    auto* wall = Add<TWallFrame>(map);
    SegmentImage a, roof;
    const auto record = WallRecord(3, {a}, {roof});
    EXPECT_EQ(record.size(), 300u + 20 + 2 * 112);
    ASSERT_TRUE(Load(wall, record, 3));
    EXPECT_EQ(wall->RecordSize(3), 300 + 20 + 2 * 112);
    for (const TWallSegment* s : {&wall->Segments[0], &wall->RoofSegments[0]}) {
        // Bytes 104-111 came from the record; the newer part is zero.
        EXPECT_EQ(s->Trailing[0], 104);
        EXPECT_EQ(s->Trailing[7], 111);
        for (std::size_t i = 8; i < s->Trailing.size(); ++i) EXPECT_EQ(s->Trailing[i], 0) << i;
        EXPECT_FLOAT_EQ(s->EndExtensionZ, 0.04f);
    }
    // Saved as version 6, the segments take their full length.
    std::vector<std::uint8_t> written(static_cast<std::size_t>(wall->RecordSize(6)), 0);
    // The version passed to the save decides the segment length, not the version the wall was
    // loaded from, so the eight trailing bytes read earlier are followed by 38 zeros.
    TLoadStreamObject writer;
    writer.SkipBaseBlocks = 1;
    ASSERT_TRUE(wall->SaveToRecord(written, writer, 6));
    auto expected = SegmentImage{}.Bytes();
    std::fill(expected.begin() + 112, expected.end(), 0);
    // Offset 320 is the 300-byte front part plus the 20-byte header, the start of the first
    // segment. Only that one segment is compared.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), written.begin() + 320));
}

// Mirroring negates x and the columns and leaves z and the rows alone. The normals are the
// exception to treating both lists alike: the first list's x is negated, the second list's is
// kept, and both are pinned here so that existing maps keep loading the same way.
TEST_F(WallsTest, OldCoordinatesMirrorBothListsButOnlyTheFirstListsNormals) {
    auto* wall = Add<TWallWithRoof>(map);
    SegmentImage s;
    // The normal needs an x other than zero, as the default normal would look the same mirrored or
    // not.
    s.normal = {0.5f, 0, 0.5f};
    TLoadStreamObject context;
    context.CoordVersion = 0;
    auto record = WallRecord(6, {s}, {s});
    ASSERT_TRUE(wall->LoadFromRecord(record, context, 6));
    for (const TWallSegment* segment : {&wall->Segments[0], &wall->RoofSegments[0]}) {
        EXPECT_FLOAT_EQ(segment->Point1.x, -0.1f);
        EXPECT_FLOAT_EQ(segment->Point2.x, -0.4f);
        EXPECT_FLOAT_EQ(segment->Point1.z, 0.3f);
        EXPECT_EQ(segment->Column1, -1);
        EXPECT_EQ(segment->Column2, -3);
        EXPECT_EQ(segment->Row1, 2);
    }
    EXPECT_FLOAT_EQ(wall->Segments[0].Normal.x, -0.5f);
    EXPECT_FLOAT_EQ(wall->RoofSegments[0].Normal.x, 0.5f);

    // The current convention, or a context that skips the string table,
    // takes the record as it stands.
    for (bool skip : {false, true}) {
        // Each pass leaves just one reason not to mirror: the first reads the base block with
        // convention 2, the second skips the base block with convention 0. A new wall is needed
        // each time because a wall keeps its first segments.
        auto* other = Add<TWallWithRoof>(map);
        ASSERT_TRUE(Load(other, record, 6, skip, skip ? 0 : 2));
        EXPECT_FLOAT_EQ(other->Segments[0].Point1.x, 0.1f) << skip;
    }
}

// The first record with segments wins for the whole wall block, including height and texture.
// Later records still update the fields of the base block when the context does not skip it.
TEST_F(WallsTest, ASecondRecordDoesNotReplaceTheSegments) {
    auto* wall = Add<TWallWithRoof>(map);
    SegmentImage first;
    ASSERT_TRUE(Load(wall, WallRecord(6, {first}, {}), 6));
    SegmentImage second;
    second.p1 = {9, 9, 9};
    // Height 0.9 and texture 5 differ from the first record's 0.3 and 2, so the checks below can
    // tell whether any of the second header was taken.
    auto record = WallRecord(6, {second}, {}, 0.9f, 5);
    ASSERT_TRUE(Load(wall, record, 6));
    EXPECT_FLOAT_EQ(wall->Segments[0].Point1.x, 0.1f);
    EXPECT_FLOAT_EQ(wall->Height, 0.3f);
    EXPECT_EQ(wall->TextureIndex, 2);
    // The thing fields still follow the records.
    TLoadStreamObject full;
    full.CoordVersion = 2;
    // The record holds no name text, only a reference into the context's string table, so the name
    // has to be added before the load.
    full.StringTable.Add("Gatehouse");
    record[4] = 0;
    // A wall never takes the hover light a record gives it.
    record[194] = 1;
    ASSERT_TRUE(wall->LoadFromRecord(record, full, 6));
    EXPECT_EQ(wall->Name, "Gatehouse");
    EXPECT_EQ(wall->Segments.size(), 1u);
    EXPECT_EQ(wall->HoverLight, 0);
}

// A refused record must leave no trace, so the sizes have to be checked before the first field is
// written. The context here does not skip the base block, which means that a late check would
// already have overwritten the position.
TEST_F(WallsTest, MalformedRecordsAreRefusedAndChangeNothing) {
    auto* wall = Add<TWallWithRoof>(map);
    // The front part of the records is all zeros, so a position other than zero reveals a base
    // block that was applied before the refusal.
    wall->SetX(0.55f);
    SegmentImage s;
    auto good = WallRecord(6, {s, s}, {s});
    std::vector<std::vector<std::uint8_t>> bad;
    // Cut inside the last segment, inside the header, and before it.
    bad.emplace_back(good.begin(), good.end() - 1);
    // The good record is 770 bytes long. The cuts leave 769 bytes, one short of the last segment;
    // 310, within the header at 300 to 319; and 200, within the front part.
    bad.emplace_back(good.begin(), good.begin() + 310);
    bad.emplace_back(good.begin(), good.begin() + 200);
    // Negative counts, and counts far beyond the record.
    for (std::int32_t count : {-1, std::numeric_limits<std::int32_t>::min(), 1000000, 0x7FFFFFFF}) {
        auto record = good;
        // Offset 300 holds the first count and 312 the second. A count of 0x7FFFFFFF times 150
        // does not fit in 32 bits, so a size check has to be done in wider arithmetic or by
        // dividing, or it could wrap to a small number and pass.
        std::memcpy(record.data() + 300, &count, 4);
        bad.push_back(record);
        record = good;
        std::memcpy(record.data() + 312, &count, 4);
        bad.push_back(record);
    }
    TLoadStreamObject context;
    context.CoordVersion = 2;
    for (const auto& record : bad) {
        EXPECT_FALSE(wall->LoadFromRecord(record, context, 6)) << record.size();
        EXPECT_TRUE(wall->Segments.empty());
        EXPECT_TRUE(wall->RoofSegments.empty());
        EXPECT_FLOAT_EQ(wall->Position.x, 0.55f);
    }
    // Refused records do not ask the terrain for a refresh either, since the blocked cells have
    // not changed.
    EXPECT_TRUE(terrain->Invalidations.empty());
    // After all the refusals the wall still accepts its first good record, so a failed load must
    // not count as the one that fixes the segments.
    ASSERT_TRUE(Load(wall, good, 6));
    EXPECT_EQ(wall->Segments.size(), 2u);
}

TEST_F(WallsTest, ReadingARecordRequestsABlockingRefreshAndBounds) {
    auto* wall = Add<TWallWithRoof>(map);
    SegmentImage a, b, c;
    // Point 2 stays at its default (0.4, 0.5, 0.6) in every segment. If it counted, the largest x
    // would be 0.4 instead of 0.3 and the largest z 0.6 instead of 0.5.
    a.p1 = {0.3f, 0, -0.2f};
    b.p1 = {-0.4f, 0, 0.1f};
    c.p1 = {0.2f, 0, 0.5f};
    // Bounds come from point 1 of the first list and the wall's origin.
    SegmentImage roof;
    roof.p1 = {-9, 0, -9};
    ASSERT_TRUE(Load(wall, WallRecord(6, {a, b, c}, {roof}), 6));
    // Bounds hold the smallest x, y, z at indexes 0 to 2 and the largest at 3 to 5. Smallest x is
    // -0.4 from b, and the roof's -9 is left out.
    EXPECT_FLOAT_EQ(wall->Bounds[0], -0.4f);
    EXPECT_FLOAT_EQ(wall->Bounds[3], 0.3f);
    EXPECT_FLOAT_EQ(wall->Bounds[2], -0.2f);
    EXPECT_FLOAT_EQ(wall->Bounds[5], 0.5f);
    // One load gives one request, however many segments were read.
    ASSERT_EQ(terrain->Invalidations.size(), 1u);
    EXPECT_EQ(terrain->Invalidations[0].Flags, 2);

    auto* flat = Add<TWallWithRoof>(map);
    SegmentImage positive;
    positive.p1 = {0.2f, 0, 0.3f};
    ASSERT_TRUE(Load(flat, WallRecord(6, {positive}, {}), 6));
    // The only point lies at (0.2, 0.3), so the smallest values would be positive if the wall's
    // origin did not count as well.
    EXPECT_EQ(flat->Bounds[0], 0.0f);
    EXPECT_EQ(flat->Bounds[2], 0.0f);
}

// ============================================================================
// Blocking
// ============================================================================

TEST_F(WallsTest, SegmentsBlockTheCellsOfTheirWalk) {
    // Columns and rows are relative to the wall's own cell, and cells are the absolute grid
    // positions expected. The longer axis moves one cell per step. In the first case the row
    // changes on the very first step, so (11, -4) is expected and not (11, -5), which rounding 1/3
    // to the nearest row would give.
    struct Case {
        std::int32_t c1, r1, c2, r2;
        std::set<std::pair<std::int32_t, std::int32_t>> cells;
    };
    // The wall stands on cell (10, -5).
    const Case cases[] = {
        {0, 0, 3, 1, {{10, -5}, {11, -4}, {12, -4}, {13, -4}}},
        {0, 0, 0, 0, {{10, -5}}},
        {2, 3, 2, 0, {{12, -2}, {12, -3}, {12, -4}, {12, -5}}},
        {0, 0, -2, -2, {{10, -5}, {9, -6}, {8, -7}}},
        {1, 0, 0, 3, {{11, -5}, {10, -4}, {10, -3}, {10, -2}}},
        // Only the part inside the grid (-64..63) is marked.
        {50, 0, 56, 0, {{60, -5}, {61, -5}, {62, -5}, {63, -5}}},
        {100, 0, 200, 0, {}},
    };
    // Flags are cleared and the wall is freed in each round, so a case sees only the cells of its
    // own wall.
    for (const Case& c : cases) {
        for (std::int32_t y = -64; y < 64; ++y)
            for (std::int32_t x = -64; x < 64; ++x) terrain->CellAt(x, y)->CellFlags = 0;
        auto* wall = Add<TWallWithRoof>(map);
        // Cells are 0.1 wide and found by rounding down: 1.05 gives column 10, and -0.45 gives row
        // -5. Cutting towards zero would give row -4.
        wall->SetX(1.05f);
        wall->SetZ(-0.45f);
        TWallSegment segment;
        segment.Column1 = c.c1;
        segment.Row1 = c.r1;
        segment.Column2 = c.c2;
        segment.Row2 = c.r2;
        wall->Segments.push_back(segment);
        // The roof list blocks nothing.
        TWallSegment roof;
        // The roof would reach 20 cells to the left of the wall, so blocking by the second list
        // would add cells that no case expects.
        roof.Column2 = -20;
        wall->RoofSegments.push_back(roof);
        wall->HandleEvent(evMarkBlocking, 0, nullptr);
        EXPECT_EQ(BlockedCells(), c.cells) << c.c1 << "," << c.r1 << " -> " << c.c2 << "," << c.r2;
        map->FreeThing(wall);
    }
}

// Columns and rows come straight from a record, so they can hold any 32-bit value. The walk has to
// be clipped to the grid before it starts, as stepping through billions of cells would stall, and
// the length itself does not fit in 32 bits: from the smallest to the largest value it is
// 4294967295.
TEST_F(WallsTest, CorruptSegmentsOfAnyLengthAreWalkedOnlyInsideTheGrids) {
    auto* wall = Add<TWallWithRoof>(map);
    TWallSegment segment;
    segment.Column1 = std::numeric_limits<std::int32_t>::min();
    segment.Row1 = -3;
    segment.Column2 = std::numeric_limits<std::int32_t>::max();
    segment.Row2 = -3;
    wall->Segments.push_back(segment);
    TWallSegment diagonal;
    // The ends are 4000000000 apart on both axes, again more than a signed 32-bit integer holds.
    // The clipped walk still has to pass exactly through (-64, -64) and (63, 63).
    diagonal.Column1 = -2000000000;
    diagonal.Row1 = -2000000000;
    diagonal.Column2 = 2000000000;
    diagonal.Row2 = 2000000000;
    wall->Segments.push_back(diagonal);
    wall->HandleEvent(evMarkBlocking, 0, nullptr);
    const auto blocked = BlockedCells();
    // The whole row -3 and the diagonal through the grid.
    EXPECT_EQ(blocked.size(), 128u + 127u);
    EXPECT_TRUE(blocked.count({-64, -3}));
    EXPECT_TRUE(blocked.count({63, -3}));
    EXPECT_TRUE(blocked.count({-64, -64}));
    EXPECT_TRUE(blocked.count({63, 63}));
}

// The sphere is centred on the wall's position, so its radius holds for every heading. The
// farthest corner here belongs to the roof: (0.5, 0.25, 0.7) is about 0.896 from the origin, and
// the thickness and extension bring the radius needed to at least 0.946.
TEST_F(WallsTest, AWallsDrawnSphereHoldsEveryCornerOfItsFacesAndRoofs) {
    auto* wall = Add<TWallFrame>(map);
    TWallSegment s;
    s.Point1 = {-0.3f, 0.05f, 0.1f};
    s.Point2 = {0.6f, 0.0f, 0.1f};
    s.StartExtensionX = -0.02f;
    s.EndExtensionZ = 0.03f;
    wall->Segments = {s};
    TWallSegment roof;
    roof.Point1 = {-0.4f, 0, -0.2f};
    roof.Point2 = {0.5f, 0, 0.7f};
    wall->RoofSegments = {roof};
    wall->Height = 0.25f;
    wall->FrameThickness = 0.02f;
    wall->SetX(2);
    wall->SetZ(-1);
    wall->SetHeading(70);
    vn3d::TVector3 centre;
    float radius = 0;
    // Not before its first drawing has placed it.
    EXPECT_FALSE(wall->DrawnSphere(centre, radius));
    wall->Placed = 1;
    ASSERT_TRUE(wall->DrawnSphere(centre, radius));
    EXPECT_FLOAT_EQ(centre.x, 2);
    EXPECT_FLOAT_EQ(centre.z, -1);
    // Every corner of the faces and the roof, as high as the wall, and off
    // by the thickness and extensions, lies inside whatever the turn.
    for (const TWallSegment* seg : {&s, &roof})
        for (const vn3d::TVector3& p : {seg->Point1, seg->Point2})
            for (float y : {p.y, p.y + wall->Height})
                EXPECT_LE(std::sqrt(p.x * p.x + y * y + p.z * p.z) + 0.02f + 0.03f, radius);
    // A selected wall reports no sphere, so callers have to handle a refusal even for a wall that
    // has been placed.
    wall->Selected = 1;
    EXPECT_FALSE(wall->DrawnSphere(centre, radius));
}

// The blocked cells depend on the wall's position, so a move makes them out of date even though no
// segment changed.
TEST_F(WallsTest, MovingAWallAsksForABlockingRefresh) {
    auto* wall = Add<TWallFrame>(map);
    wall->HandleEvent(evMoved, 0, nullptr);
    ASSERT_EQ(terrain->Invalidations.size(), 1u);
    EXPECT_EQ(terrain->Invalidations[0].Flags, 2);
}

// ============================================================================
// Textures and defaults
// ============================================================================

TEST_F(WallsTest, EveryMapButTheDefaultWorldGetsTheSevenWallTextures) {
    // Finds the holder by its type among the active things and returns null when the world has
    // none, which is the expected answer for the default world.
    auto holderOf = [](TWorld* world) -> TWallControlObject* {
        for (Thing* thing : world->ActiveSlots())
            if (auto* holder = dynamic_cast<TWallControlObject*>(thing)) return holder;
        return nullptr;
    };
    TWallControlObject* holder = holderOf(map);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->LocalOnly, 1);
    EXPECT_EQ(holder->Visible, 0);
    for (int i = 0; i < 7; ++i) {
        // Names count from 1 and slots from 0: slot 0 holds zv_Wall01 and slot 6 holds zv_Wall07.
        auto* texture = map->TextureTable->FindByWideName(u"zv_Wall0" + std::u16string(1, char16_t(u'1' + i)));
        EXPECT_EQ(holder->Textures[static_cast<std::size_t>(i)], texture) << i;
        EXPECT_NE(texture, nullptr) << i;
    }
    EXPECT_EQ(holderOf(Root->DefaultWorld), nullptr);
    EXPECT_EQ(Root->DefaultWorld->TextureTable->FindByName("zv_Wall01"), nullptr);
}

TEST_F(WallsTest, WallTexturesAreLoadedFromTheImagesFolder) {
    // A 2 x 2 bitmap as the fourth wall picture.
    std::filesystem::create_directories(program / "Images");
    // A minimal 24-bit BMP: a 14-byte file header and a 40-byte info header make the pixel offset
    // 54, and the pixels take 16 bytes.
    platform::BinaryWriter bmp;
    bmp.u8('B');
    bmp.u8('M');
    bmp.u32(54 + 16);
    bmp.u32(0);
    bmp.u32(54);
    bmp.u32(40);
    bmp.i32(2);
    bmp.i32(2);
    bmp.u16(1);
    bmp.u16(24);
    bmp.u32(0);
    bmp.u32(16);
    bmp.zeros(16);
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 6; ++i) bmp.u8(200);
        // BMP rows are padded to a multiple of four bytes, so two pixels of three bytes each need
        // two more, giving 8 bytes a row.
        bmp.zeros(2);
    }
    {
        std::ofstream file(program / "Images" / "ZV_WALL04.BMP", std::ios::binary);
        file.write(reinterpret_cast<const char*>(bmp.data().data()), static_cast<std::streamsize>(bmp.size()));
    }
    // The map has to be created after the file is written, because its wall textures are set up
    // while it is being made.
    TWorld* second = NewMap();
    auto* texture = second->TextureTable->FindByWideName(u"zv_Wall04");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Width, 2);
    EXPECT_TRUE(texture->HasPixels());
    // A picture without a file still gets its table entry, only without pixels, so lookups by name
    // do not return null.
    EXPECT_FALSE(second->TextureTable->FindByWideName(u"zv_Wall05")->HasPixels());
}

TEST_F(WallsTest, TextureIndexPicksAHolderTextureOrNone) {
    auto* wall = Add<TWallWithRoof>(map);
    EXPECT_EQ(wall->Kind, kindWall);
    EXPECT_EQ(wall->HoverLight, 0);
    EXPECT_EQ(wall->Turnable, 0);
    EXPECT_EQ(wall->OwnsModel, 0);
    EXPECT_FLOAT_EQ(wall->Height, 0.1f);
    wall->SetTextureIndex(6);
    EXPECT_EQ(wall->Texture, map->TextureTable->FindByWideName(u"zv_Wall07"));
    EXPECT_EQ(wall->GetTextureIndex(), 6);
    // Valid indexes are 0 to 6. Others leave the wall without a texture but are kept as given, so
    // code reading the index back must not use it to address the holder's seven slots without a
    // range check.
    for (std::int32_t index : {7, -1, 1000}) {
        wall->SetTextureIndex(index);
        EXPECT_EQ(wall->Texture, nullptr) << index;
        EXPECT_EQ(wall->GetTextureIndex(), index);
    }
    // A map without the holder leaves walls untextured.
    auto* stray = Add<TWallWithRoof>(Root->DefaultWorld);
    stray->SetTextureIndex(0);
    EXPECT_EQ(stray->Texture, nullptr);
}

// A wall along x gets a positive z in its normal and a wall along z a positive x; the other
// component is kept, as the 0.1 and 0.2 show. Diagonal and zero-length segments run along neither
// axis alone, so their normals come back unchanged.
TEST_F(WallsTest, SegmentNormalFacesAwayFromTheNegativeSideOfItsAxis) {
    struct Case {
        vn3d::TVector3 p1, p2, normal, expected;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0.1f, 0, -1}, {0.1f, 0, 1}},
        {{0, 0, 0}, {0, 0, 1}, {-1, 0, 0.2f}, {1, 0, 0.2f}},
        {{0, 0, 0}, {1, 0, 1}, {-1, 0, -1}, {-1, 0, -1}},
        {{0, 0, 0}, {0, 0, 0}, {-1, 0, -1}, {-1, 0, -1}},
    };
    for (const Case& c : cases) {
        TWallSegment s;
        s.Point1 = c.p1;
        s.Point2 = c.p2;
        s.Normal = c.normal;
        const vn3d::TVector3 n = TWall::SegmentNormal(s);
        EXPECT_FLOAT_EQ(n.x, c.expected.x);
        EXPECT_FLOAT_EQ(n.z, c.expected.z);
    }
}

// ============================================================================
// Frames
// ============================================================================

TEST_F(WallsTest, FrameAsksForBlockingOnceAndOnlyWithSegments) {
    // Rebuilding without segments must not use up the single request, or a frame whose segments
    // arrive later would never have its cells blocked.
    auto* frame = Add<TWallFrame>(map);
    frame->RebuildGeometry();
    EXPECT_EQ(frame->BlockingRequested, 0);
    EXPECT_TRUE(terrain->Invalidations.empty());
    frame->Segments.resize(2);
    frame->Segments[0].Point1 = {0.33f, 0, 0};
    frame->RebuildGeometry();
    // The second rebuild finds BlockingRequested set and adds no further request, which keeps
    // repeated rebuilds from refreshing the terrain each time.
    frame->RebuildGeometry();
    EXPECT_EQ(frame->BlockingRequested, 1);
    EXPECT_EQ(terrain->Invalidations.size(), 1u);
    // On a player client the frame keeps its points.
    EXPECT_FLOAT_EQ(frame->Segments[0].Point1.x, 0.33f);
}

TEST_F(WallsTest, FrameComputesItsBoundsOnFirstPlacement) {
    auto* frame = Add<TWallFrame>(map);
    frame->Segments.resize(1);
    frame->Segments[0].Point1 = {-0.3f, 0, 0.4f};
    frame->AfterPlacement();
    EXPECT_FLOAT_EQ(frame->Bounds[0], -0.3f);
    EXPECT_FLOAT_EQ(frame->Bounds[5], 0.4f);
    EXPECT_EQ(frame->HoverLight, 0);
    // Moving the point to -0.9 shows that the second placement reuses the bounds: the smallest x
    // stays at -0.3.
    frame->Segments[0].Point1 = {-0.9f, 0, 0.4f};
    frame->AfterPlacement();
    EXPECT_FLOAT_EQ(frame->Bounds[0], -0.3f);
}

TEST_F(WallsTest, HostRefitsAFrameToItsGridAndItsEntryWays) {
    // The refit depends on the role, so it has to be set before the rebuild. The same call in
    // another role leaves the points untouched.
    GameMode = kHostRole;
    auto* frame = Add<TWallFrame>(map);
    frame->FrameThickness = 0.02f;
    // An L: along x from (0, 0) to (4, 0), then along z to (4, 3).
    TWallSegment a;
    // Only grid positions are given and the points stay at their defaults, so the coordinates
    // checked below must have been worked out from columns and rows, at 0.1 per cell.
    a.Column2 = 4;
    a.Normal = {0, 0, 1};
    TWallSegment b;
    b.Column1 = 4;
    b.Column2 = 4;
    b.Row2 = 3;
    b.Normal = {1, 0, 0};
    frame->Segments = {a, b};
    // A door 0.1 wide at the start of the frame.
    auto* door = Add<TDoor>(map);
    door->ReplaceModel(MakeModel(TModelShape{}).release(), true);
    // The bounds run from -0.05 to 0.05, so half the door's width is 0.05. Its position (0.05,
    // 0.05) is the middle of cell (0, 0), where the first segment starts.
    door->Bounds[0] = -0.05f;
    door->Bounds[3] = 0.05f;
    door->SetX(0.05f);
    door->SetZ(0.05f);

    frame->RebuildGeometry();
    const TWallSegment& first = frame->Segments[0];
    const TWallSegment& second = frame->Segments[1];
    // Points on the grid, offset by one small amount for all.
    const float jitterZ = first.Point1.z;
    EXPECT_GE(jitterZ, 0.0f);
    EXPECT_LT(jitterZ, 0.002f);
    EXPECT_NEAR(first.Point2.x, 0.4f, 0.0021f);
    EXPECT_FLOAT_EQ(second.Point2.z, 0.3f + jitterZ);
    // The corner: each face reaches the other's face.
    EXPECT_FLOAT_EQ(first.EndExtensionX, 0.02f);
    EXPECT_FLOAT_EQ(first.EndExtensionZ, 0.0f);
    EXPECT_FLOAT_EQ(second.StartExtensionZ, 0.02f);
    // The door's half width is cut from the start, and the door turns along
    // the wall.
    EXPECT_NEAR(first.Point1.x, second.Point1.x - 0.4f + 0.05f, 1e-5);
    EXPECT_EQ(door->Heading, 0.0f);
    // The rebuild also renews the bounds from the new points: the largest x among the first points
    // is the corner, where the second segment starts.
    EXPECT_FLOAT_EQ(frame->Bounds[3], second.Point1.x);
}

}  // namespace
}  // namespace zarvo::testing
