// The minimal program of a captured frame (minimal_frame.h).
//
// Sections (grep the banners):
//   MATRICES
//   STATE
//   BUILDER
//   MINIMAL FRAME
#include "bench/minimal_frame.h"

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>

namespace glrec {

namespace {

// ============================================================================
// MATRICES
// ============================================================================

using TMatrix = std::array<float, 16>;

TMatrix Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// a x b, column-major as GL keeps them.
TMatrix Multiply(const TMatrix& a, const TMatrix& b) {
    // Element (row r, column c) sits at c * 4 + r, so a translation is at 12, 13 and 14. The
    // product applies b first and then a, which is what glMultMatrix does with a as the current
    // matrix.
    TMatrix m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[static_cast<std::size_t>(k * 4 + r)] * b[static_cast<std::size_t>(c * 4 + k)];
            m[static_cast<std::size_t>(c * 4 + r)] = sum;
        }
    return m;
}

// The offset counts floats, and sixteen must follow it in the store. The matrix is copied out, so
// the result does not depend on the store staying where it is.
TMatrix MatrixAt(std::int64_t offset) {
    TMatrix m;
    std::memcpy(m.data(), Floats().data() + offset, sizeof m);
    return m;
}

// Gives the slot used for stacks_, TState::Matrices and kModes alike. A mode other than projection
// or texture falls to slot 0, the model-view.
int MatrixIndex(GLenum mode) { return mode == GL_PROJECTION ? 1 : mode == GL_TEXTURE ? 2 : 0; }

// The order must match MatrixIndex and the captured triples: model-view, projection, texture.
constexpr GLenum kModes[3] = {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE};

// ============================================================================
// STATE
// ============================================================================

// Which parameter an operation sets.
using TParamKey = std::tuple<TOpKind, std::uint32_t, std::uint32_t>;

// Two operations with equal keys overwrite each other. GL_LIGHT0 with GL_DIFFUSE and GL_LIGHT0
// with GL_POSITION are separate entries, because both A and B are in the key.
TParamKey KeyOf(const TGLOp& op) {
    switch (op.Kind) {
        case TOpKind::Light:
        case TOpKind::Material:
            return {op.Kind, op.A, op.B};
        // For these A names the parameter. A hint's B is its value, so it stays out of the key: a
        // new value for the same target replaces the old one.
        case TOpKind::LightModel:
        case TOpKind::Fog:
        case TOpKind::Hint:
            return {op.Kind, op.A, 0};
        // Here A and B, where used, are values rather than names, as with the two blend factors,
        // so the kind alone is the key and each kind has a single entry.
        default:
            return {op.Kind, 0, 0};
    }
}

bool IsParameter(TOpKind kind) {
    switch (kind) {
        case TOpKind::Light:
        case TOpKind::LightModel:
        case TOpKind::Material:
        case TOpKind::Fog:
        case TOpKind::ColorMaterial:
        case TOpKind::AlphaFunc:
        case TOpKind::BlendFunc:
        case TOpKind::LineWidth:
        case TOpKind::PointSize:
        case TOpKind::Hint:
        case TOpKind::DepthFunc:
        case TOpKind::ClearColor:
            return true;
        default:
            return false;
    }
}

// Meant for operations found under the same key, so Kind is not compared. A and B are, because
// some kinds keep their value there. Data is left out: it may be an offset to captured matrices,
// which says nothing about the value. Floats are compared by their bits, so 0 and -0 count as
// different and cause one more call.
bool SameParameter(const TGLOp& a, const TGLOp& b) {
    return a.A == b.A && a.B == b.B && std::memcmp(a.F, b.F, sizeof a.F) == 0;
}

// GL transforms these two by the model-view matrix current at the call. The code therefore stores
// them in eye coordinates and sets them again under an identity model-view.
bool IsPlacedLightParameter(const TGLOp& op) {
    return op.Kind == TOpKind::Light && (op.B == GL_POSITION || op.B == GL_SPOT_DIRECTION);
}

// Sets a parameter in the current context.
void ApplyParameter(const TGLOp& op) {
    switch (op.Kind) {
        // For a position or spot direction the caller must have loaded the identity as model-view
        // first, or the stored eye coordinates would be transformed a second time.
        case TOpKind::Light:
            glLightfv(op.A, op.B, op.F);
            break;
        case TOpKind::LightModel:
            glLightModelfv(op.A, op.F);
            break;
        case TOpKind::Material:
            glMaterialfv(op.A, op.B, op.F);
            break;
        case TOpKind::Fog:
            // The colour needs all four floats; the other fog parameters are single values, held
            // in F[0].
            if (op.A == GL_FOG_COLOR)
                glFogfv(op.A, op.F);
            else
                glFogf(op.A, op.F[0]);
            break;
        case TOpKind::ColorMaterial:
            glColorMaterial(op.A, op.B);
            break;
        case TOpKind::AlphaFunc:
            glAlphaFunc(op.A, op.F[0]);
            break;
        case TOpKind::BlendFunc:
            glBlendFunc(op.A, op.B);
            break;
        case TOpKind::LineWidth:
            glLineWidth(op.F[0]);
            break;
        case TOpKind::PointSize:
            glPointSize(op.F[0]);
            break;
        case TOpKind::Hint:
            glHint(op.A, op.B);
            break;
        case TOpKind::DepthFunc:
            glDepthFunc(op.A);
            break;
        case TOpKind::ClearColor:
            glClearColor(op.F[0], op.F[1], op.F[2], op.F[3]);
            break;
        default:
            break;
    }
}

struct TAttributes {
    std::array<float, 4> Color{1, 1, 1, 1};
    std::array<float, 3> Normal{0, 0, 1};
    std::array<float, 4> TexCoord{0, 0, 0, 1};
};

// Each vertex carries its own copy of the attributes, so a colour or normal change between
// vertices does not stop blocks from being merged.
struct TVertex {
    TAttributes Attributes;
    std::array<float, 3> Position{};
};

// The GL state that draws depend on, as simulated or as emitted.
struct TState {
    // A capability that is missing here is unknown, which is not the same as off: SetCap emits a
    // call for it whichever way it is wanted.
    std::map<GLenum, bool> Caps;
    std::map<TParamKey, TGLOp> Params;
    std::optional<std::uint32_t> Texture;
    std::optional<TAttributes> Attributes;
    // An empty entry means no matrix has been loaded yet, so the first LoadMatrix for that slot is
    // emitted whatever its value.
    std::optional<TMatrix> Matrices[3];
    // Zero matches none of kModes, so the first matrix load also emits glMatrixMode.
    GLenum Mode = 0;
};

// ============================================================================
// BUILDER
// ============================================================================

// Walks the capture with the program's state simulated and emits the
// minimal calls into the list being compiled.
class TBuilder {
public:
    using TAction = std::function<void()>;

