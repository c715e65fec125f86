/*
 * Translates Qt mouse, wheel, key, size and focus events into Windows-style message records. A
 * handler picks the message number, brings the stored key, button and cursor state up to date from
 * what the event carries, and then has Make pack the arguments together with a copy of that state,
 * so updates have to come before Make. Key events go through the virtual-key table first, and that
 * code also indexes the key-state record. One translator has to see the window's events in order,
 * because double clicks, the previous-state bit of key messages and the cursor of key messages all
 * rest on earlier events.
 */
#include "client/field/field_input.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>

#include "platform/text.h"

namespace zarvo {

// ============================================================================
// Packing
// ============================================================================

std::intptr_t MakeKeyLParam(int repeatCount, int scanCode, bool extended, bool wasDown, bool releasing) {
    // Values too wide for their field are masked so they cannot spill into the flag bits. A first
    // press with scan code 0x1E gives 0x001E0001, and its release, with bits 30 and 31 set, gives
    // 0xC01E0001. The cast through a signed 32-bit value makes that release negative in a 64-bit
    // lParam as well.
    std::uint32_t l = static_cast<std::uint32_t>(repeatCount) & 0xFFFFu;
    l |= (static_cast<std::uint32_t>(scanCode) & 0xFFu) << 16;
    if (extended) l |= 1u << 24;
    if (wasDown) l |= 1u << 30;
    if (releasing) l |= 1u << 31;
    return static_cast<std::intptr_t>(static_cast<std::int32_t>(l));
}

// Left button plus Shift gives 0x01 | 0x04 = 0x05. Alt has no bit here, so a reader that needs it
// must look at the message's KeysDown.
std::uintptr_t MouseKeyFlags(const TKeyStates& keys) {
    std::uintptr_t w = 0;
    if (keys[VK_LBUTTON]) w |= MK_LBUTTON;
    if (keys[VK_RBUTTON]) w |= MK_RBUTTON;
    if (keys[VK_MBUTTON]) w |= MK_MBUTTON;
    if (keys[VK_SHIFT]) w |= MK_SHIFT;
    if (keys[VK_CONTROL]) w |= MK_CONTROL;
    return w;
}

// ============================================================================
// Virtual keys
// ============================================================================

int VirtualKeyFromQt(int key, bool keypad) {
    // The keypad is tested first because Qt gives its digits and signs the same key values as the
    // main block: a 5 becomes 0x65 with the keypad modifier and 0x35 without it.
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9) return VK_NUMPAD0 + (key - Qt::Key_0);
        switch (key) {
            case Qt::Key_Asterisk: return VK_MULTIPLY;
            case Qt::Key_Plus: return VK_ADD;
            case Qt::Key_Minus: return VK_SUBTRACT;
            case Qt::Key_Period:
            case Qt::Key_Comma: return VK_DECIMAL;
            case Qt::Key_Slash: return VK_DIVIDE;
            case Qt::Key_Enter: return VK_RETURN;
            default: break;
        }
        // With Num Lock off the keypad gives the navigation keys below.
    }
    // Letters and digits use their ASCII codes as virtual keys, so the offset from the first of
    // the range is enough; F5 in the same way is 0x70 + 4 = 0x74.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Backspace: return VK_BACK;
        case Qt::Key_Tab:
        // Qt reports Shift+Tab as a key of its own; the Shift is still found in the key state.
        case Qt::Key_Backtab: return VK_TAB;
        case Qt::Key_Clear: return VK_CLEAR;
        case Qt::Key_Return:
        case Qt::Key_Enter: return VK_RETURN;
        case Qt::Key_Shift: return VK_SHIFT;
        case Qt::Key_Control: return VK_CONTROL;
        case Qt::Key_Alt:
        case Qt::Key_AltGr: return VK_MENU;
        case Qt::Key_Pause: return VK_PAUSE;
        case Qt::Key_CapsLock: return VK_CAPITAL;
        case Qt::Key_Escape: return VK_ESCAPE;
        case Qt::Key_Space: return VK_SPACE;
        case Qt::Key_PageUp: return VK_PRIOR;
        case Qt::Key_PageDown: return VK_NEXT;
        case Qt::Key_End: return VK_END;
        case Qt::Key_Home: return VK_HOME;
        case Qt::Key_Left: return VK_LEFT;
        case Qt::Key_Up: return VK_UP;
        case Qt::Key_Right: return VK_RIGHT;
        case Qt::Key_Down: return VK_DOWN;
        case Qt::Key_Print: return VK_SNAPSHOT;
        case Qt::Key_Insert: return VK_INSERT;
        case Qt::Key_Delete: return VK_DELETE;
        case Qt::Key_Help: return VK_HELP;
        case Qt::Key_Meta: return VK_LWIN;
        case Qt::Key_Menu: return VK_APPS;
        case Qt::Key_NumLock: return VK_NUMLOCK;
        case Qt::Key_ScrollLock: return VK_SCROLL;
        // The shifted digits of a US layout are their digit keys.
        case Qt::Key_Exclam: return '1';
        case Qt::Key_At: return '2';
        case Qt::Key_NumberSign: return '3';
        case Qt::Key_Dollar: return '4';
        case Qt::Key_Percent: return '5';
        case Qt::Key_AsciiCircum: return '6';
        case Qt::Key_Ampersand: return '7';
        // Reached only without the keypad modifier, since the keypad's asterisk has already
        // returned VK_MULTIPLY; the same holds for plus, minus, comma, period and slash below.
        case Qt::Key_Asterisk: return '8';
        case Qt::Key_ParenLeft: return '9';
        case Qt::Key_ParenRight: return '0';
        case Qt::Key_Semicolon:
        case Qt::Key_Colon: return VK_OEM_1;
        case Qt::Key_Equal:
        case Qt::Key_Plus: return VK_OEM_PLUS;
        case Qt::Key_Comma:
        case Qt::Key_Less: return VK_OEM_COMMA;
        case Qt::Key_Minus:
        case Qt::Key_Underscore: return VK_OEM_MINUS;
        case Qt::Key_Period:
        case Qt::Key_Greater: return VK_OEM_PERIOD;
        case Qt::Key_Slash:
        case Qt::Key_Question: return VK_OEM_2;
        case Qt::Key_QuoteLeft:
        case Qt::Key_AsciiTilde: return VK_OEM_3;
        case Qt::Key_BracketLeft:
        case Qt::Key_BraceLeft: return VK_OEM_4;
        case Qt::Key_Backslash:
        case Qt::Key_Bar: return VK_OEM_5;
        case Qt::Key_BracketRight:
        case Qt::Key_BraceRight: return VK_OEM_6;
        case Qt::Key_Apostrophe:
        case Qt::Key_QuoteDbl: return VK_OEM_7;
        // For 0, KeyPress sends no key-down but still sends the characters typed, and KeyRelease
        // sends nothing.
        default: return 0;
    }
}

