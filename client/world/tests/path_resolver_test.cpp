// The path resolver's planning, on the calling thread: the greedy grid walk,
// splicing a dragged waypoint, the cell walker, the node search, and whole
// solves over meshes built from grids with walls and doors.
#include <cmath>
#include <deque>
#include <limits>

#include "client/world/testing/path_grounds.h"
#include "client/world/tests/navigation_fixture.h"

namespace zarvo::testing {
namespace {

using Cells = std::vector<TGridCell>;

std::string CellText(const Cells& cells) {
    std::ostringstream out;
    for (const TGridCell& c : cells) out << "(" << c.Column << "," << c.Row << ")";
    return out.str();
}

Cells PathCells(const Thing& thing) {
    Cells cells;
    for (const TPathRecord& r : thing.PathRecords()) cells.push_back({r.GridX, r.GridY});
    return cells;
}

bool Adjacent(TGridCell a, TGridCell b) {
    return a != b && std::abs(a.Column - b.Column) <= 1 && std::abs(a.Row - b.Row) <= 1;
}

class PathResolverTest : public NavigationTest {
protected:
    // Solves a request for the thing as the resolver thread does; answers
    // whether it was left aborted.
    bool Solve(Thing* thing, std::int32_t x, std::int32_t y, std::int32_t heightTenths = 0) {
        TPathRequest request;
        request.RequestThing = thing;
        request.TargetX = x;
        request.TargetHeight = heightTenths;
        request.TargetY = y;
        request.SearchStart = platform::GetTickCount();
        SolvePath(request);
        return request.Abort != 0;
    }

    static bool Open(const TTerrainCell& c) {
        return !(c.CellFlags & kCellBlocked) || (c.CellFlags & kCellPassable);
    }

    // The path walks from the start through open cells (or open doors), one
    // neighbouring cell at a time, each sharing a corner with the one before.
    void ExpectWalkable(const Thing& thing, TGridCell start) {
        TGridCell previous = start;
        for (const TPathRecord& r : thing.PathRecords()) {
            const TGridCell cell{r.GridX, r.GridY};
            EXPECT_TRUE(Adjacent(previous, cell)) << CellText({previous, cell});
            const TTerrainCell* c = Cell(cell.Column, cell.Row);
            const TTerrainCell* before = Cell(previous.Column, previous.Row);
            ASSERT_NE(c, nullptr);
            ASSERT_NE(before, nullptr);
            EXPECT_TRUE(Open(*c)) << CellText({cell});
            EXPECT_TRUE(SharedCorner(*c, *before)) << CellText({previous, cell});
            EXPECT_NEAR(r.WorldX, 0.1 * r.GridX + 0.05, 1e-5);
            EXPECT_NEAR(r.WorldZ, 0.1 * r.GridY + 0.05, 1e-5);
            previous = cell;
        }
    }

    // The fewest steps from start to target over open cells that share a
    // corner (breadth first over every cell of the terrain's grids, which
    // lie flat); -1 when the target cannot be reached.
    std::int64_t ShortestSteps(TGridCell start, TGridCell target) {
        std::int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
        for (int i = 0; i < terrain->GridCount(); ++i) {
            minX = std::min(minX, terrain->Grid(i)->MinX());
            minY = std::min(minY, terrain->Grid(i)->MinY());
            maxX = std::max(maxX, terrain->Grid(i)->MaxX());
            maxY = std::max(maxY, terrain->Grid(i)->MaxY());
        }
        const std::int64_t width = maxX - minX;
        auto at = [&](TGridCell c) { return static_cast<std::size_t>((c.Row - minY) * width + (c.Column - minX)); };
        std::vector<std::int64_t> steps(static_cast<std::size_t>(width * (maxY - minY)), -1);
        std::deque<TGridCell> queue{start};
        steps[at(start)] = 0;
        while (!queue.empty()) {
            const TGridCell c = queue.front();
            queue.pop_front();
            if (c == target) return steps[at(c)];
            for (std::int32_t dx = -1; dx <= 1; ++dx) {
                for (std::int32_t dy = -1; dy <= 1; ++dy) {
                    const TGridCell n{c.Column + dx, c.Row + dy};
                    if (n.Column < minX || n.Row < minY || n.Column >= maxX || n.Row >= maxY || steps[at(n)] >= 0)
                        continue;
                    const TTerrainCell* cell = Cell(n.Column, n.Row);
                    if (!cell || !Open(*cell) || !SharedCorner(*cell, *Cell(c.Column, c.Row))) continue;
                    steps[at(n)] = steps[at(c)] + 1;
                    queue.push_back(n);
                }
            }
        }
        return -1;
    }

