#pragma once
// TFieldContextMenu: the right-click menu of the play field. One per map
// (the map's ContextMenu), built by the map-created hook of this unit and
// shown by the field window at the cursor for the thing under it; its
// entries act on the map's selected things.
//
// Entries of the player role:
//   "Clear Activity"    every selected living creature drops its activity
//   "-"
//   "WireFrame+/-"      every selected thing toggles its outline drawing
//   "Character Sheet"   the sheet of the first selected thing, a mobile
// The host role adds, after "Clear Activity": "-", "Edit" (main window
// code 10), "Activate" (the verbs of the first selected thing), "Modifier..."
// (code 15), "Control" (a submenu with "Pin To Initiative +/-"), "-",
// "Delete", "Flee" and "Dead".
//
// Keys while the menu is open: Escape hides it; "C" clears the activity;
// in the host role "E" is "Edit" and "S" is "Delete"; any other key hides
// the menu in the player role and leaves it open in the host role.

#include <cstdint>

#include "client/field/menus.h"

namespace zarvo {

class TWorld;

// The model a creature gets when the host declares it dead.
inline constexpr const char* kDeadModelFile = "Dead.cgm";

class TFieldContextMenu : public TZMenu {
    ZARVO_THING_CLASS(TFieldContextMenu)
public:
    // The menu with its entries (the host role's too when the program runs
    // in it), each a row of the menu and a thing of the map.
    void AddParts(TWorld* map) override;
    void KeyPress(char character) override;
    void ForgetThing(Thing* gone) override;

    // ---- Entries (object: this menu) -------------------------------------------
    void ClearActivityClick();
    void WireFrameClick();
    void CharacterSheetClick();
    void PinToInitiativeClick();
    void DeleteClick();
    void FleeClick();
    void DeadClick();

    TZMenuItem* ClearActivityItem = nullptr;
    TZMenuItem* WireFrameItem = nullptr;
    TZMenuItem* CharacterSheetItem = nullptr;
    // Host role only; nothing in the player role.
    TZMenuItem* EditItem = nullptr;
    TActivateVerbMenuItem* ActivateItem = nullptr;
    TZMenuItem* ModifierItem = nullptr;
    TZMenuItem* ControlItem = nullptr;
    TZMenu* ControlMenu = nullptr;
    TZMenuItem* PinToInitiativeItem = nullptr;
    TZMenuItem* DeleteItem = nullptr;
    TZMenuItem* FleeItem = nullptr;
    TZMenuItem* DeadItem = nullptr;
};

// The map-created hook of the context menus: the hook it replaced first,
// then, unless the map is the root's default world, the map's context menu.
void AttachContextMenus(TWorld* map);
// Chains AttachContextMenus onto the map-created hook; call once, on the
// uContextMenus line of the start-up.
void InitContextMenus();

}  // namespace zarvo
