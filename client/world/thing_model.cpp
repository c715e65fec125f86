// Thing: model loading, model properties, bones and animations.
#include <string>

#include "client/world/rules_helpers.h"
#include "client/world/startup_services.h"
#include "client/world/terrain_bases.h"
#include "client/world/thing.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "engine/animation.h"
#include "engine/cgm_file.h"
#include "engine/model_records.h"
#include "engine/modifiers.h"
#include "platform/text.h"

namespace zarvo {

namespace {

// Lower case on the model's side lets callers compare with plain lower-case literals such as
// "idle1" or "hand_r".
std::string LowerName(const std::u16string& name) { return platform::LowerAscii(platform::Utf16ToCp1252(name)); }

std::string AnimationName(const vn3d::TModelRecord* model, const vn3d::TAnimationRecord& animation) {
    return LowerName(vn3d::GetModelString(model, animation.NameId));
}

}  // namespace

void Thing::SetModelFile(const std::string& name) {
    // Kept because ModelFile is overwritten before the load has succeeded; the failure branch puts
    // it back.
    const std::string previousFile = ModelFile;
    ModelFile = name;
    // The test ignores case and accepts the extension anywhere in the name: "Orc" becomes
    // "Orc.cgm", while "Orc.CGM" stays as it is.
    if (platform::LowerAscii(ModelFile).find(".cgm") == std::string::npos) ModelFile += ".cgm";

    // The file is read outside the world lock; only the swap is made under
    // it, and the old model is freed once nobody draws it.
    vn3d::TModelPtr model = vn3d::LoadModelFile(FindModelFile(ModelFile), TextureTableOf(GetWorld()));

    TWorldLockGuard lock(WorldLock());
    if (model) {
        ReplaceModel(model.release(), true);
        ReadModelProperties();
    } else {
        // A missing or unreadable file keeps the previous model, its
        // ownership and its file name.
        ModelFile = previousFile;
    }
    // Must come after ReadModelProperties, which sets LabelHeight from the bounds alone; a "foot"
    // element then refines it. It also runs when the load failed, against whatever model is still
    // current.
    FindBones();
}

void Thing::ReadModelProperties() {
    vn3d::TModelRecord* model = CurrentModel();
    if (!model) return;
    // Bounds holds the minimum corner in 0..2 and the maximum corner in 3..5, each as x, y, z, so
    // Bounds[4] is the top.
    Bounds[0] = model->BoundsMin.x;
    Bounds[1] = model->BoundsMin.y;
    Bounds[2] = model->BoundsMin.z;
    Bounds[3] = model->BoundsMax.x;
    Bounds[4] = model->BoundsMax.y;
    Bounds[5] = model->BoundsMax.z;
    LabelHeight = Bounds[4];
    std::string face = vn3d::GetModelProperty(model, "Face");
    // Only a missing or empty property gives 5; an explicit "0" stays 0.
    Face = face.empty() ? 5 : StrToIntOrZero(face);
    // Without a property string the idle share below is 1.0, so a model that has the idle
    // animation animates all the time.
    const bool hasProperties = !vn3d::GetModelString(model, model->PropertyStringId).empty();

    for (std::size_t i = 0; i < model->Animations.size(); ++i) {
        const std::int32_t index = static_cast<std::int32_t>(i);
        const std::string name = AnimationName(model, model->Animations[i]);
        if (name == kIdleAnimationName) {
            IdleAnimationShare =
                hasProperties ? StrToFloatOrZero(vn3d::GetModelProperty(model, "IdleAnimationPCT")) : 1.0f;
            if (IdleAnimationShare == 1.0f) AlwaysAnimate = 1;
            // Idle and stand both start playing as they are found, so when a model has both, the
            // later one in its list stays current.
            PlayAnimation(index);
            // An always-idling thing leaves the terrain's cached region lists
            // and is drawn on its own.
            if (InRegion) {
                InRegion = 0;
                if (Region && Region->Things) {
                    Region->Things->RemoveThing(this);
                    Region->ThingsListValid = 0;
                }
            }
        } else if (name == kStandAnimationName) {
            StandAnimation = index;
            PlayAnimation(index);
        } else if (name == "idle1" || name == "idle2" || name == "idle3") {
            // The digit picks the slot: "idle2" gives '2' - '1' = 1.
            IdleAnimations[name[4] - '1'] = index;
        } else if (name == kWalkAnimationName) {
            WalkAnimation = index;
        }
    }
    InventoryWidth = StrToIntOrZero(vn3d::GetModelProperty(model, "InvReqX"));
    InventoryHeight = StrToIntOrZero(vn3d::GetModelProperty(model, "InvReqY"));
    // Both sizes must be nonzero; a width of 2 with no height gives scale 0.
    InventoryScale = (InventoryWidth != 0 && InventoryHeight != 0) ? 1.0f : 0.0f;
}

void Thing::FindBones() {
    // Cleared before the early return, so a thing without a model or elements keeps no bone index
    // from an earlier one.
    FootPosition = {};
    HandBone = -1;
    vn3d::TModelRecord* model = CurrentModel();
    if (!model || !model->Elements) return;
    for (int i = 0; i < model->Elements->Count(); ++i) {
        const vn3d::TElementRecord* element = model->Elements->Get(i);
        if (!element) continue;
        const std::string name = LowerName(vn3d::GetElementName(element));
        if (name == "foot") {
            FootPosition = element->Position;
            // Measures from the foot to the top of the bounds: a top of 1.8 and a foot at 0.1 give
            // 1.7.
            LabelHeight = model->BoundsMax.y - element->Position.y;
        } else if (name == "hand_r") {
            HandBone = i;
        }
    }
}

void Thing::PlayAnimation(std::int32_t index) {
    vn3d::TModelRecord* model = CurrentModel();
    // A rejected index, such as the -1 of an animation that was not found, leaves CurrentAnimation
    // and the running animation alone.
    if (!model || index < 0 || index >= static_cast<std::int32_t>(model->Animations.size())) return;
    CurrentAnimation = index;
    vn3d::StartAnimation(model, index);
    vn3d::ApplyModifiers(model, vn3d::kModAnimationFrame);
}

void Thing::PlayAnimationNamed(std::string_view name) {
    vn3d::TModelRecord* model = CurrentModel();
    if (!model) return;
    const std::string wanted = platform::LowerAscii(name);
    for (std::size_t i = 0; i < model->Animations.size(); ++i) {
        // The first match wins, and an unknown name changes nothing.
        if (AnimationName(model, model->Animations[i]) == wanted) {
            PlayAnimation(static_cast<std::int32_t>(i));
            return;
        }
    }
}

}  // namespace zarvo
