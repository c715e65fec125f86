#pragma once
// Joining the vertices of an element that lie near each other, as breaking
// an element into its pieces does: sets of joined vertices, and the search
// that joins every two vertices at most a threshold apart. The search takes
// time near linear in the number of vertices whatever the threshold, from
// coincident vertices only to a threshold wider than the whole element.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

#include "engine/model_records.h"

namespace vn3d {

// Sets of joined vertices of one element (union-find).
class TVertexSets {
public:
    explicit TVertexSets(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), std::size_t{0}); }
    std::size_t Find(std::size_t i) {
        while (parent_[i] != i) {
            parent_[i] = parent_[parent_[i]];
            i = parent_[i];
        }
        return i;
    }
    void Join(std::size_t a, std::size_t b) {
        a = Find(a);
        b = Find(b);
        if (a != b) parent_[std::max(a, b)] = std::min(a, b);
    }

private:
    std::vector<std::size_t> parent_;
};

// What a search did, for the tests that check how it went.
struct TWeldCounts {
    // Pairs of vertices whose distance was computed.
    std::int64_t Comparisons = 0;
};

// Joins every two vertices whose base positions lie at most threshold apart
// (the distance taken in double); coincident ones join whatever the
// threshold (a negative or NaN threshold counts as 0). A position that is no
// finite number joins nothing.
void JoinNearVertices(std::span<const TVertexRecord> vertices, float threshold, TVertexSets& sets,
                      TWeldCounts* counts = nullptr);

}  // namespace vn3d
