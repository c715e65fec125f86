// The path resolver's searches: the copy of the meshes, the node search,
// the cell walk and the planner that puts them together.
//
// Sections: helpers | graph copy | node search | cell walk | planning
#include "client/world/path_search.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <mutex>

#include "client/world/navigation_mesh.h"
#include "client/world/path_resolver.h"
#include "client/world/terrain.h"
#include "client/world/terrain_grid.h"
#include "client/world/world_lock.h"
#include "platform/system_services.h"

namespace zarvo {

namespace {

// ============================================================================
// Helpers
// ============================================================================

// The eight neighbours of a cell in the order the walks try them.
constexpr int kNeighbours[8][2] = {{1, 1}, {1, 0}, {1, -1}, {0, 1}, {0, -1}, {-1, 1}, {-1, 0}, {-1, -1}};

bool FitsInt32(std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Steps of the greedy grid walk between two cells: the larger of the column
// and row differences (the walk goes across while both differ, then along).
std::int64_t StepsBetween(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
    return std::max(std::llabs(x1 - x2), std::llabs(y1 - y2));
}

std::int64_t StepsBetween(TGridCell a, TGridCell b) { return StepsBetween(a.Column, a.Row, b.Column, b.Row); }

double StraightBetween(TGridCell a, TGridCell b) {
    const double dx = static_cast<double>(a.Column) - b.Column;
    const double dy = static_cast<double>(a.Row) - b.Row;
    return std::sqrt(dx * dx + dy * dy);
}

bool TimedOut(const TPathRequest& request) {
    const std::uint32_t elapsed = platform::GetTickCount() - request.SearchStart;
    return static_cast<std::int64_t>(elapsed) > static_cast<std::int64_t>(PathGiveUpTimeOut);
}

// The request was dropped, its time ran out or the program is closing; the
// last two set Abort.
bool Halted(TPathRequest& request) {
    if (request.Gone || request.Abort) return true;
    if (TimedOut(request) || PathSearchStopRequested()) {
        request.Abort = 1;
        return true;
    }
    return false;
}

}  // namespace

// ============================================================================
// Graph copy
// ============================================================================

void TNavGraph::Capture(TBaseTerrain& terrain) {
    // The nodes and their link lists keep their storage from the last copy.
    index_.clear();
    std::size_t count = 0;
    if (terrain.Maps) {
        for (TBaseMap* base : terrain.Maps->Items) {
            auto* grid = dynamic_cast<TMap*>(base);
            if (!grid || !grid->NavMesh) continue;
            for (TBaseNavMeshNode* node : grid->NavMesh->Items) {
                if (!node || !index_.emplace(node, static_cast<int>(count)).second) continue;
                if (count == Nodes.size()) Nodes.emplace_back();
                TGraphNode& copy = Nodes[count++];
                copy.Node = node;
                copy.Links.clear();
                if (auto* own = dynamic_cast<const TNavMeshNode*>(node)) {
                    copy.CentreX = own->CentreX;
                    copy.CentreY = own->CentreY;
                } else {
                    // A node without sides: the truncated mean of its corners.
                    copy.CentreX = static_cast<std::int32_t>((2LL * node->BoxMinX + 2LL * node->BoxMaxX) / 4);
                    copy.CentreY = static_cast<std::int32_t>((2LL * node->BoxMinY + 2LL * node->BoxMaxY) / 4);
                }
            }
        }
    }
    Nodes.resize(count);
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

// The cell a link is crossed into when the way takes it at its first
// point, its inside cell: the link's outside cell when the two touch (doors,
// corners, runs of one or two cells), otherwise the outside cell facing it
// across the side the run lies along.
TGridCell EntryBeyond(const TGraphLink& link) {
    const std::int64_t dx = std::llabs(static_cast<std::int64_t>(link.X2) - link.X1);
    const std::int64_t dy = std::llabs(static_cast<std::int64_t>(link.Y2) - link.Y1);
    if (dx <= 1 && dy <= 1) return {link.X2, link.Y2};
    if (dy == 1) return {link.X1, link.Y2};
    if (dx == 1) return {link.X2, link.Y1};
    return {link.X1, link.Y1};
}

// Where the way from `from` over a link to `to` is shortest: fewest steps,
// then the shortest straight lines, then the first. The link's points are
// the cells from its inside cell toward its outside cell, each coordinate
// moving by one per step, the outside cell itself not visited; the way
// crosses at a point beyond the border into that point, and at the inside
// cell into the cell beyond it, so each walk ends in the node it leads to
// and the next one starts there. A link without points is crossed where the
// way stands (`from`).
TGridCell BestCrossing(const TGraphLink& link, TGridCell from, TGridCell to) {
    TGridCell best = from;
    std::int64_t bestSteps = 0;
    double bestSpread = 0;
    bool any = false;
    std::int64_t x = link.X1;
    std::int64_t y = link.Y1;
    while (x != link.X2 || y != link.Y2) {
        // Every point lies between the link's two 32-bit ends.
        const TGridCell point{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
        const TGridCell c = any ? point : EntryBeyond(link);
        const std::int64_t steps = StepsBetween(from, c) + StepsBetween(c, to);
        if (!any || steps <= bestSteps) {
            const double spread = StraightBetween(from, c) + StraightBetween(c, to);
            if (!any || steps < bestSteps || spread < bestSpread) {
                best = c;
                bestSteps = steps;
                bestSpread = spread;
            }
        }
        any = true;
        if (x != link.X2) x += x < link.X2 ? 1 : -1;
        if (y != link.Y2) y += y < link.Y2 ? 1 : -1;
    }
    return best;
}

// Nodes the node search takes from its queue between two looks at the clock
// and the stop.
constexpr std::int64_t kNodesPerCheck = 64;

class TNodeSearch {
public:
    TNodeSearch(const TNavGraph& graph, int goal, TGridCell target, TPathRequest& request)
        : graph_(graph), goal_(goal), target_(target), request_(request) {}

    bool Run(int start, TGridCell startCell, std::int64_t budget, TNodeRoute& route) {
        route = TNodeRoute{};
        const auto count = static_cast<int>(graph_.Nodes.size());
        if (Halted(request_)) return false;
        if (start < 0 || start >= count || goal_ < 0 || goal_ >= count) return true;
        states_.assign(static_cast<std::size_t>(count), TNodeState{});
        Reach(start, startCell, 0, -1, -1);
        std::int64_t expanded = 0;
        std::int64_t popped = 0;
        while (!open_.empty()) {
            std::pop_heap(open_.begin(), open_.end(), Later);
            const TOpenNode next = open_.back();
            open_.pop_back();
            if (++popped % kNodesPerCheck == 0 && Halted(request_)) return false;
            TNodeState& state = states_[static_cast<std::size_t>(next.Node)];
            if (state.Closed || next.Steps != state.Steps) continue;
            state.Closed = 1;
            if (next.Node == goal_) {
                MakeRoute(startCell, route);
                return true;
            }
            if (expanded >= budget) break;
            ++expanded;
            const std::vector<TGraphLink>& links = graph_.Nodes[static_cast<std::size_t>(next.Node)].Links;
            for (std::size_t i = 0; i < links.size(); ++i) {
                const TGraphLink& link = links[i];
                if (link.Target < 0 || link.Target >= count) continue;
                const TNodeState& other = states_[static_cast<std::size_t>(link.Target)];
                if (other.Closed) continue;
                const TGridCell crossing = BestCrossing(link, state.Entry, target_);
                const std::int64_t steps = state.Steps + StepsBetween(state.Entry, crossing);
                if (other.Seen && steps >= other.Steps) continue;
                Reach(link.Target, crossing, steps, next.Node, static_cast<int>(i));
            }
        }
        return true;
    }

private:
    struct TNodeState {
        std::int64_t Steps = 0;
        // Where the way enters the node: the start cell for the start node,
        // otherwise the crossing of the link taken into it.
        TGridCell Entry;
        int Parent = -1;
        int Link = -1;
        std::uint8_t Seen = 0;
        std::uint8_t Closed = 0;
    };
    struct TOpenNode {
        std::int64_t Estimate = 0;
        std::int64_t Steps = 0;
        std::uint32_t Order = 0;
        int Node = -1;
    };

    // Heap order: lowest estimate first, then the one further along, then
    // the one reached first.
    static bool Later(const TOpenNode& a, const TOpenNode& b) {
        if (a.Estimate != b.Estimate) return a.Estimate > b.Estimate;
        if (a.Steps != b.Steps) return a.Steps < b.Steps;
        return a.Order > b.Order;
    }

    void Reach(int node, TGridCell entry, std::int64_t steps, int parent, int link) {
        TNodeState& state = states_[static_cast<std::size_t>(node)];
        state.Steps = steps;
        state.Entry = entry;
        state.Parent = parent;
        state.Link = link;
        state.Seen = 1;
        open_.push_back({steps + StepsBetween(entry, target_), steps, order_++, node});
        std::push_heap(open_.begin(), open_.end(), Later);
    }

    // The chain back from the goal, its crossings pulled straight.
    void MakeRoute(TGridCell startCell, TNodeRoute& route) {
        std::vector<const TGraphLink*> links;
        for (int node = goal_; states_[static_cast<std::size_t>(node)].Parent >= 0;) {
            const TNodeState& state = states_[static_cast<std::size_t>(node)];
            links.push_back(&graph_.Nodes[static_cast<std::size_t>(state.Parent)].Links[static_cast<std::size_t>(state.Link)]);
            node = state.Parent;
        }
        std::reverse(links.begin(), links.end());
        const std::size_t depth = links.size();
        std::vector<TGridCell> crossings(depth);
        TGridCell at = startCell;
        for (std::size_t k = 0; k < depth; ++k) at = crossings[k] = BestCrossing(*links[k], at, target_);
        // Each crossing moves to where the way between its neighbours is
        // shortest; no move lengthens the chain.
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t k = 0; k < depth; ++k) {
                const TGridCell before = k == 0 ? startCell : crossings[k - 1];
                const TGridCell after = k + 1 < depth ? crossings[k + 1] : target_;
                crossings[k] = BestCrossing(*links[k], before, after);
            }
        }
        route.Found = true;
        route.Depth = static_cast<std::int32_t>(depth);
        route.Cost = 0;
        at = startCell;
        for (const TGridCell& c : crossings) {
            route.Cost += StepsBetween(at, c);
            at = c;
        }
        route.Cost += StepsBetween(at, target_);
        route.Crossings = std::move(crossings);
    }

    const TNavGraph& graph_;
    int goal_;
    TGridCell target_;
    TPathRequest& request_;
    std::vector<TNodeState> states_;
    std::vector<TOpenNode> open_;
    std::uint32_t order_ = 0;
};

}  // namespace

bool SearchNodeRoute(const TNavGraph& graph, int start, int goal, TGridCell startCell, TGridCell target,
                     std::int32_t maxIteration, TPathRequest& request, TNodeRoute& route) {
    const std::int64_t budget = static_cast<std::int64_t>(std::clamp(maxIteration, 0, kMaxPathIteration)) *
                                kNodesPerIteration;
    TNodeSearch search(graph, goal, target, request);
    return search.Run(start, startCell, budget, route);
}

// ============================================================================
// Cell walk
// ============================================================================

namespace {

bool Open(const TTerrainCell& cell) { return !(cell.CellFlags & kCellBlocked) || (cell.CellFlags & kCellPassable); }

// The walk's estimate of a cell: the steps taken and the steps still to go
// at least, these weighed 17/16. When a wall closes the straight way, the
// walk then goes round it without first trying every other way of equal
// length (on a grid there are very many), at the price of a walk at most
// 1/16 longer than the shortest.
constexpr std::int64_t kStepWeight = 16;
constexpr std::int64_t kRestWeight = 17;

// Heap order of the walk: lowest estimate first, then the cell further
// along, then the one nearer the target as the crow flies, then the one
// reached first (so equal cells keep the neighbour order). An object
// rather than a function, so the heap's steps compare in place.
struct TLaterCell {
    template <class T>
    bool operator()(const T& a, const T& b) const {
        if (a.Estimate != b.Estimate) return a.Estimate > b.Estimate;
        if (a.Steps != b.Steps) return a.Steps < b.Steps;
        if (a.Spread != b.Spread) return a.Spread > b.Spread;
        return a.Order > b.Order;
    }
};

}  // namespace

bool TCellSearch::TakeGrids(TBaseTerrain& terrain) {
    grids_.clear();
    levels_.clear();
    extras_.clear();
    waits_.clear();
    cellCount_ = 0;
    if (!terrain.Maps) return false;
    std::int64_t offset = 0;
    for (TBaseMap* grid : terrain.Maps->Items) {
        if (!grid) continue;
        TGridSpan span;
        span.Grid = grid;
        span.MinX = grid->MinX();
        span.MinY = grid->MinY();
        const std::int64_t width = static_cast<std::int64_t>(grid->MaxX()) - span.MinX;
        const std::int64_t height = static_cast<std::int64_t>(grid->MaxY()) - span.MinY;
        if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) continue;
        span.Width = static_cast<std::int32_t>(width);
        span.Height = static_cast<std::int32_t>(height);
        span.First = grid->CellAddress(span.MinX, span.MinY);
        span.Offset = offset;
        // Row after row when the second row and the last cell lie where
        // counting puts them (compared as addresses: counting must not
        // point past cells that are not there).
        auto counted = [&](std::int64_t cells) {
            return reinterpret_cast<std::uintptr_t>(span.First) +
                   static_cast<std::uintptr_t>(cells) * sizeof(TTerrainCell);
        };
        auto address = [](const TTerrainCell* cell) { return reinterpret_cast<std::uintptr_t>(cell); };
        span.Rows = span.First &&
                    (height < 2 || address(grid->CellAddress(span.MinX, span.MinY + 1)) == counted(width)) &&
                    address(grid->CellAddress(grid->MaxX() - 1, grid->MaxY() - 1)) == counted(width * height - 1);
        offset += width * height;
        grids_.push_back(span);
    }
    if (static_cast<std::int64_t>(cells_.size()) < offset) cells_.resize(static_cast<std::size_t>(offset));
    cellCount_ = offset;
    oneGrid_ = grids_.size() == 1;
    // A new stamp marks every cell unseen; on the rare wrap the stamps are
    // cleared for real.
    if (++stamp_ == 0) {
        for (TCellState& s : cells_) s.Stamp = 0;
        stamp_ = 1;
    }
    return !grids_.empty();
}

