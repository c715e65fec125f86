// The cell walk and the whole plan on ground that is not flat: terraces,
// ramps too steep to climb straight up, and a grid over another. Where a
// walker may step from a cell depends on the cell it came from (the
// neighbour is looked up at that cell's standing height, or 0.025 above
// it), so the tests hold the walk and the plan against a breadth-first
// search of their own over (cell, look-up height) pairs, which steps by
// that rule alone.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/world/tests/navigation_fixture.h"

namespace zarvo::testing {
namespace {

struct Stand {
    std::int32_t x = 0;
    std::int32_t y = 0;
    const TTerrainCell* cell = nullptr;
    // The height the cells of the next steps are looked up at.
    float lookup = 0;
};

// What the exhaustive search found from one start.
struct Reach {
    // Where the walker starts: its cell and the height it first looks up at.
    Stand start;
    // The fewest steps to each place reached, and the cell it was first
    // reached on.
    std::map<std::pair<std::int32_t, std::int32_t>, std::pair<std::int64_t, const TTerrainCell*>> places;

    const std::pair<std::int64_t, const TTerrainCell*>* Find(TGridCell c) const {
        auto it = places.find({c.Column, c.Row});
        return it == places.end() ? nullptr : &it->second;
    }
};

class PathTerraceTest : public NavigationTest {
public:
    // Corners (x, y), (x + 1, y), (x + 1, y + 1), (x, y + 1); the floor is
    // their mean.
    static void Shape(TTerrainCell* c, float c0, float c1, float c2, float c3) {
        c->Corners[0] = c0;
        c->Corners[1] = c1;
        c->Corners[2] = c2;
        c->Corners[3] = c3;
        c->Floor = (c0 + c1 + c2 + c3) / 4;
        c->GroundLevel = c->Floor;
    }
    static void Flat(TTerrainCell* c, float h) { Shape(c, h, h, h, h); }

    // Every cell of the grid from the function of its place.
    static void ShapeGrid(TMap* g, const std::function<void(std::int32_t, std::int32_t, TTerrainCell*)>& shape) {
        for (std::int32_t x = g->MinX(); x < g->MaxX(); ++x)
            for (std::int32_t y = g->MinY(); y < g->MaxY(); ++y) shape(x, y, g->CellAddress(x, y));
    }

    TMap* AddGrid(std::int32_t originX, std::int32_t originY, std::int32_t width, std::int32_t height) {
        auto* g = static_cast<TMap*>(terrain->AddMap(width, height));
        g->OriginX = originX;
        g->OriginY = originY;
        return g;
    }

    static bool Open(const TTerrainCell& c) { return !(c.CellFlags & kCellBlocked) || (c.CellFlags & kCellPassable); }

    // One step by the walker's rule: the cell at (x, y) found at the height
    // the walk looks up at, or 0.025 above it when there is none; taken when
    // it is open and shares a corner with the cell the walker is on.
    const TTerrainCell* StepTo(const Stand& from, std::int32_t x, std::int32_t y) {
        const TTerrainCell* next = terrain->CellAtHeight(x, y, from.lookup);
        if (!next) next = terrain->CellAtHeight(x, y, static_cast<float>(static_cast<double>(from.lookup) + 0.025));
        if (!next || !Open(*next) || !SharedCorner(*next, *from.cell)) return nullptr;
        return next;
    }

    static float StandingOn(const TTerrainCell* c) { return static_cast<float>(static_cast<double>(c->Floor) + 0.051); }

    // Breadth first over (cell, look-up height) from a walker standing at
    // startTenths on (x, y).
    Reach Exhaustive(TGridCell start, std::int32_t startTenths) {
        Reach reach;
        const auto h0 = static_cast<float>(0.1 * startTenths + 0.025);
        const TTerrainCell* first = terrain->CellAtHeight(start.Column, start.Row, h0);
        reach.start = {start.Column, start.Row, first, h0};
        if (!first) return reach;
        std::set<std::pair<const TTerrainCell*, std::uint32_t>> seen{{first, std::bit_cast<std::uint32_t>(h0)}};
        std::deque<std::pair<Stand, std::int64_t>> queue{{reach.start, 0}};
        while (!queue.empty()) {
            const auto [at, steps] = queue.front();
            queue.pop_front();
            reach.places.emplace(std::pair{at.x, at.y}, std::pair{steps, at.cell});
            for (std::int32_t dx = -1; dx <= 1; ++dx) {
                for (std::int32_t dy = -1; dy <= 1; ++dy) {
                    if (dx == 0 && dy == 0) continue;
                    const TTerrainCell* next = StepTo(at, at.x + dx, at.y + dy);
                    if (!next) continue;
                    const Stand to{at.x + dx, at.y + dy, next, StandingOn(at.cell)};
                    if (seen.insert({next, std::bit_cast<std::uint32_t>(to.lookup)}).second)
                        queue.push_back({to, steps + 1});
                }
            }
        }
        return reach;
    }

