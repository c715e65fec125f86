// Attack texts read without a world: the natural test, names, bonuses,
// kinds, damage dice, critical texts, storing and expanding lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/world/attacks.h"

namespace zarvo {
namespace {

// Checks how attack texts are read, with tables of inputs and expected results. The first tests
// call free functions on one part, one line, a damage text or a critical text. The TAttacksObject
// tests store a text with SetAttacksText and then call GetCurrentAttack, which picks a line and
// fills ExpandedList and AttackNames. They set no owner, so the choice rests on which lines are
// natural. The last two tests cover the elements of a power and the lookup of powers by name.
TEST(AttackText, NaturalTestFollowsTheWordRules) {
    struct Case {
        const char* part;
        bool natural;
    };
    // The space after the word matters: "claw +4" is natural, "claw+4" and a lone "claw" are not.
    // A bare bonus and an empty part count as natural too, but "+x" does not, as no digit follows
    // the sign.
    for (auto [part, natural] : std::initializer_list<Case>{
             {"claw +4", true},
             {"2 claws +4", true},
             {"bite -1", true},
             {"Claw +4", true},
             {"tentacles +5", true},
             {"ranged touch +3", true},
             {"+1", true},
             {"", true},
             {"+6/+1", true},
             {"claw+4", false},
             {"claw", false},
             {"Longsword +6", false},
             // A word inside another word only counts at the start.
             {"detail +2", false},
             // The character before the word may be anything at position 2.
             {"2claw +4", true},
             {"+x", false},
         })
        EXPECT_EQ(IsNaturalAttack(part), natural) << part;
}

TEST(AttackText, NamesBonusesAndKindsOfSingleAttacks) {
    struct Case {
        const char* part;
        const char* name;
        std::int32_t bonus;
        std::int32_t kind;
    };
    // Kind is 0 for a plain attack, 1 for ranged, 2 for touch and 3 for both. In "+2 longsword +4"
    // the leading +2 is in neither the name nor the bonus, which is 4. A missing or unreadable
    // number gives bonus 0, as in "slam" and "axe +x".
    for (auto [part, name, bonus, kind] : std::initializer_list<Case>{
             {"claw +4", "claw", 4, 0},
             {"Longsword +6", "Longsword", 6, 0},
             {"+1", "", 1, 0},
             {"bite -1", "bite", -1, 0},
             {"+2 longsword +4", "longsword", 4, 0},
             {"longbow +5 ranged", "longbow", 5, 1},
             {"shocking grasp +3 touch", "shocking grasp", 3, 2},
             {"ray +4 ranged touch", "ray", 4, 3},
             {"slam", "slam", 0, 0},
             {"spear +3 (x3)", "spear", 3, 0},
             {"axe +x", "axe", 0, 0},
             {"", "", 0, 0},
         }) {
        EXPECT_EQ(AttackNameOf(part), name) << part;
        EXPECT_EQ(AttackBonusOf(part), bonus) << part;
        EXPECT_EQ(AttackKindOf(part), kind) << part;
    }
}

// A line is judged part by part between commas, and one weapon makes it false: in "Longsword
// +6,+1" the bare +1 is natural but the sword is not. Empty parts pass, so an empty line and
// trailing commas do no harm.
TEST(AttackText, WholeLinesAreNaturalWhenEveryPartIs) {
    EXPECT_TRUE(IsAllNaturalLine("2 claws +4, bite +2"));
    EXPECT_TRUE(IsAllNaturalLine(""));
    EXPECT_TRUE(IsAllNaturalLine("claw +4,,"));
    EXPECT_FALSE(IsAllNaturalLine("Longsword +6,+1"));
    EXPECT_FALSE(IsAllNaturalLine("claw +4, Longsword +6"));
}

TEST(AttackText, DamageDiceOfAnAttackName) {
    struct Case {
        const char* name;
        const char* damage;
        const char* dice;
    };
    // The name is matched in any case and despite a count or plural, so "claw" finds "2 claws
    // 1d4+2". The dice come back in lower case. An unknown name, an empty name or an entry without
    // dice gives an empty text.
    for (auto [name, damage, dice] : std::initializer_list<Case>{
             {"Longsword", "Longsword 1d8+3, dagger 1d4", "1d8+3"},
             {"dagger", "Longsword 1d8+3, dagger 1d4", "1d4"},
             {"claw", "2 claws 1d4+2, bite 1d6", "1d4+2"},
             {"bite", "2 claws 1d4+2, bite 1d6", "1d6"},
             {"CLAW", "claw 2D6", "2d6"},
             {"axe", "Longsword 1d8+3", ""},
             {"", "Longsword 1d8+3", ""},
             {"sword", "sword of ice", ""},
         })
        EXPECT_EQ(DamageDiceOf(name, damage), dice) << name << " in " << damage;
}

TEST(AttackText, CriticalRangeAndMultiplier) {
    struct Case {
        const char* text;
        std::int32_t range;
        std::int32_t multiplier;
    };
    // Range is the lowest roll that can be a critical. Without a usable one it is 20, and the
    // multiplier never drops below 1, so "0-20/x0" reads as 20 and 1. A multiplier too large for
    // 32 bits stops at 2147483647.
    for (auto [text, range, multiplier] : std::initializer_list<Case>{
             {"18-20/x2", 18, 2},
             {"19-20/x2", 19, 2},
             {"x3", 20, 3},
             {"", 20, 1},
             {"20/x4", 20, 4},
             {"0-20/x0", 20, 1},
             {"-20/x", 20, 1},
             {"17-20/X3", 17, 3},
             {"x99999999999", 20, 2147483647},
         }) {
        EXPECT_EQ(CriticalRangeOf(text), range) << text;
        EXPECT_EQ(CriticalMultiplierOf(text), multiplier) << text;
    }
}

TEST(AttacksObject, StoresLinesWithSlashesAsCommasAndFindsTheBaseAttackBonus) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
        std::int32_t baseAttackBonus;
        const char* joined;
    };
    // Semicolons separate lines, and blank ones are dropped. The slash of "+6/+1" becomes a comma,
    // so later steps split both kinds of list alike. The base attack bonus is 4 for the sword and
    // claw text, not the sword's 6, and a negative bonus leaves it at 0.
    for (const Case& c : std::initializer_list<Case>{
             {"Longsword +6/+1; 2 claws +4", {"Longsword +6,+1", "2 claws +4"}, 4, "Longsword +6,+1; 2 claws +4"},
             {"a/b; c", {"a,b", "c"}, 0, "a,b; c"},
             {" ; ;bite -1;", {"bite -1"}, 0, "bite -1"},
             {"claw +4, bite +2", {"claw +4, bite +2"}, 4, "claw +4, bite +2"},
             {"", {}, 0, ""},
             {"+3", {"+3"}, 3, "+3"},
             {"slam +-3", {"slam +-3"}, 0, "slam +-3"},
         }) {
        TAttacksObject attacks;
        attacks.SetAttacksText(c.text);
        EXPECT_EQ(attacks.Strings, c.lines) << c.text;
        EXPECT_EQ(attacks.BaseAttackBonus, c.baseAttackBonus) << c.text;
        // The joined text keeps the commas, so it can differ from the text that was set, but it
        // stands for the same lines.
        EXPECT_EQ(attacks.GetAttacksText(), c.joined) << c.text;
    }
}