bool TCellSearch::SameGrids(TBaseTerrain& terrain) const {
    if (!terrain.Maps) return false;
    std::size_t k = 0;
    for (TBaseMap* grid : terrain.Maps->Items) {
        if (!grid) continue;
        const std::int64_t width = static_cast<std::int64_t>(grid->MaxX()) - grid->MinX();
        const std::int64_t height = static_cast<std::int64_t>(grid->MaxY()) - grid->MinY();
        if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) continue;
        if (k >= grids_.size()) return false;
        const TGridSpan& span = grids_[k++];
        if (span.Grid != grid || span.MinX != grid->MinX() || span.MinY != grid->MinY() || span.Width != width ||
            span.Height != height || span.First != grid->CellAddress(span.MinX, span.MinY))
            return false;
    }
    return k == grids_.size();
}

const TCellSearch::TGridSpan* TCellSearch::CellOf(std::int64_t index, std::int32_t& x, std::int32_t& y) const {
    for (const TGridSpan& span : grids_) {
        const std::int64_t local = index - span.Offset;
        if (local < 0 || local >= static_cast<std::int64_t>(span.Width) * span.Height) continue;
        x = static_cast<std::int32_t>(span.MinX + local % span.Width);
        y = static_cast<std::int32_t>(span.MinY + local / span.Width);
        return &span;
    }
    return nullptr;
}

