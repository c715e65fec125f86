// Fuzz target: any bytes as a received terrain message. The first byte
// chooses the message (row, block, cell, grid properties); the rest is the
// message itself, header included. The terrain starts with a map-sized first
// grid and a second level; whatever arrives, it must be refused or applied
// without a crash, without writing outside the cells, and leave every grid
// within the accepted sizes and origins.

#include <cstddef>
#include <cstdint>
#include <span>

#include "client/world/terrain.h"
#include "client/world/terrain_transfer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::span<const std::uint8_t> message(data + 1, size - 1);

    zarvo::TTerrain terrain(nullptr);
    auto* first = static_cast<zarvo::TMap*>(terrain.AddMap(64, 64));
    first->OriginX = -32;
    first->OriginY = -32;
    terrain.AddMap(32, 32);

    switch (data[0] % 4) {
        case 0: (void)zarvo::ApplyTerrainRow(terrain, message); break;
        case 1: (void)zarvo::ApplyTerrainBlock(terrain, message); break;
        case 2: (void)zarvo::ApplyTerrainCell(terrain, message); break;
        default: (void)zarvo::ApplyMapProperties(terrain, message); break;
    }

    if (terrain.GridCount() > 3) __builtin_trap();
    for (int i = 0; i < terrain.GridCount(); ++i) {
        zarvo::TMap* grid = terrain.Grid(i);
        if (grid->Width < 0 || grid->Width > zarvo::kMaxGridSide || grid->Height < 0 ||
            grid->Height > zarvo::kMaxGridSide)
            __builtin_trap();
        if (grid->Cells.size() != static_cast<std::size_t>(grid->Width) * static_cast<std::size_t>(grid->Height))
            __builtin_trap();
        if (grid->OriginX < -zarvo::kMaxGridOrigin || grid->OriginX > zarvo::kMaxGridOrigin)
            __builtin_trap();
    }
    // The queries and the ground edits work over whatever arrived.
    (void)terrain.CellAtHeight(0, 0, 0.5f);
    terrain.Dig(1, 1);
    terrain.Raise(-1, -1);
    for (int i = 0; i < terrain.GridCount(); ++i)
        for (zarvo::TBaseTerrainRegion* region : terrain.Grid(i)->Regions->Items) region->RelaxStep();
    return 0;
}
