// Model editing operations.
//
// Sections (grep the banners):
//   GEOMETRY
//   WHOLE FIGURE
//   STRUCTURE
//   NAMES AND STRINGS
//   ANIMATIONS
#include "engine/model_editing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <numeric>
#include <queue>
#include <unordered_map>
#include <unordered_set>

#include "engine/animation.h"
#include "engine/element_turn.h"
#include "engine/figure_edit.h"
#include "engine/model_range.h"
#include "engine/modifier_skin.h"
#include "engine/modifiers.h"
#include "engine/textures.h"
#include "engine/vertex_weld.h"
#include "platform/text.h"

namespace vn3d {

namespace {

constexpr std::int32_t kArrayGrowth = 25;
constexpr std::int32_t kArrayMinFree = 10;
constexpr std::int32_t kTableGrowth = 10;

bool SamePosition(const TVector3& a, const TVector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Both buffers take the front buffer's vertices.
void CopyFrontToBack(TElementRecord* e) { e->Back() = e->Front(); }

bool IsNaN(const TVector3& p) { return std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z); }

// Vertex positions by value, with the index of their first vertex. Keys are
// the bit patterns with -0 taken as +0, so two positions share a key exactly
// when they compare equal; NaN positions are never entered.
class PositionIndex {
public:
    std::int32_t Find(const TVector3& p) const {
        const auto it = map_.find(Key(p));
        return it == map_.end() ? -1 : it->second;
    }
    void Add(const TVector3& p, std::int32_t index) { map_.emplace(Key(p), index); }

private:
    using KeyType = std::array<std::uint32_t, 3>;
    struct Hash {
        std::size_t operator()(const KeyType& k) const {
            std::uint64_t h = k[0];
            h = h * 0x9E3779B97F4A7C15ull ^ k[1];
            h = h * 0x9E3779B97F4A7C15ull ^ k[2];
            return static_cast<std::size_t>(h ^ (h >> 29));
        }
    };
    static std::uint32_t Bits(float f) {
        if (f == 0.0f) f = 0.0f;
        return std::bit_cast<std::uint32_t>(f);
    }
    static KeyType Key(const TVector3& p) { return {Bits(p.x), Bits(p.y), Bits(p.z)}; }

    std::unordered_map<KeyType, std::int32_t, Hash> map_;
};

}  // namespace

// ============================================================================
// GEOMETRY
// ============================================================================

namespace {

// A visible mesh element with a new id and no geometry, appended to the
// model; its links are left to the caller's FixElementLinks.
TElementRecord* AppendMeshElement(TModelRecord* model) {
    auto made = std::make_unique<TElementRecord>();
    TElementRecord* e = made.get();
    model->Elements->Add(std::move(made));
    e->Modifiers = ModifierListFactory(model);
    e->TextureScale = {1, 1, 1};
    e->ElementId = ++model->LastElementId;
    e->Kind = ekMesh;
    e->Visible = 1;
    return e;
}

}  // namespace

TElementRecord* NewElement(TModelRecord* model, std::span<const TVertexRecord> triangleVertices) {
    if (!model) return nullptr;
    TElementRecord* e = AppendMeshElement(model);
    SetElementVertices(e, triangleVertices);
    FixElementLinks(model);
    return e;
}

// The capacity numbers are what the stored images carry; the arrays
// themselves grow geometrically, so appending one by one stays linear.
void GrowVertexArray(TElementRecord* element) {
    if (!element) return;
    element->VertexCapacity += kArrayGrowth;
}

void GrowFaceArray(TElementRecord* element) {
    if (!element) return;
    element->FaceCapacity += kArrayGrowth;
}

void AddUniqueVertex(TElementRecord* element, const TVertexRecord& vertex) {
    if (!element) return;
    if (element->VertexCapacity - element->VertexCount() < kArrayMinFree) GrowVertexArray(element);
    TVertexRecord v;
    v.Position = vertex.Position;
    v.Normal = MakeVertexNormal(vertex.Position);
    v.TexCoord = vertex.Position;
    v.BasePosition = vertex.Position;
    element->Buffers[0].push_back(v);
    element->Buffers[1].push_back(v);
}

std::int32_t FindVertexByPosition(const TElementRecord* element, const TVector3& position) {
    if (!element) return -1;
    const std::vector<TVertexRecord>& vertices = element->Buffers[1];
    for (std::size_t i = 0; i < vertices.size(); ++i)
        if (SamePosition(vertices[i].Position, position)) return static_cast<std::int32_t>(i);
    return -1;
}

void AddTriangleFace(TElementRecord* element, const TVertexRecord& a, const TVertexRecord& b, const TVertexRecord& c) {
    if (!element) return;
    if (element->FaceCapacity - element->FaceCount() < kArrayMinFree) GrowFaceArray(element);
    TFaceRecord f;
    f.Index[0] = FindVertexByPosition(element, a.Position);
    f.Index[1] = FindVertexByPosition(element, b.Position);
    f.Index[2] = FindVertexByPosition(element, c.Position);
    f.Extra = -1;
    element->Faces.push_back(f);
}

void SetElementVertices(TElementRecord* element, std::span<const TVertexRecord> triangleVertices) {
    if (!element) return;
    // Vertices and faces both start over, so no old face names a vertex
    // that is gone.
    element->Buffers[0].clear();
    element->Buffers[1].clear();
    element->Faces.clear();
    // The same result as searching the vertices for each position (exact
    // float equality, first match wins), through a table so that large
    // lists from old model files cost linear time. NaN equals nothing.
    PositionIndex index;
    for (const TVertexRecord& v : triangleVertices) {
        if (index.Find(v.Position) >= 0) continue;
        if (!IsNaN(v.Position)) index.Add(v.Position, element->VertexCount());
        AddUniqueVertex(element, v);
    }
    for (std::size_t i = 0; i + 2 < triangleVertices.size(); i += 3) {
        if (element->FaceCapacity - element->FaceCount() < kArrayMinFree) GrowFaceArray(element);
        TFaceRecord f;
        for (int k = 0; k < 3; ++k) f.Index[k] = index.Find(triangleVertices[i + static_cast<std::size_t>(k)].Position);
        f.Extra = -1;
        element->Faces.push_back(f);
    }
    element->Buffers[0] = element->Buffers[1];
}

std::int32_t TranslateElementVertices(TElementRecord* element, float dx, float dy, float dz) {
    if (!element) return 0;
    for (TVertexRecord& v : element->Front()) {
        v.BasePosition = VectorAdd(v.BasePosition, {dx, dy, dz});
        v.Position = v.BasePosition;
    }
    CopyFrontToBack(element);
    return element->VertexCount();
}

void ScaleElementVertices(TElementRecord* element, float sx, float sy, float sz) {
    if (!element) return;
    for (TVertexRecord& v : element->Front()) {
        v.BasePosition = {v.BasePosition.x * sx, v.BasePosition.y * sy, v.BasePosition.z * sz};
        v.Position = v.BasePosition;
    }
    CopyFrontToBack(element);
}

void ClampElementVertices(TModelRecord* model, int elementIndex, const TVector3& boxMin, const TVector3& boxMax) {
    TElementRecord* e = model ? model->Elements->Get(elementIndex) : nullptr;
    if (!e) return;
    for (TVertexRecord& v : e->Front()) {
        v.BasePosition.x = std::clamp(v.BasePosition.x, boxMin.x, std::max(boxMin.x, boxMax.x));
        v.BasePosition.y = std::clamp(v.BasePosition.y, boxMin.y, std::max(boxMin.y, boxMax.y));
        v.BasePosition.z = std::clamp(v.BasePosition.z, boxMin.z, std::max(boxMin.z, boxMax.z));
        v.Position = v.BasePosition;
        v.Normal = MakeVertexNormal(v.Position);
    }
    // Both buffers, or the next ApplyModifiers would bring the old shape
    // back from the other one.
    CopyFrontToBack(e);
}

void WeldElements() {}

// ============================================================================
// WHOLE FIGURE
// ============================================================================

namespace {

// A scale of the whole model per axis (a negative factor mirrors along its
// axis).
class TAxisScale : public TFigureEdit {
public:
    explicit TAxisScale(const TVector3& f) : f_(f) {}

