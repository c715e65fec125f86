// The benchmark's GL entry points: each forwards to the library's and, while
// asked, counts and records (gl_recorder.h).
//
// Sections (grep the banners):
//   RECORDER STATE
//   QUERIES AT THE START OF A CAPTURE
//   ENTRY POINTS
#include "bench/gl_recorder.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace glrec {

namespace {

// ============================================================================
// RECORDER STATE
// ============================================================================

void* RealProc(const char* name) {
    // RTLD_NEXT starts the search after this object, so it passes over the same-named function
    // defined here. A plain lookup could answer the wrapper itself, which would then call itself
    // without end.
    void* proc = dlsym(RTLD_NEXT, name);
    if (!proc) {
        // A missing entry point ends the program, so the wrappers can call the pointer without
        // testing it.
        std::fprintf(stderr, "gl_recorder: %s not found in the GL library\n", name);
        std::abort();
    }
    return proc;
}

// The state shared by the entry points. Counting and capturing are switched separately and may
// overlap. A list compile takes precedence over both: while Compiling is not 0, counts and
// operations go to Current instead of the frame.
struct TRecorder {
    bool Counting = false;
    bool Capturing = false;
    TCounts Counts;

    // The list being compiled (0: none).
    GLuint Compiling = 0;
    // Gathers the list between glNewList and glEndList, which moves it into Lists under its id.
    TListRecord Current;
    // Filled whether or not a frame is being counted or captured, so a list compiled long before a
    // capture can still be looked up when the frame calls it.
    std::map<GLuint, TListRecord> Lists;

    // The block being drawn or compiled.
    bool InBlock = false;
    // Remembered from glBegin, because the triangles can be worked out only at glEnd, when the
    // number of vertices is known.
    GLenum BlockMode = 0;
    std::int64_t BlockVertices = 0;

    // Values that do not fit the four floats of an operation, such as matrices. Operations refer
    // to them by offset, which stays right when the vector grows and moves its memory; a pointer
    // would not.
    std::vector<float> Floats;
    // Copies of drawn images; the Data of a DrawPixels operation is an index into this vector.
    std::vector<std::vector<std::uint8_t>> Pixels;
    TCapture Capture;

