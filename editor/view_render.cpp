// The view's render thread: GL set-up on the view's window, one frame every
// 100 ms, hover picking in the GL selection buffer, layout of the view in
// the main window, and the pause handshake.

#include <GL/gl.h>
#include <GL/glu.h>

#include <QOpenGLContext>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <memory>
#include <thread>

#include "editor/editor_globals.h"
#include "editor/view.h"
#include "editor/view_window.h"
#include "engine/gl_state.h"
#include "engine/model_drawing.h"
#include "engine/textures.h"
#include "platform/ui_prompts.h"

namespace vantor {

using vn3d::TElementRecord;
using vn3d::TModelRecord;

namespace {

constexpr int kSelectBufferSize = 512;

}  // namespace

// ============================================================================
// Axis handles
// ============================================================================

void TDPAxis::Draw(bool pick, int elementCount, float zoom) {
    float dir[3] = {0, 0, 0};
    dir[axis_] = 0.1f;
    if (!pick) {
        if (AxisHovered) glColor3ub(255, 255, 0);
        else glColor3ub(colour_[0], colour_[1], colour_[2]);
        glBegin(GL_LINES);
        glVertex3f(0, 0, 0);
        glVertex3f(dir[0], dir[1], dir[2]);
        glEnd();
        return;
    }
    glLoadName(static_cast<GLuint>(elementCount + axis_));
    // A square tube around the axis: four quads from 0 to 0.1.
    const float w = 0.005f / (zoom != 0 ? zoom : 1.0f);
    const int a = (axis_ + 1) % 3;
    const int b = (axis_ + 2) % 3;
    auto vertex = [&](float along, float sa, float sb) {
        float v[3] = {0, 0, 0};
        v[axis_] = along;
        v[a] = sa;
        v[b] = sb;
        glVertex3fv(v);
    };
    glBegin(GL_QUADS);
    for (float side : {w, -w}) {
        vertex(0, side, -w);
        vertex(0.1f, side, -w);
        vertex(0.1f, side, w);
        vertex(0, side, w);
        vertex(0, -w, side);
        vertex(0.1f, -w, side);
        vertex(0.1f, w, side);
        vertex(0, w, side);
    }
    glEnd();
}

// ============================================================================
// Render thread
// ============================================================================

void TEditorView::ShowError(const char* text, const char* caption) {
    if (stop_.IsSet() || !target_) return;
    QString t = QString::fromLatin1(text);
    QString c = QString::fromLatin1(caption);
    QWidget* owner = qobject_cast<QWidget*>(target_);
    PostToThreadOf(target_, [owner, t, c] {
        platform::Prompts().MessageBox(owner, t, c, platform::PromptIcon::Error, platform::PromptButtons::Ok);
    });
}

bool TEditorView::SetUpGL(QOpenGLContext*& context) {
    QWindow* window = window_;
    auto ctx = std::make_unique<QOpenGLContext>();
    ctx->setFormat(TViewWindow::ViewFormat());
    if (!ctx->create()) {
        ShowError("Unable to create an OpenGL rendering context", "Error");
        return false;
    }
    if (!ctx->makeCurrent(window)) {
        ShowError("Unable to activate OpenGL rendering context", "Error");
        return false;
    }
    context = ctx.release();
    // A fresh context: nothing of the drawing-state cache or of earlier
    // texture names holds in it.
    vn3d::ResetDrawCaches();
    if (vn3d::CurrentTextureTable) vn3d::CurrentTextureTable->DropGLNames();

    ViewYaw = 0;
    glClearColor(0.5f, 0.5f, 0.5f, 0);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    vn3d::SetGLTexturing(true);
    vn3d::SetGLLighting(true);
    glDisable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    const GLfloat white[4] = {1, 1, 1, 1};
    const GLfloat light1Pos[4] = {2, 0.25f, -2, 0};
    const GLfloat spotDir[3] = {0, 0, 0};
    glLightfv(GL_LIGHT1, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT1, GL_POSITION, light1Pos);
    glLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, spotDir);
    const GLfloat hover[4] = {3, 3, 3, 1};
    glLightfv(GL_LIGHT4, GL_DIFFUSE, hover);
    glLightfv(GL_LIGHT4, GL_AMBIENT, white);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_NORMALIZE);
    return true;
}

