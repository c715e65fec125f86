#pragma once
// The minimal program of a captured frame: the same triangles, pixel
// rectangles and selection names with the same textures and states, in the
// cheapest form fixed-function GL allows. The capture (gl_recorder.h) is
// walked once with the GL state simulated; every draw (a block, a
// rectangle, a raster position with its pixels, the blocks of every list
// the frame called, expanded) is emitted with only the state it needs that
// differs from what was emitted before it: enables, parameters, the bound
// texture (while texturing is on) and whole matrices, loaded instead of
// built up. Blocks of separate primitives that follow one another with
// nothing to change between them are joined, and every block of more than
// a few vertices is drawn from indexed arrays made once, with equal
// vertices stored once. (Display lists were tried: on Mesa's llvmpipe a list
// of the same triangles replays slower than indexed arrays.) A run makes
// only these calls, with no work between them.
//
// The minimal program runs in a context of its own that shares textures
// and lists with the program's (the program's caches of the GL state never
// see it). Setup() gives that context the captured frame's starting state;
// each run ends by putting it back.

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "bench/gl_recorder.h"

namespace glrec {

class TMinimalFrame {
public:
    TMinimalFrame() = default;
    ~TMinimalFrame() = default;
    TMinimalFrame(const TMinimalFrame&) = delete;
    TMinimalFrame& operator=(const TMinimalFrame&) = delete;

    // Makes the program of the capture (no GL call is made).
    void Build(const TCapture& capture);
    // Gives the current context the capture's starting state.
    void Setup() const;
    // Draws the frame once; answers the hit count of the last selection
    // pass (0 when the frame has none).
    GLint Run();
    void Release();

    // The selection buffer of the last selection pass and its hit count.
    std::span<const GLuint> SelectBuffer() const { return select_; }
    GLint LastHits() const { return lastHits_; }
    int ActionCount() const { return static_cast<int>(actions_.size()); }

private:
    // The program: GL calls with their values, the arrays held by them.
    std::vector<std::function<void()>> actions_;
    std::vector<TGLOp> setup_;
    std::array<GLuint, 512> select_{};
    GLint lastHits_ = 0;
};

}  // namespace glrec
