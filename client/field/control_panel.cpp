// The control panel: its buttons, the segments of the bar, the modes with
// their world clicks, the hot keys and the layout.
#include "client/field/control_panel.h"

#include <GL/gl.h>

#include <initializer_list>
#include <vector>

#include "client/world/action_gateway.h"
#include "client/world/axis_markers.h"
#include "client/world/living_creatures.h"
#include "client/world/root.h"
#include "client/world/rules_bases.h"
#include "client/world/scene_bases.h"
#include "client/world/terrain_bases.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "platform/text.h"

namespace zarvo {

namespace {

// Character code of the Escape key. KeyPress gives it the same case as the letter C, so both
// cancel.
constexpr char kEscape = 27;

// The actions that the move modes choose: action state and action id.
constexpr std::int32_t kMoveState = 8;
// SetAction gets the state as its first argument and the action id as its second. ApplyMode pairs
// this state with actFiveFootStep, and kMoveState with actMove.
constexpr std::int32_t kFiveFootStepState = 9;

// Takes only the file name from the picture table. The Pixels entry is not applied here, so the
// button's size has to come from SetPixelSize in its own or an inherited Create.
void Describe(TZPanel& button, TButtonPicture picture, const char* hint, const char* caption) {
    button.ImageName = kButtonPictures[picture].File;
    button.Hint = hint;
    button.Caption = caption;
}

void SetPixelSize(TBasePanel& panel, std::int32_t pixels) {
    panel.SetPixelWidth(pixels);
    panel.SetPixelHeight(pixels);
}

// The cast gives nothing both for a button without a parent and for one whose parent is some other
// panel, so callers test the result before using it.
TControlPanel* BarOf(const TBasePanel& button) { return dynamic_cast<TControlPanel*>(button.ParentPanel); }

// The selected things in selection order, taken under the lock.
std::vector<Thing*> SelectedThings(TWorld* map) {
    // Without a map the list is empty, so callers may loop over the result without testing the map
    // first.
    if (!map) return {};
    // The lock ends with this function, yet the result holds plain pointers. A caller that goes on
    // to use the things takes the world lock around both the call and its loop, which means the
    // lock is taken twice by one thread and must allow that. The copy also keeps the loop steady
    // if an order changes the selection on the way.
    TWorldLockGuard lock(WorldLock());
    std::vector<Thing*> things;
    for (Thing* thing : map->SelectedList.Items)
        if (thing) things.push_back(thing);
    return things;
}

// The one selected thing; nothing unless exactly one is selected.
Thing* SingleSelected(TWorld* map) {
    // Two selected things give nothing here, just as none does: the feats and spells lists show
    // one thing at a time, so there is no picking of the first.
    if (!map) return nullptr;
    TWorldLockGuard lock(WorldLock());
    return map->SelectedCount == 1 ? map->SelectedList.Get(0) : nullptr;
}

// Host role: the status line of a flag order.
void AddStatusLine(TWorld* map, const char* text) {
    if (map && map->FieldStrings) map->FieldStrings->Add(text);
}

// Host role: applies an order to the modifiers of every selected flag.
template <class Order>
void ForSelectedFlags(TWorld* map, Order order) {
    // Held over the whole loop, so that the selection cannot change between reading it and giving
    // the order. Selected things that are not flags, and flags without a modifier collection, are
    // passed over.
    TWorldLockGuard lock(WorldLock());
    for (Thing* thing : SelectedThings(map))
        if (dynamic_cast<TBaseFlag*>(thing) && thing->Modifiers) order(*thing->Modifiers);
}

// The flag modifiers of kind 3 last for ever and may not be doubled.
void AddFlagModifier(TBaseModifierCollection& modifiers, const char* name) {
    modifiers.AddModifier(name, "", nullptr, -1, 3, 0);
}

// Takes one modifier off each selected flag and puts its opposite on, both inside one hold of the
// lock, so nobody who respects the lock sees a flag between the two. For a flag with "Withdraw",
// trading for "Approach" finds an index of 0 or more, removes the entry and adds the new one; a
// flag without it just gets the new one.
void TradeFlagModifier(TWorld* map, const char* dropped, const char* added) {
    ForSelectedFlags(map, [dropped, added](TBaseModifierCollection& modifiers) {
        if (modifiers.IndexOfName(dropped) >= 0) modifiers.RemoveByName(dropped);
        AddFlagModifier(modifiers, added);
    });
}

}  // namespace

// ============================================================================
// Buttons
// ============================================================================

void TControlPanelChild::Create() {
    TZPanel::Create();
    SetPixelSize(*this, kSmallButtonPixels);
}

// The base click runs first, then the bar is told. SetMode changes the buttons that are shown, and
// a button not yet added to a bar changes no mode at all.
void TControlPanelChild::Click() {
    TZPanel::Click();
    if (TControlPanel* bar = Bar()) bar->SetMode(this);
}

TControlPanel* TControlPanelChild::Bar() const { return BarOf(*this); }

void TAttackPanel::Create() {
    TControlPanelChild::Create();
    Describe(*this, bpAttack, "Select target to attack", "Attack (A)");
    // Only a starting place. The bar's UpdateLayout works out the position again from the button
    // sizes, as it does for the other buttons that set a place in Create.
    SetY(0.05f);
}

void TMovePanel::Create() {
    TControlPanelChild::Create();
    Describe(*this, bpMove, "Select move destination", "Move (M)");
    SetX(0.05f);
    SetY(0.05f);
}

void TMoveDoublePanel::Create() {
    TControlPanelChild::Create();
    Describe(*this, bpDoubleMove, "Select double move destination", "Double Move (D)");
    SetX(0.05f);
    SetY(0.05f);
}

// Creatures that already have a path get the double move at once, without a new destination. Those
// without one are left alone here and receive the same action from ApplyMode, together with a path
// request, when the world is clicked.
void TMoveDoublePanel::Click() {
    TWorld* map = GetWorld();
    {
        TWorldLockGuard lock(WorldLock());
        for (Thing* thing : SelectedThings(map)) {
            auto* creature = dynamic_cast<TLiveMobile*>(thing);
            // A creature already on the double move is skipped, so a second click does not set the
            // same action again.
            if (!creature || !creature->HasPathLeft() || creature->ActionId == actDoubleMove) continue;
            creature->SetAction(asDoubleMoveOrRun, actDoubleMove, nullptr);
            // The squares allowance changed: the marker shows the path anew.
            if (map->PathMarker && map->PathMarker->GetMobile() == creature) map->PathMarker->ShowPath(creature);
        }
    }
    // Outside the block above, so the lock taken for the loop is released before the button
    // becomes the mode; SetMode takes the lock for itself.
    TControlPanelChild::Click();
}

void TMove5Panel::Create() {
    TControlPanelChild::Create();
    Describe(*this, bpFiveFootStep, "Select 5' step destination", "Five-foot step (F)");
    SetX(0.05f);
    SetY(0.05f);
}

void TRunPanel::Create() {
    TControlPanelChild::Create();
    Describe(*this, bpRun, "Select run step destination", "Run (R)");
    SetX(0.05f);
    SetY(0.05f);
}

void TUsePanel::Create() {
    TControlPanelChild::Create();
    Describe(*this, bpUse, "Use: Select Target", "Use (U)");
}

void TOtherActionPanel::Create() {
    TControlPanelChild::Create();
    Describe(*this, bpOther, "Other Actions", "Other (O)");
    SetY(0.05f);
}

// Empty on purpose of behaviour: the inherited click would make this button the mode, and SetMode
// would then replace the main segment with Cancel alone.
void TOtherActionPanel::Click() {}

void TAbilityPanel::Create() {
    TControlPanelChild::Create();
    Describe(*this, bpFeat, "Ability / Feat", "Feat (F)");
}

// Calls the click of TZPanel and not of TControlPanelChild, so opening the list neither arms a
// mode nor changes the segment. Nothing opens while the list has not been filled in or unless
// exactly one thing is selected.
void TAbilityPanel::Click() {
    TZPanel::Click();
    TControlPanel* bar = Bar();
    Thing* selected = SingleSelected(GetWorld());
    if (bar && bar->FeatsList && selected) bar->FeatsList->SetThing(selected);
}

void TMagicPanel::Create() {
    TControlPanelChild::Create();
    Describe(*this, bpMagic, "Magic", "Magic (M)");
}

// Works like the feats button, with the spells list: the mode stays as it was.
void TMagicPanel::Click() {
    TZPanel::Click();
    TControlPanel* bar = Bar();
    Thing* selected = SingleSelected(GetWorld());
    if (bar && bar->SpellsList && selected) bar->SpellsList->SetThing(selected);
}

void TCancelPanel::Create() {
    TZPanel::Create();
    SetPixelSize(*this, kLargeButtonPixels);
    Describe(*this, bpCancel, "", "Cancel (C)");
}

// Passing nothing to SetMode ends the mode and lets the selection choose the segment again. With
// no mode armed this does no more than repeat that choice.
void TCancelPanel::Click() {
    TZPanel::Click();
    if (TControlPanel* bar = BarOf(*this)) bar->SetMode(nullptr);
}

void TClearMovePanel::Create() {
    TZPanel::Create();
    SetPixelSize(*this, kLargeButtonPixels);
    Describe(*this, bpClear, "", "Clear Movement");
}

// Works in three steps: drop the paths under the lock, show the selection's path anew, then click
// Move. The last step arms the Move mode again, so the moving segment stays on the bar and the
// next world click picks a fresh destination.
void TClearMovePanel::Click() {
    TZPanel::Click();
    TWorld* map = GetWorld();
    if (!map) return;
    {
        TWorldLockGuard lock(WorldLock());
        for (Thing* thing : SelectedThings(map)) {
            // This stands before the test for the current combatant, so that one loses its planned
            // path too; only its action state is spared.
            if (thing->PathCount > 0) thing->PathCount = 0;
            // The current combatant keeps the move it has begun.
            if (map->InitiativeList && map->InitiativeList->IsCurrent(thing)) continue;
            // A thing that was only moving becomes idle.
            if (thing->ActionState == asMoving) {
                thing->ActionState = asIdle;
            } else if (thing->ActionState == asMoveOrAct || thing->ActionState == asActThenMove) {
                // A thing that combined a move with an action keeps the action and loses the move:
                // asActThenMove, for example, becomes asActing with no move action id left.
                thing->ActionState = asActing;
                thing->MoveActionId = 0;
            }
        }
    }
    map->ShowSelectedPath();
    TControlPanel* bar = BarOf(*this);
    if (bar && bar->MoveButton) bar->MoveButton->Click();
}

void TClearActivityPanel::Create() {
    TZPanel::Create();
    SetPixelSize(*this, kLargeButtonPixels);
    Describe(*this, bpClear, "", "Clear Activity (X)");
}

// Only living creatures have an activity to drop; other selected things are passed over. The path
// display is refreshed after the loop, once every creature has been handled.
void TClearActivityPanel::Click() {
    TZPanel::Click();
    TWorld* map = GetWorld();
    if (!map) return;
    {
        TWorldLockGuard lock(WorldLock());
        for (Thing* thing : SelectedThings(map))
            if (auto* creature = dynamic_cast<TLiveMobile*>(thing)) creature->ClearActivity();
    }
    map->ShowSelectedPath();
}

// Sets no picture or hint, because one class serves both the opponent and the player flag;
// AddParts describes each of the two before adding it. The size set here replaces the small one of
// the base.
void TFlagPanel::Create() {
    TControlPanelChild::Create();
    SetPixelSize(*this, kLargeButtonPixels);
}

void TRegFlagPanel::Create() {
    TZPanel::Create();
    SetPixelSize(*this, kLargeButtonPixels);
    Describe(*this, bpClear, "This is a regular flag", "Regular Flag (R)");
}

// Like the other flag role buttons this acts at once on the selected flags and arms no mode, so no
// world click is awaited afterwards.
void TRegFlagPanel::Click() {
    TZPanel::Click();
    TWorld* map = GetWorld();
    ForSelectedFlags(map, [](TBaseModifierCollection& modifiers) { modifiers.Clear(false); });
    AddStatusLine(map, "Flag set as regular flag");
}

void TLairFlagPanel::Create() {
    TControlPanelChild::Create();
    Describe(*this, bpLair, "Mark this area as a lair", "Lair (L)");
}

// Goes past TControlPanelChild::Click to the click of TZPanel. Through the former the button would
// become the mode, and the flag segment would give way to Cancel.
void TLairFlagPanel::Click() {
    TZPanel::Click();
    TWorld* map = GetWorld();
    ForSelectedFlags(map, [](TBaseModifierCollection& modifiers) { AddFlagModifier(modifiers, "Lair"); });
    AddStatusLine(map, "Flag set as Lair");
}

void TChainFlagPanel::Create() {
    TControlPanelChild::Create();
    Describe(*this, bpChain, "This flag is the start of a chain", "Chain (H)");
}

void TChainFlagPanel::Click() {
    TZPanel::Click();
    TWorld* map = GetWorld();
    ForSelectedFlags(map, [](TBaseModifierCollection& modifiers) { AddFlagModifier(modifiers, "Chain"); });
    AddStatusLine(map, "Flag set as Chain");
}

void TFlagApproachPanel::Create() {
    TControlPanelChild::Create();
    Describe(*this, bpApproach, "Approach", "Approach (A)");
}

void TFlagApproachPanel::Click() {
    TZPanel::Click();
    TWorld* map = GetWorld();
    TradeFlagModifier(map, "Withdraw", "Approach");
    AddStatusLine(map, "Flag set to approach");
}

void TFlagWithdrawPanel::Create() {
    TControlPanelChild::Create();
    Describe(*this, bpWithdraw, "Withdraw", "Withdraw (W)");
}

void TFlagWithdrawPanel::Click() {
    TZPanel::Click();
    TWorld* map = GetWorld();
    TradeFlagModifier(map, "Approach", "Withdraw");
    AddStatusLine(map, "Flag set to withdraw");
}

// ============================================================================
// The bar: creation and segments
// ============================================================================

void TControlPanel::Create() {
    TZPanel::Create();
    Mode = nullptr;
    // A starting size until UpdateLayout measures the buttons and sets the bar's width and height
    // from them. The position below is not touched by the layout.
    ViewHeight = 0.1f;
    ViewWidth = 0.3f;
    SetX(0.7f);
    SetY(-0.9f);
}

// Builds all the buttons in one chain and then cuts it by changing sibling links. The order of the
// add calls is therefore the order inside the segments: moving a call to another place moves the
// button to another segment or breaks a cut.
void TControlPanel::AddParts(TWorld* map) {
    // Hands the button back so that one line both adds it and stores it in its member.
    auto add = [this, map](TZPanel* button) {
        AddPanelChild(map, this, button);
        return button;
    };
    AttackButton = add(NewThing<TAttackPanel>());
    MoveButton = add(NewThing<TMovePanel>());
    OtherButton = add(NewThing<TOtherActionPanel>());
    AbilityButton = add(NewThing<TAbilityPanel>());
    UseButton = add(NewThing<TUsePanel>());
    MagicButton = add(NewThing<TMagicPanel>());
    ClearActivityButton = add(NewThing<TClearActivityPanel>());
    CancelButton = add(NewThing<TCancelPanel>());
    ClearMovementButton = add(NewThing<TClearMovePanel>());
    DoubleMoveButton = add(NewThing<TMoveDoublePanel>());
    FiveFootStepButton = add(NewThing<TMove5Panel>());
    RunButton = add(NewThing<TRunPanel>());
    const bool host = IsHostRole();
    // In the player role these members stay null, which is why the layout, the keys and the
    // segment choice all have to cope with missing flag buttons.
    if (host) {
        auto* opponent = NewThing<TFlagPanel>();
        Describe(*opponent, bpOpponentFlag, "Select placement for Opponent flag", "Flag (F)");
        OpponentFlagButton = add(opponent);
        auto* player = NewThing<TFlagPanel>();
        Describe(*player, bpPlayerFlag, "Select placement for Player flag", "Flag (F)");
        PlayerFlagButton = add(player);
        RegularFlagButton = add(NewThing<TRegFlagPanel>());
        LairButton = add(NewThing<TLairFlagPanel>());
        ChainButton = add(NewThing<TChainFlagPanel>());
        ApproachButton = add(NewThing<TFlagApproachPanel>());
        WithdrawButton = add(NewThing<TFlagWithdrawPanel>());
        // Matches what ChooseSegment picks in the host role when nothing is selected.
        FirstChild = OpponentFlagButton;
    }
    // The chain becomes its segments.
    TWorldLockGuard lock(WorldLock());
    // Cancel ends its own segment and is also linked behind Run, so the one button closes the
    // moving segment and forms the cancel segment by itself. The cuts have to wait until every
    // button is in the chain.
    CancelButton->NextSibling = nullptr;
    RunButton->NextSibling = CancelButton;
    ClearActivityButton->NextSibling = nullptr;
    if (host) {
        // Player flag ends the placing segment and Chain ends the flag role segment. Approach and
        // Withdraw come after Chain and so hang on no segment that ChooseSegment or SetMode shows.
        PlayerFlagButton->NextSibling = nullptr;
        ChainButton->NextSibling = nullptr;
    }
}

// Gives nothing for a null map and also for a map whose panel is of another class.
TControlPanel* ControlPanelOf(TWorld* map) { return map ? dynamic_cast<TControlPanel*>(map->ControlPanel) : nullptr; }

bool TControlPanel::HasMode() const {
    TWorldLockGuard lock(WorldLock());
    return Mode != nullptr;
}

// The lock covers the reading only. The mode may change as soon as this returns, so a decision
// that must hold together with the mode, as in ApplyMode, reads Mode inside its own lock.
TBasePanel* TControlPanel::GetMode() const {
    TWorldLockGuard lock(WorldLock());
    return Mode;
}

void TControlPanel::SetMode(TBasePanel* button) {
    TWorld* map = GetWorld();
    TWorldLockGuard lock(WorldLock());
    // Must be set before ChooseSegment is called below, since that returns at once while a mode is
    // armed; the bar would otherwise stay on the buttons of the mode that has just ended.
    Mode = button;
    if (!button) {
        if (map) map->StatusText.clear();
        ChooseSegment();
        if (map) map->ShowReach = 0;
    } else if (button == MoveButton || button == DoubleMoveButton) {
        // Move and Double Move show the moving segment, so the player can still switch to another
        // kind of move. Any other button, Run and Five-foot step included, leaves only Cancel on
        // the bar.
        FirstChild = ClearMovementButton;
    } else {
        FirstChild = CancelButton;
    }
    // The test for a null button matters: a forgotten Attack button is null as well, and ending
    // the mode would then compare equal and turn the reach on.
    if (button && button == AttackButton && map) map->ShowReach = 1;
}

void TControlPanel::ChooseSegment() {
    TWorld* map = GetWorld();
    if (!map) return;
    TWorldLockGuard lock(WorldLock());
    // An armed mode keeps the segment SetMode chose until the mode ends. A
    // mouse click on a button is followed by a selection-changed event to
    // every panel, and a portrait clicked while the mode waits for its world
    // click does change the selection; neither may take the mode's buttons
    // (Cancel among them) away. SetMode(nullptr) clears the mode before it
    // calls here, so the selection chooses again once the mode is over.
    if (Mode) return;
    // While the camera is the selected thing the bar keeps the segment it had.
    if (map->Camera && map->Camera->Selected) return;
    if (map->SelectedCount == 1) {
        Thing* selected = map->SelectedList.Get(0);
        // A flag is a mobile too: it is tested first. Without the host
        // role's flag buttons the bar then shows nothing.
        if (dynamic_cast<TBaseFlag*>(selected))
            FirstChild = RegularFlagButton;
        else if (selected && selected->IsMobile())
            FirstChild = AttackButton;
    } else if (map->SelectedCount > 1) {
        FirstChild = AttackButton;
    } else {
        // With nothing selected the host can place flags, while a player gets no segment, and
        // Render then leaves the bar undrawn.
        FirstChild = IsHostRole() ? OpponentFlagButton : nullptr;
    }
}

void TControlPanel::HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) {
    TZPanel::HandleEvent(id, param, sender);
    // The choice is made again on this event only; all other events go no further than the base
    // class.
    if (id == evSelectionChanged) ChooseSegment();
}

