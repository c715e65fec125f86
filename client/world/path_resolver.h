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
// Solving a request (path_search.h holds the searches):
//   1. the start is the thing's cell, or its last waypoint;
//   2. when start and target lie in the same node, or in directly linked
//      nodes, the path is one cell walk to the target;
//   3. otherwise an A* search over the nodes finds a chain of crossing
//      points, and the path walks cells from crossing point to crossing
//      point and on to the target; when the mesh offers no chain, or a leg
//      of it cannot be walked, the path is one walk to the target. A walker
//      that does not fly walks cells of the terrain (A* with a closed set,
//      a time budget of its own per walk); a flyer takes the greedy grid
//      walk, at most 200 steps a leg.
//   4. a target that no walk reaches gets no waypoints, and nothing is sent;
//      neither is anything sent for a search given up after
//      PathGiveUpTimeOut ms, or cancelled.
//
// Threads and locks. RequestPath runs on any thread and only touches the
// queue, under the queue's own lock. The resolver thread waits on the exit
// event, the unit's stop event and the request event, takes one request at a
// time under the queue lock, and reads and changes the world only under the
// world lock, in short phases: it copies the meshes it searches (so a
// rebuild on the render thread never frees a node under it), runs the node
// search with no lock held, holds the lock while a cell walk expands cells
// (letting go of it every few thousand cells) and for appending and
// sending. It never waits on another thread with the
// world lock held. Lock order: the world lock may be held when the queue
// lock is taken, never the reverse. A thing that is unlinked from its map,
// or a map that is destroyed, marks the request about it Gone; after that
// the resolver never touches the thing or the map again.
//
// Bounds: hostile paths, targets and positions are taken wide; every search
// keeps a closed set and is bounded by its budget, the give-up time-out and
// the exit of the program (the exit event, the unit's stop and the shutdown
// object's ShuttingDown stop a running search).

#include <cstddef>
#include <cstdint>

#include "client/world/path_search.h"
#include "client/world/root.h"
#include "client/world/thing.h"

namespace zarvo {

// Requests the queue holds at most; a flood beyond it is dropped.
inline constexpr std::size_t kMaxQueuedPathRequests = 4096;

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
// Solving
// ============================================================================

// Plans the request's path and appends the waypoints to its thing, on the
// calling thread with the planner's scratch space (the resolver thread does
// this for every request; its SearchStart must be set). Leaves
// request.Abort set when nothing may be sent: the search was given up or
// cancelled, or no walk reaches the target. A start or target on no node
// appends nothing and leaves Abort clear, so the unchanged path is sent.
void SolvePath(TPathRequest& request, TPathPlanner& planner);
// The same with scratch space of its own.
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
