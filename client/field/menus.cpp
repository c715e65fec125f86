/*
 * Lays out, draws and runs the menus shown inside the 3D view. A layout pass first sets a menu's
 * width to 0, then each row raises it to its own text width, so the menu must be laid out before
 * its rows. Drawing also drives the submenus: a hovered row places and shows its submenu, and
 * after each normal draw the row's countdown decides when to hide it. A click copies the row's
 * handler under the world lock, runs it without the lock and then hides the menu. The verb list
 * keeps ten fixed rows and relinks them whenever it is filled from the selection.
 */
#include "client/field/menus.h"

#include <GL/gl.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "client/field/field.h"
#include "client/field/main_control.h"
#include "client/world/bitmap_fonts.h"
#include "client/world/verbs.h"
#include "client/world/world_gl_state.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"

namespace zarvo {

namespace {

// The background reaches this far beyond the rows on every side.
constexpr float kMenuMarginX = 0.01f;
constexpr float kMenuMarginY = 0.015f;
// The pick area of a row leaves this much above and below, so a pick on the
// border between two rows names neither.
constexpr float kRowPickInset = 0.005f;
// A submenu opens this far right of its row.
constexpr float kSubmenuGap = 0.01f;

}  // namespace

bool InMap(const TWorld& map, const Thing* thing) {
    if (!thing) return false;
    // Compared by address only: the thing may be gone already.
    const auto things = map.ActiveSlots();
    return std::find(things.begin(), things.end(), thing) != things.end();
}

// ============================================================================
// TZMenu
// ============================================================================

void TZMenu::Create() {
    TZPanel::Create();
    SetVisible(0);
}

void TZMenu::AddParts(TWorld* map) {
    if (map) map->AddThing(this);
}

// The base call comes first so that the new row is already in the chain when the rows are counted.
// Every row is placed again each time: the first at -0.05, the third at -0.15. A row's origin is
// its lower edge, so the first row fills the space from -0.05 up to the menu's origin.
void TZMenu::AddChild(TBasePanel* child) {
    TBasePanel::AddChild(child);
    int row = 0;
    ForEachChild([&row](TBasePanel* item) {
        ++row;
        item->SetY(-kMenuRowHeight * static_cast<float>(row));
    });
}

void TZMenu::UpdateLayout() {
    TZPanel::UpdateLayout();
    // Rows only ever raise this width, so without the reset a menu could not become narrower after
    // its texts got shorter.
    ViewWidth = 0;
}

void TZMenu::HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) {
    TZPanel::HandleEvent(id, param, sender);
    if (id == evSelectionChanged && Visible) SetVisible(0);
}

// Submenus are separate panels, so hiding the menu does not reach them by itself. The call on the
// submenu is virtual, so a submenu closes the open submenus of its own rows in the same way.
void TZMenu::SetVisible(std::uint8_t flag) {
    TZPanel::SetVisible(flag);
    if (flag) return;
    ForEachChild([this](TBasePanel* child) {
        auto* item = dynamic_cast<TZMenuItem*>(child);
        // A menu never closes itself through its own rows.
        if (item && item->Submenu && item->Submenu != this && item->Submenu->Visible) item->Submenu->SetVisible(0);
    });
}

void TZMenu::DrawSelf(bool) {
    TWorld* map = GetWorld();
    WorldLighting(map, false);
    glColor3ub(0, 0, 0);
    // The box follows ChildCount, not the rows in the chain: with three children it runs from
    // 0.015 down to -0.165.
    DrawPlainQuad(map, -kMenuMarginX, kMenuMarginY, ViewWidth + kMenuMarginX,
                  -kMenuRowHeight * static_cast<float>(ChildCount) - kMenuMarginY);
}

void TZMenu::LayOut() {
    TWorldLockGuard lock(WorldLock());
    UpdateLayout();
    ForEachChild([](TBasePanel* child) { child->UpdateLayout(); });
}

TZMenuItem* TZMenu::FindItem(std::string_view text) const {
    TZMenuItem* found = nullptr;
    // The cast is only there to walk the chain; nothing is changed. The walk goes on after a
    // match, and the test of found keeps the first one when two rows have the same text.
    const_cast<TZMenu*>(this)->ForEachChild([&](TBasePanel* child) {
        auto* item = dynamic_cast<TZMenuItem*>(child);
        if (!found && item && item->Text == text) found = item;
    });
    return found;
}

// ============================================================================
// TZMenuItem
// ============================================================================

void TZMenuItem::Click() {
    // Copies: a handler may replace the row's handler or target.
    std::function<void(TZMenuItem*)> handler;
    QWidget* target = nullptr;
    std::uintptr_t code = 0;
    {
        TWorldLockGuard lock(WorldLock());
        handler = OnClick;
        target = PostTarget ? PostTarget->load() : nullptr;
        code = PostCode;
    }
    // The lock is released by now, so a handler that touches the map has to take it itself, as
    // ExecuteVerbOnSelection does. The row must outlive its handler, because ParentPanel is read
    // afterwards.
    if (handler) handler(this);
    if (target && code != 0) PostMainControlTo(target, code, 0);
    TWorldLockGuard lock(WorldLock());
    if (ParentPanel) ParentPanel->SetVisible(0);
}

