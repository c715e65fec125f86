#pragma once
// Puts the element clipboard block on the system clipboard and takes it
// back, under the format registered at engine start-up ("st_DXFProcCBF").
// Needs a running QGuiApplication; GUI thread only.

#include <span>

#include "engine/model_records.h"

namespace vn3d {

// Copies the selected elements (list indices); false when there is no
// clipboard or the format is not registered.
bool CopyElementsToClipboard(const TModelRecord* model, std::span<const int> selected);
// Pastes the elements of the clipboard's block into the model; false when
// the clipboard holds no block of the format or the block is refused.
bool PasteElementsFromClipboard(TModelRecord* model);

}  // namespace vn3d