void TCellSearch::Renew(TCellState& s) const {
    s.Stamp = stamp_;
    s.Closed = 0;
    s.Used = 0;
    s.Steps = INT32_MAX;
    s.Extra = -1;
    s.FoundAll = 0;
    s.NextLevel = -1;
}

TCellSearch::TCellExtra* TCellSearch::ExtraOf(TCellState& first) {
    if (first.Extra < 0) {
        if (extras_.size() >= static_cast<std::size_t>(INT32_MAX)) return nullptr;
        first.Extra = static_cast<std::int32_t>(extras_.size());
        extras_.emplace_back();
    }
    return &extras_[static_cast<std::size_t>(first.Extra)];
}

TCellSearch::TCrest TCellSearch::HighestAround(std::int32_t x, std::int32_t y) const {
    // A floor that is no number is found at no height.
    TCrest crest;
    crest.FoundFrom = std::numeric_limits<float>::infinity();
    crest.MissedTo = -std::numeric_limits<float>::infinity();
    for (const auto& d : kNeighbours) {
        const std::int64_t wx = static_cast<std::int64_t>(x) + d[0];
        const std::int64_t wy = static_cast<std::int64_t>(y) + d[1];
        for (const TGridSpan& span : grids_) {
            std::int64_t dx = 0;
            std::int64_t dy = 0;
            if (!span.Holds(wx, wy, dx, dy)) continue;
            const TTerrainCell* cell = span.At(dx, dy);
            if (!cell || cell->CellType == kCellVoid || std::isnan(cell->Floor)) continue;
            if (!crest.Has || cell->Floor > crest.Floor) {
                crest.Has = true;
                // Inside the grid, so within 32 bits.
                crest.X = static_cast<std::int32_t>(wx);
                crest.Y = static_cast<std::int32_t>(wy);
                crest.Floor = cell->Floor;
            }
        }
    }
    return crest;
}