    // The client arrays: enabled, components, stride in bytes, first value.
    struct TArray {
        // Switched by glEnableClientState and glDisableClientState, apart from the pointer, so the
        // pointer calls have to carry it over.
        bool Enabled = false;
        GLint Size = 3;
        GLsizei Stride = 0;
        // Borrowed from the program and read at glDrawElements, so the memory must still hold the
        // values then. Null until a float array has been given.
        const float* Data = nullptr;
        const float* At(GLuint index) const {
            // In GL a stride of 0 means packed values. With Size 3 and Stride 0 the step is 12
            // bytes, so index 2 lies at byte 24; with Stride 32 it lies at byte 64.
            const GLsizei step = Stride ? Stride : static_cast<GLsizei>(Size * sizeof(float));
            return reinterpret_cast<const float*>(reinterpret_cast<const std::uint8_t*>(Data) +
                                                  static_cast<std::size_t>(step) * index);
        }
    };
    TArray Vertices;
    TArray Normals;
    TArray TexCoords;
    TArray Colors;
};

// Built on first use, so a GL call made during static initialisation elsewhere still finds it
// ready.
TRecorder& R() {
    static TRecorder recorder;
    return recorder;
}

// Triangles that n vertices make in a block of this mode. Vertices left over are dropped by the
// whole-number division: 7 vertices of GL_QUADS give 7 / 4 * 2 = 2, a strip of 5 gives 3, and a
// quad strip of 6 gives 4. Lines and points give 0.
std::int64_t TrianglesOf(GLenum mode, std::int64_t n) {
    switch (mode) {
        case GL_TRIANGLES:
            return n / 3;
        case GL_TRIANGLE_STRIP:
        case GL_TRIANGLE_FAN:
        case GL_POLYGON:
            return n >= 3 ? n - 2 : 0;
        case GL_QUADS:
            return n / 4 * 2;
        case GL_QUAD_STRIP:
            return n >= 4 ? (n - 2) / 2 * 2 : 0;
        default:
            return 0;
    }
}

// Where the counts of a call go: the list being compiled, the frame being
// counted, or nowhere.
TCounts* Target() {
    TRecorder& r = R();
    // The list comes first even when no frame is counted: its counts are kept with it and added
    // each time a counted frame calls it.
    if (r.Compiling) return &r.Current.Counts;
    return r.Counting ? &r.Counts : nullptr;
}

bool Executing() { return R().Compiling == 0; }

// Whether the call goes into a record: the list being compiled, or the
// frame being captured.
bool Recording() {
    const TRecorder& r = R();
    return r.Compiling != 0 || r.Capturing;
}

void Record(const TGLOp& op) {
    TRecorder& r = R();
    // An operation compiled during a capture goes into the list alone; the frame sees it through
    // its CallList operation. Writing it to both would make it happen twice.
    if (r.Compiling)
        r.Current.Ops.push_back(op);
    else if (r.Capturing)
        r.Capture.Ops.push_back(op);
}

// Counts one call; answers the counts it goes to.
TCounts* Call() {
    TCounts* counts = Target();
    // A command being compiled is not yet executed, so Calls stays as it is. The counts are
    // answered all the same, and the caller adds the triangles, binds and so on to the list.
    if (counts && Executing()) ++counts->Calls;
    return counts;
}

// Answers the offset of the first value: with 48 floats stored, adding 16 answers 48 and leaves
// 64.
std::int64_t StoreFloats(const float* values, int n) {
    std::vector<float>& store = R().Floats;
    const auto offset = static_cast<std::int64_t>(store.size());
    store.insert(store.end(), values, values + n);
    return offset;
}

// The real model-view, projection and texture matrices, for a call of a
// captured frame that depends on them; -1 inside a list compile.
std::int64_t CaptureMatrices() {
    // A list runs under the matrices in force when it is called, so those of compile time would
    // mislead.
    if (!R().Capturing || R().Compiling) return -1;
    // Three matrices of 16 floats: model-view from 0, projection from 16, texture from 32. The
    // queries are not among the entry points wrapped here, so they add nothing to the counts or
    // the record.
    float m[48];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    glGetFloatv(GL_PROJECTION_MATRIX, m + 16);
    glGetFloatv(GL_TEXTURE_MATRIX, m + 32);
    return StoreFloats(m, 48);
}

using TMatrix = std::array<float, 16>;

TMatrix Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Matrices are laid out by columns as GL expects, row r of column c at c * 4 + r, so the offset
// sits at 12 to 14.
TMatrix Translation(float x, float y, float z) {
    TMatrix m = Identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

TMatrix Scaling(float x, float y, float z) {
    TMatrix m = Identity();
    m[0] = x;
    m[5] = y;
    m[10] = z;
    return m;
}

// The matrix glRotatef multiplies by. For 90 degrees about z, c is 0 and s is 1, so m[1] is 1 and
// m[4] is -1: the x axis turns onto the y axis.
TMatrix Rotation(float degrees, float x, float y, float z) {
    const float length = std::sqrt(x * x + y * y + z * z);
    // An axis without length has no direction; leaving here avoids a division by zero.
    if (length == 0) return Identity();
    x /= length;
    y /= length;
    z /= length;
    const double a = degrees * std::numbers::pi / 180.0;
    const auto c = static_cast<float>(std::cos(a));
    const auto s = static_cast<float>(std::sin(a));
    const float t = 1 - c;
    return {t * x * x + c,     t * x * y + s * z, t * x * z - s * y, 0, t * x * y - s * z, t * y * y + c,
            t * y * z + s * x, 0,                 t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0,
            0,                 0,                 0,                 1};
}

// The matrix of glOrtho. For l = 0 and r = 800, m[0] is 0.0025 and m[12] is -1, so x = 0 lands on
// -1 and x = 800 on 1. The two bounds of each pair must differ, or the division is by zero.
TMatrix Orthographic(double l, double r, double b, double t, double n, double f) {
    TMatrix m = Identity();
    m[0] = static_cast<float>(2 / (r - l));
    m[5] = static_cast<float>(2 / (t - b));
    m[10] = static_cast<float>(-2 / (f - n));
    m[12] = static_cast<float>(-(r + l) / (r - l));
    m[13] = static_cast<float>(-(t + b) / (t - b));
    m[14] = static_cast<float>(-(f + n) / (f - n));
    return m;
}

TMatrix Perspective(double l, double r, double b, double t, double n, double f) {
    // Starts from zeros, not the identity: m[15] has to stay 0 so that, with m[11] = -1, w becomes
    // -z. With n = 1 and f = 3, m[10] is -2 and m[14] is -3; z = -1 then gives -1 / 1 = -1, and z
    // = -3 gives 3 / 3 = 1.
    TMatrix m{};
    m[0] = static_cast<float>(2 * n / (r - l));
    m[5] = static_cast<float>(2 * n / (t - b));
    m[8] = static_cast<float>((r + l) / (r - l));
    m[9] = static_cast<float>((t + b) / (t - b));
    m[10] = static_cast<float>(-(f + n) / (f - n));
    m[11] = -1;
    m[14] = static_cast<float>(-2 * f * n / (f - n));
    return m;
}

// Counts and records a call that changes a matrix. Calls without a matrix of their own, such as
// push and pop, pass null.
void NoteMatrix(TOpKind kind, const float* matrix = nullptr) {
    if (TCounts* c = Call()) ++c->Matrices;
    if (!Recording()) return;
    TGLOp op;
    op.Kind = kind;
    // Copied now, since the caller's array may change or go away before the record is read.
    if (matrix) op.Data = StoreFloats(matrix, 16);
    Record(op);
}

void NoteMatrixMode(TOpKind kind, std::uint32_t a = 0) {
    if (TCounts* c = Call()) ++c->Matrices;
    if (!Recording()) return;
    TGLOp op;
    op.Kind = kind;
    op.A = a;
    Record(op);
}

// A vertex attribute: current state outside a block (colours counted).
void NoteAttribute(TOpKind kind, float a, float b, float c, float d) {
    TCounts* counts = Call();
    // Counted even when nothing else is, because glEnd works out the triangles from this number.
    if (kind == TOpKind::Vertex && R().InBlock) ++R().BlockVertices;
    // Inside a block a colour is vertex data, not a change of state, so it adds to Calls but not
    // to Colours.
    if (counts && kind == TOpKind::Color && !R().InBlock) ++counts->Colours;
    if (!Recording()) return;
    TGLOp op;
    op.Kind = kind;
    op.F[0] = a;
    op.F[1] = b;
    op.F[2] = c;
    op.F[3] = d;
    Record(op);
}

// Chooses the counter in NoteParameter: Colour goes to Colours, while Other and Names both go to
// OtherState.
enum class TCategory { Colour, Other, Names };

// Counts and records a state change with up to four values. needsMatrices is for parameters that
// GL transforms as they are set, where the values alone do not tell the result.
void NoteParameter(TOpKind kind, TCategory category, std::uint32_t a, std::uint32_t b, const float* values, int n,
                   bool needsMatrices = false) {
    if (TCounts* c = Call()) {
        if (category == TCategory::Colour)
            ++c->Colours;
        else
            ++c->OtherState;
    }
    if (!Recording()) return;
    TGLOp op;
    op.Kind = kind;
    op.A = a;
    op.B = b;
    // An operation has room for four floats, so any further values are left out.
    for (int i = 0; i < n && i < 4; ++i) op.F[i] = values[i];
    if (needsMatrices) op.Data = CaptureMatrices();
    Record(op);
}

// For calls with one value or none. The address of the parameter is enough, as the value is copied
// before this returns; calls without a value record 0.
void NoteParameter(TOpKind kind, TCategory category, std::uint32_t a = 0, std::uint32_t b = 0, float value = 0) {
    NoteParameter(kind, category, a, b, &value, 1);
}

TRecorder::TArray* ArrayOf(GLenum name) {
    switch (name) {
        case GL_VERTEX_ARRAY:
            return &R().Vertices;
        case GL_NORMAL_ARRAY:
            return &R().Normals;
        case GL_TEXTURE_COORD_ARRAY:
            return &R().TexCoords;
        case GL_COLOR_ARRAY:
            return &R().Colors;
        default:
            // For an array not followed here, such as GL_INDEX_ARRAY, callers skip the tracking
            // and still pass the call on.
            return nullptr;
    }
}

// Adds what calling a list executes: its content and the lists it calls.
void AddList(TCounts& counts, GLuint id, int depth) {
    // Ends the descent when lists call each other in a circle. The first list has depth 0, so up
    // to 17 levels are added.
    if (depth > 16) return;
    const auto it = R().Lists.find(id);
    // GL ignores a call of a list that does not exist, so it adds nothing.
    if (it == R().Lists.end()) return;
    // A copy, because the stored counts are needed again at the next call of the list.
    TCounts content = it->second.Counts;
    // The program made one call, the glCallList; the commands inside the list are work, not calls.
    content.Calls = 0;
    counts += content;
    // A compiled list counts its nested glCallList but not what that draws, so the content is
    // added here. If list 5 has 10 triangles and calls list 6 with 4, calling 5 adds 14.
    for (const TGLOp& op : it->second.Ops)
        if (op.Kind == TOpKind::CallList) AddList(counts, op.A, depth + 1);
}

// ============================================================================
// QUERIES AT THE START OF A CAPTURE
// ============================================================================

constexpr GLenum kCapabilities[] = {
    GL_LIGHTING,     GL_TEXTURE_2D,  GL_CULL_FACE,   GL_BLEND,          GL_ALPHA_TEST,      GL_DEPTH_TEST,
    GL_FOG,          GL_COLOR_MATERIAL, GL_LIGHT0,   GL_LIGHT1,         GL_LIGHT2,          GL_LIGHT3,
    GL_LIGHT4,       GL_LIGHT5,      GL_LIGHT6,      GL_LIGHT7,         GL_LINE_SMOOTH,     GL_POINT_SMOOTH,
    GL_NORMALIZE,    GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_POLYGON_OFFSET_FILL, GL_LINE_STIPPLE, GL_DITHER,
};

void AddInitial(TOpKind kind, std::uint32_t a, std::uint32_t b, const float* values, int n) {
    TGLOp op;
    op.Kind = kind;
    op.A = a;
    op.B = b;
    for (int i = 0; i < n && i < 4; ++i) op.F[i] = values[i];
    // Appended directly instead of through Record, since Capturing is still off while the state is
    // queried.
    R().Capture.Initial.push_back(op);
}

GLint Integer(GLenum name) {
    // GL leaves the value untouched when a query fails, so the answer is then 0 and not whatever
    // was in memory.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

float Float(GLenum name) {
    GLfloat value = 0;
    glGetFloatv(name, &value);
    return value;
}

// Writes the current GL state as operations of the same kinds a frame records, so a reader can
// apply them first with the code it uses for the frame. The capture must already be reset, as this
// appends to it.
void QueryInitialState() {
    TCapture& c = R().Capture;
    for (GLenum cap : kCapabilities) {
        TGLOp op;
        op.Kind = glIsEnabled(cap) ? TOpKind::Enable : TOpKind::Disable;
        op.A = cap;
        c.Initial.push_back(op);
    }
    // The light names are consecutive values, which lets the loop step through all eight.
    for (GLenum light = GL_LIGHT0; light <= GL_LIGHT7; ++light) {
        float v[4];
        for (GLenum name : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_POSITION, GL_SPOT_DIRECTION}) {
            // GL_SPOT_DIRECTION writes three floats; without the clearing the fourth would be left
            // from the query before it.
            std::fill(v, v + 4, 0.0f);
            // Position and spot direction come back in eye coordinates, already transformed when
            // they were set. No matrices are stored with them, and a model-view applied again
            // would move the light.
            glGetLightfv(light, name, v);
            AddInitial(TOpKind::Light, light, name, v, 4);
        }
        for (GLenum name : {GL_SPOT_EXPONENT, GL_SPOT_CUTOFF, GL_CONSTANT_ATTENUATION, GL_LINEAR_ATTENUATION,
                            GL_QUADRATIC_ATTENUATION}) {
            // These names write one float, so just the first is passed on; the other three still
            // hold old values.
            glGetLightfv(light, name, v);
            AddInitial(TOpKind::Light, light, name, v, 1);
        }
    }
    float v[4];
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, v);
    AddInitial(TOpKind::LightModel, GL_LIGHT_MODEL_AMBIENT, 0, v, 4);
    for (GLenum face : {GL_FRONT, GL_BACK}) {
        for (GLenum name : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION, GL_SHININESS}) {
            // GL_SHININESS writes a single float, hence the clearing and the count of 1 below.
            std::fill(v, v + 4, 0.0f);
            glGetMaterialfv(face, name, v);
            AddInitial(TOpKind::Material, face, name, v, name == GL_SHININESS ? 1 : 4);
        }
    }
    // The mode is kept as a float in F[0], the same form glFogi records.
    const float fogMode = static_cast<float>(Integer(GL_FOG_MODE));
    AddInitial(TOpKind::Fog, GL_FOG_MODE, 0, &fogMode, 1);
    for (GLenum name : {GL_FOG_DENSITY, GL_FOG_START, GL_FOG_END}) {
        const float value = Float(name);
        AddInitial(TOpKind::Fog, name, 0, &value, 1);
    }
    glGetFloatv(GL_FOG_COLOR, v);
    AddInitial(TOpKind::Fog, GL_FOG_COLOR, 0, v, 4);

