/*
 * Builds a map's context menu and applies its entries to the things selected on that map.
 * AttachContextMenus makes one menu for each map but the default world, and AddParts fills it with
 * rows, more of them in the host role. A row either runs a handler of the menu or carries a code
 * for the main window. The handlers take the world lock themselves, so KeyPress clicks a row
 * before it takes the lock. They work on a copy of the selection, or on its first thing alone for
 * the character sheet.
 */
#include "client/field/context_menus.h"

#include <vector>

#include "client/field/interface_hooks.h"
#include "client/field/main_control.h"
#include "client/world/action_gateway.h"
#include "client/world/axis_markers.h"
#include "client/world/living_creatures.h"
#include "client/world/root.h"
#include "client/world/rules_bases.h"
#include "client/world/scene_bases.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"

namespace zarvo {

namespace {

TWorldProc previousWorldCreated = nullptr;

// The modifier that makes a flag the lair its side flees to.
constexpr const char* kLairModifier = "Lair";

// The map's selected things in selection order. Call with the world lock.
std::vector<Thing*> Selection(const TWorld* map) {
    // Returned by value, so a caller can change the map's own list while it walks the result; a
    // null map gives an empty list.
    return map ? map->SelectedList.Items : std::vector<Thing*>{};
}

// The first flag of the map, in array order, that is a lair of that side.
Thing* LairOfSide(const TWorld& map, std::int32_t side) {
    // An empty slot or a thing of another type fails the cast and is passed over, as is a flag
    // without a modifier list.
    for (Thing* thing : map.ActiveSlots()) {
        auto* flag = dynamic_cast<TFlag*>(thing);
        if (!flag || flag->ControlValue != side || !flag->Modifiers) continue;
        if (flag->Modifiers->IndexOfName(kLairModifier) >= 0) return flag;
    }
    return nullptr;
}

}  // namespace

// ============================================================================
// Building
// ============================================================================

void TFieldContextMenu::AddParts(TWorld* map) {
    TZMenu::AddParts(map);
    // The row's callback holds the bare menu pointer, so the menu has to live at least as long as
    // its rows.
    auto entry = [this, map](const char* text, void (TFieldContextMenu::*handler)()) {
        return AddMenuItem(map, this, text, [this, handler](TZMenuItem*) { (this->*handler)(); });
    };
    // Such a row gets no handler. It keeps the address of MainWindowHandle rather than its present
    // value, so a handle set later is still found.
    auto poster = [this, map](const char* text, std::uintptr_t code) {
        TZMenuItem* item = AddMenuItem(map, this, text);
        item->PostTarget = &MainWindowHandle;
        item->PostCode = code;
        return item;
    };

    ClearActivityItem = entry("Clear Activity", &TFieldContextMenu::ClearActivityClick);
    // The role is asked once, while the menu is built; a later change of role neither adds nor
    // removes rows.
    if (IsHostRole()) {
        AddMenuItem(map, this, "-");
        EditItem = poster("Edit", mc_MenuEdit);

        // This row has a class of its own, so its text and its place in the menu are set here
        // rather than by AddMenuItem.
        ActivateItem = NewPanel<TActivateVerbMenuItem>(map);
        ActivateItem->Text = "Activate";
        AddPanelChild(map, this, ActivateItem);

        ModifierItem = poster("Modifier...", mc_MenuModifier);

        // The submenu is filled and laid out before the Control row points to it.
        ControlMenu = NewPanel<TZMenu>(map);
        PinToInitiativeItem = AddMenuItem(map, ControlMenu, "Pin To Initiative +/-",
                                          [this](TZMenuItem*) { PinToInitiativeClick(); });
        ControlMenu->LayOut();
        ControlItem = AddMenuItem(map, this, "Control");
        ControlItem->Submenu = ControlMenu;

        AddMenuItem(map, this, "-");
        DeleteItem = entry("Delete", &TFieldContextMenu::DeleteClick);
        FleeItem = entry("Flee", &TFieldContextMenu::FleeClick);
        DeadItem = entry("Dead", &TFieldContextMenu::DeadClick);
    }
    AddMenuItem(map, this, "-");
    WireFrameItem = entry("WireFrame+/-", &TFieldContextMenu::WireFrameClick);
    CharacterSheetItem = entry("Character Sheet", &TFieldContextMenu::CharacterSheetClick);
    // Laid out now for a view that has its size already; a later size
    // change lays every thing out again.
    LayOut();
}

// ============================================================================
// Keys
// ============================================================================

void TFieldContextMenu::KeyPress(char character) {
    // Stays null for Escape, for a letter without a row and for a row that ForgetThing has
    // cleared; the key then only closes the menu. Delete answers to S.
    TZMenuItem* clicked = nullptr;
    switch (character) {
        case 27:
            break;
        case 'C':
        case 'c':
            clicked = ClearActivityItem;
            break;
        case 'E':
        case 'e':
            clicked = EditItem;
            break;
        case 'S':
        case 's':
            clicked = DeleteItem;
            break;
        default:
            // The host may type into the menu without closing it.
            if (IsHostRole()) return;
            break;
    }
    // A row's click hides the menu itself; the lock is not held while the
    // row's handler runs.
    if (clicked) clicked->Click();
    TWorldLockGuard lock(WorldLock());
    // A clicked row has hidden the menu already, so this serves the keys that clicked nothing.
    if (Visible) SetVisible(0);
}

// The menu keeps plain pointers to its rows. One left behind after its row is gone would be
// clicked by KeyPress, so each new row field needs its line here.
void TFieldContextMenu::ForgetThing(Thing* gone) {
    TZMenu::ForgetThing(gone);
    if (!gone) return;
    auto forget = [gone](auto*& entry) {
        if (entry == gone) entry = nullptr;
    };
    forget(ClearActivityItem);
    forget(WireFrameItem);
    forget(CharacterSheetItem);
    forget(EditItem);
    forget(ActivateItem);
    forget(ModifierItem);
    forget(ControlItem);
    forget(ControlMenu);
    forget(PinToInitiativeItem);
    forget(DeleteItem);
    forget(FleeItem);
    forget(DeadItem);
}

// ============================================================================
// Entries
// ============================================================================

void TFieldContextMenu::ClearActivityClick() {
    TWorldLockGuard lock(WorldLock());
    for (Thing* thing : Selection(GetWorld()))
        if (auto* creature = dynamic_cast<TLiveMobile*>(thing)) creature->ActivityKind = akNone;
}

// Each thing is flipped by its own state, so a mixed selection stays mixed: outlines 1 and 0
// become 0 and 1.
void TFieldContextMenu::WireFrameClick() {
    TWorldLockGuard lock(WorldLock());
    for (Thing* thing : Selection(GetWorld()))
        if (thing) thing->Outline = thing->Outline ? 0 : 1;
}

void TFieldContextMenu::CharacterSheetClick() {
    Thing* creature = nullptr;
    {
        TWorldLockGuard lock(WorldLock());
        TWorld* map = GetWorld();
        Thing* first = map && map->SelectedCount > 0 ? map->SelectedList.Get(0) : nullptr;
        if (!first || !first->IsMobile()) return;
        // The mark keeps the creature while the sheet opens without the lock.
        creature = first;
        creature->BeginBusy();
    }
    if (OpenSheetProc) OpenSheetProc(creature);
    // Pairs with BeginBusy and must be reached even when no OpenSheetProc is set, or the creature
    // would stay marked.
    creature->EndBusy();
}

// Flips TakesTurns thing by thing, with the initiative list synced before and after the change. A
// map without such a list still gets the new flags.
void TFieldContextMenu::PinToInitiativeClick() {
    TWorldLockGuard lock(WorldLock());
    TWorld* map = GetWorld();
    TBaseInitiativeList* initiative = map ? map->InitiativeList : nullptr;
    if (initiative) initiative->SyncCurrentFromSelected();
    for (Thing* thing : Selection(map))
        if (thing) thing->TakesTurns = thing->TakesTurns ? 0 : 1;
    if (initiative) initiative->SyncCurrentFromSelected();
}

void TFieldContextMenu::DeleteClick() {
    TWorldLockGuard lock(WorldLock());
    TWorld* map = GetWorld();
    // Removal drops a thing from the selection: the things are taken first.
    for (Thing* thing : Selection(map))
        if (map && InMap(*map, thing)) thing->SetRemoved(1);
}

// Sends each selected thing to the lair of its own side: with ControlValue 1 it gets the first
// lair flag whose ControlValue is 1. A thing whose side has no lair keeps its target and its move
// flag.
void TFieldContextMenu::FleeClick() {
    TWorldLockGuard lock(WorldLock());
    TWorld* map = GetWorld();
    if (!map) return;
    for (Thing* thing : Selection(map)) {
        if (!thing) continue;
        Thing* lair = LairOfSide(*map, thing->ControlValue);
        if (!lair) continue;
        thing->AuxRef1 = lair;
        thing->RoundStartMove = 1;
    }
}

void TFieldContextMenu::DeadClick() {
    TWorldLockGuard lock(WorldLock());
    TWorld* map = GetWorld();
    if (!map) return;
    const std::vector<Thing*> selected = Selection(map);
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        if (!InMap(*map, *it)) continue;
        auto* creature = dynamic_cast<TLiveMobile*>(*it);
        if (!creature) continue;
        creature->SetModelFile(kDeadModelFile);
        // One below the negated Constitution: 14 gives -15 and 0 gives -1. A negative Constitution
        // would turn the formula to 0 or more, so it gets the fixed -2.
        creature->SetHitPoints(creature->Constitution < 0 ? -2 : -creature->Constitution - 1);
        // Without a gateway the creature still changes here, but nothing is sent.
        if (ActionGateway) {
            ActionGateway->SendHealth(creature);
            ActionGateway->SendModel(creature);
        }
    }
    // Sent once after the loop, when every creature has its new hit points, and also when the
    // selection held no creature.
    if (ActionGateway) ActionGateway->SendInitiativeOrder(map, nullptr);
}

// ============================================================================
// Unit start
// ============================================================================

void AttachContextMenus(TWorld* map) {
    // The earlier hook runs before the null and default-world checks, so it sees those maps too.
    if (previousWorldCreated) previousWorldCreated(map);
    if (!map) return;
    map->SetUnitName("uContextMenus");
    if (map->IsDefaultWorld) return;
    auto* menu = NewPanel<TFieldContextMenu>(map);
    {
        // The menu is made first and the lock taken only to store it in the map.
        TWorldLockGuard lock(WorldLock());
        map->ContextMenu = menu;
    }
    map->SetUnitName("uContextMenus - Done");
}

void InitContextMenus() {
    // Chained once: a second call would make the handler its own
    // predecessor.
    if (OnWorldCreated != &AttachContextMenus) previousWorldCreated = ChainWorldCreated(&AttachContextMenus);
}

}  // namespace zarvo
