#pragma once
// Keeping a model inside the float range. Every value a model stores is a
// finite float. An edit whose result would not be one is refused before it
// changes anything: the checks below work out the planned values in double,
// where no sum or product of floats overflows. The values that playback
// derives (poses between keys, skinned vertices, the bounding box) are
// computed in double too and stop at the float range, so they stay finite
// whenever what they start from is finite.

#include <functional>
#include <limits>
#include <span>

#include "engine/model_records.h"

namespace vn3d {

// A planned vector, in double.
struct TPlannedVector {
    double x = 0;
    double y = 0;
    double z = 0;

    TPlannedVector& operator+=(const TPlannedVector& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    TPlannedVector& operator-=(const TPlannedVector& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
};

inline TPlannedVector operator+(TPlannedVector a, const TPlannedVector& b) { return a += b; }
inline TPlannedVector operator-(TPlannedVector a, const TPlannedVector& b) { return a -= b; }
inline TPlannedVector operator*(const TPlannedVector& v, double f) { return {v.x * f, v.y * f, v.z * f}; }
// Per axis, as a scale by a factor for each axis multiplies.
inline TPlannedVector operator*(const TPlannedVector& a, const TPlannedVector& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

inline TPlannedVector Planned(const TVector3& v) { return {v.x, v.y, v.z}; }

// Whether v is a finite float (a finite double beyond the float range is
// not).
bool FitsFloat(double v);
bool FitsFloat(const TPlannedVector& v);
// v as a float; a value beyond the float range stops at its largest finite
// float of that sign. NaN stays NaN. Inline: skinning runs it for every
// vertex of every animating figure at every frame.
inline float ClampToFloat(double v) {
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    if (v > kFloatMax) return std::numeric_limits<float>::max();
    if (v < -kFloatMax) return -std::numeric_limits<float>::max();
    return static_cast<float>(v);
}
inline TVector3 ClampToFloat(const TPlannedVector& v) {
    return {ClampToFloat(v.x), ClampToFloat(v.y), ClampToFloat(v.z)};
}

// An element's place in the model: its position plus, up the parent chain,
// every ancestor's position (translation only), added in double, where no
// sum of floats overflows. A chain longer than the model has elements (a
// loop the links should not hold) stops there.
struct TElementPlace {
    TPlannedVector At;
    // Whether At, and every position added on the way, is a finite float.
    bool Finite = true;
};
TElementPlace GetElementPlace(const TElementRecord* element);
// The same with the positions an edit plans: position(e) is what e's
// position will be.
TElementPlace GetElementPlace(const TElementRecord* element,
                              const std::function<TPlannedVector(const TElementRecord&)>& position);

// What an edit makes of the elements' positions and vertices. An empty
// function leaves them as they are.
struct TPlannedPlaces {
    // The element's position after the edit (relative to its parent).
    std::function<TPlannedVector(const TElementRecord&)> Position;
    // A vertex position of the element (drawn or base) after the edit.
    std::function<TPlannedVector(const TElementRecord&, const TVector3&)> Vertex;
};

// Whether after the planned edit every element's position, its place in
// the model (GetElementPlace) and each of its vertices (both buffers, drawn
// and base positions) at that place are finite floats.
bool PlacesStayFinite(const TModelRecord* model, const TPlannedPlaces& plan);

// Whether every component is a finite float (no NaN, no infinity).
bool VectorFinite(const TVector3& v);
// Whether every vertex's position, normal, texture coordinate and base
// position are finite.
bool VerticesFinite(std::span<const TVertexRecord> vertices);
// Whether the element's own floats are finite: texture offset and scale,
// alpha reference, position, turn, per-frame changes, and the vertices of
// both buffers.
bool ElementValuesFinite(const TElementRecord& element);
// Whether every vertex of the element's front buffer, its base position
// made relative to centre (worked out in double), stays a finite float:
// what moving an element's pivot to centre needs.
bool CentringStaysFinite(const TElementRecord& element, const TVector3& centre);
// Whether every float the model stores is finite: its box, its legacy
// triangles, its elements and the translations and turns of its animation
// keys. The readers of stored models refuse a model for which it is false,
// so no value that is no number ever enters a model (modifier states are
// checked by their ReadState).
bool ModelValuesFinite(const TModelRecord& model);

}  // namespace vn3d