    // For state whose A and B are looked up or empty. Unlike AddInitial it does not limit n, so n
    // must be at most 4; values may be null when n is 0.
    auto addEnums = [](TOpKind kind, GLenum first, GLenum second, const float* values, int n) {
        TGLOp op;
        op.Kind = kind;
        op.A = first;
        op.B = second;
        for (int i = 0; i < n; ++i) op.F[i] = values[i];
        R().Capture.Initial.push_back(op);
    };
    addEnums(TOpKind::ColorMaterial, static_cast<GLenum>(Integer(GL_COLOR_MATERIAL_FACE)),
             static_cast<GLenum>(Integer(GL_COLOR_MATERIAL_PARAMETER)), nullptr, 0);
    const float ref = Float(GL_ALPHA_TEST_REF);
    addEnums(TOpKind::AlphaFunc, static_cast<GLenum>(Integer(GL_ALPHA_TEST_FUNC)), 0, &ref, 1);
    addEnums(TOpKind::BlendFunc, static_cast<GLenum>(Integer(GL_BLEND_SRC)),
             static_cast<GLenum>(Integer(GL_BLEND_DST)), nullptr, 0);
    const float lineWidth = Float(GL_LINE_WIDTH);
    addEnums(TOpKind::LineWidth, 0, 0, &lineWidth, 1);
    const float pointSize = Float(GL_POINT_SIZE);
    addEnums(TOpKind::PointSize, 0, 0, &pointSize, 1);
    addEnums(TOpKind::Hint, GL_PERSPECTIVE_CORRECTION_HINT,
             static_cast<GLenum>(Integer(GL_PERSPECTIVE_CORRECTION_HINT)), nullptr, 0);
    addEnums(TOpKind::DepthFunc, static_cast<GLenum>(Integer(GL_DEPTH_FUNC)), 0, nullptr, 0);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, v);
    addEnums(TOpKind::ClearColor, 0, 0, v, 4);

    // The attributes in force before the frame: a vertex drawn before the first colour, normal or
    // texture point takes these.
    glGetFloatv(GL_CURRENT_COLOR, c.InitialColor);
    glGetFloatv(GL_CURRENT_NORMAL, c.InitialNormal);
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, c.InitialTexCoord);
    c.InitialTexture = static_cast<std::uint32_t>(Integer(GL_TEXTURE_BINDING_2D));
}

}  // namespace

