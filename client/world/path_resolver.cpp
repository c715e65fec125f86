// The path resolver: the request queue and its thread, solving (planning
// with the searches of path_search.h, then appending the waypoints), the
// greedy grid walk, splicing a dragged waypoint, cancelling, and the unit's
// start and end.
//
// Sections: helpers | greedy grid walk | solving | splicing |
// queue and thread | unit
#include "client/world/path_resolver.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "client/world/action_gateway.h"
#include "client/world/debug_log.h"
#include "client/world/living_creatures.h"
#include "client/world/scene_bases.h"
#include "client/world/shutdown_object.h"
#include "client/world/startup_services.h"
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

// The eight neighbours of a cell in the order the greedy walk tries them.
constexpr int kNeighbours[8][2] = {{1, 1}, {1, 0}, {1, -1}, {0, 1}, {0, -1}, {-1, 1}, {-1, 0}, {-1, -1}};

// Squared distance between cells, exact for any two 32-bit cells.
__int128 SquaredDistance(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
    const __int128 dx = x1 - x2;
    const __int128 dy = y1 - y2;
    return dx * dx + dy * dy;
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
void LegStart(const Thing& thing, TGridCell& cell, float& height) {
    const std::int32_t n = UsablePathCount(thing);
    if (n == 0) {
        cell = thing.GetGridCell();
        height = thing.Position.y;
    } else {
        const TPathRecord& last = thing.Path[static_cast<std::size_t>(n - 1)];
        cell = {last.GridX, last.GridY};
        height = last.Height;
    }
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
// Solving
// ============================================================================

namespace {

// Appends a planned walk to the thing: the cells with their world x and z
// and the heights the walk found.
void AppendWalk(TPathRequest& request, const std::vector<TWaypoint>& walk) {
    TWorldLockGuard lock(WorldLock());
    Thing* thing = request.RequestThing;
    if (request.Gone || !thing) return;
    thing->Walking = 0;
    thing->PathIndex = 0;
    const auto n = static_cast<std::int32_t>(walk.size());
    if (n == 0) return;
    const std::int32_t first = UsablePathCount(*thing);
    thing->PathCount = first + n;
    if (thing->PathCount > thing->PathCapacity) thing->GrowPath(thing->PathCount + 10);
    if (static_cast<std::int32_t>(thing->Path.size()) < thing->PathCount) {
        // A path array out of step with its capacity: keep what fits.
        thing->PathCount = first;
        return;
    }
    TBaseTerrain* terrain = TerrainOf(thing);
    for (std::int32_t k = 0; k < n; ++k) {
        TPathRecord& record = thing->Path[static_cast<std::size_t>(first + k)];
        record.GridX = walk[static_cast<std::size_t>(k)].GridX;
        record.GridY = walk[static_cast<std::size_t>(k)].GridY;
        record.WorldX = WorldX(terrain, record.GridX);
        record.WorldZ = WorldZ(terrain, record.GridY);
        record.Height = walk[static_cast<std::size_t>(k)].Height;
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

void SolvePath(TPathRequest& request, TPathPlanner& planner) {
    TGridCell start;
    float height = 0;
    bool flies = false;
    TBaseTerrain* terrain = nullptr;
    {
        TWorldLockGuard lock(WorldLock());
        Thing* thing = request.RequestThing;
        // Only mobile things walk.
        if (request.Gone || !thing || !thing->IsMobile()) return;
        terrain = TerrainOf(thing);
        if (!terrain) return;
        LegStart(*thing, start, height);
        flies = thing->Conditions[condFlying] != 0;
    }
    std::vector<TWaypoint> walk;
    switch (planner.Plan(*terrain, start, height, {request.TargetX, request.TargetY}, request.TargetHeight, flies,
                         request, walk)) {
        case TPlanResult::NoNode:
            // No waypoints; the unchanged path is still sent.
            return;
        case TPlanResult::Aborted:
        case TPlanResult::Unreachable:
            // Nothing is added and nothing sent.
            request.Abort = 1;
            return;
        case TPlanResult::Planned:
            break;
    }
    AppendWalk(request, walk);
    ShowOnMarker(request);
}

void SolvePath(TPathRequest& request) {
    TPathPlanner planner;
    SolvePath(request, planner);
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
void SolveNextRequest(TResolverState& state, TPathPlanner& planner) {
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
        SolvePath(*request, planner);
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
    // The planner keeps its scratch space from one request to the next.
    TPathPlanner planner;
    std::vector<platform::WaitHandle> handles{state->StopEvent, state->RequestEvent};
    if (exitEvent) handles.emplace_back(*exitEvent);
    for (;;) {
        const int woken = platform::WaitForAny(handles, platform::kInfinite);
        if (woken != 1) break;
        SolveNextRequest(*state, planner);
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

bool PathSearchStopRequested() {
    if (gState && gState->StopEvent.IsSet()) return true;
    if (ExitEvent && ExitEvent->IsSet()) return true;
    return ShutdownObject && ShutdownObject->ShuttingDown.load() != 0;
}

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
