/*
 * Keys turns into a model's animation by posing the elements themselves for a moment, and computes
 * a model's bounds just before the writer gets it.
 */
#include "assets/model_parts.h"

#include <algorithm>

#include "engine/model_editing.h"

namespace zarvo::assets {

int AddTurnAnimation(vn3d::TModelRecord* model, const std::string& name, const std::vector<TTurnKey>& keys) {
    const int animation = vn3d::NewAnimation(model, name);
    if (animation < 0) return animation;
    std::int32_t length = 0;
    for (const TTurnKey& key : keys) {
        if (!key.Element) continue;
        const vn3d::TVector3 pose = key.Element->Rotation;
        // SetAnimationKey receives only the element's index, so the element itself carries the
        // key's rotation during the call and gets its own back afterwards.
        key.Element->Rotation = key.Rotation;
        vn3d::SetAnimationKey(model, animation, key.Frame, key.Element->ListIndex);
        key.Element->Rotation = pose;
        length = std::max(length, key.Frame);
    }
    model->Animations[static_cast<std::size_t>(animation)].Length = length;
    return animation;
}

void WriteModel(TDataSetWriter& out, const std::string& file, vn3d::TModelRecord* model) {
    vn3d::ComputeModelBounds(model);
    out.Model(file, model);
}

}  // namespace zarvo::assets
