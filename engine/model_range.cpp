/*
 * Checks that a model's numbers are finite floats, either as they stand or as a planned edit would
 * leave them. Planned values are worked out in double and tested against the float range before
 * anything is narrowed, while stored floats only need a test for infinity and NaN. An element's
 * place is the plain sum of positions up its parent chain; rotations take no part. Nothing here
 * changes the model.
 */
#include "engine/model_range.h"

#include <cmath>
#include <limits>

namespace vn3d {

namespace {

constexpr double kFloatMax = std::numeric_limits<float>::max();

// The sum up the parent chain, positionOf giving each element's position.
template <typename PositionOf>
TElementPlace AddUpPlace(const TElementRecord* element, const PositionOf& positionOf) {
    TElementPlace place;
    if (!element) return place;
    // A chain without repeats visits at most Count() elements, so this limit never cuts one short,
    // yet it ends the walk if parent links form a loop. An element with no owner or list gets a
    // fixed limit of about a million steps.
    const std::size_t limit =
        element->Owner && element->Owner->Elements ? static_cast<std::size_t>(element->Owner->Elements->Count()) + 1
                                                   : std::size_t{1} << 20;
    std::size_t steps = 0;
    for (const TElementRecord* a = element; a && steps < limit; a = a->Parent, ++steps) {
        const TPlannedVector p = positionOf(*a);
        // One position outside the float range marks the whole place, even if later ones bring the
        // sum back. Running sums are not tested: 3e38 + 3e38 - 3e38 passes, because double holds
        // the 6e38 in between.
        place.Finite = place.Finite && FitsFloat(p);
        place.At += p;
    }
    place.Finite = place.Finite && FitsFloat(place.At);
    return place;
}

}  // namespace

// The range test matters because 6e38 is finite as a double but has no finite float.
bool FitsFloat(double v) { return std::isfinite(v) && std::fabs(v) <= kFloatMax; }

bool FitsFloat(const TPlannedVector& v) { return FitsFloat(v.x) && FitsFloat(v.y) && FitsFloat(v.z); }

TElementPlace GetElementPlace(const TElementRecord* element) {
    return AddUpPlace(element, [](const TElementRecord& e) { return Planned(e.Position); });
}

TElementPlace GetElementPlace(const TElementRecord* element,
                              const std::function<TPlannedVector(const TElementRecord&)>& position) {
    return AddUpPlace(element, position);
}

// Either function of the plan may be empty, and the current values then stand in for it. A nil
// model passes.
bool PlacesStayFinite(const TModelRecord* model, const TPlannedPlaces& plan) {
    if (!model) return true;
    auto vertex = [&plan](const TElementRecord& e, const TVector3& v) {
        return plan.Vertex ? plan.Vertex(e, v) : Planned(v);
    };
    for (const auto& e : *model->Elements) {
        const TElementPlace place = plan.Position ? GetElementPlace(e.get(), plan.Position) : GetElementPlace(e.get());
        if (!place.Finite) return false;
        for (const std::vector<TVertexRecord>& buffer : e->Buffers)
            for (const TVertexRecord& v : buffer)
                for (const TVector3* at : {&v.Position, &v.BasePosition}) {
                    const TPlannedVector p = vertex(*e, *at);
                    // Both the vertex and its sum with the place must fit: 2e38 in an element at
                    // 2e38 fails, though each fits alone.
                    if (!FitsFloat(p) || !FitsFloat(place.At + p)) return false;
                }
    }
    return true;
}

bool VectorFinite(const TVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool VerticesFinite(std::span<const TVertexRecord> vertices) {
    for (const TVertexRecord& v : vertices)
        if (!VectorFinite(v.Position) || !VectorFinite(v.Normal) || !VectorFinite(v.TexCoord) ||
            !VectorFinite(v.BasePosition))
            return false;
    return true;
}

bool ElementValuesFinite(const TElementRecord& element) {
    if (!VectorFinite(element.TextureOffset) || !VectorFinite(element.TextureScale) ||
        !std::isfinite(element.AlphaRef) || !VectorFinite(element.Position) || !VectorFinite(element.Rotation))
        return false;
    for (float change : element.Changes)
        if (!std::isfinite(change)) return false;
    return VerticesFinite(element.Buffers[0]) && VerticesFinite(element.Buffers[1]);
}

bool CentringStaysFinite(const TElementRecord& element, const TVector3& centre) {
    if (!VectorFinite(centre)) return false;
    // Only base positions of the front buffer are tested, by the double difference: 3e38 less a
    // centre of -3e38 is refused.
    for (const TVertexRecord& v : element.Front())
        if (!FitsFloat(Planned(v.BasePosition) - Planned(centre))) return false;
    return true;
}

bool ModelValuesFinite(const TModelRecord& model) {
    if (!VectorFinite(model.BoundsMin) || !VectorFinite(model.BoundsMax)) return false;
    for (const TLegacyTriangle& t : model.LegacyTriangles)
        for (const TVector3& v : t.Vertex)
            if (!VectorFinite(v)) return false;
    for (const auto& e : *model.Elements)
        if (!ElementValuesFinite(*e)) return false;
    for (const TAnimationRecord& a : model.Animations)
        for (const TAnimationKey& k : a.Keys)
            if (!VectorFinite(k.Translation) || !VectorFinite(k.Rotation)) return false;
    return true;
}

}  // namespace vn3d
