#pragma once
// Scenery: plants, trees and a boulder that the game host places in a map.
// Plants of the same base name and variant share one loaded model per map
// through the map's scenery control object (TTerrainImageControlObject),
// so a forest costs one model per tree variant. The unit (uTerrainObjects)
// registers the scenery classes and gives every map but the root's default
// world its control object through the map-created hook
// AttachSharedScenery.
//
// Record block of TTerrainObjectEx (from record version 5, 30 bytes after
// the Thing block):
//    0 Variant (int32)
//    4 BaseName: a length byte (at most 10) and up to 10 characters
//   15 15 bytes not written
//
// Threads: BuildModel runs wherever a thing is placed (the render thread,
// the network thread); the shared list is searched and extended under the
// world lock, and a model file is read at most once per map and name.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "client/world/thing.h"

namespace vn3d {
struct TModelRecord;
}

namespace zarvo {

class TWorld;

// ============================================================================
// Shared models
// ============================================================================

// One shared model of a map: the lower-cased base name, the variant and the
// model read from "<name><variant, two digits at least>.cgm" (nothing when
// the file is missing or unreadable).
struct TSharedImage {
    std::string Name;
    std::int32_t Variant = 0;
    // The things that show the model hold it too, so it lives until the
    // last of them and the control object are gone.
    std::shared_ptr<vn3d::TModelRecord> Model;
};

// The entries of a map, owned.
class TSharedImageList {
public:
    int Count() const { return static_cast<int>(Items.size()); }
    // Nothing for an index out of range.
    TSharedImage* Get(int index) const;
    // The first entry whose name equals the text exactly and whose variant
    // equals the number; nothing when none does.
    TSharedImage* Find(const std::string& name, std::int32_t variant) const;
    TSharedImage* Append(std::unique_ptr<TSharedImage> entry);
    void Clear() { Items.clear(); }

    std::vector<std::unique_ptr<TSharedImage>> Items;
};

// The model file of a base name and variant: "tree" and 2 give "tree02.cgm",
// "grass" and 12 give "grass12.cgm".
inline std::string SharedModelFileName(const std::string& baseName, std::int32_t variant) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%.2d", static_cast<int>(variant));
    return baseName + digits + ".cgm";
}

// The shared models a family of scenery classes picks from: the base name
// and the number of variants, 1 .. Variants.
struct TSceneryModels {
    const char* BaseName;
    std::int32_t Variants;
};
inline constexpr TSceneryModels kGrassModels{"Grass", 1};
inline constexpr TSceneryModels kLilacModels{"Lilac", 3};
inline constexpr TSceneryModels kLilliesModels{"Lillies", 5};
inline constexpr TSceneryModels kReedsModels{"Reeds", 4};
inline constexpr TSceneryModels kIvyModels{"Ivy", 1};
inline constexpr TSceneryModels kShrubModels{"Shrub", 1};
inline constexpr TSceneryModels kTreeModels{"Tree", 3};
inline constexpr TSceneryModels kSceneryModels[] = {kGrassModels, kLilacModels, kLilliesModels, kReedsModels,
                                                    kIvyModels,   kShrubModels, kTreeModels};
// The boulder's own model.
inline constexpr const char* kBoulderModelFile = "Boulder01.CGM";

// The per-map owner of the shared scenery models. Local to this participant,
// hidden, never drawn.
class TTerrainImageControlObject : public Thing {
    ZARVO_THING_CLASS(TTerrainImageControlObject)
public:
    // Releases every entry; a model still shown by a thing goes with the
    // last of those things.
    ~TTerrainImageControlObject() override;

    void InitDefaults() override;
    void AttachToMap() override {}
    void Render(std::int32_t) override {}

    TSharedImageList Images;
};

// The first thing of the thing's map that is a scenery control object;
// nothing when none is or the thing has no map.
TTerrainImageControlObject* FindSceneryControl(const Thing* thing);