// A counter added to TCounts needs a line here too, or AddList would lose its share from the
// lists.
TCounts& TCounts::operator+=(const TCounts& o) {
    Calls += o.Calls;
    Triangles += o.Triangles;
    Blocks += o.Blocks;
    Enables += o.Enables;
    Binds += o.Binds;
    Matrices += o.Matrices;
    Colours += o.Colours;
    OtherState += o.OtherState;
    ListCalls += o.ListCalls;
    PixelRects += o.PixelRects;
    return *this;
}

// The Data of matrix operations are offsets into this. The vector may move its memory as more is
// recorded, so keep offsets and not pointers to elements.
const std::vector<float>& Floats() { return R().Floats; }

// An index out of range throws; -1 becomes a huge unsigned number and throws too.
const std::vector<std::uint8_t>& Pixels(std::int64_t index) { return R().Pixels.at(static_cast<std::size_t>(index)); }

// Null for a list not compiled through glNewList and glEndList, or deleted since. The pointer ends
// with glDeleteLists of that id, and recompiling the id changes what it points to.
const TListRecord* List(GLuint id) {
    const auto it = R().Lists.find(id);
    return it == R().Lists.end() ? nullptr : &it->second;
}

void StartCounting() {
    R().Counts = {};
    R().Counting = true;
}

TCounts StopCounting() {
    // The counts are answered as a copy and stay until the next StartCounting clears them.
    R().Counting = false;
    return R().Counts;
}

void StartCapture() {
    // The reset comes first, since the queries append to Capture and would otherwise be wiped.
    // Call this outside a glBegin block, where GL refuses queries.
    R().Capture = {};
    QueryInitialState();
    R().Capturing = true;
}

TCapture StopCapture() {
    R().Capturing = false;
    // The record moves out to the caller. Its matrices and images stay behind in Floats and
    // Pixels, so the offsets in it are read through those two.
    return std::move(R().Capture);
}

}  // namespace glrec

