#pragma once
// The searches of the path resolver (path_resolver.h): a best-first (A*)
// search over the nodes and links of the navigation meshes, which picks a
// chain of crossings, and an A* cell walk, which finds the cells from one
// crossing to the next under the walker's stepping rules. A planner puts
// them together for one request: one walk when start and target share a
// node or a link, otherwise walks from crossing to crossing and on to the
// target (each going on from where the one before stands, as one walk
// would), and one walk straight to the target when the mesh offers no
// chain or a leg of it cannot be walked (or only by a long way round). A
// target no walk reaches gets nothing.
//
// Costs are cell steps, as distances are counted in play (each step, along
// or across, is 5 feet): the hop from one crossing to the next costs the
// greedy grid walk's step count between them (the larger of the column and
// row differences), and both searches estimate the rest of the way with
// that count to the target, which no walk can beat.
//
// Bounds. Both searches keep a closed set: the node search examines a node
// at most once, the cell walk a cell at most once for each height it is
// entered at (see TCellSearch). The node search expands at most
// PathMaxIteration x kNodesPerIteration nodes (values above 20 count as 20;
// 0 or less examines the start node only); when it finds no chain within
// that, the plan walks straight to the target, so the value never makes a
// target unreachable.
// Every cell walk has kCellWalkBudgetMs of its own, counted from its own
// start, and a leg of a chain a few times the cells of a straight walk;
// every search stops once PathGiveUpTimeOut ms have passed since the request
// was taken, or when it is cancelled or the program closes.
//
// Threads and locks. The node search reads a copy of the meshes (TNavGraph,
// captured under the world lock) and takes no lock. A cell walk holds the
// world lock while it expands cells and lets go of it every
// kCellsPerLockHold cells; when it takes it again it checks that the
// request still stands and that the terrain's grids are the ones it began
// on.

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "client/world/root.h"
#include "client/world/terrain_bases.h"
#include "client/world/thing.h"

namespace zarvo {

// Records of a greedy walk (flyers, splices, distances): at most 200 steps.
inline constexpr int kWalkBufferSize = 200;
// PathMaxIteration counts up to this many.
inline constexpr std::int32_t kMaxPathIteration = 20;
// Nodes the node search may expand for each unit of PathMaxIteration.
inline constexpr std::int32_t kNodesPerIteration = 256;
// Time budget of one cell walk, counted from the walk's own start.
inline constexpr std::uint32_t kCellWalkBudgetMs = 2000;
// Cells a walk expands between two looks at the clock and the stop.
inline constexpr std::int32_t kCellsPerCheck = 256;
// Cells a walk expands beyond twice the straight steps before it floods
// back from the target as well (one cell of the flood for two of the walk).
inline constexpr std::int64_t kProbeSlack = 64;
// A leg of a chain may expand this many cells for each step of a straight
// walk, and this many more; beyond that the plan walks straight to the
// target instead.
inline constexpr std::int64_t kLegCellsPerStep = 4;
inline constexpr std::int64_t kLegCellSlack = 256;
// Cells a walk expands before it lets go of the world lock for a moment.
inline constexpr std::int32_t kCellsPerLockHold = 2048;

// One queued or running request.
struct TPathRequest {
    Thing* RequestThing = nullptr;
    std::int32_t TargetX = 0;
    // Tenths of a unit: the caller's Round(height * 10).
    std::int32_t TargetHeight = 0;
    std::int32_t TargetY = 0;
    // Stops the search or drops the result (time-out, cancel, exit, or a
    // target that cannot be reached).
    std::atomic<std::uint8_t> Abort{0};
    // The thing or its map is going away: never touch them again.
    std::atomic<std::uint8_t> Gone{0};
    // Tick count when the resolver took the request.
    std::uint32_t SearchStart = 0;
};

// True while the program is closing or the resolver unit stopping; every
// search ends at its next look.
bool PathSearchStopRequested();

// ============================================================================
// Node search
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
    // Copies every node and link of every grid's NavMesh, grids in order,
    // in place of the last copy. Call with the world lock held.
    void Capture(TBaseTerrain& terrain);
    // -1 for a node not in the copy.
    int IndexOf(const TBaseNavMeshNode* node) const;

    std::vector<TGraphNode> Nodes;

private:
    std::unordered_map<const TBaseNavMeshNode*, int> index_;
};