    // The actions are appended to out, which the builder refers to but does not own, so it must
    // outlive the builder. sim_ follows what the program asked for, emitted_ what the actions so
    // far have set, and start_ keeps the state that EmitRestore returns to.
    TBuilder(const TCapture& capture, std::vector<TAction>& out) : out_(out) {
        for (const TGLOp& op : capture.Initial) {
            if (op.Kind == TOpKind::Enable || op.Kind == TOpKind::Disable)
                sim_.Caps[op.A] = op.Kind == TOpKind::Enable;
            else if (IsParameter(op.Kind))
                sim_.Params[KeyOf(op)] = op;
        }
        std::memcpy(attributes_.Color.data(), capture.InitialColor, sizeof capture.InitialColor);
        std::memcpy(attributes_.Normal.data(), capture.InitialNormal, sizeof capture.InitialNormal);
        std::memcpy(attributes_.TexCoord.data(), capture.InitialTexCoord, sizeof capture.InitialTexCoord);
        sim_.Texture = capture.InitialTexture;
        // Each stack begins with one matrix and never gets shorter than that, so back() can be
        // used on them without a check.
        for (auto& stack : stacks_) stack.assign(1, Identity());
        // The minimal context starts each run in the starting state; only
        // the matrices are loaded before the first draw.
        emitted_ = sim_;
        emitted_.Attributes = attributes_;
        start_ = emitted_;
    }

