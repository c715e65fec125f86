#pragma once
// Attack resolution: the attacks object of a living thing.
//
// A creature's attacks are d20 texts: lines separated by ";" (each a full
// attack), single attacks inside a line separated by "," (a "/" is stored
// as ","). A single attack is an optional count 2..9, a name, a bonus and
// any further words: "Longsword +6/+1", "2 claws +4, bite +2".
//
// TAttacksObject keeps the lines, picks the line of this turn, expands it
// into single attacks, prepares each one (abilities, damage dice, critical
// range, the target's armour class), hands it to the map's attack roll
// window and applies the rolled result to the target.
//
// Threads: the lines change on the network thread (records, host
// messages) and are read by the field threads; every operation that reads
// or changes them holds the world lock.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "client/world/rules_bases.h"

namespace zarvo {

class TBasePanelAttack;

// ============================================================================
// Attack text
// ============================================================================

// Whether a single attack (or a whole line) is a natural attack: it names
// one of the natural attack words ("claw", "bite", "slam" ...) followed by
// a blank or a sign, or it is a bare bonus made only of "+", "-", "/" and
// digits (an empty text too).
bool IsNaturalAttack(std::string_view part);

// The name of a single attack: the text before its bonus ("claw +4" gives
// "claw"; a bare "+1" gives an empty name).
std::string AttackNameOf(std::string_view part);
// The number after the last "+" or "-" of a single attack; 0 without one.
std::int32_t AttackBonusOf(std::string_view part);
// 0 melee, 1 ranged, 2 touch, 3 ranged touch, by the words of the attack.
std::int32_t AttackKindOf(std::string_view part);
// Every non-empty comma-separated part of the line is natural.
bool IsAllNaturalLine(std::string_view line);

// The dice of an attack in a damage text: "Longsword 1d8+3, dagger 1d4"
// gives "1d8+3" for "Longsword"; empty when the name does not occur.
std::string DamageDiceOf(std::string_view attackName, std::string_view damageText);
// The lowest natural roll that threatens: the positive number before "-"
// of a critical text ("19-20/x2" gives 19), else 20.
std::int32_t CriticalRangeOf(std::string_view criticalText);
// The positive number after "x" of a critical text ("x3" gives 3), else 1.
std::int32_t CriticalMultiplierOf(std::string_view criticalText);

// ============================================================================
// Attacks object
// ============================================================================
class TAttacksObject : public TBaseAttacksObject {
public:
    TAttacksObject();
    ~TAttacksObject() override;
    TAttacksObject(const TAttacksObject&) = delete;
    TAttacksObject& operator=(const TAttacksObject&) = delete;

    // The lines joined with "; ".
    std::string GetAttacksText() override;
    // Replaces the lines ("/" stored as ","); the base attack bonus is the
    // bonus of the first natural line (0 without one).
    void SetAttacksText(const std::string& text) override;
    // Prepares the expanded attack: abilities, damage dice, critical range
    // and multiplier, the target's armour class; then the owner's attack
    // scripts. Only while the current attack number is a valid index.
    void FormatAttack(std::int32_t attackNumber) override;
    // Applies the map's attack roll window's results to the owner's target
    // (miss, hit, critical, kill), shows them as notifications and lets the
    // owner act on.
    void RollAttack() override;
    // A player client's answer: closes the window and reports the rolled
    // totals to the host.
    void ReportRoll() override;
    // The owner's size bonus + base attack bonus + the modifier of the
    // ability that BonusAbility selects (1 Strength .. 7 Fae).
    std::int32_t TotalAttackBonus() override;
    std::int32_t BonusOf(const std::string& part) override { return AttackBonusOf(part); }
    // Chooses the line of this turn (the one naming the wielded item, else
    // the first all-natural line, else line 0; "+0" when there is none),
    // expands it and answers it.
    std::string GetCurrentAttack() override;
    std::int32_t AttackKind(const std::string& part) override { return AttackKindOf(part); }
    // Moves to the next expanded attack: past the last one the owner's turn
    // is done; otherwise the attack is prepared and either sent to the
    // participant who controls the owner or opened in the map's window.
    void NextAttack() override;
    std::string AttackName(const std::string& part) override { return AttackNameOf(part); }
    bool IsAllNatural(const std::string& line) override { return IsAllNaturalLine(line); }

    // RollAttack with the results of the given window.
    void ApplyRoll(const TBasePanelAttack& window);

private:
    // Lets the roll-done event that this object gave a window find out that
    // the object is gone (the owner was freed while the window waited).
    std::shared_ptr<TAttacksObject*> self_;
};

// ============================================================================
// Powers
// ============================================================================

// One feat, ability or spell definition of the game data.
class TPowerObject : public TBasePowerObject {
public:
    // 1 when the text contains "free", 2 when it contains "standard", else 0
    // (ignoring case).
    void SetActivationText(std::string_view text);
    // "long", "medium" and "short" ranges become "400+40/lv", "100+10/lv"
    // and "25+5/lv"; any other text is kept.
    void SetRangeText(std::string_view text);
    // 1 for "ranged touch", 0 for anything else ("auto").
    void SetHitChanceText(std::string_view text);
    // 1 "creature", 2 "location", 0 anything else ("self").
    void SetTargetText(std::string_view text);
    // Takes one child element of a definition ("<name>", "<activation>",
    // "<range>", "<save>", "<duration>", "<sr>" and the sixteen script
    // elements); false for any other element.
    bool SetElement(std::string_view element, const std::string& value);
};

// The index of a power's script for its element ("<on_attack>" ...); -1.
int PowerScriptOfElement(std::string_view element);

// The root's power definitions; owns them.
class TPowerList : public TBasePowerList {
public:
    ~TPowerList() override { Clear(); }

    TBasePowerObject* Get(int index) const override;
    // Replaces the power at index; an index out of range does nothing.
    void Put(int index, std::unique_ptr<TBasePowerObject> power) override;
    void Clear() override { Items.clear(); }
    // Frees one power; an index out of range does nothing.
    void Delete(int index) override;
    // The first power whose lower-cased name equals the lower-cased, trimmed
    // name; -1.
    std::int32_t IndexOfName(const std::string& name) const override;
    // Appends and answers the index.
    int Add(std::unique_ptr<TBasePowerObject> power);
};

}  // namespace zarvo
