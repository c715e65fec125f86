#pragma once
// TControlPanel: the action bar drawn over the 3D view. Its buttons choose
// what the next left click into the world means for the selected creatures
// (attack, move, double move, run, five-foot step, use) or act at once
// (clear the planned movement or the whole activity, open the feats and
// spells lists).
//
// The chosen button is the bar's Mode. While a mode is set, the field
// window hands the next left click into the world (not on a panel) to
// ApplyMode, which turns it into creature actions and path requests and
// then clears the mode.
//
// The buttons are children of the bar in one chain that is cut into
// segments; the bar shows one segment by making its first button the bar's
// first child:
//   main       Attack, Move, Other, Ability/Feat, Use, Magic, Clear Activity
//   moving     Clear Movement, Double Move, Five-foot step, Run, Cancel
//   cancel     Cancel
//   host role  placing: Opponent flag, Player flag; flag roles: Regular
//              flag, Lair, Chain; approach: Approach, Withdraw (never shown)
// The segment follows the mode (SetMode) and, without a mode, the selection
// (ChooseSegment, on every selection change).
//
// Threads: clicks and keys arrive on the field's message thread, layout and
// drawing run on the render thread. Mode and the first child are changed
// under the world lock, which the render thread holds while it draws.

#include <cstdint>

#include "client/field/panel_controls.h"
#include "client/field/zpanel.h"

namespace zarvo {

class TControlPanel;

// ============================================================================
// Button pictures
// ============================================================================

// The sizes of the small action buttons and of the larger ones, in pixels.
inline constexpr std::int32_t kSmallButtonPixels = 16;
inline constexpr std::int32_t kLargeButtonPixels = 21;

// The picture of each button: a file of the program's "Images\" folder,
// drawn pixel for pixel as the face of a button of that size.
enum TButtonPicture : std::uint8_t {
    bpAttack, bpMove, bpDoubleMove, bpFiveFootStep, bpRun, bpUse, bpOther, bpFeat, bpMagic,
    bpCancel, bpClear, bpLair, bpChain, bpApproach, bpWithdraw, bpOpponentFlag, bpPlayerFlag,
    bpCount
};
struct TButtonPictureFile {
    const char* File;
    std::int32_t Pixels;
};
inline constexpr TButtonPictureFile kButtonPictures[bpCount] = {
    {"zb_Attack.bmp", kSmallButtonPixels},    {"zb_ArrowMove.bmp", kSmallButtonPixels},
    {"zb_DoubleMove.bmp", kSmallButtonPixels}, {"zb_FiveFootStep.bmp", kSmallButtonPixels},
    {"zb_Run.bmp", kSmallButtonPixels},       {"zb_Use.bmp", kSmallButtonPixels},
    {"zb_Other.bmp", kSmallButtonPixels},     {"zb_Feat2.bmp", kSmallButtonPixels},
    {"zb_Magic.bmp", kSmallButtonPixels},     {"zb_Cancel.bmp", kLargeButtonPixels},
    {"zb_Cancel2.bmp", kLargeButtonPixels},   {"zb_Home.bmp", kSmallButtonPixels},
    {"zb_Chain.bmp", kSmallButtonPixels},     {"zb_Approach.bmp", kSmallButtonPixels},
    {"zb_Withdraw.bmp", kSmallButtonPixels},  {"zb_FlagRed.bmp", kLargeButtonPixels},
    {"zb_FlagGreen.bmp", kLargeButtonPixels},
};

// ============================================================================
// Buttons
// ============================================================================

// The base of the small action buttons: 16 x 16 pixels; a click shows the
// hint and makes the button the bar's mode.
class TControlPanelChild : public TZPanel {
    ZARVO_THING_CLASS(TControlPanelChild)
public:
    void Create() override;
    void Click() override;