namespace {

// Keys that sit on the extended part of a PC keyboard.
bool IsExtendedKey(int vk) {
    // Decides bit 24 of the key lParam from the virtual key alone. The keypad's divide key counts
    // as extended, while the main slash, VK_OEM_2, does not.
    switch (vk) {
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
        case VK_INSERT:
        case VK_DELETE:
        case VK_DIVIDE:
        case VK_NUMLOCK:
        case VK_LWIN:
        case VK_RWIN:
        case VK_APPS: return true;
        default: return false;
    }
}

// The PC scan code of a key from the X key code (evdev code + 8); 0 when
// unknown.
int ScanCode(const QKeyEvent& e) {
    // The A key has X key code 38, which gives 30 (0x1E). The test against 8 keeps the unsigned
    // subtraction from wrapping for smaller values.
    const quint32 native = e.nativeScanCode();
    return native > 8 ? static_cast<int>((native - 8) & 0xFF) : 0;
}

QPoint DevicePoint(const QPointF& p, double dpr) {
    return QPoint(static_cast<int>(std::lround(p.x() * dpr)), static_cast<int>(std::lround(p.y() * dpr)));
}

}  // namespace

// ============================================================================
// Translation
// ============================================================================

TFieldMessage TFieldInputTranslator::Make(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) const {
    // Key, size and focus messages get the cursor of the last mouse or wheel event handled, or 0,0
    // before the first one. KeysDown is a copy, so later input does not change a message already
    // made.
    TFieldMessage m;
    m.Message = message;
    m.WParam = wParam;
    m.LParam = lParam;
    m.ClientX = client_.x();
    m.ClientY = client_.y();
    m.ScreenX = screen_.x();
    m.ScreenY = screen_.y();
    m.KeysDown = keys_;
    return m;
}

