#pragma once
// TAttackRollWindow2: the in-view window in which one attack of a creature
// is rolled step by step: the attack roll against the target's armour
// class, the confirmation of a critical threat, the chance of kill and the
// damage. The player types each die result (or the window rolls it), sees
// the modifier and the total and presses Ok; a running list shows each
// finished step. When the attack is over the window fires its roll-done
// event, which reads the four results from the window.
//
// One window per map (the map's AttackPanel), made by the map-created hook
// of this unit. The attacks object of the attacker (its current attack,
// bonuses, damage dice, critical range and the target's armour class)
// feeds it: in the host role the attacks object opens it for creatures
// without a remote player; on a player client the inbound dispatcher opens
// it for an attack request, with the attacks object's result sender as the
// roll-done event.
//
// Threads: SetAttacker and SelectAttack may come from the network thread,
// Ok clicks and typed digits from the field's message thread, drawing from
// the render thread. The window changes its state under the world lock and
// fires the roll-done event without it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/field/panel_controls.h"
#include "client/world/panel_base.h"
#include "client/world/string_lists.h"

namespace zarvo {

class TWorld;

// The steps of an attack.
// The window's background texture, loaded from the program's
// "images\<name>.bmp".
inline constexpr const char* kAttackWindowTexture = "zv_BKG02";

inline constexpr std::uint8_t kRollStepHit = 0;
inline constexpr std::uint8_t kRollStepCritical = 1;
inline constexpr std::uint8_t kRollStepKill = 2;
inline constexpr std::uint8_t kRollStepDamage = 3;

// A table row of the window's lines starts with this character and holds
// columns separated by it.
inline constexpr char kRollRowMark = 1;

class TAttackRollWindow2 : public TBasePanelAttack {
    ZARVO_THING_CLASS(TAttackRollWindow2)
public:
    // Empty chain; 0.25 x 0.25 at (-0.5, 0.7, 0); LocalOnly; like every
    // in-view panel it keeps its place on a map reset, does not sink to the
    // ground and has no model of its own.
    void Create() override;
    // The title and armour-class labels, the three entries and the Ok
    // button, as children and things of the map.
    void AddParts(TWorld* map);

    // Nothing closes the window; a creature opens it at its current attack
    // line.
    void SetAttacker(Thing* attacker) override;
    // Starts the attack: the heading row, the entries for the attack roll
    // (rolled at once with automatic rolling) and the attack bonus.
    void SelectAttack(std::int32_t index, const std::string& name) override;
    // Selects the attacker alone.
    void Click() override;
    // Hides the window and forgets the attacker.
    void Close() override;
    // Only with an attacker.
    void Render(std::int32_t pass) override;
    void DrawSelf(bool picking) override;
    void ForgetThing(Thing* gone) override;

    // Total := roll + modifier (each 0 when not a number).
    void RecalcTotal();
    // Takes the entries as the result of the current step and moves on, or
    // fires the roll-done event when the attack is over.
    void OkClick();
    // The entries for the damage roll.
    void PrepareDamage();
    // Places the entries below the rows and grows the window to hold the Ok
    // button.
    void Arrange();
    // The roll-done event fires only when it is set; a copy is called, so
    // the event may replace itself while it runs.
    void FireRollDone();
    // Dice are rolled by the window while the MonsterRolls setting is on and
    // the attacker is not played by a participant (ControlValue 1).
    bool AutomaticRolling() const;

    std::vector<std::string> LinesShown() const;

    // Added below the background when the rows push the Ok button down.
    float ExtraHeight = 0;
    vn3d::TTextureClass* Background = nullptr;
    TStringList Lines;
    TZAPanel* TitleLabel = nullptr;
    TZAPanel* ArmourClassLabel = nullptr;
    TButtonPanel* OkButton = nullptr;
    TEditPanel* RollEdit = nullptr;
    TEditPanel* ModifierEdit = nullptr;
    TEditPanel* TotalEdit = nullptr;
    std::uint8_t Step = kRollStepHit;

private:
    // Under the world lock: sets the roll entry for a new die roll.
    void AskForRoll(const char* caption);
};

// A table row: the columns joined by the row mark, after a leading mark.
std::string AttackRollRow(std::string_view word, std::int32_t roll, std::int32_t modifier, std::int32_t total,
                          std::string_view verdict);
// The columns of a table row; a plain row gives itself as its one column.
std::vector<std::string> AttackRollColumns(std::string_view row);
// Its first 24 characters and "..." when the text is longer than 27
// characters, else the text itself.
std::string ShortenedText(std::string_view text);

// The map-created hook of the attack roll window: the hook it replaced
// first, then the map's window (its AttackPanel, added to the map).
void AttachAttackRollWindow(TWorld* map);
// Chains AttachAttackRollWindow onto the map-created hook; call once, on
// the uAttackRollWindowv2 line of the start-up.
void InitAttackRollWindow();

}  // namespace zarvo