// The chain the node search found: the cells where the way crosses each of
// its links into the next node, first first (Depth of them), and its cost in
// steps from the start over the crossings to the target. Found stays false
// when no chain reaches the target's node.
struct TNodeRoute {
    bool Found = false;
    std::int32_t Depth = 0;
    std::int64_t Cost = 0;
    std::vector<TGridCell> Crossings;
};

// The node search from node start (at cell startCell) to node goal (holding
// the target cell): A* over the links, each node entered where the way into
// it is shortest. A link's points are the cells from its inside cell toward
// its outside cell, each coordinate moving by one per step, the outside cell
// itself left out; the way crosses at a point beyond the border into that
// point, or at the inside cell into the outside cell facing it, whichever
// makes the way from where the node was entered, over the link, to the
// target shortest. Once a chain is found its crossings are pulled straight,
// each placed where the way from the one before to the one after is
// shortest (steps first, then the straight-line length; the first of
// equals). False when the search was stopped: request.Abort is set
// (PathGiveUpTimeOut ms passed since request.SearchStart, a cancel, or the
// program's exit); true otherwise, with route.Found telling whether a chain
// was found within maxIteration x kNodesPerIteration expanded nodes.
bool SearchNodeRoute(const TNavGraph& graph, int start, int goal, TGridCell startCell, TGridCell target,
                     std::int32_t maxIteration, TPathRequest& request, TNodeRoute& route);

// ============================================================================
// Cell walk
// ============================================================================

// How a cell walk ended.
enum class TWalkEnd {
    // The target was reached; the cells were appended.
    Reached,
    // No walk reaches the target (or the walk's own budget ran out).
    NoWay,
    // The request was aborted or is gone, or the program is closing.
    Stopped,
};

// Where a walk stands: a cell, the grid it lies on, and the height the cells
// of its next steps are looked up at (the standing height of the cell it
// came from, or, where a walk starts, the start height + 0.025). Without a
// grid the cell is the terrain's cell at that height (TBaseTerrain::
// CellAtHeight), as at the start of a request.
struct TWalkStand {
    TGridCell Cell;
    const TBaseMap* Grid = nullptr;
    float Lookup = 0;
};

// The cell walker for creatures that do not fly, with scratch space kept
// from one walk to the next. A step goes to one of the eight neighbouring
// cells: the neighbour's cell is the terrain's cell at the height the walk
// stands at one step back (or, when there is none, 0.025 higher), and it is
// taken when it exists, is open (bit 0 of its flags clear, or bit 1 set: an
// open door) and shares a corner with the current cell.
//
// So where a walk may go from a cell depends on where it came from: on a
// terrace it may climb on from a cell it entered along a ramp's edge but
// not from the same cell entered from below, and beside a grid over
// another it may find the upper grid's cell or the lower one's. The walk
// therefore searches cells together with the height they are entered at:
// A* with a closed set of (cell, lookup height) pairs. A cell holds a second
// height only where the step rule may tell it from the first: two heights
// count as one when both find the highest cell around, and where one grid
// holds the cells around, a way in at a height that finds no more than a
// state's, in no fewer steps, adds nothing (see Enter). So on flat ground
// and on slopes, where a step finds every cell around from any height a
// neighbour enters at, every cell has one state, as a walk that ignored
// heights would. Its estimate of the steps still to go is weighed 17/16: it
// finds a walk at most 1/16 longer than the fewest steps when there is one
// (among equal cells it goes on from the one nearest the target as the crow
// flies), and ends when every cell it can reach from every height has been
// tried, or when a flood back from the target shows that the target's cells
// are closed off.
class TCellSearch {
public:
    // From cell from, standing at heightTenths (tenths of a unit), to the
    // cell to; the cells after the start are appended to walk with their
    // standing heights (Floor + 0.051). A walk that would expand more than
    // maxExpanded cells (when not negative) ends with NoWay. Takes the world
    // lock itself.
    TWalkEnd Walk(TBaseTerrain& terrain, TGridCell from, std::int32_t heightTenths, TGridCell to,
                  TPathRequest& request, std::vector<TWaypoint>& walk, std::int64_t maxExpanded = -1);
    // The same from where a walk stands: a walk that stood there goes on as
    // if it had not stopped. A stand on a grid the terrain no longer has, or
    // on a cell without ground, has no way on.
    TWalkEnd Walk(TBaseTerrain& terrain, const TWalkStand& from, TGridCell to, TPathRequest& request,
                  std::vector<TWaypoint>& walk, std::int64_t maxExpanded = -1);

