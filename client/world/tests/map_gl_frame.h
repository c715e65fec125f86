#pragma once
// Drawing and picking a whole map in a 64 x 64 offscreen GL context that
// looks down the z axis onto -1 .. 1 in x and y, on a white background.

#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "client/world/world_map.h"
#include "platform/testing/offscreen_gl.h"

namespace zarvo::testing {

inline constexpr int kMapFrameSize = 64;

inline void MapFrameProjection() { glOrtho(-1, 1, -1, 1, -10, 10); }

// Clears to white and draws the map's frame.
inline void RenderMapFrame(TWorld* map) {
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    MapFrameProjection();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    map->Render();
    glFinish();
}

// The names the map's pick pass puts at a pixel (origin bottom left).
inline std::vector<std::uint32_t> MapNamesAt(TWorld* map, int x, int y) {
    TPickPoint pick;
    pick.X = x;
    pick.Y = kMapFrameSize - y;
    pick.Viewport[2] = kMapFrameSize;
    pick.Viewport[3] = kMapFrameSize;
    auto hits = platform::testing::PickNames(x, y, 1, MapFrameProjection, [&] {
        glPushName(0);
        map->RenderPick(pick);
        glPopName();
    });
    std::vector<std::uint32_t> names;
    for (const auto& hit : hits) names.insert(names.end(), hit.begin(), hit.end());
    return names;
}

// Whether the pixel still shows the white background.
inline bool IsMapBackground(platform::testing::OffscreenGL& gl, int x, int y) {
    auto pixel = gl.ReadPixel(x, y);
    return pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255;
}

}  // namespace zarvo::testing