bool TCellSearch::FindsCrest(TBaseTerrain& terrain, TCellState& first, std::int32_t x, std::int32_t y,
                             float lookup) {
    TCellExtra* extra = ExtraOf(first);
    // No room to keep what was found: as if the height missed.
    if (!extra) return false;
    if (!extra->HasCrest) {
        extra->HasCrest = true;
        extra->Crest = HighestAround(x, y);
        ++groundLooks_;
    }
    TCrest& crest = extra->Crest;
    // No ground around: no height finds a step.
    if (!crest.Has) return true;
    // The terrain finds the highest cell up to a limit that rises with the
    // height; when the cell it finds on the crest's place is as high as the
    // crest, the limit lies above every floor around, and every neighbour's
    // look-up answers its highest cell, whatever the height. Any height
    // above one that finds the crest finds it too, and none below one that
    // misses it.
    if (lookup >= crest.FoundFrom) return true;
    if (lookup <= crest.MissedTo || std::isnan(lookup)) return false;
    const TTerrainCell* found = terrain.CellAtHeight(crest.X, crest.Y, lookup);
    const bool finds = found && found->Floor >= crest.Floor;
    if (finds)
        crest.FoundFrom = lookup;
    else
        crest.MissedTo = lookup;
    return finds;
}

bool TCellSearch::HasGround(std::int32_t x, std::int32_t y) const {
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    for (const TGridSpan& span : grids_) {
        if (!span.Holds(x, y, dx, dy)) continue;
        const TTerrainCell* cell = span.At(dx, dy);
        if (cell && cell->CellType != kCellVoid) return true;
    }
    return false;
}

bool TCellSearch::OneGridAround(std::int32_t x, std::int32_t y) const {
    if (oneGrid_) return true;
    int holding = 0;
    for (const TGridSpan& span : grids_) {
        const std::int64_t dx = static_cast<std::int64_t>(x) - span.MinX;
        const std::int64_t dy = static_cast<std::int64_t>(y) - span.MinY;
        if (dx >= -1 && dy >= -1 && dx <= span.Width && dy <= span.Height && ++holding > 1) return false;
    }
    return true;
}

void TCellSearch::Push(std::int64_t id, std::int32_t x, std::int32_t y, std::int32_t steps) {
    const double dx = static_cast<double>(x) - to_.Column;
    const double dy = static_cast<double>(y) - to_.Row;
    open_.push_back({kStepWeight * steps + kRestWeight * StepsBetween(x, y, to_.Column, to_.Row), steps, order_++,
                     dx * dx + dy * dy, id});
    std::push_heap(open_.begin(), open_.end(), TLaterCell{});
}