    // Where the last walk that reached its target stands at the end.
    const TWalkStand& End() const { return end_; }
    // Cells the last walk expanded (a cell entered at two heights counts
    // twice).
    std::int64_t Expanded() const { return expanded_; }
    // States the last walk made for cells it had entered at another height
    // already, where the step rule may tell the two apart.
    std::int64_t FurtherHeights() const { return furtherHeights_; }
    // Cells around which the last walk looked at the ground to tell two
    // heights apart.
    std::int64_t GroundLooks() const { return groundLooks_; }

private:
    // One grid as the walk found it: cells are numbered grid by grid.
    struct TGridSpan {
        TBaseMap* Grid = nullptr;
        std::int32_t MinX = 0;
        std::int32_t MinY = 0;
        std::int32_t Width = 0;
        std::int32_t Height = 0;
        const TTerrainCell* First = nullptr;
        std::int64_t Offset = 0;
        // The cells lie row after row from First, so a cell is found by
        // counting rather than by asking the grid.
        bool Rows = false;
        // Whether the grid holds column x, row y; dx and dy receive their
        // distance from its first column and row.
        bool Holds(std::int64_t x, std::int64_t y, std::int64_t& dx, std::int64_t& dy) const {
            dx = x - MinX;
            dy = y - MinY;
            return dx >= 0 && dy >= 0 && dx < Width && dy < Height;
        }
        // The number of the cell (MinX + dx, MinY + dy).
        std::int64_t Number(std::int64_t dx, std::int64_t dy) const { return Offset + dy * Width + dx; }
        // The cell (MinX + dx, MinY + dy); dx and dy lie inside the grid.
        const TTerrainCell* At(std::int64_t dx, std::int64_t dy) const {
            if (Rows) return First + (dy * Width + dx);
            return Grid->CellAddress(static_cast<std::int32_t>(MinX + dx), static_cast<std::int32_t>(MinY + dy));
        }
    };
    // One (cell, lookup height) of the walk. The state of a cell's first
    // height sits at the cell's number and is made anew (Renew) the first
    // time a walk touches the cell; states of further heights (levels_) are
    // numbered after the cells and chained from the first.
    struct TCellState {
        std::uint32_t Stamp = 0;
        std::int32_t Steps = 0;
        // The height the neighbours are looked up at from this state: the
        // standing height of the parent's cell, or where the walk starts,
        // the height it starts at.
        float Lookup = 0;
        // Kept in a cell's first state: its entry in extras_, -1 for none.
        std::int32_t Extra = -1;
        // The cell's next state, an index into levels_; -1 for none.
        std::int32_t NextLevel = -1;
        std::uint8_t Closed = 0;
        // The first state of a cell holds a height.
        std::uint8_t Used = 0;
        // Set when the state was expanded and its look-ups found a cell on
        // every neighbour that has ground.
        std::uint8_t FoundAll = 0;
        // The state it was entered from, -1 for the start.
        std::int64_t Parent = -1;
    };
    struct TLevel {
        TCellState State;
        // The cell's number.
        std::int64_t Cell = -1;
    };
    // The highest ground among a cell's eight neighbours, on any grid (Has
    // is false when none has ground), with the lowest look-up height known
    // to find it and the highest known not to.
    struct TCrest {
        bool Has = false;
        std::int32_t X = 0;
        std::int32_t Y = 0;
        float Floor = 0;
        float FoundFrom = 0;
        float MissedTo = 0;
    };
    // A way into a cell that waits for the cell's first state to be
    // expanded (see Enter), chained with the cell's other waiting ways.
    struct TWaitingWay {
        float Lookup = 0;
        std::int32_t Steps = 0;
        std::int64_t Parent = -1;
        // The next waiting way of the cell, an index into waits_; -1 for
        // none.
        std::int64_t Next = -1;
    };
    // What a cell holds beyond its first state, made when it is first
    // needed: its crest and its waiting ways.
    struct TCellExtra {
        bool HasCrest = false;
        TCrest Crest;
        // The first waiting way, an index into waits_; -1 for none.
        std::int64_t Waiting = -1;
    };
    struct TOpenCell {
        std::int64_t Estimate = 0;
        std::int32_t Steps = 0;
        std::uint32_t Order = 0;
        double Spread = 0;
        std::int64_t Index = 0;
    };

