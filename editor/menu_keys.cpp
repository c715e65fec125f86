/*
 * Gives a window's commands priority over its menu bar's letters by filtering the key events of
 * the whole application. Refresh records the keys that both want, ClaimedAction matches an event
 * against that list, and eventFilter acts on the match in two steps, first accepting the shortcut
 * override and then triggering the action on the key press. The list holds plain action pointers,
 * so it is only good until actions or menu texts change.
 */
#include "editor/menu_keys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenuBar>

namespace vantor {

TMenuKeys::TMenuKeys(QMainWindow* window) : QObject(window), window_(window) {
    // F10 opens the first menu of the bar, whatever letters are taken.
    firstMenuKey_ = new QAction(this);
    firstMenuKey_->setShortcut(QKeySequence(Qt::Key_F10));
    window_->addAction(firstMenuKey_);
    connect(firstMenuKey_, &QAction::triggered, this, [this] { OpenFirstMenu(); });
    Refresh();
    qApp->installEventFilter(this);
}

TMenuKeys::~TMenuKeys() {
    // At shutdown the application object may already be gone.
    if (qApp) qApp->removeEventFilter(this);
}

void TMenuKeys::Refresh() {
    claimed_.clear();
    std::vector<QKeySequence> letters;
    for (QAction* menu : window_->menuBar()->actions()) {
        const QKeySequence letter = QKeySequence::mnemonic(menu->text());
        if (!letter.isEmpty()) letters.push_back(letter);
    }
    for (QAction* a : window_->findChildren<QAction*>()) {
        // A mnemonic is a single key combination, so shortcuts of several strokes cannot equal
        // one.
        if (a == firstMenuKey_ || a->shortcut().count() != 1) continue;
        for (const QKeySequence& letter : letters)
            if (a->shortcut() == letter) claimed_.emplace_back(a->shortcut()[0], a);
    }
}

std::vector<QAction*> TMenuKeys::ClaimedActions() const {
    std::vector<QAction*> out;
    for (const auto& c : claimed_) out.push_back(c.second);
    return out;
}

QAction* TMenuKeys::ClaimedAction(const QKeyEvent* e) const {
    if (claimed_.empty() || QApplication::activeWindow() != window_ || QApplication::activePopupWidget() ||
        QApplication::activeModalWidget())
        return nullptr;
    // The keypad flag is dropped because the recorded shortcuts are compared exactly.
    const QKeyCombination key(e->modifiers() & ~Qt::KeypadModifier, Qt::Key(e->key()));
    // A disabled command gives up its claim, so the key goes on to its usual handling.
    for (const auto& [combination, action] : claimed_)
        if (combination == key && action->isEnabled()) return action;
    return nullptr;
}

bool TMenuKeys::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::ShortcutOverride && e->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, e);
    QAction* action = ClaimedAction(static_cast<QKeyEvent*>(e));
    if (!action) return QObject::eventFilter(watched, e);
    // Accepting the override keeps the key from the shortcut map; the key
    // press that follows runs the command.
    if (e->type() == QEvent::ShortcutOverride) {
        e->accept();
        return true;
    }
    action->trigger();
    return true;
}

void TMenuKeys::OpenFirstMenu() {
    QMenuBar* bar = window_->menuBar();
    for (QAction* menu : bar->actions()) {
        if (!menu->isVisible() || !menu->isEnabled() || menu->isSeparator()) continue;
        bar->setActiveAction(menu);
        return;
    }
}

}  // namespace vantor