bool TCellSearch::EnterAnother(TBaseTerrain& terrain, TCellState& first, std::int64_t cell, std::int32_t x,
                               std::int32_t y, float lookup, std::int32_t steps, std::int64_t parent) {
    if (first.NextLevel < 0 && (oneGrid_ || OneGridAround(x, y))) {
        // No higher and no shorter: nothing new.
        if (first.Lookup >= lookup && first.Steps <= steps) return true;
        // Higher: nothing new once the state found every cell around (an
        // expanded state is not expanded again); a longer way waits until
        // the state is expanded.
        if (first.Lookup < lookup) {
            if (first.Closed && first.FoundAll) return true;
            if (!first.Closed && first.Steps < steps) return Wait(terrain, first, cell, x, y, lookup, steps, parent);
        }
        if (!first.Closed) {
            // Higher and no longer: the way takes the state's place; one as
            // long keeps the state's place in the queue.
            if (first.Lookup < lookup && steps <= first.Steps) {
                first.Lookup = lookup;
                first.Parent = parent;
                if (steps < first.Steps) {
                    first.Steps = steps;
                    Push(cell, x, y, steps);
                }
                return true;
            }
            // Lower and shorter: the way takes the state, and the state's
            // own way waits.
            if (first.Lookup > lookup && steps < first.Steps) {
                const float waitingLookup = first.Lookup;
                const std::int32_t waitingSteps = first.Steps;
                const std::int64_t waitingParent = first.Parent;
                Relax(cell, first, x, y, lookup, steps, parent);
                return Wait(terrain, first, cell, x, y, waitingLookup, waitingSteps, waitingParent);
            }
        }
    }
    return EnterOther(terrain, cell, x, y, lookup, steps, parent);
}

bool TCellSearch::Wait(TBaseTerrain& terrain, TCellState& first, std::int64_t cell, std::int32_t x, std::int32_t y,
                       float lookup, std::int32_t steps, std::int64_t parent) {
    TCellExtra* extra = ExtraOf(first);
    if (!extra) return EnterOther(terrain, cell, x, y, lookup, steps, parent);
    for (std::int64_t k = extra->Waiting; k >= 0; k = waits_[static_cast<std::size_t>(k)].Next) {
        TWaitingWay& way = waits_[static_cast<std::size_t>(k)];
        // A way waiting already comes as high and is no longer.
        if (way.Lookup >= lookup && way.Steps <= steps) return true;
        // This one comes as high and is no longer: it waits in its place.
        if (way.Lookup <= lookup && steps <= way.Steps) {
            way.Lookup = lookup;
            way.Steps = steps;
            way.Parent = parent;
            return true;
        }
    }
    waits_.push_back({lookup, steps, parent, extra->Waiting});
    extra->Waiting = static_cast<std::int64_t>(waits_.size()) - 1;
    return true;
}

bool TCellSearch::EnterOther(TBaseTerrain& terrain, std::int64_t cell, std::int32_t x, std::int32_t y, float lookup,
                             std::int32_t steps, std::int64_t parent) {
    auto next = [&](std::int64_t id) {
        const std::int32_t level = State(id).NextLevel;
        return level < 0 ? std::int64_t{-1} : cellCount_ + level;
    };
    // The same height: the same state.
    std::int64_t last = cell;
    for (std::int64_t id = cell; id >= 0; id = next(id)) {
        TCellState& s = State(id);
        if (SameHeight(s.Lookup, lookup)) {
            Relax(id, s, x, y, lookup, steps, parent);
            return true;
        }
        last = id;
    }
    // A way that comes no higher and no shorter than a state adds nothing,
    // nor one that comes higher than an expanded state that found every
    // cell around; one that comes higher and no longer takes the place of
    // a state still open (see Enter).
    const bool oneGrid = OneGridAround(x, y);
    if (oneGrid) {
        for (std::int64_t id = cell; id >= 0; id = next(id)) {
            const TCellState& s = State(id);
            if (s.Lookup >= lookup && s.Steps <= steps) return true;
            if (s.Closed && s.FoundAll && s.Lookup <= lookup) return true;
        }
        for (std::int64_t id = cell; id >= 0; id = next(id)) {
            TCellState& s = State(id);
            if (s.Closed || !(s.Lookup <= lookup) || steps > s.Steps) continue;
            s.Lookup = lookup;
            s.Parent = parent;
            // The state keeps its place in the queue when the steps are the
            // same.
            if (steps < s.Steps) {
                s.Steps = steps;
                Push(id, x, y, steps);
            }
            return true;
        }
    }
    // Two heights that both find the highest cell on every neighbour lead
    // to the same steps. A state whose look-ups found a cell on every
    // neighbour with ground, where one grid holds them, has found the
    // highest.
    TCellState& first = State(cell);
    if (FindsCrest(terrain, first, x, y, lookup)) {
        for (std::int64_t id = cell; id >= 0; id = next(id)) {
            const TCellState& s = State(id);
            if ((oneGrid && s.Closed && s.FoundAll) || FindsCrest(terrain, first, x, y, s.Lookup)) {
                Relax(id, State(id), x, y, lookup, steps, parent);
                return true;
            }
        }
    }
    if (levels_.size() >= static_cast<std::size_t>(INT32_MAX)) return false;
    const auto level = static_cast<std::int32_t>(levels_.size());
    TLevel made;
    made.State.Stamp = stamp_;
    made.State.Used = 1;
    made.State.Steps = INT32_MAX;
    made.State.Lookup = lookup;
    made.Cell = cell;
    levels_.push_back(made);
    ++furtherHeights_;
    State(last).NextLevel = level;
    const std::int64_t id = cellCount_ + level;
    Relax(id, State(id), x, y, lookup, steps, parent);
    return true;
}

