#pragma once
// Turns the Qt input events of the field's window into the window messages
// its window procedure reads (field_messages.h), on the GUI thread:
//
//   mouse buttons   WM_xBUTTONDOWN / UP, and WM_xBUTTONDBLCLK for a second
//                   press of the same button within the double-click time
//                   and distance (in place of that press, as the window
//                   class with double clicks has always had it)
//   mouse moves     WM_MOUSEMOVE; the wheel WM_MOUSEWHEEL (120 a notch)
//   keys            WM_KEYDOWN, then WM_CHAR for each character the key
//                   typed (Windows-1252); WM_KEYUP; with Alt held the
//                   WM_SYS... forms; auto-repeat gives further key-downs only
//   size, focus     WM_SIZE, WM_SETFOCUS, WM_KILLFOCUS
//
// Positions are in device pixels, as the GL viewport counts them. Every
// message carries the key and button state of its moment.

#include <QPoint>

#include <cstdint>
#include <vector>

#include "client/field/field_messages.h"

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace zarvo {

// The Windows virtual-key code of a Qt key (the physical key of a US layout
// for shifted symbols; keypad keys by the keypad modifier); 0 when there is
// none.
int VirtualKeyFromQt(int key, bool keypad);

class TFieldInputTranslator {
public:
    // The double-click time (ms) and distance (device pixels).
    TFieldInputTranslator(int doubleClickMs = 400, int doubleClickDistance = 4)
        : doubleClickMs_(doubleClickMs), doubleClickDistance_(doubleClickDistance) {}

    // Each answers the messages of the event (none for an event that has
    // no message). dpr: the window's device pixel ratio.
    std::vector<TFieldMessage> MousePress(const QMouseEvent& e, double dpr);
    std::vector<TFieldMessage> MouseRelease(const QMouseEvent& e, double dpr);
    std::vector<TFieldMessage> MouseMove(const QMouseEvent& e, double dpr);
    std::vector<TFieldMessage> Wheel(const QWheelEvent& e, double dpr);
    std::vector<TFieldMessage> KeyPress(const QKeyEvent& e);
    std::vector<TFieldMessage> KeyRelease(const QKeyEvent& e);
    std::vector<TFieldMessage> Resize(int width, int height);
    // Focus: losing it forgets every key held (their releases go elsewhere).
    std::vector<TFieldMessage> FocusIn();
    std::vector<TFieldMessage> FocusOut();

    const TKeyStates& KeysDown() const { return keys_; }

private:
    TFieldMessage Make(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) const;
    TFieldMessage MakeMouse(std::uint32_t message, const QMouseEvent& e, double dpr);
    void TakeModifiers(int modifiers);
    void TakeButtons(int buttons);

    int doubleClickMs_;
    int doubleClickDistance_;
    TKeyStates keys_;
    // The cursor as last seen, client and screen.
    QPoint client_;
    QPoint screen_;
    // The last press, for double clicks.
    int lastButton_ = 0;
    std::uint64_t lastPressTime_ = 0;
    QPoint lastPressPos_;
    bool lastWasDouble_ = false;
};

}  // namespace zarvo
