// The attacks object in a map: choosing the line by the wielded item,
// preparing attacks, the attack sequence through the roll window, applying
// rolls (miss, hit, critical, kill), the controller's roll and the powers'
// scripts of an attack.
#include <gtest/gtest.h>

#include "client/world/action_gateway.h"
#include "client/world/root.h"
#include "client/world/tests/rules_fixture.h"

namespace zarvo::testing {
namespace {

// Plays attacks of a monster on a player and checks what each step leaves behind. StartAttack
// stores a text and runs the turn, which prepares the first attack and offers it in the roll
// window. Roll hands the dice back, and the attack is applied before the next one is offered or
// the turn ends. Results are read from the target, the gateway's log and ScriptCalls. Tests of
// preparation alone skip the window and call SetAttacksText, GetCurrentAttack and FormatAttack in
// that order.
class AttacksTest : public RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        map = NewRulesMap();
        // Strength 16 and Dexterity 14 give modifiers of 3 and 2. They differ so that a test can
        // tell which ability an attack used.
        attacker = Creature<TMonster>(map, 16, 14);
        attacker->Name = "Orc";
        attacker->Damage = "Longsword 1d8+3, claw 1d4, longbow 1d8";
        target = Creature<TPlayer>(map, 10, 12, 12);
        target->Name = "Hero";
        target->ArmourClass->SetText("+2 Misc");
        target->HitPoints = 20;
        target->MaxHitPoints = 20;
        attacker->AttackTarget = target;
        attacks = dynamic_cast<TAttacksObject*>(attacker->Attacks.get());
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // pointer unchecked.
        ASSERT_NE(attacks, nullptr);
    }

    // Starts an attack the way the turn state machine does.
    void StartAttack(const std::string& text) {
        // The text must be in place before ActOnTurn, which picks a line and prepares its first
        // attack within the call.
        attacks->SetAttacksText(text);
        attacker->ActionState = asActing;
        attacker->ActionId = actAttack;
        attacker->ActOnTurn();
    }

    TWorld* map = nullptr;
    TMonster* attacker = nullptr;
    TPlayer* target = nullptr;
    TAttacksObject* attacks = nullptr;
};

TEST_F(AttacksTest, LivingThingsGetAnAttacksObjectThatKnowsItsOwner) {
    EXPECT_EQ(attacks->Owner, attacker);
    auto* plain = Add<Thing>(map);
    // Code that handles any Thing has to expect a null Attacks.
    EXPECT_EQ(plain->Attacks, nullptr);
}

TEST_F(AttacksTest, TheWieldedItemChoosesItsLine) {
    auto* sword = Add<TBaseItem>(map);
    attacks->SetAttacksText("Longsword +6/+1; 2 claws +4");
    struct Case {
        const char* itemName;
        const char* chosen;
        std::vector<std::string> expanded;
        const char* names;
    };
    // The item's name is matched in any case and comes first. Only when no line names the item
    // does the first all-natural line win, as for "Axe".
    for (const Case& c : std::initializer_list<Case>{
             {"LONGSWORD", "Longsword +6,+1", {"Longsword +6", "+1"}, "Longsword/"},
             {"Axe", "2 claws +4", {"claw +4", "claw +4"}, "claw/claw"},
             // An empty name names no line.
             {"", "2 claws +4", {"claw +4", "claw +4"}, "claw/claw"},
         }) {
        sword->Name = c.itemName;
        attacker->WieldedItem = sword;
        EXPECT_EQ(attacks->GetCurrentAttack(), c.chosen) << c.itemName;
        EXPECT_EQ(attacks->ExpandedList.Strings, c.expanded) << c.itemName;
        EXPECT_EQ(attacks->AttackNames, c.names) << c.itemName;
    }
    // The bonus comes from the stored text, not from the chosen line, so it is 4 whichever item is
    // wielded.
    EXPECT_EQ(attacks->BaseAttackBonus, 4);
}

