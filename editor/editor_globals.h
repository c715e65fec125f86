#pragma once
// Editor-wide state that the main window and the view threads share: the
// model being edited as the view threads see it, and the flags of the View
// and Element menus. One instance each; the threads read them without a
// lock, so they are atomics.

#include <atomic>
#include <cstdint>

#include "engine/model_records.h"

namespace vantor {

// The open model as the view's window and render threads read it; changed
// only while the view is paused or not yet started, and cleared before the
// model is freed.
extern std::atomic<vn3d::TModelRecord*> CurrentModel;

// View > Front Light (on at start), Back Light, WireFrame.
extern std::atomic<std::uint8_t> FrontLightOn;
extern std::atomic<std::uint8_t> BackLightOn;
extern std::atomic<std::uint8_t> WireFrameOn;
// Whether the modifier side panel is shown (the view then draws the active
// modifier of a single selected element).
extern std::atomic<std::uint8_t> ModifierPanelShown;
// Set when the window or a side panel changed size; the render thread lays
// the view out again and clears it.
extern std::atomic<std::uint8_t> LayoutChanged;

// Back to the start values (tests; the program starts with them).
void ResetEditorGlobals();

}  // namespace vantor