void TControlPanel::ForgetThing(Thing* gone) {
    TZPanel::ForgetThing(gone);
    if (!gone) return;
    if (Mode == gone) Mode = nullptr;
    // The list holds the addresses of the members, so the member itself is cleared and not a copy.
    // A button added to the bar later belongs in this list, or its pointer would outlive the
    // thing.
    for (TZPanel** button :
         {&AttackButton, &MoveButton, &CancelButton, &OpponentFlagButton, &PlayerFlagButton, &ClearMovementButton,
          &ClearActivityButton, &RegularFlagButton, &LairButton, &ChainButton, &ApproachButton, &WithdrawButton,
          &OtherButton, &AbilityButton, &UseButton, &MagicButton, &DoubleMoveButton, &FiveFootStepButton, &RunButton})
        if (*button == gone) *button = nullptr;
    for (TListPanel** list : {&CombatActionsList, &FeatsList, &SpellsList})
        if (*list == gone) *list = nullptr;
}

// ============================================================================
// The bar: hot keys and world clicks
// ============================================================================

void TControlPanel::KeyPress(char character) {
    auto click = [](TZPanel* button) {
        if (button) button->Click();
    };
    // Read once, before any button is clicked, because a click may change the mode. The cases
    // below decide by the mode that was armed when the key came. The keys click the buttons
    // directly, so they also work for buttons outside the shown segment.
    const TBasePanel* mode = GetMode();
    switch (platform::UpperAscii(character)) {
        case 'A':
            click(AttackButton);
            break;
        case 'C':
        case kEscape:
            click(CancelButton);
            break;
        case 'D':
            // The mode is tested for null first, since with no mode and a forgotten Move button
            // the two null pointers would be equal.
            if (mode && mode == MoveButton) click(DoubleMoveButton);
            break;
        case 'F':
            if (mode && mode == MoveButton) {
                // Clear Movement drops the old path and arms Move again; the second click then
                // replaces Move with the five-foot step. In the other order Move would be left as
                // the mode.
                click(ClearMovementButton);
                click(FiveFootStepButton);
            } else if (IsHostRole() && OpponentFlagButton) {
                // In the host role repeated presses alternate: the first F arms the opponent flag,
                // the second finds it armed and takes the player flag, the third goes back to the
                // opponent flag.
                click(mode == OpponentFlagButton ? PlayerFlagButton : OpponentFlagButton);
            }
            break;
        case 'M':
            click(MoveButton);
            break;
        case 'R':
            click(RunButton);
            break;
        case 'U':
            click(UseButton);
            break;
        case 'X':
            click(ClearMovementButton);
            break;
        default:
            break;
    }
}