TEST_F(AttacksTest, PreparingAnAttackTakesAbilitiesDiceCriticalAndArmour) {
    auto* sword = Add<TBaseItem>(map);
    sword->Name = "Longsword";
    sword->CriticalText = "19-20/x2";
    attacker->WieldedItem = sword;
    // Differs from the sword's text, so range and multiplier show which of the two was read.
    attacker->CriticalText = "x3";
    struct Case {
        const char* line;
        int index;
        const char* current;
        const char* dice;
        std::int32_t attackModifier;
        const char* abilityText;
        std::int32_t range;
        std::int32_t multiplier;
    };
    // Ranged attacks take Dexterity, the others Strength. The sword's critical text serves every
    // attack that is not natural, even the longbow, while "ray +4 ranged touch" counts as natural
    // and uses the creature's own. Dice are empty when the damage text has no entry for the name.
    for (const Case& c : std::initializer_list<Case>{
             // A weapon attack takes the weapon's critical text.
             {"Longsword +6/+1", 0, "Longsword +6", "1d8+3", 3, "3 STR", 19, 2},
             // A bare bonus is natural: the creature's own critical text.
             {"Longsword +6/+1", 1, "+1", "", 3, "3 STR", 20, 3},
             {"claw +4", 0, "claw +4", "1d4", 3, "3 STR", 20, 3},
             {"longbow +5 ranged", 0, "longbow +5 ranged", "1d8", 2, "2 DEX", 19, 2},
             {"shocking grasp +3 touch", 0, "shocking grasp +3 touch", "", 3, "3 STR", 19, 2},
             {"ray +4 ranged touch", 0, "ray +4 ranged touch", "", 2, "2 DEX", 20, 3},
         }) {
        attacks->SetAttacksText(c.line);
        attacks->GetCurrentAttack();
        attacks->CurrentAttackNumber = c.index;
        attacks->FormatAttack(c.index);
        EXPECT_EQ(attacks->CurrentAttack, c.current) << c.line;
        EXPECT_EQ(attacks->DamageDice, c.dice) << c.line;
        EXPECT_EQ(attacks->AttackModifier, c.attackModifier) << c.line;
        EXPECT_EQ(attacks->AttackAbilityText, c.abilityText) << c.line;
        EXPECT_EQ(attacks->CriticalRange, c.range) << c.line;
        EXPECT_EQ(attacks->CriticalMultiplier, c.multiplier) << c.line;
        EXPECT_EQ(attacks->StrengthModifier, 3) << c.line;
        // Damage adds Strength in every row, including those where the attack roll uses Dexterity.
        EXPECT_EQ(attacks->DamageValue, 3) << c.line;
        EXPECT_EQ(attacks->DamageAbilityText, "+3 STR") << c.line;
        // Base 10, +2 Misc, +1 for the target's Dexterity 12.
        EXPECT_EQ(attacks->TargetArmourClass, 13) << c.line;
        EXPECT_EQ(attacks->TargetArmourText, "+2 Misc") << c.line;
    }
}

TEST_F(AttacksTest, PreparingNeedsAValidAttackNumberAndReadsNothingThroughAMissingTarget) {
    attacks->SetAttacksText("claw +4");
    attacks->GetCurrentAttack();
    // The line has a single attack, so 5 is out of range and preparing it fills in nothing.
    attacks->CurrentAttackNumber = 5;
    attacks->FormatAttack(5);
    EXPECT_EQ(attacks->CurrentAttack, "");
    EXPECT_EQ(attacks->TargetArmourClass, 0);

    // A missing target does not stop the preparation: the attack is still read, and only the
    // armour fields stay empty.
    attacker->AttackTarget = nullptr;
    attacks->CurrentAttackNumber = 0;
    attacks->FormatAttack(0);
    EXPECT_EQ(attacks->CurrentAttack, "claw +4");
    EXPECT_EQ(attacks->TargetArmourClass, 0);
    EXPECT_EQ(attacks->TargetArmourText, "");
    // A target without an armour list has the base armour class.
    attacker->AttackTarget = Add<Thing>(map);
    attacks->FormatAttack(0);
    EXPECT_EQ(attacks->TargetArmourClass, 10);
}

TEST_F(AttacksTest, PreparingRunsTheAttackScriptsOfPassivePowers) {
    // The second argument decides here whether the script runs: it does for 0 and 5 but not for 2,
    // so Cleave stays silent although the attacker has it.
    AddPower("Power Attack", 0).Scripts[psOnAttack] = "power attack script";
    AddPower("Cleave", 2).Scripts[psOnAttack] = "cleave script";
    AddPower("Rage", 5).Scripts[psOnAttack] = "rage script";
    attacker->Feats->SetJoinedText("power attack, Cleave");
    attacker->ExtraAbilities->SetJoinedText("Rage");
    attacks->SetAttacksText("claw +4");
    attacks->GetCurrentAttack();
    attacks->CurrentAttackNumber = 0;
    attacks->FormatAttack(0);
    std::vector<std::string> texts;
    for (const TScriptCall& call : ScriptCalls) texts.push_back(call.Text);
    // The order counts: the standard script first, then those of the feats, then those of the
    // extra abilities.
    EXPECT_EQ(texts, (std::vector<std::string>{"Standard_OnAttack", "power attack script", "rage script"}));
}

