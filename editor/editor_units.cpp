/*
 * Holds the plug-in slots, which stay empty until a unit's init function fills them.
 */
#include "editor/editor_units.h"

namespace vantor {

TDxfReader LoadDxfProc = nullptr;
TTexturePaletteFactory CreateTexturePaletteUnit = nullptr;
TModifierPagesFactory CreateModifierPagesUnit = nullptr;
TAnimationUnitFactory CreateAnimationUnit = nullptr;

}  // namespace vantor
