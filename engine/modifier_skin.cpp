/*
 * Deforms an element's vertices by the positions and rotations of other elements that act as
 * bones. Each bone holds influences, the vertices assigned to it; from these a second list is
 * derived, the vertices the bone moves, which are the influences of the bones below it. Changes to
 * bones or influences only mark the derived lists, and the next deforming Apply rebuilds them
 * before it writes the back buffer. A load or link change instead completes the bone chains and
 * takes the current pose as rest pose. The rest stores, copies, edits and renumbers this state.
 */
#include "engine/modifier_skin.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_set>

#include "engine/figure_edit.h"
#include "engine/model_range.h"

namespace vn3d {

// Both stay null until something installs them. SelectBone copies the envelope drawer into the
// element, so a drawer installed later reaches a bone only when it is selected again.
TSkinOverlayProc SkinOverlayDrawer = nullptr;
TAfterDrawProc BoneEnvelopeDrawer = nullptr;

namespace {

constexpr std::int32_t kInfluenceGrowth = 1000;
// Thirteen four-byte values per bone: element index, two radii, a reserved word, three rest
// coordinates, count, capacity and four words the reader skips. An influence is an index and a
// weight. WriteState, ReadState and DataSize must agree on both sizes.
constexpr std::size_t kBoneStateSize = 52;
constexpr std::size_t kInfluenceStateSize = 8;

float Distance(const TVector3& a, const TVector3& b) { return VectorLength(SubtractVectors(a, b)); }

float Component(const TVector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// m x v in double.
TPlannedVector Turned(const TMatrix3& m, const TPlannedVector& v) {
    // The nine values are stored row by row, so each result component takes three consecutive
    // entries.
    const auto& a = m.m;
    return {a[0] * v.x + a[1] * v.y + a[2] * v.z, a[3] * v.x + a[4] * v.y + a[5] * v.z,
            a[6] * v.x + a[7] * v.y + a[8] * v.z};
}

TMatrix3 ElementRotation(const TElementRecord& e) {
    // Rotation holds degrees; the conversion is done in double and narrowed to float only for the
    // matrix builders.
    constexpr double toRadians = std::numbers::pi / 180.0;
    TMatrix3 rz = RotationZ(static_cast<float>(e.Rotation.z * toRadians));
    TMatrix3 ry = RotationY(static_cast<float>(e.Rotation.y * toRadians));
    TMatrix3 rx = RotationX(static_cast<float>(e.Rotation.x * toRadians));
    return MultiplyMatrix3(MultiplyMatrix3(rz, ry), rx);
}

}  // namespace

// ----------------------------------------------------------------------------
// TVN3D_Bone
// ----------------------------------------------------------------------------

TVN3D_Bone::TVN3D_Bone(TElementRecord* boneElement) : Element(boneElement) {
    if (!boneElement) return;
    RestPosition = boneElement->Position;
    // Both radii start at a tenth of the bone's distance from its parent's origin, but at least
    // 0.015. A position of length 2 gives 0.2; one of length 0.1 would give 0.01 and gets 0.015.
    float r = std::max(0.1f * VectorLength(boneElement->Position), 0.015f);
    Radius1 = r;
    Radius2 = r;
}

void TVN3D_Bone::AddInfluence(std::int32_t vertexIndex, float weight) {
    // The capacity is only a number kept beside the vector, which manages its own storage.
    // Starting from 0, the first influence raises it to 1000 and the 1001st to 2000.
    if (static_cast<std::int32_t>(Influences.size()) >= InfluenceCapacity) InfluenceCapacity += kInfluenceGrowth;
    Influences.push_back({vertexIndex, weight});
}

// Replaces the influences with the vertices inside the bone's envelope, each at weight 1. The
// envelope is a tube from the parent's origin to the bone's origin, with a ball of Radius1 at the
// parent's end and one of Radius2 at the bone's end; the tube takes the larger radius. Without a
// parent both ends coincide.
void TVN3D_Bone::CollectVertices() {
    TSkinModifierObject* skin = OwnerList ? OwnerList->Owner : nullptr;
    if (!Element || !skin || !skin->Element) return;
    const TVector3 a = GetElementOrigin(Element);
    const TVector3 p = Element->Parent ? GetElementOrigin(Element->Parent) : Element->Position;
    const float r = std::max(Radius1, Radius2);
    const TVector3 d = SubtractVectors(a, p);
    const float dx = std::fabs(d.x), dy = std::fabs(d.y), dz = std::fabs(d.z);
    // Picks the axis along which the segment is longest; its range then limits the line test to
    // the stretch between the two origins. A difference of (3, 1, 2) gives x, (2, 2, 1) also x,
    // and three equal lengths give z.
    const int axis = (dx >= dy && dx > dz) ? 0 : (dy > dx && dy > dz) ? 1 : 2;
    const float lo = std::min(Component(p, axis), Component(a, axis));
    const float hi = std::max(Component(p, axis), Component(a, axis));
    const TVector3 origin = GetElementOrigin(skin->Element);

    Influences.clear();
    const std::vector<TVertexRecord>& front = skin->Element->Front();
    for (std::size_t i = 0; i < front.size(); ++i) {
        // Base positions are tested, so the present deformation does not change which vertices are
        // found. Only the skin element's translation is added, not its rotation.
        TVector3 q = VectorAdd(origin, front[i].BasePosition);
        float c = Component(q, axis);
        bool alongSegment = c >= lo && c <= hi && DistanceToLine(q, a, p) <= r;
        if (alongSegment || Distance(q, a) < Radius2 || Distance(q, p) < Radius1)
            AddInfluence(static_cast<std::int32_t>(i), 1.0f);
    }
}

// ----------------------------------------------------------------------------
// TBoneList
// ----------------------------------------------------------------------------

TVN3D_Bone* TBoneList::Add(std::unique_ptr<TVN3D_Bone> bone) {
    // The back pointer is how a bone reaches its skin in CollectVertices. The list owns bones
    // through pointers, so the returned address stays valid while the list grows.
    bone->OwnerList = this;
    items_.push_back(std::move(bone));
    return items_.back().get();
}

TVN3D_Bone* TBoneList::FindByElement(const TElementRecord* element) const {
    for (const auto& b : items_)
        if (b->Element == element) return b.get();
    return nullptr;
}

TVN3D_Bone* TBoneList::Get(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return items_[static_cast<std::size_t>(index)].get();
}

int TBoneList::IndexOf(const TVN3D_Bone* bone) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<std::size_t>(i)].get() == bone) return i;
    return -1;
}

