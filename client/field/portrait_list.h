#pragma once
// The portrait list (TMainList): a column of square creature portraits at
// the left edge of the 3D view, in initiative order, with a scroll button
// above and below. The inbound dispatcher fills it from the host's
// initiative messages; a portrait frames the creature whose turn it is in
// green, shows the creature's name while hovered, selects the creature on
// a click and makes the camera follow it on a double click. One list per
// map (the map's PortraitList), made by the map-created hook of this unit.
//
//   TMainList          the list; its children are the portraits
//   TPortraitPanel     one creature's portrait, made on the creature's
//                      first entry and kept in its ListEntry for reuse
//   TListScrollButton  "UpScrollBtn" / "DownScrollBtn"; shown from 14
//                      entries on; hovering scrolls slowly, a click moves
//                      the list by a whole view unit
//
// Threads: AddThing, Rebuild and ClearChildren run on the network thread,
// Tick on the motion thread, drawing on the render thread and clicks on the
// field's message thread; each takes the world lock.

#include <cstdint>
#include <string>

#include "client/field/zpanel.h"
#include "client/world/panel_base.h"
#include "client/world/thing_list.h"

namespace zarvo {

class TWorld;
class TListScrollButton;
class TPortraitPanel;

// The side of a portrait, in view units of the view's height.
inline constexpr float kPortraitSize = 0.15f;
// Entries from which the scroll buttons are shown.
inline constexpr int kPortraitsWithoutScrolling = 13;
// The pictures of the up and the down scroll button, under the program
// folder.
inline constexpr const char* kScrollButtonPictures[2] = {"Images\\Arrow_Up_Blk.bmp", "Images\\Arrow_Down_Blk.bmp"};

// ============================================================================
// TMainList
// ============================================================================
class TMainList : public TZPanel, public TBasePortraitList {
    ZARVO_THING_CLASS(TMainList)
public:
    // Shown; no entries; 0.2 high at (-0.95, 0.8).
    void Create() override;
    // The two scroll buttons, hidden, as things of the map (not children).
    void AddParts(TWorld* map) override;

    // Appends the creature once; its portrait (made on first use) becomes a
    // child of the list again when it is not one.
    void AddThing(Thing* creature) override;
    // Chains the portraits again, by initiative total and then Dexterity,
    // both ascending, each 0.15 below the one before; the scroll buttons
    // are shown from 14 entries on.
    void Rebuild() override;
    // Forgets the chain and the entries; the portraits stay.
    void ClearChildren() override;
    // The portraits shifted by the scroll offset.
    void Render(std::int32_t pass) override;
    // Scrolling: 0.01 per tick while a scroll button is hovered, 0.1 per
    // tick toward the target a click set.
    void Tick() override;
    // The list itself has no face.
    void DrawSelf(bool) override {}
    void Click() override {}
    void ForgetThing(Thing* gone) override;

    // The creatures shown, in list order (taken under the world lock).
    std::vector<Thing*> EntriesInOrder() const;

    std::uint8_t ScrollAnimating = 0;
    float ScrollOffset = 0;
    float ScrollTarget = 0;
    TListScrollButton* UpButton = nullptr;
    TListScrollButton* DownButton = nullptr;
    // The creatures shown, each once; not owned.
    TThingList Entries;

    // The scroll per tick while a button is hovered, and per tick toward a
    // target.
    static constexpr float kHoverScrollStep = 0.01f;
    static constexpr float kTargetScrollStep = 0.1f;
};

// The map's portrait list; nothing when it has none.
TMainList* PortraitListOf(const TWorld* map);

// ============================================================================
// TPortraitPanel
// ============================================================================
class TPortraitPanel : public TZPanel {
    ZARVO_THING_CLASS(TPortraitPanel)
public:
    // 0.15 square (in pixels: the width follows the view's aspect).
    void Create() override;
    void UpdateLayout() override;
    // The creature's index in the map: a hovered portrait measures the
    // distance to its creature.
    std::int32_t GetIndex() override;
    // The creature becomes the only selected thing.
    void Click() override;
    // A double click on the portrait makes the camera follow the creature.
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override;
    // The avatar picture (loaded on first draw), a green frame while it is
    // the creature's turn, the name while hovered.
    void DrawSelf(bool picking) override;
    void ForgetThing(Thing* gone) override;

    Thing* Creature = nullptr;
};

// ============================================================================
// TListScrollButton
// ============================================================================
class TListScrollButton : public TZPanel {
    ZARVO_THING_CLASS(TListScrollButton)
public:
    // 0.0375 high; 0.15 of the view's height wide.
    void Create() override;
    void UpdateLayout() override;
    // The hint, then the map's portrait list scrolls by a whole unit: up
    // for "UpScrollBtn", down for the other.
    void Click() override;
    // The button's picture (added to the map's textures on first draw) on
    // a quad from the origin.
    void DrawSelf(bool picking) override;

    bool IsUpButton() const { return ButtonName == "UpScrollBtn"; }

    std::string ButtonName;
    // Under the program folder.
    std::string ImagePath;
    vn3d::TTextureClass* Texture = nullptr;
    // Set once the texture was made, whether or not its picture was there.
    bool TextureTried = false;
};

// The map-created hook of the portrait list: the hook it replaced first,
// then, unless the map is the root's default world, the map's portrait
// list.
void AttachMainList(TWorld* map);
// Chains AttachMainList onto the map-created hook; call once, on the
// uMainList line of the start-up.
void InitMainList();

}  // namespace zarvo
