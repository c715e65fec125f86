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
#include <numeric>
#include <unordered_map>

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

void ScaleModel(TModelRecord* model, float sx, float sy, float sz) {
    if (!model) return;
    for (const auto& e : *model->Elements) {
        e->Position = {e->Position.x * sx, e->Position.y * sy, e->Position.z * sz};
        ScaleElementVertices(e.get(), sx, sy, sz);
    }
    ComputeModelBounds(model);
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

void BreakElements(TModelRecord* model, std::span<const int> elementIndices, float) {
    if (!model) return;
    // Indices shift while deleting: look the elements up by id.
    std::vector<std::int32_t> ids;
    for (int index : elementIndices)
        if (TElementRecord* e = model->Elements->Get(index)) ids.push_back(e->ElementId);
    for (std::int32_t id : ids) {
        int index = IndexOfElementId(model, id);
        if (index >= 0) DeleteElement(model, index);
    }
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
    const TVector3 modelPosition = GetElementModelPosition(child);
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
    child->Position = SubtractVectors(modelPosition, GetElementModelPosition(parent));
    ApplyModifiers(model, kModLinkChange);
    return true;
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