void TBoneList::Delete(int index) {
    // This destroys the bone without looking at ShownBone; the callers deselect a shown bone
    // first, or the skin would keep a dangling pointer.
    if (index < 0 || index >= Count()) return;
    items_.erase(items_.begin() + index);
}

// ----------------------------------------------------------------------------
// TSkinModifierObject
// ----------------------------------------------------------------------------

TSkinModifierObject::TSkinModifierObject(TElementRecord* element) : TVN_ModifierObject(element) {
    TypeId = kModifierSkin;
}

// Takes the callback off the shown bone's element, which would otherwise keep a pointer to this
// destroyed skin.
TSkinModifierObject::~TSkinModifierObject() { SelectBone(nullptr); }

// Gathers the influences of all bones on elements below this one. In a chain A, B, C the vertices
// of C follow A and B, while those of B follow only A. The set admits each vertex once, so a bone
// cannot turn it twice. No weights are carried over: a listed vertex takes the full turn and move.
void TSkinModifierObject::RebuildVertexIndices(TVN3D_Bone& bone) {
    bone.VertexIndices.clear();
    std::unordered_set<std::int32_t> seen;
    for (TElementRecord* d : CollectDescendants(bone.Element))
        for (int i = 0; i < Bones.Count(); ++i) {
            TVN3D_Bone* other = Bones.Get(i);
            if (other->Element != d) continue;
            for (const TBoneInfluence& inf : other->Influences)
                if (seen.insert(inf.VertexIndex).second) bone.VertexIndices.push_back(inf.VertexIndex);
        }
    bone.VertexIndexCount = static_cast<std::int32_t>(bone.VertexIndices.size());
}

