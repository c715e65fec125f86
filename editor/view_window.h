#pragma once
// The view's window on the GUI thread: an OpenGL QWindow (24-bit depth
// buffer, double-buffered) whose input events become the window messages
// the view's window procedure expects, queued to the view's window thread:
// mouse buttons and moves with the key state in wParam and the client
// position in lParam, WM_SIZE and WM_PAINT. Drags dropped on it go to the
// drop handler the main window installs. It takes no keyboard focus, so
// keys typed after a click into the view reach the main window.

#include <QWindow>

#include <functional>

class QDropEvent;
class QMouseEvent;

namespace vantor {

class TEditorView;

class TViewWindow : public QWindow {
public:
    explicit TViewWindow(TEditorView* view);

    // Called for drag-enter, drag-move and drop events over the view.
    std::function<void(QDropEvent*)> OnDragDrop;

    // The surface format the view draws with.
    static QSurfaceFormat ViewFormat();

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void exposeEvent(QExposeEvent* e) override;

private:
    void Queue(std::uint32_t message, QMouseEvent* e);

    TEditorView* view_;
};

}  // namespace vantor
