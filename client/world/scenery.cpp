// Scenery: the shared models of a map, the scenery things and their record
// block, and the unit's start-up.
#include "client/world/scenery.h"

#include <algorithm>
#include <cstdio>

#include "client/world/root.h"
#include "client/world/startup_services.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "engine/cgm_file.h"
#include "engine/model_records.h"
#include "platform/binary_io.h"
#include "platform/system_services.h"
#include "platform/text.h"

namespace zarvo {

namespace {

// The hook that was installed before AttachSharedScenery. InitSceneryUnit fills it and
// AttachSharedScenery calls it first; it stays null when there was nothing to chain.
TWorldProc gPreviousWorldCreated = nullptr;

}  // namespace

// ============================================================================
// Shared models
// ============================================================================

TSharedImage* TSharedImageList::Get(int index) const {
    // The range is tested on the signed index before the cast: -1 would otherwise become a huge
    // unsigned position.
    return index >= 0 && index < Count() ? Items[static_cast<std::size_t>(index)].get() : nullptr;
}

TSharedImage* TSharedImageList::Find(const std::string& name, std::int32_t variant) const {
    // A linear search in the order of adding, sensitive to letter case, so callers must pass the
    // name lower-cased as BuildModel stores it.
    for (const auto& entry : Items)
        if (entry && entry->Variant == variant && entry->Name == name) return entry.get();
    return nullptr;
}

TSharedImage* TSharedImageList::Append(std::unique_ptr<TSharedImage> entry) {
    // The vector holds pointers, so the returned address stays valid when later entries make it
    // grow; it ends with Clear or the list itself.
    Items.push_back(std::move(entry));
    return Items.back().get();
}

TTerrainImageControlObject::~TTerrainImageControlObject() { Images.Clear(); }

void TTerrainImageControlObject::InitDefaults() {
    // The base defaults run first so that the three values below have the last word.
    Thing::InitDefaults();
    LocalOnly = 1;
    OnGround = 0;
    SetVisible(0);
}

TTerrainImageControlObject* FindSceneryControl(const Thing* thing) {
    TWorld* map = thing ? thing->OwnerMap : nullptr;
    if (!map) return nullptr;
    // The cast gives null for a null slot as well as for another class, so both are passed over.
    // BuildModel holds the world lock during this scan.
    for (Thing* candidate : map->ActiveSlots())
        if (auto* control = dynamic_cast<TTerrainImageControlObject*>(candidate)) return control;
    return nullptr;
}

// ============================================================================
// TTerrainObjectEx
// ============================================================================

void TTerrainObjectEx::InitDefaults() {
    TTerrainObject::InitDefaults();
    // Keeps BuildModel on the plain model until a scenery class or a loaded record chooses a
    // variant.
    Variant = -1;
}

// Works in three steps: search the map's list under the lock, read the file without it, then
// search again and publish under the lock. With two things of "tree" and 2, the first reads
// tree02.cgm and adds the entry; a later one finds it in the first step and returns without
// reading.
void TTerrainObjectEx::BuildModel() {
    std::string name;
    std::int32_t variant = -1;
    bool shared = false;
    {
        TWorldLockGuard lock(WorldLock());
        TTerrainImageControlObject* control = FindSceneryControl(this);
        if (Variant != -1 && !BaseName.empty() && control) {
            // Find compares exactly, so "Tree" from the class defaults and "tree" from a record
            // must become the same key. The field itself changes, so a later save writes the
            // lower-cased name.
            BaseName = platform::LowerAscii(BaseName);
            // The key is copied while the lock is held: the file name and the second search use
            // these copies, not the fields, which are unprotected during the read.
            name = BaseName;
            variant = Variant;
            shared = true;
            // An entry whose model is empty counts as found too, so a file that could not be read
            // is not tried again for each thing.
            if (TSharedImage* entry = control->Images.Find(name, variant)) {
                ShowSharedModel(entry->Model);
                return;
            }
        }
    }
    // Without a variant, a base name or the map's control object: the
    // thing's own model, read as usual (outside the world lock).
    if (!shared) {
        TTerrainObject::BuildModel();
        return;
    }

    // The file is read outside the world lock. Another thing of the same
    // name and variant may have added the entry meanwhile: the first entry
    // wins and this reading is dropped, so every sharer shows one model.
    vn3d::TModelPtr loaded =
        vn3d::LoadModelFile(FindModelFile(SharedModelFileName(name, variant)), TextureTableOf(GetWorld()));
    std::shared_ptr<vn3d::TModelRecord> model(loaded.release(), vn3d::TModelDeleter{});

    TWorldLockGuard lock(WorldLock());
    // The control object is looked up afresh, because the pointer from the first search may no
    // longer hold after the time without the lock. If none is found now, the model is shown
    // unlisted and this thing alone keeps it.
    if (TTerrainImageControlObject* control = FindSceneryControl(this)) {
        if (TSharedImage* existing = control->Images.Find(name, variant)) {
            model = existing->Model;
        } else {
            auto entry = std::make_unique<TSharedImage>();
            entry->Name = name;
            entry->Variant = variant;
            entry->Model = model;
            control->Images.Append(std::move(entry));
        }
    }
    ShowSharedModel(model);
}

void TTerrainObjectEx::ShowSharedModel(const std::shared_ptr<vn3d::TModelRecord>& model) {
    // A model shown before may still be drawn by a thread holding a busy
    // mark: every shared model this thing showed is kept until it goes.
    if (model && std::find(sharedModels_.begin(), sharedModels_.end(), model) == sharedModels_.end())
        sharedModels_.push_back(model);
    // Only a raw pointer is handed over. The reference stored above must therefore come first, as
    // it is what keeps the record alive.
    ReplaceModel(model.get(), false);
}

std::int32_t TTerrainObjectEx::RecordSize(std::int32_t version) {
    // Version 4 gives the base size alone, version 5 the base size plus 30.
    return TTerrainObject::RecordSize(version) + (version >= kBlockVersion ? kBlockSize : 0);
}

bool TTerrainObjectEx::LoadFromRecord(std::span<const std::uint8_t> record, TLoadStreamObject& context,
                                      std::int32_t version) {
    if (!TTerrainObject::LoadFromRecord(record, context, version)) return false;
    // Older records carry no block, so the variant and name set by InitDefaults remain in force.
    if (version < kBlockVersion) return true;
    // The block starts right behind the base part; the record must be at least that long for
    // subspan to be defined.
    platform::BinaryReader in(record.subspan(static_cast<std::size_t>(TTerrainObject::RecordSize(version))));
    const std::int32_t variant = in.i32();
    std::string baseName = in.shortString(kBaseNameCapacity);
    // Both values are read into locals and stored only after this test, so a block cut short
    // leaves Variant and BaseName as they were, although the base part has already been loaded.
    if (!in.ok()) return false;
    Variant = variant;
    BaseName = std::move(baseName);
    return true;
}

bool TTerrainObjectEx::SaveToRecord(std::span<std::uint8_t> record, TLoadStreamObject& context,
                                    std::int32_t version) {
    if (!TTerrainObject::SaveToRecord(record, context, version)) return false;
    if (version < kBlockVersion) return true;
    platform::BinaryWriter out;
    // The order must match LoadFromRecord: 4 bytes of variant, then a length byte and up to 10
    // characters, which takes at most 15 of the 30 bytes.
    out.i32(Variant);
    out.shortString(BaseName, kBaseNameCapacity);
    // RecordSize was checked by the base save, so the block fits; the last
    // 15 bytes stay as the caller filled them.
    const std::size_t offset = static_cast<std::size_t>(TTerrainObject::RecordSize(version));
    std::copy(out.data().begin(), out.data().end(), record.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

// ============================================================================
// Scenery classes
// ============================================================================

namespace {

// Only records the choice; the model is read later by BuildModel. Call it after the inherited
// InitDefaults, which would set the variant back to -1.
void SetSharedModel(TTerrainObjectEx& thing, const char* baseName, std::int32_t variant) {
    thing.BaseName = baseName;
    thing.Variant = variant;
}

}  // namespace

void TGrass01::InitDefaults() {
    TPlant::InitDefaults();
    SetSharedModel(*this, kGrassModels.BaseName, 1);
}

void TLilac01::InitDefaults() {
    TPlant::InitDefaults();
    const std::int32_t r = platform::Random(10);
    // Of the ten draws, 4 and 5 give variant 2, 6 and 7 give 3, and the other six (0 to 3, 8, 9)
    // give 1, so variant 1 comes up three times as often as either other.
    SetSharedModel(*this, kLilacModels.BaseName, r == 4 || r == 5 ? 2 : r == 6 || r == 7 ? 3 : 1);
}

void TLilly::InitDefaults() {
    TPlant::InitDefaults();
    // 0-1 give 1, 2-3 give 2, 4-5 give 3, 6-7 give 4, 8-9 give 5.
    SetSharedModel(*this, kLilliesModels.BaseName, platform::Random(10) / 2 + 1);
}

void TReed::InitDefaults() {
    TPlant::InitDefaults();
    SetSharedModel(*this, kReedsModels.BaseName, 1);
}

void TReedCluster::InitDefaults() {
    TPlant::InitDefaults();
    // Draws of 0 to 2 become variants 2 to 4, the last that kReedsModels has; variant 1 of the
    // same base name is left to TReed.
    SetSharedModel(*this, kReedsModels.BaseName, platform::Random(3) + 2);
}

void TIvy01::InitDefaults() {
    TPlant::InitDefaults();
    SetSharedModel(*this, kIvyModels.BaseName, 1);
}

void TShrub01::InitDefaults() {
    TShrub::InitDefaults();
    SetSharedModel(*this, kShrubModels.BaseName, 1);
}

void TTree01::InitDefaults() {
    TTree::InitDefaults();
    SetSharedModel(*this, kTreeModels.BaseName, 1);
    // The heading is not part of the shared key, so trees that face different ways still show one
    // model.
    SetHeading(static_cast<float>(platform::Random(360)));
}

void TTree02::InitDefaults() {
    TTree::InitDefaults();
    SetSharedModel(*this, kTreeModels.BaseName, 2);
    SetHeading(static_cast<float>(platform::Random(360)));
}

void TTreeF::InitDefaults() {
    TTree::InitDefaults();
    // BuildModel turns this pair into the file name tree03.cgm.
    SetSharedModel(*this, kTreeModels.BaseName, 3);
    SetHeading(static_cast<float>(platform::Random(360)));
}

// Derives from TTerrainObject directly, so boulders bypass the map's shared list and their records
// have no variant block.
void TBoulder::BuildModel() { SetModelFile(kBoulderModelFile); }

// ============================================================================
// Unit
// ============================================================================

void AttachSharedScenery(TWorld* map) {
    // The earlier hook runs before the null test, so it sees every call, even one without a map.
    if (gPreviousWorldCreated) gPreviousWorldCreated(map);
    if (!map) return;
    map->SetUnitName("uTerrainObjects");
    // Without a control object, BuildModel falls back to the plain model for things in the default
    // world.
    if (map->IsDefaultWorld) return;
    map->AddThing(NewThing<TTerrainImageControlObject>());
}

void InitSceneryUnit() {
    // The class registry belongs to the root, so without one neither the classes nor the hook are
    // installed.
    if (!Root) return;
    for (const TThingClass* classRef :
         {&TTree::ClassRef(), &TTree01::ClassRef(), &TTree02::ClassRef(), &TTreeF::ClassRef(), &TBoulder::ClassRef(),
          &TLilly::ClassRef(), &TReedCluster::ClassRef(), &TReed::ClassRef(), &TGrass01::ClassRef(),
          &TLilac01::ClassRef(), &TIvy01::ClassRef(), &TShrub01::ClassRef()})
        Root->RegisterClass(*classRef);
    // Installing twice would make the hook call itself.
    if (OnWorldCreated == &AttachSharedScenery) return;
    gPreviousWorldCreated = ChainWorldCreated(&AttachSharedScenery);
}

}  // namespace zarvo
