#pragma once
// Modifiers: every element owns a modifier list; a modifier derives vertex
// data of its element from the element's base positions (the UVW map writes
// texture coordinates, the skin deforms the mesh by bone transforms).
// ApplyModifiers runs them into the back vertex buffers and then flips every
// element's buffers at once.
//
// A modifier's state is saved in model files: DataSize bytes written by
// WriteState and read back by ReadState, which reads only inside the reader
// it is given and checks every count and index it finds there.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/binary_io.h"

namespace vn3d {

struct TElementRecord;
struct TModelRecord;
struct TVector3;
class TBaseModifierList;
class TFigureEdit;

// Change flags passed to ApplyModifiers and Affects.
inline constexpr std::int32_t kModMoved = 2;
inline constexpr std::int32_t kModMoved2 = 4;
inline constexpr std::int32_t kModRotated = 8;
inline constexpr std::int32_t kModRotated2 = 16;
inline constexpr std::int32_t kModUVWSettings = 32;
inline constexpr std::int32_t kModScaled = 64;
inline constexpr std::int32_t kModScaled2 = 128;
// An animation frame: 128 + 16 + 4.
inline constexpr std::int32_t kModAnimationFrame = 148;
inline constexpr std::int32_t kModAfterLoad = 256;
inline constexpr std::int32_t kModLinkChange = 512;

// Modifier type ids.
inline constexpr std::int32_t kModifierPlain = 0;
inline constexpr std::int32_t kModifierUVW = 1;
inline constexpr std::int32_t kModifierSkin = 2;
inline constexpr std::int32_t kModifierMeshSmooth = 3;

class TVN_ModifierObject {
public:
    // Stores the element and its owner model.
    explicit TVN_ModifierObject(TElementRecord* element);
    virtual ~TVN_ModifierObject() = default;
    TVN_ModifierObject(const TVN_ModifierObject&) = delete;
    TVN_ModifierObject& operator=(const TVN_ModifierObject&) = delete;

    virtual void Apply(std::int32_t changeFlags);
    // The editor's overlay (GL thread).
    virtual void Draw();
    // Byte size of the saved state.
    virtual std::int32_t DataSize() const;
    // Reads the state from in; answers false (and keeps the old state) when
    // the state does not fit or is malformed.
    virtual bool ReadState(platform::BinaryReader& in);
    virtual bool Affects(std::int32_t changeFlags) const;
    // Writes exactly DataSize() bytes.
    virtual void WriteState(platform::BinaryWriter& out) const;
    // Called before another element of the model is deleted, so that no
    // modifier keeps a reference to it.
    virtual void ElementDeleted(TElementRecord* element);
    // The whole figure is edited (scaled, turned, moved; EditFigure):
    // whether what the modifier keeps in model units stays finite, and the
    // edit of it. Called before the elements change. Nothing in the base.
    virtual bool FigureEditFits(const TFigureEdit& edit) const;
    virtual void FigureEdited(const TFigureEdit& edit);
    // A modifier like this one, state and all, added to target's list (a
    // piece broken off this element); answers it.
    virtual TVN_ModifierObject* CopyTo(TElementRecord* target) const;
    // The element's vertices were renumbered: vertex i is now newIndex[i],
    // or gone when that is -1 or i lies past the end. Nothing in the base.
    virtual void RenumberVertices(std::span<const std::int32_t> newIndex);

    // Clears the active byte of every modifier of the owning list, then sets
    // this one's (the editor shows the active modifier's overlay).
    void Activate();

    std::uint8_t Active = 0;
    TModelRecord* OwnerModel = nullptr;
    TElementRecord* Element = nullptr;
    std::int32_t TypeId = kModifierPlain;
    TBaseModifierList* OwnerList = nullptr;
};

class TBaseModifierList {
public:
    explicit TBaseModifierList(TModelRecord* owner) : OwnerModel(owner) {}
    virtual ~TBaseModifierList() = default;
    TBaseModifierList(const TBaseModifierList&) = delete;
    TBaseModifierList& operator=(const TBaseModifierList&) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    // nullptr when the index is out of range.
    virtual TVN_ModifierObject* Get(int index) const;
    // Replaces (and destroys) the modifier at index; ignored out of range.
    virtual void Put(int index, std::unique_ptr<TVN_ModifierObject> modifier);
    // Makes a plain modifier, sets its owning list and appends it.
    virtual TVN_ModifierObject* Add(TElementRecord* element, std::int32_t type);
    virtual void Update(std::int32_t changeFlags);
    virtual bool AnyAffected(std::int32_t changeFlags) const;
    virtual bool ReadStateAll(platform::BinaryReader& in);
    virtual void WriteStateAll(platform::BinaryWriter& out) const;

    TModelRecord* OwnerModel = nullptr;

protected:
    // Sets the owning list and appends unless the modifier is already here.
    TVN_ModifierObject* Append(std::unique_ptr<TVN_ModifierObject> modifier);

private:
    std::vector<std::unique_ptr<TVN_ModifierObject>> items_;
};

class TModifierList : public TBaseModifierList {
public:
    using TBaseModifierList::TBaseModifierList;

    // Type 1 makes a UVW map, type 2 a skin, any other a plain modifier.
    TVN_ModifierObject* Add(TElementRecord* element, std::int32_t type) override;
    // Apply of every modifier that Affects the flags, in list order.
    void Update(std::int32_t changeFlags) override;
    bool AnyAffected(std::int32_t changeFlags) const override;
    bool ReadStateAll(platform::BinaryReader& in) override;
    void WriteStateAll(platform::BinaryWriter& out) const override;
};

// Makes the modifier list of every element that is created or read.
using TModifierListFactory = std::unique_ptr<TBaseModifierList> (*)(TModelRecord* model);
// Makes a TBaseModifierList until InstallModifierListFactory replaces it by
// one that makes a TModifierList (engine start-up).
extern TModifierListFactory ModifierListFactory;
void InstallModifierListFactory();

// "UVW Map", "Skin", "Mesh Smooth"; empty for other ids.
std::string ModifierTypeName(std::int32_t type);
// The first id 0..3 whose name equals the given one ignoring case (the
// empty name gives 0); -1 when none does.
std::int32_t ModifierTypeFromName(const std::string& name);

// Runs the modifiers affected by the change flags into the back buffers and
// flips every element's buffers; nothing at all when no modifier is
// affected.
void ApplyModifiers(TModelRecord* model, std::int32_t changeFlags);

}  // namespace vn3d
