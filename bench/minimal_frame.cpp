// The minimal program of a captured frame (minimal_frame.h).
//
// Sections (grep the banners):
//   MATRICES
//   STATE
//   BUILDER
//   MINIMAL FRAME
#include "bench/minimal_frame.h"

#include <cstring>
#include <map>
#include <optional>
#include <tuple>

namespace glrec {

namespace {

// ============================================================================
// MATRICES
// ============================================================================

using TMatrix = std::array<float, 16>;

TMatrix Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// a x b, column-major as GL keeps them.
TMatrix Multiply(const TMatrix& a, const TMatrix& b) {
    TMatrix m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[static_cast<std::size_t>(k * 4 + r)] * b[static_cast<std::size_t>(c * 4 + k)];
            m[static_cast<std::size_t>(c * 4 + r)] = sum;
        }
    return m;
}

TMatrix MatrixAt(std::int64_t offset) {
    TMatrix m;
    std::memcpy(m.data(), Floats().data() + offset, sizeof m);
    return m;
}

int MatrixIndex(GLenum mode) { return mode == GL_PROJECTION ? 1 : mode == GL_TEXTURE ? 2 : 0; }

constexpr GLenum kModes[3] = {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE};

// ============================================================================
// STATE
// ============================================================================

// Which parameter an operation sets.
using TParamKey = std::tuple<TOpKind, std::uint32_t, std::uint32_t>;

TParamKey KeyOf(const TGLOp& op) {
    switch (op.Kind) {
        case TOpKind::Light:
        case TOpKind::Material:
            return {op.Kind, op.A, op.B};
        case TOpKind::LightModel:
        case TOpKind::Fog:
        case TOpKind::Hint:
            return {op.Kind, op.A, 0};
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

bool SameParameter(const TGLOp& a, const TGLOp& b) {
    return a.A == b.A && a.B == b.B && std::memcmp(a.F, b.F, sizeof a.F) == 0;
}

bool IsPlacedLightParameter(const TGLOp& op) {
    return op.Kind == TOpKind::Light && (op.B == GL_POSITION || op.B == GL_SPOT_DIRECTION);
}

// Sets a parameter in the current context.
void ApplyParameter(const TGLOp& op) {
    switch (op.Kind) {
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

struct TVertex {
    TAttributes Attributes;
    std::array<float, 3> Position{};
};

// The GL state that draws depend on, as simulated or as emitted.
struct TState {
    std::map<GLenum, bool> Caps;
    std::map<TParamKey, TGLOp> Params;
    std::optional<std::uint32_t> Texture;
    std::optional<TAttributes> Attributes;
    std::optional<TMatrix> Matrices[3];
    GLenum Mode = 0;
};

// ============================================================================
// BUILDER
// ============================================================================

// Walks the capture with the program's state simulated and emits the
// minimal calls into the list being compiled.
class TBuilder {
public:
    explicit TBuilder(const TCapture& capture) {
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
                glRectf(op.F[0], op.F[1], op.F[2], op.F[3]);
                break;
            case TOpKind::Enable:
            case TOpKind::Disable:
                sim_.Caps[op.A] = op.Kind == TOpKind::Enable;
                break;
            case TOpKind::BindTexture:
                sim_.Texture = op.A;
                break;
            case TOpKind::MatrixMode:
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
                SyncCapsAndParameters();
                glClear(op.A);
                break;
            case TOpKind::InitNames:
                glInitNames();
                break;
            case TOpKind::LoadName:
                glLoadName(op.A);
                break;
            case TOpKind::PushName:
                glPushName(op.A);
                break;
            case TOpKind::PopName:
                glPopName();
                break;
            case TOpKind::CallList:
                CallList(op, inList, depth);
                break;
            case TOpKind::RasterPos:
                SyncForDraw();
                SyncAttributes(attributes_);
                glRasterPos3f(op.F[0], op.F[1], op.F[2]);
                break;
            case TOpKind::DrawPixels:
                SyncCapsAndParameters();
                SyncTexture();
                glDrawPixels(static_cast<GLsizei>(op.A), static_cast<GLsizei>(op.B), GL_RGBA, GL_UNSIGNED_BYTE,
                             Pixels(op.Data).data());
                break;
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
        for (const auto& [cap, on] : start_.Caps) SetCap(cap, on);
        for (const auto& [key, op] : start_.Params) {
            sim_.Params[key] = op;
        }
        SyncParameters();
        if (start_.Texture && emitted_.Texture != start_.Texture) {
            glBindTexture(GL_TEXTURE_2D, *start_.Texture);
            emitted_.Texture = start_.Texture;
        }
        SyncAttributes(*start_.Attributes);
    }

    const TState& Start() const { return start_; }

private:
    static bool HasMatrices(TOpKind kind) {
        return kind == TOpKind::Begin || kind == TOpKind::Rect || kind == TOpKind::RasterPos ||
               kind == TOpKind::CallList || kind == TOpKind::Light;
    }

    void TakeCapturedMatrices(std::int64_t offset) {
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
                if (stack.size() > 1) stack.pop_back();
                break;
            default:
                break;
        }
    }

    void CallList(const TGLOp& op, bool inList, int depth) {
        const TListRecord* list = List(op.A);
        if (!list || depth > 16) return;
        if (!inList) mode_ = op.B ? op.B : GL_MODELVIEW;
        // A list's matrix operations act on what it was called with.
        std::size_t depths[3];
        for (int i = 0; i < 3; ++i) depths[i] = stacks_[i].size();
        for (const TGLOp& inner : list->Ops) Process(inner, true, depth + 1);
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
                for (int k = 0; k < (point ? 4 : 3); ++k) sum += m[static_cast<std::size_t>(k * 4 + r)] * op.F[k];
                eye[r] = sum;
            }
            std::memcpy(value.F, eye, sizeof eye);
            if (!point) value.F[3] = 0;
            value.Data = -1;
        }
        sim_.Params[KeyOf(value)] = value;
    }

    void SetCap(GLenum cap, bool on) {
        auto it = emitted_.Caps.find(cap);
        if (it != emitted_.Caps.end() && it->second == on) return;
        if (on)
            glEnable(cap);
        else
            glDisable(cap);
        emitted_.Caps[cap] = on;
    }

    void LoadMatrix(int index, const TMatrix& m) {
        if (emitted_.Matrices[index] && *emitted_.Matrices[index] == m) return;
        if (emitted_.Mode != kModes[index]) {
            glMatrixMode(kModes[index]);
            emitted_.Mode = kModes[index];
        }
        glLoadMatrixf(m.data());
        emitted_.Matrices[index] = m;
    }

    void SyncParameters() {
        for (const auto& [key, op] : sim_.Params) {
            auto it = emitted_.Params.find(key);
            if (it != emitted_.Params.end() && SameParameter(it->second, op)) continue;
            // Light places are set in eye coordinates.
            if (IsPlacedLightParameter(op)) LoadMatrix(0, Identity());
            ApplyParameter(op);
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
        glBindTexture(GL_TEXTURE_2D, *sim_.Texture);
        emitted_.Texture = sim_.Texture;
    }

    void SyncForDraw() {
        SyncCapsAndParameters();
        SyncTexture();
        LoadMatrix(1, stacks_[1].back());
        if (Texturing()) LoadMatrix(2, stacks_[2].back());
        LoadMatrix(0, stacks_[0].back());
    }

    void SyncAttributes(const TAttributes& a) {
        TAttributes& e = *emitted_.Attributes;
        if (e.Color != a.Color) glColor4f(a.Color[0], a.Color[1], a.Color[2], a.Color[3]);
        if (e.Normal != a.Normal) glNormal3f(a.Normal[0], a.Normal[1], a.Normal[2]);
        if (e.TexCoord != a.TexCoord) glTexCoord3f(a.TexCoord[0], a.TexCoord[1], a.TexCoord[2]);
        e = a;
    }

    void EmitBlock() {
        SyncForDraw();
        glBegin(blockMode_);
        for (const TVertex& v : block_) {
            SyncAttributes(v.Attributes);
            glVertex3f(v.Position[0], v.Position[1], v.Position[2]);
        }
        glEnd();
        block_.clear();
    }

    TState sim_;
    TState emitted_;
    TState start_;
    TAttributes attributes_;
    std::vector<TMatrix> stacks_[3];
    GLenum mode_ = GL_MODELVIEW;
    GLenum blockMode_ = GL_TRIANGLES;
    std::vector<TVertex> block_;
};

}  // namespace

// ============================================================================
// MINIMAL FRAME
// ============================================================================

void TMinimalFrame::Build(const TCapture& capture) {
    Release();
    TBuilder builder(capture);
    auto openList = [this] {
        const GLuint list = glGenLists(1);
        lists_.push_back(list);
        steps_.push_back({TStep::TKind::List, list, 0});
        glNewList(list, GL_COMPILE);
    };
    openList();
    for (const TGLOp& op : capture.Ops) {
        if (op.Kind == TOpKind::SelectBuffer || op.Kind == TOpKind::RenderMode) {
            glEndList();
            steps_.push_back({op.Kind == TOpKind::SelectBuffer ? TStep::TKind::SelectBuffer : TStep::TKind::RenderMode,
                              0, op.A});
            openList();
            continue;
        }
        builder.Process(op, false);
    }
    builder.EmitRestore();
    glEndList();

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
                    glMatrixMode(GL_MODELVIEW);
                    glLoadIdentity();
                }
                ApplyParameter(op);
                break;
        }
    }
}

GLint TMinimalFrame::Run() {
    for (const TStep& step : steps_) {
        switch (step.Kind) {
            case TStep::TKind::List:
                glCallList(step.List);
                break;
            case TStep::TKind::SelectBuffer:
                select_.fill(0);
                glSelectBuffer(static_cast<GLsizei>(select_.size()), select_.data());
                break;
            case TStep::TKind::RenderMode: {
                const GLint result = glRenderMode(step.Mode);
                if (step.Mode == GL_RENDER) lastHits_ = result;
                break;
            }
        }
    }
    return lastHits_;
}

void TMinimalFrame::Release() {
    for (GLuint list : lists_) glDeleteLists(list, 1);
    lists_.clear();
    steps_.clear();
}

}  // namespace glrec