    TPlannedVector Position(const TElementRecord&, const TVector3& p, const TVector3&) const override {
        return Scaled(p);
    }
    TPlannedVector Vertex(const TElementRecord&, const TVector3& v) const override { return Scaled(v); }
    TPlannedVector Movement(const TElementRecord&, const TVector3& change) const override { return Scaled(change); }
    // Normals go by the inverse transpose: the cofactors, turned outward
    // again by the sign of the determinant, then made unit length. A scale
    // by the same size on every axis only turns their signs.
    TVector3 Normal(const TElementRecord&, const TVector3& n) const override {
        const double sign = Mirrors() ? -1.0 : 1.0;
        const double cx = sign * f_.y * f_.z, cy = sign * f_.x * f_.z, cz = sign * f_.x * f_.y;
        if (std::fabs(cx) == std::fabs(cy) && std::fabs(cy) == std::fabs(cz)) {
            if (cx == 0) return n;
            return {cx < 0 ? -n.x : n.x, cy < 0 ? -n.y : n.y, cz < 0 ? -n.z : n.z};
        }
        const double x = cx * n.x, y = cy * n.y, z = cz * n.z;
        const double length = std::sqrt(x * x + y * y + z * z);
        if (length == 0 || !std::isfinite(length)) return n;
        return {static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length)};
    }
    // Turning the figure about an axis and scaling it afterwards is turning
    // the scaled figure about the scaled axis; a mirrored axis, or a mirror
    // of the whole, turns the other way. (Exact for a uniform scale and
    // for mirrors; a scale that differs between axes keeps the angles of
    // turned elements.)
    TVector3 Turn(const TElementRecord& e, const TVector3& r, const TVector3&) const override {
        return TurnChange(e, r);
    }
    TVector3 TurnChange(const TElementRecord&, const TVector3& r) const override {
        const float sign = Mirrors() ? -1.0f : 1.0f;
        return {f_.x < 0 ? -sign * r.x : sign * r.x, f_.y < 0 ? -sign * r.y : sign * r.y,
                f_.z < 0 ? -sign * r.z : sign * r.z};
    }
    TPlannedVector Extent(const TVector3& size) const override {
        return {size.x * std::fabs(static_cast<double>(f_.x)), size.y * std::fabs(static_cast<double>(f_.y)),
                size.z * std::fabs(static_cast<double>(f_.z))};
    }
    // By the largest factor, so an envelope still takes what it took.
    double Length(double length) const override {
        return length * std::max({std::fabs(f_.x), std::fabs(f_.y), std::fabs(f_.z)});
    }
    // An odd number of negative factors turns the figure inside out.
    bool Mirrors() const override { return ((f_.x < 0) != (f_.y < 0)) != (f_.z < 0); }

private:
    TPlannedVector Scaled(const TVector3& v) const {
        return {static_cast<double>(v.x) * f_.x, static_cast<double>(v.y) * f_.y, static_cast<double>(v.z) * f_.z};
    }

    TVector3 f_;
};

// A rigid turn of the whole model about the origin. Each element's space
// turns with it: positions, vertices and normals are turned, and an
// element's turn T becomes Q T Q^-1, so that Q (place x T x v) is the
// turned place x the new turn x the turned v at every level of the tree.
class TRigidTurn : public TFigureEdit {
public:
    explicit TRigidTurn(const TTurnMatrix& q) : q_(q), back_(q.Transposed()) {}

    TPlannedVector Position(const TElementRecord&, const TVector3& p, const TVector3&) const override {
        return q_.Times(p);
    }
    TPlannedVector Vertex(const TElementRecord&, const TVector3& v) const override { return q_.Times(v); }
    TPlannedVector Movement(const TElementRecord&, const TVector3& change) const override { return q_.Times(change); }
    TVector3 Normal(const TElementRecord&, const TVector3& n) const override { return ClampToFloat(q_.Times(n)); }
    TVector3 Turn(const TElementRecord&, const TVector3& r, const TVector3& near) const override {
        return TurnAngles(q_.Times(ElementTurn(r)).Times(back_), near);
    }
    // Small turns about the three axes turn like a vector.
    TVector3 TurnChange(const TElementRecord&, const TVector3& r) const override { return ClampToFloat(q_.Times(r)); }
    // The box around the turned box.
    TPlannedVector Extent(const TVector3& size) const override {
        double out[3];
        for (int i = 0; i < 3; ++i)
            out[i] = std::fabs(q_.m[i][0]) * size.x + std::fabs(q_.m[i][1]) * size.y + std::fabs(q_.m[i][2]) * size.z;
        return {out[0], out[1], out[2]};
    }

private:
    TTurnMatrix q_;
    TTurnMatrix back_;
};

// The roots (the elements that hang from none) move by minus the centre;
// everything else is relative to them.
class TRootsMove : public TFigureEdit {
public:
    explicit TRootsMove(const TVector3& by) : by_(by) {}

    TPlannedVector Position(const TElementRecord& e, const TVector3& p, const TVector3&) const override {
        if (e.Parent) return Planned(p);
        return Planned(p) + Planned(by_);
    }

private:
    TVector3 by_;
};

// Each listed element's vertices move by minus their centre c and its
// position by c as the element is turned at that pose; the elements hanging
// from it move by minus c in its space. Drawn, v at place p turned by T
// is then (p + T c) + T (v - c): the same point.
class TPivotMove : public TFigureEdit {
public:
    void Add(const TElementRecord* e) { centres_.emplace(e, GetElementCentre(e)); }

    TPlannedVector Position(const TElementRecord& e, const TVector3& p, const TVector3& turn) const override {
        TPlannedVector out = Planned(p);
        if (const TVector3* c = CentreOf(&e)) out += ElementTurn(turn).Times(*c);
        if (const TVector3* c = CentreOf(e.Parent)) out -= Planned(*c);
        return out;
    }
    TPlannedVector Vertex(const TElementRecord& e, const TVector3& v) const override {
        const TVector3* c = CentreOf(&e);
        return c ? Planned(v) - Planned(*c) : Planned(v);
    }

private:
    const TVector3* CentreOf(const TElementRecord* e) const {
        const auto it = centres_.find(e);
        return it == centres_.end() ? nullptr : &it->second;
    }