    TWalkEnd Run(TBaseTerrain& terrain, const TWalkStand& from, TGridCell to, TPathRequest& request,
                 std::vector<TWaypoint>& walk, std::int64_t maxExpanded);

    // A flood back from the target over every cell a walk could have come
    // from (any open, non-void cell that shares a corner, on any grid, at
    // any height). When it runs out before it meets the walk or the start,
    // no walk can arrive, and the walk need not try every cell it reaches.
    enum class TProbe { Going, Proven, Met };
    // False when the target cell is open on no grid.
    bool SeedProbe(TGridCell to);
    TProbe ProbeStep(TGridCell from);

    bool TakeGrids(TBaseTerrain& terrain);
    bool SameGrids(TBaseTerrain& terrain) const;
    // The number of cell, which lies at (x, y); -1 when no grid of the walk
    // holds it there.
    std::int64_t IndexOf(std::int32_t x, std::int32_t y, const TTerrainCell* cell) const {
        std::int64_t dx = 0;
        std::int64_t dy = 0;
        for (const TGridSpan& span : grids_)
            if (span.Holds(x, y, dx, dy) && span.At(dx, dy) == cell) return span.Number(dx, dy);
        return -1;
    }
    const TGridSpan* CellOf(std::int64_t index, std::int32_t& x, std::int32_t& y) const;
    // The state of a cell number or a further height's number.
    TCellState& State(std::int64_t id) {
        if (id >= cellCount_) return levels_[static_cast<std::size_t>(id - cellCount_)].State;
        TCellState& s = cells_[static_cast<std::size_t>(id)];
        if (s.Stamp != stamp_) Renew(s);
        return s;
    }
    void Renew(TCellState& s) const;
    // The first state's extra, made when it has none; nullptr when no more
    // can be numbered.
    TCellExtra* ExtraOf(TCellState& first);
    // Queues state id, standing on (x, y) after steps steps.
    void Push(std::int64_t id, std::int32_t x, std::int32_t y, std::int32_t steps);
    // A way to state id after steps steps from state parent, entered at
    // look-up height lookup: taken when it is shorter than the state's own
    // and the state is still open.
    void Relax(std::int64_t id, TCellState& state, std::int32_t x, std::int32_t y, float lookup, std::int32_t steps,
               std::int64_t parent) {
        if (state.Closed || steps >= state.Steps) return;
        state.Steps = steps;
        state.Lookup = lookup;
        state.Parent = parent;
        Push(id, x, y, steps);
    }
    // A way into cell number cell at (x, y), entered with look-up height
    // lookup after steps steps from state parent (-1 for the start). False
    // when no more states can be numbered.
    //
    // Where one grid holds every cell around, a look-up finds a
    // neighbour's cell from every height above one that finds it, so a
    // state entered higher leads to every step one entered lower does: a
    // way is dropped when a state comes as high in no more steps, and takes
    // the place of an open state that it beats so. On flat ground every way
    // into a cell comes at the same height; on a slope each neighbour
    // enters it at a height of its own, and of two ways neither of which
    // beats the other, the higher (and longer) one waits until the cell's
    // state is expanded: when the state's look-ups found every cell around,
    // nothing more is found from higher up, and the way is dropped without
    // a look at the ground around. Any other way goes to the state of its
    // height, or of a height that leads to the same steps, or gets a state
    // of its own (EnterOther).
    bool Enter(TBaseTerrain& terrain, std::int64_t cell, std::int32_t x, std::int32_t y, float lookup,
               std::int32_t steps, std::int64_t parent) {
        TCellState& first = State(cell);
        if (!first.Used) {
            first.Used = 1;
            first.Lookup = lookup;
            Relax(cell, first, x, y, lookup, steps, parent);
            return true;
        }
        if (first.NextLevel < 0 && SameHeight(first.Lookup, lookup)) {
            Relax(cell, first, x, y, lookup, steps, parent);
            return true;
        }
        return EnterAnother(terrain, first, cell, x, y, lookup, steps, parent);
    }
    // Enter for a way at a height the cell's first state does not hold.
    bool EnterAnother(TBaseTerrain& terrain, TCellState& first, std::int64_t cell, std::int32_t x, std::int32_t y,
                      float lookup, std::int32_t steps, std::int64_t parent);
    // Keeps a way that comes higher and is longer than the open first state
    // of its cell, the only state the cell has, until the state is
    // expanded.
    bool Wait(TBaseTerrain& terrain, TCellState& first, std::int64_t cell, std::int32_t x, std::int32_t y,
              float lookup, std::int32_t steps, std::int64_t parent);
    // Enter for the rest.
    bool EnterOther(TBaseTerrain& terrain, std::int64_t cell, std::int32_t x, std::int32_t y, float lookup,
                    std::int32_t steps, std::int64_t parent);
    // The cell of a state.
    std::int64_t CellNumber(std::int64_t id) const {
        return id < cellCount_ ? id : levels_[static_cast<std::size_t>(id - cellCount_)].Cell;
    }
    // Bit for bit, so even a height that is no number meets itself.
    static bool SameHeight(float a, float b) {
        return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
    }
    // True when some grid holds a cell with ground (not void) at (x, y).
    bool HasGround(std::int32_t x, std::int32_t y) const;
    // True when no two grids hold cells around (x, y): there a look-up
    // finds the one cell of each neighbour or none.
    bool OneGridAround(std::int32_t x, std::int32_t y) const;
    // The highest ground among the eight neighbours of (x, y), on any grid.
    TCrest HighestAround(std::int32_t x, std::int32_t y) const;
    // True when a look-up at this height finds the highest cell on every
    // neighbour of the cell whose first state is first.
    bool FindsCrest(TBaseTerrain& terrain, TCellState& first, std::int32_t x, std::int32_t y, float lookup);

