#include "engine/animation.h"

#include <limits>

#include "engine/model_range.h"
#include "engine/modifiers.h"

namespace vn3d {

namespace {

const TAnimationKey* KeyAt(const TAnimationRecord& a, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= a.Keys.size()) return nullptr;
    return &a.Keys[static_cast<std::size_t>(index)];
}

// The change per frame from one key to the next on one of the six
// channels (translation x, y, z, rotation x, y, z), in double: two finite
// keys far apart in the float range may differ by more than a float holds.
// Keys on the same frame divide by 1.
double ChangePerFrame(const TAnimationKey& current, const TAnimationKey& next, int channel) {
    double frames = static_cast<double>(next.Frame) - current.Frame;
    if (frames == 0) frames = 1;
    const TVector3& a = channel < 3 ? current.Translation : current.Rotation;
    const TVector3& b = channel < 3 ? next.Translation : next.Rotation;
    const int axis = channel % 3;
    const double from = axis == 0 ? a.x : axis == 1 ? a.y : a.z;
    const double to = axis == 0 ? b.x : axis == 1 ? b.y : b.z;
    return (to - from) / frames;
}

// The stored changes stop at the float range; stepping works from the keys.
void ComputeChanges(TElementRecord& e, const TAnimationKey& current, const TAnimationKey& next) {
    for (int c = 0; c < 6; ++c) e.Changes[c] = ClampToFloat(ChangePerFrame(current, next, c));
}

// One translation step: the position moves by the change per frame. Between
// two keys it stays between them; the step that passes a key may carry it
// past the last float, where it stops.
void StepTranslation(float& position, double change) { position = ClampToFloat(position + change); }

// StepAngle with the change per frame in double; the stored change (which
// becomes 0 once the angle reached its target) decides whether it moves.
void StepRotation(float& angle, float& storedChange, double change, float target) {
    if (storedChange == 0) return;
    const double next = angle + change;
    if ((change > 0 && next > target) || (change < 0 && next < target)) {
        angle = target;
        storedChange = 0;
    } else {
        angle = static_cast<float>(next);
    }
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

void ComputeKeyChanges(TElementRecord& element, const TAnimationKey& current, const TAnimationKey& next) {
    ComputeChanges(element, current, next);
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
        StepTranslation(e.Position.x, ChangePerFrame(*current, *next, 0));
        StepTranslation(e.Position.y, ChangePerFrame(*current, *next, 1));
        StepTranslation(e.Position.z, ChangePerFrame(*current, *next, 2));
        StepRotation(e.Rotation.x, e.Changes[3], ChangePerFrame(*current, *next, 3), next->Rotation.x);
        StepRotation(e.Rotation.y, e.Changes[4], ChangePerFrame(*current, *next, 4), next->Rotation.y);
        StepRotation(e.Rotation.z, e.Changes[5], ChangePerFrame(*current, *next, 5), next->Rotation.z);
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
