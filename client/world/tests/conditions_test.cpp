// The modifier collection: adding, duplicates, condition bytes, display
// things and their lifetime, deleting, clearing, copying, the text, the
// double click on a display thing, and hit points driving the conditions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/world/root.h"
#include "client/world/tests/rules_fixture.h"

namespace zarvo::testing {
namespace {

// Drives a creature's modifier collection and checks each operation from three sides: the list
// itself, the display things on the map and the events the creature records. The set-up puts one
// creature on a new rules map and keeps a plain pointer to its collection, which the helpers then
// work on. Events gather in the creature until a case clears them, so counts include what the
// case's own adds raised. Cases that free the creature must not use the creature or collection
// pointers afterwards.
class ConditionsTest : public RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        map = NewRulesMap();
        creature = Creature<TEventMobile>(map, 10, 10, 12);
        modifiers = dynamic_cast<TModifierCollection*>(creature->Modifiers.get());
        // A fatal failure here makes gtest skip the test body, so the cases use the pointer
        // without checking it again.
        ASSERT_NE(modifiers, nullptr);
    }

    // The defaults give a modifier without a limit that Clear(false) removes, and a second add of
    // the same name answers the first. The text is built from the name, so "Dying" carries "Dying
    // text".
    std::int32_t Add(const std::string& name, std::int32_t duration = -1, std::int32_t kind = 2,
                     std::uint8_t duplicates = 0, Thing* source = nullptr) {
        return modifiers->AddModifier(name, name + " text", source, duration, kind, duplicates);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& m : modifiers->Items) names.push_back(m->Name);
        return names;
    }
    // The comparison binds tighter than +=, so each matching event adds one.
    int EventCount(std::int32_t id) const {
        int n = 0;
        for (auto [event, param] : creature->Events) n += event == id;
        return n;
    }
    // Null means either no display thing or a thing of another type. The index must be valid,
    // since the result of Get is dereferenced unchecked.
    TModifierDisplayObject* DisplayOf(int index) const {
        return dynamic_cast<TModifierDisplayObject*>(modifiers->Get(index)->DisplayThing);
    }

    TWorld* map = nullptr;
    TEventMobile* creature = nullptr;
    TModifierCollection* modifiers = nullptr;
};

// The mixed case of "FLYING" shows that names match without regard to case, and "Flying high" that
// the whole name must match. A leading underscore hides a name, but "_" alone is shown. A
// condition of -1 means that the row checks no byte, not that none is set.
TEST_F(ConditionsTest, NamesSetTheirConditionBytesAndHiddenNamesGetNoDisplayThing) {
    struct Case {
        const char* name;
        int condition;
        bool shown;
    };
    for (auto [name, condition, shown] : std::initializer_list<Case>{
             {"flat-footed", condFlatFooted, false},
             {"FLYING", condFlying, false},
             {"Dying", condDying, false},
             {"_uncannydodge", condUncannyDodge, false},
             {"Dead", -1, false},
             {"staggered", -1, false},
             {"_secret", -1, false},
             {"_", -1, true},
             {"Bless", -1, true},
             {"Flying high", -1, true},
         }) {
        SCOPED_TRACE(name);
        const int before = map->ThingCount();
        std::int32_t index = Add(name);
        TBaseModifierObject* modifier = modifiers->Get(index);
        ASSERT_NE(modifier, nullptr);
        EXPECT_EQ(modifier->DisplayThing != nullptr, shown);
        EXPECT_EQ(map->ThingCount(), before + (shown ? 1 : 0));
        // Guards the array access, as -1 is no valid index.
        if (condition >= 0) {
            EXPECT_EQ(creature->Conditions[condition], 1);
        }
        // Takes the row's modifier away again, so each row starts with an empty collection and the
        // same thing count.
        modifiers->RemoveByName(name);
        if (condition >= 0) {
            EXPECT_EQ(creature->Conditions[condition], 0);
        }
        EXPECT_EQ(map->ThingCount(), before);
    }
    EXPECT_TRUE(TModifierCollection::IsHiddenName("DEAD"));
    EXPECT_FALSE(TModifierCollection::IsHiddenName(""));
}

