// Received terrain: cell records and the four terrain messages of the host.
#include "client/world/terrain_transfer.h"

#include <cmath>
#include <limits>

#include "client/world/terrain_bases.h"
#include "client/world/terrain_grid.h"
#include "client/world/world_lock.h"

namespace zarvo {

namespace {

// Offsets of the messages' fields.
constexpr std::size_t kRowLine = 16;
constexpr std::size_t kRowRecords = 32;
// Records follow each other without a gap, so record y starts at 32 + y * 24. The last one, y =
// 255, starts at 6152 and ends at 6176, which is kTerrainRowSize.
constexpr std::size_t kRowStride = 24;
constexpr std::int32_t kRowCells = 256;
constexpr std::size_t kSelector = 16;
constexpr std::size_t kFirstColumn = 20;
constexpr std::size_t kFirstRow = 24;
constexpr std::size_t kBlockRecords = 28;
// The grid index sits right behind the records: 28 + 32 * 32 * 16 = 16412. A block that changes
// its record count or record size moves this offset too.
constexpr std::size_t kBlockGridIndex = 16412;
constexpr std::size_t kCellRecord = 28;
constexpr std::size_t kCellGridIndex = 44;
constexpr std::size_t kPropWidth = 20;
constexpr std::size_t kPropHeight = 24;
constexpr std::size_t kPropStyle = 28;
constexpr std::size_t kPropGridIndex = 32;
constexpr std::size_t kPropOriginX = 36;
// The last field ends at 40 + 4 = 44, so a single comparison with kMapPropertiesSize covers all
// the property fields.
constexpr std::size_t kPropOriginY = 40;
// Coordinates of the first grid are sent as 0..255.
constexpr std::int64_t kFirstGridShift = 128;
// The grid a terrain without grids gets from the first row or block.
constexpr std::int32_t kDefaultGridSide = 256;

// Precondition: the message holds the four bytes at offset. The outcome of the seek is not
// reported, so callers compare the message size with its layout before they read a field.
std::int32_t I32At(std::span<const std::uint8_t> message, std::size_t offset) {
    platform::BinaryReader in(message);
    in.seek(offset);
    return in.i32();
}

// Each call starts a reader of its own, so offsets count from the start of the message and a
// skipped record does not shift the next one. On false the record keeps its former content.
bool ReadRecordAt(std::span<const std::uint8_t> message, std::size_t offset, TTerrainCellRecord& record) {
    platform::BinaryReader in(message);
    return in.seek(offset) && ReadTerrainCellRecord(in, record);
}

bool FitsInt32(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// The range test must come before the casts: 2147483648 cast to 32 bits would become another
// coordinate, and the grid would be asked about the wrong cell.
bool GridContains(TBaseMap& grid, std::int64_t x, std::int64_t y) {
    return FitsInt32(x) && FitsInt32(y) && grid.Contains(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
}

// The grid and the first cell a block or cell message addresses; adds the
// default grid for selector 0 when the terrain has none.
struct TBlockTarget {
    TBaseMap* Grid = nullptr;
    // Held in 64 bits because a received coordinate may be any 32-bit value, and taking off 128 or
    // adding a block offset could overflow 32 bits.
    std::int64_t X0 = 0;
    std::int64_t Y0 = 0;
};

// Call with the world lock held and the message size checked, since this may add a grid and reads
// fields without a size check. The caller passes gridIndexAt because the index lies behind the
// records, at 16412 in a block and at 44 in a cell message.
bool FindBlockTarget(TBaseTerrain& terrain, std::span<const std::uint8_t> message, std::size_t gridIndexAt,
                     TBlockTarget& target) {
    const std::int32_t selector = I32At(message, kSelector);
    target.X0 = I32At(message, kFirstColumn);
    target.Y0 = I32At(message, kFirstRow);
    std::int32_t index = 0;
    // For selector 0 the index stays 0 and the message's own grid index is not read. A sent column
    // of 224 becomes 96, so the block covers columns 96 to 127.
    if (selector == 0) {
        target.X0 -= kFirstGridShift;
        target.Y0 -= kFirstGridShift;
        if (terrain.Maps->Count() == 0) terrain.AddMap(kDefaultGridSide, kDefaultGridSide);
    } else {
        index = I32At(message, gridIndexAt);
    }
    target.Grid = terrain.Maps->Get(index);
    return target.Grid != nullptr;
}

}  // namespace

float FloatMod10(float x) {
    // Written as a negated comparison so that NaN, for which every comparison is false, also
    // returns unchanged. For 23.5 the code below gives 23.5 - 10 * 2 = 3.5, and exactly 10 gives
    // 0.
    if (!(x >= 10.0f)) return x;
    const long double v = x;
    return static_cast<float>(v - 10.0L * std::trunc(v / 10.0L));
}

bool ReadTerrainCellRecord(platform::BinaryReader& in, TTerrainCellRecord& record) {
    // Filled as a local and copied out only after the reader reports success, so a failed read
    // leaves the caller's record untouched.
    TTerrainCellRecord r;
    r.GroundLevel = in.f32();
    r.Lift = in.f32();
    r.WaterLevel = in.f32();
    r.CellType = in.i32();
    if (!in.ok()) return false;
    record = r;
    return true;
}

// Field order and widths must stay the same as in ReadTerrainCellRecord, because the 16 bytes
// carry no tags to tell the fields apart.
void WriteTerrainCellRecord(platform::BinaryWriter& out, const TTerrainCellRecord& record) {
    out.f32(record.GroundLevel);
    out.f32(record.Lift);
    out.f32(record.WaterLevel);
    out.i32(record.CellType);
}

void TakeCellRecord(TTerrainCell& cell, const TTerrainCellRecord& record, bool copyCorners) {
    // The ground level is stored as received; only Lift and WaterLevel are reduced. A record with
    // 23.5 in all three gives 23.5, 3.5 and 3.5.
    cell.GroundLevel = record.GroundLevel;
    cell.Lift = FloatMod10(record.Lift);
    cell.WaterLevel = FloatMod10(record.WaterLevel);
    cell.CellType = record.CellType;
    // Without copyCorners the corners keep their earlier heights even though the level in the cell
    // has changed. Block messages pass true, row and cell messages false.
    if (copyCorners)
        for (float& corner : cell.Corners) corner = cell.GroundLevel;
}

std::optional<std::int32_t> TerrainRowLine(std::span<const std::uint8_t> message) {
    if (message.size() < kTerrainRowSize) return std::nullopt;
    return I32At(message, kRowLine);
}

TTerrainMessageResult ApplyTerrainRow(TBaseTerrain& terrain, std::span<const std::uint8_t> message) {
    const std::optional<std::int32_t> line = TerrainRowLine(message);
    // A terrain without a map list gives the same result as a short message, and both are settled
    // before the lock is taken.
    if (!line || !terrain.Maps) return TTerrainMessageResult::TooShort;
    TWorldLockGuard lock(WorldLock());
    if (terrain.Maps->Count() == 0) terrain.AddMap(kDefaultGridSide, kDefaultGridSide);
    // Subtracted in 64 bits: a line of -2147483648 would overflow in 32. A column that does not
    // fit is answered with Applied, though no cell is touched.
    const std::int64_t x = static_cast<std::int64_t>(*line) - kFirstGridShift;
    if (!FitsInt32(x)) return TTerrainMessageResult::Applied;
    for (std::int32_t y = 0; y < kRowCells; ++y) {
        const std::int32_t row = y - static_cast<std::int32_t>(kFirstGridShift);
        if (!terrain.InsideAnyMap(static_cast<std::int32_t>(x), row)) continue;
        TTerrainCellRecord record;
        TTerrainCell* cell = terrain.CellAt(static_cast<std::int32_t>(x), row);
        // The offset comes from y and not from a running position, so rows skipped above leave the
        // others in place. For y = 2 the record is read at 32 + 2 * 24 = 80.
        if (cell && ReadRecordAt(message, kRowRecords + static_cast<std::size_t>(y) * kRowStride, record))
            TakeCellRecord(*cell, record, false);
    }
    // The cells were looked up across the whole terrain, so the terrain is told once after the
    // loop. Block and cell messages raise only the counter of their one target grid.
    terrain.CellsChanged();
    return TTerrainMessageResult::Applied;
}

TTerrainMessageResult ApplyTerrainBlock(TBaseTerrain& terrain, std::span<const std::uint8_t> message) {
    if (message.size() < kTerrainBlockSize || !terrain.Maps) return TTerrainMessageResult::TooShort;
    TWorldLockGuard lock(WorldLock());
    TBlockTarget target;
    if (!FindBlockTarget(terrain, message, kBlockGridIndex, target)) return TTerrainMessageResult::NoSuchGrid;
    for (std::int32_t i = 0; i < kRegionSize; ++i) {
        for (std::int32_t j = 0; j < kRegionSize; ++j) {
            const std::int64_t x = target.X0 + i;
            const std::int64_t y = target.Y0 + j;
            // A block may reach over the grid's edge; the cells outside are passed over and the
            // rest are still taken.
            if (!GridContains(*target.Grid, x, y)) continue;
            TTerrainCellRecord record;
            // The column index i is the outer one in the message. For i = 1 and j = 2 the record
            // is at 28 + 512 + 32 = 572.
            const std::size_t at = kBlockRecords + static_cast<std::size_t>(i) * kRegionSize * kCellRecordSize +
                                   static_cast<std::size_t>(j) * kCellRecordSize;
            TTerrainCell* cell = target.Grid->CellAddress(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
            if (cell && ReadRecordAt(message, at, record)) TakeCellRecord(*cell, record, true);
        }
    }
    // Raised once for the message, under the lock and after the last cell is written, even when no
    // cell of the block fell inside the grid.
    ++target.Grid->CellsGeneration;
    return TTerrainMessageResult::Applied;
}

TTerrainMessageResult ApplyTerrainCell(TBaseTerrain& terrain, std::span<const std::uint8_t> message) {
    if (message.size() < kTerrainCellSize || !terrain.Maps) return TTerrainMessageResult::TooShort;
    TWorldLockGuard lock(WorldLock());
    TBlockTarget target;
    if (!FindBlockTarget(terrain, message, kCellGridIndex, target)) return TTerrainMessageResult::NoSuchGrid;
    TTerrainCellRecord record;
    // Read once before the loops, since the same record goes into each cell of the block that the
    // grid contains.
    if (!ReadRecordAt(message, kCellRecord, record)) return TTerrainMessageResult::TooShort;
    for (std::int32_t i = 0; i < kRegionSize; ++i) {
        for (std::int32_t j = 0; j < kRegionSize; ++j) {
            const std::int64_t x = target.X0 + i;
            const std::int64_t y = target.Y0 + j;
            if (!GridContains(*target.Grid, x, y)) continue;
            if (TTerrainCell* cell =
                    target.Grid->CellAddress(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)))
                TakeCellRecord(*cell, record, false);
        }
    }
    ++target.Grid->CellsGeneration;
    return TTerrainMessageResult::Applied;
}

TTerrainMessageResult ApplyMapProperties(TBaseTerrain& terrain, std::span<const std::uint8_t> message) {
    if (message.size() < kMapPropertiesSize || !terrain.Maps) return TTerrainMessageResult::TooShort;
    const std::int32_t width = I32At(message, kPropWidth);
    const std::int32_t height = I32At(message, kPropHeight);
    const std::int32_t style = I32At(message, kPropStyle);
    const std::int32_t index = I32At(message, kPropGridIndex);
    const std::int32_t originX = I32At(message, kPropOriginX);
    const std::int32_t originY = I32At(message, kPropOriginY);

    TWorldLockGuard lock(WorldLock());
    // Counted under the lock, so the index compared with it still names the next free place when
    // AddMap runs. With two grids, 0 and 1 are updated, 2 adds one and 3 is NoSuchGrid.
    const int count = terrain.Maps->Count();
    if (index < 0 || index > count) return TTerrainMessageResult::NoSuchGrid;
    // Tested before AddMap, so that a refused origin leaves no new grid behind.
    if (originX < -kMaxGridOrigin || originX > kMaxGridOrigin || originY < -kMaxGridOrigin ||
        originY > kMaxGridOrigin)
        return TTerrainMessageResult::Refused;
    // Width and height count only for a new grid. For an existing one they are neither checked nor
    // used, and the message changes just its origin and style.
    if (index == count) {
        if (width < 0 || width > kMaxGridSide || height < 0 || height > kMaxGridSide)
            return TTerrainMessageResult::Refused;
        if (!dynamic_cast<TMap*>(terrain.AddMap(width, height))) return TTerrainMessageResult::Refused;
    }
    auto* grid = dynamic_cast<TMap*>(terrain.Maps->Get(index));
    if (!grid) return TTerrainMessageResult::Refused;
    grid->OriginX = originX;
    grid->OriginY = originY;
    grid->SetStyle(style);
    return TTerrainMessageResult::Applied;
}

}  // namespace zarvo