    // One operation of the captured frame (lists is false) or of a list it
    // called (lists is true: matrices come from the simulation).
    void Process(const TGLOp& op, bool inList, int depth = 0) {
        // Outside lists the captured matrices replace the tops of the stacks before the operation
        // is handled. For a block this happens at Begin and the matrices are used at End, which
        // works because GL allows no matrix calls in between.
        if (!inList && op.Data >= 0 && HasMatrices(op.Kind)) TakeCapturedMatrices(op.Data);
        switch (op.Kind) {
            case TOpKind::Begin:
                blockMode_ = op.A;
                block_.clear();
                break;
            case TOpKind::End:
                EmitBlock();
                break;
            case TOpKind::Vertex:
                // Takes the attributes as they are now; later changes affect only the vertices
                // that follow, as in GL.
                block_.push_back({attributes_, {op.F[0], op.F[1], op.F[2]}});
                break;
            case TOpKind::Normal:
                attributes_.Normal = {op.F[0], op.F[1], op.F[2]};
                break;
            case TOpKind::TexCoord:
                attributes_.TexCoord = {op.F[0], op.F[1], op.F[2], op.F[3]};
                break;
            case TOpKind::Color:
                attributes_.Color = {op.F[0], op.F[1], op.F[2], op.F[3]};
                break;
            case TOpKind::Rect:
                SyncForDraw();
                SyncAttributes(attributes_);
                Do([r = op] { glRectf(r.F[0], r.F[1], r.F[2], r.F[3]); });
                break;
            case TOpKind::Enable:
            case TOpKind::Disable:
                sim_.Caps[op.A] = op.Kind == TOpKind::Enable;
                break;
            case TOpKind::BindTexture:
                sim_.Texture = op.A;
                break;
            case TOpKind::MatrixMode:
                // Outside lists the mode does not matter here, because CallList sets mode_ from
                // the mode recorded with the call.
                if (inList) mode_ = op.A;
                break;
            case TOpKind::LoadIdentity:
            case TOpKind::LoadMatrix:
            case TOpKind::MultMatrix:
            case TOpKind::PushMatrix:
            case TOpKind::PopMatrix:
                // Outside lists the captured matrices stand for these.
                if (inList) SimulateMatrix(op);
                break;
            case TOpKind::Clear:
                // A clear depends on the clear colour and on capabilities, but not on matrices or
                // the texture, so only those are brought up to date.
                SyncCapsAndParameters();
                // The sync closes the open block only when something changed. Without this call,
                // vertices still pending would be drawn after the clear and survive it.
                Close();
                Do([mask = op.A] { glClear(mask); });
                break;
            case TOpKind::InitNames:
                // Selection hits are reported with the names current when a primitive is drawn, so
                // pending vertices must go out before any change to the name stack. The same holds
                // for the three name cases below.
                Close();
                Do([] { glInitNames(); });
                break;
            case TOpKind::LoadName:
                Close();
                Do([name = op.A] { glLoadName(name); });
                break;
            case TOpKind::PushName:
                Close();
                Do([name = op.A] { glPushName(name); });
                break;
            case TOpKind::PopName:
                Close();
                Do([] { glPopName(); });
                break;
            case TOpKind::CallList:
                CallList(op, inList, depth);
                break;
            case TOpKind::RasterPos:
                SyncForDraw();
                SyncAttributes(attributes_);
                Do([r = op] { glRasterPos3f(r.F[0], r.F[1], r.F[2]); });
                break;
            case TOpKind::DrawPixels:
                SyncCapsAndParameters();
                SyncTexture();
                Close();
                // The pixels are copied into a buffer the action shares ownership of, so running
                // it later does not need the recorder's store.
                Do([width = static_cast<GLsizei>(op.A), height = static_cast<GLsizei>(op.B),
                    pixels = std::make_shared<std::vector<std::uint8_t>>(Pixels(op.Data))] {
                    glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
                });
                break;
            // Build handles these itself, since their actions use the frame's own selection buffer
            // and hit count.
            case TOpKind::SelectBuffer:
            case TOpKind::RenderMode:
                break;
            default:
                if (IsParameter(op.Kind)) SetParameter(op);
                break;
        }
    }

    // Emits what brings the emitted state back to the starting state.
    void EmitRestore() {
        // Goes through emitted_, so a capability that already has its starting value costs no
        // call.
        for (const auto& [cap, on] : start_.Caps) SetCap(cap, on);
        for (const auto& [key, op] : start_.Params) {
            // Setting the wanted values back lets SyncParameters emit just those that differ from
            // what was last emitted.
            sim_.Params[key] = op;
        }
        SyncParameters();
        // SyncTexture is not used here because it does nothing while texturing is off, and the
        // starting texture must be bound again in either case.
        if (start_.Texture && emitted_.Texture != start_.Texture) {
            Close();
            Do([texture = *start_.Texture] { glBindTexture(GL_TEXTURE_2D, texture); });
            emitted_.Texture = start_.Texture;
        }
        // Comes last because it may still draw pending vertices, whose attributes would otherwise
        // replace the restored ones.
        SyncAttributes(*start_.Attributes);
    }