void TSkinModifierObject::Apply(std::int32_t changeFlags) {
    if (!Element) return;
    // RefreshBones must run first, as it may add or delete bones; the loop then sets the rest
    // position of those that remain.
    if (changeFlags & (kModAfterLoad | kModLinkChange)) {
        // The current pose becomes the rest pose; nothing is deformed.
        RefreshBones();
        for (int i = 0; i < Bones.Count(); ++i) Bones.Get(i)->RestPosition = Bones.Get(i)->Element->Position;
        return;
    }
    // A count of -1 means the list is out of date, while 0 is a valid, empty list. Rebuilding here
    // lets several edits in a row cost one rebuild.
    for (int i = 0; i < Bones.Count(); ++i)
        if (Bones.Get(i)->VertexIndexCount == -1) RebuildVertexIndices(*Bones.Get(i));

    std::vector<TVertexRecord>& back = Element->Back();
    const auto vertexCount = static_cast<std::int32_t>(back.size());
    // Places far apart in the float range may lie further apart than a
    // float reaches: the offsets are sums in double.
    const TPlannedVector s = GetElementPlace(Element).At;
    // Turn about each bone's origin...
    for (int i = 0; i < Bones.Count(); ++i) {
        const TVN3D_Bone& bone = *Bones.Get(i);
        const TMatrix3 m = ElementRotation(*bone.Element);
        // Adding d turns a vertex position into its offset from the bone's origin, and subtracting
        // d leads back. With the skin at 0 and the bone at (0, 2, 0), d is (0, -2, 0): vertex (0,
        // 5, 0) becomes (0, 3, 0), a half turn about z makes it (0, -3, 0), and the result is (0,
        // -1, 0). Each bone works on what the bones before it in the list left, so list order
        // matters.
        const TPlannedVector d = s - GetElementPlace(bone.Element).At;
        for (std::int32_t index : bone.VertexIndices) {
            if (index < 0 || index >= vertexCount) continue;
            TVector3& p = back[static_cast<std::size_t>(index)].Position;
            p = ClampToFloat(Turned(m, Planned(p) + d) - d);
        }
    }
    // ...then move by how far each bone left its rest position.
    for (int i = 0; i < Bones.Count(); ++i) {
        const TVN3D_Bone& bone = *Bones.Get(i);
        // Zero while the bone is at rest. A bone moved from (0, 2, 0) to (0, 3, 0) shifts its
        // vertices by (0, 1, 0).
        const TPlannedVector t = Planned(bone.Element->Position) - Planned(bone.RestPosition);
        for (std::int32_t index : bone.VertexIndices) {
            if (index < 0 || index >= vertexCount) continue;
            TVector3& p = back[static_cast<std::size_t>(index)].Position;
            p = ClampToFloat(Planned(p) + t);
        }
    }
}

void TSkinModifierObject::Draw() {
    if (ShownBone && SkinOverlayDrawer) SkinOverlayDrawer(*this);
}

std::int32_t TSkinModifierObject::DataSize() const {
    // Must match what WriteState writes. Two bones with 3 and 5 influences take 8 + 2 x 52 + 8 x 8
    // = 176 bytes.
    std::size_t size = 8 + kBoneStateSize * static_cast<std::size_t>(Bones.Count());
    for (int i = 0; i < Bones.Count(); ++i) size += kInfluenceStateSize * Bones.Get(i)->Influences.size();
    return static_cast<std::int32_t>(size);
}

void TSkinModifierObject::WriteState(platform::BinaryWriter& out) const {
    out.i32(0);
    out.i32(Bones.Count());
    for (int i = 0; i < Bones.Count(); ++i) {
        const TVN3D_Bone& b = *Bones.Get(i);
        const auto count = static_cast<std::int32_t>(b.Influences.size());
        // The bone's element is stored as its place in the model's list, so reading needs the
        // elements in the same order. AutoAdded and the derived vertex list are not stored.
        out.i32(b.Element->ListIndex);
        out.f32(b.Radius1);
        out.f32(b.Radius2);
        out.i32(b.Reserved);
        out.f32(b.RestPosition.x);
        out.f32(b.RestPosition.y);
        out.f32(b.RestPosition.z);
        out.i32(count);
        // The capacity a reader allocates.
        out.i32(count);
        out.i32(0);
        out.i32(-1);
        out.i32(0);
        out.i32(0);
        for (const TBoneInfluence& inf : b.Influences) {
            out.i32(inf.VertexIndex);
            out.f32(inf.Weight);
        }
    }
}

