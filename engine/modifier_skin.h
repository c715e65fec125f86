#pragma once
// The skin modifier: deforms its element's mesh by the transforms of bone
// elements. Each bone keeps the vertices it influences (chosen by its
// envelope or by the nearest-bone rule); a bone turns and moves the vertices
// influenced by the bones below it in the element tree.
//
// Bones refer to elements of the same model. When an element is deleted,
// the skins of the model drop its bones (ElementDeleted), so no bone ever
// names a freed element.

#include <memory>
#include <vector>

#include "engine/model_records.h"
#include "engine/modifiers.h"

namespace vn3d {

class TBoneList;
class TSkinModifierObject;

struct TBoneInfluence {
    std::int32_t VertexIndex = 0;
    float Weight = 0;
};

class TVN3D_Bone {
public:
    // Rest position := the element's position; both radii := 0.1 x the
    // length of its position, at least 0.015.
    explicit TVN3D_Bone(TElementRecord* boneElement);

    // Rebuilds the influences from the envelope (weight 1 each).
    void CollectVertices();
    // The vertex-index list is rebuilt before the next deformation.
    void MarkForRebuild() {
        VertexIndexCount = -1;
        VertexIndices.clear();
    }

    std::uint8_t Stale = 0;
    TBoneList* OwnerList = nullptr;
    TElementRecord* Element = nullptr;
    // Envelope radius around the parent's origin.
    float Radius1 = 0;
    // Envelope radius around the bone's own origin.
    float Radius2 = 0;
    // Kept and saved; -1 at creation.
    std::int32_t Reserved = -1;
    TVector3 RestPosition;
    std::vector<TBoneInfluence> Influences;
    // The stored capacity number (grows by 1000); the array holds the count.
    std::int32_t InfluenceCapacity = 0;
    // -1 = rebuild; otherwise VertexIndices.size().
    std::int32_t VertexIndexCount = -1;
    std::vector<std::int32_t> VertexIndices;
    std::uint8_t AutoAdded = 0;

private:
    void AddInfluence(std::int32_t vertexIndex, float weight);
    friend class TSkinModifierObject;
};

class TBoneList {
public:
    explicit TBoneList(TSkinModifierObject* owner) : Owner(owner) {}
    TBoneList(const TBoneList&) = delete;
    TBoneList& operator=(const TBoneList&) = delete;

    // Appends and sets the bone's owning list.
    TVN3D_Bone* Add(std::unique_ptr<TVN3D_Bone> bone);
    TVN3D_Bone* FindByElement(const TElementRecord* element) const;
    // nullptr when the index is out of range.
    TVN3D_Bone* Get(int index) const;
    int IndexOf(const TVN3D_Bone* bone) const;
    int Count() const { return static_cast<int>(items_.size()); }
    // Destroys and removes the bone at index.
    void Delete(int index);
    void Clear() { items_.clear(); }

    TSkinModifierObject* Owner = nullptr;

private:
    std::vector<std::unique_ptr<TVN3D_Bone>> items_;
};

class TSkinModifierObject : public TVN_ModifierObject {
public:
    explicit TSkinModifierObject(TElementRecord* element);
    // Takes the envelope drawing off the shown bone's element.
    ~TSkinModifierObject() override;

    // 256 or 512: the current pose becomes the rest pose. Otherwise the back
    // buffer is deformed by the bones (worked out in double; a vertex that
    // would leave the float range stops at its edge).
    void Apply(std::int32_t changeFlags) override;
    // The influences of the shown bone as coloured points (GL thread).
    void Draw() override;
    // 8 + 52 x bones + 8 x all influences.
    std::int32_t DataSize() const override;
    // Bones whose element index names no element are dropped, and so are
    // influences whose vertex index lies outside the element's vertices.
    bool ReadState(platform::BinaryReader& in) override;
    // Any of 4, 16, 32, 256, 512.
    bool Affects(std::int32_t changeFlags) const override { return (changeFlags & 820) != 0; }
    void WriteState(platform::BinaryWriter& out) const override;
    // Drops the bones of the element.
    void ElementDeleted(TElementRecord* element) override;
    // Rest positions are places of the bone elements: they follow the
    // elements' positions, so each bone moves its vertices as before. The
    // envelope radii follow the edit's lengths, so an envelope still takes
    // what it took.
    bool FigureEditFits(const TFigureEdit& edit) const override;
    void FigureEdited(const TFigureEdit& edit) override;
    // The same bones with the same influences (no bone shown).
    TVN_ModifierObject* CopyTo(TElementRecord* target) const override;
    // Influences follow their vertices; those of vertices gone are dropped.
    void RenumberVertices(std::span<const std::int32_t> newIndex) override;

    int BoneCount() const { return Bones.Count(); }
    // Destroys and removes the bone; every bone's vertex-index list is
    // rebuilt.
    void DeleteBone(int index);
    // Shows a bone's envelope (after-draw callback of its element) and its
    // influences in Draw; nullptr shows none.
    void SelectBone(TVN3D_Bone* bone);
    // Every vertex that no bone influences goes to the nearest bone.
    void CollectExtraneousVertices();
    // Adds bones for every element up the parent chains of the bone
    // elements, drops auto-added bones no chain needs any more, and marks
    // every bone for rebuilding.
    void RefreshBones();

    TVN3D_Bone* ShownBone = nullptr;
    std::int32_t Reserved = 0;
    TBoneList Bones{this};

private:
    void RebuildVertexIndices(TVN3D_Bone& bone);
};

// The overlay drawing lives in the GL library, which installs these at
// engine start-up; while they are empty nothing is drawn.
using TSkinOverlayProc = void (*)(const TSkinModifierObject& skin);
extern TSkinOverlayProc SkinOverlayDrawer;
// The after-draw callback that draws a shown bone's envelope; its data is
// the skin modifier.
extern TAfterDrawProc BoneEnvelopeDrawer;

}  // namespace vn3d