    std::vector<TGridSpan> grids_;
    // The terrain has one grid.
    bool oneGrid_ = false;
    std::vector<TCellState> cells_;
    std::vector<TLevel> levels_;
    std::vector<TCellExtra> extras_;
    std::vector<TWaitingWay> waits_;
    std::int64_t cellCount_ = 0;
    std::vector<TOpenCell> open_;
    // The walk's target and the order of the next cell queued.
    TGridCell to_;
    std::uint32_t order_ = 0;
    std::vector<std::int64_t> chain_;
    std::vector<std::uint32_t> probeMarks_;
    std::vector<std::int64_t> probeQueue_;
    std::size_t probeHead_ = 0;
    std::uint32_t stamp_ = 0;
    std::int64_t expanded_ = 0;
    std::int64_t furtherHeights_ = 0;
    std::int64_t groundLooks_ = 0;
    TWalkStand end_;
};

// One cell walk with scratch space of its own: the number of cells (0 when
// the start is the target), -1 when no walk reaches the target or the walk
// was stopped. walk receives exactly the cells.
std::int32_t FindCellPath(TBaseTerrain& terrain, std::int32_t x, std::int32_t heightTenths, std::int32_t y,
                          std::int32_t targetX, std::int32_t targetY, std::vector<TWaypoint>& walk,
                          TPathRequest& request);

// ============================================================================
// Planning
// ============================================================================

// How a plan ended.
enum class TPlanResult {
    // The start or the target lies on no navigation node: nothing planned.
    NoNode,
    // walk holds the whole way to the target (for a flyer, as far as its
    // greedy walks go).
    Planned,
    // No walk reaches the target.
    Unreachable,
    // Given up, cancelled, or the program is closing.
    Aborted,
};

// Plans requests one after another, keeping its scratch space.
class TPathPlanner {
public:
    // The way from start (standing at startHeight) to the target cell (at
    // targetTenths): the node search when start and target lie in different
    // nodes that share no link, then the cell walks (or, for a flyer, greedy
    // walks of at most 200 steps each, at the start's height). walk receives
    // the cells after the start. Takes the world lock itself.
    TPlanResult Plan(TBaseTerrain& terrain, TGridCell start, float startHeight, TGridCell target,
                     std::int32_t targetTenths, bool flies, TPathRequest& request, std::vector<TWaypoint>& walk);

    // Cells the last plan's walks expanded.
    std::int64_t CellsExpanded() const { return expanded_; }

private:
    // Walks from stop to stop, each leg going on from where the one before
    // stands (its cell and the height it came from).
    TWalkEnd WalkLegs(TBaseTerrain& terrain, TGridCell start, std::int32_t startTenths,
                      const std::vector<TGridCell>& stops, TPathRequest& request, std::vector<TWaypoint>& walk);

    TCellSearch cells_;
    // Kept from plan to plan, so its storage is reused.
    TNavGraph graph_;
    std::int64_t expanded_ = 0;
};

}  // namespace zarvo
