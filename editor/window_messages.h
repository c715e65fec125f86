#pragma once
// Window messages between the editor's threads. The view's window
// procedure runs on the view's window thread and talks to the main window
// (GUI thread) with the message numbers and wParam/lParam packing the
// program has always used; here a message to a window on the GUI thread is
// a TWindowMessageEvent posted to its QObject. A "sent" message waits for
// the receiver's handling, but gives up when the sender's abandon event is
// set, so a thread that is being stopped never hangs on a GUI thread that is
// waiting for it.

#include <QEvent>
#include <QRect>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/event.h"

class QObject;

namespace vantor {

// Message numbers.
inline constexpr std::uint32_t WM_SIZE = 5;
inline constexpr std::uint32_t WM_PAINT = 15;
inline constexpr std::uint32_t WM_QUIT = 18;
inline constexpr std::uint32_t WM_MOUSEMOVE = 0x200;
inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x201;
inline constexpr std::uint32_t WM_LBUTTONUP = 0x202;
inline constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x203;
inline constexpr std::uint32_t WM_RBUTTONDOWN = 0x204;
inline constexpr std::uint32_t WM_RBUTTONUP = 0x205;
inline constexpr std::uint32_t WM_RBUTTONDBLCLK = 0x206;
inline constexpr std::uint32_t WM_DROPFILES = 563;
inline constexpr std::uint32_t WM_USER = 1024;

// The editor's private messages to its main window.
inline constexpr std::uint32_t wm_StartView = WM_USER + 1;
inline constexpr std::uint32_t wm_OpenCommandLineFile = WM_USER + 2;
inline constexpr std::uint32_t wm_PickResult = WM_USER + 3;
inline constexpr std::uint32_t wm_ViewNotify = WM_USER + 4;

// Mouse-message key states (wParam).
inline constexpr std::uintptr_t MK_LBUTTON = 0x01;
inline constexpr std::uintptr_t MK_RBUTTON = 0x02;
inline constexpr std::uintptr_t MK_SHIFT = 0x04;
inline constexpr std::uintptr_t MK_CONTROL = 0x08;
inline constexpr std::uintptr_t MK_MBUTTON = 0x10;

// x in the low word, y in the high word, each a signed 16-bit value.
inline std::intptr_t MakeLParam(int x, int y) {
    return static_cast<std::intptr_t>(static_cast<std::int32_t>(
        (static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16) | static_cast<std::uint16_t>(x)));
}
inline int LParamX(std::intptr_t l) { return static_cast<std::int16_t>(static_cast<std::uint32_t>(l) & 0xFFFF); }
inline int LParamY(std::intptr_t l) {
    return static_cast<std::int16_t>((static_cast<std::uint32_t>(l) >> 16) & 0xFFFF);
}

// One queued message of a window with the cursor's screen position at the
// time it was queued.
struct TWindowMessage {
    std::uint32_t Message = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    int ScreenX = 0;
    int ScreenY = 0;
};

// What the receiver of a sent message hands back.
struct TMessageReply {
    platform::Event Done{platform::EventReset::Manual};
    std::atomic<std::intptr_t> Result{0};
    // The rectangle a message passes by address: with PassRect, lParam
    // points here while the receiver runs.
    QRect Rect;
    bool PassRect = false;
};

class TWindowMessageEvent : public QEvent {
public:
    TWindowMessageEvent(const TWindowMessage& m, std::shared_ptr<TMessageReply> reply);
    static QEvent::Type EventType();

    TWindowMessage Msg;
    std::shared_ptr<TMessageReply> Reply;
};

// A window on the GUI thread that receives window messages.
class TWindowMessageTarget {
public:
    virtual ~TWindowMessageTarget() = default;
    virtual std::intptr_t WndProc(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
    // Call from the QObject's event(): runs WndProc for a window message and
    // answers true; false for any other event.
    bool DeliverWindowMessage(QEvent* e);
};

// Queues the message for the target; nothing without a target.
void PostWindowMessage(QObject* target, std::uint32_t message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
// Delivers the message and waits for its handling; on the target's own
// thread it is handled at once. Answers the receiver's result, or 0 when
// there is no target or the abandon event was set first. With rect, lParam
// is the address of the receiver's copy of it, and the changed rectangle is
// copied back.
std::intptr_t SendWindowMessage(QObject* target, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                                platform::Event* abandon, QRect* rect = nullptr);

// Runs fn on the thread of context and waits for it, or until abandon is
// set (then fn may still run later, or not at all when context is gone).
// Answers whether fn ran. On the context's own thread fn runs at once.
bool RunOnThreadOf(QObject* context, std::function<void()> fn, platform::Event* abandon);
// Queues fn to run on the thread of context; dropped when context is gone.
void PostToThreadOf(QObject* context, std::function<void()> fn);

}  // namespace vantor
