#pragma once
// A counting and recording layer over OpenGL for the render benchmark only.
//
// The benchmark program defines the GL entry points that the client's
// drawing uses (gl_recorder.cpp); each one forwards to the library's own
// (found with dlsym(RTLD_NEXT)) and, while asked, counts what it does and
// records it. Nothing of this is linked into the programs: they call the
// library directly and pay nothing.
//
// What is counted per frame: triangles, glBegin/glEnd blocks, enables and
// disables, texture binds, matrix operations, colour, material, light and
// fog changes (outside blocks), other state (alpha and blend functions,
// widths, hints, clears, names), display-list calls and pixel rectangles.
// A display list's content is recorded when it is compiled, so calling it
// counts what it holds (its calls excepted: a list replays inside GL).
//
// What is recorded (a capture): every call a frame makes outside list
// compiles, with the real matrices at each call that depends on them, the
// GL state when the capture began, and the recorded content of every list.
// The minimal program (minimal_frame.h) is built from it.
//
// All of it runs on the thread whose GL context is current.

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace glrec {

struct TCounts {
    std::int64_t Calls = 0;
    std::int64_t Triangles = 0;
    std::int64_t Blocks = 0;
    std::int64_t Enables = 0;
    std::int64_t Binds = 0;
    std::int64_t Matrices = 0;
    std::int64_t Colours = 0;
    std::int64_t OtherState = 0;
    std::int64_t ListCalls = 0;
    std::int64_t PixelRects = 0;

    TCounts& operator+=(const TCounts& other);
    // Every state change counted: enables, binds, matrices, colours and
    // other state.
    std::int64_t StateChanges() const { return Enables + Binds + Matrices + Colours + OtherState; }
};

enum class TOpKind : std::uint8_t {
    // Geometry. Vertex, Normal, TexCoord and Color carry their values in F
    // (texture coordinates as s, t, r, q; colours as floats 0..1).
    Begin,
    End,
    Vertex,
    Normal,
    TexCoord,
    Color,
    Rect,
    // State.
    Enable,
    Disable,
    BindTexture,
    MatrixMode,
    LoadIdentity,
    // Data: offset of 16 floats (column-major).
    LoadMatrix,
    MultMatrix,
    PushMatrix,
    PopMatrix,
    // Parameters: A and B name the parameter (light and name, face and
    // name, ...), F holds the values.
    Light,
    LightModel,
    Material,
    Fog,
    ColorMaterial,
    AlphaFunc,
    BlendFunc,
    LineWidth,
    PointSize,
    Hint,
    DepthFunc,
    ClearColor,
    Clear,
    // Names of the selection mode.
    InitNames,
    LoadName,
    PushName,
    PopName,
    // Executed at once even while a list is compiled.
    SelectBuffer,
    RenderMode,
    // A: the list; B: the matrix mode when it was called.
    CallList,
    RasterPos,
    // A: width, B: height; Data: index of the RGBA pixels.
    DrawPixels,
};

struct TGLOp {
    TOpKind Kind{};
    std::uint32_t A = 0;
    std::uint32_t B = 0;
    float F[4] = {0, 0, 0, 0};
    // LoadMatrix, MultMatrix: offset of the matrix in the float store.
    // Begin, Rect, RasterPos, CallList and Light in a captured frame: offset
    // of the real model-view, projection and texture matrices (48 floats).
    // DrawPixels: index of the pixels.
    std::int64_t Data = -1;
};

struct TListRecord {
    TCounts Counts;
    std::vector<TGLOp> Ops;
};

// A frame as it was drawn.
struct TCapture {
    // The state when the capture began, as state operations (the light
    // positions in eye coordinates).
    std::vector<TGLOp> Initial;
    float InitialColor[4] = {1, 1, 1, 1};
    float InitialNormal[3] = {0, 0, 1};
    float InitialTexCoord[4] = {0, 0, 0, 1};
    std::uint32_t InitialTexture = 0;
    std::vector<TGLOp> Ops;
};

// The recorder's stores, shared by the capture and the lists.
const std::vector<float>& Floats();
const std::vector<std::uint8_t>& Pixels(std::int64_t index);
// The recorded content of a display list, or nothing.
const TListRecord* List(GLuint id);

// Counting: between Start and Stop, what the frame executes.
void StartCounting();
TCounts StopCounting();

// Capturing: between Start and Stop, what the frame calls. Start queries
// the context's state.
void StartCapture();
TCapture StopCapture();

}  // namespace glrec