// ============================================================================
// Scenery things
// ============================================================================

class TTerrainObjectEx : public TTerrainObject {
    ZARVO_THING_CLASS(TTerrainObjectEx)
public:
    static constexpr std::int32_t kBlockVersion = 5;
    static constexpr std::int32_t kBlockSize = 30;
    static constexpr std::size_t kBaseNameCapacity = 10;

    void InitDefaults() override;
    // With a variant, a base name and the map's control object: the model
    // shared by every thing of that name and variant in the map, read once;
    // otherwise the thing's own model as usual.
    void BuildModel() override;
    std::int32_t RecordSize(std::int32_t version) override;
    bool LoadFromRecord(std::span<const std::uint8_t> record, TLoadStreamObject& context,
                        std::int32_t version) override;
    bool SaveToRecord(std::span<std::uint8_t> record, TLoadStreamObject& context, std::int32_t version) override;

    // -1: no variant, the plain model is used.
    std::int32_t Variant = -1;
    // Lower-cased once the model is built.
    std::string BaseName;

private:
    // Shows a shared model (nothing when its file was missing); the thing
    // does not own it.
    void ShowSharedModel(const std::shared_ptr<vn3d::TModelRecord>& model);

    // The shared models this thing has shown, kept alive while it lives.
    std::vector<std::shared_ptr<vn3d::TModelRecord>> sharedModels_;
};

class TPlant : public TTerrainObjectEx {
    ZARVO_THING_CLASS(TPlant)
};

class TGrass01 : public TPlant {
    ZARVO_THING_CLASS(TGrass01)
public:
    void InitDefaults() override;
};

class TLilac01 : public TPlant {
    ZARVO_THING_CLASS(TLilac01)
public:
    void InitDefaults() override;
};

class TLilly : public TPlant {
    ZARVO_THING_CLASS(TLilly)
public:
    void InitDefaults() override;
};

class TReed : public TPlant {
    ZARVO_THING_CLASS(TReed)
public:
    void InitDefaults() override;
};

class TReedCluster : public TPlant {
    ZARVO_THING_CLASS(TReedCluster)
public:
    void InitDefaults() override;
};

class TIvy01 : public TPlant {
    ZARVO_THING_CLASS(TIvy01)
public:
    void InitDefaults() override;
};

class TShrub : public TPlant {
    ZARVO_THING_CLASS(TShrub)
};

class TShrub01 : public TShrub {
    ZARVO_THING_CLASS(TShrub01)
public:
    void InitDefaults() override;
};

// A tree without a variant: the plain model.
class TTree : public TPlant {
    ZARVO_THING_CLASS(TTree)
};

// The trees with variants face a random heading.
class TTree01 : public TTree {
    ZARVO_THING_CLASS(TTree01)
public:
    void InitDefaults() override;
};

class TTree02 : public TTree {
    ZARVO_THING_CLASS(TTree02)
public:
    void InitDefaults() override;
};

class TTreeF : public TTree {
    ZARVO_THING_CLASS(TTreeF)
public:
    void InitDefaults() override;
};

class TBoulder : public TTerrainObject {
    ZARVO_THING_CLASS(TBoulder)
public:
    // Its own model, kBoulderModelFile.
    void BuildModel() override;
};

// ============================================================================
// Unit
// ============================================================================

// The map-created hook: calls the hook it replaced, names the map's unit
// "uTerrainObjects" and, unless the map is the root's default world, adds
// the map's scenery control object.
void AttachSharedScenery(TWorld* map);
// Registers the scenery classes (TTree, TTree01, TTree02, TTreeF, TBoulder,
// TLilly, TReedCluster, TReed, TGrass01, TLilac01, TIvy01, TShrub01, in this
// order) and chains AttachSharedScenery. Call once, on the uTerrainObjects
// line of the client's start-up, after the world core.
void InitSceneryUnit();

}  // namespace zarvo