// Does all the work of the mode in one hold of the lock, from a single reading of the mode and the
// selection. Attack and the moves go to the whole selection, Use to one creature, and a flag
// placement needs no selection. A click that fits no condition still uses up the mode.
void TControlPanel::ApplyMode(Thing* clicked) {
    TWorld* map = GetWorld();
    {
        TWorldLockGuard lock(WorldLock());
        const TBasePanel* mode = Mode;
        const std::vector<Thing*> selected = SelectedThings(map);
        // The first living creature in selection order. Only Use needs it, as the other modes
        // address every creature.
        TLiveMobile* acting = nullptr;
        for (Thing* thing : selected) {
            if (auto* creature = dynamic_cast<TLiveMobile*>(thing)) {
                acting = creature;
                break;
            }
        }

        if (mode && mode == AttackButton && clicked && !clicked->LocalOnly) {
            for (Thing* thing : selected)
                if (auto* creature = dynamic_cast<TLiveMobile*>(thing)) creature->ChooseAttackTarget(clicked);
        }

        const bool moving = mode && (mode == MoveButton || mode == DoubleMoveButton || mode == RunButton ||
                                     mode == FiveFootStepButton);
        // Not null only when the map and its terrain exist too, so the parts below that test it
        // may use both.
        TBaseTerrainHighlight* highlight = map && map->Terrain ? map->Terrain->Highlight.get() : nullptr;
        // Without a terrain there is no ground cell to go to.
        if (moving && highlight) {
            // The cell is read once before the loop, so every selected thing is sent to the same
            // destination.
            const std::int32_t column = highlight->ResultColumn;
            const std::int32_t row = highlight->ResultRow;
            const std::int32_t level = highlight->ResultTenths;
            std::int32_t state = kMoveState;
            std::int32_t action = actMove;
            if (mode == DoubleMoveButton) {
                state = asDoubleMoveOrRun;
                action = actDoubleMove;
            } else if (mode == RunButton) {
                state = asDoubleMoveOrRun;
                action = actRun;
            } else if (mode == FiveFootStepButton) {
                state = kFiveFootStepState;
                action = actFiveFootStep;
            }
            for (Thing* thing : selected) {
                // The action is set for living creatures only, but the path is requested for each
                // selected thing. Note the argument order of the request: column, level, row, with
                // the height in the middle.
                if (auto* creature = dynamic_cast<TLiveMobile*>(thing)) creature->SetAction(state, action, nullptr);
                thing->CallRequestPath(column, level, row);
                if (mode == FiveFootStepButton) {
                    // A five-foot step is one square.
                    if (thing->PathCount > 1) thing->PathCount = 1;
                    // Sent after the trimming, so a path of four squares goes out as one; an empty
                    // path stays empty.
                    if (ActionGateway) ActionGateway->SendPath(thing, false);
                }
            }
        }

        const bool flagMode = mode && (mode == OpponentFlagButton || mode == PlayerFlagButton);
        if (IsHostRole() && flagMode && highlight && map->Terrain) {
            TFlag* flag = mode == OpponentFlagButton ? NewThing<TFlag>() : NewThing<TFlagP>();
            // The flag is placed before it is added to the map: column and row of the highlighted
            // cell become world x and z, and the height comes from the highlight.
            flag->SetX(map->Terrain->GridToWorldX(highlight->ResultColumn));
            flag->SetZ(map->Terrain->GridToWorldZ(highlight->ResultRow));
            flag->SetY(highlight->ResultHeight);
            map->AddThing(flag);
        }

        // Use needs a clicked thing that is not local only and a living creature in the selection
        // to act.
        if (mode && mode == UseButton && clicked && !clicked->LocalOnly && acting) {
            // Reach counts cells.
            if (clicked->CellDistance(acting) <= static_cast<float>(acting->Reach)) acting->ChooseUseObject(clicked);
        }
    }
    // One world click per mode, whatever it did.
    SetMode(nullptr);
}

