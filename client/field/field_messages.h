#pragma once
// The window messages of the play field's window, in the numbers and
// wParam/lParam packing the field's window procedure has always read, and
// the record in which the GUI thread queues them to the field's message
// thread: the message, its two arguments, the cursor position and the state
// of every key and mouse button when the input happened (what GetKeyState
// and GetCursorPos answered while the procedure handled it).

#include <bitset>
#include <cstdint>

namespace zarvo {

// ---- Message numbers --------------------------------------------------------
inline constexpr std::uint32_t WM_SIZE = 0x0005;
inline constexpr std::uint32_t WM_SETFOCUS = 0x0007;
inline constexpr std::uint32_t WM_KILLFOCUS = 0x0008;
inline constexpr std::uint32_t WM_KEYDOWN = 0x0100;
inline constexpr std::uint32_t WM_KEYUP = 0x0101;
inline constexpr std::uint32_t WM_CHAR = 0x0102;
inline constexpr std::uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr std::uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr std::uint32_t WM_SYSCHAR = 0x0106;
inline constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr std::uint32_t WM_RBUTTONDBLCLK = 0x0206;
inline constexpr std::uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr std::uint32_t WM_MBUTTONUP = 0x0208;
inline constexpr std::uint32_t WM_MBUTTONDBLCLK = 0x0209;
inline constexpr std::uint32_t WM_MOUSEWHEEL = 0x020A;

// WM_SIZE wParam.
inline constexpr std::uintptr_t SIZE_RESTORED = 0;

// Mouse-message key states (wParam of mouse messages, low word of the wheel's).
inline constexpr std::uintptr_t MK_LBUTTON = 0x01;
inline constexpr std::uintptr_t MK_RBUTTON = 0x02;
inline constexpr std::uintptr_t MK_SHIFT = 0x04;
inline constexpr std::uintptr_t MK_CONTROL = 0x08;
inline constexpr std::uintptr_t MK_MBUTTON = 0x10;

// One notch of the wheel.
inline constexpr int WHEEL_DELTA = 120;

// ---- Virtual-key codes --------------------------------------------------------
inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_MBUTTON = 0x04;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_CLEAR = 0x0C;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_PAUSE = 0x13;
inline constexpr int VK_CAPITAL = 0x14;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_PRINT = 0x2A;
inline constexpr int VK_SNAPSHOT = 0x2C;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_HELP = 0x2F;
// '0'..'9' are 0x30..0x39 and 'A'..'Z' 0x41..0x5A.
inline constexpr int VK_LWIN = 0x5B;
inline constexpr int VK_RWIN = 0x5C;
inline constexpr int VK_APPS = 0x5D;
inline constexpr int VK_NUMPAD0 = 0x60;
inline constexpr int VK_NUMPAD9 = 0x69;
inline constexpr int VK_MULTIPLY = 0x6A;
inline constexpr int VK_ADD = 0x6B;
inline constexpr int VK_SEPARATOR = 0x6C;
inline constexpr int VK_SUBTRACT = 0x6D;
inline constexpr int VK_DECIMAL = 0x6E;
inline constexpr int VK_DIVIDE = 0x6F;
inline constexpr int VK_F1 = 0x70;
inline constexpr int VK_F24 = 0x87;
inline constexpr int VK_NUMLOCK = 0x90;
inline constexpr int VK_SCROLL = 0x91;
inline constexpr int VK_OEM_1 = 0xBA;       // ; :
inline constexpr int VK_OEM_PLUS = 0xBB;    // = +
inline constexpr int VK_OEM_COMMA = 0xBC;   // , <
inline constexpr int VK_OEM_MINUS = 0xBD;   // - _
inline constexpr int VK_OEM_PERIOD = 0xBE;  // . >
inline constexpr int VK_OEM_2 = 0xBF;       // / ?
inline constexpr int VK_OEM_3 = 0xC0;       // ` ~
inline constexpr int VK_OEM_4 = 0xDB;       // [ {
inline constexpr int VK_OEM_5 = 0xDC;       // \ |
inline constexpr int VK_OEM_6 = 0xDD;       // ] }
inline constexpr int VK_OEM_7 = 0xDE;       // ' "

// ---- Packing ---------------------------------------------------------------------

// Two signed 16-bit values in one lParam: x (or width) low, y (or height) high.
inline std::intptr_t MakeLParam(int low, int high) {
    return static_cast<std::intptr_t>(static_cast<std::int32_t>(
        (static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16) | static_cast<std::uint16_t>(low)));
}
inline int LParamLow(std::intptr_t l) { return static_cast<std::int16_t>(static_cast<std::uint32_t>(l) & 0xFFFF); }
inline int LParamHigh(std::intptr_t l) {
    return static_cast<std::int16_t>((static_cast<std::uint32_t>(l) >> 16) & 0xFFFF);
}
// The wheel's wParam: the signed delta in the high word, the key state low.
inline std::uintptr_t MakeWheelWParam(int delta, std::uintptr_t keyState) {
    return (static_cast<std::uintptr_t>(static_cast<std::uint16_t>(delta)) << 16) | (keyState & 0xFFFF);
}
inline int WheelDelta(std::uintptr_t wParam) { return static_cast<std::int16_t>((wParam >> 16) & 0xFFFF); }
// The lParam of a key message: repeat count (bits 0-15), scan code (16-23),
// extended key (24), previous state down (30), transition up (31).
std::intptr_t MakeKeyLParam(int repeatCount, int scanCode, bool extended, bool wasDown, bool releasing);

// ---- The queued message -----------------------------------------------------------

// Which virtual keys and mouse buttons are down, indexed by virtual-key code.
using TKeyStates = std::bitset<256>;

struct TFieldMessage {
    std::uint32_t Message = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    // The cursor when the input happened, in the field window's client
    // coordinates and on the screen.
    std::int32_t ClientX = 0;
    std::int32_t ClientY = 0;
    std::int32_t ScreenX = 0;
    std::int32_t ScreenY = 0;
    TKeyStates KeysDown;
};

// The key-state bits of mouse messages (MK_...) from a key-state record.
std::uintptr_t MouseKeyFlags(const TKeyStates& keys);

}  // namespace zarvo