TEST_F(ConditionsTest, AddingWithoutDuplicatesAnswersTheExistingModifier) {
    std::int32_t first = Add("Dying");
    // Differs in case, text, duration and kind, yet only the name decides: index 0 comes back, the
    // old text stays and no second event is raised.
    std::int32_t again = modifiers->AddModifier("DYING", "other", nullptr, 4, 1, 0);
    EXPECT_EQ(again, first);
    EXPECT_EQ(modifiers->Count(), 1);
    EXPECT_EQ(modifiers->Get(0)->Text, "Dying text");
    EXPECT_EQ(EventCount(evModifierAdded), 1);

    Add("Bless");
    const int things = map->ThingCount();
    // "Bless" sits at index 1 behind "Dying", so the lower-case add answers 1 and makes no display
    // thing.
    EXPECT_EQ(Add("bless"), 1);
    EXPECT_EQ(map->ThingCount(), things);
    // With duplicates set to 1 an equal name is appended, here at index 2, with a display thing of
    // its own.
    EXPECT_EQ(Add("Bless", 2, 2, 1), 2);
    EXPECT_EQ(map->ThingCount(), things + 1);
    // Three events for five adds: "Dying", "Bless" and the permitted second "Bless".
    EXPECT_EQ(EventCount(evModifierAdded), 3);
    // The last of equal names is found.
    EXPECT_EQ(modifiers->IndexOfName("BLESS"), 2);
    EXPECT_EQ(modifiers->IndexOfName("Haste"), -1);
}

TEST_F(ConditionsTest, AddedModifiersKeepTheirFieldsAndTellTheOwner) {
    Thing* caster = Creature<TEventMobile>(map);
    // Calls the collection directly because the helper would make up the text from the name.
    std::int32_t index = modifiers->AddModifier("Bless", "A blessing", caster, 3, 1, 0);
    TBaseModifierObject* modifier = modifiers->Get(index);
    EXPECT_EQ(modifier->Name, "Bless");
    EXPECT_EQ(modifier->Text, "A blessing");
    EXPECT_EQ(modifier->Source, caster);
    EXPECT_EQ(modifier->Duration, 3);
    EXPECT_EQ(modifier->Kind, 1);
    ASSERT_EQ(creature->Events.size(), 1u);
    EXPECT_EQ(creature->Events[0].first, evModifierAdded);
}

TEST_F(ConditionsTest, AddAndDeleteEventsCarryNoSender) {
    Thing* caster = Creature<TEventMobile>(map);
    // Gives the modifier a source on purpose: even then the event's sender must stay null.
    Add("Bless", 3, 2, 0, caster);
    Add("Dying");
    modifiers->Delete(0);
    // After the first delete "Dying" has moved to index 0. It goes by name here, so both ways of
    // deleting are covered.
    modifiers->RemoveByName("dying");
    ASSERT_EQ(creature->Events.size(), 4u);
    for (std::size_t i = 0; i < creature->Events.size(); ++i) {
        SCOPED_TRACE(i);
        // Entries 0 and 1 are the adds, 2 and 3 the deletes, and each carries the parameter 0.
        // Arguments runs parallel to Events, so one index serves both.
        EXPECT_EQ(creature->Events[i], (std::pair{i < 2 ? evModifierAdded : evModifierDeleted, 0}));
        const TEventSender& sender = creature->Arguments[i];
        EXPECT_EQ(sender.Sender, nullptr);
        EXPECT_EQ(sender.Text, nullptr);
        EXPECT_EQ(sender.Handled, nullptr);
        EXPECT_EQ(sender.Other, nullptr);
    }
}

TEST_F(ConditionsTest, ADisplayThingIsALocalPickNameOutsideTheDrawList) {
    Add("Bless");
    TModifierDisplayObject* display = DisplayOf(0);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->Modifier, modifiers->Get(0));
    EXPECT_EQ(display->Creature, creature);
    EXPECT_EQ(display->Name, "Bless");
    EXPECT_EQ(display->LocalOnly, 1);
    EXPECT_EQ(display->OwnerMap, map);
    EXPECT_EQ(modifiers->Get(0)->DisplayIndex, display->MapIndex);
    EXPECT_EQ(map->GetThing(display->MapIndex), display);
    // Called by hand to show that even the placement step does not put the display thing in the
    // draw list.
    display->AfterPlacement();
    EXPECT_FALSE(map->ObjectList.Contains(display));
    EXPECT_EQ(display->CurrentModel(), nullptr);
    // Never announced, not even by a map reset.
    gateway.Clear();
    map->ResetForMapState();
    EXPECT_EQ(display->Removed, 0);
}

