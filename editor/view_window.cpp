/*
 * Turns Qt input on the view's window into Win32-style message records and hands them to the
 * view's queue. The mouse handlers choose a message number and share one packing routine, while
 * resize and expose build their records directly. Positions and sizes are scaled by the device
 * pixel ratio to match the viewport set by the render thread. Drag events bypass the queue and go
 * straight to the installed handler.
 */
#include "editor/view_window.h"

#include <QDropEvent>
#include <QMouseEvent>
#include <QResizeEvent>

#include <cmath>

#include "editor/view.h"

namespace vantor {

namespace {

// The flags combine: left button with Shift gives 0x01 | 0x04 = 0x05.
std::uintptr_t KeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    std::uintptr_t w = 0;
    if (buttons & Qt::LeftButton) w |= MK_LBUTTON;
    if (buttons & Qt::RightButton) w |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) w |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier) w |= MK_SHIFT;
    if (mods & Qt::ControlModifier) w |= MK_CONTROL;
    return w;
}

}  // namespace

TViewWindow::TViewWindow(TEditorView* view) : view_(view) {
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(ViewFormat());
    setTitle(QStringLiteral("TessLoader"));
    // The view takes no keys: a click into it leaves the keyboard with the
    // main window, whose shortcuts and menu bar (Alt, F10) keep working.
    setFlag(Qt::WindowDoesNotAcceptFocus);
}

// The render thread gives its context this same format, so window and context agree. Drawing uses
// glBegin, the matrix stack and GL_SELECT, which a core profile lacks.
QSurfaceFormat TViewWindow::ViewFormat() {
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setProfile(QSurfaceFormat::CompatibilityProfile);
    f.setRedBufferSize(8);
    f.setGreenBufferSize(8);
    f.setBlueBufferSize(8);
    f.setDepthBufferSize(24);
    f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    return f;
}

void TViewWindow::Queue(std::uint32_t message, QMouseEvent* e) {
    // Client coordinates in device pixels, as the GL viewport counts them.
    const qreal dpr = devicePixelRatio();
    // Rounding comes after scaling: at ratio 1.5, x = 101 becomes 151.5 and is sent as 152.
    QPointF p = e->position() * dpr;
    QPointF g = e->globalPosition() * dpr;
    TWindowMessage m;
    m.Message = message;
    // buttons() is the state after the event, so a release no longer carries the bit of the button
    // let go.
    m.WParam = KeyState(e->buttons(), e->modifiers());
    m.LParam = MakeLParam(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y())));
    m.ScreenX = static_cast<int>(std::lround(g.x()));
    m.ScreenY = static_cast<int>(std::lround(g.y()));
    view_->QueueMessage(m);
    e->accept();
}

void TViewWindow::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) Queue(WM_LBUTTONDOWN, e);
    else if (e->button() == Qt::RightButton) Queue(WM_RBUTTONDOWN, e);
}

void TViewWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) Queue(WM_LBUTTONUP, e);
    else if (e->button() == Qt::RightButton) Queue(WM_RBUTTONUP, e);
}

void TViewWindow::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) Queue(WM_LBUTTONDBLCLK, e);
    else if (e->button() == Qt::RightButton) Queue(WM_RBUTTONDBLCLK, e);
}

void TViewWindow::mouseMoveEvent(QMouseEvent* e) { Queue(WM_MOUSEMOVE, e); }

void TViewWindow::resizeEvent(QResizeEvent* e) {
    const qreal dpr = devicePixelRatio();
    TWindowMessage m;
    m.Message = WM_SIZE;
    m.LParam = MakeLParam(static_cast<int>(e->size().width() * dpr), static_cast<int>(e->size().height() * dpr));
    view_->QueueMessage(m);
}

void TViewWindow::exposeEvent(QExposeEvent*) {
    TWindowMessage m;
    m.Message = WM_PAINT;
    view_->QueueMessage(m);
}

// Returning true even for an ignored drag keeps it from the base class. Other events must reach
// the base, which calls the mouse, resize and expose handlers.
bool TViewWindow::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            if (OnDragDrop) OnDragDrop(static_cast<QDropEvent*>(e));
            else e->ignore();
            return true;
        default: break;
    }
    return QWindow::event(e);
}

}  // namespace vantor