    std::unordered_map<const TElementRecord*, TVector3> centres_;
};

// Whether m is a turn: its rows unit length and at right angles, and no
// mirror (determinant 1).
bool IsTurn(const TTurnMatrix& m) {
    constexpr double kTolerance = 1e-5;
    const TTurnMatrix product = m.Times(m.Transposed());
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!(std::fabs(product.m[i][j] - (i == j ? 1 : 0)) <= kTolerance)) return false;
    const double determinant = m.m[0][0] * (m.m[1][1] * m.m[2][2] - m.m[1][2] * m.m[2][1]) -
                               m.m[0][1] * (m.m[1][0] * m.m[2][2] - m.m[1][2] * m.m[2][0]) +
                               m.m[0][2] * (m.m[1][0] * m.m[2][1] - m.m[1][1] * m.m[2][0]);
    return determinant > 0;
}

}  // namespace

bool ScaleModel(TModelRecord* model, float sx, float sy, float sz) {
    return EditFigure(model, TAxisScale({sx, sy, sz}));
}

TMatrix3 ZUpTurn() { return {{1, 0, 0, 0, 0, 1, 0, -1, 0}}; }

bool TurnModel(TModelRecord* model, const TMatrix3& turn) {
    TTurnMatrix q;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) q.m[i][j] = turn.m[static_cast<std::size_t>(3 * i + j)];
    if (!IsTurn(q)) return false;
    return EditFigure(model, TRigidTurn(q));
}

bool CentreModel(TModelRecord* model) {
    if (!model) return false;
    // A refused centring leaves the model as it was, its box too.
    const TVector3 boundsMin = model->BoundsMin, boundsMax = model->BoundsMax;
    ComputeModelBounds(model);
    // Halves first: the sum of two far corners may not be a float.
    const TVector3 c{model->BoundsMin.x / 2 + model->BoundsMax.x / 2, model->BoundsMin.y / 2 + model->BoundsMax.y / 2,
                     model->BoundsMin.z / 2 + model->BoundsMax.z / 2};
    if (EditFigure(model, TRootsMove({-c.x, -c.y, -c.z}))) return true;
    model->BoundsMin = boundsMin;
    model->BoundsMax = boundsMax;
    return false;
}

bool CentreElementPivots(TModelRecord* model, std::span<const int> elementIndices) {
    if (!model) return false;
    TPivotMove move;
    for (int index : elementIndices)
        if (const TElementRecord* e = model->Elements->Get(index)) move.Add(e);
    return EditFigure(model, move);
}

// ============================================================================
// STRUCTURE
// ============================================================================

namespace {

// Sorts the animation's keys by frame (stable) and answers where each key
// went; when it is the playing animation, the elements' current and next
// keys follow their keys.
std::vector<std::int32_t> SortKeysKeepingSegments(TModelRecord* model, std::size_t animation) {
    TAnimationRecord& a = model->Animations[animation];
    std::vector<std::size_t> order(a.Keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&a](std::size_t x, std::size_t y) { return a.Keys[x].Frame < a.Keys[y].Frame; });
    std::vector<TAnimationKey> sorted;
    sorted.reserve(order.size());
    std::vector<std::int32_t> placeOf(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(a.Keys[order[i]]);
        placeOf[order[i]] = static_cast<std::int32_t>(i);
    }
    a.Keys = std::move(sorted);
    if (model->CurrentAnimation == static_cast<std::int32_t>(animation)) {
        auto moved = [&placeOf](std::int32_t key) {
            return key >= 0 && static_cast<std::size_t>(key) < placeOf.size() ? placeOf[static_cast<std::size_t>(key)]
                                                                               : key;
        };
        for (const auto& e : *model->Elements) {
            e->CurrentKey = moved(e->CurrentKey);
            e->NextKey = moved(e->NextKey);
        }
    }
    return placeOf;
}

TPlace PlaceOf(const TElementRecord& e) { return {e.Position, e.Rotation}; }

TPlace KeyPlace(const TAnimationKey& k) { return {k.Translation, k.Rotation}; }

// The element's place at a frame of the animation as its keys give it:
// the key's at a key frame (the last of several there), on the straight
// line between the keys around the frame, the first key's before them and
// the last one's after; the element's own place when it has no key.
TPlace PlaceAtFrame(const TAnimationRecord& a, const TElementRecord& e, std::int32_t frame) {
    const TAnimationKey* before = nullptr;
    const TAnimationKey* after = nullptr;
    for (const TAnimationKey& k : a.Keys) {
        if (k.ElementId != e.ElementId) continue;
        if (k.Frame <= frame) {
            before = &k;
        } else {
            after = &k;
            break;
        }
    }
    if (!before && !after) return PlaceOf(e);
    if (!before) return KeyPlace(*after);
    if (!after) return KeyPlace(*before);
    const double t = (static_cast<double>(frame) - before->Frame) / (static_cast<double>(after->Frame) - before->Frame);
    auto line = [t](const TVector3& from, const TVector3& to) {
        return ClampToFloat(TPlannedVector{from.x + t * (static_cast<double>(to.x) - from.x),
                                           from.y + t * (static_cast<double>(to.y) - from.y),
                                           from.z + t * (static_cast<double>(to.z) - from.z)});
    };
    return {line(before->Translation, after->Translation), line(before->Rotation, after->Rotation)};
}

// An inner place (given in the outer one's space) in the space the outer
// place is given in; the turn nearest nearTurn, or without one nearest the
// sum of both turns (which it is for turns about one axis).
TPlace PlaceInside(const TPlace& outer, const TPlace& inner, const TVector3* nearTurn) {
    return ComposePlaces(outer, inner, nearTurn ? *nearTurn : VectorAdd(outer.Rotation, inner.Rotation));
}

// Gives the child of the deleted element keys in the animation that draw it
// where it was drawn: each of its keys takes in the deleted element's place
// at the key's frame, and at each frame where only the deleted element had
// a key the child gets one of its own.
void RekeyChild(TModelRecord* model, std::size_t animation, const TElementRecord& deleted, const TElementRecord& child) {
    TAnimationRecord& a = model->Animations[animation];
    struct TEntry {
        std::int32_t Frame;
        // The child's key at the frame, -1 for a new one.
        std::int32_t Key;
        TPlace Place;
    };
    std::vector<TEntry> entries;
    std::vector<std::int32_t> deletedFrames;
    for (std::size_t k = 0; k < a.Keys.size(); ++k) {
        if (a.Keys[k].ElementId == child.ElementId) entries.push_back({a.Keys[k].Frame, static_cast<std::int32_t>(k), {}});
        else if (a.Keys[k].ElementId == deleted.ElementId) deletedFrames.push_back(a.Keys[k].Frame);
    }
    for (std::int32_t frame : deletedFrames) {
        const bool keyed = std::any_of(entries.begin(), entries.end(), [frame](const TEntry& e) { return e.Frame == frame; });
        if (!keyed) entries.push_back({frame, -1, {}});
    }
    if (entries.empty()) return;
    std::stable_sort(entries.begin(), entries.end(), [](const TEntry& x, const TEntry& y) { return x.Frame < y.Frame; });
    // Every place from the keys as they were, each turn near the one before.
    const TVector3* nearTurn = nullptr;
    for (TEntry& e : entries) {
        const TPlace own = e.Key >= 0 ? KeyPlace(a.Keys[static_cast<std::size_t>(e.Key)]) : PlaceAtFrame(a, child, e.Frame);
        e.Place = PlaceInside(PlaceAtFrame(a, deleted, e.Frame), own, nearTurn);
        nearTurn = &e.Place.Rotation;
    }
    bool added = false;
    for (const TEntry& e : entries) {
        added = added || e.Key < 0;
        const std::size_t slot =
            e.Key >= 0 ? static_cast<std::size_t>(e.Key) : static_cast<std::size_t>(AddAnimationKeySlot(a));
        TAnimationKey& key = a.Keys[slot];
        key.Frame = e.Frame;
        key.Kind = kKeyElementTransform;
        key.ElementId = child.ElementId;
        key.Translation = e.Place.Position;
        key.Rotation = e.Place.Rotation;
    }
    // Keys added at the end go to their frames.
    if (added) SortKeysKeepingSegments(model, animation);
}

