// The attack roll window with fixed dice: the attack roll, the critical
// confirmation, the chance of kill and the damage, the rows it keeps, its
// layout, and the results it hands back (to the host as an attack result,
// or to the attacks object in the host role).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/field/attack_roll_window.h"
#include "client/field/tests/panels_fixture.h"
#include "client/world/root.h"

namespace zarvo::testing {
namespace {

// The modifier captions are expected to begin with these twelve blanks.
const std::string kIndent(12, ' ');

// Builds the expected text of a table row. The character \x01 separates the columns, and one at
// the very start marks the text as a row with columns, not a plain line.
std::string Row(const char* word, int roll, const char* modifier, const char* total) {
    return std::string("\x01") + word + "\x01" + std::to_string(roll) + "\x01" + modifier + "\x01=\x01" + total;
}

// Sets up one attack with easy numbers: Borin adds 2 to his rolls against an armour class of 15,
// and his damage is 1d8+3 plus the same 2.
class AttackRollWindowTest : public PanelsTest {
protected:
    void SetUp() override {
        PanelsTest::SetUp();
        // These two settings are globals that tests change, so they are set here and put back in
        // TearDown.
        AllowCriticalKills = 0;
        MonsterRolls = 1;
        map = NewPanelMap();
        window = dynamic_cast<TAttackRollWindow2*>(map->AttackPanel);
        ASSERT_NE(window, nullptr);
        attacker = Creature(map, 0, 0);
        attacker->Name = "Borin";
        // Strength 14 gives the modifier of +2 that appears in the attack, confirmation, kill and
        // damage totals.
        attacker->Strength = 14;
        attacker->Damage = "Longsword 1d8+3";
        // A die of 19 or 20 threatens a critical with this text.
        attacker->CriticalText = "19-20/x2";
        ASSERT_NE(attacker->Attacks, nullptr);
        attacks = attacker->Attacks.get();
        attacks->SetAttacksText("Longsword +6");
        target = Creature(map, 1, 0);
        target->Dexterity = 10;
        // Dexterity 10 adds nothing, so the class is 10 + 5 = 15, which the last line of SetUp
        // checks before a test relies on it.
        target->ArmourClass->SetText("(+5 Misc)");
        target->MaxHitPoints = 30;
        target->HitPoints = 30;
        attacker->AttackTarget = target;
        ASSERT_EQ(target->ArmourClass->GetArmourClass(), 15);
    }
    void TearDown() override {
        AllowCriticalKills = 0;
        MonsterRolls = 1;
        PanelsTest::TearDown();
    }

    // The next d20 roll, and the next die of the damage dice.
    void NextD20(int die) { services->QueueRandom(die - 1); }
    // The random source counts from 0, so a die of 5 is queued as 4. A value has to be queued
    // before the step that rolls it: the attack die before the window opens, each later die before
    // the Ok that leads to its step.
    void NextDie(int die) { services->QueueRandom(die - 1); }

    // As on a player client: the attacks object holds the attack the host
    // sent and the window reports the result; the roll-done events are
    // counted.
    void OpenAttack() {
        // The attack is chosen and formatted first, because SelectAttack shows the attack text
        // that this leaves in CurrentAttack.
        attacks->GetCurrentAttack();
        attacks->CurrentAttackNumber = 0;
        attacks->FormatAttack(0);
        // Set before the window gets its attacker, so the handler is in place for the first Ok.
        // ReportRoll sends the result, which in turn closes the window.
        window->RollDone = [this](TBasePanelAttack* sender) {
            EXPECT_EQ(sender, window);
            ++rollsDone;
            attacks->ReportRoll();
        };
        window->SetAttacker(attacker);
        window->SelectAttack(0, attacks->CurrentAttack);
    }
    void Ok() { window->OkButton->Click(); }
    // Types into an entry as the player does: a click, backspaces, digits.
    void Type(TEditPanel* edit, const std::string& text) {
        // The click moves the key focus to the entry. Six backspaces are enough to empty the short
        // values used here before the new text is typed.
        edit->Click();
        ASSERT_EQ(map->KeyFocusPanel, edit);
        for (int i = 0; i < 6; ++i) map->KeyFocusPanel->KeyPress('\b');
        for (char c : text) map->KeyFocusPanel->KeyPress(c);
    }

