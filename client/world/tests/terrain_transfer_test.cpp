// Received terrain: cell records byte for byte, FloatMod10, and the four
// terrain messages, well-formed and hostile.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "client/world/terrain.h"
#include "client/world/terrain_transfer.h"
#include "client/world/tests/terrain_test_support.h"
#include "platform/binary_io.h"

namespace zarvo::testing {
namespace {

using TransferTest = TerrainTest;
using Bytes = std::vector<std::uint8_t>;
using Result = TTerrainMessageResult;

// A message of the given size with its header's type and length filled in
// and the rest zero.
Bytes Message(std::int32_t type, std::size_t size) {
    // The header takes the first 8 bytes, type at 0 and length at 4, so size must be at least 8.
    // The length field keeps this size even when a test later cuts the message, so the
    // short-message tests send fewer bytes than the header announces.
    Bytes m(size, 0);
    platform::BinaryWriter w;
    w.i32(type);
    w.i32(static_cast<std::int32_t>(size));
    std::memcpy(m.data(), w.data().data(), w.size());
    return m;
}

// Overwrites four bytes in place and does not grow the message, so at + 4 must lie within it.
void PutI32(Bytes& m, std::size_t at, std::int32_t v) {
    platform::BinaryWriter w;
    w.i32(v);
    std::memcpy(m.data() + at, w.data().data(), 4);
}

// A record takes 16 bytes, so at + 16 must lie within the message.
void PutRecord(Bytes& m, std::size_t at, const TTerrainCellRecord& r) {
    platform::BinaryWriter w;
    WriteTerrainCellRecord(w, r);
    std::memcpy(m.data() + at, w.data().data(), 16);
}

// The ground level follows i and the cell type follows j, so a block applied with its axes swapped
// would show. Lift and water are above ten on purpose: a cell that took the record holds 2.5 and
// 3.5.
TTerrainCellRecord RecordFor(std::int32_t i, std::int32_t j) {
    return {0.1f * static_cast<float>(i), 12.5f, 23.5f, 100 + j};
}

TEST(FloatMod10, ReducesOnlyValuesOfTenOrMore) {
    struct Case {
        float x, expected;
    };
    // 10 is the boundary and becomes 0. 100 also becomes 0, which subtracting ten once would not
    // give. Negative values pass unchanged, whatever their size.
    for (auto [x, expected] : {Case{23.5f, 3.5f}, {-4.0f, -4.0f}, {10.0f, 0.0f}, {9.75f, 9.75f}, {100.0f, 0.0f},
                               {-50.0f, -50.0f}, {15.25f, 5.25f}}) {
        EXPECT_FLOAT_EQ(FloatMod10(x), expected) << x;
    }
    EXPECT_TRUE(std::isnan(FloatMod10(std::numeric_limits<float>::quiet_NaN())));
    // Infinity may stay infinite or become NaN; the check accepts both and refuses a finite
    // number.
    EXPECT_FALSE(std::isfinite(FloatMod10(std::numeric_limits<float>::infinity())));
}

TEST(TerrainCellRecord, IsSixteenLittleEndianBytes) {
    platform::BinaryWriter w;
    WriteTerrainCellRecord(w, {1.5f, -1.0f, -50.0f, 118});
    EXPECT_EQ(w.data(), (Bytes{0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x48, 0xC2, 0x76, 0x00,
                               0x00, 0x00}));
    // The four values differ, so reading them back also shows that no two fields have changed
    // places.
    platform::BinaryReader in(w.data());
    TTerrainCellRecord r;
    ASSERT_TRUE(ReadTerrainCellRecord(in, r));
    EXPECT_EQ(r.GroundLevel, 1.5f);
    EXPECT_EQ(r.Lift, -1.0f);
    EXPECT_EQ(r.WaterLevel, -50.0f);
    EXPECT_EQ(r.CellType, 118);
    // A short record is refused and leaves the target as it was.
    Bytes shortRecord(w.data().begin(), w.data().begin() + 15);
    platform::BinaryReader shortIn(shortRecord);
    TTerrainCellRecord kept{7, 7, 7, 7};
    EXPECT_FALSE(ReadTerrainCellRecord(shortIn, kept));
    EXPECT_EQ(kept.CellType, 7);
    // The first twelve of the 15 bytes hold three whole fields. A reader that filled its target as
    // it went would have changed GroundLevel before it failed on the cell type.
    EXPECT_EQ(kept.GroundLevel, 7.0f);
}

TEST(TerrainCellRecord, ACellTakesItWithLiftAndWaterReduced) {
    TTerrainCell cell;
    cell.Floor = 3.0f;
    cell.CellFlags = 1;
    // The last argument says whether the corners follow the ground level. With false, Corners[0]
    // stays 0 although the ground becomes 15. The ground level itself is not reduced by tens,
    // unlike lift (23.5 to 3.5) and water (12 to 2).
    TakeCellRecord(cell, {15.0f, 23.5f, 12.0f, 9}, false);
    EXPECT_EQ(cell.GroundLevel, 15.0f);
    EXPECT_FLOAT_EQ(cell.Lift, 3.5f);
    EXPECT_FLOAT_EQ(cell.WaterLevel, 2.0f);
    EXPECT_EQ(cell.CellType, 9);
    EXPECT_EQ(cell.Corners[0], 0.0f);
    // Only the record's fields change.
    EXPECT_EQ(cell.Floor, 3.0f);
    EXPECT_EQ(cell.CellFlags, 1u);
    // With true the four corners take the new ground level, and the negative lift and water levels
    // are kept as sent.
    TakeCellRecord(cell, {0.7f, -1.0f, -50.0f, 0}, true);
    for (float corner : cell.Corners) EXPECT_EQ(corner, 0.7f);
    EXPECT_EQ(cell.Lift, -1.0f);
    EXPECT_EQ(cell.WaterLevel, -50.0f);
}

// ============================================================================
// Rows
// ============================================================================

Bytes RowMessage(std::int32_t line) {
    // The line index stands at 16 and the records start at 32, one every 24 bytes: 16 bytes of
    // record and 8 of filler. Record y carries y as its cell type, so a cell tells which record it
    // came from. Its water level of 11 arrives as 1.
    Bytes m = Message(1006, kTerrainRowSize);
    PutI32(m, 16, line);
    for (std::int32_t y = 0; y < 256; ++y) {
        PutRecord(m, 32 + static_cast<std::size_t>(y) * 24, {0.01f * static_cast<float>(y), 0.5f, 11.0f, y});
        // The 8 bytes after each record are not read.
        std::memset(m.data() + 32 + y * 24 + 16, 0x7F, 8);
    }
    return m;
}

TEST_F(TransferTest, ARowFillsOneColumnOfCells) {
    TTerrain* terrain = MakeTerrain(Root->NewWorld(256, 256));
    ASSERT_EQ(ApplyTerrainRow(*terrain, RowMessage(0)), Result::Applied);
    for (std::int32_t y = 0; y < 256; ++y) {
        const TTerrainCell* c = terrain->CellAt(-128, y - 128);
        ASSERT_NE(c, nullptr);
        EXPECT_FLOAT_EQ(c->GroundLevel, 0.01f * static_cast<float>(y)) << y;
        EXPECT_EQ(c->Lift, 0.5f);
        EXPECT_FLOAT_EQ(c->WaterLevel, 1.0f);
        EXPECT_EQ(c->CellType, y);
        // Rows do not set corners.
        EXPECT_EQ(c->Corners[0], 0.0f);
    }
    // The neighbouring column is untouched: one message writes one column.
    EXPECT_EQ(terrain->CellAt(-127, 0)->CellType, 0);
    // Line 255 is column 127; lines beyond address no grid.
    ASSERT_EQ(ApplyTerrainRow(*terrain, RowMessage(255)), Result::Applied);
    // Row 100 comes from record 100 + 128 = 228.
    EXPECT_EQ(terrain->CellAt(127, 100)->CellType, 228);
    // A line outside the grid still counts as applied, not as an error. INT32_MIN is the hard
    // case, because taking 128 off it leaves the 32-bit range.
    for (std::int32_t line : {256, -1, INT32_MIN, INT32_MAX})
        EXPECT_EQ(ApplyTerrainRow(*terrain, RowMessage(line)), Result::Applied) << line;
    EXPECT_EQ(terrain->GridCount(), 1);
}

TEST_F(TransferTest, ARowForATerrainWithoutGridsAddsOne) {
    TTerrain* terrain = MakeTerrain(Root->NewWorld(0, 0));
    ASSERT_EQ(ApplyTerrainRow(*terrain, RowMessage(130)), Result::Applied);
    ASSERT_EQ(terrain->GridCount(), 1);
    // The added grid starts at (0, 0): of column 2 only rows 0 .. 127 exist.
    EXPECT_EQ(terrain->Grid(0)->Width, 256);
    EXPECT_EQ(terrain->Grid(0)->MinX(), 0);
    EXPECT_EQ(terrain->CellAt(2, 0)->CellType, 128);
    EXPECT_EQ(terrain->CellAt(2, 127)->CellType, 255);
}

TEST_F(TransferTest, AShortRowChangesNothing) {
    TTerrain* terrain = MakeTerrain(Root->NewWorld(0, 0));
    Bytes m = RowMessage(0);
    m.resize(kTerrainRowSize - 1);
    EXPECT_EQ(ApplyTerrainRow(*terrain, m), Result::TooShort);
    // The length has to be checked before the missing grid is added; in the other order a refused
    // message would leave an empty grid behind.
    EXPECT_EQ(terrain->GridCount(), 0);
}

TEST(TerrainRowLine, IsTheIndexAt16OfAWholeRow) {
    // The index comes back as sent, without a range check: -1 and INT32_MAX are returned too. A
    // caller that uses it as an array index must check it first. The result is empty for a message
    // one byte short.
    for (std::int32_t line : {0, 128, 255, -1, INT32_MAX}) {
        std::optional<std::int32_t> read = TerrainRowLine(RowMessage(line));
        ASSERT_TRUE(read) << line;
        EXPECT_EQ(*read, line);
    }
    Bytes m = RowMessage(7);
    m.resize(kTerrainRowSize - 1);
    EXPECT_FALSE(TerrainRowLine(m));
}

// ============================================================================
// Blocks and single records
// ============================================================================

Bytes BlockMessage(std::int32_t selector, std::int32_t x0, std::int32_t y0, std::int32_t gridIndex) {
    // The 32 x 32 records start at 28, with i along x and j along y. One i takes 32 records of 16
    // bytes, 512 bytes, so they end at 28 + 32 * 512 = 16412, where the grid index stands.
    Bytes m = Message(1020, kTerrainBlockSize);
    PutI32(m, 16, selector);
    PutI32(m, 20, x0);
    PutI32(m, 24, y0);
    for (std::int32_t i = 0; i < 32; ++i)
        for (std::int32_t j = 0; j < 32; ++j) PutRecord(m, 28 + i * 512 + j * 16, RecordFor(i, j));
    PutI32(m, 16412, gridIndex);
    return m;
}

TEST_F(TransferTest, ABlockOfTheFirstGridIsShiftedBy128) {
    TTerrain* terrain = MakeTerrain(Root->NewWorld(256, 256));
    // Selector 0 means the first grid, with 128 taken off both coordinates: the block starts at x
    // = 128 - 128 = 0 and y = 96 - 128 = -32. The grid index 7 names no grid here and is ignored.
    ASSERT_EQ(ApplyTerrainBlock(*terrain, BlockMessage(0, 128, 96, 7)), Result::Applied);
    for (std::int32_t i = 0; i < 32; ++i) {
        for (std::int32_t j = 0; j < 32; ++j) {
            const TTerrainCell* c = terrain->CellAt(i, j - 32);
            EXPECT_FLOAT_EQ(c->GroundLevel, 0.1f * static_cast<float>(i));
            EXPECT_FLOAT_EQ(c->Lift, 2.5f);
            EXPECT_FLOAT_EQ(c->WaterLevel, 3.5f);
            EXPECT_EQ(c->CellType, 100 + j);
            // Blocks set the corners to the ground level, unlike rows.
            for (float corner : c->Corners) EXPECT_EQ(corner, c->GroundLevel);
        }
    }
    // These two cells lie just past the block's edges at x = 32 and y = -33.
    EXPECT_EQ(terrain->CellAt(32, 0)->CellType, 0);
    EXPECT_EQ(terrain->CellAt(0, -33)->CellType, 0);
}

TEST_F(TransferTest, ABlockOfAnotherGridUsesItsIndexAndCoordinatesAsSent) {
    TTerrain* terrain = MakeTerrain(Root->NewWorld(64, 64));
    auto* upper = static_cast<TMap*>(terrain->AddMap(48, 48));
    upper->OriginX = -24;
    upper->OriginY = -24;
    // Overlapping the upper grid's corner: only its cells are written.
    ASSERT_EQ(ApplyTerrainBlock(*terrain, BlockMessage(1, 10, -40, 1)), Result::Applied);
    int written = 0;
    // Fresh cells have type 0 and the block's types start at 100, so this counts the cells that
    // were written.
    for (TTerrainCell& c : upper->Cells) written += c.CellType >= 100;
    // The upper grid covers -24 .. 23 on both axes, the block x 10 .. 41 and y -40 .. -9. They
    // share x 10 .. 23, 14 columns, and y -24 .. -9, 16 rows.
    EXPECT_EQ(written, 14 * 16);
    // Clipping must not shift the records. Row -24 is 16 rows past the block's start at -40, hence
    // type 100 + 16, and column 23 is 13 past 10, hence ground level 1.3.
    EXPECT_EQ(upper->CellAddress(10, -24)->CellType, 100 + 16);
    EXPECT_FLOAT_EQ(upper->CellAddress(23, -24)->GroundLevel, 1.3f);
    // The first grid also has cells at these coordinates, yet nothing spills into it.
    for (TTerrainCell& c : terrain->Grid(0)->Cells) ASSERT_EQ(c.CellType, 0);
}

TEST_F(TransferTest, ABlockNamingNoGridChangesNothing) {
    TTerrain* terrain = MakeTerrain(Root->NewWorld(64, 64));
    // The terrain has one grid, so 0 is the one valid index. Index 1, the next free one, is
    // refused as well: a block does not add a grid under a new index, while a properties message
    // does.
    for (std::int32_t index : {1, 2, -1, INT32_MAX, INT32_MIN})
        EXPECT_EQ(ApplyTerrainBlock(*terrain, BlockMessage(3, 0, 0, index)), Result::NoSuchGrid) << index;
    // Coordinates far off, near the ends of the integer range.
    for (auto [x0, y0] : {std::pair{INT32_MAX, 0}, {0, INT32_MIN}, {INT32_MAX - 5, INT32_MAX - 5}, {INT32_MIN, 5}})
        EXPECT_EQ(ApplyTerrainBlock(*terrain, BlockMessage(1, x0, y0, 0)), Result::Applied);
    // Selector 0 takes coordinates near the low end and shifts them further.
    EXPECT_EQ(ApplyTerrainBlock(*terrain, BlockMessage(0, INT32_MIN, INT32_MIN, 0)), Result::Applied);
    // The far-off blocks count as applied but write nothing. INT32_MAX - 5 plus a record offset of
    // 6 or more leaves the 32-bit range, and so does INT32_MIN less 128; neither may come back as
    // a cell of the grid.
    for (TTerrainCell& c : terrain->Grid(0)->Cells) ASSERT_EQ(c.CellType, 0);
    Bytes shortBlock = BlockMessage(0, 128, 128, 0);
    shortBlock.resize(kTerrainBlockSize - 1);
    EXPECT_EQ(ApplyTerrainBlock(*terrain, shortBlock), Result::TooShort);
    for (TTerrainCell& c : terrain->Grid(0)->Cells) ASSERT_EQ(c.CellType, 0);
    EXPECT_EQ(terrain->GridCount(), 1);
}

TEST_F(TransferTest, ABlockForATerrainWithoutGridsAddsTheFirst) {
    TTerrain* terrain = MakeTerrain(Root->NewWorld(0, 0));
    // Index 0 does not help while there is no grid: with a selector other than 0 the message is
    // refused and nothing is added. Selector 0 creates the first grid.
    EXPECT_EQ(ApplyTerrainBlock(*terrain, BlockMessage(2, 0, 0, 0)), Result::NoSuchGrid);
    EXPECT_EQ(terrain->GridCount(), 0);
    ASSERT_EQ(ApplyTerrainBlock(*terrain, BlockMessage(0, 160, 128, 0)), Result::Applied);
    ASSERT_EQ(terrain->GridCount(), 1);
    // The block starts at x = 160 - 128 = 32 and y = 128 - 128 = 0, inside the added grid, so this
    // cell holds the block's first record.
    EXPECT_EQ(terrain->CellAt(32, 0)->CellType, 100);
}

Bytes CellMessage(std::int32_t selector, std::int32_t x0, std::int32_t y0, std::int32_t gridIndex,
                  const TTerrainCellRecord& r) {
    // Laid out like a block up to 28, but with a single record there, so the grid index follows at
    // 28 + 16 = 44.
    Bytes m = Message(1021, kTerrainCellSize);
    PutI32(m, 16, selector);
    PutI32(m, 20, x0);
    PutI32(m, 24, y0);
    PutRecord(m, 28, r);
    PutI32(m, 44, gridIndex);
    return m;
}

TEST_F(TransferTest, ACellMessageFillsAWholeBlockWithOneRecord) {
    TTerrain* terrain = MakeTerrain(Root->NewWorld(64, 64));
    TMap* grid = terrain->Grid(0);
    // With selector 0 the block starts at cell (0, 0) and covers 0 .. 31, exactly the quarter of
    // the 64 x 64 grid where both coordinates are not negative. Index 9 is ignored, as for blocks.
    ASSERT_EQ(ApplyTerrainCell(*terrain, CellMessage(0, 128, 128, 9, {0.4f, 10.5f, -49.0f, kCellVoid})),
              Result::Applied);
    for (std::int32_t x = -32; x < 32; ++x) {
        for (std::int32_t y = -32; y < 32; ++y) {
            const TTerrainCell& c = *grid->CellAddress(x, y);
            const bool inBlock = x >= 0 && y >= 0;
            EXPECT_EQ(c.CellType, inBlock ? kCellVoid : 0) << x << "," << y;
            if (!inBlock) continue;
            EXPECT_FLOAT_EQ(c.GroundLevel, 0.4f);
            EXPECT_FLOAT_EQ(c.Lift, 0.5f);
            EXPECT_EQ(c.WaterLevel, -49.0f);
            // Corners are kept.
            EXPECT_EQ(c.Corners[2], 0.0f);
        }
    }
    EXPECT_EQ(ApplyTerrainCell(*terrain, CellMessage(1, 0, 0, 4, {})), Result::NoSuchGrid);

    // Another selector: the grid index at 44 and the coordinates as sent.
    auto* upper = static_cast<TMap*>(terrain->AddMap(32, 32));
    upper->OriginX = 64;
    upper->OriginY = -32;
    ASSERT_EQ(ApplyTerrainCell(*terrain, CellMessage(5, 64, -32, 1, {0.75f, 0.0f, -50.0f, 2})), Result::Applied);
    // The upper grid is as large as a block and the message names its first cell, so the whole
    // grid must be filled.
    for (TTerrainCell& c : upper->Cells) {
        ASSERT_EQ(c.CellType, 2);
        ASSERT_FLOAT_EQ(c.GroundLevel, 0.75f);
    }
    // The first grid still holds what the first message wrote, and nothing more.
    EXPECT_EQ(grid->CellAddress(0, 0)->CellType, kCellVoid);
    EXPECT_EQ(grid->CellAddress(-1, -1)->CellType, 0);
    Bytes shortCell = CellMessage(1, 0, 0, 0, {});
    shortCell.resize(kTerrainCellSize - 1);
    EXPECT_EQ(ApplyTerrainCell(*terrain, shortCell), Result::TooShort);
}

// ============================================================================
// Grid properties
// ============================================================================

Bytes PropertiesMessage(std::int32_t width, std::int32_t height, std::int32_t style, std::int32_t index,
                        std::int32_t originX, std::int32_t originY) {
    // The six values stand one after the other from 20 on. The four bytes at 16 stay zero.
    Bytes m = Message(1023, kMapPropertiesSize);
    PutI32(m, 20, width);
    PutI32(m, 24, height);
    PutI32(m, 28, style);
    PutI32(m, 32, index);
    PutI32(m, 36, originX);
    PutI32(m, 40, originY);
    return m;
}

TEST_F(TransferTest, PropertiesAddTheNextGridAndPlaceIt) {
    TTerrain* terrain = MakeTerrain(Root->NewWorld(64, 64));
    // The terrain has one grid, so index 1 equals the count and asks for a new one, which takes
    // its size, style and origin from the message.
    ASSERT_EQ(ApplyMapProperties(*terrain, PropertiesMessage(96, 40, 1, 1, -10, 5)), Result::Applied);
    ASSERT_EQ(terrain->GridCount(), 2);
    TMap* added = terrain->Grid(1);
    EXPECT_EQ(added->Width, 96);
    EXPECT_EQ(added->Height, 40);
    EXPECT_EQ(added->MinX(), -10);
    EXPECT_EQ(added->MinY(), 5);
    EXPECT_EQ(added->Style, 1);
    EXPECT_EQ(added->Terrain, terrain);
    // An existing grid is moved and restyled; its size stays.
    ASSERT_EQ(ApplyMapProperties(*terrain, PropertiesMessage(9, 9, 0, 0, -100, -50)), Result::Applied);
    EXPECT_EQ(terrain->Grid(0)->Width, 64);
    EXPECT_EQ(terrain->Grid(0)->MinX(), -100);
    EXPECT_EQ(terrain->Grid(0)->MinY(), -50);
    // The lookup follows the new origin: the grid now covers x -100 .. -37, and this is its first
    // cell.
    EXPECT_NE(terrain->CellAt(-100, -50), nullptr);
}

TEST_F(TransferTest, PropertiesNoMapCouldHaveAreRefused) {
    TTerrain* terrain = MakeTerrain(Root->NewWorld(64, 64));
    struct Case {
        std::int32_t width, height, index, originX, originY;
        Result result;
    };
    // With one grid, index 0 moves it, 1 adds one, and others name no grid. Size and origin are
    // then held to the limits, the origin for an existing grid too. INT32_MAX for both sides is a
    // cell count that would overflow 32 bits.
    for (const Case& c : {Case{32, 32, 2, 0, 0, Result::NoSuchGrid},
                          {32, 32, -1, 0, 0, Result::NoSuchGrid},
                          {32, 32, INT32_MAX, 0, 0, Result::NoSuchGrid},
                          {kMaxGridSide + 1, 32, 1, 0, 0, Result::Refused},
                          {32, -1, 1, 0, 0, Result::Refused},
                          {INT32_MAX, INT32_MAX, 1, 0, 0, Result::Refused},
                          {32, 32, 1, INT32_MAX, 0, Result::Refused},
                          {32, 32, 0, 0, INT32_MIN, Result::Refused},
                          {32, 32, 0, kMaxGridOrigin + 1, 0, Result::Refused}}) {
        EXPECT_EQ(ApplyMapProperties(*terrain, PropertiesMessage(c.width, c.height, 0, c.index, c.originX, c.originY)),
                  c.result)
            << c.width << " " << c.height << " " << c.index << " " << c.originX << " " << c.originY;
        EXPECT_EQ(terrain->GridCount(), 1);
        // A refusal must come before the first change. The case with originY INT32_MIN has a valid
        // originX of 0, so storing the origins one by one would already have moved the grid to 0.
        EXPECT_EQ(terrain->Grid(0)->MinX(), -32);
        EXPECT_EQ(terrain->Grid(0)->MinY(), -32);
    }
    Bytes shortMessage = PropertiesMessage(32, 32, 0, 1, 0, 0);
    shortMessage.resize(kMapPropertiesSize - 1);
    EXPECT_EQ(ApplyMapProperties(*terrain, shortMessage), Result::TooShort);
    EXPECT_EQ(terrain->GridCount(), 1);
    // The largest accepted values are taken.
    EXPECT_EQ(ApplyMapProperties(*terrain, PropertiesMessage(kMaxGridSide, 1, 5, 1, -kMaxGridOrigin, kMaxGridOrigin)),
              Result::Applied);
    // MaxX is one past the last column, the origin plus the width.
    EXPECT_EQ(terrain->Grid(1)->MaxX(), -kMaxGridOrigin + kMaxGridSide);
    // The grid is one cell high, so its single row lies at the largest accepted origin.
    EXPECT_NE(terrain->CellAt(-kMaxGridOrigin, kMaxGridOrigin), nullptr);
}

}  // namespace
}  // namespace zarvo::testing