// The child's segment of the playing animation after its keys changed (when
// it or the deleted element was on one): the one stepping is on at the
// current frame, which ends at the first key at or after the frame (past the
// last key there is none); its changes per frame follow the keys.
void ResumeSegment(TModelRecord* model, const TElementRecord& deleted, TElementRecord& child) {
    const std::int32_t current = model->CurrentAnimation;
    if (current < 0 || static_cast<std::size_t>(current) >= model->Animations.size()) return;
    const TAnimationRecord& a = model->Animations[static_cast<std::size_t>(current)];
    auto valid = [&a](std::int32_t k) { return k >= 0 && static_cast<std::size_t>(k) < a.Keys.size(); };
    if (!valid(child.CurrentKey) && !valid(deleted.CurrentKey)) return;
    std::vector<std::int32_t> own;
    for (std::size_t k = 0; k < a.Keys.size(); ++k)
        if (a.Keys[k].ElementId == child.ElementId) own.push_back(static_cast<std::int32_t>(k));
    if (own.empty()) return;
    std::size_t next = 1;
    while (next < own.size() && a.Keys[static_cast<std::size_t>(own[next])].Frame < model->CurrentFrame) ++next;
    child.CurrentKey = own[next - 1];
    child.NextKey = next < own.size() ? own[next] : -1;
    if (valid(child.NextKey))
        ComputeKeyChanges(child, a.Keys[static_cast<std::size_t>(child.CurrentKey)],
                          a.Keys[static_cast<std::size_t>(child.NextKey)]);
    else
        std::fill(std::begin(child.Changes), std::end(child.Changes), 0.0f);
}

// Runs fn on every skin modifier of the model.
template <typename Fn>
void ForEachSkin(TModelRecord* model, Fn fn) {
    for (const auto& e : *model->Elements) {
        if (!e->Modifiers) continue;
        for (int i = 0; i < e->Modifiers->Count(); ++i)
            if (TVN_ModifierObject* m = e->Modifiers->Get(i); m->TypeId == kModifierSkin)
                fn(*static_cast<TSkinModifierObject*>(m));
    }
}

// A skin that has the child as a bone keeps its rest place in the model:
// the rest position moves into the deleted element's parent's space (a
// skin's bones rest unturned, at their rest positions).
void RehangSkinBones(TModelRecord* model, const TElementRecord& deleted, const TElementRecord& child) {
    ForEachSkin(model, [&](TSkinModifierObject& skin) {
        TVN3D_Bone* bone = skin.Bones.FindByElement(&child);
        if (!bone) return;
        const TVN3D_Bone* deletedBone = skin.Bones.FindByElement(&deleted);
        bone->RestPosition = VectorAdd(deletedBone ? deletedBone->RestPosition : deleted.Position, bone->RestPosition);
        for (int b = 0; b < skin.Bones.Count(); ++b) skin.Bones.Get(b)->MarkForRebuild();
    });
}

// The rest position of each bone of each skin, by skin and bone element.
struct TSkinRest {
    const TSkinModifierObject* Skin;
    const TElementRecord* Bone;
    TVector3 Rest;
};

std::vector<TSkinRest> SkinRests(TModelRecord* model) {
    std::vector<TSkinRest> rests;
    ForEachSkin(model, [&rests](TSkinModifierObject& skin) {
        for (int b = 0; b < skin.Bones.Count(); ++b)
            rests.push_back({&skin, skin.Bones.Get(b)->Element, skin.Bones.Get(b)->RestPosition});
    });
    return rests;
}

void RestoreSkinRests(TModelRecord* model, const std::vector<TSkinRest>& rests) {
    ForEachSkin(model, [&rests](TSkinModifierObject& skin) {
        for (const TSkinRest& r : rests)
            if (r.Skin == &skin)
                if (TVN3D_Bone* bone = skin.Bones.FindByElement(r.Bone)) bone->RestPosition = r.Rest;
    });
}

// The element's children take its place: in its parent's chain where it
// hung, or as top-level elements when it had no parent. Each keeps where
// it is drawn in the model, now and in every animation.
void RehangChildren(TModelRecord* model, TElementRecord* doomed) {
    std::vector<TElementRecord*> children;
    const std::size_t limit = static_cast<std::size_t>(model->Elements->Count());
    for (TElementRecord* c = doomed->FirstChild; c && c != doomed && children.size() < limit; c = c->NextSibling) {
        if (std::find(children.begin(), children.end(), c) != children.end()) break;
        children.push_back(c);
    }
    if (children.empty()) return;

    for (TElementRecord* child : children) {
        for (std::size_t ai = 0; ai < model->Animations.size(); ++ai) RekeyChild(model, ai, *doomed, *child);
        const TPlace now = PlaceInside(PlaceOf(*doomed), PlaceOf(*child), nullptr);
        RehangSkinBones(model, *doomed, *child);
        child->Position = now.Position;
        child->Rotation = now.Rotation;
        ResumeSegment(model, *doomed, *child);
    }

    TElementRecord* parent = doomed->HasParent ? doomed->Parent : nullptr;
    TElementRecord* after = doomed->NextSibling;
    if (parent) {
        // The link that named the element names its first child; the last
        // child goes on to the element's next sibling.
        TElementRecord* first = children.front();
        if (parent->FirstChild == doomed) {
            parent->FirstChild = first;
            parent->FirstChildId = first->ElementId;
        } else {
            for (TElementRecord* s = parent->FirstChild; s; s = s->NextSibling)
                if (s->NextSibling == doomed) {
                    s->NextSibling = first;
                    s->NextSiblingId = first->ElementId;
                    break;
                }
        }
        children.back()->NextSibling = after;
        children.back()->NextSiblingId = after ? after->ElementId : 0;
    }
    for (TElementRecord* child : children) {
        child->HasParent = parent ? 1 : 0;
        child->Parent = parent;
        child->ParentId = parent ? parent->ElementId : 0;
        if (!parent) {
            child->NextSibling = nullptr;
            child->NextSiblingId = 0;
        }
    }
    doomed->FirstChild = nullptr;
    doomed->FirstChildId = 0;
    doomed->NextSibling = nullptr;
    doomed->NextSiblingId = 0;
}

}  // namespace

