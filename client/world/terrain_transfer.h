#pragma once
// Received terrain: the cell records of the host's terrain messages and how
// a map's terrain takes them; the one reader of these messages. The inbound
// dispatcher hands the whole message (header included, cut to the length
// its header gives) to these functions on the network thread; they read it
// through the bounds-checked reader, check every size, index and coordinate
// before anything changes, and change cells under the world lock.
//
// Layouts (offsets from the start of the message):
//   cell record (16 bytes)  0 f32 GroundLevel, 4 f32 Lift, 8 f32 WaterLevel,
//                           12 i32 CellType
//   row (type 1006, 6176)   16 i32 line n; from 32, 256 records of 24 bytes
//                           (a cell record and 8 unread bytes) for the rows
//                           -128 .. 127 of column n - 128
//   block (1020, 16416)     16 i32 map selector; 20 i32 x0; 24 i32 y0; from
//                           28, 32 x 32 records, cell (x0 + i, y0 + j) at
//                           28 + i * 512 + j * 16; 16412 i32 grid index
//   cell (1021, 48)         16 selector; 20 x0; 24 y0; 28 one record for the
//                           whole block; 44 i32 grid index
//   properties (1023, 44)   20 i32 width; 24 i32 height; 28 i32 style;
//                           32 i32 grid index; 36 i32 OriginX; 40 i32 OriginY
// A selector of 0 means the first grid with coordinates sent as 0..255 and
// reduced by 128; any other selector takes the grid index and uses the
// coordinates as sent.

#include <cstdint>
#include <optional>
#include <span>

#include "platform/binary_io.h"

namespace zarvo {

class TBaseTerrain;
struct TTerrainCell;

// The message sizes the functions below need at least.
inline constexpr std::size_t kTerrainRowSize = 6176;
inline constexpr std::size_t kTerrainBlockSize = 16416;
inline constexpr std::size_t kTerrainCellSize = 48;
inline constexpr std::size_t kMapPropertiesSize = 44;

// x - 10 * trunc(x / 10) for x of 10 or more (computed in extended
// precision); any smaller x, negative ones included, unchanged.
float FloatMod10(float x);

struct TTerrainCellRecord {
    float GroundLevel = 0;
    float Lift = 0;
    float WaterLevel = 0;
    std::int32_t CellType = 0;
};

bool ReadTerrainCellRecord(platform::BinaryReader& in, TTerrainCellRecord& record);
void WriteTerrainCellRecord(platform::BinaryWriter& out, const TTerrainCellRecord& record);
// A cell takes a received record: GroundLevel, Lift and WaterLevel through
// FloatMod10, CellType; with copyCorners also its four corners := the level.
void TakeCellRecord(TTerrainCell& cell, const TTerrainCellRecord& record, bool copyCorners);

enum class TTerrainMessageResult {
    Applied,
    // Shorter than its layout: ignored, nothing changed.
    TooShort,
    // Names a grid the terrain does not have: nothing changed.
    NoSuchGrid,
    // A grid size or origin no map has: nothing changed.
    Refused,
};

// The line index n of a row message (type 1006); nothing when the message
// is shorter than a row.
std::optional<std::int32_t> TerrainRowLine(std::span<const std::uint8_t> message);
// Type 1006: column n - 128, rows -128 .. 127, through the terrain's cell
// look-up (a 256 x 256 grid is added first when the terrain has none).
TTerrainMessageResult ApplyTerrainRow(TBaseTerrain& terrain, std::span<const std::uint8_t> message);
// Type 1020: a 32 x 32 block, corners set to the levels.
TTerrainMessageResult ApplyTerrainBlock(TBaseTerrain& terrain, std::span<const std::uint8_t> message);
// Type 1021: one record into every cell of a 32 x 32 block, corners kept.
TTerrainMessageResult ApplyTerrainCell(TBaseTerrain& terrain, std::span<const std::uint8_t> message);
// Type 1023: adds the grid when its index is the next one, then sets its
// origin and ground style. An index past the next one is refused before
// anything is added.
TTerrainMessageResult ApplyMapProperties(TBaseTerrain& terrain, std::span<const std::uint8_t> message);

}  // namespace zarvo
