#pragma once
// Abstract bases of the rules objects that things and maps hold: attacks,
// modifiers, powers, named scripts, floating notifications and the status
// lines, with the two factory variables through which a living thing gets
// its attacks object and modifier collection. The rules units implement the
// operations; the world core calls them only through these bases, and only
// when the object exists.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/world/string_lists.h"

namespace zarvo {

class Thing;
class TWorld;

// ============================================================================
// Attacks
// ============================================================================
// The attack lines of a living thing (the string list) and the state of
// the attack being rolled.
class TBaseAttacksObject : public TStringList {
public:
    /* 32 */ virtual std::string GetAttacksText() = 0;
    /* 33 */ virtual void SetAttacksText(const std::string& text) = 0;
    /* 34 */ virtual void FormatAttack(std::int32_t attackNumber) = 0;
    /* 35 */ virtual void RollAttack() = 0;
    /* 36 */ virtual void ReportRoll() = 0;
    /* 37 */ virtual std::int32_t TotalAttackBonus() = 0;
    /* 38 */ virtual std::int32_t BonusOf(const std::string& part) = 0;
    /* 39 */ virtual std::string GetCurrentAttack() = 0;
    /* 40 */ virtual std::int32_t AttackKind(const std::string& part) = 0;
    /* 41 */ virtual void NextAttack() = 0;
    /* 42 */ virtual std::string AttackName(const std::string& part) = 0;
    /* 43 */ virtual bool IsAllNatural(const std::string& line) = 0;

    std::int32_t BaseAttackBonus = 0;
    std::int32_t AttackModifier = 0;
    std::int32_t DamageValue = 0;
    std::int32_t StrengthModifier = 0;
    std::int32_t TargetArmourClass = 0;
    std::string AttackAbilityText;
    std::string DamageAbilityText;
    std::string TargetArmourText;
    std::string ChosenLine;
    std::string AttackNames;
    std::int32_t BonusAbility = 1;
    std::int32_t CriticalRange = 20;
    std::int32_t CriticalMultiplier = 1;
    // Index into the expanded list; -1 before the first attack.
    std::int32_t CurrentAttackNumber = -1;
    TStringList ExpandedList;
    Thing* Owner = nullptr;
    std::string CurrentAttack;
    std::string DamageDice;
};

// ============================================================================
// Modifiers
// ============================================================================
// One modifier or condition of a living thing.
class TBaseModifierObject {
public:
    virtual ~TBaseModifierObject() = default;

    // The MapIndex of the display thing (its pick name); 0 when not shown.
    std::int32_t DisplayIndex = 0;
    std::string Name;
    std::string Text;
    // Nothing for a modifier the creature has itself.
    Thing* Source = nullptr;
    // Rounds left; negative means unlimited.
    std::int32_t Duration = -1;
    std::int32_t Kind = 2;
    // The thing that shows the modifier under the label, or nothing.
    Thing* DisplayThing = nullptr;
    // The id the game host gave the modifier; 0 for one it never named.
    std::int32_t Id = 0;
    // Set while a received modifier list is being refreshed: entries the
    // host does not send again stay stale.
    std::uint8_t Stale = 0;
};

// The modifiers of one living thing (owned).
class TBaseModifierCollection {
public:
    virtual ~TBaseModifierCollection() = default;
    int Count() const { return static_cast<int>(Items.size()); }

    /* 2  */ virtual TBaseModifierObject* Get(int index) const = 0;
    /* 3  */ virtual std::string GetText() = 0;
    /* 4  */ virtual void Put(int index, std::unique_ptr<TBaseModifierObject> modifier) = 0;
    /* 5  */ virtual std::int32_t Reserved() { return 0; }
    /* 6  */ virtual std::int32_t AddModifier(const std::string& name, const std::string& text, Thing* source,
                                              std::int32_t duration, std::int32_t kind,
                                              std::uint8_t allowDuplicates) = 0;
    /* 7  */ virtual void CopyFrom(const TBaseModifierCollection& other) = 0;
    /* 8  */ virtual void RemoveByName(const std::string& name) = 0;
    /* 9  */ virtual std::int32_t IndexOfName(const std::string& name) const = 0;
    /* 10 */ virtual void Delete(int index) = 0;
    /* 11 */ virtual void Clear(bool all) = 0;