void DeleteElement(TModelRecord* model, int index) {
    TElementRecord* doomed = model ? model->Elements->Get(index) : nullptr;
    if (!doomed) return;
    RehangChildren(model, doomed);
    // No modifier of another element may keep the element (skins hold their
    // bones by reference).
    for (const auto& e : *model->Elements) {
        if (e.get() == doomed || !e->Modifiers) continue;
        for (int i = 0; i < e->Modifiers->Count(); ++i) e->Modifiers->Get(i)->ElementDeleted(doomed);
    }
    for (const auto& e : *model->Elements) {
        if (e->Parent == doomed) e->Parent = nullptr;
        if (e->FirstChild == doomed) e->FirstChild = nullptr;
        if (e->NextSibling == doomed) e->NextSibling = nullptr;
    }
    std::unique_ptr<TElementRecord> record = model->Elements->Extract(index);
    record->Modifiers.reset();
    record.reset();
    // Fixing the links refreshes the modifiers as after loading, which makes
    // the current pose the skins' rest pose; the figure keeps its rest pose.
    const std::vector<TSkinRest> rests = SkinRests(model);
    FixElementLinks(model);
    RestoreSkinRests(model, rests);
}

namespace {

// Takes the element out of whatever link names it (a first-child or a
// next-sibling link anywhere in the model); that link takes the element's
// next sibling. Answers whether a link named it.
bool TakeOutOfChain(TModelRecord* model, TElementRecord* child) {
    for (const auto& e : *model->Elements) {
        if (e->FirstChild == child) {
            e->FirstChild = child->NextSibling;
            e->FirstChildId = child->NextSibling ? child->NextSibling->ElementId : 0;
        } else if (e->NextSibling == child) {
            e->NextSibling = child->NextSibling;
            e->NextSiblingId = child->NextSibling ? child->NextSibling->ElementId : 0;
        } else {
            continue;
        }
        child->NextSibling = nullptr;
        child->NextSiblingId = 0;
        return true;
    }
    return false;
}

bool IsBelow(TElementRecord* a, TElementRecord* b) {
    for (TElementRecord* d : CollectDescendants(b))
        if (d == a) return true;
    return false;
}

}  // namespace

bool LinkElement(TElementRecord* parent, TElementRecord* child) {
    if (!parent || !child || parent == child || !parent->Owner || parent->Owner != child->Owner) return false;
    // A parent below its child would close a loop.
    if (IsBelow(parent, child)) return false;
    TModelRecord* model = parent->Owner;

    // Where the child stands in the model now; it keeps that place under the
    // new parent even when it comes out of another parent's chain.
    const std::optional<TVector3> position = LinkedPosition(parent, child);
    if (!position) return false;
    TakeOutOfChain(model, child);
    child->NextSibling = nullptr;
    child->NextSiblingId = 0;
    if (!parent->FirstChild) {
        parent->FirstChild = child;
        parent->FirstChildId = child->ElementId;
    } else {
        TElementRecord* last = parent->FirstChild;
        std::size_t limit = static_cast<std::size_t>(model->Elements->Count());
        for (std::size_t i = 0; last->NextSibling && i < limit; ++i) last = last->NextSibling;
        last->NextSibling = child;
        last->NextSiblingId = child->ElementId;
    }
    child->HasParent = 1;
    child->Parent = parent;
    child->ParentId = parent->ElementId;
    child->Position = *position;
    ApplyModifiers(model, kModLinkChange);
    return true;
}

std::optional<TVector3> LinkedPosition(const TElementRecord* parent, const TElementRecord* child) {
    if (!parent || !child) return std::nullopt;
    const TPlannedVector position = GetElementPlace(child).At - GetElementPlace(parent).At;
    if (!FitsFloat(position)) return std::nullopt;
    return ClampToFloat(position);
}

void UnlinkElement(TElementRecord* parent, TElementRecord* child) {
    if (!parent || !child || !parent->Owner) return;
    if (parent->FirstChild == child) {
        parent->FirstChild = child->NextSibling;
        parent->FirstChildId = child->NextSibling ? child->NextSibling->ElementId : 0;
    } else {
        TElementRecord* link = parent->FirstChild;
        std::size_t limit = static_cast<std::size_t>(parent->Owner->Elements->Count());
        for (std::size_t i = 0; link && link->NextSibling != child && i < limit; ++i) link = link->NextSibling;
        if (!link || link->NextSibling != child) return;
        link->NextSibling = child->NextSibling;
        link->NextSiblingId = child->NextSibling ? child->NextSibling->ElementId : 0;
    }
    child->HasParent = 0;
    child->Parent = nullptr;
    child->NextSibling = nullptr;
    child->NextSiblingId = 0;
    ApplyModifiers(parent->Owner, kModLinkChange);
}

bool IsElementDescendant(const TModelRecord* model, int a, int b) {
    if (!model) return false;
    TElementRecord* ea = model->Elements->Get(a);
    TElementRecord* eb = model->Elements->Get(b);
    return ea && eb && IsBelow(ea, eb);
}

TPlace GetElementDrawnPlace(const TElementRecord* element) {
    std::vector<const TElementRecord*> chain;
    const std::size_t limit = element && element->Owner ? static_cast<std::size_t>(element->Owner->Elements->Count()) : 1;
    for (const TElementRecord* e = element; e && chain.size() < limit; e = e->Parent) chain.push_back(e);
    TPlace place;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) place = PlaceInside(place, PlaceOf(**it), nullptr);
    return place;
}

// ============================================================================
// BREAKING ELEMENTS
// ============================================================================