// ============================================================================
// The bar: layout and drawing
// ============================================================================

void TControlPanel::UpdateLayout() {
    TZPanel::UpdateLayout();
    const std::initializer_list<TZPanel*> buttons = {
        AttackButton,  MoveButton,   CancelButton, OpponentFlagButton, PlayerFlagButton,   ClearMovementButton,
        ClearActivityButton, RegularFlagButton, LairButton, ChainButton, ApproachButton, WithdrawButton,
        OtherButton,   AbilityButton, UseButton,   MagicButton,        DoubleMoveButton,   FiveFootStepButton,
        RunButton};
    // Every button, not only the shown ones, so each segment has its sizes
    // when it is first shown.
    for (TZPanel* button : buttons)
        if (button) button->UpdateLayout();

    // These readers give 0 for a missing button and the setters skip it, so the same lines serve
    // the player role, which has no flag buttons.
    auto x = [](const TZPanel* p) { return p ? p->Position.x : 0.0f; };
    auto y = [](const TZPanel* p) { return p ? p->Position.y : 0.0f; };
    auto w = [](const TZPanel* p) { return p ? p->ViewWidth : 0.0f; };
    auto h = [](const TZPanel* p) { return p ? p->ViewHeight : 0.0f; };
    auto place = [](TZPanel* p, float px, float py) {
        if (!p) return;
        p->SetX(px);
        p->SetY(py);
    };
    auto placeX = [](TZPanel* p, float px) {
        if (p) p->SetX(px);
    };
    auto placeY = [](TZPanel* p, float py) {
        if (p) p->SetY(py);
    };

    // The bottom row is as high as Cancel, and the top row begins at that height.
    const float cancelH = h(CancelButton);
    // The top row: Attack, Move, Other.
    placeY(AttackButton, cancelH);
    place(MoveButton, w(AttackButton), cancelH);
    place(OtherButton, x(MoveButton) + w(MoveButton), y(MoveButton));
    // The bottom row below them: Ability/Feat, Use, Magic, Clear Activity.
    placeX(AbilityButton, x(AttackButton));
    placeX(UseButton, x(MoveButton));
    placeX(MagicButton, x(OtherButton));
    place(ClearActivityButton, x(MagicButton) + w(MagicButton), y(MagicButton));
    placeX(CancelButton, x(OtherButton) + w(OtherButton));
    // The moving segment in the top row.
    const float top = y(AttackButton);
    place(ClearMovementButton, x(AttackButton), top);
    place(DoubleMoveButton, x(MoveButton), top);
    place(FiveFootStepButton, x(OtherButton), top);
    place(RunButton, x(FiveFootStepButton) + w(FiveFootStepButton), top);
    // The host role's flag buttons.
    placeY(OpponentFlagButton, cancelH);
    place(PlayerFlagButton, w(OpponentFlagButton), y(OpponentFlagButton));
    place(RegularFlagButton, x(AttackButton), top);
    place(LairButton, w(RegularFlagButton), cancelH);
    place(ChainButton, x(LairButton) + w(LairButton), cancelH);

    // Counting in button pixels with Attack at x 0: Move stands at 16, Other at 32 and Cancel at
    // 48. The bar becomes 48 + 21 = 69 wide and 21 + 16 = 37 high.
    ViewHeight = cancelH + h(AttackButton);
    ViewWidth = x(CancelButton) + w(CancelButton);
}

void TControlPanel::Render(std::int32_t pass) {
    // Without a first child not even the black face is drawn, so an empty bar leaves no dark box
    // over the world.
    if (FirstChild) TZPanel::Render(pass);
}

void TControlPanel::DrawSelf(bool picking) {
    if (picking) return;
    glColor3ub(0, 0, 0);
    DrawPlainQuad(GetWorld(), 0.0f, 0.0f, ViewWidth, ViewHeight);
    // The colour is lasting OpenGL state; left at black it would carry over to whatever is drawn
    // next without setting its own.
    glColor3ub(255, 255, 255);
    // A clear is not limited to the bar's rectangle, so anything that must still be hidden by the
    // world has to be drawn before this.
    glClear(GL_DEPTH_BUFFER_BIT);
}

}  // namespace zarvo
