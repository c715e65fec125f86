/*
 * Latches an Escape press in one flag that outlasts the event; mouse events are dropped.
 */
#include "plugin/tallyleaf.h"

namespace tallyleaf {
bool EscapePressed = false;
}  // namespace tallyleaf

void TallyleafMouseEvent(std::uint32_t, std::uint32_t, std::uint32_t) {}

void TallyleafKeyEvent(std::uint32_t charCode) {
    constexpr std::uint32_t kEscape = 27;
    if (charCode == kEscape) tallyleaf::EscapePressed = true;
}
