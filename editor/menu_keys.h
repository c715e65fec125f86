#pragma once
// Keyboard access to a main window's menu bar beside the window's own
// shortcuts.
//
// A shortcut of the window's commands may be the Alt+letter of one of its
// menus (Alt+F runs Front View while "&File" underlines F). Qt's shortcut
// map then has two owners for the key and runs neither reliably: one press
// opens the menu, the next runs nothing. TMenuKeys claims such keys for the
// command before the shortcut map sees them, so the command runs every time:
// a command's shortcut comes before a menu's letter. The menus stay
// reachable from the keyboard the way desktop users reach them when a letter
// is taken: F10 opens the first menu, and Alt pressed and released alone
// (where the style supports it) enters the menu bar, where the underlined
// letter opens its menu; the arrow keys then move between the menus.

#include <QKeyCombination>
#include <QObject>

#include <utility>
#include <vector>

class QAction;
class QKeyEvent;
class QMainWindow;

namespace vantor {

class TMenuKeys : public QObject {
public:
    // Watches the application's key events for the window (GUI thread).
    explicit TMenuKeys(QMainWindow* window);
    ~TMenuKeys() override;

    // Takes the menu bar's letters and the window's shortcuts again (after
    // menus or shortcuts changed).
    void Refresh();
    // The commands whose shortcut is also a menu's Alt+letter.
    std::vector<QAction*> ClaimedActions() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The command a key event runs instead of the menu bar's letter, or
    // nullptr (the window is not the active one, a menu or dialog is up, or
    // the key is no claimed shortcut).
    QAction* ClaimedAction(const QKeyEvent* e) const;
    void OpenFirstMenu();

    QMainWindow* window_;
    QAction* firstMenuKey_;
    std::vector<std::pair<QKeyCombination, QAction*>> claimed_;
};

}  // namespace vantor