// ============================================================================
// ENTRY POINTS
// ============================================================================

using namespace glrec;

// The library's own entry point of the same name.
#define REAL(name) static const auto real = reinterpret_cast<decltype(&::name)>(RealProc(#name))

extern "C" {

void glBegin(GLenum mode) {
    // The pointer is a static of this function, so the name is looked up at the first call and
    // reused afterwards. The same holds for the entry points below.
    REAL(glBegin);
    if (TCounts* c = Call()) ++c->Blocks;
    TRecorder& r = R();
    // Set even when nothing is counted or recorded; NoteAttribute and glEnd read it without
    // asking.
    r.InBlock = true;
    r.BlockMode = mode;
    r.BlockVertices = 0;
    if (Recording()) {
        TGLOp op;
        op.Kind = TOpKind::Begin;
        op.A = mode;
        // Must come before the real glBegin: GL refuses matrix queries inside a block.
        op.Data = CaptureMatrices();
        Record(op);
    }
    real(mode);
}

void glEnd() {
    REAL(glEnd);
    TCounts* c = Call();
    TRecorder& r = R();
    // While a list is compiled, this goes to the list's counts and reaches a frame when the list
    // is called.
    if (c) c->Triangles += TrianglesOf(r.BlockMode, r.BlockVertices);
    r.InBlock = false;
    if (Recording()) Record({TOpKind::End});
    real();
}

void glVertex2f(GLfloat x, GLfloat y) {
    REAL(glVertex2f);
    // GL fills in z = 0 and w = 1 for the missing coordinates, and the record does the same.
    NoteAttribute(TOpKind::Vertex, x, y, 0, 1);
    real(x, y);
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    REAL(glVertex3f);
    NoteAttribute(TOpKind::Vertex, x, y, z, 1);
    real(x, y, z);
}

void glVertex3fv(const GLfloat* v) {
    REAL(glVertex3fv);
    NoteAttribute(TOpKind::Vertex, v[0], v[1], v[2], 1);
    real(v);
}

void glNormal3f(GLfloat x, GLfloat y, GLfloat z) {
    REAL(glNormal3f);
    NoteAttribute(TOpKind::Normal, x, y, z, 0);
    real(x, y, z);
}

void glNormal3fv(const GLfloat* v) {
    REAL(glNormal3fv);
    NoteAttribute(TOpKind::Normal, v[0], v[1], v[2], 0);
    real(v);
}

void glTexCoord2f(GLfloat s, GLfloat t) {
    REAL(glTexCoord2f);
    // As in GL, the missing third coordinate is 0 and the fourth 1.
    NoteAttribute(TOpKind::TexCoord, s, t, 0, 1);
    real(s, t);
}

void glTexCoord3f(GLfloat s, GLfloat t, GLfloat r) {
    REAL(glTexCoord3f);
    NoteAttribute(TOpKind::TexCoord, s, t, r, 1);
    real(s, t, r);
}

void glTexCoord3fv(const GLfloat* v) {
    REAL(glTexCoord3fv);
    NoteAttribute(TOpKind::TexCoord, v[0], v[1], v[2], 1);
    real(v);
}

void glColor3ub(GLubyte r, GLubyte g, GLubyte b) {
    REAL(glColor3ub);
    // Bytes are stored on the 0 to 1 scale of the float calls, 128 as about 0.502, so one form
    // serves every colour call. Without an alpha it is 1, as in GL.
    NoteAttribute(TOpKind::Color, r / 255.0f, g / 255.0f, b / 255.0f, 1);
    real(r, g, b);
}

void glColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
    REAL(glColor4ub);
    NoteAttribute(TOpKind::Color, r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
    real(r, g, b, a);
}

void glColor3f(GLfloat r, GLfloat g, GLfloat b) {
    REAL(glColor3f);
    NoteAttribute(TOpKind::Color, r, g, b, 1);
    real(r, g, b);
}

void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    REAL(glColor4f);
    NoteAttribute(TOpKind::Color, r, g, b, a);
    real(r, g, b, a);
}

void glColor3fv(const GLfloat* v) {
    REAL(glColor3fv);
    NoteAttribute(TOpKind::Color, v[0], v[1], v[2], 1);
    real(v);
}

void glColor4fv(const GLfloat* v) {
    REAL(glColor4fv);
    NoteAttribute(TOpKind::Color, v[0], v[1], v[2], v[3]);
    real(v);
}

void glRectf(GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2) {
    REAL(glRectf);
    // A rectangle draws without glBegin and glEnd, so its block and its two triangles are counted
    // here.
    if (TCounts* c = Call()) {
        ++c->Blocks;
        c->Triangles += 2;
    }
    if (Recording()) {
        TGLOp op;
        op.Kind = TOpKind::Rect;
        op.F[0] = x1;
        op.F[1] = y1;
        op.F[2] = x2;
        op.F[3] = y2;
        op.Data = CaptureMatrices();
        Record(op);
    }
    real(x1, y1, x2, y2);
}

void glEnable(GLenum cap) {
    REAL(glEnable);
    // Counts requests, not changes: enabling what is already enabled adds one too.
    if (TCounts* c = Call()) ++c->Enables;
    if (Recording()) Record({TOpKind::Enable, cap});
    real(cap);
}

void glDisable(GLenum cap) {
    REAL(glDisable);
    if (TCounts* c = Call()) ++c->Enables;
    if (Recording()) Record({TOpKind::Disable, cap});
    real(cap);
}

