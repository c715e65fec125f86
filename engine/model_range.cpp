#include "engine/model_range.h"

#include <cmath>
#include <limits>

namespace vn3d {

namespace {

constexpr double kFloatMax = std::numeric_limits<float>::max();

}  // namespace

bool FitsFloat(double v) { return std::isfinite(v) && std::fabs(v) <= kFloatMax; }

bool FitsFloat(const TPlannedVector& v) { return FitsFloat(v.x) && FitsFloat(v.y) && FitsFloat(v.z); }

bool PlacesStayFinite(const TModelRecord* model, const TPlannedPlaces& plan) {
    if (!model) return true;
    auto position = [&plan](const TElementRecord& e) {
        return plan.Position ? plan.Position(e) : Planned(e.Position);
    };
    auto vertex = [&plan](const TElementRecord& e, const TVector3& v) {
        return plan.Vertex ? plan.Vertex(e, v) : Planned(v);
    };
    const std::size_t limit = static_cast<std::size_t>(model->Elements->Count()) + 1;
    for (const auto& e : *model->Elements) {
        // The place in the model: the positions up the parent chain added
        // (a longer chain than the model has elements is a loop).
        TPlannedVector place;
        std::size_t steps = 0;
        for (const TElementRecord* a = e.get(); a && steps < limit; a = a->Parent, ++steps) {
            const TPlannedVector p = position(*a);
            if (!FitsFloat(p)) return false;
            place = {place.x + p.x, place.y + p.y, place.z + p.z};
        }
        if (!FitsFloat(place)) return false;
        for (const std::vector<TVertexRecord>& buffer : e->Buffers)
            for (const TVertexRecord& v : buffer)
                for (const TVector3* at : {&v.Position, &v.BasePosition}) {
                    const TPlannedVector p = vertex(*e, *at);
                    if (!FitsFloat(p) || !FitsFloat(TPlannedVector{place.x + p.x, place.y + p.y, place.z + p.z}))
                        return false;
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
    for (const TVertexRecord& v : element.Front())
        if (!FitsFloat(TPlannedVector{static_cast<double>(v.BasePosition.x) - centre.x,
                                      static_cast<double>(v.BasePosition.y) - centre.y,
                                      static_cast<double>(v.BasePosition.z) - centre.z}))
            return false;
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