TEST_F(ConditionsTest, ACreatureOutsideAMapShowsNoModifiers) {
    TEventMobile* loose = NewThing<TEventMobile>();
    // Owns the creature for the length of the test, since no map is there to free it.
    std::unique_ptr<Thing> owner(loose);
    const int things = map->ThingCount();
    loose->Modifiers->AddModifier("Bless", "", nullptr, -1, 2, 0);
    EXPECT_EQ(loose->Modifiers->Get(0)->DisplayThing, nullptr);
    EXPECT_EQ(map->ThingCount(), things);
}

TEST_F(ConditionsTest, DeletingFreesTheDisplayThingAndRefreshesTheConditions) {
    Add("Flying");
    Add("Bless");
    Add("Haste");
    TModifierDisplayObject* bless = DisplayOf(1);
    // Copied before the delete, because the display thing is freed with its modifier and its
    // pointer must not be read afterwards.
    const std::int32_t blessIndex = bless->MapIndex;
    modifiers->Delete(1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Flying", "Haste"}));
    EXPECT_EQ(map->GetThing(blessIndex), nullptr);
    EXPECT_EQ(EventCount(evModifierDeleted), 1);
    EXPECT_EQ(creature->Conditions[condFlying], 1);
    // "Flying" is at index 0, and with its last holder gone the byte falls back to 0.
    modifiers->Delete(0);
    EXPECT_EQ(creature->Conditions[condFlying], 0);
    // Only "Haste" at index 0 is left, so 5 and -1 are both out of range. They are ignored and the
    // event count stays at 2.
    modifiers->Delete(5);
    modifiers->Delete(-1);
    EXPECT_EQ(EventCount(evModifierDeleted), 2);
}

TEST_F(ConditionsTest, RemovingByNameDeletesEveryMatchLastFirst) {
    Add("Bless");
    Add("Haste");
    // Needs the duplicates flag, otherwise the add would only answer the "Bless" at index 0.
    Add("BLESS", -1, 2, 1);
    Add("bless", -1, 2, 1);
    modifiers->RemoveByName("Bless");
    EXPECT_EQ(Names(), std::vector<std::string>{"Haste"});
    EXPECT_EQ(EventCount(evModifierDeleted), 3);
    std::vector<std::string> shown;
    // Walks the map itself, so a display thing left behind by a deleted modifier would show up
    // here.
    for (Thing* thing : map->ActiveSlots())
        if (auto* display = dynamic_cast<TModifierDisplayObject*>(thing)) shown.push_back(display->Name);
    EXPECT_EQ(shown, std::vector<std::string>{"Haste"});
}

TEST_F(ConditionsTest, ClearingKeepsKindThreeUnlessAllAndRaisesNothing) {
    Add("Flying");
    Add("Lair", -1, 3);
    Add("Bless");
    // Drops the three add events, so that an empty list later means the clear raised none.
    creature->Events.clear();
    modifiers->Clear(false);
    EXPECT_EQ(Names(), std::vector<std::string>{"Lair"});
    EXPECT_TRUE(creature->Events.empty());
    // The condition bytes are not refreshed by a clear.
    EXPECT_EQ(creature->Conditions[condFlying], 1);
    ASSERT_NE(DisplayOf(0), nullptr);
    modifiers->Clear(true);
    EXPECT_EQ(modifiers->Count(), 0);
    EXPECT_TRUE(creature->Events.empty());
}

TEST_F(ConditionsTest, CopyingTakesAllButKindThreeAndShowsTheCopies) {
    auto* other = Creature<TEventMobile>(map);
    other->Modifiers->AddModifier("Haste", "fast", nullptr, 2, 2, 0);
    other->Modifiers->AddModifier("Chain", "", nullptr, -1, 3, 0);
    other->Modifiers->AddModifier("FLYING", "", nullptr, -1, 1, 0);
    Add("Lair", -1, 3);
    Add("Bless");
    creature->Events.clear();
    // The target keeps its own kind 3 "Lair" and loses "Bless". From the source come "Haste" and
    // "FLYING", while "Chain" stays behind as kind 3.
    modifiers->CopyFrom(*other->Modifiers);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Lair", "Haste", "FLYING"}));
    EXPECT_EQ(modifiers->Get(1)->Text, "fast");
    EXPECT_EQ(modifiers->Get(1)->Duration, 2);
    ASSERT_NE(DisplayOf(1), nullptr);
    EXPECT_EQ(DisplayOf(1)->Creature, creature);
    // "FLYING" is a hidden name, so its copy has no display thing, yet its condition byte is set:
    // unlike a clear, a copy refreshes the bytes.
    EXPECT_EQ(DisplayOf(2), nullptr);
    EXPECT_EQ(creature->Conditions[condFlying], 1);
    EXPECT_TRUE(creature->Events.empty());
    // Copying a collection onto itself keeps it.
    modifiers->CopyFrom(*modifiers);
    EXPECT_EQ(modifiers->Count(), 3);
}

TEST_F(ConditionsTest, TextListsNamesAndLimitedDurations) {
    struct Entry {
        const char* name;
        std::int32_t duration;
        std::int32_t kind;
    };
    struct Case {
        std::vector<Entry> entries;
        const char* text;
    };
    // Only -1 leaves the number out; 0 and even -5 are printed in brackets. Kind 3 modifiers are
    // skipped together with their comma, so "Lair" before "Haste" gives just "Haste (0)".
    for (const Case& c : std::initializer_list<Case>{
             {{}, ""},
             {{{"Dying", -1, 2}}, "Dying"},
             {{{"Bless", 3, 2}, {"Dying", -1, 2}}, "Bless (3), Dying"},
             {{{"Lair", -1, 3}, {"Haste", 0, 1}}, "Haste (0)"},
             {{{"Lair", -1, 3}}, ""},
             {{{"Slow", -5, 2}}, "Slow (-5)"},
         }) {
        // Must clear all, or the kind 3 "Lair" would stay for the next row.
        modifiers->Clear(true);
        for (const Entry& e : c.entries) Add(e.name, e.duration, e.kind);
        EXPECT_EQ(modifiers->GetText(), c.text);
    }
}

TEST_F(ConditionsTest, FreeingTheCreatureTakesItsDisplayThingsAlong) {
    Add("Bless");
    Add("Haste");
    Thing* bless = DisplayOf(0);
    Thing* haste = DisplayOf(1);
    // The slots are noted first, because both display things are gone once the creature is freed.
    const int blessIndex = bless->MapIndex;
    const int hasteIndex = haste->MapIndex;
    map->FreeThing(creature);
    EXPECT_EQ(map->GetThing(blessIndex), nullptr);
    EXPECT_EQ(map->GetThing(hasteIndex), nullptr);
    for (Thing* thing : map->ActiveSlots()) EXPECT_EQ(dynamic_cast<TModifierDisplayObject*>(thing), nullptr);
}

TEST_F(ConditionsTest, AMapFreesCreaturesAndDisplayThingsInAnyOrder) {
    // A display thing that comes before its creature in the array, and one
    // after it.
    auto* early = Creature<TEventMobile>(map);
    Add("Bless");
    early->Modifiers->AddModifier("Haste", "", nullptr, -1, 2, 0);
    auto* late = Creature<TEventMobile>(map);
    late->Modifiers->AddModifier("Slow", "", nullptr, -1, 2, 0);
    // Replaces "Bless" with a copy of "Slow", so display things made by a copy take part in the
    // freeing too.
    modifiers->CopyFrom(*late->Modifiers);
    // Freeing a creature takes its display things along and freeing a display thing detaches it
    // from its modifier, so neither order may free a thing twice.
    map->FreeThings();
    EXPECT_EQ(map->ThingCount(), 0);
}

TEST_F(ConditionsTest, ADisplayThingFreedByOthersLeavesTheModifierUnshown) {
    Add("Bless");
    Thing* display = DisplayOf(0);
    map->FreeThing(display);
    EXPECT_EQ(modifiers->Get(0)->DisplayThing, nullptr);
    EXPECT_EQ(modifiers->Get(0)->DisplayIndex, 0);
    // The pointer was reset when the map freed the display thing, so this delete has nothing left
    // to free but the modifier.
    modifiers->Delete(0);
    EXPECT_EQ(modifiers->Count(), 0);
}

TEST_F(ConditionsTest, DoubleClickShowsTheModifierTextInLinesOfAtMostSixty) {
    const std::string shortText = "Blessed: +1 to attack rolls.";
    std::string longText;
    while (longText.size() < 130) longText += "word" + std::to_string(longText.size()) + " ";
    // Exactly 130 characters need at least three lines of 60. Cutting at blanks makes lines
    // shorter, so a fourth is allowed.
    longText.resize(130);
    struct Case {
        std::string text;
        std::size_t minLines;
        std::size_t maxLines;
    };
    // The 61 x's hold no blank, so the cut falls hard at 60 and leaves one character for the
    // second line.
    for (const Case& c : {Case{shortText, 1, 1}, Case{longText, 3, 4}, Case{std::string(61, 'x'), 2, 2}}) {
        // Without this the next "Bless" would answer the existing modifier and the old text would
        // be shown again.
        modifiers->Clear(true);
        modifiers->AddModifier("Bless", c.text, nullptr, -1, 2, 0);
        TModifierDisplayObject* display = DisplayOf(0);
        const int shows = messages->Shows;
        std::uint8_t handled = 0;
        display->HandleEvent(evDoubleClickSelected, 0, &handled);
        EXPECT_EQ(handled, 255);
        ASSERT_EQ(messages->Shows, shows + 1);
        EXPECT_GE(messages->Shown.size(), c.minLines) << c.text;
        EXPECT_LE(messages->Shown.size(), c.maxLines) << c.text;
        std::string joined;
        for (const std::string& line : messages->Shown) {
            EXPECT_LE(line.size(), 60u) << line;
            joined += line;
        }
        // Joining the lines gives the text back unchanged, so a cut drops nothing, not even the
        // blank it falls on.
        EXPECT_EQ(joined, c.text);
    }
    // The text is emptied before the lines go in, and every change is told.
    EXPECT_GE(messages->TextChanges, 4);
}

TEST_F(ConditionsTest, OtherEventsOfADisplayThingShowNothing) {
    Add("Bless");
    std::uint8_t handled = 0;
    DisplayOf(0)->HandleEvent(evDoubleClickHovered, 0, &handled);
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(messages->Shows, 0);
    // Without a message window the click is still taken.
    map->MessageWindow = nullptr;
    DisplayOf(0)->HandleEvent(evDoubleClickSelected, 0, &handled);
    EXPECT_EQ(handled, 255);
}

TEST(CutIntoLines, CutsAfterTheLastBlankOrReturnWithinSixty) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const std::string sixty(60, 'a');
    // Sixty characters stay whole and the 61st starts a new line. Fifty a's, a blank and twenty
    // b's make 71, so the cut comes after the blank at 51. In the last row it comes after the "\r"
    // at 31, and the "\n" opens the next line, as it is no cutting point itself.
    for (const Case& c : std::initializer_list<Case>{
             {"", {}},
             {"short", {"short"}},
             {sixty, {sixty}},
             {sixty + "b", {std::string(60, 'a'), "b"}},
             {std::string(50, 'a') + " " + std::string(20, 'b'), {std::string(50, 'a') + " ", std::string(20, 'b')}},
             {std::string(30, 'a') + "\r\n" + std::string(40, 'b'),
              {std::string(30, 'a') + "\r", "\n" + std::string(40, 'b')}},
         })
        EXPECT_EQ(CutIntoLines(c.text), c.lines) << c.text;
}

