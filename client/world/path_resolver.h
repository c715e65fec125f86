#pragma once
// The path resolver: creatures ask for a path to a grid cell, a background
// thread plans it over the navigation meshes (navigation_mesh.h) and the
// cells, appends the waypoints to the thing's path and sends the path to the
// other participants as one message.
//
// The unit installs three procedures into the root: RequestPath (queue a
// request), SplicePath (re-route a path after one of its waypoints was
// dragged) and GridDistance (a straight greedy walk between two cells, used
// for distances in feet and as the cost of a hop).
//
// Solving a request:
//   1. the start is the thing's cell, or its last waypoint;
//   2. when start and target lie in the same node, or in directly linked
//      nodes, the path is one cell walk to the target;
//   3. otherwise a depth-first branch-and-bound search over the nodes (at
//      most PathMaxIteration deep, capped at 20, given up after
//      PathGiveUpTimeOut ms) finds a chain of crossing points, and the path
//      walks cells from crossing point to crossing point and on to the
//      target. A walker that does not fly walks cells of the terrain (at
//      most 200 steps, 3 branches per cell, 2000 ms from the request's
//      start); a flyer takes the greedy grid walk.
//
// Threads and locks. RequestPath runs on any thread and only touches the
// queue, under the queue's own lock. The resolver thread waits on the exit
// event, the unit's stop event and the request event, takes one request at a
// time under the queue lock, and reads and changes the world only under the
// world lock, in short phases: it copies the meshes it searches (so a
// rebuild on the render thread never frees a node under it), runs the node
// search with no lock held, takes the lock for each step of a cell walk and
// for appending and sending. It never waits on another thread with the
// world lock held. Lock order: the world lock may be held when the queue
// lock is taken, never the reverse. A thing that is unlinked from its map,
// or a map that is destroyed, marks the request about it Gone; after that
// the resolver never touches the thing or the map again.
//
// Bounds: hostile paths, targets and positions are taken wide; every loop is
// bounded by its depth, its step limit, the give-up time-outs and the exit
// of the program (the exit event, the unit's stop and the shutdown object's
// ShuttingDown stop a running search).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "client/world/root.h"
#include "client/world/terrain_bases.h"
#include "client/world/thing.h"

namespace zarvo {

// Records of a cell walk; the walker stops 200 steps deep.
inline constexpr int kWalkBufferSize = 200;
// Entries of the node search: depth 0 to 20.
inline constexpr std::int32_t kMaxSearchDepth = 20;
// Time budget of a cell walk, counted from when the request was taken.
inline constexpr std::uint32_t kCellWalkBudgetMs = 2000;
// Requests the queue holds at most; a flood beyond it is dropped.
inline constexpr std::size_t kMaxQueuedPathRequests = 4096;
// Cost bound a node search starts with.
inline constexpr float kNoPathCost = 100000.0f;

// One queued or running request.
struct TPathRequest {
    Thing* RequestThing = nullptr;
    std::int32_t TargetX = 0;
    // Tenths of a unit: the caller's Round(height * 10).
    std::int32_t TargetHeight = 0;
    std::int32_t TargetY = 0;
    // Stops the search or drops the result (time-out, cancel, exit).
    std::atomic<std::uint8_t> Abort{0};
    // The thing or its map is going away: never touch them again.
    std::atomic<std::uint8_t> Gone{0};
    // Tick count when the resolver took the request.
    std::uint32_t SearchStart = 0;
};

// ============================================================================
// Root procedures
// ============================================================================

// Queues a request for the thing; returns at once. Nothing while the unit
// is not started.
void RequestPath(Thing* thing, std::int32_t gridX, std::int32_t heightTenths, std::int32_t gridY);
// Moves waypoint index of the thing's path to the cell and re-routes its two
// legs with greedy walks; an index outside the path does nothing.
void SplicePath(Thing* thing, std::int32_t index, std::int32_t gridX, std::int32_t gridY);
// The steps of the greedy walk from (x1, y1) toward (x2, y2), at most limit;
// the cells (start excluded, the last cell reached included) go into the
// grid x and y of the first records of buffer (room for limit records; may
// be nullptr). The map is not used.
std::int32_t GridDistance(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, TWaypoint* buffer,
                          std::int32_t limit, TWorld* map);

// ============================================================================
// Searching
// ============================================================================

// A copy of the nodes and links of a terrain's meshes, which the node search
// reads without the world lock.
struct TGraphLink {
    std::int32_t LinkKind = 0;
    std::int32_t X1 = 0;
    std::int32_t Y1 = 0;
    std::int32_t X2 = 0;
    std::int32_t Y2 = 0;
    // Index of the target node, -1 when the link leads to no node of the
    // live meshes.
    int Target = -1;
};

struct TGraphNode {
    const TBaseNavMeshNode* Node = nullptr;
    std::int32_t CentreX = 0;
    std::int32_t CentreY = 0;
    std::vector<TGraphLink> Links;
};

class TNavGraph {
public:
    // Copies every node and link of every grid's NavMesh, grids in order.
    // Call with the world lock held.
    void Capture(TBaseTerrain& terrain);
    // -1 for a node not in the copy.
    int IndexOf(const TBaseNavMeshNode* node) const;

