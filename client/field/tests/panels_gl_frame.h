#pragma once
// The in-view panels in a square offscreen GL context: the drawing state the
// render thread keeps for them, frames of a map on a dark blue background,
// the map's pick pass at a pixel and pixels read at view coordinates.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "client/field/field.h"
#include "client/field/render_frame.h"
#include "client/world/bitmap_fonts.h"
#include "client/world/tests/font_sheet_fixture.h"
#include "client/world/world_map.h"
#include "engine/gl_state.h"
#include "platform/testing/offscreen_gl.h"

namespace zarvo::testing {

using Pixel = std::array<std::uint8_t, 4>;

// The viewport of a width x height context and the render thread's state
// that panels rely on.
inline void SetUpPanelsGL(int width, int height) {
    glViewport(0, 0, width, height);
    vn3d::ResetDrawCaches();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glAlphaFunc(GL_GREATER, 0.2f);
    glEnable(GL_ALPHA_TEST);
    ViewportWidth = width;
    ViewportHeight = height;
}
inline void SetUpPanelsGL(int size) { SetUpPanelsGL(size, size); }

inline void ClearToPanelsBackground() {
    glClearColor(0.0f, 0.0f, 0.25f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Glyph sheets of both fonts in the program folder whose printable glyphs
// from '!' to '~' fill their whole cells in white (the space stays empty, as
// in a real sheet), then the fonts built from them.
inline void WriteWhiteFontSheets(const std::filesystem::path& folder) {
    SheetImage sheet = FontSheet();
    for (int code = 33; code < 127; ++code) sheet.FillGlyph(code, 12, Bgr{255, 255, 255});
    sheet.Write(folder / "Script5");
    SheetImage sheet1 = FontSheet();
    for (int code = 33; code < 127; ++code) sheet1.FillGlyph(code, 11, Bgr{255, 255, 255});
    sheet1.Write(folder / "Script6");
    InitBitmapFonts();
}

// One frame of the map on the dark blue background.
inline void RenderPanelsFrame(TWorld* map) {
    ClearToPanelsBackground();
    map->Render();
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The names the map's pick pass puts at a pixel (origin bottom left) of a
// size x size view.
inline std::vector<std::uint32_t> PanelsPickNames(TWorld* map, int x, int y, int size) {
    std::vector<std::uint32_t> buffer(512, 0);
    glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(0);
    TPickPoint point;
    point.X = x;
    point.Y = size - y;
    point.Viewport[2] = size;
    point.Viewport[3] = size;
    map->RenderPick(point);
    const GLint hits = glRenderMode(GL_RENDER);
    return HitNames(buffer, hits);
}

// The pixel column or row of a view coordinate (-1 .. +1).
inline int ViewToPixel(float v, int size) { return static_cast<int>((v + 1.0f) * 0.5f * size); }

inline Pixel PixelAtView(platform::testing::OffscreenGL& gl, float x, float y, int size) {
    return gl.ReadPixel(ViewToPixel(x, size), ViewToPixel(y, size));
}

inline bool NearColour(const Pixel& p, int r, int g, int b, int tolerance = 24) {
    return std::abs(p[0] - r) < tolerance && std::abs(p[1] - g) < tolerance && std::abs(p[2] - b) < tolerance;
}

// The dark blue background.
inline bool IsPanelsBackground(const Pixel& p) { return NearColour(p, 0, 0, 64); }

}  // namespace zarvo::testing