// Overwrites the three modifiers from the event itself, which corrects a press or release that
// happened while another window had the focus. Other keys keep their state.
void TFieldInputTranslator::TakeModifiers(int modifiers) {
    keys_[VK_SHIFT] = (modifiers & Qt::ShiftModifier) != 0;
    keys_[VK_CONTROL] = (modifiers & Qt::ControlModifier) != 0;
    keys_[VK_MENU] = (modifiers & Qt::AltModifier) != 0;
}

// Qt's button set includes the button being pressed and leaves out the one being released, so a
// button-down message carries its own MK_ flag and a button-up message does not.
void TFieldInputTranslator::TakeButtons(int buttons) {
    keys_[VK_LBUTTON] = (buttons & Qt::LeftButton) != 0;
    keys_[VK_RBUTTON] = (buttons & Qt::RightButton) != 0;
    keys_[VK_MBUTTON] = (buttons & Qt::MiddleButton) != 0;
}

// State first, message last: both the wParam flags and the KeysDown copy are read from keys_ after
// it has taken the event's modifiers and buttons.
TFieldMessage TFieldInputTranslator::MakeMouse(std::uint32_t message, const QMouseEvent& e, double dpr) {
    client_ = DevicePoint(e.position(), dpr);
    screen_ = DevicePoint(e.globalPosition(), dpr);
    TakeModifiers(e.modifiers());
    TakeButtons(e.buttons());
    return Make(message, MouseKeyFlags(keys_), MakeLParam(client_.x(), client_.y()));
}

std::vector<TFieldMessage> TFieldInputTranslator::MousePress(const QMouseEvent& e, double dpr) {
    std::uint32_t down = 0;
    std::uint32_t doubleClick = 0;
    switch (e.button()) {
        case Qt::LeftButton: down = WM_LBUTTONDOWN, doubleClick = WM_LBUTTONDBLCLK; break;
        case Qt::RightButton: down = WM_RBUTTONDOWN, doubleClick = WM_RBUTTONDBLCLK; break;
        case Qt::MiddleButton: down = WM_MBUTTONDOWN, doubleClick = WM_MBUTTONDBLCLK; break;
        // Other buttons leave before any state changes, so they neither move the stored cursor nor
        // break up a double click in progress.
        default: return {};
    }
    // With the default 400 ms, left presses on one spot at 1000, 1300, 1500 and 1700 give down,
    // double click, down, double click. The distance is tested on each axis separately and both
    // limits are inclusive. A timestamp earlier than the last one wraps to a huge unsigned
    // difference and counts as a single press. The initial lastButton_ of 0 matches no real
    // button, so the first press is never a double.
    const QPoint at = DevicePoint(e.position(), dpr);
    const std::uint64_t time = e.timestamp();
    const int button = static_cast<int>(e.button());
    // A second press of the same button soon enough and near enough is the
    // double click; a third press starts over.
    const bool isDouble = !lastWasDouble_ && button == lastButton_ && time - lastPressTime_ <= static_cast<std::uint64_t>(doubleClickMs_) &&
                          std::abs(at.x() - lastPressPos_.x()) <= doubleClickDistance_ &&
                          std::abs(at.y() - lastPressPos_.y()) <= doubleClickDistance_;
    // Stored only after the test above, which needs the values of the previous press.
    lastButton_ = button;
    lastPressTime_ = time;
    lastPressPos_ = at;
    lastWasDouble_ = isDouble;
    return {MakeMouse(isDouble ? doubleClick : down, e, dpr)};
}

std::vector<TFieldMessage> TFieldInputTranslator::MouseRelease(const QMouseEvent& e, double dpr) {
    std::uint32_t up = 0;
    switch (e.button()) {
        case Qt::LeftButton: up = WM_LBUTTONUP; break;
        case Qt::RightButton: up = WM_RBUTTONUP; break;
        case Qt::MiddleButton: up = WM_MBUTTONUP; break;
        default: return {};
    }
    return {MakeMouse(up, e, dpr)};
}

std::vector<TFieldMessage> TFieldInputTranslator::MouseMove(const QMouseEvent& e, double dpr) {
    return {MakeMouse(WM_MOUSEMOVE, e, dpr)};
}

