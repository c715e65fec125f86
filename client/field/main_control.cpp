/*
 * Carries commands to the main window from whichever thread gives them, and turns shortcut keys
 * into menu commands. A command travels as an event posted under the handle lock;
 * DeliverMainControl passes it to the receiver's MainControl and puts the answer in a reply block
 * that event and sender share. A sender on another thread sleeps on that block's Done, which the
 * event's destructor sets as well, so a dropped command still ends the wait. The shortcut table
 * has a lock of its own and is replaced as a whole.
 */
#include "client/field/main_control.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>

#include <mutex>

#include "client/field/field_messages.h"
#include "client/world/startup_services.h"

namespace zarvo {

std::atomic<QWidget*> MainWindowHandle{nullptr};
std::atomic<std::uint8_t> AppInactive{0};

namespace {

// Held while the handle changes and while a command is posted to it.
std::mutex& HandleLock() {
    static std::mutex lock;
    return lock;
}

QEvent::Type MainControlType() { return static_cast<QEvent::Type>(MainControlMessage); }

std::mutex& AccelLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<const TAcceleratorTable>& AccelTable() {
    static std::shared_ptr<const TAcceleratorTable> table;
    return table;
}

}  // namespace

TMainControlEvent::TMainControlEvent(std::uintptr_t code, std::intptr_t lParam,
                                     std::shared_ptr<TMainControlReply> reply)
    : QEvent(MainControlType()), Code(code), LParam(lParam), Reply(std::move(reply)) {}

TMainControlEvent::~TMainControlEvent() {
    if (Reply) Reply->Done.Set();
}

void TMainControlEvent::Answer(std::intptr_t result) {
    if (!Reply) return;
    // The result is stored before Done is set, because the sender reads it as soon as it wakes.
    Reply->Result = result;
    Reply->Done.Set();
}

bool TMainControlTarget::DeliverMainControl(QEvent* e) {
    if (MainControlMessage == 0 || e->type() != MainControlType()) return false;
    auto* command = static_cast<TMainControlEvent*>(e);
    command->Answer(MainControl(command->Code, command->LParam));
    return true;
}

void SetMainWindowHandle(QWidget* window) {
    std::lock_guard guard(HandleLock());
    MainWindowHandle = window;
}

void PostMainControlTo(QObject* target, std::uintptr_t code, std::intptr_t lParam) {
    if (!target || MainControlMessage == 0) return;
    // Qt owns a posted event and deletes it after delivery or together with its receiver; that
    // deletion is what runs the releasing destructor.
    QCoreApplication::postEvent(target, new TMainControlEvent(code, lParam));
}

void PostMainControl(std::uintptr_t code, std::intptr_t lParam) {
    std::lock_guard guard(HandleLock());
    PostMainControlTo(MainWindowHandle.load(), code, lParam);
}

std::intptr_t SendMainControl(std::uintptr_t code, std::intptr_t lParam, platform::Event* abandon) {
    if (MainControlMessage == 0) return 0;
    // Shared, not local to the sender: one that gives up returns while its event may still be
    // queued, and a late Answer still needs a block to write to.
    auto reply = std::make_shared<TMainControlReply>();
    QWidget* sameThreadTarget = nullptr;
    {
        std::lock_guard guard(HandleLock());
        QWidget* target = MainWindowHandle.load();
        if (!target) return 0;
        if (QThread::currentThread() == target->thread())
            sameThreadTarget = target;
        else
            QCoreApplication::postEvent(target, new TMainControlEvent(code, lParam, reply));
    }
    // On the window's own thread it cannot go away meanwhile, and the
    // handler may itself post commands: handled without the lock.
    if (sameThreadTarget) {
        // sendEvent returns after the handler has run and does not take ownership, so the event
        // can live on the stack and the result is read without a wait.
        TMainControlEvent e(code, lParam, reply);
        QCoreApplication::sendEvent(sameThreadTarget, &e);
        return reply->Result;
    }
    if (abandon) {
        // Index 0 is the reply. Giving up does not withdraw the command, which may still be
        // handled later.
        if (platform::WaitForAny({reply->Done, *abandon}, platform::kInfinite) != 0) return 0;
    } else {
        reply->Done.Wait();
    }
    return reply->Result;
}

TMenuCommandEvent::TMenuCommandEvent(int command) : QEvent(EventType()), Command(command) {}

QEvent::Type TMenuCommandEvent::EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void SetMainAccelTable(std::shared_ptr<const TAcceleratorTable> table) {
    std::lock_guard guard(AccelLock());
    // A reader that fetched the previous table keeps it alive through its own pointer.
    AccelTable() = std::move(table);
}

std::shared_ptr<const TAcceleratorTable> MainAccelTable() {
    std::lock_guard guard(AccelLock());
    return AccelTable();
}

bool TranslateAccelerator(const TAcceleratorTable& table, const TFieldMessage& message) {
    if (message.Message != WM_KEYDOWN && message.Message != WM_SYSKEYDOWN) return false;
    const bool ctrl = message.KeysDown[VK_CONTROL];
    const bool shift = message.KeysDown[VK_SHIFT];
    const bool alt = message.KeysDown[VK_MENU];
    for (const TAccelerator& a : table) {
        if (static_cast<std::uintptr_t>(a.VirtualKey) != message.WParam) continue;
        if (a.Ctrl != ctrl || a.Shift != shift || a.Alt != alt) continue;
        std::lock_guard guard(HandleLock());
        if (QWidget* target = MainWindowHandle.load())
            QCoreApplication::postEvent(target, new TMenuCommandEvent(a.Command));
        // The key counts as used even when there is no main window to post to.
        return true;
    }
    return false;
}

}  // namespace zarvo