    const TState& Start() const { return start_; }

    // Appends an action to the program.
    template <class F>
    void Do(F&& action) {
        out_.emplace_back(std::forward<F>(action));
    }

    // Ends the block left open for merging.
    void Close() {
        // Every state change is emitted only after this call, so the pending vertices are drawn
        // with the state they were collected under. With nothing open it does nothing, so calling
        // it twice is harmless.
        if (!open_) return;
        open_ = false;
        if (!pending_.empty()) DrawPending();
        pending_.clear();
    }

private:
    // The kinds whose Data in a captured frame points to 48 floats. LoadMatrix and MultMatrix also
    // use Data, but for a single matrix, and DrawPixels uses it as a pixel index, so they must
    // stay out.
    static bool HasMatrices(TOpKind kind) {
        return kind == TOpKind::Begin || kind == TOpKind::Rect || kind == TOpKind::RasterPos ||
               kind == TOpKind::CallList || kind == TOpKind::Light;
    }

    void TakeCapturedMatrices(std::int64_t offset) {
        // Only the top of each stack is replaced. The three matrices lie one after another, at
        // offset, offset + 16 and offset + 32.
        for (int i = 0; i < 3; ++i) stacks_[i].back() = MatrixAt(offset + 16 * i);
    }

    void SimulateMatrix(const TGLOp& op) {
        std::vector<TMatrix>& stack = stacks_[MatrixIndex(mode_)];
        switch (op.Kind) {
            case TOpKind::LoadIdentity:
                stack.back() = Identity();
                break;
            case TOpKind::LoadMatrix:
                stack.back() = MatrixAt(op.Data);
                break;
            case TOpKind::MultMatrix:
                stack.back() = Multiply(stack.back(), MatrixAt(op.Data));
                break;
            case TOpKind::PushMatrix:
                stack.push_back(stack.back());
                break;
            case TOpKind::PopMatrix:
                // The last matrix is kept, so a pop too many leaves the stack unchanged, as a
                // stack underflow does in GL.
                if (stack.size() > 1) stack.pop_back();
                break;
            default:
                break;
        }
    }

    void CallList(const TGLOp& op, bool inList, int depth) {
        const TListRecord* list = List(op.A);
        // A list without a record is skipped. The depth limit ends lists that call themselves:
        // calls at depths 0 to 16 are followed and the next one is dropped.
        if (!list || depth > 16) return;
        // Only a call from the frame sets the mode. A nested list goes on in the mode its caller
        // left, as in GL.
        if (!inList) mode_ = op.B ? op.B : GL_MODELVIEW;
        // A list's matrix operations act on what it was called with.
        std::size_t depths[3];
        for (int i = 0; i < 3; ++i) depths[i] = stacks_[i].size();
        for (const TGLOp& inner : list->Ops) Process(inner, true, depth + 1);
        // Drops what the list pushed and did not pop: a stack that was 1 deep and is now 3 goes
        // back to 1. A stack the list made shorter stays shorter. Matrices changed below that
        // depth keep their new values.
        for (int i = 0; i < 3; ++i) stacks_[i].resize(std::max<std::size_t>(1, std::min(stacks_[i].size(), depths[i])));
    }

    void SetParameter(const TGLOp& op) {
        TGLOp value = op;
        if (IsPlacedLightParameter(op)) {
            // Kept in eye coordinates, as GL keeps them.
            const TMatrix& m = stacks_[0].back();
            const bool point = op.B == GL_POSITION;
            float eye[4];
            for (int r = 0; r < 4; ++r) {
                float sum = 0;
                // A position uses all four columns, so the translation counts: (0, 0, 0, 1) under
                // a translation by (1, 2, 3) becomes (1, 2, 3, 1). A direction uses three columns
                // and is only rotated and scaled.
                for (int k = 0; k < (point ? 4 : 3); ++k) sum += m[static_cast<std::size_t>(k * 4 + r)] * op.F[k];
                eye[r] = sum;
            }
            std::memcpy(value.F, eye, sizeof eye);
            // The fourth value means nothing for a direction; a fixed zero keeps SameParameter
            // from seeing a difference there.
            if (!point) value.F[3] = 0;
            value.Data = -1;
        }
        // Only the simulated state changes. The call is emitted when a later draw or clear needs
        // it, so values overwritten before then cost nothing.
        sim_.Params[KeyOf(value)] = value;
    }