std::vector<TFieldMessage> TFieldInputTranslator::Wheel(const QWheelEvent& e, double dpr) {
    const int delta = e.angleDelta().y();
    // A purely horizontal scroll ends here and leaves the stored state as it was. Smaller steps
    // than a full notch are passed on as they come, not added up. A delta of -120 with only Ctrl
    // held packs to 0xFF880008.
    if (delta == 0) return {};
    client_ = DevicePoint(e.position(), dpr);
    screen_ = DevicePoint(e.globalPosition(), dpr);
    TakeModifiers(e.modifiers());
    TakeButtons(e.buttons());
    // The wheel's lParam is the cursor on the screen.
    return {Make(WM_MOUSEWHEEL, MakeWheelWParam(delta, MouseKeyFlags(keys_)), MakeLParam(screen_.x(), screen_.y()))};
}

std::vector<TFieldMessage> TFieldInputTranslator::KeyPress(const QKeyEvent& e) {
    const bool keypad = (e.modifiers() & Qt::KeypadModifier) != 0;
    const int vk = VirtualKeyFromQt(e.key(), keypad);
    TakeModifiers(e.modifiers());
    // Alt without Ctrl makes the system forms (Alt+letter, Alt+F4).
    const bool system = (e.modifiers() & Qt::AltModifier) && !(e.modifiers() & Qt::ControlModifier);
    std::vector<TFieldMessage> out;
    // Has to be read before the key is marked down below. The auto-repeat test covers a key held
    // since before the focus came back, whose entry FocusOut has cleared.
    const bool wasDown = vk != 0 && (keys_[static_cast<std::size_t>(vk)] || e.isAutoRepeat());
    const std::intptr_t lParam = MakeKeyLParam(1, ScanCode(e), IsExtendedKey(vk), wasDown, false);
    if (vk != 0) {
        keys_[static_cast<std::size_t>(vk)] = true;
        out.push_back(Make(system ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<std::uintptr_t>(vk), lParam));
    }
    // The characters the key typed, as the program's 8-bit text.
    const QString text = e.text();
    if (!text.isEmpty()) {
        std::u16string wide(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
        // The cast to an unsigned byte matters where char is signed: 0xE9 would otherwise be
        // sign-extended into a huge wParam. The characters share the lParam of their key-down.
        for (char c : platform::Utf16ToCp1252(wide))
            out.push_back(Make(system ? WM_SYSCHAR : WM_CHAR, static_cast<std::uint8_t>(c), lParam));
    }
    return out;
}

std::vector<TFieldMessage> TFieldInputTranslator::KeyRelease(const QKeyEvent& e) {
    // The releases between auto-repeated presses do not exist here.
    if (e.isAutoRepeat()) return {};
    const bool keypad = (e.modifiers() & Qt::KeypadModifier) != 0;
    const int vk = VirtualKeyFromQt(e.key(), keypad);
    if (vk == 0) return {};
    TakeModifiers(e.modifiers());
    // After the modifiers: a modifier being released is still among them.
    keys_[static_cast<std::size_t>(vk)] = false;
    const bool system = (e.modifiers() & Qt::AltModifier) && !(e.modifiers() & Qt::ControlModifier);
    // A release reports the key as previously down and in transition, so bits 30 and 31 are both
    // set.
    return {Make(system ? WM_SYSKEYUP : WM_KEYUP, static_cast<std::uintptr_t>(vk),
                 MakeKeyLParam(1, ScanCode(e), IsExtendedKey(vk), true, true))};
}

std::vector<TFieldMessage> TFieldInputTranslator::Resize(int width, int height) {
    // The size is packed as given, without scaling, so the caller passes it in the pixels the
    // receiver expects: 1280 by 720 becomes 0x02D00500.
    return {Make(WM_SIZE, SIZE_RESTORED, MakeLParam(width, height))};
}

std::vector<TFieldMessage> TFieldInputTranslator::FocusIn() { return {Make(WM_SETFOCUS, 0, 0)}; }

std::vector<TFieldMessage> TFieldInputTranslator::FocusOut() {
    // Cleared before Make, so the focus-loss message itself already shows no key or button down.
    // Modifiers still held return with the next mouse, wheel or key event that reports them.
    keys_.reset();
    return {Make(WM_KILLFOCUS, 0, 0)};
}

}  // namespace zarvo
