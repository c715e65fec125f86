#pragma once
// The character-sheet plug-in library: the client forwards key and mouse
// events of an open sheet to these two entry points. This library has no
// draw entry, so the client always shows its own inventory window.

#include <cstdint>

#define TALLYLEAF_EXPORT extern "C" __attribute__((visibility("default")))

// Does nothing: mouse events leave the library as it was.
TALLYLEAF_EXPORT void TallyleafMouseEvent(std::uint32_t message, std::uint32_t wParam,
                                          std::uint32_t lParam);
// Notes an Escape press (character code 27); every other code is ignored.
TALLYLEAF_EXPORT void TallyleafKeyEvent(std::uint32_t charCode);

namespace tallyleaf {
// Set by the first Escape press and never cleared; false at load.
extern bool EscapePressed;
}  // namespace tallyleaf