    void SetCap(GLenum cap, bool on) {
        auto it = emitted_.Caps.find(cap);
        if (it != emitted_.Caps.end() && it->second == on) return;
        Close();
        Do([cap, on] { on ? glEnable(cap) : glDisable(cap); });
        emitted_.Caps[cap] = on;
    }

    void LoadMatrix(int index, const TMatrix& m) {
        // An exact comparison of all sixteen floats; a matrix that differs only by rounding is
        // loaded again.
        if (emitted_.Matrices[index] && *emitted_.Matrices[index] == m) return;
        Close();
        if (emitted_.Mode != kModes[index]) {
            Do([mode = kModes[index]] { glMatrixMode(mode); });
            emitted_.Mode = kModes[index];
        }
        Do([m] { glLoadMatrixf(m.data()); });
        emitted_.Matrices[index] = m;
    }

    void SyncParameters() {
        for (const auto& [key, op] : sim_.Params) {
            auto it = emitted_.Params.find(key);
            if (it != emitted_.Params.end() && SameParameter(it->second, op)) continue;
            Close();
            // Light places are set in eye coordinates.
            if (IsPlacedLightParameter(op)) LoadMatrix(0, Identity());
            Do([op] { ApplyParameter(op); });
            emitted_.Params[key] = op;
        }
    }

    void SyncCapsAndParameters() {
        for (const auto& [cap, on] : sim_.Caps) SetCap(cap, on);
        SyncParameters();
    }

    bool Texturing() const {
        auto it = sim_.Caps.find(GL_TEXTURE_2D);
        return it != sim_.Caps.end() && it->second;
    }

    // The bound texture matters only while texturing is on.
    void SyncTexture() {
        if (!Texturing() || !sim_.Texture || emitted_.Texture == sim_.Texture) return;
        Close();
        Do([texture = *sim_.Texture] { glBindTexture(GL_TEXTURE_2D, texture); });
        emitted_.Texture = sim_.Texture;
    }

    // Parameters must come before the model-view matrix, because placing a light replaces it with
    // the identity. The texture matrix is loaded only while texturing is on. If nothing differs,
    // no call is emitted and the open block stays open for merging.
    void SyncForDraw() {
        SyncCapsAndParameters();
        SyncTexture();
        LoadMatrix(1, stacks_[1].back());
        if (Texturing()) LoadMatrix(2, stacks_[2].back());
        LoadMatrix(0, stacks_[0].back());
    }

    // Outside a block: what a rectangle or raster position takes.
    void SyncAttributes(const TAttributes& a) {
        Close();
        SetAttributes(a);
    }

    // Inside or outside a block.
    void SetAttributes(const TAttributes& a) {
        // Emits only what differs from the last emitted values. It does not call Close, because
        // DrawPending uses it between glBegin and glEnd, where these calls are allowed.
        TAttributes& e = *emitted_.Attributes;
        if (e.Color != a.Color) Do([c = a.Color] { glColor4f(c[0], c[1], c[2], c[3]); });
        if (e.Normal != a.Normal) Do([n = a.Normal] { glNormal3f(n[0], n[1], n[2]); });
        if (e.TexCoord != a.TexCoord) Do([t = a.TexCoord] { glTexCoord3f(t[0], t[1], t[2]); });
        e = a;
    }

    // Blocks of separate triangles, quads, lines or points that follow one
    // another with nothing to change between them go into one block.
    static int PrimitiveSize(GLenum mode) {
        switch (mode) {
            case GL_POINTS:
                return 1;
            case GL_LINES:
                return 2;
            case GL_TRIANGLES:
                return 3;
            case GL_QUADS:
                return 4;
            default:
                // Strips, fans, loops and polygons give 0: their vertices depend on the ones
                // before, so joining two blocks would connect separate shapes.
                return 0;
        }
    }