void glBindTexture(GLenum target, GLuint texture) {
    REAL(glBindTexture);
    if (TCounts* c = Call()) ++c->Binds;
    // Other targets are counted but not recorded, in line with the initial texture, which is also
    // the 2D binding.
    if (Recording() && target == GL_TEXTURE_2D) Record({TOpKind::BindTexture, texture});
    real(target, texture);
}

void glMatrixMode(GLenum mode) {
    REAL(glMatrixMode);
    NoteMatrixMode(TOpKind::MatrixMode, mode);
    real(mode);
}

void glLoadIdentity() {
    REAL(glLoadIdentity);
    NoteMatrix(TOpKind::LoadIdentity);
    real();
}

void glLoadMatrixf(const GLfloat* m) {
    REAL(glLoadMatrixf);
    NoteMatrix(TOpKind::LoadMatrix, m);
    real(m);
}

void glMultMatrixf(const GLfloat* m) {
    REAL(glMultMatrixf);
    NoteMatrix(TOpKind::MultMatrix, m);
    real(m);
}

void glMultMatrixd(const GLdouble* m) {
    REAL(glMultMatrixd);
    // The record keeps floats; the library still receives the doubles unchanged.
    TMatrix f;
    for (int i = 0; i < 16; ++i) f[static_cast<std::size_t>(i)] = static_cast<float>(m[i]);
    NoteMatrix(TOpKind::MultMatrix, f.data());
    real(m);
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    REAL(glTranslatef);
    // glTranslatef multiplies the current matrix by this one, so it is recorded as a plain
    // MultMatrix. Rotation, scaling, glOrtho and glFrustum do the same, which leaves a reader one
    // kind of operation to handle.
    const TMatrix m = Translation(x, y, z);
    NoteMatrix(TOpKind::MultMatrix, m.data());
    real(x, y, z);
}

void glTranslated(GLdouble x, GLdouble y, GLdouble z) {
    REAL(glTranslated);
    const TMatrix m = Translation(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    NoteMatrix(TOpKind::MultMatrix, m.data());
    real(x, y, z);
}

void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    REAL(glRotatef);
    const TMatrix m = Rotation(angle, x, y, z);
    NoteMatrix(TOpKind::MultMatrix, m.data());
    real(angle, x, y, z);
}

void glScalef(GLfloat x, GLfloat y, GLfloat z) {
    REAL(glScalef);
    const TMatrix m = Scaling(x, y, z);
    NoteMatrix(TOpKind::MultMatrix, m.data());
    real(x, y, z);
}

void glScaled(GLdouble x, GLdouble y, GLdouble z) {
    REAL(glScaled);
    const TMatrix m = Scaling(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    NoteMatrix(TOpKind::MultMatrix, m.data());
    real(x, y, z);
}

void glOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    REAL(glOrtho);
    const TMatrix m = Orthographic(l, r, b, t, n, f);
    NoteMatrix(TOpKind::MultMatrix, m.data());
    real(l, r, b, t, n, f);
}

void glFrustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    REAL(glFrustum);
    const TMatrix m = Perspective(l, r, b, t, n, f);
    NoteMatrix(TOpKind::MultMatrix, m.data());
    real(l, r, b, t, n, f);
}

void glPushMatrix() {
    REAL(glPushMatrix);
    NoteMatrix(TOpKind::PushMatrix);
    real();
}

void glPopMatrix() {
    REAL(glPopMatrix);
    NoteMatrix(TOpKind::PopMatrix);
    real();
}

void glLightf(GLenum light, GLenum name, GLfloat value) {
    REAL(glLightf);
    NoteParameter(TOpKind::Light, TCategory::Colour, light, name, &value, 1);
    real(light, name, value);
}

void glLightfv(GLenum light, GLenum name, const GLfloat* values) {
    REAL(glLightfv);
    // GL transforms these two by the model-view matrix in force now, so the record needs the
    // matrices as well as the values.
    const bool placed = name == GL_POSITION || name == GL_SPOT_DIRECTION;
    // How many floats the name stands for. A fixed four would read past the end of the caller's
    // array for a single value such as GL_SPOT_CUTOFF.
    const int n = name == GL_SPOT_DIRECTION ? 3 : (name == GL_AMBIENT || name == GL_DIFFUSE || name == GL_SPECULAR ||
                                                   name == GL_POSITION)
                                                      ? 4
                                                      : 1;
    NoteParameter(TOpKind::Light, TCategory::Colour, light, name, values, n, placed);
    real(light, name, values);
}

void glLightModelfv(GLenum name, const GLfloat* values) {
    REAL(glLightModelfv);
    NoteParameter(TOpKind::LightModel, TCategory::Colour, name, 0, values, name == GL_LIGHT_MODEL_AMBIENT ? 4 : 1);
    real(name, values);
}

void glMaterialfv(GLenum face, GLenum name, const GLfloat* values) {
    REAL(glMaterialfv);
    NoteParameter(TOpKind::Material, TCategory::Colour, face, name, values, name == GL_SHININESS ? 1 : 4);
    real(face, name, values);
}

void glFogf(GLenum name, GLfloat value) {
    REAL(glFogf);
    NoteParameter(TOpKind::Fog, TCategory::Colour, name, 0, &value, 1);
    real(name, value);
}

void glFogi(GLenum name, GLint value) {
    REAL(glFogi);
    // Fog modes are small numbers, GL_LINEAR being 9729, which a float holds exactly.
    const auto f = static_cast<float>(value);
    NoteParameter(TOpKind::Fog, TCategory::Colour, name, 0, &f, 1);
    real(name, value);
}