// Waits on: window created (10 s, or stop), then per frame the stop event
// for 100 ms; when paused, the resume, stop and pause-request events. Takes
// the model's busy byte around drawing; holds no lock across a wait. Ends at
// the first pass that finds the stop event set, or after the frame during
// which it was set.
void TEditorView::RenderThread() {
    int r = platform::WaitForAny({windowCreated_, stop_}, 10000);
    if (r == platform::kWaitTimeout) ShowError("Failed to Create Window", "Error");
    if (!window_.load()) {
        ShowError("Initialization failure", "Error");
        glReleased_.Set();
        return;
    }
    LayoutChanged = 1;
    QOpenGLContext* context = nullptr;
    if (!SetUpGL(context)) {
        glReleased_.Set();
        return;
    }
    QWindow* window = window_;

    for (;;) {
        platform::WaitForOne(stop_, 100);
        if (LayoutChanged) LayoutView();
        // A pass that finds the view stopping draws nothing: its window may
        // be closed already, where a frame is never seen, and on a software
        // renderer under load a frame there took seconds of the close.
        const bool stopSeen = stop_.IsSet();
        if (stopSeen) break;
        RenderFrame();
        context->swapBuffers(window);
        ++FrameCount;
        if (PickRequested) PickFrame();
        if (pauseRequest_.TryTake()) {
            // Paused: a new request while paused is acknowledged again.
            for (;;) {
                pauseAck_.Set();
                int w = platform::WaitForAny({resume_, stop_, pauseRequest_}, 100);
                if (w == 0 || w == 1) break;
            }
        }
        if (stopSeen || stop_.IsSet()) break;
    }
    context->doneCurrent();
    delete context;
    glReleased_.Set();
}

void TEditorView::ApplyViewTransform() {
    const float zoom = DisplayPanel.Zoom;
    vn3d::AuxiliarySizeDivisor = zoom;
    glScalef(zoom, zoom, zoom);
    glRotatef(ViewYaw, 0, 1, 0);
    glRotatef(ViewPitch, 1, 0, 0);
    const GLfloat light1Pos[4] = {2, 0.25f, -2, 0};
    const GLfloat spotDir[3] = {0, 0, 0};
    glLightfv(GL_LIGHT1, GL_POSITION, light1Pos);
    glLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, spotDir);
}

namespace {

// The draw callbacks: hover light before each element; after a selected
// one its wire, its active modifier and the axis handles.
struct TDrawCallbacks {
    TEditorView* View;
    int ElementCount;

