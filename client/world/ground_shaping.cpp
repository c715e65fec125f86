// Ground shaping: digging and raising with the spreading to neighbours,
// relaxation requests, the relaxation step of a region and the terrain
// thread.
//
// Sections: edits | relaxation step | terrain thread
#include "client/world/ground_shaping.h"

#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "client/world/root.h"
#include "client/world/startup_services.h"
#include "client/world/terrain.h"
#include "client/world/world_lock.h"
#include "platform/event.h"
#include "platform/thread.h"

namespace zarvo {

// ============================================================================
// Edits
// ============================================================================

float RoundToTenth(float v) {
    const long double tenths = std::nearbyint(static_cast<long double>(v) * 10.0L);
    return static_cast<float>(tenths * 0.1L);
}

namespace {

// The 4-neighbours in the order the spreading visits them.
constexpr std::int32_t kNeighbours4[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

// Spreads an edit outward from the edited cell: a dig lowers every cell
// reached through steps to a strictly higher neighbour until it stands at
// most 0.1 above the cell it was reached from; a raise mirrors that.
//
// The walk is the depth-first recursion of the edit, kept on a stack of its
// own (a long slope would overflow the call stack). A cell reached again
// with a level that is not lower (for raising: not higher) than at an
// earlier visit of the same edit is skipped: such a visit changes nothing
// and would repeat the earlier work, so levels and relaxation requests come
// out the same.
class TSpread {
public:
    TSpread(TTerrain& terrain, bool down) : terrain_(terrain), down_(down) {}

    // Visits the neighbours of the edited cell at (x, y).
    void FromEditedCell(std::int32_t x, std::int32_t y, const TTerrainCell& edited) {
        for (const auto& step : kNeighbours4) {
            const std::int32_t nx = x + step[0];
            const std::int32_t ny = y + step[1];
            if (!terrain_.InsideAnyMap(nx, ny)) continue;
            TTerrainCell* n = terrain_.CellAt(nx, ny);
            if (n && Follows(edited.GroundLevel, n->GroundLevel)) Walk(nx, ny, n, edited.GroundLevel);
        }
    }

private:
    struct TFrame {
        std::int32_t X, Y;
        TTerrainCell* Cell;
        int Next;
    };

    // Whether the walk goes on from a cell at level `from` to one at `to`.
    bool Follows(float from, float to) const { return down_ ? from < to : from > to; }

    void Enter(std::int32_t x, std::int32_t y, TTerrainCell* d, float h) {
        visited_[d] = h;
        const long double limit = down_ ? static_cast<long double>(h) + 0.1L : static_cast<long double>(h) - 0.1L;
        if (down_ ? d->GroundLevel > limit : d->GroundLevel < limit) d->GroundLevel = static_cast<float>(limit);
        stack_.push_back({x, y, d, 0});
    }

    void Walk(std::int32_t x, std::int32_t y, TTerrainCell* d, float h) {
        Enter(x, y, d, h);
        while (!stack_.empty()) {
            TFrame& top = stack_.back();
            if (top.Next >= 4) {
                const std::int32_t px = top.X;
                const std::int32_t py = top.Y;
                stack_.pop_back();
                terrain_.RequestRelax(px, py);
                continue;
            }
            const auto& step = kNeighbours4[top.Next++];
            const std::int32_t nx = top.X + step[0];
            const std::int32_t ny = top.Y + step[1];
            if (!terrain_.InsideAnyMap(nx, ny)) continue;
            TTerrainCell* n = terrain_.CellAt(nx, ny);
            const float from = top.Cell->GroundLevel;
            if (!n || !Follows(from, n->GroundLevel)) continue;
            auto earlier = visited_.find(n);
            if (earlier != visited_.end() && (down_ ? from >= earlier->second : from <= earlier->second)) continue;
            Enter(nx, ny, n, from);
        }
    }

    TTerrain& terrain_;
    bool down_;
    std::vector<TFrame> stack_;
    std::unordered_map<const TTerrainCell*, float> visited_;
};

void WakeTerrainThread() {
    if (Root) Root->TerrainWakeEvent.Set();
}

// A wake-up's work on one terrain, grid by grid: a step for every region with
// relaxation pending, then a step for every region still pending, so each
// region of a grid has flattened before any shares its corners. Call with
// the world lock held. False when a step could not run; the regions not
// reached keep their requests.
bool RelaxPendingRegions(TTerrain& terrain) {
    for (int i = 0; i < terrain.GridCount(); ++i) {
        TMap* grid = terrain.Grid(i);
        for (int pass = 0; pass < 2; ++pass) {
            for (TBaseTerrainRegion* base : grid->Regions->Items) {
                auto* region = static_cast<TTerrainRegion*>(base);
                if (region->PendingRelax > 0 && !region->TryRelaxStep()) return false;
            }
        }
    }
    return true;
}

}  // namespace

void TTerrain::Dig(std::int32_t x, std::int32_t y) {
    {
        TWorldLockGuard lock(WorldLock());
        if (!InsideAnyMap(x, y)) return;
        TTerrainCell* c = CellAt(x, y);
        if (!c) return;
        c->GroundLevel = static_cast<float>(static_cast<long double>(RoundToTenth(c->GroundLevel)) - 0.1L);
        for (float& corner : c->Corners) corner = c->GroundLevel;
        TSpread(*this, true).FromEditedCell(x, y, *c);
        CellsChanged();
    }
    WakeTerrainThread();
}

void TTerrain::Raise(std::int32_t x, std::int32_t y) {
    {
        TWorldLockGuard lock(WorldLock());
        if (!InsideAnyMap(x, y)) return;
        TTerrainCell* c = CellAt(x, y);
        if (!c) return;
        c->GroundLevel = static_cast<float>(static_cast<long double>(RoundToTenth(c->GroundLevel)) + 0.1L);
        for (float& corner : c->Corners) corner = c->GroundLevel;
        TSpread(*this, false).FromEditedCell(x, y, *c);
        CellsChanged();
    }
    WakeTerrainThread();
}

void TTerrain::RequestRelax(std::int32_t x, std::int32_t y) {
    TWorldLockGuard lock(WorldLock());
    if (auto* region = static_cast<TTerrainRegion*>(FindRegionAt(x, y))) region->PendingRelax = 2;
}

void TTerrain::RelaxAll() {
    {
        TWorldLockGuard lock(WorldLock());
        ForEachRegion([](TBaseTerrainRegion* region) { static_cast<TTerrainRegion*>(region)->PendingRelax = 2; });
    }
    WakeTerrainThread();
}

void TTerrain::RelaxAllNow() {
    TWorldLockGuard lock(WorldLock());
    ForEachRegion([](TBaseTerrainRegion* region) { static_cast<TTerrainRegion*>(region)->PendingRelax = 2; });
    // A step that cannot run leaves its region and those after it pending:
    // the terrain thread tries them again.
    if (!RelaxPendingRegions(*this)) WakeTerrainThread();
}

// ============================================================================
// Relaxation step
// ============================================================================

namespace {

// A neighbour and the corners it shares with the cell: {k, j} means the
// neighbour's corner k is the cell's corner j.
struct TShare {
    std::int32_t Dx, Dy;
    int Count;
    int Pairs[2][2];
};
constexpr TShare kShares[8] = {
    {0, 1, 2, {{0, 3}, {1, 2}}},  {0, -1, 2, {{3, 0}, {2, 1}}}, {1, 0, 2, {{3, 2}, {0, 1}}},
    {-1, 0, 2, {{2, 3}, {1, 0}}}, {-1, -1, 1, {{2, 0}, {0, 0}}}, {1, -1, 1, {{3, 1}, {0, 0}}},
    {-1, 1, 1, {{1, 3}, {0, 0}}}, {1, 1, 1, {{0, 2}, {0, 0}}},
};

// The 8-neighbours in the order the crater passes count them.
constexpr std::int32_t kNeighbours8[8][2] = {{-1, 1}, {0, 1}, {1, 1}, {-1, 0}, {1, 0}, {-1, -1}, {0, -1}, {1, -1}};

// The unit normal of a cell, pointing up: the cross product of its two
// diagonals, (0.1, c2 - c0, 0.1) and (-0.1, c3 - c1, 0.1), which weighs all
// four corners alike and does not depend on where the cell lies. False for
// a zero vector (left as it is, not normalised).
bool CellNormal(const TTerrainCell& c, float out[3]) {
    const double a = static_cast<double>(c.Corners[2]) - c.Corners[0];
    const double b = static_cast<double>(c.Corners[3]) - c.Corners[1];
    double n[3] = {0.1 * (a - b), -0.02, 0.1 * (a + b)};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length == 0) {
        for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(n[i]);
        return false;
    }
    for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(n[i] / length);
    if (out[1] < 0)
        for (int i = 0; i < 3; ++i) out[i] = -out[i];
    return true;
}

}  // namespace

void TTerrainRegion::RelaxStep() { (void)TryRelaxStep(); }

bool TTerrainRegion::TryRelaxStep() {
    if (!Owner) return false;
    TMap& g = *Owner;
    if (PendingRelax > 0) --PendingRelax;
    const TCellRange r = InnerRange();
    if (r.X0 > r.X1 || r.Y0 > r.Y1) return true;
    // Every cell the step reads or writes, neighbours included, must be
    // there; the range keeps two cells from the grid's edge, so this only
    // fails for a grid that changed under the step.
    for (std::int32_t x = r.X0 - 1; x <= r.X1 + 1; ++x)
        for (std::int32_t y = r.Y0 - 1; y <= r.Y1 + 1; ++y)
            if (!g.CellAddress(x, y)) return false;
    auto cell = [&](std::int32_t x, std::int32_t y) -> TTerrainCell& { return *g.CellAddress(x, y); };
    // The step changes corners of its cells and of their neighbours.
    ++g.CellsGeneration;
    auto forRange = [&](auto&& visit) {
        for (std::int32_t x = r.X0; x <= r.X1; ++x)
            for (std::int32_t y = r.Y0; y <= r.Y1; ++y) visit(x, y, cell(x, y));
    };

    if (PendingRelax == 1) {
        // The first of two steps: every cell flat at its level (plus lift).
        forRange([](std::int32_t, std::int32_t, TTerrainCell& c) {
            for (float& corner : c.Corners) corner = c.GroundLevel;
            if (c.Lift != -1.0f && c.Lift > c.GroundLevel)
                for (float& corner : c.Corners) corner = c.GroundLevel + c.Lift;
        });
        return true;
    }

    // a, b: corners shared from higher cells into lower ones, then from
    // lower cells into higher ones.
    for (bool fromHigher : {true, false}) {
        forRange([&](std::int32_t x, std::int32_t y, TTerrainCell& c) {
            for (const TShare& share : kShares) {
                TTerrainCell& n = cell(x + share.Dx, y + share.Dy);
                if (fromHigher ? !(n.GroundLevel < c.GroundLevel) : !(n.GroundLevel > c.GroundLevel)) continue;
                for (int p = 0; p < share.Count; ++p) n.Corners[share.Pairs[p][0]] = c.Corners[share.Pairs[p][1]];
            }
        });
    }
    // c: normals, and plain ground too steep to stand on becomes steep.
    forRange([](std::int32_t, std::int32_t, TTerrainCell& c) {
        if (!CellNormal(c, c.Normal)) return;
        if (c.Normal[1] < 0.95f && c.CellType == 0) c.CellType = 9;
    });
    // d: floors.
    forRange([](std::int32_t, std::int32_t, TTerrainCell& c) {
        c.Floor = 0.25f * (c.Corners[0] + c.Corners[1] + c.Corners[2] + c.Corners[3]);
    });
    // e: lifted cells raise the corners their neighbours share with them.
    forRange([&](std::int32_t x, std::int32_t y, TTerrainCell& c) {
        if (c.Lift == -1.0f) return;
        for (const TShare& share : kShares) {
            TTerrainCell& n = cell(x + share.Dx, y + share.Dy);
            for (int p = 0; p < share.Count; ++p) {
                const int k = share.Pairs[p][0];
                const int j = share.Pairs[p][1];
                if (c.Corners[j] > n.Corners[k]) n.Corners[k] = c.Corners[j];
            }
        }
    });
    // f, g, h: the rings of a crater grow outward from its centre.
    auto countAround = [&](std::int32_t x, std::int32_t y, std::int32_t typeA, std::int32_t typeB) {
        int count = 0;
        for (const auto& step : kNeighbours8) {
            const std::int32_t type = cell(x + step[0], y + step[1]).CellType;
            if (type == typeA || type == typeB) ++count;
        }
        return count;
    };
    auto craterPass = [&](auto&& grow) {
        for (std::int32_t x = r.X0 + 1; x <= r.X1 - 2; ++x)
            for (std::int32_t y = r.Y0 + 1; y <= r.Y1 - 2; ++y) grow(x, y, cell(x, y));
    };
    craterPass([&](std::int32_t x, std::int32_t y, TTerrainCell& c) {
        if (c.CellType == 4 || c.WaterLevel > kNoWater) return;
        const int count = countAround(x, y, 4, 4);
        if (count == 3 || count == 4) c.CellType = 3;
    });
    craterPass([&](std::int32_t x, std::int32_t y, TTerrainCell& c) {
        if (c.CellType <= 0 && countAround(x, y, 3, 4) > 2) c.CellType = 2;
    });
    craterPass([&](std::int32_t x, std::int32_t y, TTerrainCell& c) {
        if (c.CellType <= 0 && countAround(x, y, 2, 3) > 2) c.CellType = 1;
    });
    // i: the cells and cell lines are recorded again at the next draw.
    InvalidateLists();
    return true;
}

// ============================================================================
// Terrain thread
// ============================================================================

namespace {

// How long the thread gets to end when the process ends through exit()
// without the unit's finalisation.
constexpr int kTerrainExitWaitMs = 1000;

std::mutex gThreadLock;
std::unique_ptr<platform::Thread> gThread;
// Set to end the thread when the unit is finalised (the program's exit
// event ends it too).
std::unique_ptr<platform::Event> gStop;

// Should the process end through exit() with the thread still running (no
// exit guard armed, the unit never finalised), the thread is told to stop
// and given a bounded time; one that has not ended by then is left running,
// with its stop event left allocated.
struct TTerrainThreadAtExit {
    ~TTerrainThreadAtExit() {
        if (!gThread || !gStop) return;
        if (!gThread->StopWithin(*gStop, kTerrainExitWaitMs)) (void)gStop.release();
    }
} terrainThreadAtExit;

// One wake-up: two passes over every grid of every map of the root, each
// map under the world lock. A failed step abandons the rest of the
// wake-up; what is still pending waits for the next one.
void RelaxPendingMaps(TRoot* root) {
    try {
        for (int m = 0;; ++m) {
            TWorldLockGuard lock(WorldLock());
            if (m >= root->Maps.Count()) return;
            TWorld* map = root->Maps.Get(m);
            auto* terrain = map ? dynamic_cast<TTerrain*>(map->Terrain.get()) : nullptr;
            if (terrain && !RelaxPendingRegions(*terrain)) return;
        }
    } catch (const std::exception&) {
        // Abandoned silently, as a failed step is.
    }
}

// Waits on: the exit event (when the program has one), the root's
// TerrainWakeEvent and the unit's stop event. Takes the world lock per
// grid while it relaxes.
void TerrainThread(TRoot* root, platform::Event* exitEvent, platform::Event* stop) {
    std::vector<platform::WaitHandle> handles;
    if (exitEvent) handles.emplace_back(*exitEvent);
    const int wakeIndex = static_cast<int>(handles.size());
    handles.emplace_back(root->TerrainWakeEvent);
    handles.emplace_back(*stop);
    for (;;) {
        const int result = platform::WaitForAny(handles, platform::kInfinite);
        if (result == wakeIndex) {
            root->TerrainIdleEvent.Reset();
            RelaxPendingMaps(root);
            root->TerrainIdleEvent.Set();
            continue;
        }
        // The exit event, the stop event, or a wait that cannot work (which
        // would otherwise spin).
        if (result >= 0 || result == platform::kWaitFailed) return;
    }
}

}  // namespace

bool StartTerrainThread() {
    std::lock_guard<std::mutex> guard(gThreadLock);
    if (gThread && gThread->Running()) return true;
    if (!Root) return false;
    if (gThread) gThread->Join();
    gStop = std::make_unique<platform::Event>(platform::EventReset::Manual, false);
    TRoot* root = Root;
    platform::Event* exitEvent = ExitEvent.get();
    platform::Event* stop = gStop.get();
    gThread = std::make_unique<platform::Thread>();
    return gThread->Start([root, exitEvent, stop] { TerrainThread(root, exitEvent, stop); });
}

void StopTerrainThread() {
    std::lock_guard<std::mutex> guard(gThreadLock);
    if (!gThread) return;
    if (gStop) gStop->Set();
    gThread->Join();
    gThread.reset();
    gStop.reset();
}

bool JoinTerrainThread(int timeoutMs) {
    std::lock_guard<std::mutex> guard(gThreadLock);
    if (!gThread) return true;
    if (!gThread->Join(timeoutMs)) return false;
    gThread.reset();
    gStop.reset();
    return true;
}

bool TerrainThreadRunning() {
    std::lock_guard<std::mutex> guard(gThreadLock);
    return gThread && gThread->Running();
}

}  // namespace zarvo
