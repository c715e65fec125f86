// The control panel's lists: the powers of a creature by category, the
// activation of a power that targets the creature itself, the combat
// actions, and the unit that gives every map its control panel and lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/field/action_lists.h"
#include "client/field/control_panel.h"
#include "client/field/tests/panels_fixture.h"
#include "client/world/root.h"
#include "client/world/script_gateway.h"

namespace zarvo::testing {
namespace {

// Stands outside the fixture because the script hook is a plain function pointer and cannot
// capture a test object. SetUp and TearDown both clear it, so texts do not carry over between
// tests.
std::vector<std::string> ScriptTexts;

void RecordThingScript(void*, const std::string& text, std::uint8_t) { ScriptTexts.push_back(text); }

// The object a power with a load script gets from the factory, when one is
// installed.
class TRecordingPowerInstance : public TPowerInstance {
public:
    // Records the text instead of running it, so a test can tell load scripts from the activation
    // scripts that reach RecordThingScript.
    void RunScript(const std::string& text) override { Scripts.push_back(text); }
    std::vector<std::string> Scripts;
};

// Gives each test a map with its control panel, the three lists and a small table of powers.
class ActionListsTest : public PanelsTest {
protected:
    void SetUp() override {
        PanelsTest::SetUp();
        ScriptTexts.clear();
        ScriptGateway->ScriptProc1 = &RecordThingScript;
        map = NewPanelMap();
        bar = ControlPanelOf(map);
        ASSERT_NE(bar, nullptr);
        feats = dynamic_cast<TFeatsListPanel*>(bar->FeatsList);
        spells = dynamic_cast<TSpellsListPanel*>(bar->SpellsList);
        actions = dynamic_cast<TCombatActionsListPanel*>(bar->CombatActionsList);
        ASSERT_TRUE(feats && spells && actions);
        // The third argument decides whether a power is listed: in the tests below, powers with 1,
        // 2 and 4 appear, while Cleave with 0 and Haste with 5 do not. Fireball's extra argument
        // sets it apart from Power Attack, as a click on it gives the creature no modifier.
        AddPower("Power Attack", kPowerCategoryFeat, 2);
        AddPower("Cleave", kPowerCategoryFeat, 0);
        AddPower("Darkvision", kPowerCategoryAbility, 1);
        AddPower("Rage", kPowerCategoryAbility, 4);
        AddPower("Fireball", kPowerCategorySpell, 2, 2);
        AddPower("Shield", kPowerCategorySpell, 1);
        AddPower("Haste", kPowerCategorySpell, 5);
    }
    void TearDown() override {
        ScriptTexts.clear();
        PanelsTest::TearDown();
    }

    // Both texts are comma-separated names. They fill two separate lists of the creature, which
    // the panels read together.
    TLiveMobile* CreatureWith(const std::string& featText, const std::string& abilityText = "") {
        auto* creature = Creature(map);
        creature->Feats->SetJoinedText(featText);
        creature->ExtraAbilities->SetJoinedText(abilityText);
        return creature;
    }
    // The row texts up to the last non-empty one.
    static std::vector<std::string> Rows(const TListPanel& list) {
        // The panel also reports its unused rows as empty texts. Only those at the end are
        // dropped, so a gap between filled rows would still show up in a comparison.
        auto texts = list.RowTexts();
        std::vector<std::string> rows(texts.begin(), texts.end());
        while (!rows.empty() && rows.back().empty()) rows.pop_back();
        return rows;
    }