TEST(AttacksObject, ExpandsTheChosenLineIntoSingleAttacks) {
    struct Case {
        const char* text;
        const char* chosen;
        std::vector<std::string> expanded;
        const char* names;
    };
    // A count of two or more repeats the attack and drops the plural s, so "2 claws +4" becomes
    // "claw +4" twice.
    for (const Case& c : std::initializer_list<Case>{
             {"2 claws +4, bite +2", "2 claws +4, bite +2", {"claw +4", "claw +4", "bite +2"}, "claw/claw/bite"},
             // Without a wielded item the first all-natural line is chosen.
             {"Longsword +6/+1; 2 claws +4", "2 claws +4", {"claw +4", "claw +4"}, "claw/claw"},
             // No natural line: line 0.
             {"Longsword +6/+1; Dagger +5", "Longsword +6,+1", {"Longsword +6", "+1"}, "Longsword/"},
             // An empty text is the single attack "+0".
             {"", "+0", {"+0"}, ""},
             {"3 Slams +7", "3 Slams +7", {"Slam +7", "Slam +7", "Slam +7"}, "Slam/Slam/Slam"},
             // A count of one is part of the name; a plural stays.
             {"1 claws +2", "1 claws +2", {"1 claws +2"}, "1 claws"},
             // An empty part (a doubled or trailing comma) is an attack
             // without a name, bonus 0.
             {"claw +4,, bite +1,", "claw +4,, bite +1,", {"claw +4", "", "bite +1", ""}, "claw//bite/"},
             {"Longsword +6/", "Longsword +6,", {"Longsword +6", ""}, "Longsword/"},
         }) {
        TAttacksObject attacks;
        attacks.SetAttacksText(c.text);
        // Must come before the checks below: this call fills the fields they read.
        EXPECT_EQ(attacks.GetCurrentAttack(), c.chosen) << c.text;
        EXPECT_EQ(attacks.ChosenLine, c.chosen) << c.text;
        EXPECT_EQ(attacks.ExpandedList.Strings, c.expanded) << c.text;
        // Each expanded attack has its place between the slashes, even without a name: "Longsword
        // +6" and "+1" give "Longsword/".
        EXPECT_EQ(attacks.AttackNames, c.names) << c.text;
    }
}