bool TCellSearch::SeedProbe(TGridCell to) {
    probeQueue_.clear();
    probeHead_ = 0;
    if (probeMarks_.size() < cells_.size()) probeMarks_.resize(cells_.size(), 0);
    // The marks share the walk's stamp; a wrap cleared the walk's and
    // clears these too.
    if (stamp_ == 1) std::fill(probeMarks_.begin(), probeMarks_.end(), 0);
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    for (const TGridSpan& span : grids_) {
        if (!span.Holds(to.Column, to.Row, dx, dy)) continue;
        const TTerrainCell* cell = span.At(dx, dy);
        if (!cell || cell->CellType == kCellVoid || !Open(*cell)) continue;
        const std::int64_t index = span.Number(dx, dy);
        probeMarks_[static_cast<std::size_t>(index)] = stamp_;
        probeQueue_.push_back(index);
    }
    return !probeQueue_.empty();
}

// The flood ignores heights: it goes from a cell to every cell around on
// any grid that a step could have come from at some height, so it covers
// every way a walk could arrive by, whichever heights the walk enters its
// cells at. A cell the walk has reached (at any height) is where the two
// meet.
TCellSearch::TProbe TCellSearch::ProbeStep(TGridCell from) {
    if (probeHead_ == probeQueue_.size()) return TProbe::Proven;
    const std::int64_t index = probeQueue_[probeHead_++];
    std::int32_t x = 0;
    std::int32_t y = 0;
    const TGridSpan* home = CellOf(index, x, y);
    const TTerrainCell* cell = home ? home->At(x - home->MinX, y - home->MinY) : nullptr;
    if (!cell) return TProbe::Going;
    for (const auto& d : kNeighbours) {
        const std::int64_t nx = static_cast<std::int64_t>(x) + d[0];
        const std::int64_t ny = static_cast<std::int64_t>(y) + d[1];
        for (const TGridSpan& span : grids_) {
            std::int64_t dx = 0;
            std::int64_t dy = 0;
            if (!span.Holds(nx, ny, dx, dy)) continue;
            const TTerrainCell* near = span.At(dx, dy);
            if (!near || near->CellType == kCellVoid || !SharedCorner(*near, *cell)) continue;
            // The start may stand on a closed cell; a walk may leave it.
            if (nx == from.Column && ny == from.Row) return TProbe::Met;
            if (!Open(*near)) continue;
            const std::int64_t other = span.Number(dx, dy);
            if (cells_[static_cast<std::size_t>(other)].Stamp == stamp_) return TProbe::Met;
            if (probeMarks_[static_cast<std::size_t>(other)] == stamp_) continue;
            probeMarks_[static_cast<std::size_t>(other)] = stamp_;
            probeQueue_.push_back(other);
        }
    }
    return TProbe::Going;
}

TWalkEnd TCellSearch::Walk(TBaseTerrain& terrain, TGridCell from, std::int32_t heightTenths, TGridCell to,
                           TPathRequest& request, std::vector<TWaypoint>& walk, std::int64_t maxExpanded) {
    // A walk looks the cells of its first steps up 0.025 above the height
    // it starts at.
    const TWalkStand stand{from, nullptr, static_cast<float>(0.1 * heightTenths + 0.025)};
    return Run(terrain, stand, to, request, walk, maxExpanded);
}

TWalkEnd TCellSearch::Walk(TBaseTerrain& terrain, const TWalkStand& from, TGridCell to, TPathRequest& request,
                           std::vector<TWaypoint>& walk, std::int64_t maxExpanded) {
    return Run(terrain, from, to, request, walk, maxExpanded);
}

