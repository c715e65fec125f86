/*
 * Holds the shared editor flags with their start values and sets them again on request; a changed
 * start value has to be changed in both lists.
 */
#include "editor/editor_globals.h"

namespace vantor {

std::atomic<vn3d::TModelRecord*> CurrentModel{nullptr};
std::atomic<std::uint8_t> FrontLightOn{1};
std::atomic<std::uint8_t> BackLightOn{0};
std::atomic<std::uint8_t> WireFrameOn{0};
std::atomic<std::uint8_t> ModifierPanelShown{0};
std::atomic<std::uint8_t> LayoutChanged{1};

void ResetEditorGlobals() {
    CurrentModel = nullptr;
    FrontLightOn = 1;
    BackLightOn = 0;
    WireFrameOn = 0;
    ModifierPanelShown = 0;
    LayoutChanged = 1;
}

}  // namespace vantor