namespace {

// Makes piece look like the element it was broken off: texture and its
// place, flags, alpha and blend, position, turn, kind, visibility, lock,
// parent and the changes of the playing animation. lastChild is the
// parent's last child when known (the piece made before), and becomes the
// piece, so that many pieces are not each a walk along the chain.
void CopyElementLook(const TElementRecord& from, TElementRecord& to, TElementRecord*& lastChild) {
    to.Texture = from.Texture;
    to.TextureOffset = from.TextureOffset;
    to.TextureScale = from.TextureScale;
    to.Flags = from.Flags;
    to.AlphaFunc = from.AlphaFunc;
    to.AlphaRef = from.AlphaRef;
    to.BlendSrc = from.BlendSrc;
    to.BlendDst = from.BlendDst;
    to.Position = from.Position;
    to.Rotation = from.Rotation;
    to.Kind = from.Kind;
    to.Visible = from.Visible;
    to.Locked = from.Locked;
    std::copy(std::begin(from.Changes), std::end(from.Changes), to.Changes);
    to.HasParent = from.HasParent;
    to.ParentId = from.ParentId;
    TElementRecord* parent = from.Parent;
    if (!parent) return;
    // The last child of the same parent.
    to.Parent = parent;
    if (!parent->FirstChild) {
        parent->FirstChild = &to;
        parent->FirstChildId = to.ElementId;
        lastChild = &to;
        return;
    }
    TElementRecord* last = lastChild;
    if (!last) {
        last = parent->FirstChild;
        const std::size_t limit = parent->Owner ? static_cast<std::size_t>(parent->Owner->Elements->Count()) : 0;
        for (std::size_t i = 0; last->NextSibling && i < limit; ++i) last = last->NextSibling;
    }
    last->NextSibling = &to;
    last->NextSiblingId = to.ElementId;
    lastChild = &to;
}

// Gives every piece copies of the element's keys, in every animation. Keys
// stay sorted by frame, and the elements keep their current and next keys
// of the animation that plays; a piece takes the copies of the element's.
void CopyKeysToPieces(TModelRecord* model, const TElementRecord& element, std::span<TElementRecord* const> pieces) {
    for (std::size_t ai = 0; ai < model->Animations.size(); ++ai) {
        TAnimationRecord& a = model->Animations[ai];
        const std::size_t before = a.Keys.size();
        std::vector<std::size_t> own;
        for (std::size_t k = 0; k < before; ++k)
            if (a.Keys[k].ElementId == element.ElementId) own.push_back(k);
        if (own.empty()) continue;
        // The copy for piece p of own[j] goes to before + p * own.size() + j.
        for (TElementRecord* piece : pieces)
            for (std::size_t k : own) {
                TAnimationKey copy = a.Keys[k];
                copy.ElementId = piece->ElementId;
                a.Keys[static_cast<std::size_t>(AddAnimationKeySlot(a))] = copy;
            }
        // The element's segment by the places its keys had before sorting.
        const std::int32_t currentKey = element.CurrentKey, nextKey = element.NextKey;
        const std::vector<std::int32_t> placeOf = SortKeysKeepingSegments(model, ai);
        if (model->CurrentAnimation != static_cast<std::int32_t>(ai)) continue;

        // Where a key is among the element's own, -1 when it is not one.
        auto ownIndex = [&own](std::int32_t key) -> std::ptrdiff_t {
            const auto it = std::find(own.begin(), own.end(), static_cast<std::size_t>(key));
            return key < 0 || it == own.end() ? -1 : it - own.begin();
        };
        const std::ptrdiff_t current = ownIndex(currentKey), next = ownIndex(nextKey);
        auto copyOf = [&](std::size_t piece, std::ptrdiff_t j) -> std::int32_t {
            return j < 0 ? -1 : placeOf[before + piece * own.size() + static_cast<std::size_t>(j)];
        };
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            pieces[p]->CurrentKey = copyOf(p, current);
            pieces[p]->NextKey = copyOf(p, next);
        }
    }
}

// The members (vertices or faces) of each piece in their order: piece k
// holds Items[Start[k], Start[k + 1]).
struct TPieceMembers {
    TPieceMembers(const std::vector<int>& pieceOf, int pieceCount)
        : Start(static_cast<std::size_t>(pieceCount) + 1, 0), Items(pieceOf.size()) {
        for (int k : pieceOf) ++Start[static_cast<std::size_t>(k) + 1];
        std::partial_sum(Start.begin(), Start.end(), Start.begin());
        std::vector<std::size_t> next(Start.begin(), Start.end() - 1);
        for (std::size_t i = 0; i < pieceOf.size(); ++i) Items[next[static_cast<std::size_t>(pieceOf[i])]++] = i;
    }
    std::span<const std::size_t> Of(int k) const {
        const auto at = static_cast<std::size_t>(k);
        return std::span<const std::size_t>(Items).subspan(Start[at], Start[at + 1] - Start[at]);
    }

    std::vector<std::size_t> Start;
    std::vector<std::size_t> Items;
};

// Splits the element into its pieces; answers how many elements it added.
int BreakElement(TModelRecord* model, TElementRecord* element, float weldThreshold) {
    const std::vector<TVertexRecord>& front = element->Front();
    const std::size_t n = front.size();
    auto valid = [n](std::int32_t i) { return i >= 0 && static_cast<std::size_t>(i) < n; };
    TVertexSets sets(n);
    for (const TFaceRecord& f : element->Faces) {
        const std::int32_t* first = std::find_if(std::begin(f.Index), std::end(f.Index), valid);
        for (std::int32_t i : f.Index)
            if (valid(i)) sets.Join(static_cast<std::size_t>(*first), static_cast<std::size_t>(i));
    }
    JoinNearVertices(front, weldThreshold, sets);

    // Pieces in the order of their first faces. A face without a vertex and
    // the vertices of no piece stay with the first piece.
    std::vector<int> pieceOfSet(n, -1);
    std::vector<int> pieceOfFace(element->Faces.size(), 0);
    int pieceCount = 0;
    for (std::size_t f = 0; f < element->Faces.size(); ++f) {
        const TFaceRecord& face = element->Faces[f];
        const std::int32_t* first = std::find_if(std::begin(face.Index), std::end(face.Index), valid);
        if (first == std::end(face.Index)) continue;
        int& piece = pieceOfSet[sets.Find(static_cast<std::size_t>(*first))];
        if (piece < 0) piece = pieceCount++;
        pieceOfFace[f] = piece;
    }
    if (pieceCount <= 1) return 0;
    std::vector<int> pieceOfVertex(n);
    // A vertex's index within its piece.
    std::vector<std::int32_t> indexInPiece(n);
    std::vector<std::int32_t> counts(static_cast<std::size_t>(pieceCount), 0);
    for (std::size_t i = 0; i < n; ++i) {
        pieceOfVertex[i] = std::max(pieceOfSet[sets.Find(i)], 0);
        indexInPiece[i] = counts[static_cast<std::size_t>(pieceOfVertex[i])]++;
    }
    // Each piece is built from its own vertices and faces, not from a pass
    // over the whole element.
    const TPieceMembers vertexMembers(pieceOfVertex, pieceCount);
    const TPieceMembers faceMembers(pieceOfFace, pieceCount);
    // Vertex i's index in piece k, -1 for the vertices of other pieces, for
    // the modifiers to renumber by; set and cleared piece by piece.
    const bool hasModifiers = element->Modifiers->Count() > 0;
    std::vector<std::int32_t> to(hasModifiers ? n : 0, -1);
    auto renumber = [&](int k, auto&& apply) {
        if (!hasModifiers) return;
        for (std::size_t i : vertexMembers.Of(k)) to[i] = indexInPiece[i];
        apply(std::span<const std::int32_t>(to));
        for (std::size_t i : vertexMembers.Of(k)) to[i] = -1;
    };
    // Both buffers and the faces of piece k into target.
    auto fill = [&](int k, TElementRecord& target) {
        std::vector<TVertexRecord> buffers[2];
        for (int b = 0; b < 2; ++b) {
            buffers[b].reserve(vertexMembers.Of(k).size());
            for (std::size_t i : vertexMembers.Of(k))
                if (i < element->Buffers[b].size()) buffers[b].push_back(element->Buffers[b][i]);
        }
        std::vector<TFaceRecord> faces;
        faces.reserve(faceMembers.Of(k).size());
        for (std::size_t f : faceMembers.Of(k)) {
            TFaceRecord face = element->Faces[f];
            for (std::int32_t& i : face.Index) i = valid(i) ? indexInPiece[static_cast<std::size_t>(i)] : -1;
            faces.push_back(face);
        }
        target.Buffers[0] = std::move(buffers[0]);
        target.Buffers[1] = std::move(buffers[1]);
        target.VertexCapacity = target.VertexCount();
        target.Faces = std::move(faces);
        target.FaceCapacity = target.FaceCount();
    };

    // The other pieces first, while the element still has every vertex its
    // modifiers name. The links are fixed as the first piece comes (as
    // NewElement does); the later ones only join the parent's chain.
    std::vector<TElementRecord*> pieces;
    TElementRecord* lastChild = nullptr;
    for (int k = 1; k < pieceCount; ++k) {
        TElementRecord* piece = AppendMeshElement(model);
        if (k == 1) FixElementLinks(model);
        CopyElementLook(*element, *piece, lastChild);
        fill(k, *piece);
        piece->BufferSelect.store(element->BufferSelect.load(std::memory_order_relaxed), std::memory_order_release);
        renumber(k, [&](std::span<const std::int32_t> newIndex) {
            for (int i = 0; i < element->Modifiers->Count(); ++i)
                if (TVN_ModifierObject* copy = element->Modifiers->Get(i)->CopyTo(piece)) copy->RenumberVertices(newIndex);
        });
        pieces.push_back(piece);
    }
    // The element itself keeps the first piece, its id, children and keys.
    TElementRecord kept;
    fill(0, kept);
    element->Buffers[0] = std::move(kept.Buffers[0]);
    element->Buffers[1] = std::move(kept.Buffers[1]);
    element->VertexCapacity = kept.VertexCapacity;
    element->Faces = std::move(kept.Faces);
    element->FaceCapacity = kept.FaceCapacity;
    renumber(0, [&](std::span<const std::int32_t> newIndex) {
        for (int i = 0; i < element->Modifiers->Count(); ++i) element->Modifiers->Get(i)->RenumberVertices(newIndex);
    });
    CopyKeysToPieces(model, *element, pieces);

    // Every piece is named after the element, with a number.
    std::u16string base = GetElementName(element);
    if (base.empty()) base = u"Element";
    std::vector<TElementRecord*> named{element};
    named.insert(named.end(), pieces.begin(), pieces.end());
    SetUniqueElementNames(model, base, named);
    return static_cast<int>(pieces.size());
}

}  // namespace

