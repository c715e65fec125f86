#pragma once
// Menus drawn inside the 3D view:
//
//   TZMenu                 a black box whose children are TZMenuItem rows
//                          stacked downward from its top-left corner
//   TZMenuItem             one row: runs its click handler, can post a
//                          "wm_MainControl" code to the main window, may own
//                          a submenu that opens to its right while hovered
//   TVerbListMenu          ten rows listing the verbs of the first selected
//                          thing; a row runs that verb on the selection
//   TActivateVerbMenuItem  the row whose submenu is a TVerbListMenu
//
// Layout in view units, relative to the menu's origin: row i (from 0)
// stands at y = -0.05 x (i + 1) and is 0.05 high; a row is 12 pixels wide
// per character of its text; the menu is as wide as its widest row.
//
// Threads: drawn (and the submenu timers run) on the render thread under
// the world lock; clicked and keyed on the field's message thread, where
// the map runs panel clicks without the lock, so the handlers take it.

#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "client/field/zpanel.h"

namespace zarvo {

class TWorld;
class TZMenuItem;

// The height of a row, in view units.
inline constexpr float kMenuRowHeight = 0.05f;
// The width of one character of a row's text, in pixels.
inline constexpr float kMenuCharPixels = 12.0f;
// Frames a submenu stays open after the pointer left it and its row.
inline constexpr std::int32_t kSubmenuCloseFrames = 20;
// Frames it stays open once the pointer rests on another row.
inline constexpr std::int32_t kSubmenuQuickCloseFrames = 5;

// ============================================================================
// TZMenu
// ============================================================================
class TZMenu : public TZPanel {
    ZARVO_THING_CLASS(TZMenu)
public:
    // Hidden.
    void Create() override;
    // The menu joins the map before its rows, so that a new layout of the
    // view reaches the menu (which narrows it) before its rows (which widen
    // it again). Descendants add their rows after calling this.
    void AddParts(TWorld* map) override;

    // The base operation, then the rows are stacked downward in chain order.
    void AddChild(TBasePanel* child) override;
    // The panel layout, then width 0: the rows widen the menu again in
    // their own layout, which follows.
    void UpdateLayout() override;
    // A selection change hides the menu.
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override;
    // Hiding a menu also hides the submenus of its rows: their close timers
    // run only while the rows are drawn.
    void SetVisible(std::uint8_t flag) override;
    // A black box around the rows, in both passes (so it takes picks too).
    void DrawSelf(bool picking) override;
    // Clicking the background does nothing.
    void Click() override {}

    // Lays the menu out, then each row in chain order.
    void LayOut();
    // The row whose text is this, in chain order; nothing when none.
    TZMenuItem* FindItem(std::string_view text) const;
};

// ============================================================================
// TZMenuItem
// ============================================================================
class TZMenuItem : public TZPanel {
    ZARVO_THING_CLASS(TZMenuItem)
public:
    // Runs OnClick when set; posts PostCode to the window PostTarget points
    // to when both are non-zero; then hides the menu the row is in.
    void Click() override;
    // 0.05 high; 12 pixels per character wide while the view has a width;
    // the menu widens to the widest row.
    void UpdateLayout() override;
    // The panel draw, then (normal pass) the submenu's close timer.
    void Render(std::int32_t pass) override;
    // Picking pass: the row's pick area; normal pass while hovered: the
    // highlight, and the submenu placed at the row's right and shown; both
    // passes: the text (a grey line for "-"), and the submenu's arrow.
    void DrawSelf(bool picking) override;

    void ForgetThing(Thing* gone) override;

    // Under the world lock, for rows the render thread may be drawing.
    void SetText(std::string_view text);

    // The text shown; "-" makes a separator.
    bool IsSeparator() const { return Text == "-"; }
    // The width of the menu the row is in (its own width outside a menu).
    float MenuWidth() const;
    // One frame of the submenu's close timer.
    void RunSubmenuTimer();

    std::function<void(TZMenuItem*)> OnClick;
    // The variable holding the window that PostCode goes to; nothing posts
    // nothing.
    std::atomic<QWidget*>* PostTarget = nullptr;
    std::uintptr_t PostCode = 0;
    std::string Text;
    TZMenu* Submenu = nullptr;
    std::int32_t CloseCountdown = 0;
};

// A new row with that text and handler, added to the menu and the map.
TZMenuItem* AddMenuItem(TWorld* map, TZMenu* menu, std::string_view text,
                        std::function<void(TZMenuItem*)> onClick = nullptr);

// Whether the thing is in the map's thing array; compares addresses only,
// so it may be asked about a thing that was freed meanwhile.
bool InMap(const TWorld& map, const Thing* thing);

// Runs the verb of that name (ignoring letter case) on every selected thing
// of the map that has one, in selection order. Takes the world lock.
void ExecuteVerbOnSelection(TWorld* map, const std::string& name);

// ============================================================================
// TVerbListMenu
// ============================================================================
class TVerbListMenu : public TZMenu {
    ZARVO_THING_CLASS(TVerbListMenu)
public:
    static constexpr int kRowCount = 10;

    // The menu, then its ten empty rows; then the rows are filled.
    void AddParts(TWorld* map) override;
    // Showing the menu fills it from the selection first.
    void SetVisible(std::uint8_t flag) override;
    void ForgetThing(Thing* gone) override;

    // With something selected whose first selected thing has verbs: its
    // first ten verbs become the first rows (each running its verb on the
    // selection), the rows beyond them leave the chain and the width is
    // recomputed. Otherwise the first row reads "(None)", without handler,
    // and is the only one in the chain. The child count stays ten, so the
    // background always spans ten rows.
    void Refresh();

    std::array<TZMenuItem*, kRowCount> Rows{};
};

// ============================================================================
// TActivateVerbMenuItem
// ============================================================================
class TActivateVerbMenuItem : public TZMenuItem {
    ZARVO_THING_CLASS(TActivateVerbMenuItem)
public:
    // Its submenu: a TVerbListMenu of the map.
    void AddParts(TWorld* map) override;
    // A selection change fills the verb list again.
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override;

    TVerbListMenu* VerbMenu() const;
};

}  // namespace zarvo