    TWorld* map = nullptr;
    TControlPanel* bar = nullptr;
    TFeatsListPanel* feats = nullptr;
    TSpellsListPanel* spells = nullptr;
    TCombatActionsListPanel* actions = nullptr;
};

// ============================================================================
// The unit
// ============================================================================

TEST_F(ActionListsTest, EveryMapGetsTheBarAndItsThreeListsInOrder) {
    EXPECT_EQ(map->ControlPanel, bar);
    // Looks the bar up by its own index, which shows that the map holds it as a regular thing and
    // not just through the ControlPanel pointer.
    EXPECT_EQ(map->GetThing(map->IndexOfThing(bar)), bar);
    // The bar first, then the feats, spells and combat actions lists.
    EXPECT_LT(map->IndexOfThing(bar), map->IndexOfThing(feats));
    EXPECT_LT(map->IndexOfThing(feats), map->IndexOfThing(spells));
    EXPECT_LT(map->IndexOfThing(spells), map->IndexOfThing(actions));
    EXPECT_EQ(feats->Title->Text, "Feats & Abilities");
    EXPECT_EQ(spells->Title->Text, "Spells");
    // The combat actions list carries the same title as the feats list, so the title does not tell
    // the two apart.
    EXPECT_EQ(actions->Title->Text, "Feats & Abilities");
    for (TListPanel* list : {static_cast<TListPanel*>(feats), static_cast<TListPanel*>(spells),
                             static_cast<TListPanel*>(actions)})
        EXPECT_EQ(list->OnGround, 0);
    // The default world has them too, and every later map its own.
    EXPECT_NE(ControlPanelOf(Root->DefaultWorld), nullptr);
    // A second map must get a bar of its own, not share the first one's.
    TWorld* second = NewPanelMap();
    EXPECT_NE(ControlPanelOf(second), bar);
    EXPECT_NE(ControlPanelOf(second), nullptr);
}

// ============================================================================
// Powers
// ============================================================================

TEST_F(ActionListsTest, EachListShowsTheActivePowersOfItsCategories) {
    // The power's category picks the list, not the text it came from: Shield stands among the
    // abilities yet shows under spells. "Unknown feat" has no entry in the power table and is
    // dropped.
    auto* creature =
        CreatureWith("Power Attack, Cleave, Fireball, Unknown feat", "Darkvision (ex), Rage (Su), Shield, Haste");
    feats->SetThing(creature);
    spells->SetThing(creature);
    // The rows are sorted across both texts. The blank before a cut suffix stays in the row, and
    // "Darkvision " still finds the power added as "Darkvision".
    EXPECT_EQ(Rows(*feats), (std::vector<std::string>{"Darkvision ", "Power Attack", "Rage "}));
    EXPECT_EQ(Rows(*spells), (std::vector<std::string>{"Fireball", "Shield"}));
    EXPECT_EQ(feats->OnGround, 1);
    EXPECT_EQ(spells->OnGround, 1);
}

TEST_F(ActionListsTest, ACreatureWithoutMatchingPowersGivesAnEmptyShownList) {
    // None of the three can be listed: Cleave and Haste have activation values that are left out,
    // and Toughness is not in the power table. The list is shown all the same.
    auto* creature = CreatureWith("Cleave, Toughness", "Haste");
    feats->SetThing(creature);
    EXPECT_EQ(Rows(*feats), std::vector<std::string>{});
    EXPECT_EQ(feats->OnGround, 1);
}

TEST_F(ActionListsTest, PowerSuffixesAreCutOnlyAtTheEnd) {
    struct Case {
        const char* entry;
        const char* name;
    };
    // Each suffix is tried once, with (su) before (ex). "Odd (ex)(su)" loses (su) and then (ex),
    // while "Odd (su)(ex)" loses only (ex), because the turn of (su) has passed. Case does not
    // matter, and text after the suffix protects it.
    for (auto c : {Case{"Darkvision (ex)", "Darkvision "}, Case{"Scent (EX)", "Scent "}, Case{"Rage (Su)", "Rage "},
                   Case{"Blink (sp)", "Blink "}, Case{"Odd (ex)(su)", "Odd "},
                   Case{"Odd (su)(ex)", "Odd (su)"}, Case{"Fly (sp) at will", "Fly (sp) at will"},
                   Case{"(ex)", ""}, Case{"ex)", "ex)"}, Case{"Plain", "Plain"}, Case{"", ""}})
        EXPECT_EQ(TPowersListPanel::StripPowerSuffixes(c.entry), c.name) << c.entry;
}

TEST_F(ActionListsTest, OnlyTheFirstTwentyPowersInSortedOrderAreShown) {
    std::string featText;
    // The names run from "Feat y" down to "Feat a", so the ascending rows can only come from
    // sorting.
    for (int i = 24; i >= 0; --i) {
        const std::string name = "Feat " + std::string(1, static_cast<char>('a' + i));
        AddPower(name, kPowerCategoryFeat, 2);
        featText += (featText.empty() ? "" : ", ") + name;
    }
    auto* many = CreatureWith(featText);
    feats->SetThing(many);
    auto rows = Rows(*feats);
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows.front(), "Feat a");
    EXPECT_EQ(rows.back(), "Feat t");
    // The cut to twenty applies to the rows alone; the list behind them keeps all 25 texts.
    EXPECT_EQ(feats->ItemTexts.Count(), 25);