TEST_F(AttacksTest, TotalAttackBonusAddsSizeBaseAndTheChosenAbility) {
    attacker->ArmourClass->SetText("-1 size");
    attacks->SetAttacksText("claw +4");
    attacker->Fae = 18;
    struct Case {
        std::int32_t ability;
        std::int32_t total;
    };
    // Base 4 and size -1 make 3. Ability 1 adds 3 for Strength, 2 adds 2 for Dexterity and 7 adds
    // 4 for Fae 18, giving 6, 5 and 7. The values 0 and 8 add nothing.
    for (auto [ability, total] : {Case{1, 6}, {2, 5}, {7, 7}, {0, 3}, {8, 3}}) {
        attacks->BonusAbility = ability;
        EXPECT_EQ(attacks->TotalAttackBonus(), total) << "ability " << ability;
    }
}

TEST_F(AttacksTest, AFullAttackRunsThroughTheRollWindowUntilTheTurnIsDone) {
    StartAttack("2 claws +4, bite +2");
    // Only one attack is offered at a time; the next appears once this one has been rolled.
    ASSERT_EQ(window->Selected.size(), 1u);
    EXPECT_EQ(window->Selected[0].Index, 0);
    EXPECT_EQ(window->Selected[0].Name, "claw +4");
    EXPECT_EQ(window->Attacker, attacker);
    EXPECT_TRUE(attacker->Selected);

    // The arguments are attack, confirmation, kill and damage. A 20 whose confirmation fails is a
    // plain hit, so the damage stays 5.
    window->Roll(20, 0, 0, 5);
    ASSERT_EQ(window->Selected.size(), 2u);
    EXPECT_EQ(window->Selected[1].Index, 1);
    // A miss moves the sequence on just as a hit does.
    window->Roll(1, 0, 0, 0);
    ASSERT_EQ(window->Selected.size(), 3u);
    EXPECT_EQ(window->Selected[2].Name, "bite +2");
    EXPECT_EQ(attacker->TurnDone, 0);
    // A roll equal to the armour class of 13 hits. The target ends at 20 - 5 - 2 = 13 hit points.
    window->Roll(13, 0, 0, 2);
    EXPECT_EQ(attacker->TurnDone, 1);
    EXPECT_EQ(window->Closes, 1);
    EXPECT_EQ(target->HitPoints, 13);

    std::vector<std::string> shown;
    for (const auto& call : gateway.CallsOf("SendNotification")) shown.push_back(call.Text);
    EXPECT_EQ(shown, (std::vector<std::string>{"claw: -5", "claw: Miss", "bite: -2"}));
    // Each hit lunges at the target and publishes its new state.
    EXPECT_EQ(gateway.CountOf("SendLunge"), 2);
    EXPECT_EQ(gateway.CountOf("PublishThing"), 2);
    // The miss floats a text too, so there are three although only two attacks hit.
    ASSERT_EQ(map->FloatingNotifications->Count(), 3);
    EXPECT_EQ(map->FloatingNotifications->Get(0)->X, target->Position.x);
}

TEST_F(AttacksTest, RollResultsAgainstTheArmourClass) {
    AddPower("Critical Focus", 0).Scripts[psOnCritical] = "critical script";
    attacker->Feats->SetJoinedText("Critical Focus");
    attacker->CriticalText = "x3";
    // The critical text "x3" leaves the range at 20, so an attack of 13 is never a critical,
    // whatever the confirmation. A 20 confirmed with 13 deals 4 x 3 = 12 and leaves 8. A kill also
    // needs kills allowed and a kill roll of at least 13; it sets the hit points to minus the
    // Constitution, -12.
    struct Case {
        std::int32_t attack, confirmation, kill, damage;
        bool allowKills;
        std::int32_t hitPoints;
        const char* notification;
        bool criticalScript;
    };
    // The target has armour class 13, 20 hit points and Constitution 12.
    for (const Case& c : std::initializer_list<Case>{
             {12, 0, 0, 9, false, 20, "claw: Miss", false},
             {13, 0, 0, 6, false, 14, "claw: -6", false},
             {13, 12, 0, 6, false, 14, "claw: -6", false},
             // A confirmed critical deals the damage times the multiplier.
             {20, 13, 0, 4, false, 8, "claw: -12", true},
             {20, 13, 20, 4, false, 8, "claw: -12", true},
             {20, 13, 13, 0, true, -12, "claw: Nat20, 20, Kill", true},
             {20, 13, 12, 4, true, 8, "claw: -12", true},
             {20, 19, 0, 0, false, 20, nullptr, true},
         }) {
        SCOPED_TRACE(::testing::Message() << c.attack << "/" << c.confirmation << "/" << c.kill << "/" << c.damage
                                          << (c.allowKills ? " kills" : ""));
        AllowCriticalKills = c.allowKills ? 1 : 0;
        // The row before left damage and a finished turn behind; without this reset the expected
        // hit points and turn state would not hold.
        target->HitPoints = 20;
        attacker->TurnDone = 0;
        attacker->AttackStarted = 0;
        // The logs and the window's list are emptied as well, because the checks below count the
        // entries of this row alone.
        gateway.Clear();
        ScriptCalls.clear();
        window->Selected.clear();
        StartAttack("claw +4");
        ASSERT_EQ(window->Selected.size(), 1u);
        window->Roll(c.attack, c.confirmation, c.kill, c.damage);
        EXPECT_EQ(target->HitPoints, c.hitPoints);
        auto notes = gateway.CallsOf("SendNotification");
        // A null text expects no notification: a confirmed critical with no damage shows nothing,
        // yet its script runs.
        if (c.notification) {
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_EQ(notes[0].Text, c.notification);
        } else {
            EXPECT_TRUE(notes.empty());
        }
        bool critical = false;
        // Other scripts, such as the standard one, are in the list as well, so the whole list is
        // searched.
        for (const TScriptCall& call : ScriptCalls) critical |= call.Text == "critical script";
        EXPECT_EQ(critical, c.criticalScript);
        // A hit publishes the target even when the damage is 0.
        EXPECT_EQ(gateway.CountOf("PublishThing"), c.attack >= 13 ? 1 : 0);
        // The sequence goes on: this was the only attack.
        EXPECT_EQ(attacker->TurnDone, 1);
    }
    AllowCriticalKills = 0;
}

