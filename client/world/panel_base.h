#pragma once
// The base of every panel drawn inside the 3D view, and the abstract panels
// that the interface units implement (attack roll window, message window,
// inventory window and list).
//
// A panel is a thing of its map: it sits in the thing array, is picked,
// hovered and clicked like any thing and receives the map's events. Panels
// form trees through a first-child / next-sibling chain; a chain does not
// own its children (they are freed with the map's things).

#include <cstdint>
#include <functional>
#include <string>

#include "client/world/thing.h"
#include "client/world/thing_list.h"

namespace zarvo {

class TBasePanel : public Thing {
public:
    void Create() override;

    // Slot 0: panels join the map's panel list, not the object draw list.
    void AttachToMap() override;
    void ForgetThing(Thing* gone) override;

    /* 34 */ virtual void SetPixelHeight(std::int32_t pixels);
    /* 35 */ virtual void SetPixelWidth(std::int32_t pixels);
    // Appends the panel at the end of this panel's chain. A panel that is
    // in a chain already is taken out of it first; a panel is never added
    // below itself or one of its own children, so chains never loop.
    /* 36 */ virtual void AddChild(TBasePanel* child);
    /* 37 */ virtual void Click() = 0;
    // Forgets the chain; the former children are neither freed nor changed.
    /* 38 */ virtual void ClearChildren();
    // Drops the map's key focus when it is on a child or a deeper
    // descendant, then hides the panel.
    /* 39 */ virtual void Close();
    /* 40 */ virtual void DrawSelf(bool picking) = 0;
    // Calls the procedure for each child, in chain order.
    /* 41 */ virtual void ForEachChild(const std::function<void(TBasePanel*)>& procedure);
    /* 42 */ virtual void KeyPress(char character);

    // True when ancestor is this panel's parent, or its parent's, and so on.
    bool HasAncestor(const TBasePanel* ancestor) const;
    // Takes this panel out of its parent's chain, when it is in it.
    void DetachFromParent();

    std::int32_t PixelWidth = 0;
    std::int32_t PixelHeight = 0;
    std::uint8_t PixelWidthGiven = 0;
    std::uint8_t PixelHeightGiven = 0;
    TBasePanel* FirstChild = nullptr;
    // Children added since the chain was last cleared.
    std::int32_t ChildCount = 0;
    TBasePanel* NextSibling = nullptr;
    // In view units; the whole view is 2.0 wide and high.
    float ViewHeight = 0;
    float ViewWidth = 0;
    TBasePanel* ParentPanel = nullptr;
};

// The attack roll window of a map.
class TBasePanelAttack : public TBasePanel {
public:
    void ForgetThing(Thing* gone) override;

    // Nothing closes the window.
    /* 43 */ virtual void SetAttacker(Thing* attacker) = 0;
    /* 44 */ virtual void SelectAttack(std::int32_t index, const std::string& name) = 0;

    // The creature whose attack is rolled; nothing while idle.
    Thing* Attacker = nullptr;
    // Called with the window when the roll is done.
    std::function<void(TBasePanelAttack*)> RollDone;
    std::int32_t AttackTotal = 0;
    std::int32_t ConfirmationTotal = 0;
    std::int32_t KillTotal = 0;
    std::int32_t DamageTotal = 0;
};

// The message and query windows of a map.
class TBaseMessageWindow : public TBasePanel {
public:
    /* 43 */ virtual void CancelClick() = 0;
    /* 44 */ virtual void OkClick() = 0;
    /* 45 */ virtual void ShowWindow() = 0;
    // Runs after every change of Text made by a caller, so the window can
    // lay itself out again.
    /* 46 */ virtual void TextChanged() {}

    // The lines shown; callers fill it (then TextChanged), then ShowWindow.
    TZarvoString Text;
};

// The inventory window of a creature.
class TBaseInventoryPanel : public TBasePanel {
public:
    void ForgetThing(Thing* gone) override;

    Thing* Creature = nullptr;
};

// What the inbound dispatcher asks of a map's portrait list (the panel in
// TWorld::PortraitList): the list's panel class implements it beside its
// panel base, so callers reach it with a dynamic_cast from the slot.
class TBasePortraitList {
public:
    virtual ~TBasePortraitList() = default;
    // Appends the creature once, with its portrait as a child of the list.
    virtual void AddThing(Thing* creature) = 0;
    // Chains the portraits again, in initiative order.
    virtual void Rebuild() = 0;
};

// The inventory windows of a map.
class TBaseInventoryList : public TThingList {
public:
    /* 2 */ virtual Thing* GetWindow(int index) const { return Get(index); }
    /* 3 */ virtual void PutWindow(int index, Thing* window) {
        if (index >= 0 && index < Count()) Items[static_cast<std::size_t>(index)] = window;
    }
    /* 4 */ virtual void Show(Thing* creature, bool withPlacement) = 0;

    TWorld* Map = nullptr;
};

}  // namespace zarvo
