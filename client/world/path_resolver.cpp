// The path resolver: the request queue and its thread, solving (direct
// walks and the node search), the cell walker, the greedy grid walk,
// splicing a dragged waypoint, cancelling, and the unit's start and end.
//
// Sections: helpers | greedy grid walk | graph copy | node search |
// cell walker | solving | splicing | queue and thread | unit
#include "client/world/path_resolver.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "client/world/action_gateway.h"
#include "client/world/debug_log.h"
#include "client/world/living_creatures.h"
#include "client/world/navigation_mesh.h"
#include "client/world/scene_bases.h"
#include "client/world/shutdown_object.h"
#include "client/world/startup_services.h"
#include "client/world/terrain_grid.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "platform/event.h"
#include "platform/system_services.h"
#include "platform/thread.h"

namespace zarvo {

namespace {

// ============================================================================
// Helpers
// ============================================================================

// How long a cancel waits for the request being solved to end.
constexpr int kCancelWaitMs = 100;
// The node search's start value for the nearest point of a link.
constexpr double kFarDistance = 10000.0;

// The eight neighbours of a cell in the order both walks try them.
constexpr int kNeighbours[8][2] = {{1, 1}, {1, 0}, {1, -1}, {0, 1}, {0, -1}, {-1, 1}, {-1, 0}, {-1, -1}};

// Round half to even; positions from the network may be anything, so a
// value without an integer form answers 0 or the nearest end of the range.
std::int32_t RoundToInt32(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::nearbyint(v);
    if (r <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    if (r >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    return static_cast<std::int32_t>(r);
}

bool FitsInt32(std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Squared distance between cells, exact for any two 32-bit cells.
__int128 SquaredDistance(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
    const __int128 dx = x1 - x2;
    const __int128 dy = y1 - y2;
    return dx * dx + dy * dy;
}

double Distance(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
    return std::sqrt(static_cast<double>(SquaredDistance(x1, y1, x2, y2)));
}

float WorldX(TBaseTerrain* terrain, std::int32_t x) {
    return terrain ? terrain->GridToWorldX(x) : static_cast<float>(0.1L * x + 0.05L);
}

float WorldZ(TBaseTerrain* terrain, std::int32_t y) {
    return terrain ? terrain->GridToWorldZ(y) : static_cast<float>(0.1L * y + 0.05L);
}

TBaseTerrain* TerrainOf(Thing* thing) {
    TWorld* map = thing ? thing->GetWorld() : nullptr;
    return map ? map->Terrain.get() : nullptr;
}

// The waypoints of a path that are really there.
std::int32_t UsablePathCount(const Thing& thing) {
    return std::clamp<std::int32_t>(thing.PathCount, 0, static_cast<std::int32_t>(thing.Path.size()));
}

// Where a new leg starts: the last waypoint, or the thing's own cell.
void LegStart(const Thing& thing, TGridCell& cell, std::int32_t& tenths, float& height) {
    const std::int32_t n = UsablePathCount(thing);
    if (n == 0) {
        cell = thing.GetGridCell();
        height = thing.Position.y;
    } else {
        const TPathRecord& last = thing.Path[static_cast<std::size_t>(n - 1)];
        cell = {last.GridX, last.GridY};
        height = last.Height;
    }
    tenths = RoundToInt32(static_cast<double>(height) * 10.0);
}

// The unit's state; made by InitPathResolverUnit.
struct TResolverState {
    // The queue's critical section; never held while the world lock is
    // taken.
    std::mutex Lock;
    // Signalled whenever a request ends or is dropped.
    std::condition_variable Changed;
    std::deque<std::unique_ptr<TPathRequest>> Requests;
    // The request being solved (owned by the thread while it solves it).
    TPathRequest* Current = nullptr;
    platform::Event RequestEvent{platform::EventReset::Auto, false};
    platform::Event StopEvent{platform::EventReset::Manual, false};
    platform::Thread Worker;
};

TResolverState* gState = nullptr;
TWorldProc gPreviousWorldDestroyed = nullptr;
TThingUnlinkedProc gPreviousThingUnlinked = nullptr;

// The program is closing or the unit stopping: a running search ends.
bool StopRequested() {
    if (gState && gState->StopEvent.IsSet()) return true;
    if (ExitEvent && ExitEvent->IsSet()) return true;
    return ShutdownObject && ShutdownObject->ShuttingDown.load() != 0;
}

// ============================================================================
// Greedy grid walk
// ============================================================================

// From (x, y) toward (tx, ty): each step takes the neighbour closest to the
// target (the first of equals, in neighbour order) while it is strictly
// closer than the current cell, at most limit steps. Distances fall strictly
// at every step, so the walk never meets a cell it has recorded. visit(k,
// x, y) gets each cell reached.
template <class Visit>
std::int32_t GreedyWalk(std::int64_t x, std::int64_t y, std::int64_t tx, std::int64_t ty, std::int32_t limit,
                        Visit&& visit) {
    std::int32_t count = 0;
    while (count < limit) {
        __int128 best = SquaredDistance(x, y, tx, ty);
        int chosen = -1;
        for (int k = 0; k < 8; ++k) {
            const __int128 d = SquaredDistance(x + kNeighbours[k][0], y + kNeighbours[k][1], tx, ty);
            if (d < best) {
                best = d;
                chosen = k;
            }
        }
        if (chosen < 0) break;
        x += kNeighbours[chosen][0];
        y += kNeighbours[chosen][1];
        // Every cell lies between the two 32-bit ends.
        visit(count, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
        ++count;
    }
    return count;
}

std::vector<TGridCell> GreedyCells(TGridCell from, TGridCell to, std::int32_t limit) {
    std::vector<TGridCell> cells;
    GreedyWalk(from.Column, from.Row, to.Column, to.Row, limit,
               [&](std::int32_t, std::int32_t x, std::int32_t y) { cells.push_back({x, y}); });
    return cells;
}

}  // namespace

std::int32_t GridDistance(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, TWaypoint* buffer,
                          std::int32_t limit, TWorld*) {
    if (limit <= 0) return 0;
    return GreedyWalk(x1, y1, x2, y2, limit, [&](std::int32_t k, std::int32_t x, std::int32_t y) {
        if (!buffer) return;
        buffer[k].GridX = x;
        buffer[k].GridY = y;
    });
}

// ============================================================================
// Graph copy
// ============================================================================

void TNavGraph::Capture(TBaseTerrain& terrain) {
    Nodes.clear();
    index_.clear();
    if (!terrain.Maps) return;
    for (TBaseMap* base : terrain.Maps->Items) {
        auto* grid = dynamic_cast<TMap*>(base);
        if (!grid || !grid->NavMesh) continue;
        for (TBaseNavMeshNode* node : grid->NavMesh->Items) {
            if (!node || !index_.emplace(node, static_cast<int>(Nodes.size())).second) continue;
            TGraphNode copy;
            copy.Node = node;
            if (auto* own = dynamic_cast<const TNavMeshNode*>(node)) {
                copy.CentreX = own->CentreX;
                copy.CentreY = own->CentreY;
            } else {
                // A node without sides: the truncated mean of its corners.
                copy.CentreX = static_cast<std::int32_t>((2LL * node->BoxMinX + 2LL * node->BoxMaxX) / 4);
                copy.CentreY = static_cast<std::int32_t>((2LL * node->BoxMinY + 2LL * node->BoxMaxY) / 4);
            }
            Nodes.push_back(std::move(copy));
        }
    }
    // Links to nodes that are no longer in a mesh lead nowhere.
    for (TGraphNode& copy : Nodes) {
        auto* own = dynamic_cast<const TNavMeshNode*>(copy.Node);
        if (!own) continue;
        for (int i = 0; i < own->UsedLinks(); ++i) {
            const TNavLink& l = own->Links[i];
            copy.Links.push_back({l.LinkKind, l.X1, l.Y1, l.X2, l.Y2, IndexOf(l.LinkTarget)});
        }
    }
}

int TNavGraph::IndexOf(const TBaseNavMeshNode* node) const {
    if (!node) return -1;
    auto it = index_.find(node);
    return it == index_.end() ? -1 : it->second;
}

// ============================================================================
// Node search
// ============================================================================

namespace {

class TNodeSearch {
public:
    TNodeSearch(const TNavGraph& graph, int goal, TGridCell startCell, TGridCell target, std::int32_t maxDepth,
                TPathRequest& request)
        : graph_(graph),
          goal_(goal),
          startCell_(startCell),
          target_(target),
          depthLimit_(std::min(maxDepth, kMaxSearchDepth)),
          request_(request),
          marks_(graph.Nodes.size(), 0) {}

    bool Run(int start, TNodeRoute& route) {
        Visit(start, 0);
        route.Depth = resultDepth_;
        route.Cost = bestCost_;
        route.Crossings.clear();
        for (std::int32_t k = 0; k < resultDepth_; ++k) route.Crossings.push_back(best_[k].Crossing);
        return request_.Abort == 0;
    }

private:
    struct TEntry {
        int Node = -1;
        float Cost = 0;
        TGridCell Crossing;
        TGraphLink Link;
    };

    struct TCandidate {
        TGraphLink Link;
        double Distance = 0;
    };

    // The first cell with the smallest distance to ref on the way from the
    // link's inside cell toward its outside cell (the outside cell not
    // visited); c when none is nearer than kFarDistance.
    static TGridCell Nearest(const TGraphLink& link, TGridCell ref, TGridCell c) {
        double best = kFarDistance;
        std::int64_t x = link.X1;
        std::int64_t y = link.Y1;
        while (x != link.X2 || y != link.Y2) {
            const double d = Distance(x, y, ref.Column, ref.Row);
            if (d < best) {
                best = d;
                c = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
            }
            if (x != link.X2) x += x < link.X2 ? 1 : -1;
            if (y != link.Y2) y += y < link.Y2 ? 1 : -1;
        }
        return c;
    }

    bool TimedOut() const {
        const std::uint32_t elapsed = platform::GetTickCount() - request_.SearchStart;
        return static_cast<std::int64_t>(elapsed) > static_cast<std::int64_t>(PathGiveUpTimeOut);
    }

    bool Visit(int node, std::int32_t depth) {
        if (node < 0 || node >= static_cast<int>(graph_.Nodes.size()) || request_.Abort) return false;
        if (TimedOut() || StopRequested()) {
            request_.Abort = 1;
            return false;
        }
        TEntry* path = path_;
        path[depth].Node = node;
        path[depth].Cost = 0;
        marks_[static_cast<std::size_t>(node)] = 1;

        // The cost of the path so far: greedy walks near the start and the
        // end, straight lines in between.
        TGridCell prev = startCell_;
        TGridCell c = prev;
        float total = 0;
        for (std::int32_t k = 0; k < depth; ++k) {
            float cost = 0;
            if (k < 1 || k >= depth - 2) {
                c = Nearest(path[k].Link, target_, c);
                cost = static_cast<float>(GreedyWalk(prev.Column, prev.Row, c.Column, c.Row, kWalkBufferSize,
                                                     [](std::int32_t, std::int32_t, std::int32_t) {}));
            } else {
                const TGraphNode& further = graph_.Nodes[static_cast<std::size_t>(path[k + 2].Node)];
                c = Nearest(path[k].Link, {further.CentreX, further.CentreY}, c);
                cost = static_cast<float>(Distance(prev.Column, prev.Row, c.Column, c.Row));
            }
            path[k].Cost = cost;
            path[k].Crossing = c;
            prev = c;
            total += cost;
        }

        if (total >= bestCost_) {
            marks_[static_cast<std::size_t>(node)] = 0;
            return false;
        }
        if (node == goal_) {
            if (total < bestCost_) {
                std::copy(path, path + depth + 1, best_);
                resultDepth_ = depth;
                bestCost_ = total;
            }
            marks_[static_cast<std::size_t>(node)] = 0;
            return true;
        }

        std::vector<TCandidate> candidates;
        if (depth < depthLimit_) {
            for (const TGraphLink& link : graph_.Nodes[static_cast<std::size_t>(node)].Links) {
                if (link.Target < 0 || marks_[static_cast<std::size_t>(link.Target)]) continue;
                const TGraphNode& to = graph_.Nodes[static_cast<std::size_t>(link.Target)];
                candidates.push_back({link, Distance(to.CentreX, to.CentreY, target_.Column, target_.Row)});
            }
        }
        // Nearest centres first; equal distances keep the link order.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const TCandidate& a, const TCandidate& b) { return a.Distance < b.Distance; });
        bool result = false;
        for (const TCandidate& candidate : candidates) {
            path[depth].Link = candidate.Link;
            result = Visit(candidate.Link.Target, depth + 1);
        }
        marks_[static_cast<std::size_t>(node)] = 0;
        return result;
    }

    const TNavGraph& graph_;
    int goal_;
    TGridCell startCell_;
    TGridCell target_;
    std::int32_t depthLimit_;
    TPathRequest& request_;
    std::vector<std::uint8_t> marks_;
    TEntry path_[kMaxSearchDepth + 1];
    TEntry best_[kMaxSearchDepth + 1];
    std::int32_t resultDepth_ = 0;
    float bestCost_ = kNoPathCost;
};

}  // namespace

bool SearchNodeRoute(const TNavGraph& graph, int start, int goal, TGridCell startCell, TGridCell target,
                     std::int32_t maxDepth, TPathRequest& request, TNodeRoute& route) {
    TNodeSearch search(graph, goal, startCell, target, maxDepth, request);
    return search.Run(start, route);
}

// ============================================================================
// Cell walker
// ============================================================================

namespace {

class TCellWalker {
public:
    TCellWalker(TBaseTerrain& terrain, TGridCell target, TPathRequest& request)
        : terrain_(terrain), target_(target), request_(request) {}

    std::int32_t Run(std::int32_t x, std::int32_t heightTenths, std::int32_t y, std::span<TWaypoint> out) {
        const float h0 = static_cast<float>(0.1 * heightTenths + 0.025);
        const TTerrainCell* start = nullptr;
        {
            TWorldLockGuard lock(WorldLock());
            if (Stopped()) return 0;
            start = terrain_.CellAtHeight(x, y, h0);
        }
        if (!start) return 0;
        best_ = kNone;
        Search(x, y, 0, start, h0);
        const std::int32_t n = best_ == kNone ? 0 : std::min<std::int32_t>(best_, static_cast<std::int32_t>(out.size()));
        std::copy(walk_, walk_ + n, out.begin());
        return n;
    }

private:
    static constexpr std::int32_t kNone = 100000;

    struct TStep {
        std::int64_t X = 0;
        std::int64_t Y = 0;
        const TTerrainCell* Cell = nullptr;
        double Distance = 0;
    };

    // The thing or its map went away, or the program is closing.
    bool Stopped() {
        if (request_.Gone || request_.Abort) return true;
        if (StopRequested()) {
            request_.Abort = 1;
            return true;
        }
        return false;
    }

    static bool Open(const TTerrainCell& cell) {
        return !(cell.CellFlags & kCellBlocked) || (cell.CellFlags & kCellPassable);
    }

    // The length of the first path found from (x, y) at this depth, 0 for
    // none; the first path found ends the whole walk.
    std::int32_t Search(std::int64_t x, std::int64_t y, std::int32_t depth, const TTerrainCell* cell, float h) {
        if (depth > kWalkBufferSize - 1) return 0;
        if (platform::GetTickCount() - request_.SearchStart > kCellWalkBudgetMs) return 0;

        std::unique_lock<std::recursive_mutex> lock(WorldLock());
        if (Stopped()) return 0;
        TWaypoint& step = steps_[depth];
        step.GridX = static_cast<std::int32_t>(x);
        step.GridY = static_cast<std::int32_t>(y);
        step.Height = static_cast<float>(static_cast<double>(cell->Floor) + kStandingHeight);
        if (x == target_.Column && y == target_.Row) {
            if (depth < best_) {
                best_ = depth;
                std::copy(steps_ + 1, steps_ + depth + 1, walk_);
            }
            return depth;
        }

        TStep candidates[8];
        int count = 0;
        for (const auto& d : kNeighbours) {
            const std::int64_t nx = x + d[0];
            const std::int64_t ny = y + d[1];
            if (!FitsInt32(nx) || !FitsInt32(ny)) continue;
            const auto cx = static_cast<std::int32_t>(nx);
            const auto cy = static_cast<std::int32_t>(ny);
            const TTerrainCell* next = terrain_.CellAtHeight(cx, cy, h);
            if (!next) next = terrain_.CellAtHeight(cx, cy, static_cast<float>(static_cast<double>(h) + 0.025));
            if (!next || !Open(*next) || !SharedCorner(*next, *cell)) continue;
            candidates[count++] = {nx, ny, next, Distance(nx, ny, target_.Column, target_.Row)};
        }
        // Nearest first, ties in neighbour order; only the best three go on.
        std::stable_sort(candidates, candidates + count,
                         [](const TStep& a, const TStep& b) { return a.Distance < b.Distance; });
        const float standing = step.Height;
        lock.unlock();

        for (int i = 0; i < std::min(count, 3); ++i) {
            const std::int32_t r = Search(candidates[i].X, candidates[i].Y, depth + 1, candidates[i].Cell, standing);
            if (r > 0) return r;
        }
        return 0;
    }

    TBaseTerrain& terrain_;
    TGridCell target_;
    TPathRequest& request_;
    std::int32_t best_ = kNone;
    TWaypoint steps_[kWalkBufferSize];
    TWaypoint walk_[kWalkBufferSize];
};

}  // namespace

std::int32_t FindCellPath(TBaseTerrain& terrain, std::int32_t x, std::int32_t heightTenths, std::int32_t y,
                          std::int32_t targetX, std::int32_t targetY, std::span<TWaypoint> buffer,
                          TPathRequest& request) {
    TCellWalker walker(terrain, {targetX, targetY}, request);
    return walker.Run(x, heightTenths, y, buffer);
}

// ============================================================================
// Solving
// ============================================================================

namespace {

// Appends the walk from the thing's last waypoint (or its own cell) to a
// target cell.
void AppendCellWalk(TPathRequest& request, TGridCell target) {
    TWaypoint walk[kWalkBufferSize];
    std::int32_t n = 0;
    TGridCell start;
    std::int32_t startTenths = 0;
    float startHeight = 0;
    bool flies = false;
    TBaseTerrain* terrain = nullptr;
    {
        TWorldLockGuard lock(WorldLock());
        Thing* thing = request.RequestThing;
        if (request.Gone || !thing || !thing->IsMobile()) return;
        thing->Walking = 0;
        thing->PathIndex = 0;
        LegStart(*thing, start, startTenths, startHeight);
        flies = thing->Conditions[condFlying] != 0;
        terrain = TerrainOf(thing);
    }
    if (flies) {
        // The greedy walk ignores the ground; a flyer keeps the height it
        // starts the leg at.
        n = GreedyWalk(start.Column, start.Row, target.Column, target.Row, kWalkBufferSize,
                       [&](std::int32_t k, std::int32_t x, std::int32_t y) {
                           walk[k].GridX = x;
                           walk[k].GridY = y;
                           walk[k].Height = startHeight;
                       });
    } else if (terrain) {
        n = FindCellPath(*terrain, start.Column, startTenths, start.Row, target.Column, target.Row, walk, request);
    }

    TWorldLockGuard lock(WorldLock());
    Thing* thing = request.RequestThing;
    if (request.Gone || !thing || n <= 0) return;
    const std::int32_t first = UsablePathCount(*thing);
    thing->PathCount = first + n;
    if (thing->PathCount > thing->PathCapacity) thing->GrowPath(thing->PathCount + 10);
    if (static_cast<std::int32_t>(thing->Path.size()) < thing->PathCount) {
        // A path array out of step with its capacity: keep what fits.
        thing->PathCount = first;
        return;
    }
    terrain = TerrainOf(thing);
    for (std::int32_t k = 0; k < n; ++k) {
        TPathRecord& record = thing->Path[static_cast<std::size_t>(first + k)];
        record.GridX = walk[k].GridX;
        record.GridY = walk[k].GridY;
        record.WorldX = WorldX(terrain, walk[k].GridX);
        record.WorldZ = WorldZ(terrain, walk[k].GridY);
        record.Height = walk[k].Height;
    }
}

// The path marker shows the path when the thing is the only one selected.
void ShowOnMarker(TPathRequest& request) {
    TWorldLockGuard lock(WorldLock());
    Thing* thing = request.RequestThing;
    if (request.Gone || !thing) return;
    TWorld* map = thing->GetWorld();
    if (thing->Selected && map && map->SelectedCount == 1 && map->PathMarker) map->PathMarker->ShowPath(thing);
}

}  // namespace

void SolvePath(TPathRequest& request) {
    const TGridCell target{request.TargetX, request.TargetY};
    TGridCell start;
    bool direct = false;
    TNavGraph graph;
    int from = -1;
    int to = -1;
    {
        TWorldLockGuard lock(WorldLock());
        Thing* thing = request.RequestThing;
        if (request.Gone || !thing) return;
        TBaseTerrain* terrain = TerrainOf(thing);
        if (!terrain) return;
        std::int32_t startTenths = 0;
        float startHeight = 0;
        LegStart(*thing, start, startTenths, startHeight);
        TBaseNavMeshNode* a = terrain->NodeAtHeight(start.Column, startTenths, start.Row);
        TBaseNavMeshNode* b = terrain->NodeAtHeight(target.Column, request.TargetHeight, target.Row);
        // Start or target off every node: no waypoints (the unchanged path
        // is still sent).
        if (!a || !b) return;
        direct = a == b || a->HasLinkTo(b);
        if (!direct) {
            terrain->Invalidate(4, 0, 0);
            // The search reads a copy: the render thread may rebuild and
            // relink the meshes while it runs.
            graph.Capture(*terrain);
            from = graph.IndexOf(a);
            to = graph.IndexOf(b);
        }
    }

    if (direct) {
        AppendCellWalk(request, target);
        ShowOnMarker(request);
        if (!request.Gone && !StopRequested()) request.Abort = 0;
        return;
    }

    TNodeRoute route;
    SearchNodeRoute(graph, from, to, start, target, PathMaxIteration, request, route);
    // Given up or cancelled: no waypoint is added.
    if (request.Abort) return;
    for (const TGridCell& crossing : route.Crossings) AppendCellWalk(request, crossing);
    AppendCellWalk(request, target);
    ShowOnMarker(request);
}

// ============================================================================
// Splicing
// ============================================================================

void SplicePath(Thing* thing, std::int32_t index, std::int32_t gridX, std::int32_t gridY) {
    if (!thing) return;
    TWorldLockGuard lock(WorldLock());
    std::int32_t n = UsablePathCount(*thing);
    if (index < 0 || index >= n) return;
    TBaseTerrain* terrain = TerrainOf(thing);
    std::vector<TPathRecord>& path = thing->Path;

    // A changed record gets its cell and world x and z; its height stays as
    // it was in that slot.
    auto write = [&](std::int32_t slot, TGridCell cell) {
        TPathRecord& r = path[static_cast<std::size_t>(slot)];
        r.GridX = cell.Column;
        r.GridY = cell.Row;
        r.WorldX = WorldX(terrain, cell.Column);
        r.WorldZ = WorldZ(terrain, cell.Row);
    };
    // The one record at pos becomes the cells; the records after it move.
    auto replace = [&](std::int32_t pos, const std::vector<TGridCell>& cells) {
        const auto m = static_cast<std::int32_t>(cells.size());
        const std::int32_t count = n - 1 + m;
        if (count > thing->PathCapacity) thing->GrowPath(count - thing->PathCapacity);
        if (static_cast<std::int32_t>(path.size()) < count) return false;
        auto at = [&](std::int32_t i) { return path.begin() + i; };
        if (m > 1)
            std::move_backward(at(pos + 1), at(n), at(count));
        else if (m == 0)
            std::move(at(pos + 1), at(n), at(pos));
        for (std::int32_t k = 0; k < m; ++k) write(pos + k, cells[static_cast<std::size_t>(k)]);
        n = count;
        return true;
    };

    const TGridCell cell{gridX, gridY};
    write(index, cell);
    if (index < n - 1) {
        const TPathRecord& next = path[static_cast<std::size_t>(index + 1)];
        if (!replace(index + 1, GreedyCells(cell, {next.GridX, next.GridY}, kWalkBufferSize))) return;
    }
    if (index > 0) {
        const TPathRecord& previous = path[static_cast<std::size_t>(index - 1)];
        replace(index, GreedyCells({previous.GridX, previous.GridY}, cell, kWalkBufferSize));
    }
    thing->PathCount = n;
}

// ============================================================================
// Queue and thread
// ============================================================================

void RequestPath(Thing* thing, std::int32_t gridX, std::int32_t heightTenths, std::int32_t gridY) {
    TResolverState* state = gState;
    if (!state || !thing) return;
    auto request = std::make_unique<TPathRequest>();
    request->RequestThing = thing;
    request->TargetX = gridX;
    request->TargetHeight = heightTenths;
    request->TargetY = gridY;
    {
        std::lock_guard<std::mutex> guard(state->Lock);
        if (state->Requests.size() >= kMaxQueuedPathRequests) {
            DebugLog("Path", "PathRequest queue full");
            return;
        }
        state->Requests.push_back(std::move(request));
    }
    state->RequestEvent.Set();
}

namespace {

void AdjustPathBusyCount(std::int32_t delta) {
    if (!ShutdownObject) return;
    std::lock_guard<std::recursive_mutex> guard(ShutdownObject->Lock);
    ShutdownObject->SetPathBusyCount(ShutdownObject->PathBusyCount.load() + delta);
}

// Takes the first request, solves it and reports the path.
void SolveNextRequest(TResolverState& state) {
    std::unique_ptr<TPathRequest> request;
    {
        std::lock_guard<std::mutex> guard(state.Lock);
        if (state.Requests.empty()) return;
        request = std::move(state.Requests.front());
        state.Requests.pop_front();
        state.Current = request.get();
    }
    try {
        request->SearchStart = platform::GetTickCount();
        SolvePath(*request);
        TWorldLockGuard lock(WorldLock());
        Thing* thing = request->RequestThing;
        if (!request->Gone && !request->Abort && thing) {
            if (ActionGateway) ActionGateway->SendPath(thing, false);
            if (dynamic_cast<TLiveMobile*>(thing)) thing->HandleEvent(evPathSolved, 0, nullptr);
            if (TWorld* map = thing->GetWorld()) map->ShowSelectedPath();
        }
    } catch (...) {
        DebugLog("Path", "PathResolution Exception");
    }
    bool more = false;
    {
        std::lock_guard<std::mutex> guard(state.Lock);
        state.Current = nullptr;
        more = !state.Requests.empty();
    }
    state.Changed.notify_all();
    // The next request is taken on the next pass of the loop.
    if (more) state.RequestEvent.Set();
}

// Waits on the exit event, the unit's stop event and the request event
// (any one, no time-out); takes the queue lock only to take a request out,
// and the world lock only inside the solve.
void PathResolverThread(TResolverState* state, platform::Event* exitEvent) {
    AdjustPathBusyCount(1);
    std::vector<platform::WaitHandle> handles{state->StopEvent, state->RequestEvent};
    if (exitEvent) handles.emplace_back(*exitEvent);
    for (;;) {
        const int woken = platform::WaitForAny(handles, platform::kInfinite);
        if (woken != 1) break;
        SolveNextRequest(*state);
    }
    AdjustPathBusyCount(-1);
}

// Thing-unlinked hook: a thing about to be freed loses its queued requests,
// and the request being solved for it is marked Gone.
void ForgetPathRequestsOf(TWorld* map, Thing* thing) {
    if (gPreviousThingUnlinked) gPreviousThingUnlinked(map, thing);
    TResolverState* state = gState;
    if (!state || !thing) return;
    {
        std::lock_guard<std::mutex> guard(state->Lock);
        std::erase_if(state->Requests, [&](const std::unique_ptr<TPathRequest>& r) { return r->RequestThing == thing; });
        if (state->Current && state->Current->RequestThing == thing) {
            state->Current->Gone = 1;
            state->Current->Abort = 1;
        }
    }
    state->Changed.notify_all();
}

}  // namespace

void CancelPathRequests(TWorld* map) {
    TResolverState* state = gState;
    if (state) {
        TPathRequest* stopped = nullptr;
        {
            TWorldLockGuard lock(WorldLock());
            std::lock_guard<std::mutex> guard(state->Lock);
            std::erase_if(state->Requests, [&](const std::unique_ptr<TPathRequest>& r) {
                return r->RequestThing && r->RequestThing->GetWorld() == map;
            });
            TPathRequest* current = state->Current;
            if (current && !current->Gone && current->RequestThing && current->RequestThing->GetWorld() == map) {
                current->Abort = 1;
                current->Gone = 1;
                stopped = current;
            }
        }
        state->Changed.notify_all();
        // The resolver notices Gone the next time it takes the world lock;
        // when the caller holds that lock the wait ends at its time-out.
        if (stopped) {
            std::unique_lock<std::mutex> guard(state->Lock);
            state->Changed.wait_for(guard, std::chrono::milliseconds(kCancelWaitMs),
                                    [&] { return state->Current != stopped; });
        }
    }
    if (gPreviousWorldDestroyed) gPreviousWorldDestroyed(map);
}

// ============================================================================
// Unit
// ============================================================================

void InitPathResolverUnit() {
    if (gState) return;
    gState = new TResolverState();
    if (Root) {
        Root->RequestPathProc = &RequestPath;
        Root->SplicePathProc = &SplicePath;
        Root->GridDistanceProc = &GridDistance;
    }
    if (OnWorldDestroyed != &CancelPathRequests) gPreviousWorldDestroyed = ChainWorldDestroyed(&CancelPathRequests);
    if (OnThingUnlinked != &ForgetPathRequestsOf) {
        gPreviousThingUnlinked = OnThingUnlinked;
        OnThingUnlinked = &ForgetPathRequestsOf;
    }
    TResolverState* state = gState;
    platform::Event* exitEvent = ExitEvent.get();
    state->Worker.Start([state, exitEvent] { PathResolverThread(state, exitEvent); });
}

void FinalizePathResolverUnit() {
    TResolverState* state = gState;
    if (!state) return;
    state->StopEvent.Set();
    state->Worker.Join();
    if (Root) {
        if (Root->RequestPathProc == &RequestPath) Root->RequestPathProc = nullptr;
        if (Root->SplicePathProc == &SplicePath) Root->SplicePathProc = nullptr;
        if (Root->GridDistanceProc == &GridDistance) Root->GridDistanceProc = nullptr;
    }
    // Hooks chained after ours keep calling it; it then only passes on.
    if (OnWorldDestroyed == &CancelPathRequests) {
        OnWorldDestroyed = gPreviousWorldDestroyed;
        gPreviousWorldDestroyed = nullptr;
    }
    if (OnThingUnlinked == &ForgetPathRequestsOf) {
        OnThingUnlinked = gPreviousThingUnlinked;
        gPreviousThingUnlinked = nullptr;
    }
    gState = nullptr;
    delete state;
}

int QueuedPathRequestCount() {
    TResolverState* state = gState;
    if (!state) return 0;
    std::lock_guard<std::mutex> guard(state->Lock);
    return static_cast<int>(state->Requests.size());
}

bool WaitForPathRequestsDone(int timeoutMs) {
    TResolverState* state = gState;
    if (!state) return true;
    std::unique_lock<std::mutex> guard(state->Lock);
    return state->Changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                   [&] { return state->Requests.empty() && !state->Current; });
}

bool PathResolverRunning() {
    TResolverState* state = gState;
    return state && state->Worker.Running();
}

}  // namespace zarvo
