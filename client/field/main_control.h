#pragma once
// "wm_MainControl": the commands that other threads, the field's window and
// the in-view menus give the main window. A command is a TMainControlEvent
// (event type MainControlMessage) carrying the code (the message's wParam)
// and its argument (lParam), posted to the main window with
// QCoreApplication::postEvent, so it is handled on the GUI thread whichever
// thread gave it. A sent command waits for the main window's answer.
//
// Also here: the main window's handle as other threads see it, and the
// WM_COMMAND of a menu shortcut typed in the field's window.

#include <QEvent>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/event.h"

class QObject;
class QWidget;

namespace zarvo {

// Codes.
inline constexpr std::uintptr_t mc_OpenSettings = 4;
inline constexpr std::uintptr_t mc_StartField = 5;
inline constexpr std::uintptr_t mc_QueryFieldTop = 7;
inline constexpr std::uintptr_t mc_OpenSheet = 9;
inline constexpr std::uintptr_t mc_MenuEdit = 10;
inline constexpr std::uintptr_t mc_MenuModifier = 15;
inline constexpr std::uintptr_t mc_ItemsLoaded = 16;
inline constexpr std::uintptr_t mc_MapListDone = 19;
inline constexpr std::uintptr_t mc_OpenLobby = 32;

// The main window (set when it is shown, cleared when it goes): the parent
// of the field's window and the receiver of posted commands.
extern std::atomic<QWidget*> MainWindowHandle;
// Set while the application is not the active one; the render thread then
// draws one frame a second.
extern std::atomic<std::uint8_t> AppInactive;

// The answer a sender waits for. Done is set when the receiver has handled
// the command, or when the command was dropped unhandled (its receiver went
// away), then with the result 0.
struct TMainControlReply {
    platform::Event Done{platform::EventReset::Manual};
    std::atomic<std::intptr_t> Result{0};
};

class TMainControlEvent : public QEvent {
public:
    TMainControlEvent(std::uintptr_t code, std::intptr_t lParam, std::shared_ptr<TMainControlReply> reply = nullptr);
    // Releases a waiting sender when the event was never handled.
    ~TMainControlEvent() override;
    // Stores the receiver's answer and releases the sender.
    void Answer(std::intptr_t result);

    std::uintptr_t Code;
    std::intptr_t LParam;
    std::shared_ptr<TMainControlReply> Reply;
};

// The main window's answer to a command (GUI thread).
class TMainControlTarget {
public:
    virtual ~TMainControlTarget() = default;
    virtual std::intptr_t MainControl(std::uintptr_t code, std::intptr_t lParam) = 0;
    // For the receiver's event(): handles a TMainControlEvent and answers
    // true; false for any other event.
    bool DeliverMainControl(QEvent* e);
};

// Posts a command to the main window; nothing when there is none.
void PostMainControl(std::uintptr_t code, std::intptr_t lParam = 0);
// Posts a command to the given receiver.
void PostMainControlTo(QObject* target, std::uintptr_t code, std::intptr_t lParam = 0);
// Gives the command to the main window and waits for its answer; on the GUI
// thread it is handled at once. Gives up (answering 0) when abandon is set
// first. Answers 0 when there is no main window.
std::intptr_t SendMainControl(std::uintptr_t code, std::intptr_t lParam = 0, platform::Event* abandon = nullptr);

// Takes and releases the lock under which MainWindowHandle changes and
// commands are posted, so no command is posted to a window being destroyed.
void SetMainWindowHandle(QWidget* window);

// A menu shortcut typed in the field's window: runs the menu command with
// that id on the main window.
class TMenuCommandEvent : public QEvent {
public:
    explicit TMenuCommandEvent(int command);
    static QEvent::Type EventType();
    int Command;
};

// ---- Menu shortcuts ------------------------------------------------------------

struct TFieldMessage;

// A shortcut of the main menu: the key (virtual-key code) with its
// modifiers, and the command id of its menu item.
struct TAccelerator {
    int VirtualKey = 0;
    bool Ctrl = false;
    bool Shift = false;
    bool Alt = false;
    int Command = 0;
};
using TAcceleratorTable = std::vector<TAccelerator>;

// MainAccelTable: the main menu's shortcuts, set by the main window when it
// is shown, read by the field's message thread (which clears it when it
// ends); nothing when none.
void SetMainAccelTable(std::shared_ptr<const TAcceleratorTable> table);
std::shared_ptr<const TAcceleratorTable> MainAccelTable();
// For a key-down message (WM_KEYDOWN, WM_SYSKEYDOWN) that matches a
// shortcut with exactly its modifiers: posts the shortcut's command to the
// main window and answers true.
bool TranslateAccelerator(const TAcceleratorTable& table, const TFieldMessage& message);

}  // namespace zarvo