TWalkEnd TCellSearch::Run(TBaseTerrain& terrain, const TWalkStand& from, TGridCell to, TPathRequest& request,
                          std::vector<TWaypoint>& walk, std::int64_t maxExpanded) {
    expanded_ = 0;
    furtherHeights_ = 0;
    groundLooks_ = 0;
    open_.clear();
    const std::uint32_t began = platform::GetTickCount();
    std::unique_lock lock(WorldLock());
    if (Halted(request)) return TWalkEnd::Stopped;
    if (!TakeGrids(terrain)) return TWalkEnd::NoWay;
    const TGridCell at = from.Cell;
    const TTerrainCell* first = nullptr;
    std::int64_t startIndex = -1;
    if (!from.Grid) {
        first = terrain.CellAtHeight(at.Column, at.Row, from.Lookup);
        if (first) startIndex = IndexOf(at.Column, at.Row, first);
    } else {
        for (const TGridSpan& span : grids_) {
            if (span.Grid != from.Grid) continue;
            const std::int64_t dx = static_cast<std::int64_t>(at.Column) - span.MinX;
            const std::int64_t dy = static_cast<std::int64_t>(at.Row) - span.MinY;
            if (dx >= 0 && dy >= 0 && dx < span.Width && dy < span.Height) first = span.At(dx, dy);
            if (first && first->CellType != kCellVoid) startIndex = IndexOf(at.Column, at.Row, first);
            break;
        }
    }
    if (!first || startIndex < 0) return TWalkEnd::NoWay;
    if (at == to) {
        TGridCell cell;
        const TGridSpan* home = CellOf(startIndex, cell.Column, cell.Row);
        end_ = {at, home ? home->Grid : nullptr, from.Lookup};
        return TWalkEnd::Reached;
    }
    // A target cell that is closed (or void) on every grid is never stepped
    // on.
    if (!SeedProbe(to)) return TWalkEnd::NoWay;
    // The probe starts once the walk has spent more than twice the steps of
    // a straight walk without arriving.
    const std::int64_t probeAfter = 2 * StepsBetween(at, to) + kProbeSlack;
    bool probing = true;

    to_ = to;
    order_ = 0;
    // The start is the first state the cell has.
    const std::int64_t startId = startIndex;
    Enter(terrain, startIndex, at.Column, at.Row, from.Lookup, 0, -1);

    std::int32_t sinceCheck = 0;
    std::int32_t sinceLock = 0;
    while (!open_.empty()) {
        std::pop_heap(open_.begin(), open_.end(), TLaterCell{});
        const TOpenCell next = open_.back();
        open_.pop_back();
        TCellState& here = State(next.Index);
        if (here.Closed || next.Steps != here.Steps) continue;
        here.Closed = 1;
        // New states may move the further heights' states: what this one
        // holds is read now.
        const float lookup = here.Lookup;
        const std::int64_t cellIndex = CellNumber(next.Index);
        if (maxExpanded >= 0 && expanded_ >= maxExpanded) return TWalkEnd::NoWay;
        ++expanded_;
        if (probing && expanded_ > probeAfter && expanded_ % 2 == 0) {
            switch (ProbeStep(at)) {
                case TProbe::Going:
                    break;
                case TProbe::Proven:
                    return TWalkEnd::NoWay;
                case TProbe::Met:
                    probing = false;
                    break;
            }
        }
        std::int32_t x = 0;
        std::int32_t y = 0;
        const TGridSpan* span = CellOf(cellIndex, x, y);
        if (x == to.Column && y == to.Row) {
            chain_.clear();
            for (std::int64_t i = next.Index; i != startId; i = State(i).Parent) chain_.push_back(i);
            for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
                TWaypoint record;
                const TGridSpan* home = CellOf(CellNumber(*it), record.GridX, record.GridY);
                const TTerrainCell* cell =
                    home ? home->At(record.GridX - home->MinX, record.GridY - home->MinY) : nullptr;
                record.Height = cell ? StandingHeight(*cell) : 0.0f;
                walk.push_back(record);
            }
            end_ = {to, span ? span->Grid : nullptr, lookup};
            return TWalkEnd::Reached;
        }

        // Whether the look-ups find a cell on every neighbour with ground.
        bool foundAll = false;
        if (const TTerrainCell* cell = span ? span->At(x - span->MinX, y - span->MinY) : nullptr) {
            const float standing = StandingHeight(*cell);
            foundAll = true;
            for (const auto& d : kNeighbours) {
                const std::int64_t wx = static_cast<std::int64_t>(x) + d[0];
                const std::int64_t wy = static_cast<std::int64_t>(y) + d[1];
                if (!FitsInt32(wx) || !FitsInt32(wy)) continue;
                const auto nx = static_cast<std::int32_t>(wx);
                const auto ny = static_cast<std::int32_t>(wy);
                const TTerrainCell* near = terrain.CellAtHeight(nx, ny, lookup);
                if (!near) near = terrain.CellAtHeight(nx, ny, static_cast<float>(static_cast<double>(lookup) + 0.025));
                if (!near) {
                    if (foundAll && HasGround(nx, ny)) foundAll = false;
                    continue;
                }
                if (!Open(*near) || !SharedCorner(*near, *cell)) continue;
                const std::int64_t index = IndexOf(nx, ny, near);
                if (index < 0) continue;
                // The neighbour is entered from this cell: its own next
                // steps are looked up at this cell's standing height. No
                // number left for one more state: the walk cannot go on.
                if (!Enter(terrain, index, nx, ny, standing, next.Steps + 1, next.Index)) return TWalkEnd::NoWay;
            }
        }
        // The ways that waited for this state (see Enter) go on when the
        // state's look-ups missed a cell that a higher one may find.
        TCellState& done = State(next.Index);
        done.FoundAll = foundAll ? 1 : 0;
        if (next.Index < cellCount_ && done.Extra >= 0) {
            std::int64_t k = extras_[static_cast<std::size_t>(done.Extra)].Waiting;
            extras_[static_cast<std::size_t>(done.Extra)].Waiting = -1;
            for (; k >= 0 && !foundAll; k = waits_[static_cast<std::size_t>(k)].Next) {
                const TWaitingWay way = waits_[static_cast<std::size_t>(k)];
                if (!EnterOther(terrain, cellIndex, x, y, way.Lookup, way.Steps, way.Parent)) return TWalkEnd::NoWay;
            }
        }

        if (++sinceCheck == kCellsPerCheck) {
            sinceCheck = 0;
            if (Halted(request)) return TWalkEnd::Stopped;
            if (platform::GetTickCount() - began > kCellWalkBudgetMs) return TWalkEnd::NoWay;
        }
        if (++sinceLock == kCellsPerLockHold) {
            sinceLock = 0;
            // Others get the world for a moment; the grids must be the same
            // ones afterwards, or the numbering of the cells is void.
            lock.unlock();
            lock.lock();
            if (request.Gone || request.Abort) return TWalkEnd::Stopped;
            if (!SameGrids(terrain)) return TWalkEnd::NoWay;
        }
    }
    return TWalkEnd::NoWay;
}

