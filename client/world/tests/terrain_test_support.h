#pragma once
// Shared set-up of the terrain tests: the world-core fixture with a map and
// a real TTerrain on it, a navigation mesh made of given boxes (the mesh
// unit is not part of these tests; the terrain only reads node boxes,
// heights and marks), and ground models written with the engine's writer.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <vector>

#include "client/world/terrain.h"
#include "client/world/terrain_grid.h"
#include "client/world/tests/world_test_support.h"

namespace zarvo::testing {

// A node that covers a box of cells at a height.
class TBoxNode : public TBaseNavMeshNode {
public:
    TBoxNode(std::int32_t minX, std::int32_t minY, std::int32_t maxX, std::int32_t maxY, float height = 0) {
        BoxMinX = minX;
        BoxMinY = minY;
        BoxMaxX = maxX;
        BoxMaxY = maxY;
        NodeHeight = height;
    }
    void ComputeBounds() override {}
    bool HasLink(TBaseNavMeshNode*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) const override {
        return false;
    }
    bool IsVisible() override { return true; }
    bool HasLinkTo(TBaseNavMeshNode*) const override { return false; }
};

// A mesh whose build makes the boxes listed in NextBuild; counts its links.
class TBoxMesh : public TBaseNavigationMesh {
public:
    ~TBoxMesh() override { Clear(); }
    TBaseNavMeshNode* Get(int index) const override {
        return index >= 0 && index < Count() ? Items[static_cast<std::size_t>(index)] : nullptr;
    }
    void Put(int index, TBaseNavMeshNode* node) override {
        if (index >= 0 && index < Count()) Items[static_cast<std::size_t>(index)] = node;
    }
    void BuildNavMesh() override {
        for (const auto& box : NextBuild) Items.push_back(new TBoxNode(box[0], box[1], box[2], box[3]));
        ++Builds;
    }
    void DrawInspection() override {}
    void LinkNavMesh() override { ++Links; }
    std::int32_t IndexOfBox(const TBaseNavMeshNode* node) const override {
        for (int i = 0; i < Count(); ++i) {
            const TBaseNavMeshNode* n = Items[static_cast<std::size_t>(i)];
            if (n->BoxMinX == node->BoxMinX && n->BoxMaxX == node->BoxMaxX && n->BoxMinY == node->BoxMinY &&
                n->BoxMaxY == node->BoxMaxY)
                return i;
        }
        return -1;
    }
    void Clear() override {
        for (TBaseNavMeshNode* node : Items) delete node;
        Items.clear();
    }

    std::vector<std::array<std::int32_t, 4>> NextBuild;
    int Builds = 0;
    int Links = 0;
};

class TerrainTest : public WorldCoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A map of width 0 (a terrain without grids) with a terrain of one grid
    // of width x height cells whose first cell is (originX, originY).
    TTerrain* TerrainWithGrid(std::int32_t originX, std::int32_t originY, std::int32_t width, std::int32_t height);
    // Gives the map a terrain as the unit's hook would.
    TTerrain* MakeTerrain(TWorld* map);
    // A model with one textured element, written as a ground model file
    // under the program folder (relative name with "\\").
    std::filesystem::path WriteGroundModel(const char* relativeName);

    TWorld* map = nullptr;
};

}  // namespace zarvo::testing
