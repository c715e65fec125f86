#pragma once
// The play field's view state that world objects read while they draw and
// pick: the aspect of the field window, the last mouse position in it and
// the viewport read before each pick. The play field writes them (its
// message thread the mouse, its render thread the rest); the camera's
// projection and pick matrix read them on the render thread. They live in
// the world library so that world objects and their tests can use them
// without the field; each value is atomic because the writer and the
// reader may be different threads.

#include <array>
#include <atomic>
#include <cstdint>

namespace zarvo {

// Field window width / height; 1.0 until the field window has a size.
extern std::atomic<float> ViewAspect;

// The mouse position in the field window's client coordinates, last seen.
struct TFieldMouse {
    std::atomic<std::int32_t> X{0};
    std::atomic<std::int32_t> Y{0};
};
extern TFieldMouse FieldMouse;

// GL_VIEWPORT (x, y, width, height) as read before each pick.
extern std::array<std::atomic<std::int32_t>, 4> ViewportRect;

}  // namespace zarvo