std::int32_t FindCellPath(TBaseTerrain& terrain, std::int32_t x, std::int32_t heightTenths, std::int32_t y,
                          std::int32_t targetX, std::int32_t targetY, std::vector<TWaypoint>& walk,
                          TPathRequest& request) {
    walk.clear();
    TCellSearch search;
    if (search.Walk(terrain, {x, y}, heightTenths, {targetX, targetY}, request, walk) != TWalkEnd::Reached) {
        walk.clear();
        return -1;
    }
    return static_cast<std::int32_t>(walk.size());
}

// ============================================================================
// Planning
// ============================================================================

TWalkEnd TPathPlanner::WalkLegs(TBaseTerrain& terrain, TGridCell start, std::int32_t startTenths,
                                const std::vector<TGridCell>& stops, TPathRequest& request,
                                std::vector<TWaypoint>& walk) {
    TWalkStand at{start, nullptr, static_cast<float>(0.1 * startTenths + 0.025)};
    // The legs of a chain are held to a few times the cells a straight walk
    // needs: a leg that needs more has met what the mesh does not show (a
    // closed door, a closed cell it was not cut along, a step too high), and
    // one walk to the target does better.
    const bool chain = stops.size() > 1;
    for (const TGridCell& stop : stops) {
        const std::int64_t limit = chain ? kLegCellsPerStep * StepsBetween(at.Cell, stop) + kLegCellSlack : -1;
        const TWalkEnd end = cells_.Walk(terrain, at, stop, request, walk, limit);
        expanded_ += cells_.Expanded();
        if (end != TWalkEnd::Reached) return end;
        // The next leg goes on from the cell this one ended on, as a walk
        // that had not stopped there would: on the same grid, looking its
        // next steps up at the height it came from. Started afresh at the
        // cell's own height it could take a cell on another grid there, or
        // find a step up that the walk cannot take.
        at = cells_.End();
    }
    return TWalkEnd::Reached;
}

TPlanResult TPathPlanner::Plan(TBaseTerrain& terrain, TGridCell start, float startHeight, TGridCell target,
                               std::int32_t targetTenths, bool flies, TPathRequest& request,
                               std::vector<TWaypoint>& walk) {
    walk.clear();
    expanded_ = 0;
    const std::int32_t startTenths = HeightTenths(startHeight);
    bool direct = false;
    int from = -1;
    int to = -1;
    {
        TWorldLockGuard lock(WorldLock());
        if (Halted(request)) return TPlanResult::Aborted;
        TBaseNavMeshNode* a = terrain.NodeAtHeight(start.Column, startTenths, start.Row);
        TBaseNavMeshNode* b = terrain.NodeAtHeight(target.Column, targetTenths, target.Row);
        if (!a || !b) return TPlanResult::NoNode;
        direct = a == b || a->HasLinkTo(b);
        if (!direct) {
            terrain.Invalidate(4, 0, 0);
            // The search reads a copy: the render thread may rebuild and
            // relink the meshes while it runs.
            graph_.Capture(terrain);
            from = graph_.IndexOf(a);
            to = graph_.IndexOf(b);
        }
    }

    // The stops: the crossing points of the chain, then the target.
    std::vector<TGridCell> stops;
    if (!direct) {
        TNodeRoute route;
        if (!SearchNodeRoute(graph_, from, to, start, target, PathMaxIteration, request, route))
            return TPlanResult::Aborted;
        stops = std::move(route.Crossings);
    }
    stops.push_back(target);

    if (flies) {
        // Greedy walks over the ground, at the height the flyer starts at.
        TGridCell at = start;
        TWaypoint buffer[kWalkBufferSize];
        for (const TGridCell& stop : stops) {
            const std::int32_t n =
                GridDistance(at.Column, at.Row, stop.Column, stop.Row, buffer, kWalkBufferSize, nullptr);
            for (std::int32_t k = 0; k < n; ++k) {
                buffer[k].Height = startHeight;
                walk.push_back(buffer[k]);
            }
            if (n > 0) at = {buffer[n - 1].GridX, buffer[n - 1].GridY};
        }
        return TPlanResult::Planned;
    }

    TWalkEnd end = WalkLegs(terrain, start, startTenths, stops, request, walk);
    if (end == TWalkEnd::NoWay && stops.size() > 1) {
        // A leg of the chain cannot be walked, or not without a long way
        // round: one walk straight to the target decides.
        walk.clear();
        end = WalkLegs(terrain, start, startTenths, {target}, request, walk);
    }
    if (end == TWalkEnd::Reached) return TPlanResult::Planned;
    walk.clear();
    return end == TWalkEnd::Stopped ? TPlanResult::Aborted : TPlanResult::Unreachable;
}

}  // namespace zarvo
