/*
 * Gives the shared view state its storage and start values.
 */
#include "client/world/field_view.h"

namespace zarvo {

std::atomic<float> ViewAspect{1.0f};
TFieldMouse FieldMouse;
std::array<std::atomic<std::int32_t>, 4> ViewportRect{};

}  // namespace zarvo
