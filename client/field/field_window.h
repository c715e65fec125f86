#pragma once
// The field's window on the GUI thread ("ZarvoWindow"): an OpenGL QWindow
// (24-bit depth buffer, double-buffered, compatibility profile) whose input
// becomes the window messages of the field's window procedure, queued to
// the field's message thread. It also keeps the field's view of the desktop
// (cursor, window rectangle on the screen, whether the program is in front)
// current for the motion thread's edge scrolling.

#include <QTimer>
#include <QWindow>

#include "client/field/field_input.h"

class QSurfaceFormat;

namespace zarvo {

class TField;

class TFieldWindow : public QWindow {
public:
    explicit TFieldWindow(TField* field);

    // The surface format of the field's window and GL context.
    static QSurfaceFormat FieldFormat();
    // Reads the cursor, the window's screen rectangle and the front window
    // into the field's desktop record.
    void UpdateDesktop();

    TField* Field() const { return field_; }

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void Queue(const std::vector<TFieldMessage>& messages);

    TField* field_;
    TFieldInputTranslator translator_;
    // Polls the desktop while the window exists.
    QTimer desktopTimer_;
};

}  // namespace zarvo