    void Before(TElementRecord* e, bool) const {
        if (e->Hovered) glEnable(GL_LIGHT4);
        else glDisable(GL_LIGHT4);
    }
    void After(TElementRecord* e, bool pick) const {
        if (!e->Selected) return;
        vn3d::DrawElementWire(e);
        vn3d::LastBoundTexture = -1;
        if (ModifierPanelShown && View->DisplayPanel.SelectedCount == 1) vn3d::DrawActiveModifier(e);
        vn3d::SetGLLighting(false);
        vn3d::SetGLTexturing(false);
        const float zoom = View->DisplayPanel.Zoom;
        View->DisplayPanel.XAxis.Draw(pick, ElementCount, zoom);
        View->DisplayPanel.YAxis.Draw(pick, ElementCount, zoom);
        View->DisplayPanel.ZAxis.Draw(pick, ElementCount, zoom);
        vn3d::SetGLLighting(true);
        vn3d::SetGLTexturing(true);
    }
};

void DrawWithCallbacks(TEditorView* view, TModelRecord* model, bool pick) {
    TDrawCallbacks cb{view, model->Elements->Count()};
    vn3d::DrawModel(
        model, pick, [&cb](TElementRecord* e, bool p) { cb.Before(e, p); },
        [&cb](TElementRecord* e, bool p) { cb.After(e, p); });
}

// Takes the model's busy byte, waiting while the animation timer holds it.
void EnterBusy(TModelRecord* model) {
    while (!model->TryEnterBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

void TEditorView::RenderFrame() {
    if (vn3d::CurrentTextureTable) vn3d::CurrentTextureTable->UploadPending();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (FrontLightOn) {
        glEnable(GL_LIGHT1);
        glEnable(GL_LIGHT2);
    } else {
        glDisable(GL_LIGHT1);
        glDisable(GL_LIGHT2);
    }
    if (BackLightOn) glEnable(GL_LIGHT3);
    else glDisable(GL_LIGHT3);

    if (RubberBandOn) {
        // The band's corners are window positions: drawn without the
        // picture's scale, it runs through the pointer.
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        vn3d::SetGLLighting(false);
        vn3d::SetGLTexturing(false);
        glColor3ub(255, 255, 255);
        const float x0 = RubberStartX, y0 = RubberStartY, x1 = RubberEndX, y1 = RubberEndY;
        glBegin(GL_LINE_LOOP);
        glVertex2f(x0, y0);
        glVertex2f(x1, y0);
        glVertex2f(x1, y1);
        glVertex2f(x0, y1);
        glEnd();
        vn3d::SetGLLighting(true);
        vn3d::SetGLTexturing(true);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }

    ApplyViewTransform();
    if (TModelRecord* model = CurrentModel) {
        EnterBusy(model);
        DrawWithCallbacks(this, model, false);
        model->LeaveBusy();
    }
}

void TEditorView::PickFrame() {
    PickRequested = 0;
    TModelRecord* model = CurrentModel;
    GLuint buffer[kSelectBufferSize] = {};
    glSelectBuffer(kSelectBufferSize, buffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(0);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPickMatrix(PickX, ViewHeight - PickY, 1, 1, viewport);
    // The picture's scale, as drawn (see LayoutView).
    float sx = 1, sy = 1;
    PictureScale(sx, sy);
    glScalef(sx, sy, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    ApplyViewTransform();
    int elementCount = 0;
    if (model) {
        elementCount = model->Elements->Count();
        EnterBusy(model);
        DrawWithCallbacks(this, model, true);
        model->LeaveBusy();
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    GLint hits = glRenderMode(GL_RENDER);

    // Hit records: name count, depth min, depth max, names. An overflowed
    // buffer (-1) still holds the records that fitted.
    std::vector<GLuint> names;
    std::size_t at = 0;
    for (GLint i = 0; (hits < 0 || i < hits) && at + 3 <= kSelectBufferSize; ++i) {
        GLuint count = buffer[at];
        if (count == 0 || at + 3 + count > kSelectBufferSize) break;
        names.push_back(buffer[at + 3 + count - 1]);
        at += 3 + count;
    }
    const GLint hitCount = hits < 0 ? static_cast<GLint>(names.size()) : hits;
    PostWindowMessage(target_, wm_PickResult, static_cast<std::uintptr_t>(hitCount),
                      names.empty() ? 0 : static_cast<std::intptr_t>(names.front()));

    TDPAxis* axes[3] = {&DisplayPanel.XAxis, &DisplayPanel.YAxis, &DisplayPanel.ZAxis};
    for (TDPAxis* a : axes) a->AxisHovered = 0;
    if (model) {
        for (const auto& e : *model->Elements) e->Hovered = 0;
        for (GLuint name : names) {
            if (name < static_cast<GLuint>(elementCount)) {
                if (TElementRecord* e = model->Elements->Get(static_cast<int>(name))) e->Hovered = 1;
            } else if (name < static_cast<GLuint>(elementCount) + 3) {
                axes[name - static_cast<GLuint>(elementCount)]->AxisHovered = 1;
            }
        }
    }
    PickDone.Set();
}

void TEditorView::LayoutView() {
    TViewHost* host = host_;
    QObject* target = target_;
    if (!host || !target) {
        LayoutChanged = 0;
        return;
    }
    // On the GUI thread: the main window's client rectangle, less what the
    // main window takes off it (wm_ViewNotify 6), becomes the view window's
    // place; then its size in pixels.
    auto size = std::make_shared<QSize>();
    auto done = std::make_shared<bool>(false);
    QPointer<QWidget> container = ViewContainer;
    QWindow* window = window_;
    if (!RunOnGui([host, target, container, window, size, done] {
            QRect rect;
            if (!host->ViewClientRect(rect)) return;
            SendWindowMessage(target, wm_ViewNotify, vnFreeArea, 0, nullptr, &rect);
            if (!container) return;
            if (container->geometry() != rect) container->setGeometry(rect);
            const qreal dpr = window ? window->devicePixelRatio() : 1.0;
            *size = QSize(static_cast<int>(container->width() * dpr), static_cast<int>(container->height() * dpr));
            *done = true;
        }))
        return;
    if (!*done) return;
    if (size->width() > 0 && size->height() > 0) {
        glViewport(0, 0, size->width(), size->height());
        ViewWidth = size->width();
        ViewHeight = size->height();
        // The projection keeps the picture's proportions: the longer side
        // shows more of the model instead of stretching it. It changes only
        // with the view's size.
        float sx = 1, sy = 1;
        PictureScale(sx, sy);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glScalef(sx, sy, 1);
        glMatrixMode(GL_MODELVIEW);
    }
    LayoutChanged = 0;
}

}  // namespace vantor
