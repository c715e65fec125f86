#include "engine/animation.h"

#include <limits>

#include "engine/modifiers.h"

namespace vn3d {

namespace {

const TAnimationKey* KeyAt(const TAnimationRecord& a, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= a.Keys.size()) return nullptr;
    return &a.Keys[static_cast<std::size_t>(index)];
}

void ComputeChanges(TElementRecord& e, const TAnimationKey& current, const TAnimationKey& next) {
    // Keys on the same frame divide by 1.
    double frames = static_cast<double>(next.Frame) - current.Frame;
    if (frames == 0) frames = 1;
    e.Changes[0] = static_cast<float>((static_cast<double>(next.Translation.x) - current.Translation.x) / frames);
    e.Changes[1] = static_cast<float>((static_cast<double>(next.Translation.y) - current.Translation.y) / frames);
    e.Changes[2] = static_cast<float>((static_cast<double>(next.Translation.z) - current.Translation.z) / frames);
    e.Changes[3] = static_cast<float>((static_cast<double>(next.Rotation.x) - current.Rotation.x) / frames);
    e.Changes[4] = static_cast<float>((static_cast<double>(next.Rotation.y) - current.Rotation.y) / frames);
    e.Changes[5] = static_cast<float>((static_cast<double>(next.Rotation.z) - current.Rotation.z) / frames);
}

void ClearChanges(TElementRecord& e) {
    for (float& c : e.Changes) c = 0;
}

bool ValidAnimation(const TModelRecord* model, int animation) {
    return model && animation >= 0 && static_cast<std::size_t>(animation) < model->Animations.size();
}

}  // namespace

void StepAngle(float& angle, float& delta, float target) {
    angle += delta;
    if ((delta > 0 && angle > target) || (delta < 0 && angle < target)) {
        angle = target;
        delta = 0;
    }
}

void StartAnimation(TModelRecord* model, int animation) {
    if (!ValidAnimation(model, animation)) return;
    const TAnimationRecord& a = model->Animations[static_cast<std::size_t>(animation)];
    for (const auto& e : *model->Elements) {
        e->CurrentKey = -1;
        e->NextKey = -1;
    }
    // Each element takes the first two of its keys in array order.
    for (std::size_t k = 0; k < a.Keys.size(); ++k)
        for (const auto& e : *model->Elements) {
            if (e->ElementId != a.Keys[k].ElementId) continue;
            if (e->CurrentKey < 0) e->CurrentKey = static_cast<std::int32_t>(k);
            else if (e->NextKey < 0) e->NextKey = static_cast<std::int32_t>(k);
        }
    for (const auto& e : *model->Elements) {
        const TAnimationKey* current = KeyAt(a, e->CurrentKey);
        if (!current) continue;
        e->Position = current->Translation;
        e->Rotation = current->Rotation;
        if (const TAnimationKey* next = KeyAt(a, e->NextKey)) ComputeChanges(*e, *current, *next);
    }
    model->CurrentFrame = 0;
    ApplyModifiers(model, kModAnimationFrame);
}

int StepAnimation(TModelRecord* model, int animation) {
    if (!ValidAnimation(model, animation)) return kStepNothingDone;
    const TAnimationRecord& a = model->Animations[static_cast<std::size_t>(animation)];
    if (model->CurrentFrame == std::numeric_limits<std::int32_t>::max()) return kStepPastLastKey;
    const std::int32_t frame = ++model->CurrentFrame;

    bool keyAhead = false;
    for (const TAnimationKey& k : a.Keys) keyAhead = keyAhead || k.Frame > frame;
    if (!keyAhead) return kStepPastLastKey;

    bool moved = false;
    for (const auto& ep : *model->Elements) {
        TElementRecord& e = *ep;
        const TAnimationKey* current = KeyAt(a, e.CurrentKey);
        const TAnimationKey* next = KeyAt(a, e.NextKey);
        if (!current || !next) continue;
        e.Position.x += e.Changes[0];
        e.Position.y += e.Changes[1];
        e.Position.z += e.Changes[2];
        StepAngle(e.Rotation.x, e.Changes[3], next->Rotation.x);
        StepAngle(e.Rotation.y, e.Changes[4], next->Rotation.y);
        StepAngle(e.Rotation.z, e.Changes[5], next->Rotation.z);
        for (float c : e.Changes) moved = moved || c != 0;
        if (next->Frame >= frame) continue;

        // The segment is over: the next key of this element after it starts
        // the following one.
        std::int32_t following = -1;
        for (std::size_t k = 0; k < a.Keys.size(); ++k)
            if (a.Keys[k].ElementId == e.ElementId && a.Keys[k].Frame > next->Frame) {
                following = static_cast<std::int32_t>(k);
                break;
            }
        if (following >= 0) {
            e.CurrentKey = e.NextKey;
            e.NextKey = following;
            ComputeChanges(e, *KeyAt(a, e.CurrentKey), *KeyAt(a, e.NextKey));
        } else {
            e.NextKey = -1;
            ClearChanges(e);
        }
    }
    if (!moved) return kStepNothingMoved;
    ApplyModifiers(model, kModAnimationFrame);
    return kStepMoved;
}

void GoToAnimationFrame(TModelRecord* model, int animation, std::int32_t frame) {
    if (!ValidAnimation(model, animation)) return;
    if (model->CurrentFrame == -1 || model->CurrentFrame > frame) StartAnimation(model, animation);
    while (model->CurrentFrame < frame) {
        // Past the last key every further step only counts the frame.
        if (StepAnimation(model, animation) == kStepPastLastKey) {
            model->CurrentFrame = frame;
            break;
        }
    }
    ApplyModifiers(model, kModAnimationFrame);
}

}  // namespace vn3d
