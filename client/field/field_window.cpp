/*
 * Turns Qt input events on the GUI thread into field messages and samples where the window and
 * cursor are. Each input handler passes its event to the shared translator, which returns a list
 * of messages, and Queue hands that list to the field in order. Desktop sampling runs beside this:
 * a timer repeats it, and a move or resize triggers it at once.
 */
#include "client/field/field_window.h"

#include <QCursor>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStyleHints>
#include <QSurfaceFormat>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>

#include "client/field/field.h"
#include "client/field/main_control.h"

namespace zarvo {

namespace {

// How often the desktop is looked at: about two motion passes.
constexpr int kDesktopPollMs = 33;

}  // namespace

TFieldWindow::TFieldWindow(TField* field)
    : field_(field),
      translator_(QGuiApplication::styleHints()->mouseDoubleClickInterval(),
                  QGuiApplication::styleHints()->mouseDoubleClickDistance()) {
    // Qt reads the surface type and format when it creates the native window, so both are set
    // here, before the window is shown.
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(FieldFormat());
    setTitle(QStringLiteral("Zarvo"));
    setCursor(Qt::ArrowCursor);
    desktopTimer_.setInterval(kDesktopPollMs);
    QObject::connect(&desktopTimer_, &QTimer::timeout, this, [this] { UpdateDesktop(); });
    desktopTimer_.start();
}

QSurfaceFormat TFieldWindow::FieldFormat() {
    // The buffer sizes are minimums; the driver may grant more.
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setProfile(QSurfaceFormat::CompatibilityProfile);
    f.setRedBufferSize(8);
    f.setGreenBufferSize(8);
    f.setBlueBufferSize(8);
    // Without asking, no depth buffer is given.
    f.setDepthBufferSize(24);
    f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    return f;
}

// Cursor and rectangle share Qt's device-independent screen coordinates, so no pixel ratio is
// applied, unlike for the input events. Right and Bottom lie one past the last pixel: an origin of
// 100 and a width of 800 give Right 900, and EdgeScroll then turns the view for a cursor beyond
// 895.
void TFieldWindow::UpdateDesktop() {
    TFieldDesktop& d = field_->Desktop;
    const QPoint cursor = QCursor::pos(screen());
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    d.CursorX = cursor.x();
    d.CursorY = cursor.y();
    d.Left = origin.x();
    d.Top = origin.y();
    d.Right = origin.x() + width();
    d.Bottom = origin.y() + height();
    // The front window is this one or the main window it sits in.
    QWindow* front = QGuiApplication::focusWindow();
    // The main window can be null, and so can its windowHandle until it has a native window;
    // either way only this window counts as the front one.
    QWidget* main = MainWindowHandle.load();
    const bool inFront = front && (front == this || (main && main->windowHandle() == front));
    d.Foreground = inFront ? 1 : 0;
}

void TFieldWindow::Queue(const std::vector<TFieldMessage>& messages) {
    for (const TFieldMessage& m : messages) field_->QueueMessage(m);
}

void TFieldWindow::mousePressEvent(QMouseEvent* e) {
    Queue(translator_.MousePress(*e, devicePixelRatio()));
    e->accept();
}

void TFieldWindow::mouseReleaseEvent(QMouseEvent* e) {
    Queue(translator_.MouseRelease(*e, devicePixelRatio()));
    e->accept();
}

// The double click is recognised on the second press (MousePress), as the
// window class with double clicks always reported it.
void TFieldWindow::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }

void TFieldWindow::mouseMoveEvent(QMouseEvent* e) {
    Queue(translator_.MouseMove(*e, devicePixelRatio()));
    e->accept();
}

void TFieldWindow::wheelEvent(QWheelEvent* e) {
    Queue(translator_.Wheel(*e, devicePixelRatio()));
    e->accept();
}

void TFieldWindow::keyPressEvent(QKeyEvent* e) {
    Queue(translator_.KeyPress(*e));
    e->accept();
}

void TFieldWindow::keyReleaseEvent(QKeyEvent* e) {
    Queue(translator_.KeyRelease(*e));
    e->accept();
}

void TFieldWindow::resizeEvent(QResizeEvent* e) {
    // Qt reports the size in device-independent pixels, while the message carries device pixels: a
    // width of 801 at a ratio of 1.25 is 1001.25, rounded to 1001.
    const double dpr = devicePixelRatio();
    Queue(translator_.Resize(static_cast<int>(std::lround(e->size().width() * dpr)),
                             static_cast<int>(std::lround(e->size().height() * dpr))));
    UpdateDesktop();
}

void TFieldWindow::focusInEvent(QFocusEvent*) { Queue(translator_.FocusIn()); }

void TFieldWindow::focusOutEvent(QFocusEvent*) { Queue(translator_.FocusOut()); }

// The base call must follow for every type, moves included, because it dispatches to the handlers
// above.
bool TFieldWindow::event(QEvent* e) {
    if (e->type() == QEvent::Move) UpdateDesktop();
    return QWindow::event(e);
}

}  // namespace zarvo