TEST_F(ConditionsTest, HitPointsDriveTheDyingAndDeadConditions) {
    auto* hero = Creature<TPlayer>(map, 10, 10, 12);
    struct Step {
        std::int32_t hitPoints;
        std::vector<std::string> modifiers;
        std::uint8_t dying;
        std::uint8_t dead;
    };
    // The steps run in order on one hero, each starting from the state the last one left. At -5
    // "Dying" replaces "Staggered", at -13 "Dead" joins "Dying", and at 3 all are gone and both
    // bytes are back to 0.
    for (const Step& s : std::initializer_list<Step>{
             {0, {"Staggered"}, 0, 0},
             {-5, {"Dying"}, 1, 0},
             {-13, {"Dying", "Dead"}, 1, 1},
             {3, {}, 0, 0},
         }) {
        // The only call that changes anything here: the modifiers checked below are added and
        // removed by setting the hit points.
        hero->SetHitPoints(s.hitPoints);
        std::vector<std::string> names;
        for (const auto& m : hero->Modifiers->Items) names.push_back(m->Name);
        EXPECT_EQ(names, s.modifiers) << s.hitPoints;
        EXPECT_EQ(hero->Conditions[condDying], s.dying) << s.hitPoints;
        EXPECT_EQ(hero->Conditions[condDead], s.dead) << s.hitPoints;
    }
}

}  // namespace
}  // namespace zarvo::testing