int BreakElements(TModelRecord* model, std::span<const int> elementIndices, float weldThreshold) {
    if (!model) return 0;
    // Each listed id breaks the first element of that id. Pieces go to the
    // end of the list and nothing is removed, so that element is the same
    // before and after the others break.
    std::unordered_map<std::int32_t, TElementRecord*> firstOfId;
    for (const auto& e : *model->Elements)
        if (e->ElementId != 0) firstOfId.emplace(e->ElementId, e.get());
    std::vector<TElementRecord*> listed;
    std::unordered_set<std::int32_t> ids;
    for (int index : elementIndices)
        if (TElementRecord* e = model->Elements->Get(index); e && ids.insert(e->ElementId).second)
            if (const auto it = firstOfId.find(e->ElementId); it != firstOfId.end()) listed.push_back(it->second);
    int made = 0;
    for (TElementRecord* e : listed)
        if (e->Modifiers) made += BreakElement(model, e, weldThreshold);
    if (made > 0) {
        FixElementLinks(model);
        ComputeModelBounds(model);
        MarkGeometryChanged(model);
    }
    return made;
}

// ============================================================================
// NAMES AND STRINGS
// ============================================================================

std::int32_t AddModelString(TModelRecord* model, const std::u16string& text) {
    if (!model) return 0;
    if (static_cast<std::int32_t>(model->Strings.size()) >= model->StringCapacity) model->StringCapacity += kTableGrowth;
    TStringEntry entry;
    entry.Id = ++model->LastStringId;
    entry.ByteLength = static_cast<std::int32_t>(2 * text.size() + 2);
    entry.Text = text;
    model->Strings.push_back(std::move(entry));
    return model->LastStringId;
}

void SetElementName(TElementRecord* element, const std::u16string& name) {
    if (!element || !element->Owner) return;
    element->NameId = AddModelString(element->Owner, name);
}

namespace {

// What an element shows in the names text: its name, or "Element " and its
// list index when it has none.
std::u16string ShownName(const TElementRecord& e, std::u16string name) {
    if (name.empty()) name = u"Element " + platform::Cp1252ToUtf16(std::to_string(e.ListIndex));
    return name;
}

// The number of a made name: at least two digits.
std::u16string NameNumber(std::int32_t n) {
    std::string digits = std::to_string(n);
    if (digits.size() < 2) digits = "0" + digits;
    return platform::Cp1252ToUtf16(digits);
}

// The numbers n for which base + NameNumber(n) occurs in a text, found in
// one pass over it (a Knuth-Morris-Pratt search for the base, then the
// digits after each place it occurs). Base and text come lower-cased.
class TNumberedNames {
public:
    explicit TNumberedNames(std::u16string base) : base_(std::move(base)), border_(base_.size(), 0) {
        // border_[i]: the length of the longest proper prefix of
        // base_[0, i] that also ends it.
        for (std::size_t i = 1, k = 0; i < base_.size(); ++i) {
            while (k > 0 && base_[i] != base_[k]) k = border_[k - 1];
            if (base_[i] == base_[k]) ++k;
            border_[i] = k;
        }
    }

    // Every such n, once for each place it occurs; numbers past the int32
    // range are never handed out and not given.
    std::vector<std::int32_t> In(std::u16string_view text) const {
        std::vector<std::int32_t> out;
        if (base_.empty()) {
            for (std::size_t at = 0; at <= text.size(); ++at) NumbersAt(text, at, out);
            return out;
        }
        for (std::size_t i = 0, k = 0; i < text.size(); ++i) {
            while (k > 0 && text[i] != base_[k]) k = border_[k - 1];
            if (text[i] == base_[k]) ++k;
            if (k < base_.size()) continue;
            NumbersAt(text, i + 1, out);
            k = border_[k - 1];
        }
        return out;
    }

private:
    // The numbers whose digits start the text at `at`: "05" is 5 (and "050"
    // no other number), "123" is 12 and 123.
    static void NumbersAt(std::u16string_view text, std::size_t at, std::vector<std::int32_t>& out) {
        auto digit = [text](std::size_t i) { return i < text.size() && text[i] >= u'0' && text[i] <= u'9'; };
        if (!digit(at) || !digit(at + 1)) return;
        if (text[at] == u'0') {
            if (text[at + 1] != u'0') out.push_back(text[at + 1] - u'0');
            return;
        }
        std::int64_t n = text[at] - u'0';
        for (std::size_t i = at + 1; digit(i); ++i) {
            n = n * 10 + (text[i] - u'0');
            if (n > std::numeric_limits<std::int32_t>::max()) return;
            out.push_back(static_cast<std::int32_t>(n));
        }
    }

    std::u16string base_;
    std::vector<std::size_t> border_;
};

}  // namespace

std::u16string GetElementNamesText(const TModelRecord* model) {
    std::u16string text;
    if (!model) return text;
    for (const auto& e : *model->Elements) {
        if (e->ListIndex > 0) text += u"\r\n";
        text += ShownName(*e, GetElementName(e.get()));
    }
    return text;
}

std::u16string MakeUniqueElementName(const TModelRecord* model, const std::u16string& base) {
    const std::u16string names = platform::LowerAscii(GetElementNamesText(model));
    const std::u16string lowerBase = platform::LowerAscii(base);
    for (std::int32_t n = 1;; ++n) {
        std::u16string number = NameNumber(n);
        if (names.find(lowerBase + number) == std::u16string::npos) return base + number;
    }
}

