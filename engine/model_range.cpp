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

}  // namespace vn3d