    std::vector<std::unique_ptr<TBaseModifierObject>> Items;
    Thing* Owner = nullptr;
};

// ============================================================================
// Powers (feats, abilities, spells)
// ============================================================================
// Script numbers of a power, in the order of its scripts.
enum TPowerScript : int {
    psOnBeginCombat = 0,
    psOnBeginRound,
    psOnBeginTurn,
    psOnEndRound,
    psOnEndTurn,
    psBeforeBeginTurn,
    psBeforeLoad,
    psOnActivate,
    psOnLoad,
    psOnFree,
    psOnPickup,
    psOnEquip,
    psOnDeequip,
    psOnDrop,
    psOnAttack,
    psOnCritical,
    kPowerScriptCount
};

class TBasePowerObject {
public:
    virtual ~TBasePowerObject() = default;

    // 1 free, 2 standard: used actively, so its scripts never run by
    // themselves.
    std::int32_t Activation = 0;
    std::int32_t HitChance = 0;
    std::string Name;
    std::uint8_t Kind = 0;
    std::string Range;
    std::string Save;
    std::string Duration;
    std::string SpellResistance;
    std::int32_t Target = 0;
    std::string Scripts[kPowerScriptCount];
};

class TBasePowerList {
public:
    virtual ~TBasePowerList() = default;
    int Count() const { return static_cast<int>(Items.size()); }

    /* 2 */ virtual TBasePowerObject* Get(int index) const = 0;
    /* 3 */ virtual void Put(int index, std::unique_ptr<TBasePowerObject> power) = 0;
    /* 4 */ virtual void Clear() = 0;
    /* 5 */ virtual void Delete(int index) = 0;
    /* 6 */ virtual std::int32_t IndexOfName(const std::string& name) const = 0;

    std::vector<std::unique_ptr<TBasePowerObject>> Items;
};

// ============================================================================
// Named scripts of a map
// ============================================================================
// A script: its lines, under a name.
class TNamedScript : public TStringList {
public:
    std::string Name;
};

class TBaseScriptList {
public:
    virtual ~TBaseScriptList() = default;
    int Count() const { return static_cast<int>(Items.size()); }

    /* 2 */ virtual TNamedScript* Get(int index) const = 0;
    /* 3 */ virtual void Put(int index, std::unique_ptr<TNamedScript> script) = 0;
    /* 4 */ virtual bool Run(const std::string& name) = 0;
    /* 5 */ virtual std::int32_t IndexOfName(const std::string& name) const = 0;

    std::vector<std::unique_ptr<TNamedScript>> Items;
    TWorld* Owner = nullptr;
};

// ============================================================================
// Floating notifications
// ============================================================================
// A text that floats up from a place of the map for a few seconds.
struct TFloatingNotification {
    float X = 0;
    float Y = 0;
    float Z = 0;
    // At most 255 characters.
    std::string Text;
    // GetTickCount when it was made.
    std::uint32_t CreationTime = 0;
};

class TBaseFloatingNotificationList {
public:
    virtual ~TBaseFloatingNotificationList() = default;
    int Count() const { return static_cast<int>(Items.size()); }

    /* 2 */ virtual TFloatingNotification* Get(int index) const = 0;
    /* 3 */ virtual void Put(int index, std::unique_ptr<TFloatingNotification> record) = 0;
    /* 4 */ virtual void Clear() = 0;
    /* 5 */ virtual void Delete(int index) = 0;
    /* 6 */ virtual void Add(const std::string& text, std::int32_t kind, float x, float y, float z) = 0;

    std::vector<std::unique_ptr<TFloatingNotification>> Items;
    TWorld* Owner = nullptr;
};

// ============================================================================
// Status lines
// ============================================================================
class TBaseFieldStrings : public TStringList {
public:
    // Adds the line, then SetIndexIfSet(0); answers the line's index.
    int Add(std::string_view text) override;

    /* 32 */ virtual std::int32_t GetIndex() = 0;
    /* 33 */ virtual void SetIndexIfSet(std::int32_t value) = 0;
};

// ============================================================================
// Factories
// ============================================================================
using TAttacksObjectFactory = std::unique_ptr<TBaseAttacksObject> (*)();
using TModifierCollectionFactory = std::unique_ptr<TBaseModifierCollection> (*)();

// Installed at start-up by the rules unit; while empty, living things get
// no attacks object or modifier collection.
extern TAttacksObjectFactory CreateAttacksObject;
extern TModifierCollectionFactory CreateModifierCollection;

}  // namespace zarvo
