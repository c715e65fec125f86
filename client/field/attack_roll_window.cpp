/*
 * Leads the user through one attack, roll by roll. SelectAttack fills the entries from the
 * attacker's attacks object and starts at the hit step. Each press of Ok judges the entries and
 * either moves Step on to the critical check, the kill check or the damage, usually adding a row
 * to Lines, or ends the attack through FireRollDone, which passes the window with its totals to
 * RollDone. Arrange places the entries by the number of rows. Methods take the world lock again
 * when called by one that holds it, so the lock must nest.
 */
#include "client/field/attack_roll_window.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

#include "client/field/zpanel.h"
#include "client/world/bitmap_fonts.h"
#include "client/world/root.h"
#include "client/world/rules_bases.h"
#include "client/world/rules_helpers.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"

namespace zarvo {

namespace {

// The handler that was on the map-created hook before this one; null when there was none.
TWorldProc previousWorldCreated = nullptr;

// Texts longer than this are cut to kShortenedLength characters and "...".
constexpr std::size_t kLongTextLimit = 27;
// With the three dots a cut text is 27 characters long, so it never takes more room than the
// longest uncut one: 28 characters become 24 + 3.
constexpr std::size_t kShortenedLength = 24;

// The hover captions of the modifier entry start with this many blanks.
const std::string kCaptionIndent(12, ' ');

// The lowest roll that threatens a critical when the attacks object gives
// none (a range below 1 would make every roll a threat).
constexpr std::int32_t kDefaultThreat = 20;

// DrawSelf picks the word with Step as the index, so the order must follow the values of the step
// constants.
constexpr std::array<const char*, 4> kStepWords = {"hit", "crit", "kill", "dmg"};

// Brings a sum made in 64 bits back into range, so 2147483647 + 5 gives 2147483647 instead of
// wrapping to a negative number.
std::int32_t ClampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// ============================================================================
// Rows
// ============================================================================

std::string AttackRollRow(std::string_view word, std::int32_t roll, std::int32_t modifier, std::int32_t total,
                          std::string_view verdict) {
    // The mark in front makes the row a table row; the others separate its five columns. A roll of
    // 15 with modifier 4 and verdict " Hit" gives the columns Roll, 15, the signed 4, the equals
    // sign, and the signed 19 with the verdict. The verdict has no mark, so it shares the total's
    // column and brings its own blank.
    const char mark = kRollRowMark;
    std::string row(1, mark);
    row += word;
    row += mark;
    row += std::to_string(roll);
    row += mark;
    row += SignedNumberText(modifier);
    row += mark;
    row += "=";
    row += mark;
    row += SignedNumberText(total);
    row += verdict;
    return row;
}

std::vector<std::string> AttackRollColumns(std::string_view row) {
    // Plain text, empty text included, comes back whole as a single column.
    if (row.empty() || row.front() != kRollRowMark) return {std::string(row)};
    std::vector<std::string> columns;
    std::string_view rest = row.substr(1);
    while (true) {
        const std::size_t mark = rest.find(kRollRowMark);
        // When no mark is left, substr takes everything to the end, so the last column is stored
        // before the loop stops. A mark at the very end yields an empty last column.
        columns.emplace_back(rest.substr(0, mark));
        if (mark == std::string_view::npos) break;
        rest = rest.substr(mark + 1);
    }
    return columns;
}

std::string ShortenedText(std::string_view text) {
    if (text.size() <= kLongTextLimit) return std::string(text);
    return std::string(text.substr(0, kShortenedLength)) + "...";
}

// ============================================================================
// Creation
// ============================================================================

void TAttackRollWindow2::Create() {
    TBasePanelAttack::Create();
    FirstChild = nullptr;
    ChildCount = 0;
    // Half sizes: DrawSelf draws from -0.25 to 0.25 around the window's position, and ExtraHeight
    // is added at the bottom only.
    ViewHeight = 0.25f;
    ViewWidth = 0.25f;
    LocalOnly = 1;
    Resettable = 0;
    FallSpeed = 0;
    OwnsModel = 0;
    SetX(-0.5f);
    SetY(0.7f);
    SetZ(0.0f);
}

void TAttackRollWindow2::AddParts(TWorld* map) {
    TitleLabel = NewThing<TZAPanel>();
    TitleLabel->SetX(-0.2f);
    TitleLabel->SetY(0.1f);
    AddPanelChild(map, this, TitleLabel);

    ArmourClassLabel = NewThing<TZAPanel>();
    ArmourClassLabel->SetX(0.1f);
    ArmourClassLabel->SetY(0.15f);
    ArmourClassLabel->ViewWidth = 0.1f;
    ArmourClassLabel->ViewHeight = 0.05f;
    AddPanelChild(map, this, ArmourClassLabel);

    // Makes one entry of the row and adds it to the window. Its height is provisional, since
    // Arrange sets it from the number of lines.
    auto entry = [this, map](float x, std::int32_t maxLength) {
        auto* edit = NewThing<TEditPanel>();
        edit->SetX(x);
        edit->MaxLength = maxLength;
        AddPanelChild(map, this, edit);
        return edit;
    };
    RollEdit = entry(-0.05f, 2);
    RollEdit->Caption = "Attack Roll";
    // The callbacks keep a bare this, so they must not be run once the window is gone.
    RollEdit->OnChange = [this](TEditPanel*) { RecalcTotal(); };
    ModifierEdit = entry(0.04f, 5);
    ModifierEdit->OnChange = [this](TEditPanel*) { RecalcTotal(); };
    // Has no OnChange of its own. OkClick reads the total from this entry instead of adding again,
    // so a total typed here counts until the roll or the modifier changes.
    TotalEdit = entry(0.14f, 5);

    OkButton = NewThing<TButtonPanel>();
    OkButton->Text = "Ok";
    OkButton->Caption = "Confirm this roll";
    OkButton->SetX(0.15f);
    OkButton->SetY(-0.15f);
    OkButton->OnClick = [this](TButtonPanel*) { OkClick(); };
    AddPanelChild(map, this, OkButton);
}

// ============================================================================
// Attacker and attack
// ============================================================================

bool TAttackRollWindow2::AutomaticRolling() const {
    // Dice are rolled by the program only when MonsterRolls is above 0 and the attacker's
    // ControlValue is not 1; otherwise the roll entry is left blank for typing.
    TWorldLockGuard lock(WorldLock());
    return MonsterRolls > 0 && Attacker && Attacker->ControlValue != 1;
}

void TAttackRollWindow2::SetAttacker(Thing* attacker) {
    {
        TWorldLockGuard lock(WorldLock());
        Attacker = attacker;
    }
    // No attacker means no window. Close takes the lock itself.
    if (!attacker) {
        Close();
        return;
    }
    {
        TWorldLockGuard lock(WorldLock());
        Lines.Clear();
        Step = kRollStepHit;
        // Arrange can push the Ok button down and enlarge the background but has no step that
        // undoes either, so both return to their starting values here.
        ExtraHeight = 0;
        if (OkButton) OkButton->SetY(-0.15f);
        const TBaseAttacksObject* attacks = attacker->Attacks.get();
        if (TitleLabel) TitleLabel->Text = ShortenedText(attacks ? attacks->ChosenLine : std::string());
        SetVisible(1);
    }
}

// The index only supplies the number shown, counted from 1, so index 0 gives "1. ". The name, dice
// and modifiers come from the attacks object's current attack, which therefore has to be chosen
// before this call.
void TAttackRollWindow2::SelectAttack(std::int32_t index, const std::string&) {
    TWorldLockGuard lock(WorldLock());
    if (!Attacker) return;
    TBaseAttacksObject* attacks = Attacker->Attacks.get();
    Lines.Clear();
    // The totals are cleared together because an attack may skip steps; a total whose step is
    // never reached then reads 0 in RollDone.
    AttackTotal = ConfirmationTotal = KillTotal = DamageTotal = 0;
    Step = kRollStepHit;

    const std::string name = attacks ? attacks->AttackName(attacks->CurrentAttack) : std::string();
    const std::string dice = attacks ? attacks->DamageDice : std::string();
    // The number is added in 64 bits so that the largest index cannot overflow. The text has no
    // leading mark, so it is drawn as one piece, and it counts as a row in Arrange.
    Lines.Add(ShortenedText(std::to_string(static_cast<std::int64_t>(index) + 1) + ". " + name + " = " + dice));

    AskForRoll("Attack Roll");
    if (ModifierEdit) {
        ModifierEdit->Text = std::to_string(attacks ? attacks->AttackModifier : 0);
        ModifierEdit->Caption = kCaptionIndent + (attacks ? attacks->AttackAbilityText : std::string());
    }
    // The target's armour class is written only in the host role; otherwise the label is left as
    // it is.
    if (IsHostRole() && ArmourClassLabel) {
        ArmourClassLabel->Text = "AC:" + std::to_string(attacks ? attacks->TargetArmourClass : 0);
        ArmourClassLabel->Caption = attacks ? attacks->TargetArmourText : std::string();
    }
    // Writing an entry's Text directly does not run its OnChange, so the total is brought up to
    // date by hand, after both roll and modifier are set.
    RecalcTotal();
    Arrange();
}

// Reads the roll entry without locking, so the caller must hold the world lock, as SelectAttack
// does.
void TAttackRollWindow2::AskForRoll(const char* caption) {
    if (!RollEdit) return;
    RollEdit->Text.clear();
    RollEdit->Caption = caption;
    if (AutomaticRolling()) RollEdit->Text = std::to_string(RollDie(20));
}

void TAttackRollWindow2::Click() {
    // The pointer is copied under the lock, and the selection is changed after this method has
    // released it.
    Thing* attacker = nullptr;
    {
        TWorldLockGuard lock(WorldLock());
        attacker = Attacker;
    }
    if (attacker) attacker->SelectExclusive(1);
}

void TAttackRollWindow2::Close() {
    // The render thread reads the visibility and the attacker.
    TWorldLockGuard lock(WorldLock());
    TBasePanelAttack::Close();
    // Render draws nothing without an attacker, and a late press of Ok returns at once.
    Attacker = nullptr;
}

void TAttackRollWindow2::ForgetThing(Thing* gone) {
    TBasePanelAttack::ForgetThing(gone);
    if (!gone) return;
    // The window keeps plain pointers to its parts. A part that goes away is set to null here, and
    // the other methods test for that before they use it; without RollEdit, for example, OkClick
    // does nothing.
    if (TitleLabel == gone) TitleLabel = nullptr;
    if (ArmourClassLabel == gone) ArmourClassLabel = nullptr;
    if (OkButton == gone) OkButton = nullptr;
    if (RollEdit == gone) RollEdit = nullptr;
    if (ModifierEdit == gone) ModifierEdit = nullptr;
    if (TotalEdit == gone) TotalEdit = nullptr;
}

// ============================================================================
// The steps
// ============================================================================

void TAttackRollWindow2::RecalcTotal() {
    TWorldLockGuard lock(WorldLock());
    if (!TotalEdit) return;
    // Text that is not a number counts as 0, so a blank roll with a modifier of 5 shows a total of
    // 5.
    const std::int64_t roll = RollEdit ? StrToIntOrZero(RollEdit->Text) : 0;
    const std::int64_t modifier = ModifierEdit ? StrToIntOrZero(ModifierEdit->Text) : 0;
    TotalEdit->Text = std::to_string(ClampToInt32(roll + modifier));
}

// Reuses the same three entries for the damage: the dice go into the roll entry and DamageValue
// into the modifier entry, and RecalcTotal adds them as it does for an attack.
void TAttackRollWindow2::PrepareDamage() {
    TWorldLockGuard lock(WorldLock());
    const TBaseAttacksObject* attacks = Attacker ? Attacker->Attacks.get() : nullptr;
    const std::string dice = attacks ? attacks->DamageDice : std::string();
    if (RollEdit) {
        RollEdit->Caption = "Damage: " + dice;
        RollEdit->Text = AutomaticRolling() ? std::to_string(RollDiceText(dice)) : std::string();
    }
    if (ModifierEdit) {
        ModifierEdit->Text = std::to_string(attacks ? attacks->DamageValue : 0);
        ModifierEdit->Caption = kCaptionIndent + (attacks ? attacks->DamageAbilityText : std::string());
    }
    if (TotalEdit) TotalEdit->Text.clear();
    RecalcTotal();
    Arrange();
}

void TAttackRollWindow2::Arrange() {
    TWorldLockGuard lock(WorldLock());
    // The parts are placed relative to one another, so nothing moves unless all four exist.
    if (!RollEdit || !ModifierEdit || !TotalEdit || !OkButton) return;
    // Each line lowers the entries by 0.06: one line puts them at 0.03, four lines at -0.15.
    // Positions are centres and ViewHeight is half a height, so adding or subtracting it below
    // gives the upper or lower edge.
    const float y = 0.09f - 0.06f * static_cast<float>(Lines.Count());
    RollEdit->SetY(y);
    ModifierEdit->SetY(y);
    TotalEdit->SetY(y);
    // The Ok button stays below the entries.
    if (OkButton->Position.y + OkButton->ViewHeight > TotalEdit->Position.y - TotalEdit->ViewHeight)
        OkButton->SetY(TotalEdit->Position.y - TotalEdit->ViewHeight - 0.1f);
    // The background grows downwards to hold it.
    if (OkButton->Position.y - OkButton->ViewHeight < -ViewHeight)
        ExtraHeight = std::abs(OkButton->Position.y - OkButton->ViewHeight + ViewHeight) + 0.1f;
}

void TAttackRollWindow2::OkClick() {
    // The end of the attack is only noted while the lock is held; the handler is called after the
    // block.
    bool done = false;
    {
        TWorldLockGuard lock(WorldLock());
        if (!Attacker || !RollEdit || !ModifierEdit || !TotalEdit) return;
        const TBaseAttacksObject* attacks = Attacker->Attacks.get();
        const std::int32_t roll = StrToIntOrZero(RollEdit->Text);
        const std::int32_t modifier = StrToIntOrZero(ModifierEdit->Text);
        const std::int32_t total = StrToIntOrZero(TotalEdit->Text);
        // Without an attacks object the armour class is 0, so any total from 0 up hits.
        const std::int32_t armourClass = attacks ? attacks->TargetArmourClass : 0;
        std::int32_t threat = attacks ? attacks->CriticalRange : kDefaultThreat;
        if (threat < 1) threat = kDefaultThreat;
        const bool automatic = AutomaticRolling();

        // A new die for the critical confirmation or the kill; with automatic
        // rolling the total follows the rolled die.
        auto nextRoll = [&](const char* caption) {
            // The modifier entry is left alone, so the attack's modifier also counts for the
            // confirmation and the kill. The caller has added its row already, which Arrange needs
            // to place the entries.
            RollEdit->Text.clear();
            RollEdit->Caption = caption;
            TotalEdit->Text.clear();
            Arrange();
            if (automatic) {
                RollEdit->Text = std::to_string(RollDie(20));
                RecalcTotal();
            }
        };
        auto toDamage = [&](std::string row) {
            // The row goes in before PrepareDamage, whose layout depends on the number of lines.
            Lines.Add(row);
            Step = kRollStepDamage;
            PrepareDamage();
            Arrange();
        };

        switch (Step) {
            // The threat test looks at the bare die and comes first, so a threatening roll goes on
            // without a check against the armour class. With threat 19, armour class 18 and
            // modifier 5, a 19 goes to the critical step, a 13 totals 18 and hits, and a 12 totals
            // 17 and misses.
            case kRollStepHit:
                AttackTotal = total;
                if (roll >= threat) {
                    Lines.Add(AttackRollRow("Roll", roll, modifier, AttackTotal, " Crit"));
                    Step = kRollStepCritical;
                    nextRoll("Critical Threat");
                } else if (AttackTotal >= armourClass) {
                    toDamage(AttackRollRow("Roll", roll, modifier, AttackTotal, " Hit"));
                } else {
                    // A miss ends the attack without a row.
                    done = true;
                }
                break;
            // Damage follows whether or not the critical is confirmed; only the row's verdict
            // differs, and ConfirmationTotal keeps the number for RollDone. A 20 with
            // AllowCriticalKills goes to the kill step without a look at the armour class.
            case kRollStepCritical:
                ConfirmationTotal = total;
                if (roll == 20 && AllowCriticalKills) {
                    Lines.Add(AttackRollRow("Crit", roll, modifier, ConfirmationTotal, " Ok"));
                    Step = kRollStepKill;
                    nextRoll("Chance of kill");
                } else if (ConfirmationTotal >= armourClass) {
                    toDamage(AttackRollRow("Crit", roll, modifier, ConfirmationTotal, " Ok"));
                } else {
                    toDamage(AttackRollRow("Crit", roll, modifier, ConfirmationTotal, " Fail"));
                }
                break;
            // Reaching the armour class ends the attack with no damage roll, so DamageTotal is
            // still 0 from SelectAttack. Falling short leads to the damage step.
            case kRollStepKill:
                KillTotal = total;
                if (KillTotal >= armourClass)
                    done = true;
                else
                    toDamage(AttackRollRow("Kill", roll, modifier, KillTotal, " Fail"));
                break;
            // The damage step, and any other value of Step, finishes the attack here.
            default:
                DamageTotal = total;
                done = true;
                break;
        }
    }
    if (done) FireRollDone();
    // The handler may have closed the window, so the attacker is tested afresh under a new hold of
    // the lock before the key focus is set.
    TWorld* map = GetWorld();
    TWorldLockGuard lock(WorldLock());
    // The next digits typed go to the roll entry.
    if (Attacker && map && RollEdit) map->KeyFocusPanel = RollEdit;
}

void TAttackRollWindow2::FireRollDone() {
    std::function<void(TBasePanelAttack*)> done;
    {
        TWorldLockGuard lock(WorldLock());
        // The handler is copied under the lock and the copy is called without it. The copy also
        // stays valid if the handler replaces RollDone while it runs.
        done = RollDone;
    }
    if (done) done(this);
}

std::vector<std::string> TAttackRollWindow2::LinesShown() const {
    TWorldLockGuard lock(WorldLock());
    // The copy is made before the guard lets go, so the caller can read the rows without the lock.
    return Lines.Strings;
}

// ============================================================================
// Drawing
// ============================================================================

void TAttackRollWindow2::Render(std::int32_t pass) {
    if (!Attacker) return;
    RenderPanelTree(*this, pass);
}

void TAttackRollWindow2::DrawSelf(bool) {
    TWorld* map = GetWorld();
    // Looked for at the first draw and again at each later draw while it is still null.
    if (!Background) Background = FindOrLoadPanelTexture(map, kAttackWindowTexture, {true, 150, {}});
    const float w = ViewWidth;
    const float h = ViewHeight;
    // If the Ok button's lower edge is at -0.32, Arrange sets ExtraHeight to 0.07 + 0.1 = 0.17,
    // and the background ends at -0.42 instead of -0.25.
    const float bottom = -h - ExtraHeight;
    // The fifth corner repeats the first, which closes the fan.
    const std::array<TFanVertex, 5> rim{{{-w, h, 1.0f, 0.0f},
                                         {w, h, 1.0f, 1.0f},
                                         {w, bottom, 0.0f, 1.0f},
                                         {-w, bottom, 0.0f, 0.0f},
                                         {-w, h, 1.0f, 0.0f}}};
    DrawTexturedFan(map, Background, rim);

    if (Attacker) DrawText(Attacker->Name, 1, -0.2f, 0.15f, -0.01f);
    if (!RollEdit || !ModifierEdit || !TotalEdit) return;

    const float rollX = RollEdit->Position.x;
    const float modifierX = ModifierEdit->Position.x;
    // One x for each column of AttackRollRow, in its order: word, roll, modifier, equals sign,
    // total. The numbers start at the left edges of their entries, so finished rows line up with
    // the entries below them.
    const std::array<float, 5> columnX = {-0.17f, rollX - RollEdit->ViewWidth, modifierX - ModifierEdit->ViewWidth,
                                          modifierX + ModifierEdit->ViewWidth + 0.005f,
                                          TotalEdit->Position.x - TotalEdit->ViewWidth};
    for (int i = 0; i < Lines.Count(); ++i) {
        // Rows lie at 0.05, -0.01, -0.07 and so on. The step of 0.06 must stay equal to the one in
        // Arrange, or the entries would drift away from the row that comes next.
        const float y = 0.05f - 0.06f * static_cast<float>(i);
        const std::string& row = Lines.Strings[static_cast<std::size_t>(i)];
        if (row.empty() || row.front() != kRollRowMark) {
            DrawText(row, 1, -0.2f, y, -0.05f);
            continue;
        }
        const std::vector<std::string> columns = AttackRollColumns(row);
        for (std::size_t c = 0; c < columns.size(); ++c)
            DrawText(columns[c], 1, c < columnX.size() ? columnX[c] : -0.17f, y, -0.05f);
    }

    const float signY = RollEdit->Position.y - RollEdit->ViewHeight - 0.02f;
    DrawText("+", 1, rollX + RollEdit->ViewWidth + 0.005f, signY, -0.01f);
    DrawText("=", 1, modifierX + ModifierEdit->ViewWidth + 0.005f,
             ModifierEdit->Position.y - ModifierEdit->ViewHeight - 0.02f, -0.01f);
    // The limit keeps a Step beyond the table on the last word, matching the default case in
    // OkClick.
    DrawText(kStepWords[std::min<std::size_t>(Step, kStepWords.size() - 1)], 1, -0.17f, signY, -0.01f);
}

// ============================================================================
// Unit start
// ============================================================================

void AttachAttackRollWindow(TWorld* map) {
    // The earlier handler runs even for a null map; only this unit's own work needs one.
    if (previousWorldCreated) previousWorldCreated(map);
    if (!map) return;
    map->SetUnitName("uAttackRollWindowv2");
    auto* window = NewPanel<TAttackRollWindow2>(map);
    {
        TWorldLockGuard lock(WorldLock());
        map->AttackPanel = window;
    }
    map->AddThing(window);
}

void InitAttackRollWindow() {
    // Without this test, a second call in a row would store the handler as its own predecessor,
    // and it would call itself without end.
    if (OnWorldCreated != &AttachAttackRollWindow) previousWorldCreated = ChainWorldCreated(&AttachAttackRollWindow);
}

}  // namespace zarvo
