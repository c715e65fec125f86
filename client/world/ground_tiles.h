#pragma once
// The layout of the ground texture: the square of the texture that each
// cell type shows and over how many cells that square repeats. The terrain
// draws its cells through it (GroundTileRect, terrain_grid.h) and the
// default ground models are painted by it, so the two always agree.

#include <cstdint>

namespace zarvo {

struct TGroundTile {
    // Lower corner of the square, in texture coordinates.
    float S0 = 0;
    float T0 = 0;
    // Side of the square.
    float Size = 0.25f;
    // Cells across the square: a square repeats every Cells cells (ten by
    // ten, two by two, or one cell each).
    std::int32_t Cells = 10;
};

// The square of a cell type; a type without a square of its own shows the
// plain ground's (type 0).
constexpr TGroundTile GroundTileOf(std::int32_t cellType) {
    switch (cellType) {
        case 0: return {0.0f, 0.0f, 0.25f, 10};
        // The rings of a crater, rim to centre.
        case 1: return {0.0f, 0.25f, 0.25f, 10};
        case 2: return {0.25f, 0.25f, 0.25f, 10};
        case 3: return {0.5f, 0.25f, 0.25f, 10};
        case 4: return {0.75f, 0.25f, 0.25f, 10};
        case 5: return {0.0f, 0.5f, 0.25f, 10};
        case 6: return {0.25f, 0.5f, 0.25f, 2};
        case 7: return {0.5f, 0.5f, 0.25f, 2};
        case 8: return {0.75f, 0.5f, 0.25f, 2};
        // Steep ground.
        case 9: return {0.5f, 0.75f, 0.25f, 10};
        // Void: never drawn textured; a speck inside another square.
        case 10: return {0.52f, 0.23f, 0.01f, 1};
        case 11: return {0.25f, 0.0f, 0.25f, 10};
        default: break;
    }
    if (cellType >= 101 && cellType <= 118) {
        // One cell each, four down each column of small squares, top first.
        constexpr float kRows[4] = {0.1875f, 0.125f, 0.0625f, 0.0f};
        const std::int32_t k = cellType - 101;
        return {0.5f + 0.0625f * static_cast<float>(k / 4), kRows[k % 4], 0.0625f, 1};
    }
    return {};
}

// The cell types with a square of their own: 0 to 11 and 101 to 118.
constexpr bool HasGroundTile(std::int32_t cellType) {
    return (cellType >= 0 && cellType <= 11) || (cellType >= 101 && cellType <= 118);
}

}  // namespace zarvo
