/*
 * Checks the search that joins nearby vertices against a plain comparison of all pairs, over
 * clouds chosen for their awkward distances and coordinates. Both ways yield a list that names
 * each vertex's set, so equal lists mean equal groupings. A further test bounds how many distance
 * comparisons the search may spend on a large cloud.
 */
#include "engine/vertex_weld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/tests/model_test_support.h"

namespace vn3d {
namespace {

using testing::V;

// Each vertex's set, as the lowest vertex number in it.
std::vector<std::size_t> SetsOf(std::size_t n, TVertexSets& sets) {
    std::vector<std::size_t> out(n);
    // Two lists can be compared only because a set's name does not depend on the order of the
    // joins.
    for (std::size_t i = 0; i < n; ++i) out[i] = sets.Find(i);
    return out;
}

// The meaning of the weld, pair by pair.
std::vector<std::size_t> JoinedPairByPair(const std::vector<TVertexRecord>& vertices, float threshold) {
    // A negative or NaN threshold fails the test and counts as 0, which joins coincident vertices
    // only.
    const double t = threshold > 0 ? threshold : 0.0;
    auto finite = [](const TVector3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
    TVertexSets sets(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i)
        for (std::size_t j = i + 1; j < vertices.size(); ++j) {
            const TVector3 &a = vertices[i].BasePosition, &b = vertices[j].BasePosition;
            // With an infinite threshold, an infinite coordinate would otherwise pass the distance
            // test and join the finite vertices.
            if (!finite(a) || !finite(b)) continue;
            // Widening before subtracting keeps float rounding from moving a pair across the
            // threshold.
            const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y,
                         dz = static_cast<double>(a.z) - b.z;
            // Joining is transitive: two vertices farther apart than the threshold still share a
            // set when a chain of near ones links them.
            if (std::sqrt(dx * dx + dy * dy + dz * dz) <= t) sets.Join(i, j);
        }
    return SetsOf(vertices.size(), sets);
}

std::vector<std::size_t> Joined(const std::vector<TVertexRecord>& vertices, float threshold, TWeldCounts* counts = nullptr) {
    TVertexSets sets(vertices.size());
    JoinNearVertices(vertices, threshold, sets, counts);
    return SetsOf(vertices.size(), sets);
}

std::size_t SetCount(const std::vector<std::size_t>& sets) {
    std::size_t n = 0;
    // Exactly one vertex in a set carries its own number as the set's name, so {0, 0, 2, 2} counts
    // as 2.
    for (std::size_t i = 0; i < sets.size(); ++i) n += sets[i] == i;
    return n;
}

// Point clouds that put the search's ways through their paces: spread
// points, crowded sheets just about a threshold apart, lattices whose
// neighbours lie exactly a threshold apart, repeated positions, and
// coordinates so far out that the steps between floats outgrow the
// threshold, beside ones near the origin.
std::vector<TVertexRecord> Cloud(const std::string& kind) {
    // The fixed seed gives the same generator sequence on each run, so a failure can be repeated.
    std::mt19937 random(7);
    auto in = [&random](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    std::vector<TVertexRecord> out;
    if (kind == "spread")
        for (int i = 0; i < 500; ++i) out.push_back(V(in(0, 10), in(0, 10), in(0, 10)));
    if (kind == "sheets")
        for (int i = 0; i < 300; ++i) {
            out.push_back(V(in(0, 3), in(0, 3), 0));
            out.push_back(V(in(0, 3), in(0, 3), 1));
        }
    if (kind == "lattice")
        for (int x = -4; x < 4; ++x)
            for (int y = -4; y < 4; ++y)
                for (int z = 0; z < 4; ++z) out.push_back(V(0.25f * x, 0.25f * y, 0.25f * z));
    if (kind == "repeated")
        for (int i = 0; i < 100; ++i) {
            const TVertexRecord v = V(in(-1, 1), in(-1, 1), in(-1, 1));
            for (int k = 0; k < 4; ++k) out.push_back(v);
        }
    if (kind == "far and near")
        for (int i = 0; i < 200; ++i) {
            // Steps of 64 along x around 1e9; tiny coordinates near 0.
            out.push_back(V(1e9f + 64.0f * static_cast<float>(i % 20), in(0, 4), 0));
            out.push_back(V(in(-1e-6f, 1e-6f), in(-1e-6f, 1e-6f), 0));
            // Negative and positive zero differ in their bits but not in value, so these two
            // vertices belong together even at threshold 0.
            out.push_back(V(-0.0f, 0, 0));
            out.push_back(V(0, 0, 0));
        }
    // Each cloud ends with two vertices that are not finite and must stay alone at any threshold.
    out.push_back(V(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    out.push_back(V(std::numeric_limits<float>::infinity(), 0, 0));
    return out;
}

TEST(VertexWeld, JoinsExactlyTheVerticesWithinTheThreshold) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The largest float below the lattice spacing: here no lattice neighbours join, while at 0.25
    // exactly the whole lattice becomes one set.
    const float belowQuarter = std::nextafter(0.25f, 0.0f);
    struct Case {
        const char* cloud;
        std::vector<float> thresholds;
    };
    // The lattice thresholds 0.3535 and 0.3536 lie on either side of a cell face's diagonal, about
    // 0.35355.
    for (const Case& c : {Case{"spread", {0, 0.3f, 0.6f, 1, 2, 5, 30}},
                          Case{"sheets", {0.1f, 0.5f, 0.9999f, 1, 1.0001f, 2}},
                          Case{"lattice", {0, belowQuarter, 0.25f, 0.3535f, 0.3536f, 1}},
                          Case{"repeated", {0, -1, nan, 1e-30f, 0.2f}},
                          Case{"far and near", {0, 1e-40f, 1e-7f, 1, 63, 64, 100, 1e12f, inf}}}) {
        const std::vector<TVertexRecord> cloud = Cloud(c.cloud);
        for (float t : c.thresholds)
            EXPECT_EQ(Joined(cloud, t), JoinedPairByPair(cloud, t)) << c.cloud << " at " << t;
    }
}

TEST(VertexWeld, JoinsSubCellsWithoutComparingTheirPairs) {
    struct Case {
        const char* what;
        float threshold;
        std::size_t sets;
        std::int64_t comparisons;
    };
    // 30,000 vertices in a box 10 wide.
    const std::vector<TVertexRecord> cloud = [] {
        std::mt19937 random(3);
        std::uniform_real_distribution<float> in(0, 10);
        std::vector<TVertexRecord> out;
        for (int i = 0; i < 30000; ++i) out.push_back(V(in(random), in(random), in(random)));
        return out;
    }();
    // Comparing all pairs would take about 450 million comparisons. A threshold of 100 exceeds the
    // box's diagonal of about 17.3, so no distance needs measuring, and 2.5 is allowed one
    // comparison per vertex on average.
    for (const Case& c : {Case{"wider than the box", 100, 1, 0}, Case{"a quarter of the box", 2.5f, 1, 30000},
                          Case{"coincident only", 0, 30000, 0}}) {
        TWeldCounts counts;
        EXPECT_EQ(SetCount(Joined(cloud, c.threshold, &counts)), c.sets) << c.what;
        EXPECT_LE(counts.Comparisons, c.comparisons) << c.what;
    }
}

}  // namespace
}  // namespace vn3d