    // Replays a walk by the step rule from the start: empty when every step
    // may be taken and records the standing height of the cell stepped on,
    // else what went wrong.
    std::string Illegal(const Stand& start, const std::vector<TWaypoint>& walk) {
        Stand at = start;
        for (std::size_t k = 0; k < walk.size(); ++k) {
            const TWaypoint& w = walk[k];
            std::ostringstream where;
            where << "step " << k << " (" << at.x << "," << at.y << ") -> (" << w.GridX << "," << w.GridY << ")";
            if (std::abs(w.GridX - at.x) > 1 || std::abs(w.GridY - at.y) > 1 || (w.GridX == at.x && w.GridY == at.y))
                return where.str() + ": not a neighbour";
            const TTerrainCell* next = StepTo(at, w.GridX, w.GridY);
            if (!next) return where.str() + ": not allowed";
            // Another cell at the same place (another grid's) stands at
            // another height.
            if (w.Height != StandingOn(next)) return where.str() + ": not the cell the step finds";
            at = {w.GridX, w.GridY, next, StandingOn(at.cell)};
        }
        return {};
    }

    // Plans as the resolver does for a walker standing on start; answers
    // the result and fills walk.
    TPlanResult PlanTo(TPathPlanner& planner, TGridCell start, float startHeight, TGridCell target,
                       std::int32_t targetTenths, std::vector<TWaypoint>& walk) {
        TPathRequest request;
        request.SearchStart = platform::GetTickCount();
        return planner.Plan(*terrain, start, startHeight, target, targetTenths, false, request, walk);
    }
};

using Cells = std::vector<TGridCell>;

std::string CellsText(const Cells& cells) {
    std::ostringstream out;
    for (const TGridCell& c : cells) out << "(" << c.Column << "," << c.Row << ")";
    return out.str();
}

std::string Text(TGridCell c) { return CellsText({c}); }

// ============================================================================
// Terraced grounds, case by case
// ============================================================================

// Terraces 0.2 apart: a step between them shares no corner, and a cell that
// rises from one to the other (a ramp cell, floor 0.1) is climbed off only
// when the walk came onto it from a cell at least about 0.034 high, that is
// along the ramp, not straight from the lower terrace.
constexpr float kLow = 0.0f;
constexpr float kHigh = 0.2f;

void RampBesideAStep(PathTerraceTest& t) {
    // West of column 0 the lower terrace, east of it the upper; column 0
    // belongs to the upper one except rows 3 to 5, a ramp rising eastward.
    PathTerraceTest::ShapeGrid(t.grid, [](std::int32_t x, std::int32_t y, TTerrainCell* c) {
        if (x == 0 && y >= 3 && y <= 5)
            PathTerraceTest::Shape(c, kLow, kHigh, kHigh, kLow);
        else
            PathTerraceTest::Flat(c, x < 0 ? kLow : kHigh);
    });
}

void StepWithoutRamp(PathTerraceTest& t) {
    PathTerraceTest::ShapeGrid(t.grid, [](std::int32_t x, std::int32_t, TTerrainCell* c) {
        PathTerraceTest::Flat(c, x < 0 ? kLow : kHigh);
    });
}

// South of row 0 the lower terrace, north of it the upper; the cells of row
// 0 in the columns given rise northward, the rest of the row belongs to the
// upper terrace.
void RampInRow0(PathTerraceTest& t, std::int32_t fromColumn, std::int32_t toColumn) {
    PathTerraceTest::ShapeGrid(t.grid, [=](std::int32_t x, std::int32_t y, TTerrainCell* c) {
        if (y == 0 && x >= fromColumn && x <= toColumn)
            PathTerraceTest::Shape(c, kLow, kLow, kHigh, kHigh);
        else
            PathTerraceTest::Flat(c, y < 0 ? kLow : kHigh);
    });
}

// The ground flat at 0 with a river along columns -1 to 1 that closes the
// lower grid, and a bridge over it: a second grid over rows -2 to 2 and
// columns -6 to 6, flat at 0.3 over the river, with ramps on either side
// that come down to the ground 0.075 a cell.
void Bridge(PathTerraceTest& t) {
    PathTerraceTest::ShapeGrid(t.grid, [&](std::int32_t x, std::int32_t, TTerrainCell* c) {
        PathTerraceTest::Flat(c, kLow);
        if (x >= -1 && x <= 1) c->CellFlags |= kCellBlocked;
    });
    TMap* upper = t.AddGrid(-6, -2, 13, 5);
    auto height = [](std::int32_t vx) {
        const std::int32_t fromEdge = std::min(vx + 6, 7 - vx);
        return 0.075f * static_cast<float>(std::clamp(fromEdge, 0, 4));
    };
    PathTerraceTest::ShapeGrid(upper, [&](std::int32_t x, std::int32_t, TTerrainCell* c) {
        PathTerraceTest::Shape(c, height(x), height(x + 1), height(x + 1), height(x));
    });
}

// A platform at 0.5 over columns and rows -3 to 3 that nothing climbs to,
// over open ground; the ground under its middle is closed.
void Platform(PathTerraceTest& t) {
    PathTerraceTest::ShapeGrid(t.grid, [](std::int32_t x, std::int32_t y, TTerrainCell* c) {
        PathTerraceTest::Flat(c, kLow);
        if (x == 0 && y == 0) c->CellFlags |= kCellBlocked;
    });
    TMap* upper = t.AddGrid(-3, -3, 7, 7);
    PathTerraceTest::ShapeGrid(upper,
                               [](std::int32_t, std::int32_t, TTerrainCell* c) { PathTerraceTest::Flat(c, 0.5f); });
}

TEST_F(PathTerraceTest, TerracedGroundsAreWalkedAsTheStepRuleAllows) {
    struct Case {
        const char* what;
        std::function<void(PathTerraceTest&)> setUp;
        TGridCell start, target;
        bool reached;
        // Some cell of the walk stands at least this high (0: not checked).
        float over = 0;
    };
    const Case cases[] = {
        // The ramp's cells are first reached straight from the lower
        // terrace, where they lead nowhere; entered along the ramp they lead
        // up.
        {"a ramp beside a step too high to take", RampBesideAStep, {-5, 0}, {5, 0}, true, 0.25f},
        {"down the same ramp", RampBesideAStep, {5, 0}, {-5, 0}, true},
        {"a step too high to take without a ramp", StepWithoutRamp, {-5, 0}, {5, 0}, false},
        {"down a step too high is no step either", StepWithoutRamp, {5, 0}, {-5, 0}, false},
        // Two ramp cells side by side: up only after a step along the
        // ramp.
        {"a steep ramp climbed after a step along it",
         [](PathTerraceTest& t) { RampInRow0(t, 0, 1); },
         {0, -5},
         {0, 5},
         true,
         0.25f},
        // A ramp one cell wide leads down but never up.
        {"a steep ramp of one cell, from above",
         [](PathTerraceTest& t) { RampInRow0(t, 0, 0); },
         {0, 5},
         {0, -5},
         true},
        {"a steep ramp of one cell, from below",
         [](PathTerraceTest& t) { RampInRow0(t, 0, 0); },
         {0, -5},
         {0, 5},
         false},
        // Over the river only by the bridge, on the upper grid.
        {"over a bridge on a grid above the ground", Bridge, {-10, 0}, {10, 0}, true, 0.35f},
        {"onto the bridge over the river", Bridge, {-10, 0}, {0, 2}, true, 0.35f},
        // Under a platform nothing climbs to: the ground is found below it,
        // and a place only the platform has is not reached.
        {"under a platform", Platform, {-10, 0}, {1, 1}, true},
        {"a place only the platform has", Platform, {-10, 0}, {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeGrid(-20, -20, 40, 40);
        c.setUp(*this);
        // Lines three cells either side of the middle cut the first grid's
        // mesh into nine nodes: the plans from one side to the other go
        // through the node search and walk its legs.
        for (std::int32_t at : {-3, 3}) {
            grid->Segments.AddUnique(at, -20, at, 19);
            grid->Segments.AddUnique(-20, at, 19, at);
        }
        Rebuild();
        const float startHeight = StandingOn(terrain->CellAt(c.start.Column, c.start.Row));
        const std::int32_t startTenths = HeightTenths(startHeight);
        const Reach reach = Exhaustive(c.start, startTenths);
        const auto* shortest = reach.Find(c.target);
        // The case is what it says it is.
        ASSERT_EQ(shortest != nullptr, c.reached);

        TPathRequest request;
        request.SearchStart = platform::GetTickCount();
        std::vector<TWaypoint> walk;
        const std::int32_t n = FindCellPath(*terrain, c.start.Column, startTenths, c.start.Row, c.target.Column,
                                            c.target.Row, walk, request);
        EXPECT_EQ(request.Abort, 0);
        if (!c.reached) {
            EXPECT_EQ(n, -1);
            EXPECT_TRUE(walk.empty());
        } else {
            ASSERT_EQ(n, static_cast<std::int32_t>(walk.size()));
            ASSERT_FALSE(walk.empty());
            EXPECT_EQ(Text({walk.back().GridX, walk.back().GridY}), Text(c.target));
            EXPECT_EQ(Illegal(reach.start, walk), "");
            // At most 1/16 longer than the fewest steps.
            EXPECT_LE(16 * static_cast<std::int64_t>(walk.size()), 17 * shortest->first)
                << walk.size() << " steps, the fewest " << shortest->first;
            if (c.over > 0) {
                float highest = 0;
                for (const TWaypoint& w : walk) highest = std::max(highest, w.Height);
                EXPECT_GE(highest, c.over);
            }
        }

        // The whole plan agrees.
        TPathPlanner planner;
        const std::int32_t targetTenths = HeightTenths(
            StandingOn(shortest ? shortest->second : terrain->CellAt(c.target.Column, c.target.Row)));
        ASSERT_NE(terrain->NodeAtHeight(c.start.Column, startTenths, c.start.Row), nullptr);
        ASSERT_NE(terrain->NodeAtHeight(c.target.Column, targetTenths, c.target.Row), nullptr);
        std::vector<TWaypoint> planned;
        const TPlanResult result = PlanTo(planner, c.start, startHeight, c.target, targetTenths, planned);
        EXPECT_EQ(result, c.reached ? TPlanResult::Planned : TPlanResult::Unreachable);
        if (c.reached && !planned.empty()) {
            EXPECT_EQ(Text({planned.back().GridX, planned.back().GridY}), Text(c.target));
            EXPECT_EQ(Illegal(reach.start, planned), "");
        }
    }
}

// A walk that stops on a ramp goes on as the walk that had not stopped
// would: from the cell it ended on, looking up at the height it came from.
TEST_F(PathTerraceTest, AWalkGoesOnFromWhereTheLastOneStood) {
    MakeGrid(-20, -20, 40, 40);
    RampInRow0(*this, 0, 1);
    TCellSearch search;
    TPathRequest request;
    request.SearchStart = platform::GetTickCount();
    std::vector<TWaypoint> walk;
    // Onto the ramp straight from below.
    ASSERT_EQ(search.Walk(*terrain, {0, -2}, 1, {0, 0}, request, walk), TWalkEnd::Reached);
    const TWalkStand below = search.End();
    EXPECT_EQ(Text(below.Cell), Text({0, 0}));
    EXPECT_EQ(below.Grid, grid);
    EXPECT_EQ(below.Lookup, StandingOn(Cell(0, -1)));
    // Entered from below, the ramp cell leads up only after a step along
    // the ramp...
    walk.clear();
    ASSERT_EQ(search.Walk(*terrain, below, {0, 1}, request, walk), TWalkEnd::Reached);
    Cells cells;
    for (const TWaypoint& w : walk) cells.push_back({w.GridX, w.GridY});
    EXPECT_EQ(CellsText(cells), "(1,0)(0,1)");
    // ...while a walker who starts there at its own height climbs at once.
    walk.clear();
    ASSERT_EQ(search.Walk(*terrain, {0, 0}, HeightTenths(StandingOn(Cell(0, 0))), {0, 1}, request, walk),
              TWalkEnd::Reached);
    EXPECT_EQ(walk.size(), 1u);
    // Standing on (1, 0), come from the ramp, the next leg climbs too.
    walk.clear();
    ASSERT_EQ(search.Walk(*terrain, below, {1, 0}, request, walk), TWalkEnd::Reached);
    const TWalkStand along = search.End();
    EXPECT_EQ(along.Lookup, StandingOn(Cell(0, 0)));
    walk.clear();
    ASSERT_EQ(search.Walk(*terrain, along, {1, 3}, request, walk), TWalkEnd::Reached);
    EXPECT_EQ(walk.size(), 3u);
    EXPECT_EQ(Illegal({1, 0, Cell(1, 0), along.Lookup}, walk), "");
    // A stand already on the target has arrived; one on a grid the terrain
    // does not have has no way on.
    walk.clear();
    EXPECT_EQ(search.Walk(*terrain, along, {1, 0}, request, walk), TWalkEnd::Reached);
    EXPECT_TRUE(walk.empty());
    TMap other(4, 4);
    EXPECT_EQ(search.Walk(*terrain, TWalkStand{{1, 0}, &other, along.Lookup}, {1, 3}, request, walk), TWalkEnd::NoWay);
    EXPECT_TRUE(walk.empty());
}

// ============================================================================
// One state for each cell where heights make no difference
// ============================================================================

// Hills whose floors differ by less than 0.06 from one cell to the next, so
// a walker finds every cell around from any height a neighbour enters at.
float GentleHill(std::int32_t vx, std::int32_t vy) {
    return static_cast<float>(0.2 * std::sin(0.15 * vx) + 0.2 * std::cos(0.11 * vy));
}

// Columns -24, -8, 8 and 24 closed from row -28 to 20 or from -20 to 27, by
// turns: a comb the walk goes round end by end.
void CloseComb(PathTerraceTest& t) {
    for (int k = 0; k < 4; ++k) {
        const std::int32_t x = -24 + 16 * k;
        for (std::int32_t y = k % 2 == 0 ? -28 : -20; y <= (k % 2 == 0 ? 20 : 27); ++y)
            t.Cell(x, y)->CellFlags |= kCellBlocked;
    }
}

TEST_F(PathTerraceTest, FlatGroundAndGentleHillsKeepOneStateForEachCell) {
    struct Case {
        const char* what;
        bool hills;
        bool comb;
        // Two grids side by side, columns -32 to -1 and 0 to 31. Beside
        // their seam (columns -1 and 0) a look-up may find either grid's
        // cell, and the walk may look at the ground around the cells there
        // that it enters.
        bool twoGrids;
    };
    const Case cases[] = {
        {"open flat ground", false, false, false},
        {"flat ground crossed by walls", false, true, false},
        {"gentle hills", true, false, false},
        {"gentle hills crossed by walls", true, true, false},
        {"gentle hills on two grids side by side", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.twoGrids) {
            MakeGrid(-32, -32, 32, 64);
            AddGrid(0, -32, 32, 64);
        } else {
            MakeGrid(-32, -32, 64, 64);
        }
        if (c.hills) {
            for (int i = 0; i < terrain->GridCount(); ++i) {
                ShapeGrid(terrain->Grid(i), [](std::int32_t x, std::int32_t y, TTerrainCell* cell) {
                    Shape(cell, GentleHill(x, y), GentleHill(x + 1, y), GentleHill(x + 1, y + 1),
                          GentleHill(x, y + 1));
                });
            }
        }
        if (c.comb) CloseComb(*this);
        const TGridCell start{-30, -26};
        const TGridCell target{30, 26};
        const std::int32_t startTenths = HeightTenths(StandingOn(Cell(start.Column, start.Row)));
        const Reach reach = Exhaustive(start, startTenths);
        const auto* shortest = reach.Find(target);
        ASSERT_NE(shortest, nullptr);

        TCellSearch search;
        TPathRequest request;
        request.SearchStart = platform::GetTickCount();
        std::vector<TWaypoint> walk;
        ASSERT_EQ(search.Walk(*terrain, start, startTenths, target, request, walk), TWalkEnd::Reached);
        ASSERT_FALSE(walk.empty());
        EXPECT_EQ(Text({walk.back().GridX, walk.back().GridY}), Text(target));
        EXPECT_EQ(Illegal(reach.start, walk), "");
        EXPECT_LE(16 * static_cast<std::int64_t>(walk.size()), 17 * shortest->first)
            << walk.size() << " steps, the fewest " << shortest->first;
        // Every cell entered has one state, and the walk never had to look
        // at the ground around a cell to tell two heights apart: each way
        // into a cell came no higher and no shorter than its state, or came
        // higher and was dropped once the state had found every cell
        // around.
        EXPECT_EQ(search.FurtherHeights(), 0);
        // The cells of the seam next to the walk: the walk enters no other
        // cells there.
        std::set<std::pair<std::int32_t, std::int32_t>> seam;
        if (c.twoGrids) {
            std::vector<TGridCell> stood{start};
            for (const TWaypoint& w : walk) stood.push_back({w.GridX, w.GridY});
            for (const TGridCell& at : stood)
                for (std::int32_t x = -1; x <= 0; ++x)
                    for (std::int32_t y = at.Row - 1; y <= at.Row + 1; ++y)
                        if (std::abs(x - at.Column) <= 1) seam.insert({x, y});
            EXPECT_FALSE(seam.empty());
        }
        EXPECT_LE(search.GroundLooks(), static_cast<std::int64_t>(seam.size()));
    }
}

// A ramp cell first reached from the lower terrace, where it leads nowhere,
// is entered from a cell beside it that stands higher before the ramp cell
// was expanded: that way waits for the ramp cell's first state, and goes on
// because the state missed the upper terrace.
TEST_F(PathTerraceTest, AWayThatWaitedForACellGoesOnWhenTheCellMissedGround) {
    MakeGrid(-20, -20, 40, 40);
    // The lower terrace south of row 0; the upper terrace north of it, west
    // of column 0 in rows 1 and 2 and everywhere from row 3; no ground
    // elsewhere. In row 0 the ramp (0, 0) rises northward to the upper
    // terrace's corner, and (1, 0) beside it rises halfway along its west
    // side.
    ShapeGrid(grid, [](std::int32_t x, std::int32_t y, TTerrainCell* c) {
        if (y < 0) {
            Flat(c, kLow);
        } else if (x == 0 && y == 0) {
            Shape(c, kLow, kLow, kHigh, kHigh);
        } else if (x == 1 && y == 0) {
            Shape(c, kLow, kLow, kLow, kHigh);
        } else if (y >= 3 || (y >= 1 && x <= -1)) {
            Flat(c, kHigh);
        } else {
            Flat(c, kLow);
            c->CellType = kCellVoid;
        }
    });
    const TGridCell start{1, -4};
    const TGridCell target{3, 5};
    const std::int32_t startTenths = HeightTenths(StandingOn(Cell(start.Column, start.Row)));
    const Reach reach = Exhaustive(start, startTenths);
    const auto* shortest = reach.Find(target);
    ASSERT_NE(shortest, nullptr);

    TCellSearch search;
    TPathRequest request;
    request.SearchStart = platform::GetTickCount();
    std::vector<TWaypoint> walk;
    ASSERT_EQ(search.Walk(*terrain, start, startTenths, target, request, walk), TWalkEnd::Reached);
    EXPECT_EQ(Illegal(reach.start, walk), "");
    EXPECT_EQ(static_cast<std::int64_t>(walk.size()), shortest->first);
    // Up by the cell beside the ramp, then the ramp, which holds a second
    // height.
    Cells cells;
    for (const TWaypoint& w : walk) cells.push_back({w.GridX, w.GridY});
    const std::string text = CellsText(cells);
    EXPECT_NE(text.find("(1,0)(0,0)(-1,1)"), std::string::npos) << text;
    EXPECT_EQ(search.FurtherHeights(), 1);
}

// ============================================================================
// Random terraced grounds against the exhaustive search
// ============================================================================

// A 40 x 40 grid in blocks of 8 x 8 cells, each block flat at one of four
// heights 0.1 apart or holding a ramp, one to four cells long, up to the
// height of the next block east or north (or 0.2 above its own at the
// edge); 18% of the cells closed, a sixth of those open doors; a second
// grid over part of the first, flat at 0.3 to 0.5 with a ramp down to the
// ground along its west side, some of its cells closed or without ground;
// and cutting lines across the first grid, so its mesh has several nodes.
class RandomGround {
public:
    RandomGround(PathTerraceTest& t, std::uint32_t seed) : rng_(seed) {
        for (auto& column : level_)
            for (float& l : column) l = 0.1f * static_cast<float>(Below(4));
        for (int bx = 0; bx < 5; ++bx) {
            for (int by = 0; by < 5; ++by) {
                TBlock& b = blocks_[bx][by];
                const std::uint32_t kind = Below(4);
                b.kind = kind < 2 ? 0 : static_cast<int>(kind - 1);
                b.length = 1 + static_cast<std::int32_t>(Below(4));
                b.from = static_cast<std::int32_t>(Below(static_cast<std::uint32_t>(9 - b.length)));
                b.low = level_[bx][by];
                if (b.kind == 1) b.high = bx < 4 ? level_[bx + 1][by] : b.low + 0.2f;
                if (b.kind == 2) b.high = by < 4 ? level_[bx][by + 1] : b.low + 0.2f;
            }
        }
        PathTerraceTest::ShapeGrid(t.grid, [&](std::int32_t x, std::int32_t y, TTerrainCell* c) {
            PathTerraceTest::Shape(c, Ground(x, y, x, y), Ground(x, y, x + 1, y), Ground(x, y, x + 1, y + 1),
                                   Ground(x, y, x, y + 1));
            Close(c);
        });
        // The second grid and its ramp down to the ground under its west
        // side.
        const std::int32_t w = 8 + static_cast<std::int32_t>(Below(9));
        const std::int32_t h = 8 + static_cast<std::int32_t>(Below(9));
        const std::int32_t ox = -20 + static_cast<std::int32_t>(Below(static_cast<std::uint32_t>(41 - w)));
        const std::int32_t oy = -20 + static_cast<std::int32_t>(Below(static_cast<std::uint32_t>(41 - h)));
        const float top = 0.3f + 0.1f * static_cast<float>(Below(3));
        const std::int32_t ramp = 2 + static_cast<std::int32_t>(Below(3));
        TMap* upper = t.AddGrid(ox, oy, w, h);
        PathTerraceTest::ShapeGrid(upper, [&](std::int32_t x, std::int32_t y, TTerrainCell* c) {
            // The ramp starts at the east corners of the ground's cell west
            // of the grid, in the same row.
            auto corner = [&](std::int32_t vx, std::int32_t vy) {
                const float ground = Ground(ox - 1, y, ox, vy);
                const float f = std::clamp(static_cast<float>(vx - ox) / static_cast<float>(ramp), 0.0f, 1.0f);
                return ground + (top - ground) * f;
            };
            PathTerraceTest::Shape(c, corner(x, y), corner(x + 1, y), corner(x + 1, y + 1), corner(x, y + 1));
            const std::uint32_t r = Below(10);
            if (r == 0) c->CellType = kCellVoid;
            if (r == 1) c->CellFlags |= kCellBlocked;
        });
        for (int k = 0; k < 3; ++k) {
            const auto at = -15 + static_cast<std::int32_t>(Below(30));
            if (Below(2))
                t.grid->Segments.AddUnique(at, -20, at, 19);
            else
                t.grid->Segments.AddUnique(-20, at, 19, at);
        }
    }

    std::uint32_t Below(std::uint32_t n) { return rng_() % n; }

private:
    struct TBlock {
        // 0 flat, 1 a ramp eastward, 2 a ramp northward.
        int kind = 0;
        std::int32_t from = 0;
        std::int32_t length = 1;
        float low = 0;
        float high = 0;
    };

    // The height of corner (vx, vy) of the cell (x, y), as the block of the
    // cell shapes it.
    float Ground(std::int32_t x, std::int32_t y, std::int32_t vx, std::int32_t vy) const {
        const int bx = std::clamp((x + 20) / 8, 0, 4);
        const int by = std::clamp((y + 20) / 8, 0, 4);
        const TBlock& b = blocks_[bx][by];
        if (b.kind == 0) return b.low;
        const std::int32_t along = b.kind == 1 ? vx - (-20 + 8 * bx) : vy - (-20 + 8 * by);
        const float f = std::clamp(static_cast<float>(along - b.from) / static_cast<float>(b.length), 0.0f, 1.0f);
        return b.low + (b.high - b.low) * f;
    }

    void Close(TTerrainCell* c) {
        const std::uint32_t r = Below(100);
        if (r < 18) c->CellFlags |= kCellBlocked;
        if (r < 3) c->CellFlags |= kCellPassable;
    }

    std::mt19937 rng_;
    float level_[5][5] = {};
    TBlock blocks_[5][5];
};

TEST_F(PathTerraceTest, WalksAndPlansReachWhatAnExhaustiveSearchReaches) {
    constexpr std::uint32_t kGrounds = 24;
    constexpr int kTargetsPerGround = 48;
    std::int64_t reachable = 0;
    std::int64_t unreachable = 0;
    std::int64_t planned = 0;
    // Plans that went through the node search and walked its legs.
    std::int64_t chained = 0;
    std::vector<std::string> faults;
    for (std::uint32_t seed = 1; seed <= kGrounds; ++seed) {
        MakeGrid(-20, -20, 40, 40);
        RandomGround ground(*this, seed);
        Rebuild();
        // A start on an open cell of the first grid's mesh.
        TGridCell start;
        for (int tries = 0; tries < 100; ++tries) {
            start = {-17 + static_cast<std::int32_t>(ground.Below(34)),
                     -17 + static_cast<std::int32_t>(ground.Below(34))};
            if (Open(*Cell(start.Column, start.Row))) break;
        }
        const float startHeight = StandingOn(Cell(start.Column, start.Row));
        const std::int32_t startTenths = HeightTenths(startHeight);
        const Reach reach = Exhaustive(start, startTenths);
        ASSERT_NE(reach.start.cell, nullptr);
        TCellSearch search;
        TPathPlanner planner;
        for (int k = 0; k < kTargetsPerGround; ++k) {
            const TGridCell target{-17 + static_cast<std::int32_t>(ground.Below(34)),
                                   -17 + static_cast<std::int32_t>(ground.Below(34))};
            std::ostringstream where;
            where << "seed " << seed << " " << Text(start) << " -> " << Text(target) << ": ";
            const auto* shortest = reach.Find(target);
            (shortest ? reachable : unreachable) += 1;

            TPathRequest request;
            request.SearchStart = platform::GetTickCount();
            std::vector<TWaypoint> walk;
            const TWalkEnd end = search.Walk(*terrain, start, startTenths, target, request, walk);
            if ((end == TWalkEnd::Reached) != (shortest != nullptr)) {
                faults.push_back(where.str() + (shortest ? "the walk misses it" : "the walk reaches it"));
            } else if (shortest) {
                if (!walk.empty() && (walk.back().GridX != target.Column || walk.back().GridY != target.Row))
                    faults.push_back(where.str() + "the walk ends elsewhere");
                if (const std::string wrong = Illegal(reach.start, walk); !wrong.empty())
                    faults.push_back(where.str() + "walk " + wrong);
                if (16 * static_cast<std::int64_t>(walk.size()) > 17 * shortest->first)
                    faults.push_back(where.str() + "a walk of " + std::to_string(walk.size()) + " steps, the fewest " +
                                     std::to_string(shortest->first));
            }

            // The plan, where both ends lie on a node.
            const std::int32_t targetTenths = HeightTenths(
                StandingOn(shortest ? shortest->second : terrain->CellAt(target.Column, target.Row)));
            TBaseNavMeshNode* from = terrain->NodeAtHeight(start.Column, startTenths, start.Row);
            TBaseNavMeshNode* to = terrain->NodeAtHeight(target.Column, targetTenths, target.Row);
            const bool nodes = from && to;
            std::vector<TWaypoint> plan;
            const TPlanResult result = PlanTo(planner, start, startHeight, target, targetTenths, plan);
            if (!nodes) {
                if (result != TPlanResult::NoNode) faults.push_back(where.str() + "a plan without nodes");
                continue;
            }
            const TPlanResult expected = shortest ? TPlanResult::Planned : TPlanResult::Unreachable;
            if (result != expected) {
                faults.push_back(where.str() +
                                 (shortest ? "the plan misses it" : "the plan does not find it unreachable"));
                continue;
            }
            if (!shortest) continue;
            ++planned;
            if (from != to && !from->HasLinkTo(to)) ++chained;
            if (start != target &&
                (plan.empty() || plan.back().GridX != target.Column || plan.back().GridY != target.Row))
                faults.push_back(where.str() + "the plan ends elsewhere");
            if (const std::string wrong = Illegal(reach.start, plan); !wrong.empty())
                faults.push_back(where.str() + "plan " + wrong);
        }
    }
    // The grounds hold both kinds of target, and plans over several nodes.
    EXPECT_GT(reachable, 300);
    EXPECT_GT(unreachable, 100);
    EXPECT_GT(planned, 200);
    EXPECT_GT(chained, 50);
    std::ostringstream all;
    for (std::size_t k = 0; k < std::min<std::size_t>(faults.size(), 20); ++k) all << faults[k] << "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults among " << reachable << " reachable and "
                                << unreachable << " unreachable targets:\n"
                                << all.str();
}

}  // namespace
}  // namespace zarvo::testing