    void EmitBlock() {
        // Runs before the new vertices are added, so a state change draws the older pending ones
        // first, under their own state.
        SyncForDraw();
        const int size = PrimitiveSize(blockMode_);
        // A block with a partial primitive must not be merged. Four vertices of GL_TRIANGLES
        // joined with the next block would make its first vertices complete a triangle that was
        // never drawn.
        const bool whole = size > 0 && block_.size() % static_cast<std::size_t>(size) == 0;
        if (!(open_ && openMode_ == blockMode_ && whole)) {
            // Must come before openMode_ changes, since the pending vertices are drawn with the
            // old mode.
            Close();
            open_ = true;
            openMode_ = blockMode_;
        }
        pending_.insert(pending_.end(), block_.begin(), block_.end());
        // Such a block is drawn at once and alone. Whole ones stay open: two GL_TRIANGLES blocks
        // of 3 vertices with equal state become one block of 6.
        if (!whole) Close();
        block_.clear();
    }

    // A vertex as the arrays hold it.
    struct TPacked {
        float Position[3];
        float Normal[3];
        float TexCoord[4];
        float Color[4];
        // Comparing bytes works because the struct is 14 floats with no padding, and it agrees
        // with the hash, which also reads the bytes.
        bool operator==(const TPacked& other) const { return std::memcmp(this, &other, sizeof(TPacked)) == 0; }
    };
    struct TPackedHash {
        std::size_t operator()(const TPacked& p) const {
            std::size_t h = 1469598103934665603u;
            const auto* bytes = reinterpret_cast<const unsigned char*>(&p);
            for (std::size_t i = 0; i < sizeof(TPacked); ++i) h = (h ^ bytes[i]) * 1099511628211u;
            return h;
        }
    };

    // Draws the pending vertices: a few as a block of calls, more as
    // indexed arrays whose equal vertices are stored once.
    void DrawPending() {
        // Five merged triangles are 15 vertices and go out as single calls; six are 18 and use
        // arrays.
        if (pending_.size() < kArrayThreshold) {
            Do([mode = openMode_] { glBegin(mode); });
            for (const TVertex& v : pending_) {
                SetAttributes(v.Attributes);
                Do([p = v.Position] { glVertex3f(p[0], p[1], p[2]); });
            }
            Do([] { glEnd(); });
            return;
        }
        auto packed = std::make_shared<std::vector<TPacked>>();
        auto indices = std::make_shared<std::vector<GLuint>>();
        std::unordered_map<TPacked, GLuint, TPackedHash> seen;
        for (const TVertex& v : pending_) {
            TPacked p;
            std::memcpy(p.Position, v.Position.data(), sizeof p.Position);
            std::memcpy(p.Normal, v.Attributes.Normal.data(), sizeof p.Normal);
            std::memcpy(p.TexCoord, v.Attributes.TexCoord.data(), sizeof p.TexCoord);
            std::memcpy(p.Color, v.Attributes.Color.data(), sizeof p.Color);
            // For a vertex seen before, emplace keeps the first entry and returns its index. Two
            // triangles that share an edge, with corners 0 1 2 and 0 2 3, store four vertices and
            // six indices.
            auto [it, added] = seen.emplace(p, static_cast<GLuint>(packed->size()));
            if (added) packed->push_back(p);
            indices->push_back(it->second);
        }
        // The action shares ownership of both vectors, so the pointers given to GL stay valid
        // whenever it runs. front() is allowed because at least kArrayThreshold vertices were
        // pending.
        Do([mode = openMode_, packed, indices] {
            constexpr GLsizei kStride = sizeof(TPacked);
            const TPacked& first = packed->front();
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_NORMAL_ARRAY);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glEnableClientState(GL_COLOR_ARRAY);
            glVertexPointer(3, GL_FLOAT, kStride, first.Position);
            glNormalPointer(GL_FLOAT, kStride, first.Normal);
            glTexCoordPointer(4, GL_FLOAT, kStride, first.TexCoord);
            glColorPointer(4, GL_FLOAT, kStride, first.Color);
            glDrawElements(mode, static_cast<GLsizei>(indices->size()), GL_UNSIGNED_INT, indices->data());
            // The arrays are switched off again so that no client state is left pointing into this
            // action's data.
            glDisableClientState(GL_COLOR_ARRAY);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glDisableClientState(GL_NORMAL_ARRAY);
            glDisableClientState(GL_VERTEX_ARRAY);
        });
        // The current values after arrays are not known: the next use sets
        // them again.
        const float unknown = std::numeric_limits<float>::quiet_NaN();
        TAttributes& e = *emitted_.Attributes;
        // NaN is unequal to everything, itself included, so the next SetAttributes finds all three
        // values different and emits them.
        e.Color.fill(unknown);
        e.Normal.fill(unknown);
        e.TexCoord.fill(unknown);
    }