    std::vector<TGraphNode> Nodes;

private:
    std::unordered_map<const TBaseNavMeshNode*, int> index_;
};

// The best chain the node search found: the crossing points of its links,
// first hop first (Depth of them; none when the target was not reached).
struct TNodeRoute {
    std::int32_t Depth = 0;
    float Cost = kNoPathCost;
    std::vector<TGridCell> Crossings;
};

// The node search from node start (cell startCell) to node goal (target cell
// target): depth first, children ordered by the distance of their centres
// to the target, pruned on the best cost found; at most maxDepth deep (capped
// at 20). False when it was aborted (request.Abort set: give-up time-out
// after PathGiveUpTimeOut ms since request.SearchStart, a cancel, or the
// program's exit).
bool SearchNodeRoute(const TNavGraph& graph, int start, int goal, TGridCell startCell, TGridCell target,
                     std::int32_t maxDepth, TPathRequest& request, TNodeRoute& route);

// The cell walker for creatures that do not fly: from (x, y) at height
// heightTenths to the target cell over cells that are open (or open doors)
// and share a corner with the previous one. Fills buffer (at least
// kWalkBufferSize records: grid x, grid y and standing height) and answers
// the number of cells, 0 for none. Takes the world lock for each step and
// stops when the request is Gone or aborted, or after kCellWalkBudgetMs
// since request.SearchStart.
std::int32_t FindCellPath(TBaseTerrain& terrain, std::int32_t x, std::int32_t heightTenths, std::int32_t y,
                          std::int32_t targetX, std::int32_t targetY, std::span<TWaypoint> buffer,
                          TPathRequest& request);

// Plans the request's path and appends the waypoints to its thing, on the
// calling thread (the resolver thread does this for every request; its
// SearchStart must be set). Leaves request.Abort set when the search was
// given up or cancelled, in which case nothing may be sent.
void SolvePath(TPathRequest& request);

// ============================================================================
// Unit
// ============================================================================

// Drops the queued requests of things of the map and stops the one being
// solved when it is about the map (waiting at most 100 ms for it to end),
// then calls the map-destroyed hook it replaced.
void CancelPathRequests(TWorld* map);

// Installs the root's path procedures, chains the map-destroyed and
// thing-unlinked hooks and starts the resolver thread. Call once at
// start-up, after the world core.
void InitPathResolverUnit();
// Stops the thread (call without the world lock held), frees the queued
// requests and takes the procedures and hooks out again. Call before the
// world core is finalised.
void FinalizePathResolverUnit();

// For tests and the shut-down: the requests still queued.
int QueuedPathRequestCount();
// Waits up to timeoutMs until no request is queued or being solved.
bool WaitForPathRequestsDone(int timeoutMs);
// True while the resolver thread runs.
bool PathResolverRunning();

}  // namespace zarvo