    // The bar the button belongs to; nothing before it is added.
    TControlPanel* Bar() const;
};

class TAttackPanel : public TControlPanelChild {
    ZARVO_THING_CLASS(TAttackPanel)
public:
    void Create() override;
};

class TMovePanel : public TControlPanelChild {
    ZARVO_THING_CLASS(TMovePanel)
public:
    void Create() override;
};

// Gives every selected creature with path left the double move, then
// becomes the mode.
class TMoveDoublePanel : public TControlPanelChild {
    ZARVO_THING_CLASS(TMoveDoublePanel)
public:
    void Create() override;
    void Click() override;
};

class TMove5Panel : public TControlPanelChild {
    ZARVO_THING_CLASS(TMove5Panel)
public:
    void Create() override;
};

class TRunPanel : public TControlPanelChild {
    ZARVO_THING_CLASS(TRunPanel)
public:
    void Create() override;
};

class TUsePanel : public TControlPanelChild {
    ZARVO_THING_CLASS(TUsePanel)
public:
    void Create() override;
};

// Shows no hint and does nothing.
class TOtherActionPanel : public TControlPanelChild {
    ZARVO_THING_CLASS(TOtherActionPanel)
public:
    void Create() override;
    void Click() override;
};

// With one thing selected, shows its feats list.
class TAbilityPanel : public TControlPanelChild {
    ZARVO_THING_CLASS(TAbilityPanel)
public:
    void Create() override;
    void Click() override;
};

// With one thing selected, shows its spells list.
class TMagicPanel : public TControlPanelChild {
    ZARVO_THING_CLASS(TMagicPanel)
public:
    void Create() override;
    void Click() override;
};

// 21 x 21 pixels; ends the mode.
class TCancelPanel : public TZPanel {
    ZARVO_THING_CLASS(TCancelPanel)
public:
    void Create() override;
    void Click() override;
};

// 21 x 21 pixels; drops the planned paths of the selection (outside the
// current combatant's turn also the move it had chosen), then clicks Move.
class TClearMovePanel : public TZPanel {
    ZARVO_THING_CLASS(TClearMovePanel)
public:
    void Create() override;
    void Click() override;
};

// 21 x 21 pixels; clears the activity of every selected creature.
class TClearActivityPanel : public TZPanel {
    ZARVO_THING_CLASS(TClearActivityPanel)
public:
    void Create() override;
    void Click() override;
};

// Host role: the opponent and player flag buttons, 21 x 21 pixels.
class TFlagPanel : public TControlPanelChild {
    ZARVO_THING_CLASS(TFlagPanel)
public:
    void Create() override;
};

// Host role: the selected flags keep only their modifiers of kind 3.
class TRegFlagPanel : public TZPanel {
    ZARVO_THING_CLASS(TRegFlagPanel)
public:
    void Create() override;
    void Click() override;
};

// Host role: the selected flags get a "Lair" modifier.
class TLairFlagPanel : public TControlPanelChild {
    ZARVO_THING_CLASS(TLairFlagPanel)
public:
    void Create() override;
    void Click() override;
};

// Host role: the selected flags get a "Chain" modifier.
class TChainFlagPanel : public TControlPanelChild {
    ZARVO_THING_CLASS(TChainFlagPanel)
public:
    void Create() override;
    void Click() override;
};

// Host role: the selected flags trade "Withdraw" for "Approach".
class TFlagApproachPanel : public TControlPanelChild {
    ZARVO_THING_CLASS(TFlagApproachPanel)
public:
    void Create() override;
    void Click() override;
};

// Host role: the selected flags trade "Approach" for "Withdraw".
class TFlagWithdrawPanel : public TControlPanelChild {
    ZARVO_THING_CLASS(TFlagWithdrawPanel)
public:
    void Create() override;
    void Click() override;
};

// ============================================================================
// The bar
// ============================================================================
class TControlPanel : public TZPanel {
    ZARVO_THING_CLASS(TControlPanel)
public:
    // No mode; 0.3 x 0.1 at (0.7, -0.9).
    void Create() override;
    // Creates the buttons as children and things of the map (the seven
    // flag buttons only in the host role) and cuts the chain into its
    // segments.
    void AddParts(TWorld* map) override;
    // The buttons' pixel sizes, then their places in the bar and the bar's
    // size.
    void UpdateLayout() override;
    // Only while a segment is shown.
    void Render(std::int32_t pass) override;
    // Outside the picking pass: a black face, then the depth buffer is
    // cleared so that the world never hides the buttons.
    void DrawSelf(bool picking) override;
    // The hot keys (either letter case): A attack, C or Escape cancel, D
    // double move and F five-foot step (both only in mode Move), M move,
    // R run, U use, X clear movement; in the host role F otherwise picks
    // the opponent flag, then the player flag.
    void KeyPress(char character) override;
    // A selection change chooses the segment.
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override;
    void ForgetThing(Thing* gone) override;

    // Makes the button the mode (nothing ends it) and shows its segment;
    // the attack mode shows the creatures' reach.
    void SetMode(TBasePanel* button);
    // Shows the segment of the selection; nothing changes while a mode is
    // set (its segment stays until the mode ends) or while the camera is
    // selected.
    void ChooseSegment();
    // Performs the mode on the clicked thing (nothing: bare ground), then
    // ends the mode.
    void ApplyMode(Thing* clicked);
    bool HasMode() const;
    TBasePanel* GetMode() const;

    TBasePanel* Mode = nullptr;
    TZPanel* AttackButton = nullptr;
    TZPanel* MoveButton = nullptr;
    TZPanel* CancelButton = nullptr;
    TZPanel* OpponentFlagButton = nullptr;
    TZPanel* PlayerFlagButton = nullptr;
    TZPanel* ClearMovementButton = nullptr;
    TZPanel* ClearActivityButton = nullptr;
    TZPanel* RegularFlagButton = nullptr;
    TZPanel* LairButton = nullptr;
    TZPanel* ChainButton = nullptr;
    TZPanel* ApproachButton = nullptr;
    TZPanel* WithdrawButton = nullptr;
    TZPanel* OtherButton = nullptr;
    TZPanel* AbilityButton = nullptr;
    TZPanel* UseButton = nullptr;
    TZPanel* MagicButton = nullptr;
    TZPanel* DoubleMoveButton = nullptr;
    TZPanel* FiveFootStepButton = nullptr;
    TZPanel* RunButton = nullptr;
    // Filled by the map-created hook of the control panels.
    TListPanel* CombatActionsList = nullptr;
    TListPanel* FeatsList = nullptr;
    TListPanel* SpellsList = nullptr;
};

// The map's control panel; nothing when it has none.
TControlPanel* ControlPanelOf(TWorld* map);

}  // namespace zarvo