    // A 40 x 40 grid around the origin with a mobile on cell (-10, 0).
    TMobile* OpenGround() {
        MakeGrid(-20, -20, 40, 40);
        InstallServices(map);
        return PlaceOn<TMobile>(-10, 0);
    }

    // A wall along column 0 over the whole grid, with a door on (0, 5).
    TDoor* WallWithDoor(bool open) {
        AddWall(0, 0, {{0, -20, 0, 19}});
        auto* door = PlaceOn<TDoor>(0, 5);
        if (open) door->Open();
        Refresh();
        return door;
    }
};

// ============================================================================
// Greedy grid walk
// ============================================================================

TEST_F(PathResolverTest, GridDistanceWalksGreedilyTowardTheTarget) {
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    struct Case {
        std::int32_t x1, y1, x2, y2, limit;
        Cells cells;
    };
    const Case cases[] = {
        {0, 0, 3, 1, 100, {{1, 1}, {2, 1}, {3, 1}}},
        {0, 0, 3, 1, 2, {{1, 1}, {2, 1}}},
        {0, 0, 3, 1, 0, {}},
        {0, 0, 3, 1, -5, {}},
        {4, 4, 4, 4, 10, {}},
        {0, 0, -2, -5, 100, {{-1, -1}, {-2, -2}, {-2, -3}, {-2, -4}, {-2, -5}}},
        // Far-apart cells: distances do not overflow.
        {kMin, 0, std::numeric_limits<std::int32_t>::max(), 0, 3, {{kMin + 1, 0}, {kMin + 2, 0}, {kMin + 3, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<TWaypoint> buffer(8);
        for (TWaypoint& w : buffer) w.WorldX = 7;
        const std::int32_t n = GridDistance(c.x1, c.y1, c.x2, c.y2, buffer.data(), c.limit, nullptr);
        Cells cells;
        for (std::int32_t k = 0; k < n; ++k) cells.push_back({buffer[k].GridX, buffer[k].GridY});
        EXPECT_EQ(CellText(cells), CellText(c.cells)) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
        // Only grid cells are written.
        for (const TWaypoint& w : buffer) EXPECT_EQ(w.WorldX, 7);
        EXPECT_EQ(GridDistance(c.x1, c.y1, c.x2, c.y2, nullptr, c.limit, nullptr), n);
    }
}

// ============================================================================
// Splicing
// ============================================================================

TEST_F(PathResolverTest, SplicingReroutesTheLegsOfTheMovedWaypoint) {
    struct Waypoint {
        std::int32_t x, y;
        float height;
    };
    struct Case {
        const char* what;
        std::vector<Waypoint> path;
        std::int32_t index, x, y;
        std::vector<Waypoint> after;
    };
    // Records that move keep all they hold; a record written in place keeps
    // the height of the slot.
    const Case cases[] = {
        {"inner waypoint",
         {{0, 0, .1f}, {1, 0, .2f}, {2, 0, .3f}, {3, 0, .4f}},
         1, 1, 2,
         {{0, 0, .1f}, {1, 1, .2f}, {1, 2, .3f}, {2, 1, .3f}, {2, 0, .4f}, {3, 0, .4f}}},
        {"last waypoint",
         {{0, 0, .1f}, {1, 0, .2f}, {2, 0, .3f}},
         2, 4, 2,
         {{0, 0, .1f}, {1, 0, .2f}, {2, 1, .3f}, {3, 2, 0}, {4, 2, 0}}},
        {"first waypoint",
         {{0, 0, .1f}, {1, 0, .2f}, {2, 0, .3f}},
         0, 0, -2,
         {{0, -2, .1f}, {1, -1, .2f}, {1, 0, .3f}, {2, 0, .3f}}},
        {"onto the next waypoint", {{0, 0, .1f}, {1, 0, .2f}}, 0, 1, 0, {{1, 0, .1f}}},
        {"onto the previous waypoint",
         {{0, 0, .1f}, {1, 0, .2f}, {2, 0, .3f}},
         1, 0, 0,
         {{0, 0, .1f}, {1, 0, .3f}, {2, 0, 0}}},
        {"index below the path", {{0, 0, .1f}, {1, 0, .2f}}, -1, 5, 5, {{0, 0, .1f}, {1, 0, .2f}}},
        {"index past the path", {{0, 0, .1f}, {1, 0, .2f}}, 2, 5, 5, {{0, 0, .1f}, {1, 0, .2f}}},
    };
    for (const Case& c : cases) {
        auto* thing = NewThing<TMobile>();
        for (const Waypoint& w : c.path)
            thing->AppendWaypoint({static_cast<float>(0.1 * w.x + 0.05), w.height, static_cast<float>(0.1 * w.y + 0.05), w.x, w.y});
        thing->PathIndex = 1;
        thing->Walking = 1;
        SplicePath(thing, c.index, c.x, c.y);
        ASSERT_EQ(thing->PathCount, static_cast<std::int32_t>(c.after.size())) << c.what;
        for (std::size_t k = 0; k < c.after.size(); ++k) {
            const TPathRecord& r = thing->Path[k];
            EXPECT_EQ(r.GridX, c.after[k].x) << c.what << " record " << k;
            EXPECT_EQ(r.GridY, c.after[k].y) << c.what << " record " << k;
            EXPECT_FLOAT_EQ(r.Height, c.after[k].height) << c.what << " record " << k;
            EXPECT_NEAR(r.WorldX, 0.1 * r.GridX + 0.05, 1e-5) << c.what << " record " << k;
            EXPECT_NEAR(r.WorldZ, 0.1 * r.GridY + 0.05, 1e-5) << c.what << " record " << k;
        }
        EXPECT_EQ(thing->PathIndex, 1) << c.what;
        EXPECT_EQ(thing->Walking, 1) << c.what;
        delete thing;
    }
    SplicePath(nullptr, 0, 1, 1);
}

// ============================================================================
// Cell walker
// ============================================================================

TEST_F(PathResolverTest, TheCellWalkerStepsOverOpenCellsThatShareACorner) {
    struct Case {
        const char* what;
        std::function<void(PathResolverTest&)> setUp;
        TGridCell start, target;
        bool reached;
        Cells walk;
    };
    // A closed column from row -20 to row 9 at column 2.
    auto column = [](PathResolverTest& t) {
        for (std::int32_t y = -20; y <= 9; ++y) t.Block(2, y);
    };
    const Case cases[] = {
        {"open ground", [](PathResolverTest&) {}, {0, 0}, {5, 3}, true, {{1, 1}, {2, 2}, {3, 3}, {4, 3}, {5, 3}}},
        {"already there", [](PathResolverTest&) {}, {2, 2}, {2, 2}, true, {}},
        {"around a closed cell",
         [](PathResolverTest& t) { t.Block(2, 0); },
         {0, 0},
         {4, 0},
         true,
         {{1, 0}, {2, 1}, {3, 0}, {4, 0}}},
        {"through an open door",
         [](PathResolverTest& t) {
             for (std::int32_t y = -1; y <= 1; ++y) t.Block(2, y);
             t.Cell(2, 0)->CellFlags |= kCellPassable;
         },
         {0, 0},
         {4, 0},
         true,
         {{1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        // The end of the column is ten rows away: the walk goes round it
        // with no more steps than it must.
        {"round the end of a wall",
         column,
         {1, 0},
         {3, 0},
         true,
         {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {1, 9}, {2, 10}, {3, 9}, {3, 8}, {3, 7},
          {3, 6}, {3, 5}, {3, 4}, {3, 3}, {3, 2}, {3, 1}, {3, 0}}},
        // Not across a closed diagonal: corners are no gaps.
        {"a closed cell on the way is not stepped on",
         [](PathResolverTest& t) { t.Block(5, 5); },
         {0, 0},
         {5, 5},
         false,
         {}},
        {"start off the grid", [](PathResolverTest&) {}, {50, 0}, {4, 0}, false, {}},
    };
    for (const Case& c : cases) {
        MakeGrid(-20, -20, 40, 40);
        c.setUp(*this);
        TPathRequest request;
        request.SearchStart = platform::GetTickCount();
        std::vector<TWaypoint> buffer;
        const std::int32_t n = FindCellPath(*terrain, c.start.Column, 0, c.start.Row, c.target.Column, c.target.Row,
                                            buffer, request);
        EXPECT_EQ(n, c.reached ? static_cast<std::int32_t>(c.walk.size()) : -1) << c.what;
        Cells walk;
        for (const TWaypoint& w : buffer) walk.push_back({w.GridX, w.GridY});
        EXPECT_EQ(CellText(walk), CellText(c.walk)) << c.what;
        EXPECT_EQ(request.Abort, 0) << c.what;
    }
}

TEST_F(PathResolverTest, TheCellWalkerWalksFurtherThanTwoHundredCells) {
    MakeGrid(-200, -20, 400, 40);
    std::vector<TWaypoint> walk;
    TPathRequest request;
    request.SearchStart = platform::GetTickCount();
    ASSERT_EQ(FindCellPath(*terrain, -190, 0, 0, 190, 5, walk, request), 380);
    EXPECT_EQ(walk.back().GridX, 190);
    EXPECT_EQ(walk.back().GridY, 5);
}

TEST_F(PathResolverTest, TheCellWalkerRecordsTheStandingHeightOfARamp) {
    MakeGrid(-20, -20, 40, 40);
    // Each cell 0.05 higher than the one before, corners shared.
    for (std::int32_t x = 0; x <= 10; ++x) {
        for (std::int32_t y = -1; y <= 1; ++y) {
            TTerrainCell* c = Cell(x, y);
            c->Corners[0] = c->Corners[3] = 0.05f * static_cast<float>(x);
            c->Corners[1] = c->Corners[2] = 0.05f * static_cast<float>(x + 1);
            c->Floor = 0.05f * static_cast<float>(x) + 0.025f;
        }
    }
    for (std::int32_t y = -20; y < 20; ++y)
        for (std::int32_t x = 11; x < 20; ++x) Block(x, y);
    TPathRequest request;
    request.SearchStart = platform::GetTickCount();
    std::vector<TWaypoint> buffer(kWalkBufferSize);
    ASSERT_EQ(FindCellPath(*terrain, 0, 1, 0, 10, 0, buffer, request), 10);
    for (std::int32_t k = 0; k < 10; ++k) {
        EXPECT_EQ(buffer[k].GridX, k + 1);
        EXPECT_NEAR(buffer[k].Height, 0.05 * (k + 1) + 0.025 + 0.051, 1e-5) << k;
    }
}

TEST_F(PathResolverTest, TheCellWalkerEndsWithoutAWayOn) {
    MakeGrid(-20, -20, 40, 40);
    // On a clock that never moves, no budget or time-out ends a walk: each
    // ends by itself.
    TStillClock clock;
    platform::ScopedServices services(clock);
    std::vector<TWaypoint> walk;
    {
        // No neighbour shares a corner with the start.
        for (std::int32_t x = -1; x <= 1; ++x)
            for (std::int32_t y = -1; y <= 1; ++y)
                if (x || y)
                    for (float& corner : Cell(x, y)->Corners) corner = 0.5f;
        TPathRequest request;
        EXPECT_EQ(FindCellPath(*terrain, 0, 0, 0, 5, 0, walk, request), -1);
        EXPECT_TRUE(walk.empty());
    }
    MakeGrid(-20, -20, 40, 40);
    {
        // A walled-in target: the flood back from it finds it closed off,
        // long before the walk has tried the rest of the grid.
        for (std::int32_t x = 9; x <= 11; ++x)
            for (std::int32_t y = 9; y <= 11; ++y)
                if (x != 10 || y != 10) Block(x, y);
        TPathRequest request;
        TCellSearch search;
        EXPECT_EQ(search.Walk(*terrain, {-15, -15}, 0, {10, 10}, request, walk), TWalkEnd::NoWay);
        EXPECT_LT(search.Expanded(), 200);
        EXPECT_TRUE(walk.empty());
        EXPECT_EQ(request.Abort, 0);
        // A closed target cell is never stepped on.
        EXPECT_EQ(search.Walk(*terrain, {-15, -15}, 0, {9, 9}, request, walk), TWalkEnd::NoWay);
        EXPECT_EQ(search.Expanded(), 0);
    }
    {
        // The walker itself walled in: it tries every cell it can reach.
        MakeGrid(-20, -20, 40, 40);
        for (std::int32_t x = -12; x <= -8; ++x)
            for (std::int32_t y = -12; y <= -8; ++y)
                if (x == -12 || x == -8 || y == -12 || y == -8) Block(x, y);
        TPathRequest request;
        TCellSearch search;
        EXPECT_EQ(search.Walk(*terrain, {-10, -10}, 0, {10, 10}, request, walk), TWalkEnd::NoWay);
        EXPECT_EQ(search.Expanded(), 9);
    }
    {
        // A request whose thing went away walks nothing.
        TPathRequest request;
        request.Gone = 1;
        EXPECT_EQ(FindCellPath(*terrain, -5, 0, -5, 5, 5, walk, request), -1);
    }
}

TEST_F(PathResolverTest, ACellWalkHasATimeBudgetOfItsOwn) {
    // Each look at the clock moves it on by a second: a walk that needs more
    // than two looks gives up, whenever the request was taken.
    TSteppingClock clock(1000);
    platform::ScopedServices services(clock);
    MakeGrid(-200, -200, 400, 400);
    for (std::int32_t y = -200; y < 199; ++y) Block(0, y);
    std::vector<TWaypoint> walk;
    TPathRequest request;
    request.SearchStart = platform::GetTickCount();
    PathGiveUpTimeOut = 1000000;
    TCellSearch search;
    // A short walk does not look at the clock often enough to run out.
    EXPECT_EQ(search.Walk(*terrain, {-5, 0}, 0, {-1, 0}, request, walk), TWalkEnd::Reached);
    // Round the end of a wall 200 rows away it does.
    EXPECT_EQ(search.Walk(*terrain, {-5, 0}, 0, {5, 0}, request, walk), TWalkEnd::NoWay);
    EXPECT_EQ(request.Abort, 0);
    // The request's give-up time-out stops the walk and aborts the request.
    PathGiveUpTimeOut = 0;
    EXPECT_EQ(search.Walk(*terrain, {-5, 0}, 0, {5, 0}, request, walk), TWalkEnd::Stopped);
    EXPECT_EQ(request.Abort, 1);
}

// ============================================================================
// Node search
// ============================================================================

TGraphNode GraphNode(std::int32_t cx, std::int32_t cy, std::vector<TGraphLink> links) {
    TGraphNode node;
    node.CentreX = cx;
    node.CentreY = cy;
    node.Links = std::move(links);
    return node;
}

TGraphLink Link(int target, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    return {kLinkBorderRun, x1, y1, x2, y2, target};
}

// A chain of nodes along row 0, each linked to the next across one cell.
std::vector<TGraphNode> Chain(int nodes) {
    std::vector<TGraphNode> chain;
    for (int k = 0; k < nodes; ++k)
        chain.push_back(GraphNode(4 * k, 0, k + 1 < nodes ? std::vector{Link(k + 1, 4 * k + 1, 0, 4 * k + 2, 0)}
                                                           : std::vector<TGraphLink>{}));
    return chain;
}

TEST_F(PathResolverTest, TheNodeSearchFindsTheCheapestChainOfCrossings) {
    struct Case {
        const char* what;
        std::vector<TGraphNode> nodes;
        TGridCell target;
        std::int32_t maxIteration;
        bool found;
        Cells crossings;
    };
    // Two ways of equal cost: the first link wins.
    auto twoWays = [](bool upperFirst) {
        std::vector<TGraphLink> fromStart = {Link(1, 1, 1, 2, 2), Link(2, 1, -1, 2, -2)};
        if (!upperFirst) std::swap(fromStart[0], fromStart[1]);
        return std::vector<TGraphNode>{GraphNode(0, 0, fromStart), GraphNode(5, 3, {Link(3, 8, 1, 9, 0)}),
                                       GraphNode(5, -3, {Link(3, 8, -1, 9, 0)}), GraphNode(10, 0, {})};
    };
    const Case cases[] = {
        // A link crossed at its inside cell leads into the cell beyond it.
        {"chain", Chain(4), {12, 0}, 15, true, {{2, 0}, {6, 0}, {10, 0}}},
        {"PathMaxIteration above 20 counts as 20", Chain(4), {12, 0}, 99, true, {{2, 0}, {6, 0}, {10, 0}}},
        {"PathMaxIteration 0 examines the start node only", Chain(4), {12, 0}, 0, false, {}},
        {"equal ways, upper first", twoWays(true), {10, 0}, 15, true, {{2, 2}, {9, 0}}},
        {"equal ways, lower first", twoWays(false), {10, 0}, 15, true, {{2, -2}, {9, 0}}},
        // Node centres play no part: the way through the node whose centre
        // lies further from the target is shorter.
        {"the cheaper chain wins",
         {GraphNode(0, 0, {Link(1, 0, 1, 0, 2), Link(2, 1, 0, 2, 0)}), GraphNode(9, 1, {Link(3, 3, 20, 4, 20)}),
          GraphNode(5, -8, {Link(3, 5, 0, 6, 0)}), GraphNode(10, 0, {})},
         {10, 0},
         15,
         true,
         {{2, 0}, {6, 0}}},
        // A long border: crossed where the way bends least, beyond the
        // border.
        {"a wide link is crossed on the straight way",
         {GraphNode(0, 0, {Link(1, 3, -6, 4, 6)}), GraphNode(8, 0, {})},
         {8, 4},
         15,
         true,
         {{4, 2}}},
        {"no way", {GraphNode(0, 0, {Link(1, 1, 0, 2, 0)}), GraphNode(4, 0, {}), GraphNode(9, 0, {})}, {9, 0}, 15,
         false, {}},
        // Links back and forth never loop.
        {"cycle",
         {GraphNode(0, 0, {Link(1, 1, 0, 2, 0)}), GraphNode(4, 0, {Link(0, 2, 0, 1, 0), Link(2, 5, 0, 6, 0)}),
          GraphNode(8, 0, {})},
         {8, 0},
         15,
         true,
         {{2, 0}, {6, 0}}},
        {"a link to no node is not taken",
         {GraphNode(0, 0, {Link(-1, 1, 0, 2, 0), Link(7, 1, 0, 2, 0)}), GraphNode(4, 0, {})},
         {4, 0},
         15,
         false,
         {}},
    };
    for (const Case& c : cases) {
        TNavGraph graph;
        graph.Nodes = c.nodes;
        const int goal = static_cast<int>(c.nodes.size()) - 1;
        TPathRequest request;
        request.SearchStart = platform::GetTickCount();
        TNodeRoute route;
        EXPECT_TRUE(SearchNodeRoute(graph, 0, goal, {0, 0}, c.target, c.maxIteration, request, route)) << c.what;
        EXPECT_EQ(route.Found, c.found) << c.what;
        EXPECT_EQ(route.Depth, static_cast<std::int32_t>(c.crossings.size())) << c.what;
        EXPECT_EQ(CellText(route.Crossings), CellText(c.crossings)) << c.what;
    }
}

TEST_F(PathResolverTest, TheNodeSearchFindsLongChainsWithinItsBudget) {
    // A chain longer than any depth limit is found...
    const std::vector<TGraphNode> nodes = Chain(300);
    TNavGraph graph;
    graph.Nodes = nodes;
    const TGridCell target{4 * 299, 0};
    TPathRequest request;
    request.SearchStart = platform::GetTickCount();
    TNodeRoute route;
    ASSERT_TRUE(SearchNodeRoute(graph, 0, 299, {0, 0}, target, 2, request, route));
    EXPECT_TRUE(route.Found);
    EXPECT_EQ(route.Depth, 299);
    EXPECT_EQ(route.Cost, 4 * 299);
    // ...unless it would have to expand more nodes than PathMaxIteration x
    // 256.
    ASSERT_TRUE(SearchNodeRoute(graph, 0, 299, {0, 0}, target, 1, request, route));
    EXPECT_FALSE(route.Found);
    EXPECT_EQ(route.Depth, 0);
    EXPECT_EQ(request.Abort, 0);
}

TEST_F(PathResolverTest, TheNodeSearchGivesUpAfterItsTimeOut) {
    TSteppingClock clock(1);
    platform::ScopedServices services(clock);
    TNavGraph graph;
    graph.Nodes = {GraphNode(0, 0, {Link(1, 1, 0, 2, 0)}), GraphNode(4, 0, {})};
    PathGiveUpTimeOut = 0;
    TPathRequest request;
    request.SearchStart = platform::GetTickCount();
    TNodeRoute route;
    EXPECT_FALSE(SearchNodeRoute(graph, 0, 1, {0, 0}, {4, 0}, 15, request, route));
    EXPECT_EQ(request.Abort, 1);
    EXPECT_FALSE(route.Found);
    EXPECT_EQ(route.Depth, 0);
    // The start is the target's node: found before any time passes.
    PathGiveUpTimeOut = 5000;
    TPathRequest second;
    second.SearchStart = platform::GetTickCount();
    EXPECT_TRUE(SearchNodeRoute(graph, 1, 1, {4, 0}, {4, 0}, 0, second, route));
    EXPECT_TRUE(route.Found);
}

// ============================================================================
// Solving
// ============================================================================

TEST_F(PathResolverTest, EveryGroundIsCrossedByAShortWalkOrNotAtAll) {
    for (const TPathGround& ground : PathGrounds()) {
        SCOPED_TRACE(ground.Name);
        map = Root->NewWorld(0, 0);
        terrain = MakeTerrain(map);
        BuildPathGround(*terrain, ground);
        grid = terrain->Grid(0);
        InstallServices(map);
        Rebuild();
        auto* walker = PlaceOn<TMobile>(ground.Start.Column, ground.Start.Row);
        const bool dropped = Solve(walker, ground.Target.Column, ground.Target.Row);
        const std::int64_t shortest = ShortestSteps(ground.Start, ground.Target);
        ASSERT_EQ(shortest >= 0, ground.Reachable);
        if (!ground.Reachable) {
            // Nothing is added, and the request is dropped: nothing is sent.
            EXPECT_TRUE(dropped);
            EXPECT_EQ(walker->PathCount, 0);
            continue;
        }
        EXPECT_FALSE(dropped);
        const Cells cells = PathCells(*walker);
        ASSERT_FALSE(cells.empty());
        EXPECT_EQ(cells.back(), ground.Target);
        ExpectWalkable(*walker, ground.Start);
        EXPECT_LE(static_cast<double>(cells.size()), 1.25 * static_cast<double>(shortest))
            << cells.size() << " steps, the shortest " << shortest;
    }
}

TEST_F(PathResolverTest, WithinOneNodeThePathIsOneCellWalk) {
    TMobile* thing = OpenGround();
    Refresh();
    thing->Walking = 1;
    thing->PathIndex = 3;
    EXPECT_FALSE(Solve(thing, 10, 0));
    ASSERT_EQ(thing->PathCount, 20);
    EXPECT_EQ(PathCells(*thing).back(), (TGridCell{10, 0}));
    ExpectWalkable(*thing, {-10, 0});
    for (const TPathRecord& r : thing->PathRecords()) EXPECT_NEAR(r.Height, 0.051, 1e-6);
    EXPECT_EQ(thing->Walking, 0);
    EXPECT_EQ(thing->PathIndex, 0);
    // A second request goes on from the last waypoint.
    EXPECT_FALSE(Solve(thing, 10, 5));
    ASSERT_EQ(thing->PathCount, 25);
    EXPECT_EQ(PathCells(*thing)[19], (TGridCell{10, 0}));
    EXPECT_EQ(PathCells(*thing).back(), (TGridCell{10, 5}));
    ExpectWalkable(*thing, {-10, 0});
}

TEST_F(PathResolverTest, WithoutANodeAtEitherEndNothingIsAppended) {
    TMobile* thing = OpenGround();
    Refresh();
    // Column 18 lies outside the grid's node (columns -17 .. 17).
    EXPECT_FALSE(Solve(thing, 18, 0));
    EXPECT_EQ(thing->PathCount, 0);
    thing->SetX(static_cast<float>(0.1 * 18 + 0.05));
    EXPECT_FALSE(Solve(thing, 0, 0));
    EXPECT_EQ(thing->PathCount, 0);
    // A map whose grid was never drawn has no nodes at all.
    MakeGrid(-20, -20, 40, 40);
    auto* other = PlaceOn<TMobile>(0, 0);
    EXPECT_FALSE(Solve(other, 5, 5));
    EXPECT_EQ(other->PathCount, 0);
}

TEST_F(PathResolverTest, AroundTheEndOfAWall) {
    TMobile* thing = OpenGround();
    AddWall(0, 0, {{0, -20, 0, 10}});
    Refresh();
    EXPECT_FALSE(Solve(thing, 10, 0));
    ASSERT_GT(thing->PathCount, 0);
    EXPECT_EQ(PathCells(*thing).back(), (TGridCell{10, 0}));
    ExpectWalkable(*thing, {-10, 0});
    bool aroundTheEnd = false;
    for (const TGridCell& c : PathCells(*thing)) aroundTheEnd |= c.Row > 10;
    EXPECT_TRUE(aroundTheEnd) << CellText(PathCells(*thing));
}

TEST_F(PathResolverTest, ThroughAnOpenDoor) {
    TMobile* thing = OpenGround();
    WallWithDoor(true);
    EXPECT_FALSE(Solve(thing, 10, 0));
    const Cells cells = PathCells(*thing);
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(cells.back(), (TGridCell{10, 0}));
    EXPECT_NE(std::find(cells.begin(), cells.end(), TGridCell{0, 5}), cells.end()) << CellText(cells);
    ExpectWalkable(*thing, {-10, 0});
}

TEST_F(PathResolverTest, BehindAClosedDoorNothingIsAdded) {
    TMobile* thing = OpenGround();
    WallWithDoor(false);
    thing->Walking = 1;
    thing->PathIndex = 3;
    // The mesh links the rooms through the door, but no walk passes it: the
    // request is dropped and the thing keeps what it had.
    EXPECT_TRUE(Solve(thing, 10, 0));
    EXPECT_EQ(thing->PathCount, 0) << CellText(PathCells(*thing));
    EXPECT_EQ(thing->Walking, 1);
    EXPECT_EQ(thing->PathIndex, 3);
}

TEST_F(PathResolverTest, NoPathIntoAWalledInPlace) {
    TMobile* thing = OpenGround();
    AddWall(10, 10, {{-2, -2, 2, -2}, {2, -2, 2, 2}, {2, 2, -2, 2}, {-2, 2, -2, -2}});
    Refresh();
    ASSERT_TRUE(Cell(8, 8)->CellFlags & kCellBlocked);
    EXPECT_TRUE(Solve(thing, 10, 10));
    EXPECT_EQ(thing->PathCount, 0) << CellText(PathCells(*thing));
}

TEST_F(PathResolverTest, AWayTheMeshDoesNotLinkIsStillWalked) {
    TMobile* thing = OpenGround();
    // A wall along column 0 with a closed door on (0, 5); its open end,
    // rows -20 to -18, lies in the grid's border, where the mesh has no
    // nodes. The node search crosses at the door, no walk passes there, and
    // one walk to the target goes round the end.
    AddWall(0, 0, {{0, -17, 0, 19}});
    PlaceOn<TDoor>(0, 5);
    Refresh();
    EXPECT_FALSE(Solve(thing, 10, 0));
    const Cells cells = PathCells(*thing);
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(cells.back(), (TGridCell{10, 0}));
    // The shortest way round: 18 steps down to row -18 and 18 back up.
    EXPECT_EQ(cells.size(), 36u) << CellText(cells);
    EXPECT_TRUE(std::any_of(cells.begin(), cells.end(), [](TGridCell c) { return c.Row < -17; })) << CellText(cells);
    ExpectWalkable(*thing, {-10, 0});
}

TEST_F(PathResolverTest, PathMaxIterationNeverMakesATargetUnreachable) {
    // With no node search at all, one walk to the target still finds it.
    TMobile* thing = OpenGround();
    AddWall(0, 0, {{0, -20, 0, 10}});
    Refresh();
    PathMaxIteration = 0;
    EXPECT_FALSE(Solve(thing, 10, 0));
    ASSERT_FALSE(PathCells(*thing).empty());
    EXPECT_EQ(PathCells(*thing).back(), (TGridCell{10, 0}));
    ExpectWalkable(*thing, {-10, 0});
}

TEST_F(PathResolverTest, AGivenUpSearchAddsNoWaypoint) {
    TSteppingClock clock(1);
    platform::ScopedServices services(clock);
    TMobile* thing = OpenGround();
    WallWithDoor(true);
    PathGiveUpTimeOut = 0;
    EXPECT_TRUE(Solve(thing, 10, 0));
    EXPECT_EQ(thing->PathCount, 0);
}

TEST_F(PathResolverTest, AFlyerGoesStraightOverWallsAtItsOwnHeight) {
    TMobile* thing = OpenGround();
    AddWall(0, 0, {{0, -20, 0, 19}});
    Refresh();
    thing->Conditions[condFlying] = 1;
    thing->SetY(0.5f);
    EXPECT_FALSE(Solve(thing, 10, 0, 5));
    const Cells cells = PathCells(*thing);
    ASSERT_EQ(cells.size(), 20u);
    EXPECT_EQ(cells.back(), (TGridCell{10, 0}));
    EXPECT_NE(std::find(cells.begin(), cells.end(), TGridCell{0, 0}), cells.end());
    for (const TPathRecord& r : thing->PathRecords()) EXPECT_FLOAT_EQ(r.Height, 0.5f);
}

TEST_F(PathResolverTest, TheMarkerShowsThePathOfTheOnlySelectedThing) {
    TMobile* thing = OpenGround();
    Refresh();
    auto* marker = static_cast<TTestPathNode*>(map->PathMarker);
    ASSERT_NE(marker, nullptr);
    Solve(thing, 0, 0);
    EXPECT_EQ(marker->ShowCalls, 0);
    thing->Select(1);
    ASSERT_EQ(map->SelectedCount, 1);
    int before = marker->ShowCalls;
    Solve(thing, 5, 0);
    EXPECT_EQ(marker->Shown, thing);
    EXPECT_GT(marker->ShowCalls, before);
    PlaceOn<TMobile>(3, 3)->Select(1);
    ASSERT_EQ(map->SelectedCount, 2);
    before = marker->ShowCalls;
    Solve(thing, 6, 0);
    EXPECT_EQ(marker->ShowCalls, before);
}

TEST_F(PathResolverTest, OnlyMobileThingsGetWaypoints) {
    MakeGrid(-20, -20, 40, 40);
    Refresh();
    auto* stone = PlaceOn<Thing>(-10, 0);
    EXPECT_FALSE(Solve(stone, 10, 0));
    EXPECT_EQ(stone->PathCount, 0);
}

}  // namespace
}  // namespace zarvo::testing
