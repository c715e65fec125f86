#pragma once
// An offscreen OpenGL context for tests: EGL on Mesa's surfaceless platform
// with a pbuffer, bound to the desktop OpenGL API (compatibility profile), so
// tests draw with OpenGL 1.1, read pixels back and pick with GL_SELECT
// without an X server.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::testing {

class OffscreenGL {
public:
    OffscreenGL() = default;
    ~OffscreenGL();
    OffscreenGL(const OffscreenGL&) = delete;
    OffscreenGL& operator=(const OffscreenGL&) = delete;

    // Creates the context with a width x height RGBA pbuffer with a 24-bit
    // depth buffer and makes it current on this thread. On failure answers
    // false and sets error().
    bool Create(int width, int height);
    // A second context of the same size on other's display, with a pbuffer
    // of its own, that shares textures and display lists with other's
    // context but keeps a GL state of its own. Made current on this thread.
    bool CreateSharing(const OffscreenGL& other);
    bool MakeCurrent();
    void Release();
    void Destroy();

    // RGBA of one pixel, (0, 0) at the bottom left as OpenGL counts.
    std::array<std::uint8_t, 4> ReadPixel(int x, int y) const;
    std::vector<std::uint8_t> ReadPixels() const;

    int width() const { return width_; }
    int height() const { return height_; }
    const std::string& error() const { return error_; }

private:
    bool CreateContext(void* display, void* config, void* share, int width, int height);

    void* display_ = nullptr;
    void* config_ = nullptr;
    void* context_ = nullptr;
    void* surface_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    std::string error_;
};

// GoogleTest fixture: a 64 x 64 context current for each test, with the
// viewport set to the whole pbuffer.
class OffscreenGLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    OffscreenGL gl;
};

// Picks with GL_SELECT: sets up a pick matrix of size x size pixels around
// (x, y) in window coordinates (origin bottom left) on top of the given
// projection callback, runs draw, and answers the names of the hit records
// (the name stack of each hit, in hit order).
template <class Projection, class Draw>
std::vector<std::vector<std::uint32_t>> PickNames(int x, int y, int size, Projection projection,
                                                  Draw draw);

}  // namespace platform::testing

#include "platform/testing/offscreen_gl_pick.inl"
