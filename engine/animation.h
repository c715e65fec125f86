#pragma once
// Key-frame animation playback: elements move from key to key of an
// animation, one frame per step, with per-frame changes of translation and
// rotation; rotations stop at the next key's angle.

#include <cstdint>

#include "engine/model_records.h"

namespace vn3d {

// Results of StepAnimation.
inline constexpr int kStepNothingDone = 0;
inline constexpr int kStepMoved = 1;
inline constexpr int kStepNothingMoved = 2;
inline constexpr int kStepPastLastKey = 3;

// Puts every element on its first key of the animation and sets the frame
// to 0. Nothing for a nil model or an index out of range.
void StartAnimation(TModelRecord* model, int animation);
// Advances one frame; answers one of the kStep... results.
int StepAnimation(TModelRecord* model, int animation);
// Starts over when needed, then steps until the wanted frame.
void GoToAnimationFrame(TModelRecord* model, int animation, std::int32_t frame);
// The element's per-frame changes for the segment from one key to the next
// (those stepping moves it by).
void ComputeKeyChanges(TElementRecord& element, const TAnimationKey& current, const TAnimationKey& next);
// angle += delta; an angle that passes the target stops there and the delta
// becomes 0.
void StepAngle(float& angle, float& delta, float target);

}  // namespace vn3d