    // A creature with fewer powers leaves only its own rows.
    auto* few = CreatureWith("Power Attack");
    // Reuses the full list, so the nineteen rows left over from the first creature have to be
    // emptied.
    feats->SetThing(few);
    EXPECT_EQ(Rows(*feats), std::vector<std::string>{"Power Attack"});
}

TEST_F(ActionListsTest, ModifierNamesLoseTheirBlanks) {
    struct Case {
        const char* text;
        const char* name;
    };
    // Blanks go from the start, the middle and the end, and an empty text still gives the
    // underscore.
    for (auto c : {Case{"Power Attack", "_PowerAttack"}, Case{"Darkvision ", "_Darkvision"}, Case{"", "_"},
                   Case{" a b  c ", "_abc"}})
        EXPECT_EQ(TPowersListPanel::MakeModifierName(c.text), c.name) << c.text;
}

TEST_F(ActionListsTest, ASelfTargetPowerGivesItsModifierAndRunsItsScripts) {
    // The cast to a reference throws if the entry is of another type, so the test cannot go on
    // with a wrong object.
    TPowerObject& power = dynamic_cast<TPowerObject&>(*Root->Powers->Get(Root->Powers->IndexOfName("Power Attack")));
    // The two scripts take different ways. The activation script goes through the gateway hook
    // into ScriptTexts, and the load script runs on the instance that the factory returns.
    power.Scripts[psOnActivate] = "Attack - 1";
    power.Scripts[psOnLoad] = "Damage + 2";
    TRecordingPowerInstance instance;
    std::vector<std::pair<TBasePowerObject*, Thing*>> asked;
    // The factory returns the address of a local object, so the test keeps ownership of the
    // instance and can inspect it after the click.
    PowerObjectFactory = [&](TBasePowerObject* p, Thing* c) -> TPowerInstance* {
        asked.push_back({p, c});
        return &instance;
    };
    auto* creature = CreatureWith("Power Attack");
    feats->SetThing(creature);
    feats->Rows[0]->Click();

    ASSERT_NE(creature->Modifiers, nullptr);
    // This is the name MakeModifierName builds from the row text "Power Attack".
    const std::int32_t index = creature->Modifiers->IndexOfName("_PowerAttack");
    ASSERT_GE(index, 0);
    const TBaseModifierObject* modifier = creature->Modifiers->Get(index);
    EXPECT_EQ(modifier->Duration, 1);
    EXPECT_EQ(modifier->Kind, 3);
    EXPECT_EQ(modifier->Text, "");
    EXPECT_EQ(ScriptTexts, std::vector<std::string>{"Attack - 1"});
    // One click asks the factory once, for this power and this creature.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, &power);
    EXPECT_EQ(asked[0].second, creature);
    EXPECT_TRUE(instance.Things.Contains(creature));
    EXPECT_EQ(instance.Scripts, std::vector<std::string>{"Damage + 2"});
    EXPECT_EQ(feats->OnGround, 0);

    // Clicked again while it is active: no second modifier.
    feats->SetThing(creature);
    feats->Rows[0]->Click();
    int count = 0;
    for (int i = 0; i < creature->Modifiers->Count(); ++i)
        count += creature->Modifiers->Get(i)->Name == "_PowerAttack" ? 1 : 0;
    EXPECT_EQ(count, 1);
}

TEST_F(ActionListsTest, OtherPowersAndEmptyRowsOnlyHideTheList) {
    auto* creature = CreatureWith("", "");
    creature->Feats->SetJoinedText("Fireball");
    spells->SetThing(creature);
    ASSERT_EQ(Rows(*spells), std::vector<std::string>{"Fireball"});
    spells->Rows[0]->Click();
    // An index of -1 means that no modifier of that name exists.
    EXPECT_EQ(creature->Modifiers->IndexOfName("_Fireball"), -1);
    EXPECT_EQ(spells->OnGround, 0);

    spells->SetThing(creature);
    // Only row 0 is filled, so row 5 stands for a click on an empty row.
    spells->Rows[5]->Click();
    EXPECT_EQ(spells->OnGround, 0);
    EXPECT_TRUE(ScriptTexts.empty());

    // Without a creature a click changes nothing.
    spells->Rows[0]->Click();
    // Covers the Fireball click, the empty row and the click after the list was closed.
    EXPECT_EQ(creature->Modifiers->Count(), 0);
}

TEST_F(ActionListsTest, ThePowersListHidesWhenItsCreatureIsNoLongerTheSelection) {
    auto* creature = CreatureWith("Power Attack");
    // Has the same feat as the first creature, so the list closes because the creature changed,
    // not because its contents would differ.
    auto* other = CreatureWith("Power Attack");
    SelectOnly(map, {creature});
    bar->AbilityButton->Click();
    EXPECT_EQ(feats->OnGround, 1);
    // Selecting the same creature again must leave the open list alone.
    SelectOnly(map, {creature});
    EXPECT_EQ(feats->OnGround, 1);
    SelectOnly(map, {other});
    EXPECT_EQ(feats->OnGround, 0);
}

// ============================================================================
// Combat actions
// ============================================================================

TEST_F(ActionListsTest, TheCombatActionsAreDelayAndDoubleMove) {
    // A creature without any powers is enough, as these two rows do not come from the power table.
    auto* creature = Creature(map);
    actions->SetThing(creature);
    EXPECT_EQ(Rows(*actions), (std::vector<std::string>{"Delay", "Double Move"}));
    EXPECT_EQ(actions->OnGround, 1);
}

TEST_F(ActionListsTest, DoubleMoveOrdersEverySelectedCreatureAndDelayNothing) {
    auto* first = Creature(map, 1, 1);
    auto* second = Creature(map, 2, 2);
    auto* crate = Add<TBaseItem>(map);
    // The crate stands between the two creatures, so the order has to pass over a thing that
    // cannot act and still reach the second one.
    SelectOnly(map, {first, crate, second});
    actions->SetThing(first);
    // Row 0 is Delay: it closes the list and leaves the action number at 0.
    actions->Rows[0]->Click();
    EXPECT_EQ(first->ActionId, 0);
    EXPECT_EQ(actions->OnGround, 0);

    actions->SetThing(first);
    actions->Rows[1]->Click();
    // The list was opened for the first creature only, yet the order goes to the whole selection.
    for (auto* creature : {first, second}) {
        EXPECT_EQ(creature->ActionState, asDoubleMoveOrRun);
        EXPECT_EQ(creature->ActionId, actDoubleMove);
    }
    EXPECT_EQ(crate->ActionId, 0);
    EXPECT_EQ(actions->OnGround, 0);
}

}  // namespace
}  // namespace zarvo::testing