TEST(AttacksObject, ExpandingAgainStartsFromAnEmptyList) {
    TAttacksObject attacks;
    attacks.SetAttacksText("2 claws +4");
    attacks.GetCurrentAttack();
    attacks.SetAttacksText("bite +1");
    // If the old entries were kept, the list would hold two claws before the bite.
    attacks.GetCurrentAttack();
    EXPECT_EQ(attacks.ExpandedList.Strings, std::vector<std::string>{"bite +1"});
    EXPECT_EQ(attacks.AttackNames, "bite");
}

TEST(Powers, DefinitionsTakeTheirElements) {
    TPowerObject power;
    // SetElement returns true for an element it knows; the unknown "<colour>" further down returns
    // false.
    EXPECT_TRUE(power.SetElement("<name>", "Power Attack"));
    EXPECT_TRUE(power.SetElement("<activation>", "Free action"));
    EXPECT_EQ(power.Activation, 1);
    // The word is found in any case and inside a longer text.
    power.SetActivationText("a STANDARD action");
    EXPECT_EQ(power.Activation, 2);
    power.SetActivationText("full round");
    // Text without a known word sets 0 rather than keeping the 2 from before.
    EXPECT_EQ(power.Activation, 0);
    struct Range {
        const char* text;
        const char* stored;
    };
    // Long, medium and short are replaced by a formula, even with more text after the word. Other
    // texts, such as "Touch", are stored as they are.
    for (auto [text, stored] : std::initializer_list<Range>{
             {"Long", "400+40/lv"}, {"medium (100 ft)", "100+10/lv"}, {"short", "25+5/lv"}, {"Touch", "Touch"}}) {
        power.SetElement("<range>", text);
        EXPECT_EQ(power.Range, stored) << text;
    }
    power.SetHitChanceText("Ranged touch");
    EXPECT_EQ(power.HitChance, 1);
    power.SetHitChanceText("auto");
    EXPECT_EQ(power.HitChance, 0);
    power.SetTargetText("Creature");
    EXPECT_EQ(power.Target, 1);
    power.SetTargetText("location");
    EXPECT_EQ(power.Target, 2);
    power.SetTargetText("self");
    EXPECT_EQ(power.Target, 0);
    // Element names are matched in any case, and the text lands in the slot of that script.
    EXPECT_TRUE(power.SetElement("<ON_ATTACK>", "attack script"));
    EXPECT_EQ(power.Scripts[psOnAttack], "attack script");
    EXPECT_TRUE(power.SetElement("<before_begin_turn>", "early"));
    EXPECT_EQ(power.Scripts[psBeforeBeginTurn], "early");
    EXPECT_FALSE(power.SetElement("<colour>", "red"));
    EXPECT_EQ(PowerScriptOfElement("<on_critical>"), psOnCritical);
    // The result is used as an index into Scripts, so a caller must check for -1 first.
    EXPECT_EQ(PowerScriptOfElement("<unknown>"), -1);
}

TEST(Powers, ListFindsNamesTrimmedInAnyCase) {
    TPowerList powers;
    // Entries 1 and 3 differ only in case, which shows below that the first match wins.
    for (const char* name : {"Cleave", "power attack", "Dodge", "Power Attack"}) {
        auto power = std::make_unique<TPowerObject>();
        power->Name = name;
        powers.Add(std::move(power));
    }
    EXPECT_EQ(powers.IndexOfName("  Power Attack  "), 1);
    EXPECT_EQ(powers.IndexOfName("DODGE"), 2);
    EXPECT_EQ(powers.IndexOfName("Toughness"), -1);
    powers.Delete(1);
    // Deleting entry 1 moves the later ones down, so the second "Power Attack" is now found at 2
    // instead of 3.
    EXPECT_EQ(powers.IndexOfName("power attack"), 2);
    // An index past the end is ignored by Delete and gives null from Get; the three left have
    // indexes 0 to 2.
    powers.Delete(7);
    EXPECT_EQ(powers.Count(), 3);
    EXPECT_EQ(powers.Get(3), nullptr);
    powers.Clear();
    EXPECT_EQ(powers.Count(), 0);
}

}  // namespace
}  // namespace zarvo