// The model's elements and this element's vertices must be present already, since indices are
// checked against them. Bones are gathered in a local list and added only when the whole state was
// read, so a refused state leaves the skin unchanged. Refusing also puts the reader into its
// failed state.
bool TSkinModifierObject::ReadState(platform::BinaryReader& in) {
    auto refuse = [&in] {
        in.fail();
        return false;
    };
    if (!in.ok() || in.remaining() < 8) return refuse();
    in.skip(4);
    const std::int32_t boneCount = in.i32();
    // Dividing the remaining bytes avoids an overflowing product: with 100 bytes left only one
    // bone fits, so a count of 2 is refused.
    if (boneCount < 0 || static_cast<std::size_t>(boneCount) > in.remaining() / kBoneStateSize) return refuse();

    const std::int32_t vertexCount = Element ? Element->VertexCount() : 0;
    std::vector<std::unique_ptr<TVN3D_Bone>> bones;
    for (std::int32_t i = 0; i < boneCount; ++i) {
        // Needed again for each bone, because the influences of earlier bones have used up part of
        // the bytes counted above.
        if (in.remaining() < kBoneStateSize) return refuse();
        const std::int32_t elementIndex = in.i32();
        const float radius1 = in.f32();
        const float radius2 = in.f32();
        const std::int32_t reserved = in.i32();
        TVector3 rest;
        rest.x = in.f32();
        rest.y = in.f32();
        rest.z = in.f32();
        const std::int32_t count = in.i32();
        const std::int32_t capacity = in.i32();
        in.skip(16);
        // Checked before the reserve below, so a damaged count cannot cause a huge allocation.
        if (count < 0 || static_cast<std::size_t>(count) > in.remaining() / kInfluenceStateSize) return refuse();
        // An envelope or rest place that is no number is a damaged state.
        if (!std::isfinite(radius1) || !std::isfinite(radius2) || !VectorFinite(rest)) return refuse();

        std::vector<TBoneInfluence> influences;
        influences.reserve(static_cast<std::size_t>(count));
        for (std::int32_t k = 0; k < count; ++k) {
            TBoneInfluence inf;
            inf.VertexIndex = in.i32();
            inf.Weight = in.f32();
            if (!std::isfinite(inf.Weight)) return refuse();
            // An influence on a vertex the element does not have is dropped.
            if (inf.VertexIndex >= 0 && inf.VertexIndex < vertexCount) influences.push_back(inf);
        }
        // A bone of an element the model does not have is dropped.
        TElementRecord* boneElement = OwnerModel ? OwnerModel->Elements->Get(elementIndex) : nullptr;
        // Skipped only now, after its influences were read, so that the reader stands at the start
        // of the next bone.
        if (!boneElement) continue;
        // The constructor derives radii and rest position from the element's present position; the
        // stored values replace them.
        auto bone = std::make_unique<TVN3D_Bone>(boneElement);
        bone->Radius1 = radius1;
        bone->Radius2 = radius2;
        bone->Reserved = reserved;
        bone->RestPosition = rest;
        // The stored capacity is kept as a number; only the count is held.
        bone->InfluenceCapacity = std::max(capacity, static_cast<std::int32_t>(influences.size()));
        bone->Influences = std::move(influences);
        // Makes the next deforming Apply build the vertex list, which needs the bones of the whole
        // skin.
        bone->VertexIndexCount = -1;
        bones.push_back(std::move(bone));
    }
    if (!in.ok()) return false;
    for (auto& bone : bones) Bones.Add(std::move(bone));
    return true;
}

