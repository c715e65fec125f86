#include "engine/qt/unicode_edit.h"

#include <QKeyEvent>

#include <algorithm>
#include <mutex>
#include <vector>

namespace vn3d {

namespace {

std::mutex g_listMutex;
std::vector<TZarvoEdit*> g_items;

// The Windows lParam of a key message: repeat count 1, the scan code in
// bits 16-23, the Alt context in bit 29, the previous key state in bit 30
// (set for repeats and releases) and the transition state in bit 31 (set
// for releases).
std::int32_t KeyLParam(const QKeyEvent* e, bool press) {
    std::uint32_t l = 1;
    l |= (e->nativeScanCode() & 0xFFu) << 16;
    if (e->modifiers() & Qt::AltModifier) l |= 1u << 29;
    if (!press || e->isAutoRepeat()) l |= 1u << 30;
    if (!press) l |= 1u << 31;
    return static_cast<std::int32_t>(l);
}

}  // namespace

int ControlKeyCode(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Backspace: return static_cast<int>(kVkBack);
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return static_cast<int>(kVkTab);
        case Qt::Key_Clear: return 12;
        case Qt::Key_Return:
        case Qt::Key_Enter: return static_cast<int>(kVkReturn);
        case Qt::Key_Shift: return static_cast<int>(kVkShift);
        case Qt::Key_Control: return static_cast<int>(kVkControl);
        case Qt::Key_Alt: return static_cast<int>(kVkMenu);
        case Qt::Key_Pause: return 19;
        case Qt::Key_CapsLock: return 20;
        case Qt::Key_Escape: return static_cast<int>(kVkEscape);
        default: break;
    }
    return -1;
}

int ControlCharacterOf(const QKeyEvent& e) {
    const QString text = e.text();
    if (text.size() == 1 && text[0].unicode() < 32) return text[0].unicode();
    if (!text.isEmpty()) return -1;
    // Events made without a text (synthetic ones): the keys whose virtual-key
    // code is also the character they type.
    const int vk = ControlKeyCode(e.key());
    return vk == static_cast<int>(kVkBack) || vk == static_cast<int>(kVkTab) || vk == static_cast<int>(kVkReturn) ||
                   vk == static_cast<int>(kVkEscape)
               ? vk
               : -1;
}

TZarvoEdit::TZarvoEdit(QWidget* parent) : QLineEdit(parent) {
    std::lock_guard lock(g_listMutex);
    g_items.push_back(this);
}

TZarvoEdit::~TZarvoEdit() {
    std::lock_guard lock(g_listMutex);
    g_items.erase(std::remove(g_items.begin(), g_items.end(), this), g_items.end());
}

std::u16string TZarvoEdit::GetText() const { return text().toStdU16String(); }

void TZarvoEdit::SetText(const std::u16string& text) {
    stored_ = text;
    setText(QString::fromStdU16String(text));
}

int TZarvoEdit::Perform(std::uint32_t message, std::uint32_t wParam, std::int32_t lParam) {
    if (!OnNotify) return 0;
    return OnNotify(*this, message, wParam, lParam);
}

bool TZarvoEdit::NotifyControlKey(QKeyEvent* e, bool press) {
    int vk = ControlKeyCode(e->key());
    if (vk < 0) return false;
    bool alt = (e->modifiers() & Qt::AltModifier) != 0;
    std::uint32_t message = press ? (alt ? kWmSysKeyDown : kWmKeyDown) : (alt ? kWmSysKeyUp : kWmKeyUp);
    return Perform(message + kNotificationOffset, static_cast<std::uint32_t>(vk), KeyLParam(e, press)) != 0;
}

bool TZarvoEdit::NotifyKeyPress(QKeyEvent* e) {
    if (NotifyControlKey(e, true)) return true;
    const int c = ControlCharacterOf(*e);
    if (c < 0) return false;
    const bool alt = (e->modifiers() & Qt::AltModifier) != 0;
    return Perform(alt ? kCnSysChar : kCnChar, static_cast<std::uint32_t>(c), KeyLParam(e, true)) != 0;
}

bool TZarvoEdit::event(QEvent* e) {
    // Tab is taken for focus moves before keyPressEvent sees it, so the
    // form is offered it here first.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            if (NotifyKeyPress(k)) {
                k->accept();
                return true;
            }
        }
    }
    return QLineEdit::event(e);
}

void TZarvoEdit::keyPressEvent(QKeyEvent* e) {
    // Tab was offered in event() already.
    if (e->key() != Qt::Key_Tab && e->key() != Qt::Key_Backtab && NotifyKeyPress(e)) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TZarvoEdit::keyReleaseEvent(QKeyEvent* e) {
    if (NotifyControlKey(e, false)) {
        e->accept();
        return;
    }
    QLineEdit::keyReleaseEvent(e);
}

namespace TUnicodeItemList {

int Count() {
    std::lock_guard lock(g_listMutex);
    return static_cast<int>(g_items.size());
}

TZarvoEdit* Get(int index) {
    std::lock_guard lock(g_listMutex);
    if (index < 0 || index >= static_cast<int>(g_items.size())) return nullptr;
    return g_items[static_cast<std::size_t>(index)];
}

}  // namespace TUnicodeItemList

}  // namespace vn3d