void TZMenuItem::UpdateLayout() {
    TZPanel::UpdateLayout();
    ViewHeight = kMenuRowHeight;
    const std::int32_t width = ViewportWidth;
    // The view is two units wide, so half its pixel width is one unit: 10 characters in a view 800
    // pixels wide give 120 / 400 = 0.3. The test avoids a division by zero before the view has a
    // size.
    if (width > 0)
        ViewWidth = static_cast<float>(Text.size()) * kMenuCharPixels / (static_cast<float>(width) * 0.5f);
    if (ParentPanel && ViewWidth > ParentPanel->ViewWidth) ParentPanel->ViewWidth = ViewWidth;
}

void TZMenuItem::Render(std::int32_t pass) {
    TZPanel::Render(pass);
    // One tick per drawn frame: the picking pass does not count.
    if (pass != passPick) RunSubmenuTimer();
}

float TZMenuItem::MenuWidth() const { return ParentPanel ? ParentPanel->ViewWidth : ViewWidth; }

void TZMenuItem::DrawSelf(bool picking) {
    TWorld* map = GetWorld();
    const float w = MenuWidth();
    const float h = ViewHeight;
    WorldLighting(map, false);
    // With a row height of 0.05 the pick area runs from 0.005 to 0.045, which leaves a gap of 0.01
    // between neighbouring rows.
    if (picking) DrawPlainQuad(map, 0.0f, kRowPickInset, w, h - kRowPickInset);

    if (!picking && Hovered && !IsSeparator()) {
        glColor3ub(68, 68, 153);
        DrawPlainQuad(map, 0.0f, 0.0f, w, h);
        if (Submenu) {
            // A top-level panel: placed in the view's coordinates.
            const Thing* menu = ParentPanel;
            const vn3d::TVector3 origin = menu ? menu->Position : vn3d::TVector3{};
            // The row's position is relative to its menu, so the menu's origin is added. A menu at
            // x = -0.5 that is 0.3 wide puts the submenu at -0.19. Adding h to y gives the row's
            // upper edge, which brings the submenu's first row level with this one.
            Submenu->SetX(origin.x + w + kSubmenuGap);
            Submenu->SetY(origin.y + Position.y + h);
            Submenu->SetZ(origin.z + Position.z);
            // This runs on every hovered frame; the test means that a TVerbListMenu is filled once
            // on opening and not again for each frame.
            if (!Submenu->Visible) Submenu->SetVisible(1);
        }
    }

    if (IsSeparator()) {
        WorldTexturing(map, false);
        glColor3ub(170, 170, 170);
        glLineWidth(1.0f);
        glBegin(GL_LINES);
        glVertex3f(0.0f, 0.025f, 0.0f);
        glVertex3f(w, 0.025f, 0.0f);
        glEnd();
    } else {
        ResetTextGLState();
        DrawText(Text, 0, 0.0f, 0.0f, 0.0f);
    }

    if (Submenu) {
        WorldTexturing(map, false);
        glColor3ub(255, 255, 255);
        glBegin(GL_TRIANGLES);
        glVertex3f(w - 0.005f, h * 0.5f, 0.0f);
        glVertex3f(w - 0.015f, 0.005f, 0.0f);
        glVertex3f(w - 0.015f, h - 0.005f, 0.0f);
        glEnd();
    }
}

void TZMenuItem::ForgetThing(Thing* gone) {
    TZPanel::ForgetThing(gone);
    if (gone && Submenu == gone) Submenu = nullptr;
}

void TZMenuItem::SetText(std::string_view text) {
    TWorldLockGuard lock(WorldLock());
    Text = text;
}

// Counts in drawn frames. With the pointer off all menus, 20 frames bring the countdown to 0 and
// the next one hides the submenu. With the pointer on another row, the first frame cuts 20 to 5,
// five more reach 0 and the seventh hides it. The cut applies only above 5, otherwise it would set
// the countdown back each frame and the submenu would stay open.
void TZMenuItem::RunSubmenuTimer() {
    if (!Submenu) return;
    bool overSubmenu = Hovered || Submenu->Hovered;
    Submenu->ForEachChild([&overSubmenu](TBasePanel* row) { overSubmenu = overSubmenu || row->Hovered; });
    TWorld* map = GetWorld();
    if (overSubmenu) {
        CloseCountdown = kSubmenuCloseFrames;
    } else if (map && map->PointerOverMenu && CloseCountdown > kSubmenuQuickCloseFrames) {
        // The pointer went to another row: close soon.
        CloseCountdown = kSubmenuQuickCloseFrames;
    } else if (CloseCountdown < 1) {
        if (Submenu->Visible) Submenu->SetVisible(0);
    } else {
        --CloseCountdown;
    }
}