void SetUniqueElementNames(TModelRecord* model, const std::u16string& base, std::span<TElementRecord* const> elements) {
    if (!model) return;
    auto inModel = [model](const TElementRecord* e) { return e && model->Elements->Get(e->ListIndex) == e; };
    const std::u16string lowerBase = platform::LowerAscii(base);
    // A base with a line break could occur across two names: one at a time.
    if (lowerBase.find_first_of(u"\r\n") != std::u16string::npos) {
        for (TElementRecord* e : elements)
            if (inModel(e)) SetElementName(e, MakeUniqueElementName(model, base));
        return;
    }
    // Without one, a made name occurs in the names text only inside one
    // name, so each name counts for itself: how many names each number is
    // taken by, and what each element takes with the text it shows, given
    // back when it is named.
    std::unordered_map<std::int32_t, const TStringEntry*> strings;
    for (const TStringEntry& s : model->Strings) strings.emplace(s.Id, &s);
    auto nameOf = [&strings](const TElementRecord& e) {
        const auto it = strings.find(e.NameId);
        return it == strings.end() || it->second->ByteLength == 0 ? std::u16string() : it->second->Text;
    };
    const TNumberedNames numbered(lowerBase);
    auto numbersIn = [&numbered](const std::u16string& name) { return numbered.In(platform::LowerAscii(name)); };
    std::unordered_map<std::int32_t, std::int32_t> taken;
    // By list index: the numbers each element's present text takes.
    std::vector<std::vector<std::int32_t>> takenBy(static_cast<std::size_t>(model->Elements->Count()));
    for (const auto& e : *model->Elements) {
        std::vector<std::int32_t>& numbers = takenBy[static_cast<std::size_t>(e->ListIndex)];
        numbers = numbersIn(ShownName(*e, nameOf(*e)));
        for (std::int32_t n : numbers) ++taken[n];
    }

    // The least free number: `next` walks up the numbers, and one below it
    // that comes free again (its names renamed) waits in `freed`.
    auto isTaken = [&taken](std::int32_t n) {
        const auto it = taken.find(n);
        return it != taken.end() && it->second > 0;
    };
    std::int32_t next = 1;
    std::priority_queue<std::int32_t, std::vector<std::int32_t>, std::greater<>> freed;
    for (TElementRecord* e : elements) {
        if (!inModel(e)) continue;
        while (isTaken(next)) ++next;
        while (!freed.empty() && isTaken(freed.top())) freed.pop();
        const std::u16string name = base + NameNumber(freed.empty() ? next : freed.top());
        SetElementName(e, name);
        std::vector<std::int32_t>& numbers = takenBy[static_cast<std::size_t>(e->ListIndex)];
        for (std::int32_t n : numbers)
            if (--taken[n] == 0 && n < next) freed.push(n);
        numbers = numbersIn(name);
        for (std::int32_t n : numbers) ++taken[n];
    }
}

void CountStringUses(TModelRecord* model) {
    if (!model) return;
    for (TStringEntry& s : model->Strings) s.UseCount = 0;
    auto countFirst = [model](std::int32_t id) {
        for (TStringEntry& s : model->Strings)
            if (s.Id == id) {
                ++s.UseCount;
                return;
            }
    };
    for (const auto& e : *model->Elements) countFirst(e->NameId);
    for (const TAnimationRecord& a : model->Animations) countFirst(a.NameId);
    countFirst(model->PropertyStringId);
    for (TStringEntry& s : model->Strings)
        for (const auto& e : *model->Elements)
            if (e->SecondNameId == s.Id) ++s.UseCount;
}

int FindTextureIndexByName(const std::u16string& name) {
    TBaseTextureTable* table = CurrentTextureTable;
    if (!table) return -1;
    auto lock = table->Lock();
    for (int i = 0; i < table->Count(); ++i)
        if (platform::SameTextAscii(table->Get(i)->Name, name)) return i;
    return -1;
}

// ============================================================================
// ANIMATIONS
// ============================================================================

int AddAnimationKeySlot(TAnimationRecord& animation) {
    if (static_cast<std::int32_t>(animation.Keys.size()) >= animation.KeyCapacity) animation.KeyCapacity += kTableGrowth;
    animation.Keys.emplace_back();
    return static_cast<int>(animation.Keys.size()) - 1;
}

int NewAnimation(TModelRecord* model, const std::string& name) {
    if (!model) return -1;
    if (static_cast<std::int32_t>(model->Animations.size()) >= model->AnimationCapacity)
        model->AnimationCapacity += kTableGrowth;
    TAnimationRecord a;
    a.Id = ++model->LastAnimationId;
    a.Length = 30;
    a.NameId = AddModelString(model, platform::Cp1252ToUtf16(name));
    model->Animations.push_back(std::move(a));
    int index = static_cast<int>(model->Animations.size()) - 1;
    for (int i = 0; i < model->Elements->Count(); ++i) SetAnimationKey(model, index, 0, i);
    return index;
}

void SetAnimationKey(TModelRecord* model, int animation, std::int32_t frame, int elementIndex) {
    if (!model || animation < 0 || static_cast<std::size_t>(animation) >= model->Animations.size()) return;
    TElementRecord* e = model->Elements->Get(elementIndex);
    if (!e) return;
    TAnimationRecord& a = model->Animations[static_cast<std::size_t>(animation)];
    int slot = -1;
    for (std::size_t k = 0; k < a.Keys.size() && slot < 0; ++k)
        if (a.Keys[k].ElementId == e->ElementId && a.Keys[k].Frame == frame) slot = static_cast<int>(k);
    if (slot < 0) slot = AddAnimationKeySlot(a);
    TAnimationKey& key = a.Keys[static_cast<std::size_t>(slot)];
    key.Frame = frame;
    key.Kind = kKeyElementTransform;
    key.ElementId = e->ElementId;
    key.Translation = e->Position;
    key.Rotation = e->Rotation;
    SortAnimationKeys(model, animation);
}

void SortAnimationKeys(TModelRecord* model, int animation) {
    if (!model || animation < 0 || static_cast<std::size_t>(animation) >= model->Animations.size()) return;
    std::vector<TAnimationKey>& keys = model->Animations[static_cast<std::size_t>(animation)].Keys;
    std::stable_sort(keys.begin(), keys.end(),
                     [](const TAnimationKey& a, const TAnimationKey& b) { return a.Frame < b.Frame; });
}

void SortRecordsByKey(std::span<std::uint8_t> records, std::int32_t count) {
    if (count <= 1) return;
    std::size_t n = std::min(static_cast<std::size_t>(count), records.size() / kSortRecordSize);
    auto key = [&records](std::size_t i) {
        const std::uint8_t* r = records.data() + i * kSortRecordSize;
        return static_cast<std::uint16_t>(r[4] | (r[5] << 8));
    };
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&key](std::size_t a, std::size_t b) { return key(a) < key(b); });
    std::vector<std::uint8_t> sorted(n * kSortRecordSize);
    for (std::size_t i = 0; i < n; ++i)
        std::memcpy(sorted.data() + i * kSortRecordSize, records.data() + order[i] * kSortRecordSize, kSortRecordSize);
    std::memcpy(records.data(), sorted.data(), sorted.size());
}

}  // namespace vn3d
