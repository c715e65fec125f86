// Model editing operations.
//
// Sections (grep the banners):
//   GEOMETRY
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
#include <unordered_map>

#include "engine/model_range.h"
#include "engine/modifiers.h"
#include "engine/textures.h"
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

TElementRecord* NewElement(TModelRecord* model, std::span<const TVertexRecord> triangleVertices) {
    if (!model) return nullptr;
    auto made = std::make_unique<TElementRecord>();
    TElementRecord* e = made.get();
    model->Elements->Add(std::move(made));
    e->Modifiers = ModifierListFactory(model);
    e->TextureScale = {1, 1, 1};
    e->ElementId = ++model->LastElementId;
    e->Kind = ekMesh;
    e->Visible = 1;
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

namespace {

// A scale of the whole model per axis (a negative factor mirrors along its
// axis): what it makes of vectors, normals and turns.
struct TAxisScale {
    TVector3 f;

    TVector3 Vector(const TVector3& v) const { return {v.x * f.x, v.y * f.y, v.z * f.z}; }
    TPlannedVector Planned(const TVector3& v) const { return vn3d::Planned(v) * vn3d::Planned(f); }
    // An odd number of negative factors turns the figure inside out.
    bool Mirrors() const { return ((f.x < 0) != (f.y < 0)) != (f.z < 0); }
    // Normals go by the inverse transpose: the cofactors, turned outward
    // again by the sign of the determinant, then made unit length. A scale
    // by the same size on every axis only turns their signs.
    TVector3 Normal(const TVector3& n) const {
        const double sign = Mirrors() ? -1.0 : 1.0;
        const double cx = sign * f.y * f.z, cy = sign * f.x * f.z, cz = sign * f.x * f.y;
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
    TVector3 Turn(const TVector3& r) const {
        const float sign = Mirrors() ? -1.0f : 1.0f;
        return {f.x < 0 ? -sign * r.x : sign * r.x, f.y < 0 ? -sign * r.y : sign * r.y,
                f.z < 0 ? -sign * r.z : sign * r.z};
    }
};

bool ScaleFits(const TModelRecord& model, const TAxisScale& s) {
    TPlannedPlaces plan;
    plan.Position = [&s](const TElementRecord& e) { return s.Planned(e.Position); };
    plan.Vertex = [&s](const TElementRecord&, const TVector3& v) { return s.Planned(v); };
    if (!PlacesStayFinite(&model, plan)) return false;
    for (const auto& e : *model.Elements) {
        if (!FitsFloat(s.Planned({e->Changes[0], e->Changes[1], e->Changes[2]}))) return false;
        if (e->Modifiers)
            for (int i = 0; i < e->Modifiers->Count(); ++i)
                if (!e->Modifiers->Get(i)->ScaleFits(s.f)) return false;
    }
    for (const TAnimationRecord& a : model.Animations)
        for (const TAnimationKey& k : a.Keys)
            if (!FitsFloat(s.Planned(k.Translation))) return false;
    return true;
}

}  // namespace

bool ScaleModel(TModelRecord* model, float sx, float sy, float sz) {
    if (!model) return false;
    const TAxisScale s{{sx, sy, sz}};
    if (!ScaleFits(*model, s)) return false;
    for (const auto& e : *model->Elements) {
        e->Position = s.Vector(e->Position);
        e->Rotation = s.Turn(e->Rotation);
        const TVector3 moving = s.Vector({e->Changes[0], e->Changes[1], e->Changes[2]});
        const TVector3 turning = s.Turn({e->Changes[3], e->Changes[4], e->Changes[5]});
        const float changes[6] = {moving.x, moving.y, moving.z, turning.x, turning.y, turning.z};
        std::copy(std::begin(changes), std::end(changes), e->Changes);
        // Both buffers, drawn positions too: a skinned mesh keeps its pose,
        // which is the scaled one since its bones scale alike.
        for (std::vector<TVertexRecord>& buffer : e->Buffers)
            for (TVertexRecord& v : buffer) {
                v.Position = s.Vector(v.Position);
                v.BasePosition = s.Vector(v.BasePosition);
                v.Normal = s.Normal(v.Normal);
            }
        // A mirror keeps faces facing out by turning their winding.
        if (s.Mirrors())
            for (TFaceRecord& f : e->Faces) std::swap(f.Index[1], f.Index[2]);
        if (e->Modifiers)
            for (int i = 0; i < e->Modifiers->Count(); ++i) e->Modifiers->Get(i)->ModelScaled(s.f);
    }
    for (TAnimationRecord& a : model->Animations)
        for (TAnimationKey& k : a.Keys) {
            k.Translation = s.Vector(k.Translation);
            k.Rotation = s.Turn(k.Rotation);
        }
    ComputeModelBounds(model);
    MarkGeometryChanged(model);
    return true;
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
// STRUCTURE
// ============================================================================

void DeleteElement(TModelRecord* model, int index) {
    TElementRecord* doomed = model ? model->Elements->Get(index) : nullptr;
    if (!doomed) return;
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
    FixElementLinks(model);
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

// ============================================================================
// BREAKING ELEMENTS
// ============================================================================

namespace {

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

bool IsFinite(const TVector3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

double Distance(const TVector3& a, const TVector3& b) {
    const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y,
                 dz = static_cast<double>(a.z) - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Joins the vertices whose base positions lie at most threshold apart;
// coincident ones join whatever the threshold. Each vertex is compared with
// those in its own and the neighbouring cells of a grid whose cells are at
// least as wide as the threshold (wider where the threshold is tiny beside
// the coordinates, so that cell numbers stay small).
void JoinNearVertices(const std::vector<TVertexRecord>& vertices, float weldThreshold, TVertexSets& sets) {
    const double threshold = weldThreshold > 0 ? weldThreshold : 0.0;
    double reach = 0;
    for (const TVertexRecord& v : vertices)
        if (IsFinite(v.BasePosition))
            reach = std::max({reach, std::fabs(static_cast<double>(v.BasePosition.x)),
                              std::fabs(static_cast<double>(v.BasePosition.y)),
                              std::fabs(static_cast<double>(v.BasePosition.z))});
    const double cell = std::max({threshold, std::ldexp(reach, -40), static_cast<double>(std::numeric_limits<float>::min())});
    using Cell = std::array<std::int64_t, 3>;
    struct CellHash {
        std::size_t operator()(const Cell& c) const {
            std::uint64_t h = static_cast<std::uint64_t>(c[0]);
            h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(c[1]);
            h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(c[2]);
            return static_cast<std::size_t>(h ^ (h >> 29));
        }
    };
    std::unordered_map<Cell, std::vector<std::size_t>, CellHash> grid;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const TVector3& p = vertices[i].BasePosition;
        // A position that is no finite number joins nothing.
        if (!IsFinite(p)) continue;
        const Cell c{static_cast<std::int64_t>(std::floor(p.x / cell)), static_cast<std::int64_t>(std::floor(p.y / cell)),
                     static_cast<std::int64_t>(std::floor(p.z / cell))};
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy)
                for (std::int64_t dz = -1; dz <= 1; ++dz) {
                    const auto it = grid.find({c[0] + dx, c[1] + dy, c[2] + dz});
                    if (it == grid.end()) continue;
                    for (std::size_t j : it->second)
                        if (Distance(p, vertices[j].BasePosition) <= threshold) sets.Join(i, j);
                }
        grid[c].push_back(i);
    }
}

// Makes piece look like the element it was broken off: texture and its
// place, flags, alpha and blend, position, turn, kind, visibility, lock,
// parent and the changes of the playing animation.
void CopyElementLook(const TElementRecord& from, TElementRecord& to) {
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
        return;
    }
    TElementRecord* last = parent->FirstChild;
    const std::size_t limit = parent->Owner ? static_cast<std::size_t>(parent->Owner->Elements->Count()) : 0;
    for (std::size_t i = 0; last->NextSibling && i < limit; ++i) last = last->NextSibling;
    last->NextSibling = &to;
    last->NextSiblingId = to.ElementId;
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
        if (model->CurrentAnimation != static_cast<std::int32_t>(ai)) continue;

        auto copyOf = [&](std::size_t piece, std::int32_t key) -> std::int32_t {
            const auto it = std::find(own.begin(), own.end(), static_cast<std::size_t>(key));
            if (key < 0 || it == own.end()) return -1;
            return placeOf[before + piece * own.size() + static_cast<std::size_t>(it - own.begin())];
        };
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            pieces[p]->CurrentKey = copyOf(p, element.CurrentKey);
            pieces[p]->NextKey = copyOf(p, element.NextKey);
        }
        auto moved = [&](std::int32_t key) {
            return key >= 0 && static_cast<std::size_t>(key) < before ? placeOf[static_cast<std::size_t>(key)] : key;
        };
        for (const auto& e : *model->Elements) {
            if (std::find(pieces.begin(), pieces.end(), e.get()) != pieces.end()) continue;
            e->CurrentKey = moved(e->CurrentKey);
            e->NextKey = moved(e->NextKey);
        }
    }
}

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
    // Vertex i's index in piece k, -1 for the vertices of other pieces.
    auto numbering = [&](int k) {
        std::vector<std::int32_t> to(n, -1);
        for (std::size_t i = 0; i < n; ++i)
            if (pieceOfVertex[i] == k) to[i] = indexInPiece[i];
        return to;
    };
    // Both buffers and the faces of piece k into target.
    auto fill = [&](int k, TElementRecord& target) {
        std::vector<TVertexRecord> buffers[2];
        for (int b = 0; b < 2; ++b)
            for (std::size_t i = 0; i < n && i < element->Buffers[b].size(); ++i)
                if (pieceOfVertex[i] == k) buffers[b].push_back(element->Buffers[b][i]);
        std::vector<TFaceRecord> faces;
        for (std::size_t f = 0; f < element->Faces.size(); ++f) {
            if (pieceOfFace[f] != k) continue;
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
    // modifiers name.
    std::vector<TElementRecord*> pieces;
    for (int k = 1; k < pieceCount; ++k) {
        TElementRecord* piece = NewElement(model, {});
        CopyElementLook(*element, *piece);
        fill(k, *piece);
        piece->BufferSelect.store(element->BufferSelect.load(std::memory_order_relaxed), std::memory_order_release);
        const std::vector<std::int32_t> to = numbering(k);
        for (int i = 0; i < element->Modifiers->Count(); ++i)
            if (TVN_ModifierObject* copy = element->Modifiers->Get(i)->CopyTo(piece)) copy->RenumberVertices(to);
        pieces.push_back(piece);
    }
    // The element itself keeps the first piece, its id, children and keys.
    const std::vector<std::int32_t> to = numbering(0);
    TElementRecord kept;
    fill(0, kept);
    element->Buffers[0] = std::move(kept.Buffers[0]);
    element->Buffers[1] = std::move(kept.Buffers[1]);
    element->VertexCapacity = kept.VertexCapacity;
    element->Faces = std::move(kept.Faces);
    element->FaceCapacity = kept.FaceCapacity;
    for (int i = 0; i < element->Modifiers->Count(); ++i) element->Modifiers->Get(i)->RenumberVertices(to);
    CopyKeysToPieces(model, *element, pieces);

    // Every piece is named after the element, with a number.
    std::u16string base = GetElementName(element);
    if (base.empty()) base = u"Element";
    SetElementName(element, MakeUniqueElementName(model, base));
    for (TElementRecord* piece : pieces) SetElementName(piece, MakeUniqueElementName(model, base));
    return static_cast<int>(pieces.size());
}

}  // namespace

int BreakElements(TModelRecord* model, std::span<const int> elementIndices, float weldThreshold) {
    if (!model) return 0;
    // Elements are added while breaking: look them up by id.
    std::vector<std::int32_t> ids;
    for (int index : elementIndices)
        if (TElementRecord* e = model->Elements->Get(index))
            if (std::find(ids.begin(), ids.end(), e->ElementId) == ids.end()) ids.push_back(e->ElementId);
    int made = 0;
    for (std::int32_t id : ids)
        if (TElementRecord* e = FindElementById(model, id); e && e->Modifiers) made += BreakElement(model, e, weldThreshold);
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

std::u16string GetElementNamesText(const TModelRecord* model) {
    std::u16string text;
    if (!model) return text;
    for (const auto& e : *model->Elements) {
        if (e->ListIndex > 0) text += u"\r\n";
        std::u16string name = GetElementName(e.get());
        if (name.empty()) name = u"Element " + platform::Cp1252ToUtf16(std::to_string(e->ListIndex));
        text += name;
    }
    return text;
}

std::u16string MakeUniqueElementName(const TModelRecord* model, const std::u16string& base) {
    const std::u16string names = platform::LowerAscii(GetElementNamesText(model));
    const std::u16string lowerBase = platform::LowerAscii(base);
    for (std::int32_t n = 1;; ++n) {
        std::string digits = std::to_string(n);
        if (digits.size() < 2) digits = "0" + digits;
        std::u16string number = platform::Cp1252ToUtf16(digits);
        if (names.find(lowerBase + number) == std::u16string::npos) return base + number;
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