TZMenuItem* AddMenuItem(TWorld* map, TZMenu* menu, std::string_view text, std::function<void(TZMenuItem*)> onClick) {
    auto* item = NewPanel<TZMenuItem>(map);
    item->Text = text;
    item->OnClick = std::move(onClick);
    AddPanelChild(map, menu, item);
    return item;
}

void ExecuteVerbOnSelection(TWorld* map, const std::string& name) {
    if (!map) return;
    TWorldLockGuard lock(WorldLock());
    // A verb may change the selection or free a thing: the things are taken
    // first, and each is used only while it is still in the map.
    const std::vector<Thing*> selected = map->SelectedList.Items;
    for (Thing* thing : selected) {
        if (!InMap(*map, thing) || !thing->Verbs) continue;
        // Looked up for each thing, since the same verb may stand at a different index in another
        // thing's list. Things without it are passed over.
        const int index = thing->Verbs->IndexOfName(name);
        if (index >= 0) thing->ExecuteVerb(index);
    }
}

// ============================================================================
// TVerbListMenu
// ============================================================================

void TVerbListMenu::AddParts(TWorld* map) {
    TZMenu::AddParts(map);
    // The rows are made once here; later fills change only their texts, handlers and links.
    for (TZMenuItem*& row : Rows) row = AddMenuItem(map, this, "");
    Refresh();
}

void TVerbListMenu::SetVisible(std::uint8_t flag) {
    if (flag) Refresh();
    TZMenu::SetVisible(flag);
}

void TVerbListMenu::ForgetThing(Thing* gone) {
    TZMenu::ForgetThing(gone);
    // Once a row is lost, Refresh returns early for good, because it needs all ten.
    for (TZMenuItem*& row : Rows)
        if (gone && row == gone) row = nullptr;
}

void TVerbListMenu::Refresh() {
    // Filled only while every row is there.
    for (TZMenuItem* row : Rows)
        if (!row) return;
    // Refresh is also reached from drawing, where the world lock is already held, so the lock has
    // to allow nested use by one thread.
    TWorldLockGuard lock(WorldLock());
    TWorld* map = GetWorld();
    Thing* first = map && map->SelectedCount > 0 ? map->SelectedList.Get(0) : nullptr;
    // Only the first selected thing decides the list, and verbs beyond the tenth get no row: 14
    // verbs show as 10.
    const int verbCount = first && first->Verbs ? std::min(first->Verbs->Count(), kRowCount) : 0;

    int shown = 0;
    if (verbCount > 0) {
        for (int i = 0; i < verbCount; ++i) {
            TBaseVerb* verb = first->Verbs->Get(i);
            const std::string name = verb ? verb->Caption : std::string();
            TZMenuItem* row = Rows[static_cast<std::size_t>(i)];
            row->Text = name;
            // The name is captured by value rather than the verb or its index, so the row does not
            // depend on that verb object still existing when it is clicked.
            row->OnClick = [map, name](TZMenuItem*) { ExecuteVerbOnSelection(map, name); };
        }
        shown = verbCount;
    } else {
        Rows[0]->Text = "(None)";
        Rows[0]->OnClick = nullptr;
        shown = 1;
    }

    // The rows shown form the chain; the others leave it but stay the menu's
    // (their parent and place are kept for the next fill), emptied so that
    // a new layout of the view does not widen the menu for them.
    FirstChild = Rows[0];
    for (int i = 0; i < kRowCount; ++i) {
        TZMenuItem* row = Rows[static_cast<std::size_t>(i)];
        // With three verbs, rows 0 to 2 link to one another, row 2 ends the chain, and rows 3 to 9
        // point to nothing.
        row->NextSibling = i + 1 < shown ? Rows[static_cast<std::size_t>(i + 1)] : nullptr;
        row->ParentPanel = this;
        if (i >= shown) {
            row->Text.clear();
            row->OnClick = nullptr;
            row->ViewWidth = 0;
        }
    }
    ChildCount = kRowCount;
    ViewWidth = 0;
    // Runs after the width was set to 0 and the texts were filled, so the menu ends up as wide as
    // the widest row shown.
    for (int i = 0; i < shown; ++i) Rows[static_cast<std::size_t>(i)]->UpdateLayout();
}

// ============================================================================
// TActivateVerbMenuItem
// ============================================================================

void TActivateVerbMenuItem::AddParts(TWorld* map) {
    TZMenuItem::AddParts(map);
    // The submenu is not a child of this row, which is why DrawSelf places it in view coordinates
    // and the menu's SetVisible has to hide it.
    Submenu = NewPanel<TVerbListMenu>(map);
}

void TActivateVerbMenuItem::HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) {
    TZMenuItem::HandleEvent(id, param, sender);
    if (id != evSelectionChanged) return;
    if (TVerbListMenu* verbs = VerbMenu()) verbs->Refresh();
}

// Gives null when there is no submenu or it is of another class, so callers test the result.
TVerbListMenu* TActivateVerbMenuItem::VerbMenu() const { return dynamic_cast<TVerbListMenu*>(Submenu); }

}  // namespace zarvo
