#pragma once
// Shared set-up of the navigation tests: the terrain fixture with the mesh
// factory installed, grids whose meshes are built and linked the way a
// terrain draw does it, walls and doors placed on cells, nodes made from
// boxes, and clocks that tests drive.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "client/world/interactive_items.h"
#include "client/world/navigation_mesh.h"
#include "client/world/path_resolver.h"
#include "client/world/terrain.h"
#include "client/world/tests/terrain_test_support.h"
#include "client/world/walls.h"
#include "platform/event.h"
#include "platform/system_services.h"

namespace zarvo::testing {

using TBox = std::array<std::int32_t, 4>;

// A clock that moves on by a fixed step every time it is read, so budgets
// and time-outs end after a known number of looks at it.
class TSteppingClock : public platform::FakeSystemServices {
public:
    explicit TSteppingClock(std::uint32_t step) : step_(step) {}
    std::uint32_t TickCount() override {
        Advance(step_.load());
        return FakeSystemServices::TickCount();
    }
    std::atomic<std::uint32_t> step_;
};

// A clock that stands still and sets Read the first time it is read: a
// search on it never runs out of time, and a test can wait until it began.
class TStillClock : public platform::FakeSystemServices {
public:
    std::uint32_t TickCount() override {
        Read.Set();
        return FakeSystemServices::TickCount();
    }
    platform::Event Read{platform::EventReset::Manual, false};
};

inline TNavMeshNode* BoxNode(std::int32_t minX, std::int32_t minY, std::int32_t maxX, std::int32_t maxY,
                             TMap* owner = nullptr) {
    auto* node = new TNavMeshNode();
    const std::int32_t corners[4][2] = {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}};
    for (int s = 0; s < 4; ++s) {
        node->Sides[s].X1 = corners[s][0];
        node->Sides[s].Y1 = corners[s][1];
        node->Sides[s].X2 = corners[(s + 1) % 4][0];
        node->Sides[s].Y2 = corners[(s + 1) % 4][1];
    }
    node->SideCount = 4;
    node->Owner = owner;
    node->ComputeBounds();
    return node;
}

inline TBox BoxOf(const TBaseNavMeshNode* node) {
    return {node->BoxMinX, node->BoxMinY, node->BoxMaxX, node->BoxMaxY};
}

// The boxes of a mesh in list order.
inline std::vector<TBox> Boxes(const TBaseNavigationMesh& mesh) {
    std::vector<TBox> boxes;
    for (const TBaseNavMeshNode* node : mesh.Items) boxes.push_back(BoxOf(node));
    return boxes;
}

inline std::string BoxText(const std::vector<TBox>& boxes) {
    std::ostringstream out;
    for (const TBox& b : boxes) out << "(" << b[0] << "," << b[1] << " " << b[2] << "," << b[3] << ")";
    return out.str();
}

class NavigationTest : public TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        InitNavigationMeshUnit();
    }

    void TearDown() override {
        FinalizePathResolverUnit();
        FinalizeNavigationMeshUnit();
        TerrainTest::TearDown();
    }

public:
    // Public, so the set-up steps of case tables can call them.
    // A terrain of one grid; the grid gets meshes.
    TMap* MakeGrid(std::int32_t originX, std::int32_t originY, std::int32_t width, std::int32_t height) {
        terrain = TerrainWithGrid(originX, originY, width, height);
        grid = terrain->Grid(0);
        return grid;
    }

    TNavigationMesh& Mesh(TMap* g = nullptr) { return static_cast<TNavigationMesh&>(*(g ? g : grid)->NavMesh); }

    // What the motion and render threads do after a change: the blocking
    // refresh (walls and doors mark their cells), then the rebuild of every
    // grid's mesh and the relink at the end of the terrain draw.
    void Refresh() {
        terrain->Invalidate(2, 0, 0);
        terrain->Update();
        Rebuild();
    }

    void Rebuild() {
        for (int i = 0; i < terrain->GridCount(); ++i) terrain->Grid(i)->RebuildNavMesh();
        LinkAll();
    }

    void LinkAll() {
        for (int i = 0; i < terrain->GridCount(); ++i) terrain->Grid(i)->NavMesh->LinkNavMesh();
        terrain->RelinkMeshes = 0;
    }

    TTerrainCell* Cell(std::int32_t x, std::int32_t y) { return terrain->CellAt(x, y); }

    void Block(std::int32_t x, std::int32_t y) { Cell(x, y)->CellFlags |= kCellBlocked; }

    template <class T>
    T* PlaceOn(std::int32_t column, std::int32_t row, float y = 0) {
        T* thing = NewThing<T>();
        thing->SetX(static_cast<float>(0.1 * column + 0.05));
        thing->SetZ(static_cast<float>(0.1 * row + 0.05));
        thing->SetY(y);
        map->AddThing(thing);
        return thing;
    }

    // A wall on a cell with first-list segments given as grid offsets.
    TWallWithRoof* AddWall(std::int32_t column, std::int32_t row, const std::vector<TBox>& segments, float y = 0) {
        auto* wall = PlaceOn<TWallWithRoof>(column, row, y);
        for (const TBox& s : segments) {
            TWallSegment segment;
            segment.Column1 = s[0];
            segment.Row1 = s[1];
            segment.Column2 = s[2];
            segment.Row2 = s[3];
            wall->Segments.push_back(segment);
        }
        return wall;
    }

    TTerrain* terrain = nullptr;
    TMap* grid = nullptr;
};

}  // namespace zarvo::testing