TEST_F(AttacksTest, HitsOnTheDyingEdgeAddTheRightConditions) {
    target->HitPoints = 3;
    StartAttack("claw +4");
    window->Roll(15, 0, 0, 8);
    // 3 - 8 = -5 is below zero but above the -12 of a kill, so the target is dying. Both the
    // condition and the modifier of that name must be set.
    EXPECT_EQ(target->HitPoints, -5);
    EXPECT_EQ(target->Conditions[condDying], 1);
    EXPECT_GE(target->Modifiers->IndexOfName("Dying"), 0);
}

TEST_F(AttacksTest, AControlledCreatureSendsItsAttackToItsController) {
    attacker->ControllerName = "Alice";
    // Differs in case from the controller's name on purpose: the link must still be found, or the
    // attack would go to the local window.
    gateway.LinkNames = {"alice"};
    StartAttack("claw +4, bite +2");
    auto requests = gateway.CallsOf("SendAttackRequest");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Subject, attacker);
    EXPECT_EQ(requests[0].Text, "Alice");
    // The local window is not used for it.
    EXPECT_TRUE(window->Selected.empty());
    // No callback may be left waiting in the window, since the roll is made elsewhere.
    EXPECT_FALSE(static_cast<bool>(window->RollDone));
    EXPECT_EQ(attacks->CurrentAttack, "claw +4");
}

TEST_F(AttacksTest, ReportingARollClosesTheWindowAndSendsTheResult) {
    StartAttack("claw +4");
    // Called without a roll, so the single close and the single result both come from ReportRoll
    // itself.
    attacks->ReportRoll();
    EXPECT_EQ(window->Closes, 1);
    auto results = gateway.CallsOf("SendAttackResult");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].Subject, attacker);
}

TEST_F(AttacksTest, ARollAfterTheAttackerWasFreedDoesNothing) {
    StartAttack("claw +4");
    // Makes sure a callback is really waiting; otherwise the roll below would prove nothing.
    ASSERT_TRUE(static_cast<bool>(window->RollDone));
    // From here on neither attacker nor attacks may be used. Freeing the creature must also clear
    // the window's pointer to it.
    map->FreeThing(attacker);
    EXPECT_EQ(window->Attacker, nullptr);
    window->Roll(20, 0, 0, 5);
    EXPECT_EQ(target->HitPoints, 20);
    EXPECT_EQ(gateway.CountOf("SendNotification"), 0);
}

TEST_F(AttacksTest, HugeDamageAndHitPointsDoNotOverflow) {
    // Subtracting the damage from this value goes below the 32-bit range, so the result must stop
    // at the minimum instead of wrapping to a positive number.
    target->HitPoints = -2147483647;
    StartAttack("claw +4");
    window->Roll(20, 0, 0, 2147483647);
    EXPECT_EQ(target->HitPoints, std::numeric_limits<std::int32_t>::min());
    // A kill negates the Constitution, and the negative of the smallest 32-bit value does not fit,
    // so the maximum is expected.
    target->Constitution = std::numeric_limits<std::int32_t>::min();
    AllowCriticalKills = 1;
    // The first attack ended the turn; both fields go back to 0 so that a new sequence can start.
    attacker->TurnDone = 0;
    attacker->AttackStarted = 0;
    StartAttack("claw +4");
    window->Roll(20, 20, 20, 0);
    EXPECT_EQ(target->HitPoints, std::numeric_limits<std::int32_t>::max());
    AllowCriticalKills = 0;
}

}  // namespace
}  // namespace zarvo::testing
