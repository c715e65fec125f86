/*
 * Builds an OpenGL context that draws into an offscreen EGL buffer, and reads the pixels back for
 * tests. Create finds a display and a config, CreateSharing borrows both from another object, and
 * CreateContext does the rest for either. Destroy does nothing while display_ is null, so display_
 * is set before the steps whose failure calls it. Pixel reads use whichever context is current on
 * the calling thread.
 */
#include "platform/testing/offscreen_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

namespace platform::testing {

namespace {

std::string EglError(const char* what) {
    char code[16];
    // eglGetError reports on the thread's latest EGL call and then resets, so this must run before
    // any other EGL call, those in Destroy included.
    std::snprintf(code, sizeof code, "0x%04X", eglGetError());
    return std::string(what) + " failed (" + code + ")";
}

}  // namespace

OffscreenGL::~OffscreenGL() { Destroy(); }

bool OffscreenGL::Create(int width, int height) {
    Destroy();
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        error_ = "eglGetPlatformDisplayEXT is not available";
        return false;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        error_ = EglError("surfaceless EGL display");
        return false;
    }
    display_ = display;
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                    EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                    EGL_DEPTH_SIZE, 24, EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    // Finding no matching config still counts as success in EGL, with count at 0.
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count == 0) {
        error_ = EglError("eglChooseConfig");
        Destroy();
        return false;
    }
    return CreateContext(display, config, EGL_NO_CONTEXT, width, height);
}

bool OffscreenGL::CreateSharing(const OffscreenGL& other) {
    Destroy();
    if (!other.display_ || !other.context_) {
        error_ = "the context to share with does not exist";
        return false;
    }
    display_ = other.display_;
    return CreateContext(other.display_, other.config_, other.context_, other.width_, other.height_);
}

bool OffscreenGL::CreateContext(void* display, void* config, void* share, int width, int height) {
    config_ = config;
    const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    surface_ = eglCreatePbufferSurface(display, config, surfaceAttribs);
    if (surface_ == EGL_NO_SURFACE) {
        error_ = EglError("eglCreatePbufferSurface");
        Destroy();
        return false;
    }
    // A thread's default API is OpenGL ES; without this, eglCreateContext would not make a desktop
    // OpenGL context.
    eglBindAPI(EGL_OPENGL_API);
    context_ = eglCreateContext(display, config, share, nullptr);
    if (context_ == EGL_NO_CONTEXT) {
        error_ = EglError("eglCreateContext");
        Destroy();
        return false;
    }
    width_ = width;
    height_ = height;
    if (!MakeCurrent()) {
        Destroy();
        return false;
    }
    return true;
}

bool OffscreenGL::MakeCurrent() {
    if (!eglMakeCurrent(display_, surface_, surface_, context_)) {
        error_ = EglError("eglMakeCurrent");
        return false;
    }
    return true;
}

void OffscreenGL::Release() {
    if (display_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void OffscreenGL::Destroy() {
    if (!display_) return;
    // EGL puts off the deletion of a context or surface that is still current, so they are
    // released first.
    Release();
    if (context_) eglDestroyContext(display_, context_);
    if (surface_) eglDestroySurface(display_, surface_);
    context_ = nullptr;
    surface_ = nullptr;
    // The display is dropped without eglTerminate, which would also invalidate the contexts other
    // objects hold on it through CreateSharing.
    display_ = nullptr;
    config_ = nullptr;
    width_ = height_ = 0;
}

std::array<std::uint8_t, 4> OffscreenGL::ReadPixel(int x, int y) const {
    std::array<std::uint8_t, 4> rgba{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

std::vector<std::uint8_t> OffscreenGL::ReadPixels() const {
    // Widened before multiplying, so the product is not computed as int. Rows run bottom up with 4
    // bytes a pixel: in a 64 x 64 buffer, pixel (2, 1) starts at (1 * 64 + 2) * 4 = 264.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width_) * height_ * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

void OffscreenGLTest::SetUp() {
    // A fatal failure leaves SetUp here, and GoogleTest then skips the test body.
    ASSERT_TRUE(gl.Create(64, 64)) << gl.error();
    glViewport(0, 0, gl.width(), gl.height());
}

void OffscreenGLTest::TearDown() { gl.Destroy(); }

}  // namespace platform::testing
