// Attack resolution: parsing of attack texts, the attacks object's turn of
// choosing, expanding, preparing and applying attacks, and the power list.
#include "client/world/attacks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "client/world/action_gateway.h"
#include "client/world/panel_base.h"
#include "client/world/root.h"
#include "client/world/rules_helpers.h"
#include "client/world/thing.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "platform/text.h"

namespace zarvo {

namespace {

// The words of natural attacks, in the order the natural test tries them.
constexpr std::array<const char*, 22> kNaturalAttackWords = {
    "arm",   "bite",  "butt", "claw", "gore",   "hoof",   "hooves", "horn",     "kick", "pincer", "punch",
    "rake",  "ray",   "slam", "sting", "strand", "tail",  "tendril", "tentacle", "touch", "web",   "wing"};

bool IsSign(char c) { return c == '+' || c == '-'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A text's comma-separated parts, each trimmed.
std::vector<std::string> CommaParts(std::string_view text) {
    // The part behind the last comma is stored before the loop ends, so there is at least one
    // part: an empty text gives one empty part, and "a,,b" gives "a", "" and "b".
    std::vector<std::string> parts;
    while (true) {
        std::size_t comma = text.find(',');
        parts.push_back(platform::Trim(text.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return parts;
}

// The leading run of digits of a text as a number (saturated); 0 for none.
std::int32_t LeadingNumber(std::string_view text) {
    std::int64_t value = 0;
    for (char c : text) {
        if (!IsDigit(c)) break;
        // The value is capped after each digit, so the next product still fits in 64 bits however
        // long the run of digits is.
        value = std::min<std::int64_t>(value * 10 + (c - '0'), std::numeric_limits<std::int32_t>::max());
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t AbilityScore(const Thing& thing, std::int32_t ability) {
    switch (ability) {
        case 1: return thing.Strength;
        case 2: return thing.Dexterity;
        case 3: return thing.Constitution;
        case 4: return thing.Intelligence;
        case 5: return thing.Wisdom;
        case 6: return thing.Charisma;
        case 7: return thing.Fae;
        default: return 10;
    }
}

// An expanded single attack and how often it repeats.
struct TExpandedPart {
    int Count = 1;
    std::string Attack;
};

// A leading digit 2..9 repeats the attack; with two or more, a plural "s"
// closing the first word is dropped ("2 claws +4" is "claw +4" twice).
TExpandedPart ExpandPart(const std::string& part) {
    TExpandedPart out;
    if (!part.empty() && part[0] >= '2' && part[0] <= '9') {
        out.Count = part[0] - '0';
        out.Attack = platform::Trim(std::string_view(part).substr(1));
        // For "2 claws +4" this leaves "claws +4": the blank is at index 5, the "s" at index 4 is
        // erased, and "claw +4" remains. A part without a blank, such as "2 claws", keeps its "s".
        std::size_t blank = out.Attack.find(' ');
        if (out.Count >= 2 && blank != std::string::npos && blank > 0 &&
            (out.Attack[blank - 1] == 's' || out.Attack[blank - 1] == 'S'))
            out.Attack.erase(blank - 1, 1);
    } else {
        out.Attack = part;
    }
    return out;
}

// a - b without overflow (hit points and damage come from messages).
std::int32_t SaturatingSub(std::int32_t a, std::int64_t b) {
    // ApplyRoll passes a 64-bit damage product as b, so the difference is taken in 64 bits and
    // clamped only then.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(a) - b,
                                                              std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

void Notify(TWorld* map, const std::string& text, const Thing& at) {
    if (map && map->FloatingNotifications)
        map->FloatingNotifications->Add(text, 2, at.Position.x, at.Position.y, at.Position.z);
}

}  // namespace

// ============================================================================
// Attack text
// ============================================================================

bool IsNaturalAttack(std::string_view part) {
    std::string s = platform::LowerAscii(part);
    for (const char* word : kNaturalAttackWords) {
        // Positions are counted from 1, as the rule is stated.
        const std::size_t p = platform::Pos(word, s);
        if (p == 0) continue;
        // With positions counted from 1, s[p - 2] is the character just before the word. From
        // position 3 on it must be a blank, so the "ray" in "stray" does not count.
        if (p > 2 && s[p - 2] != ' ') continue;
        const std::size_t k = p + std::strlen(word) + 1;
        if (s.size() > k && s[k - 1] == 's') s.erase(k - 1, 1);
        if (s.size() > k && (s[k - 1] == ' ' || IsSign(s[k - 1]))) return true;
    }
    // This reads the caller's text, not the copy that may have lost an "s" above. all_of is true
    // for an empty range, which makes an empty text natural; a blank or a letter makes it false.
    return std::all_of(part.begin(), part.end(), [](char c) { return IsSign(c) || c == '/' || IsDigit(c); });
}

std::string AttackNameOf(std::string_view part) {
    // A leading enhancement is dropped first: "+1 longsword +6" becomes "longsword +6", then
    // "longsword". A bare "+1" has no blank, stays whole and is cut at index 0 below, which gives
    // the empty name.
    if (!part.empty() && IsSign(part[0])) {
        if (std::size_t blank = part.find(' '); blank != std::string_view::npos) part.remove_prefix(blank + 1);
    }
    std::size_t cut = part.find('+');
    // A "+" anywhere wins over an earlier "-", so a hyphenated name such as "two-bladed sword +4"
    // is not cut at its hyphen.
    if (cut == std::string_view::npos) cut = part.find('-');
    if (cut == std::string_view::npos) cut = part.find(' ');
    return platform::Trim(part.substr(0, cut));
}

std::int32_t AttackBonusOf(std::string_view part) {
    // The search runs from the end so that an enhancement in front is passed over: "+1 longsword
    // +6 touch" gives "+6 touch", and the cut at the blank leaves "+6".
    std::size_t sign = part.find_last_of("+-");
    if (sign == std::string_view::npos) return 0;
    std::string_view bonus = part.substr(sign);
    bonus = bonus.substr(0, bonus.find(' '));
    return StrToIntOrZero(platform::Trim(bonus));
}

std::int32_t AttackKindOf(std::string_view part) {
    const std::string s = platform::LowerAscii(part);
    const bool ranged = s.find("ranged") != std::string::npos;
    if (s.find("touch") != std::string::npos) return ranged ? 3 : 2;
    return ranged ? 1 : 0;
}

bool IsAllNaturalLine(std::string_view line) {
    for (const std::string& part : CommaParts(line))
        if (!part.empty() && !IsNaturalAttack(part)) return false;
    return true;
}

std::string DamageDiceOf(std::string_view attackName, std::string_view damageText) {
    const std::string name = platform::LowerAscii(attackName);
    const std::string damage = platform::LowerAscii(damageText);
    const std::size_t p = platform::Pos(name, damage);
    if (p == 0) return {};
    std::string text = damage.substr(p - 1);
    // The dice start at the first "d" followed by a digit.
    std::size_t d = std::string::npos;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == 'd' && IsDigit(text[i + 1])) {
            d = i;
            break;
        }
    }
    if (d == std::string::npos) return {};
    // With "Longsword 1d8+3, dagger 1d4" the text from the name on is cut at the blank after the
    // dice, giving "longsword 1d8+3,". The index d stays valid because the cut lies behind it.
    // Dropping everything up to the last blank before d gives "1d8+3,", and the loop below strips
    // the comma.
    text = text.substr(0, text.find(' ', d));
    if (std::size_t blank = text.rfind(' ', d); blank != std::string::npos) text.erase(0, blank + 1);
    while (!text.empty() && !IsDigit(text.back())) text.pop_back();
    return text;
}

std::int32_t CriticalRangeOf(std::string_view criticalText) {
    // A text without a range, such as "x3", has no dash and threatens on 20 only.
    std::size_t dash = criticalText.find('-');
    if (dash == std::string_view::npos) return 20;
    std::int32_t low = StrToIntOrZero(platform::Trim(criticalText.substr(0, dash)));
    return low > 0 ? low : 20;
}

std::int32_t CriticalMultiplierOf(std::string_view criticalText) {
    // The search uses a lower-cased copy so that "X3" works too. Only digits directly behind the
    // letter count: "19-20/x2" gives 2, while "x 2" stops at the blank and gives 1.
    std::size_t x = platform::LowerAscii(criticalText).find('x');
    if (x == std::string::npos) return 1;
    std::int32_t multiplier = LeadingNumber(criticalText.substr(x + 1));
    return multiplier > 0 ? multiplier : 1;
}

// ============================================================================
// Attacks object
// ============================================================================

TAttacksObject::TAttacksObject() : self_(std::make_shared<TAttacksObject*>(this)) {}

// NextAttack hands the window a weak pointer to self_, which can no longer be locked once this
// object is gone. Clearing the inner pointer also covers a handler that still holds the shared
// pointer at that moment.
TAttacksObject::~TAttacksObject() {
    // A window that still holds this object's roll-done event now finds
    // nothing behind it.
    *self_ = nullptr;
}

std::string TAttacksObject::GetAttacksText() {
    TWorldLockGuard lock(WorldLock());
    std::string text;
    for (std::size_t i = 0; i < Strings.size(); ++i) {
        if (i > 0) text += "; ";
        text += Strings[i];
    }
    return text;
}

void TAttacksObject::SetAttacksText(const std::string& text) {
    TWorldLockGuard lock(WorldLock());
    Clear();
    std::string stored = text;
    // An iterative attack becomes two parts of one line: "Longsword +6/+1" is stored as "Longsword
    // +6,+1", and its second part is a bare bonus without a name.
    std::replace(stored.begin(), stored.end(), '/', ',');
    std::string_view rest = stored;
    while (true) {
        std::size_t semicolon = rest.find(';');
        std::string line = platform::Trim(rest.substr(0, semicolon));
        if (!line.empty()) TStringList::Add(line);
        if (semicolon == std::string_view::npos) break;
        rest.remove_prefix(semicolon + 1);
    }
    BaseAttackBonus = 0;
    for (const std::string& line : Strings) {
        if (!IsNaturalAttack(line)) continue;
        std::string_view from = line;
        // For "claw +4, bite +2" the text now starts at "+4, bite +2"; the run of signs and digits
        // is "+4", so the bonus is 4. Later natural lines are not looked at.
        if (std::size_t plus = from.find('+'); plus != std::string_view::npos) from.remove_prefix(plus);
        std::size_t run = 0;
        while (run < from.size() && (IsSign(from[run]) || IsDigit(from[run]))) ++run;
        BaseAttackBonus = StrToIntOrZero(from.substr(0, run));
        break;
    }
}

std::string TAttacksObject::GetCurrentAttack() {
    TWorldLockGuard lock(WorldLock());
    if (Strings.empty()) TStringList::Add("+0");

    int chosen = -1;
    Thing* item = Owner ? Owner->WieldedItem : nullptr;
    if (item) {
        // The item's name may stand anywhere in the line, and case is ignored. The natural lines
        // are tried only when nothing is wielded or no line names the item.
        const std::string name = platform::LowerAscii(item->Name);
        for (int i = 0; i < Count() && chosen < 0; ++i)
            if (platform::Pos(name, platform::LowerAscii(Strings[static_cast<std::size_t>(i)])) > 0) chosen = i;
    }
    if (chosen < 0) {
        for (int i = 0; i < Count() && chosen < 0; ++i)
            if (IsAllNaturalLine(Strings[static_cast<std::size_t>(i)])) chosen = i;
    }
    if (chosen < 0) chosen = 0;

    ChosenLine = Strings[static_cast<std::size_t>(chosen)];
    AttackNames.clear();
    ExpandedList.Clear();
    // Every part is an attack, an empty one (a doubled or trailing comma)
    // too: it has no name and a bonus of 0.
    for (const std::string& part : CommaParts(ChosenLine)) {
        // "2 claws +4, bite +2" fills the list with "claw +4", "claw +4" and "bite +2", and the
        // names become "claw/claw/bite" once the last "/" is dropped. CurrentAttackNumber is not
        // reset here; NextAttack counts through this list with it.
        TExpandedPart expanded = ExpandPart(part);
        for (int n = 0; n < expanded.Count; ++n) {
            ExpandedList.Add(expanded.Attack);
            AttackNames += AttackNameOf(expanded.Attack) + "/";
        }
    }
    if (!AttackNames.empty()) AttackNames.pop_back();
    return ChosenLine;
}

void TAttacksObject::FormatAttack(std::int32_t attackNumber) {
    TWorldLockGuard lock(WorldLock());
    // NextAttack stores the number in CurrentAttackNumber first and then passes that same value,
    // so the lookups below concern one attack. GetCurrentAttack must have filled the list before,
    // or this returns without preparing anything.
    if (CurrentAttackNumber < 0 || CurrentAttackNumber >= ExpandedList.Count() || !Owner) return;
    Thing& owner = *Owner;

    CurrentAttack = ExpandedList.Get(CurrentAttackNumber);
    DamageDice = DamageDiceOf(AttackNameOf(CurrentAttack), owner.Damage);
    AttackModifier = 0;
    AttackAbilityText.clear();
    CurrentAttackNumber = attackNumber;

    StrengthModifier = AbilityModifier(owner.Strength);
    // This is a starting value for the scripts and displays that read it before the roll; on a hit
    // ApplyRoll replaces it with the window's total.
    DamageValue = StrengthModifier;
    DamageAbilityText = SignedNumberText(StrengthModifier) + " STR";

    // Natural attacks use the creature's own critical text, weapons theirs.
    const std::string& critical = IsNaturalAttack(CurrentAttack) || !owner.WieldedItem
                                      ? owner.CriticalText
                                      : owner.WieldedItem->CriticalText;
    CriticalRange = CriticalRangeOf(critical);
    CriticalMultiplier = CriticalMultiplierOf(critical);

    const std::int32_t kind = AttackKindOf(ExpandedList.Get(CurrentAttackNumber));
    // Ranged and ranged touch attacks use Dexterity to hit. The damage modifier above stays with
    // Strength for all four kinds.
    const bool dexterity = kind == 1 || kind == 3;
    AttackModifier = AbilityModifier(dexterity ? owner.Dexterity : owner.Strength);
    AttackAbilityText = std::to_string(AttackModifier) + (dexterity ? " DEX" : " STR");

    // Nothing is read through a missing target; a target without an
    // armour list has the plain base armour class.
    Thing* target = owner.AttackTarget;
    if (!target) {
        TargetArmourClass = 0;
        TargetArmourText.clear();
    } else if (target->ArmourClass) {
        TargetArmourClass = target->ArmourClass->GetArmourClass();
        TargetArmourText = target->ArmourClass->GetText();
    } else {
        TargetArmourClass = TArmourClass().Base;
        TargetArmourText.clear();
    }

    // The scripts run last, so they find the finished values and nothing in this method overwrites
    // what they change. The world lock is still held while they run.
    owner.RunScriptText("Standard_OnAttack");
    owner.FireTriggerScripts(13);
}

std::int32_t TAttacksObject::TotalAttackBonus() {
    if (!Owner) return BaseAttackBonus;
    // The sum is built in 64 bits and clamped at the end. A base of 4, a size bonus of 1 and an
    // ability modifier of 3 give 8; a BonusAbility outside 1 to 7 adds nothing.
    std::int64_t total = BaseAttackBonus;
    if (Owner->ArmourClass) total += Owner->ArmourClass->SizeBonus;
    if (BonusAbility >= 1 && BonusAbility <= 7) total += AbilityModifier(AbilityScore(*Owner, BonusAbility));
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(total, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void TAttacksObject::NextAttack() {
    if (!Owner) return;
    Thing* owner = Owner;
    {
        TWorldLockGuard lock(WorldLock());
        // The number is raised before it is used, so it must stand at -1 for the first attack of
        // the list to come up. An empty list ends the turn at once.
        ++CurrentAttackNumber;
        if (CurrentAttackNumber >= ExpandedList.Count()) {
            owner->TurnDone = 1;
            owner->ActOnTurn();
            return;
        }
        // FormatAttack takes the world lock again while it is held here, so the lock has to be one
        // that the same thread can take twice.
        FormatAttack(CurrentAttackNumber);
    }
    // A participant who controls the creature rolls its attack.
    if (owner->SendOwnerRecord(1)) return;

    TWorld* map = owner->GetWorld();
    TBasePanelAttack* window = map ? map->AttackPanel : nullptr;
    if (!window) return;
    // The handler captures only the weak pointer, never this, because the window can outlive the
    // object. It is installed before the attack is selected, so a roll that finishes during the
    // selection still arrives.
    std::weak_ptr<TAttacksObject*> self = self_;
    window->RollDone = [self](TBasePanelAttack* sender) {
        auto alive = self.lock();
        if (alive && *alive && sender) (*alive)->ApplyRoll(*sender);
    };
    window->SetAttacker(owner);
    window->SelectAttack(CurrentAttackNumber, CurrentAttack);
}

void TAttacksObject::RollAttack() {
    TWorld* map = Owner ? Owner->GetWorld() : nullptr;
    if (map && map->AttackPanel) ApplyRoll(*map->AttackPanel);
}

void TAttacksObject::ApplyRoll(const TBasePanelAttack& window) {
    if (!Owner) return;
    Thing* owner = Owner;
    {
        TWorldLockGuard lock(WorldLock());
        Thing* target = owner->AttackTarget;
        TWorld* map = owner->GetWorld();
        // Without a target nothing is applied, but the owner still acts on at the end, so the turn
        // does not stall.
        if (target) {
            const std::string name = AttackNameOf(CurrentAttack);
            const std::uint8_t kind = static_cast<std::uint8_t>(AttackKindOf(CurrentAttack));
            // A total equal to the armour class hits. Against armour class 15, an attack total of
            // 17 with a confirmation total of 12 is a plain hit, and 8 damage takes 20 hit points
            // to 12. CriticalRange is not tested here; the confirmation total alone decides about
            // a critical.
            if (window.AttackTotal < TargetArmourClass) {
                Notify(map, name + ": Miss", *target);
            } else {
                DamageValue = window.DamageTotal;
                if (window.ConfirmationTotal < TargetArmourClass) {
                    target->SetHitPoints(SaturatingSub(target->HitPoints, DamageValue));
                    Notify(map, name + ": -" + std::to_string(DamageValue), *target);
                    owner->LungeAt(kind, target);
                } else {
                    owner->FireTriggerScripts(14);
                    if (AllowCriticalKills && window.KillTotal >= TargetArmourClass) {
                        // The kill sets the hit points outright to minus the Constitution score,
                        // whatever they were: Constitution 14 gives -14.
                        target->SetHitPoints(SaturatingSub(0, target->Constitution));
                        Notify(map, name + ": Nat20, 20, Kill", *target);
                        // A confirmed critical with a damage total of 0 enters neither branch: no
                        // hit points change, no notification and no lunge.
                        owner->LungeAt(kind, target);
                    } else if (window.DamageTotal != 0) {
                        // A confirmed critical that does not kill deals the
                        // rolled damage times the critical multiplier.
                        const std::int32_t dealt = SaturatingSub(
                            0, -static_cast<std::int64_t>(window.DamageTotal) * std::max(1, CriticalMultiplier));
                        // The product went in negated, so a total of 9 with multiplier 2 gives 0 -
                        // (-18) = 18, clamped to 32 bits. A target with 20 hit points is left with
                        // 2.
                        target->SetHitPoints(SaturatingSub(target->HitPoints, dealt));
                        Notify(map, name + ": -" + std::to_string(dealt), *target);
                        owner->LungeAt(kind, target);
                    }
                }
                // Published after the hit points are set, so that the new value goes out; a miss
                // publishes nothing.
                if (ActionGateway) ActionGateway->PublishThing(target);
            }
        }
    }
    // Called after the block above has released its lock, and after a miss as well as a hit.
    owner->ActOnTurn();
}

void TAttacksObject::ReportRoll() {
    if (!Owner) return;
    TWorld* map = Owner->GetWorld();
    if (map && map->AttackPanel) map->AttackPanel->Close();
    // No hit points are changed on this side; only the result is sent.
    if (ActionGateway) ActionGateway->SendAttackResult(Owner);
}

// ============================================================================
// Powers
// ============================================================================

namespace {

// The script elements of a definition, in the order of TPowerScript.
constexpr std::array<const char*, kPowerScriptCount> kPowerScriptElements = {
    "<on_begin_combat>", "<on_begin_round>", "<on_begin_turn>", "<on_end_round>",
    "<on_end_turn>",     "<before_begin_turn>", "<before_load>", "<on_activate>",
    "<on_load>",         "<on_free>",        "<on_pickup>",     "<on_equip>",
    "<on_deequip>",      "<on_drop>",        "<on_attack>",     "<on_critical>"};

// Only the text is lower-cased, so the word has to be passed in lower case already.
bool Contains(std::string_view text, std::string_view word) {
    return platform::LowerAscii(text).find(word) != std::string::npos;
}

}  // namespace

int PowerScriptOfElement(std::string_view element) {
    // The position in the table is the index SetElement uses for Scripts, so the table must keep
    // the order of that array. An entry left out at the end would be a null pointer here.
    for (std::size_t i = 0; i < kPowerScriptElements.size(); ++i)
        if (platform::SameTextAscii(element, kPowerScriptElements[i])) return static_cast<int>(i);
    return -1;
}

void TPowerObject::SetActivationText(std::string_view text) {
    // The first match wins: a text with both words gives 1.
    Activation = Contains(text, "free") ? 1 : Contains(text, "standard") ? 2 : 0;
}

void TPowerObject::SetRangeText(std::string_view text) {
    if (Contains(text, "long"))
        Range = "400+40/lv";
    else if (Contains(text, "medium"))
        Range = "100+10/lv";
    else if (Contains(text, "short"))
        Range = "25+5/lv";
    else
        Range = std::string(text);
}

void TPowerObject::SetHitChanceText(std::string_view text) { HitChance = Contains(text, "ranged touch") ? 1 : 0; }

void TPowerObject::SetTargetText(std::string_view text) {
    Target = Contains(text, "creature") ? 1 : Contains(text, "location") ? 2 : 0;
}

bool TPowerObject::SetElement(std::string_view element, const std::string& value) {
    const std::string tag = platform::LowerAscii(element);
    if (tag == "<name>")
        Name = value;
    else if (tag == "<activation>")
        SetActivationText(value);
    else if (tag == "<range>")
        SetRangeText(value);
    else if (tag == "<save>")
        Save = value;
    else if (tag == "<duration>")
        Duration = value;
    else if (tag == "<sr>")
        SpellResistance = value;
    else if (int script = PowerScriptOfElement(tag); script >= 0)
        Scripts[script] = value;
    else
        return false;
    return true;
}

// The list keeps ownership; the pointer is valid until its slot is replaced, deleted or cleared.
TBasePowerObject* TPowerList::Get(int index) const {
    return index >= 0 && index < Count() ? Items[static_cast<std::size_t>(index)].get() : nullptr;
}

void TPowerList::Put(int index, std::unique_ptr<TBasePowerObject> power) {
    // When the index is out of range the power passed in is freed on return, because the parameter
    // owns it.
    if (index >= 0 && index < Count()) Items[static_cast<std::size_t>(index)] = std::move(power);
}

void TPowerList::Delete(int index) {
    // Later powers move down by one, so indices kept by callers shift.
    if (index >= 0 && index < Count()) Items.erase(Items.begin() + index);
}

std::int32_t TPowerList::IndexOfName(const std::string& name) const {
    // Only the wanted name is trimmed; a stored name with outer blanks is not found. Empty slots
    // are skipped.
    const std::string wanted = platform::LowerAscii(platform::Trim(name));
    for (int i = 0; i < Count(); ++i) {
        const TBasePowerObject* power = Items[static_cast<std::size_t>(i)].get();
        if (power && platform::LowerAscii(power->Name) == wanted) return i;
    }
    return -1;
}

int TPowerList::Add(std::unique_ptr<TBasePowerObject> power) {
    Items.push_back(std::move(power));
    return Count() - 1;
}

}  // namespace zarvo
