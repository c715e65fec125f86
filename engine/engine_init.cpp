/*
 * Runs the engine's start-up steps in a fixed order; shutting down calls the texture unit alone,
 * the other steps having no counterpart here.
 */
#include "engine/engine_init.h"

#include "engine/element_clipboard.h"
#include "engine/modifier_overlays.h"
#include "engine/modifiers.h"
#include "engine/textures.h"
#include "engine/vector_math.h"

namespace vn3d {

void InitEngine() {
    InitTextureUnit();
    RegisterElementClipboardFormat();
    BuildSinCosTables();
    InstallModifierListFactory();
    InstallModifierOverlays();
}

void DoneEngine() { DoneTextureUnit(); }

}  // namespace vn3d
