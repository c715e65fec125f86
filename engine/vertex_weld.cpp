// Joining near vertices.
//
// The vertices go into a grid of cells a hair wider than the threshold, each
// cut into eight sub-cells. Two vertices of one sub-cell lie at most 0.87 x
// the threshold apart, so a sub-cell's vertices join without a look at their
// distances; two vertices within the threshold lie in the same cell or in
// neighbouring ones. Between two sub-cells the only question is whether any
// pair is near enough: boxes around both sets answer it for whole sets at
// once where they can (apart by more than the threshold, or within it corner
// to corner), and otherwise the larger set is halved. So a threshold as wide
// as the element puts everything in one sub-cell and costs one pass, and a
// narrow one leaves a few vertices per cell.
//
// Far from the origin, where the steps between floats are wider than the
// threshold, two vertices within the threshold share that coordinate
// exactly; there the coordinate itself is the cell key on that axis (and on
// every axis when there is no threshold), so cell numbers stay exact however
// small the threshold is beside the coordinates.
#include "engine/vertex_weld.h"

#include <array>
#include <bit>
#include <cmath>
#include <compare>
#include <tuple>

namespace vn3d {

namespace {

// Sub-cells are this much wider than half the threshold, so that rounding in
// the cell numbers never parts two vertices within the threshold by more
// than one cell.
constexpr double kCellMargin = 0x1p-18;
// Box decisions hold off this close to the threshold, where rounding in the
// distances could tip them; pairs there are compared one by one.
constexpr double kBoxMargin = 0x1p-40;
// Past 2^30 sub-cells from the origin a coordinate is its own key: the
// steps between floats there are over sixteen thresholds wide.
constexpr double kGridReach = 0x1p30;
// Sets this small are compared pair by pair.
constexpr std::size_t kPairwise = 32;

bool IsFinite(const TVector3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

double Distance(const TVector3& a, const TVector3& b) {
    const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y,
                 dz = static_cast<double>(a.z) - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float Coordinate(const TVector3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// A cell: per axis its number, or the coordinate's bits where that axis is
// keyed exactly. Cells are ordered by their keys; adding the same offset to
// keys of the same exactness keeps their order.
struct TCellKey {
    std::uint8_t exact = 0;
    // z, y, x: the order sorts along x last.
    std::array<std::int64_t, 3> at{};
    auto operator<=>(const TCellKey&) const = default;
};

// The 13 neighbour offsets whose first non-zero step is forward: with their
// opposites they are all 26, so each pair of neighbouring cells is met once.
constexpr std::array<std::array<int, 3>, 13> kForward = [] {
    std::array<std::array<int, 3>, 13> out{};
    std::size_t n = 0;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dz = -1; dz <= 1; ++dz)
                if (dx > 0 || (dx == 0 && (dy > 0 || (dy == 0 && dz > 0)))) out[n++] = {dx, dy, dz};
    return out;
}();

struct TBox {
    TVector3 min, max;
    bool IsPoint() const { return min.x == max.x && min.y == max.y && min.z == max.z; }
};

class TNearSearch {
public:
    TNearSearch(std::span<const TVertexRecord> vertices, double threshold, TVertexSets& sets, TWeldCounts& counts)
        : vertices_(vertices), threshold_(threshold), side_(threshold * (1 + kCellMargin) / 2), sets_(sets),
          counts_(counts) {}

    void Run() {
        PlaceInCells();
        // A sub-cell's vertices all lie within the threshold of each other.
        for (std::size_t g = 0; g < octant_.size(); ++g) {
            const std::span<std::int32_t> group = Group(g);
            for (std::int32_t v : group) Join(group[0], v);
        }
        // Each cell's sub-cells among themselves, then with the sub-cells of
        // its forward neighbours. Walking the cells in order, the key each
        // neighbour would have only grows, so one cursor per offset finds
        // them all in a pass.
        std::array<std::size_t, kForward.size()> cursor{};
        for (std::size_t c = 0; c < keys_.size(); ++c) {
            for (std::size_t a = firstGroup_[c]; a < firstGroup_[c + 1]; ++a)
                for (std::size_t b = a + 1; b < firstGroup_[c + 1]; ++b) JoinIfNear(Group(a), Group(b));
            for (std::size_t n = 0; n < kForward.size(); ++n) {
                const std::array<int, 3>& d = kForward[n];
                TCellKey key = keys_[c];
                bool apart = false;
                for (std::size_t axis = 0; axis < 3; ++axis) {
                    if (d[axis] == 0) continue;
                    // Vertices within the threshold share an exactly keyed
                    // coordinate.
                    apart = apart || (key.exact & 1 << axis) != 0;
                    key.at[2 - axis] += d[axis];
                }
                if (apart) continue;
                std::size_t& at = cursor[n];
                while (at < keys_.size() && keys_[at] < key) ++at;
                if (at < keys_.size() && keys_[at] == key) JoinNeighbour(c, at, d);
            }
        }
    }

private:
    const TVector3& At(std::int32_t i) const { return vertices_[static_cast<std::size_t>(i)].BasePosition; }
    void Join(std::int32_t a, std::int32_t b) { sets_.Join(static_cast<std::size_t>(a), static_cast<std::size_t>(b)); }
    std::span<std::int32_t> Group(std::size_t g) {
        return std::span<std::int32_t>(order_).subspan(start_[g], start_[g + 1] - start_[g]);
    }

    // Gives each finite vertex its cell and its sub-cell (one of eight), and
    // lists the vertices sub-cell by sub-cell, the cells in order.
    void PlaceInCells() {
        struct TPlaced {
            TCellKey cell;
            std::uint8_t octant = 0;
            std::int32_t vertex = 0;
        };
        std::vector<TPlaced> placed;
        placed.reserve(vertices_.size());
        for (std::size_t i = 0; i < vertices_.size(); ++i) {
            const TVector3& p = vertices_[i].BasePosition;
            if (!IsFinite(p)) continue;
            TPlaced v;
            v.vertex = static_cast<std::int32_t>(i);
            for (int axis = 0; axis < 3; ++axis) {
                const float c = Coordinate(p, axis);
                const double q = threshold_ > 0 ? c / side_ : 0;
                std::int64_t& at = v.cell.at[static_cast<std::size_t>(2 - axis)];
                if (threshold_ == 0 || !(std::fabs(q) < kGridReach)) {
                    v.cell.exact = static_cast<std::uint8_t>(v.cell.exact | 1 << axis);
                    at = std::bit_cast<std::uint32_t>(c == 0 ? 0.0f : c);
                } else {
                    const auto sub = static_cast<std::int64_t>(std::floor(q));
                    at = sub >> 1;
                    v.octant = static_cast<std::uint8_t>(v.octant | (sub & 1) << axis);
                }
            }
            placed.push_back(v);
        }
        std::sort(placed.begin(), placed.end(), [](const TPlaced& a, const TPlaced& b) {
            return std::tie(a.cell, a.octant, a.vertex) < std::tie(b.cell, b.octant, b.vertex);
        });
        // The sub-cells that hold vertices, cell by cell.
        order_.resize(placed.size());
        for (std::size_t k = 0; k < placed.size(); ++k) {
            order_[k] = placed[k].vertex;
            const bool newCell = k == 0 || placed[k].cell != placed[k - 1].cell;
            if (newCell) {
                keys_.push_back(placed[k].cell);
                firstGroup_.push_back(octant_.size());
            }
            if (newCell || placed[k].octant != placed[k - 1].octant) {
                start_.push_back(k);
                octant_.push_back(placed[k].octant);
            }
        }
        start_.push_back(placed.size());
        firstGroup_.push_back(octant_.size());
    }

    // The sub-cells of cells c and other, neighbours at offset d. Sub-cells
    // three or more apart on an axis lie further apart than the threshold.
    void JoinNeighbour(std::size_t c, std::size_t other, const std::array<int, 3>& d) {
        for (std::size_t a = firstGroup_[c]; a < firstGroup_[c + 1]; ++a)
            for (std::size_t b = firstGroup_[other]; b < firstGroup_[other + 1]; ++b) {
                bool far = false;
                for (int axis = 0; axis < 3; ++axis)
                    far = far || std::abs(2 * d[static_cast<std::size_t>(axis)] + (octant_[b] >> axis & 1) -
                                          (octant_[a] >> axis & 1)) >= 3;
                if (!far) JoinIfNear(Group(a), Group(b));
            }
    }

    // Joins two sub-cells (each one set already) when a pair of them lies
    // within the threshold.
    void JoinIfNear(std::span<std::int32_t> a, std::span<std::int32_t> b) {
        if (a.empty() || b.empty()) return;
        if (sets_.Find(static_cast<std::size_t>(a[0])) == sets_.Find(static_cast<std::size_t>(b[0]))) return;
        if (AnyWithin(a, b)) Join(a[0], b[0]);
    }

    TBox BoxOf(std::span<const std::int32_t> group) const {
        TBox box{At(group[0]), At(group[0])};
        for (std::int32_t i : group) {
            const TVector3& p = At(i);
            box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
            box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
        }
        return box;
    }

    // Whether some vertex of a lies within the threshold of some vertex of
    // b. Reorders both sets.
    bool AnyWithin(std::span<std::int32_t> a, std::span<std::int32_t> b) {
        if (a.size() * b.size() <= kPairwise) {
            for (std::int32_t i : a)
                for (std::int32_t j : b) {
                    ++counts_.Comparisons;
                    if (Distance(At(i), At(j)) <= threshold_) return true;
                }
            return false;
        }
        const TBox boxA = BoxOf(a), boxB = BoxOf(b);
        double gap = 0, span = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const double loA = Coordinate(boxA.min, axis), hiA = Coordinate(boxA.max, axis);
            const double loB = Coordinate(boxB.min, axis), hiB = Coordinate(boxB.max, axis);
            const double apart = std::max({0.0, loB - hiA, loA - hiB});
            const double across = std::max(hiA, hiB) - std::min(loA, loB);
            gap += apart * apart;
            span += across * across;
        }
        if (std::sqrt(gap) > threshold_ * (1 + kBoxMargin)) return false;
        if (std::sqrt(span) < threshold_ * (1 - kBoxMargin)) return true;
        // Coincident vertices are as near as any one of them.
        if (boxA.IsPoint() && a.size() > 1) return AnyWithin(a.first(1), b);
        if (boxB.IsPoint() && b.size() > 1) return AnyWithin(a, b.first(1));

        // The larger set is halved across its box's widest axis; the half
        // on the other set's side goes first.
        const bool splitA = a.size() >= b.size();
        const std::span<std::int32_t> big = splitA ? a : b;
        const TBox& box = splitA ? boxA : boxB;
        const TBox& otherBox = splitA ? boxB : boxA;
        int axis = 0;
        double widest = -1;
        for (int k = 0; k < 3; ++k) {
            const double width = static_cast<double>(Coordinate(box.max, k)) - Coordinate(box.min, k);
            if (width > widest) {
                widest = width;
                axis = k;
            }
        }
        const std::size_t mid = big.size() / 2;
        std::nth_element(big.begin(), big.begin() + static_cast<std::ptrdiff_t>(mid), big.end(),
                         [&](std::int32_t i, std::int32_t j) { return Coordinate(At(i), axis) < Coordinate(At(j), axis); });
        std::span<std::int32_t> first = big.first(mid), second = big.subspan(mid);
        const double cut = Coordinate(At(big[mid]), axis);
        const double otherMiddle =
            (static_cast<double>(Coordinate(otherBox.min, axis)) + Coordinate(otherBox.max, axis)) / 2;
        if (otherMiddle >= cut) std::swap(first, second);
        auto with = [&](std::span<std::int32_t> half) { return splitA ? AnyWithin(half, b) : AnyWithin(a, half); };
        return with(first) || with(second);
    }

    std::span<const TVertexRecord> vertices_;
    double threshold_;
    double side_;
    TVertexSets& sets_;
    TWeldCounts& counts_;
    // The cells that hold vertices, in order; cell c holds the sub-cells
    // [firstGroup_[c], firstGroup_[c + 1]).
    std::vector<TCellKey> keys_;
    std::vector<std::size_t> firstGroup_;
    // Vertex numbers sub-cell by sub-cell; sub-cell g is octant_[g] of its
    // cell (a bit per axis: the upper half) and holds order_[start_[g],
    // start_[g + 1]).
    std::vector<std::int32_t> order_;
    std::vector<std::size_t> start_;
    std::vector<std::uint8_t> octant_;
};

}  // namespace

void JoinNearVertices(std::span<const TVertexRecord> vertices, float threshold, TVertexSets& sets,
                      TWeldCounts* counts) {
    TWeldCounts unused;
    TNearSearch search(vertices, threshold > 0 ? threshold : 0.0, sets, counts ? *counts : unused);
    search.Run();
}

}  // namespace vn3d