// A trial run of FigureEdited: it computes the same rest positions and radii but changes nothing,
// and answers false as soon as one leaves the float range. FigureEdited itself does not refuse; it
// clamps.
bool TSkinModifierObject::FigureEditFits(const TFigureEdit& edit) const {
    for (int i = 0; i < Bones.Count(); ++i) {
        const TVN3D_Bone& b = *Bones.Get(i);
        if (!b.Element) continue;
        if (!FitsFloat(edit.Position(*b.Element, b.RestPosition, b.Element->Rotation)) ||
            !FitsFloat(edit.Length(b.Radius1)) || !FitsFloat(edit.Length(b.Radius2)))
            return false;
    }
    return true;
}

void TSkinModifierObject::FigureEdited(const TFigureEdit& edit) {
    for (int i = 0; i < Bones.Count(); ++i) {
        TVN3D_Bone& b = *Bones.Get(i);
        if (!b.Element) continue;
        b.RestPosition = ClampToFloat(edit.Position(*b.Element, b.RestPosition, b.Element->Rotation));
        b.Radius1 = ClampToFloat(edit.Length(b.Radius1));
        b.Radius2 = ClampToFloat(edit.Length(b.Radius2));
    }
}

// The copied bones refer to the same elements as the originals, and their influences keep their
// vertex numbers, so the target needs the same vertex order. The result is null when the base
// class does not deliver a skin modifier.
TVN_ModifierObject* TSkinModifierObject::CopyTo(TElementRecord* target) const {
    auto* copy = dynamic_cast<TSkinModifierObject*>(TVN_ModifierObject::CopyTo(target));
    if (!copy) return nullptr;
    copy->Reserved = Reserved;
    for (int i = 0; i < Bones.Count(); ++i) {
        const TVN3D_Bone& b = *Bones.Get(i);
        auto bone = std::make_unique<TVN3D_Bone>(b.Element);
        bone->Radius1 = b.Radius1;
        bone->Radius2 = b.Radius2;
        bone->Reserved = b.Reserved;
        bone->RestPosition = b.RestPosition;
        bone->Influences = b.Influences;
        bone->InfluenceCapacity = b.InfluenceCapacity;
        bone->AutoAdded = b.AutoAdded;
        copy->Bones.Add(std::move(bone));
    }
    return copy;
}

// newIndex gives the new number for each old one, negative for a removed vertex. With {0, -1, 1}
// an influence on vertex 2 moves to 1 and one on vertex 1 is dropped, as is any index beyond the
// table.
void TSkinModifierObject::RenumberVertices(std::span<const std::int32_t> newIndex) {
    for (int i = 0; i < Bones.Count(); ++i) {
        TVN3D_Bone& b = *Bones.Get(i);
        std::vector<TBoneInfluence> kept;
        for (const TBoneInfluence& inf : b.Influences) {
            if (inf.VertexIndex < 0 || static_cast<std::size_t>(inf.VertexIndex) >= newIndex.size()) continue;
            const std::int32_t to = newIndex[static_cast<std::size_t>(inf.VertexIndex)];
            if (to >= 0) kept.push_back({to, inf.Weight});
        }
        b.Influences = std::move(kept);
        b.MarkForRebuild();
    }
}

// Must be called while the element still exists, because deselecting its bone writes to it. The
// skin's own element is ignored.
void TSkinModifierObject::ElementDeleted(TElementRecord* element) {
    if (!element || element == Element) return;
    bool removed = false;
    // Going backwards keeps the indices still to be visited valid after a deletion.
    for (int i = Bones.Count() - 1; i >= 0; --i) {
        if (Bones.Get(i)->Element != element) continue;
        if (Bones.Get(i) == ShownBone) SelectBone(nullptr);
        Bones.Delete(i);
        removed = true;
    }
    if (removed)
        for (int i = 0; i < Bones.Count(); ++i) Bones.Get(i)->MarkForRebuild();
}

void TSkinModifierObject::DeleteBone(int index) {
    TVN3D_Bone* bone = Bones.Get(index);
    if (!bone) return;
    if (bone == ShownBone) SelectBone(nullptr);
    Bones.Delete(index);
    // Bones above the deleted one may still list its influences, so all lists are rebuilt.
    for (int i = 0; i < Bones.Count(); ++i) Bones.Get(i)->MarkForRebuild();
}