    TWorld* map = nullptr;
    TAttackRollWindow2* window = nullptr;
    TLiveMobile* attacker = nullptr;
    TLiveMobile* target = nullptr;
    TBaseAttacksObject* attacks = nullptr;
    int rollsDone = 0;
};

// ============================================================================
// Rows
// ============================================================================

TEST_F(AttackRollWindowTest, TableRowsHoldFiveColumns) {
    // The modifier and the total get an explicit sign, the roll does not: 15 and 2 become "15",
    // "+2" and "+17 Hit".
    const std::string row = AttackRollRow("Roll", 15, 2, 17, " Hit");
    EXPECT_EQ(row, Row("Roll", 15, "+2", "+17 Hit"));
    EXPECT_EQ(AttackRollColumns(row), (std::vector<std::string>{"Roll", "15", "+2", "=", "+17 Hit"}));
    EXPECT_EQ(AttackRollColumns(AttackRollRow("Kill", 1, -3, -2, " Fail")),
              (std::vector<std::string>{"Kill", "1", "-3", "=", "-2 Fail"}));
    // A text without the leading separator stays in one piece, even though it contains an equals
    // sign.
    EXPECT_EQ(AttackRollColumns("1. Longsword = 1d8+3"), std::vector<std::string>{"1. Longsword = 1d8+3"});
    EXPECT_EQ(AttackRollColumns(""), std::vector<std::string>{""});
}

TEST_F(AttackRollWindowTest, LongTextsKeepTwentyFourCharacters) {
    struct Case {
        std::string text, shown;
    };
    // The limit is 27 characters. A text of 28 is cut to 24 plus three dots, which is 27 again.
    for (const auto& c : {Case{"", ""}, Case{std::string(27, 'a'), std::string(27, 'a')},
                          Case{std::string(28, 'a'), std::string(24, 'a') + "..."},
                          Case{"Greatsword of the northern winds +6", "Greatsword of the northe..."}})
        EXPECT_EQ(ShortenedText(c.text), c.shown) << c.text;
}

// ============================================================================
// The steps
// ============================================================================

TEST_F(AttackRollWindowTest, AHitRollsTheDamageAndTheResultGoesToTheHost) {
    // The window rolls as soon as the attack is selected, so this die is queued before it opens.
    NextD20(15);
    OpenAttack();
    EXPECT_EQ(window->Visible, 1);
    EXPECT_EQ(window->TitleLabel->Text, "Longsword +6");
    EXPECT_EQ(window->LinesShown(), std::vector<std::string>{"1. Longsword = 1d8+3"});
    EXPECT_EQ(window->RollEdit->GetText(), "15");
    EXPECT_EQ(window->RollEdit->Caption, "Attack Roll");
    // The modifier entry shows a plain 2, and its caption writes "2 STR" for the attack but "+2
    // STR" for the damage.
    EXPECT_EQ(window->ModifierEdit->GetText(), "2");
    EXPECT_EQ(window->ModifierEdit->Caption, kIndent + "2 STR");
    EXPECT_EQ(window->TotalEdit->GetText(), "17");
    // Players see no armour class.
    EXPECT_EQ(window->ArmourClassLabel->Text, "");

    // The next Ok settles 17 against 15 as a hit and rolls the damage in the same step. The entry
    // then shows 5 + 3 = 8, and the strength modifier makes the total 10.
    NextDie(5);
    Ok();
    EXPECT_EQ(window->Step, kRollStepDamage);
    EXPECT_EQ(window->AttackTotal, 17);
    EXPECT_EQ(window->LinesShown(),
              (std::vector<std::string>{"1. Longsword = 1d8+3", Row("Roll", 15, "+2", "+17 Hit")}));
    EXPECT_EQ(window->RollEdit->Caption, "Damage: 1d8+3");
    EXPECT_EQ(window->RollEdit->GetText(), "8");
    EXPECT_EQ(window->ModifierEdit->GetText(), "2");
    EXPECT_EQ(window->ModifierEdit->Caption, kIndent + "+2 STR");
    EXPECT_EQ(window->TotalEdit->GetText(), "10");
    EXPECT_EQ(map->KeyFocusPanel, window->RollEdit);
    // A hit alone does not finish the attack; the event waits for the damage.
    EXPECT_EQ(rollsDone, 0);

    Ok();
    EXPECT_EQ(rollsDone, 1);
    // The totals stay readable after the window has closed and let go of its attacker.
    EXPECT_EQ(window->DamageTotal, 10);
    EXPECT_EQ(window->ConfirmationTotal, 0);
    auto sent = gateway.CallsOf("SendAttackResult");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Subject, attacker);
    // The result sender closes the window.
    EXPECT_EQ(window->Visible, 0);
    EXPECT_EQ(window->Attacker, nullptr);
    EXPECT_EQ(map->KeyFocusPanel, nullptr);
}

TEST_F(AttackRollWindowTest, AMissEndsTheAttackAtOnceWithoutARow) {
    // 2 + 2 = 4 misses 15. The event fires on the first Ok, and the window keeps only its heading
    // line.
    NextD20(2);
    OpenAttack();
    Ok();
    EXPECT_EQ(rollsDone, 1);
    EXPECT_EQ(window->AttackTotal, 4);
    EXPECT_EQ(window->LinesShown().size(), 1u);
    EXPECT_EQ(gateway.CountOf("SendAttackResult"), 1);
}

TEST_F(AttackRollWindowTest, TheLowestThreatIsACriticalEvenBelowTheArmourClass) {
    // Raises the class to 10 + 15 = 25. The total of 19 + 2 = 21 would miss, but a die of 19 lies
    // in the threat range and leads to the confirmation roll.
    target->ArmourClass->SetText("(+15 Misc)");
    NextD20(19);
    OpenAttack();
    ASSERT_EQ(attacks->TargetArmourClass, 25);
    // This die is for the confirmation, which is rolled as soon as the threat is accepted: 10 + 2
    // = 12.
    NextD20(10);
    Ok();
    EXPECT_EQ(rollsDone, 0);
    EXPECT_EQ(window->Step, kRollStepCritical);
    EXPECT_EQ(window->AttackTotal, 21);
    EXPECT_EQ(window->LinesShown().back(), Row("Roll", 19, "+2", "+21 Crit"));
    EXPECT_EQ(window->RollEdit->Caption, "Critical Threat");
    // The rolled die comes with its total.
    EXPECT_EQ(window->RollEdit->GetText(), "10");
    EXPECT_EQ(window->TotalEdit->GetText(), "12");

    // 12 does not confirm against 25: an ordinary hit's damage follows.
    NextDie(1);
    Ok();
    EXPECT_EQ(window->Step, kRollStepDamage);
    EXPECT_EQ(window->ConfirmationTotal, 12);
    EXPECT_EQ(window->LinesShown().back(), Row("Crit", 10, "+2", "+12 Fail"));
}

TEST_F(AttackRollWindowTest, ANaturalTwentyConfirmsIntoTheKillRollOnlyWithCriticalKills) {
    struct Case {
        std::uint8_t criticalKills;
        std::uint8_t step;
        const char* caption;
    };
    // Both cases use the same dice up to the confirmation, so the setting alone decides which step
    // follows. Opening the attack again starts the window over for the second case.
    for (auto c : {Case{0, kRollStepDamage, "Damage: 1d8+3"}, Case{1, kRollStepKill, "Chance of kill"}}) {
        AllowCriticalKills = c.criticalKills;
        NextD20(20);
        OpenAttack();
        NextD20(20);
        Ok();
        ASSERT_EQ(window->Step, kRollStepCritical);
        // The die after the confirmation: the damage die or the kill roll.
        NextD20(7);
        Ok();
        EXPECT_EQ(window->Step, c.step) << int(c.criticalKills);
        // The confirmation total is 20 + 2 = 22.
        EXPECT_EQ(window->ConfirmationTotal, 22);
        EXPECT_EQ(window->LinesShown().back(), Row("Crit", 20, "+2", "+22 Ok"));
        EXPECT_EQ(window->RollEdit->Caption, c.caption);
        EXPECT_EQ(rollsDone, 0);
    }
}

TEST_F(AttackRollWindowTest, ASuccessfulKillEndsTheAttackWithoutDamage) {
    AllowCriticalKills = 1;
    NextD20(20);
    OpenAttack();
    NextD20(20);
    Ok();
    // Rolled when the confirmation is accepted. 18 + 2 = 20 reaches the class of 15, so the kill
    // succeeds.
    NextD20(18);
    Ok();
    ASSERT_EQ(window->Step, kRollStepKill);
    EXPECT_EQ(window->TotalEdit->GetText(), "20");
    Ok();
    EXPECT_EQ(rollsDone, 1);
    EXPECT_EQ(window->KillTotal, 20);
    EXPECT_EQ(window->DamageTotal, 0);
    // The heading, the attack row and the confirmation row. A successful kill adds no row of its
    // own.
    EXPECT_EQ(window->LinesShown().size(), 3u);
}

TEST_F(AttackRollWindowTest, AFailedKillGoesOnToTheDamage) {
    AllowCriticalKills = 1;
    NextD20(20);
    OpenAttack();
    NextD20(20);
    Ok();
    // 1 + 2 = 3 stays below 15, so the kill fails, gets a row and the damage follows.
    NextD20(1);
    Ok();
    // 8 + 3 = 11 goes into the entry, and the strength modifier brings the damage to 13.
    NextDie(8);
    Ok();
    EXPECT_EQ(window->Step, kRollStepDamage);
    EXPECT_EQ(window->KillTotal, 3);
    EXPECT_EQ(window->LinesShown().back(), Row("Kill", 1, "+2", "+3 Fail"));
    EXPECT_EQ(window->RollEdit->GetText(), "11");
    Ok();
    EXPECT_EQ(rollsDone, 1);
    EXPECT_EQ(window->DamageTotal, 13);
}

TEST_F(AttackRollWindowTest, DiceStartEmptyWithoutAutomaticRolling) {
    struct Case {
        std::int32_t monsterRolls;
        std::int32_t controlValue;
    };
    // Automatic rolling needs both a MonsterRolls setting other than 0 and a creature with control
    // value 0. Each case breaks one of the two conditions.
    for (auto c : {Case{0, 0}, Case{1, 1}}) {
        MonsterRolls = c.monsterRolls;
        attacker->ControlValue = c.controlValue;
        OpenAttack();
        EXPECT_EQ(window->RollEdit->GetText(), "") << c.monsterRolls << "/" << c.controlValue;
        // An empty roll counts as 0, so the total shows just the modifier.
        EXPECT_EQ(window->TotalEdit->GetText(), "2");
        // 16 + 2 = 18 hits, which brings up the damage entry, and that one must be empty as well.
        Type(window->RollEdit, "16");
        Ok();
        ASSERT_EQ(window->Step, kRollStepDamage);
        EXPECT_EQ(window->RollEdit->GetText(), "") << c.monsterRolls << "/" << c.controlValue;
    }
}

TEST_F(AttackRollWindowTest, TypedDigitsGoToTheRollEntryAndTheTotalFollows) {
    MonsterRolls = 0;
    OpenAttack();
    // The entry takes two characters, so the third digit is dropped and 18 + 2 = 20 results.
    Type(window->RollEdit, "187");
    EXPECT_EQ(window->RollEdit->GetText(), "18");
    EXPECT_EQ(window->TotalEdit->GetText(), "20");
    Type(window->ModifierEdit, "-3");
    EXPECT_EQ(window->TotalEdit->GetText(), "15");
    // Text that is not a number counts as 0.
    for (const char* text : {"abc", "-3x", "-"}) {
        Type(window->ModifierEdit, text);
        EXPECT_EQ(window->TotalEdit->GetText(), "18") << text;
    }
    // Brings the total to 18 - 3 = 15. This equals the armour class, so it also shows that a tie
    // hits.
    Type(window->ModifierEdit, "-3");
    Ok();
    ASSERT_EQ(window->Step, kRollStepDamage);
    EXPECT_EQ(window->AttackTotal, 15);
    // After Ok the next digits go to the roll entry again.
    ASSERT_EQ(map->KeyFocusPanel, window->RollEdit);
    // The typed damage stands for the whole dice result. The 3 of 1d8+3 is not added again, so the
    // total is 6 + 2 = 8.
    map->KeyFocusPanel->KeyPress('6');
    EXPECT_EQ(window->TotalEdit->GetText(), "8");
    Ok();
    EXPECT_EQ(window->DamageTotal, 8);
}

TEST_F(AttackRollWindowTest, LongAttackNamesAreShortened) {
    // The weapon name has to match in the damage text and the attack text for the heading to show
    // it.
    attacker->Damage = "Greatsword of the northern winds 2d6+3";
    attacks->SetAttacksText("Greatsword of the northern winds +6");
    OpenAttack();
    EXPECT_EQ(window->TitleLabel->Text, "Greatsword of the northe...");
    // The heading is shortened as a whole, so its "1. " uses up three of the 24 characters.
    EXPECT_EQ(window->LinesShown(), std::vector<std::string>{"1. Greatsword of the nor..."});
}

TEST_F(AttackRollWindowTest, ManyRowsPushTheOkButtonDownAndGrowTheBackground) {
    AllowCriticalKills = 1;
    NextD20(20);
    OpenAttack();
    // With only the heading line, the button is at its resting place and the background has no
    // extra height.
    EXPECT_FLOAT_EQ(window->OkButton->Position.y, -0.15f);
    EXPECT_FLOAT_EQ(window->ExtraHeight, 0.0f);
    EXPECT_NEAR(window->RollEdit->Position.y, 0.03f, 1e-6f);
    NextD20(20);
    Ok();
    NextD20(1);
    Ok();
    // Three lines are shown now: the heading, the attack and the confirmation.
    EXPECT_NEAR(window->OkButton->Position.y, -0.22f, 1e-5f);
    EXPECT_NEAR(window->ExtraHeight, 0.12f, 1e-5f);
    // The failed kill, 1 + 2 = 3, adds the fourth line. A line takes 0.06, so the button and the
    // background each change by that much, and the entries have moved down by 3 * 0.06 = 0.18
    // since the start.
    NextDie(1);
    Ok();
    ASSERT_EQ(window->LinesShown().size(), 4u);
    EXPECT_NEAR(window->RollEdit->Position.y, -0.15f, 1e-5f);
    EXPECT_NEAR(window->ModifierEdit->Position.y, -0.15f, 1e-5f);
    EXPECT_NEAR(window->TotalEdit->Position.y, -0.15f, 1e-5f);
    EXPECT_NEAR(window->OkButton->Position.y, -0.28f, 1e-5f);
    EXPECT_NEAR(window->ExtraHeight, 0.18f, 1e-5f);

    // The next attacker starts with the button back in place.
    window->SetAttacker(attacker);
    EXPECT_FLOAT_EQ(window->OkButton->Position.y, -0.15f);
    EXPECT_FLOAT_EQ(window->ExtraHeight, 0.0f);
}

// ============================================================================
// Without an attacker, without an event, and the host role
// ============================================================================

TEST_F(AttackRollWindowTest, OkWithoutAnAttackerDoesNothingAndNothingClosesTheWindow) {
    OpenAttack();
    window->SetAttacker(nullptr);
    EXPECT_EQ(window->Visible, 0);
    EXPECT_EQ(window->Attacker, nullptr);
    // A copy of the lines, kept to show that the click below neither adds nor clears one.
    const auto lines = window->LinesShown();
    Ok();
    EXPECT_EQ(window->LinesShown(), lines);
    EXPECT_EQ(rollsDone, 0);
    EXPECT_EQ(window->AttackTotal, 0);
}

TEST_F(AttackRollWindowTest, WithoutARollDoneEventTheWindowStaysOpenWithItsResults) {
    NextD20(3);
    OpenAttack();
    // Cleared only after the attack is open, because OpenAttack installs its own handler.
    window->RollDone = nullptr;
    Ok();
    EXPECT_EQ(window->AttackTotal, 5);
    // The miss is settled with 3 + 2 = 5, but closing is left to whoever handles the event.
    EXPECT_EQ(window->Visible, 1);
    EXPECT_EQ(window->Attacker, attacker);
    EXPECT_EQ(map->KeyFocusPanel, window->RollEdit);
}

TEST_F(AttackRollWindowTest, AClickOnTheWindowSelectsTheAttackerAlone) {
    // Starts with the target selected, so the click has to deselect it as well as select the
    // attacker.
    SelectOnly(map, {target});
    OpenAttack();
    window->Click();
    EXPECT_EQ(attacker->Selected, 1);
    EXPECT_EQ(target->Selected, 0);
    EXPECT_EQ(map->SelectedCount, 1);
}

TEST_F(AttackRollWindowTest, AFreedAttackerLeavesTheWindowIdle) {
    OpenAttack();
    map->FreeThing(attacker);
    // The window must drop its pointer when the creature goes, as the Ok that follows would
    // otherwise use a freed object. The fixture's own attacker pointer is not used after this
    // either.
    EXPECT_EQ(window->Attacker, nullptr);
    Ok();
    EXPECT_EQ(rollsDone, 0);
}

TEST_F(AttackRollWindowTest, TheHostRollsThroughTheAttacksObjectAndSeesTheArmourClass) {
    // The role is a global, so it is set back to the player's at the end of the test.
    GameMode = kHostRole;
    attacks->GetCurrentAttack();
    // NextAttack moves on from the current number, so -1 makes it start with attack 0. It also
    // opens the window, which is why OpenAttack is not used here.
    attacks->CurrentAttackNumber = -1;
    NextD20(16);
    attacks->NextAttack();
    ASSERT_EQ(window->Attacker, attacker);
    EXPECT_EQ(window->ArmourClassLabel->Text, "AC:15");
    EXPECT_EQ(window->ArmourClassLabel->Caption, attacks->TargetArmourText);
    EXPECT_EQ(window->TotalEdit->GetText(), "18");
    // 4 + 3 + 2 = 9 is the damage taken from the target's 30 hit points.
    NextDie(4);
    Ok();
    ASSERT_EQ(window->Step, kRollStepDamage);
    Ok();
    // The attacks object applied the rolled damage to the target.
    EXPECT_EQ(target->HitPoints, 30 - 9);
    // At least one publication is required; the exact number is left open.
    EXPECT_GE(gateway.CountOf("PublishThing"), 1);
    GameMode = kPlayerRole;
}

}  // namespace
}  // namespace zarvo::testing