    TState sim_;
    TState emitted_;
    TState start_;
    TAttributes attributes_;
    std::vector<TMatrix> stacks_[3];
    GLenum mode_ = GL_MODELVIEW;
    GLenum blockMode_ = GL_TRIANGLES;
    // Vertices since the last Begin; EmitBlock moves them on to pending_ at End.
    std::vector<TVertex> block_;
    std::vector<TAction>& out_;
    bool open_ = false;
    GLenum openMode_ = 0;
    // Vertices of the merged blocks not drawn yet, all of mode openMode_. It holds something only
    // while open_ is true.
    std::vector<TVertex> pending_;
    static constexpr std::size_t kArrayThreshold = 16;
};

}  // namespace

// ============================================================================
// MINIMAL FRAME
// ============================================================================

void TMinimalFrame::Build(const TCapture& capture) {
    // The builder appends to actions_, so an earlier program has to be removed first.
    Release();
    TBuilder builder(capture, actions_);
    for (const TGLOp& op : capture.Ops) {
        if (op.Kind == TOpKind::SelectBuffer) {
            builder.Close();
            // The action keeps this, so the frame object must stay at the same address for as long
            // as its actions are used.
            builder.Do([this] {
                select_.fill(0);
                glSelectBuffer(static_cast<GLsizei>(select_.size()), select_.data());
            });
        } else if (op.Kind == TOpKind::RenderMode) {
            builder.Close();
            builder.Do([this, mode = op.A] {
                // glRenderMode returns the result of the mode being left: on going back from
                // GL_SELECT to GL_RENDER, the number of hits, or a negative value if the selection
                // buffer overflowed.
                const GLint result = glRenderMode(mode);
                if (mode == GL_RENDER) lastHits_ = result;
            });
        } else {
            builder.Process(op, false);
        }
    }
    // Run can be repeated because the program ends in the state it assumes at its beginning.
    builder.EmitRestore();
    builder.Close();

    // Keeps the starting state as operations, so Setup can apply it without the capture or the
    // builder.
    setup_.clear();
    const TState& start = builder.Start();
    for (const auto& [cap, on] : start.Caps) setup_.push_back({on ? TOpKind::Enable : TOpKind::Disable, cap});
    for (const auto& [key, op] : start.Params) setup_.push_back(op);
    TGLOp texture;
    texture.Kind = TOpKind::BindTexture;
    texture.A = start.Texture.value_or(0);
    setup_.push_back(texture);
    TGLOp colour;
    colour.Kind = TOpKind::Color;
    std::memcpy(colour.F, start.Attributes->Color.data(), sizeof colour.F);
    setup_.push_back(colour);
}

// Must be called with the context current and before the first Run, whose actions leave out calls
// for state they take as already set.
void TMinimalFrame::Setup() const {
    for (const TGLOp& op : setup_) {
        switch (op.Kind) {
            case TOpKind::Enable:
                glEnable(op.A);
                break;
            case TOpKind::Disable:
                glDisable(op.A);
                break;
            case TOpKind::BindTexture:
                glBindTexture(GL_TEXTURE_2D, op.A);
                break;
            case TOpKind::Color:
                glColor4f(op.F[0], op.F[1], op.F[2], op.F[3]);
                break;
            default:
                if (IsPlacedLightParameter(op)) {
                    // The stored light places are in eye coordinates, so they are set under the
                    // identity. The model-view matrix is overwritten; the program loads its own
                    // before drawing.
                    glMatrixMode(GL_MODELVIEW);
                    glLoadIdentity();
                }
                ApplyParameter(op);
                break;
        }
    }
}

GLint TMinimalFrame::Run() {
    for (const auto& action : actions_) action();
    // The hit count of the last switch back to GL_RENDER. A program without such a switch leaves
    // the earlier value in place.
    return lastHits_;
}

void TMinimalFrame::Release() { actions_.clear(); }

}  // namespace glrec