void TSkinModifierObject::SelectBone(TVN3D_Bone* bone) {
    // The callback is cleared only if it still belongs to this skin; another skin may have put its
    // own on the same element since.
    if (ShownBone && ShownBone->Element && ShownBone->Element->AfterDrawData == this) {
        ShownBone->Element->AfterDraw = nullptr;
        ShownBone->Element->AfterDrawData = nullptr;
    }
    ShownBone = bone;
    if (bone && bone->Element) {
        bone->Element->AfterDraw = BoneEnvelopeDrawer;
        bone->Element->AfterDrawData = BoneEnvelopeDrawer ? this : nullptr;
    }
}

// Gives every vertex without a usable influence to the nearest bone at weight 1. On equal
// distances the earlier bone in the list wins, and a vertex 100000 or more away from all bones
// stays without one.
void TSkinModifierObject::CollectExtraneousVertices() {
    if (!Element || Bones.Count() == 0) return;
    const std::vector<TVertexRecord>& front = Element->Front();
    std::vector<char> influenced(front.size(), 0);
    for (int i = 0; i < Bones.Count(); ++i)
        for (const TBoneInfluence& inf : Bones.Get(i)->Influences)
            if (inf.VertexIndex >= 0 && static_cast<std::size_t>(inf.VertexIndex) < front.size())
                influenced[static_cast<std::size_t>(inf.VertexIndex)] = 1;
    for (std::size_t v = 0; v < front.size(); ++v) {
        if (influenced[v]) continue;
        const TVector3& base = front[v].BasePosition;
        float best = 100000;
        TVN3D_Bone* nearest = nullptr;
        for (int i = 0; i < Bones.Count(); ++i) {
            TVN3D_Bone* bone = Bones.Get(i);
            const TVector3& pos = bone->Element->Position;
            float d = Distance(base, pos);
            // For an auto-added bone the distance is averaged with that to twice its position.
            // With the bone at (0, 1, 0) and the vertex at (0, 3, 0), the distances 2 and 1 give
            // 1.5.
            if (bone->AutoAdded) d = (d + Distance(base, ScaleVector(pos, 2))) / 2;
            if (d < best) {
                best = d;
                nearest = bone;
            }
        }
        if (nearest) nearest->AddInfluence(static_cast<std::int32_t>(v), 1.0f);
    }
    // The new influences take part in the next deformation.
    for (int i = 0; i < Bones.Count(); ++i) Bones.Get(i)->MarkForRebuild();
}

// Makes sure that every ancestor of a bone's element has a bone too, so that turning a parent also
// carries the vertices below it. Auto-added bones are marked stale first, each bone met on the way
// up is unmarked, and those still marked are deleted; other bones are never marked. The walk
// starts at every element with a bone, auto-added ones included.
void TSkinModifierObject::RefreshBones() {
    if (!OwnerModel) return;
    for (int i = 0; i < Bones.Count(); ++i) Bones.Get(i)->Stale = Bones.Get(i)->AutoAdded;
    // No proper parent chain is longer than the element count, so this ends the walk even if the
    // parents form a loop.
    const int limit = OwnerModel->Elements->Count() + 1;
    for (const auto& e : *OwnerModel->Elements) {
        if (!Bones.FindByElement(e.get())) continue;
        int steps = 0;
        for (TElementRecord* x = e.get(); x && steps < limit; x = x->Parent, ++steps) {
            TVN3D_Bone* bone = Bones.FindByElement(x);
            if (!bone) {
                auto made = std::make_unique<TVN3D_Bone>(x);
                made->AutoAdded = 1;
                bone = Bones.Add(std::move(made));
            }
            bone->Stale = 0;
        }
    }
    for (int i = Bones.Count() - 1; i >= 0; --i) {
        if (!Bones.Get(i)->Stale) continue;
        if (Bones.Get(i) == ShownBone) SelectBone(nullptr);
        Bones.Delete(i);
    }
    for (int i = 0; i < Bones.Count(); ++i) Bones.Get(i)->MarkForRebuild();
}

}  // namespace vn3d