void glFogfv(GLenum name, const GLfloat* values) {
    REAL(glFogfv);
    NoteParameter(TOpKind::Fog, TCategory::Colour, name, 0, values, name == GL_FOG_COLOR ? 4 : 1);
    real(name, values);
}

void glColorMaterial(GLenum face, GLenum mode) {
    REAL(glColorMaterial);
    NoteParameter(TOpKind::ColorMaterial, TCategory::Colour, face, mode);
    real(face, mode);
}

void glAlphaFunc(GLenum func, GLclampf ref) {
    REAL(glAlphaFunc);
    NoteParameter(TOpKind::AlphaFunc, TCategory::Other, func, 0, ref);
    real(func, ref);
}

void glBlendFunc(GLenum source, GLenum destination) {
    REAL(glBlendFunc);
    NoteParameter(TOpKind::BlendFunc, TCategory::Other, source, destination);
    real(source, destination);
}

void glLineWidth(GLfloat width) {
    REAL(glLineWidth);
    NoteParameter(TOpKind::LineWidth, TCategory::Other, 0, 0, width);
    real(width);
}

void glPointSize(GLfloat size) {
    REAL(glPointSize);
    NoteParameter(TOpKind::PointSize, TCategory::Other, 0, 0, size);
    real(size);
}

void glHint(GLenum target, GLenum mode) {
    REAL(glHint);
    NoteParameter(TOpKind::Hint, TCategory::Other, target, mode);
    real(target, mode);
}

void glDepthFunc(GLenum func) {
    REAL(glDepthFunc);
    NoteParameter(TOpKind::DepthFunc, TCategory::Other, func);
    real(func);
}

void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
    REAL(glClearColor);
    const float v[4] = {r, g, b, a};
    NoteParameter(TOpKind::ClearColor, TCategory::Other, 0, 0, v, 4);
    real(r, g, b, a);
}

void glClear(GLbitfield mask) {
    REAL(glClear);
    NoteParameter(TOpKind::Clear, TCategory::Other, mask);
    real(mask);
}

void glInitNames() {
    REAL(glInitNames);
    NoteParameter(TOpKind::InitNames, TCategory::Names);
    real();
}

void glLoadName(GLuint name) {
    REAL(glLoadName);
    NoteParameter(TOpKind::LoadName, TCategory::Names, name);
    real(name);
}

void glPushName(GLuint name) {
    REAL(glPushName);
    NoteParameter(TOpKind::PushName, TCategory::Names, name);
    real(name);
}

void glPopName() {
    REAL(glPopName);
    NoteParameter(TOpKind::PopName, TCategory::Names);
    real();
}

void glSelectBuffer(GLsizei size, GLuint* buffer) {
    REAL(glSelectBuffer);
    // Adds to Calls alone; no other counter fits, so the answer is not used.
    Call();
    // Executed at once, never compiled into a list.
    if (R().Capturing) R().Capture.Ops.push_back({TOpKind::SelectBuffer, static_cast<std::uint32_t>(size)});
    real(size, buffer);
}

GLint glRenderMode(GLenum mode) {
    REAL(glRenderMode);
    Call();
    // Goes straight to the frame, as in glSelectBuffer: GL carries it out at once even during a
    // list compile, where Record would put it into the list.
    if (R().Capturing) R().Capture.Ops.push_back({TOpKind::RenderMode, mode});
    // The answer must reach the program: on leaving selection or feedback mode it tells how much
    // was written to the buffer.
    return real(mode);
}

void glNewList(GLuint list, GLenum mode) {
    REAL(glNewList);
    TRecorder& r = R();
    // From here to glEndList the counts and operations go to this list.
    r.Compiling = list;
    r.Current = {};
    (void)mode;
    real(list, mode);
}

void glEndList() {
    REAL(glEndList);
    TRecorder& r = R();
    // Stored under the id only now, so compiling an id again replaces its old record at the end,
    // as GL does.
    if (r.Compiling) r.Lists[r.Compiling] = std::move(r.Current);
    r.Compiling = 0;
    // A moved-from record has no certain content; this leaves an empty one.
    r.Current = {};
    real();
}

void glCallList(GLuint list) {
    REAL(glCallList);
    if (TCounts* c = Call()) {
        ++c->ListCalls;
        // Left out during a compile, because AddList follows nested calls itself when the outer
        // list runs; adding the content here as well would count it twice.
        if (Executing()) AddList(*c, list, 0);
    }
    if (Recording()) {
        TGLOp op;
        op.Kind = TOpKind::CallList;
        op.A = list;
        if (Executing()) {
            // Matrix commands in the list work on the matrix mode of the moment of the call, so
            // the mode is kept in B. During a compile that moment has not come, and B is left as
            // it is.
            GLint mode = GL_MODELVIEW;
            glGetIntegerv(GL_MATRIX_MODE, &mode);
            op.B = static_cast<std::uint32_t>(mode);
        }
        op.Data = CaptureMatrices();
        Record(op);
    }
    real(list);
}

void glEnableClientState(GLenum array) {
    REAL(glEnableClientState);
    Call();
    // Client state changes at once and is not compiled into lists, so it is followed during a
    // compile too.
    if (TRecorder::TArray* a = ArrayOf(array)) a->Enabled = true;
    real(array);
}

void glDisableClientState(GLenum array) {
    REAL(glDisableClientState);
    Call();
    if (TRecorder::TArray* a = ArrayOf(array)) a->Enabled = false;
    real(array);
}

void glVertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    REAL(glVertexPointer);
    Call();
    // The whole record is replaced, so Enabled is passed through; otherwise giving a new pointer
    // would switch the array off.
    if (type == GL_FLOAT) R().Vertices = {R().Vertices.Enabled, size, stride, static_cast<const float*>(pointer)};
    real(size, type, stride, pointer);
}

void glNormalPointer(GLenum type, GLsizei stride, const void* pointer) {
    REAL(glNormalPointer);
    Call();
    // glNormalPointer has no size argument, since a normal has three components.
    if (type == GL_FLOAT) R().Normals = {R().Normals.Enabled, 3, stride, static_cast<const float*>(pointer)};
    real(type, stride, pointer);
}

void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    REAL(glTexCoordPointer);
    Call();
    if (type == GL_FLOAT) R().TexCoords = {R().TexCoords.Enabled, size, stride, static_cast<const float*>(pointer)};
    real(size, type, stride, pointer);
}

void glColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    REAL(glColorPointer);
    Call();
    if (type == GL_FLOAT) R().Colors = {R().Colors.Enabled, size, stride, static_cast<const float*>(pointer)};
    real(size, type, stride, pointer);
}

// Counted as one block; recorded as the block of vertices it draws.
void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    REAL(glDrawElements);
    TRecorder& r = R();
    // The counts need just the mode and the number of indices, so they cover every index type;
    // recording has to read the indices and the arrays.
    if (TCounts* c = Call()) {
        ++c->Blocks;
        c->Triangles += TrianglesOf(mode, count);
    }
    // The indices are read as GLuint and the vertices as floats, so other index types and a
    // missing or disabled vertex array are passed on unrecorded.
    if (Recording() && type == GL_UNSIGNED_INT && r.Vertices.Enabled && r.Vertices.Data) {
        TGLOp begin;
        begin.Kind = TOpKind::Begin;
        begin.A = mode;
        begin.Data = CaptureMatrices();
        // The block is written with Record, not through NoteAttribute, which would count one call
        // per vertex for a single glDrawElements.
        Record(begin);
        const auto* index = static_cast<const GLuint*>(indices);
        for (GLsizei i = 0; i < count; ++i) {
            const GLuint k = index[i];
            // The attributes go before the vertex, because a vertex takes the values current when
            // it is given.
            if (r.Normals.Enabled && r.Normals.Data) {
                const float* n = r.Normals.At(k);
                Record({TOpKind::Normal, 0, 0, {n[0], n[1], n[2], 0}});
            }
            if (r.Colors.Enabled && r.Colors.Data) {
                const float* c = r.Colors.At(k);
                // Colours of three components have no alpha to read, so it is 1.
                Record({TOpKind::Color, 0, 0, {c[0], c[1], c[2], r.Colors.Size > 3 ? c[3] : 1}});
            }
            if (r.TexCoords.Enabled && r.TexCoords.Data) {
                const float* t = r.TexCoords.At(k);
                const int size = r.TexCoords.Size;
                // Components the array lacks take the GL defaults 0, 0 and 1; reading them would
                // run into the next value.
                Record({TOpKind::TexCoord, 0, 0, {t[0], size > 1 ? t[1] : 0, size > 2 ? t[2] : 0, size > 3 ? t[3] : 1}});
            }
            const float* v = r.Vertices.At(k);
            const int size = r.Vertices.Size;
            Record({TOpKind::Vertex, 0, 0, {v[0], v[1], size > 2 ? v[2] : 0, 1}});
        }
        Record({TOpKind::End});
    }
    real(mode, count, type, indices);
}

void glDeleteLists(GLuint list, GLsizei range) {
    REAL(glDeleteLists);
    // Ids without a record are passed over, as erasing a missing key does nothing.
    for (GLsizei i = 0; i < range; ++i) R().Lists.erase(list + static_cast<GLuint>(i));
    real(list, range);
}

void glRasterPos3f(GLfloat x, GLfloat y, GLfloat z) {
    REAL(glRasterPos3f);
    TCounts* c = Call();
    if (c) ++c->OtherState;
    if (Recording()) {
        TGLOp op;
        op.Kind = TOpKind::RasterPos;
        op.F[0] = x;
        op.F[1] = y;
        op.F[2] = z;
        op.F[3] = 1;
        // GL transforms the raster position as it is set, so the matrices of this moment belong to
        // it.
        op.Data = CaptureMatrices();
        Record(op);
    }
    real(x, y, z);
}

void glDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels) {
    REAL(glDrawPixels);
    if (TCounts* c = Call()) ++c->PixelRects;
    // The copy below reckons with four bytes a pixel, which holds for this format and type alone.
    // Null or empty images are passed on without a record.
    if (Recording() && format == GL_RGBA && type == GL_UNSIGNED_BYTE && pixels && width > 0 && height > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(pixels);
        // Copied because the program may reuse its buffer after the call. Rows are taken to follow
        // one another without gaps: 2 x 3 pixels are 24 bytes.
        R().Pixels.emplace_back(bytes, bytes + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        TGLOp op;
        op.Kind = TOpKind::DrawPixels;
        op.A = static_cast<std::uint32_t>(width);
        op.B = static_cast<std::uint32_t>(height);
        // The image was just added at the end, so its index is the size less one.
        op.Data = static_cast<std::int64_t>(R().Pixels.size()) - 1;
        Record(op);
    }
    real(width, height, format, type, pixels);
}

}  // extern "C"
