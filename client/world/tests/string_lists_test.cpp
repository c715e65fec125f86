/*
 * Checks two lists of text items that carry numbers. TZarvoFileStringList keeps unique texts and
 * reads items written name first, such as "Strength 14"; TArmourClass reads items written value
 * first, such as "+2 Misc", and totals them. Both are filled from comma-separated text and give it
 * back in a normalized form. The last tests add an owner, whose dexterity and conditions reach
 * TArmourClass through two global hooks that the fixture installs and clears.
 */
#include "client/world/string_lists.h"

#include <gtest/gtest.h>

#include <string>

namespace zarvo {
namespace {

TEST(TZarvoFileStringList, StoresLineBreaksAsEscapePairs) {
    TZarvoFileStringList list;
    int at = list.Add("first\r\nsecond\r\n");
    ASSERT_EQ(at, 0);
    // Each CR LF becomes two escape characters, so the stored text is as long as the original;
    // GetString turns the pairs back.
    EXPECT_EQ(list.Strings[0], "first\x1b\x1bsecond\x1b\x1b");
    EXPECT_EQ(list.Strings[0].find('\r'), std::string::npos);
    EXPECT_EQ(list.GetString(0), "first\r\nsecond\r\n");
    // A lone CR or LF is not a line break pair and stays as it is.
    list.Add("a\nb\rc");
    EXPECT_EQ(list.GetString(1), "a\nb\rc");
}

TEST(TZarvoFileStringList, AddsEachTextOnceIgnoringCase) {
    TZarvoFileStringList list;
    EXPECT_EQ(list.Add("Sword"), 0);
    EXPECT_EQ(list.Add("Shield"), 1);
    // A text already present is not added again; Add answers the index of the first one, here 0,
    // and the spelling stored first stays.
    EXPECT_EQ(list.Add("SWORD"), 0);
    EXPECT_EQ(list.Add("x\r\ny"), 2);
    EXPECT_EQ(list.Add("X\r\nY"), 2);
    EXPECT_EQ(list.Count(), 3);
}

TEST(TZarvoFileStringList, GetStringOutOfRangeIsEmpty) {
    TZarvoFileStringList list;
    list.Add("only");
    EXPECT_EQ(list.GetString(-1), "");
    EXPECT_EQ(list.GetString(1), "");
    EXPECT_EQ(list.GetString(0), "only");
}

TEST(TZarvoFileStringList, JoinedTextSplitsTrimsAndDeduplicates) {
    struct Case {
        const char* text;
        std::vector<std::string> items;
        const char* joined;
    };
    // Items are trimmed and later duplicates dropped. An empty item at the start or between commas
    // is kept, but nothing follows a trailing comma: "a,,b," gives "a", "" and "b".
    const Case cases[] = {
        {"a, b, A", {"a", "b"}, "a, b"},
        {"", {}, ""},
        {" Power Attack ,Cleave,  power attack", {"Power Attack", "Cleave"}, "Power Attack, Cleave"},
        {",a", {"", "a"}, ", a"},
        {"a,,b,", {"a", "", "b"}, "a, , b"},
        {"single", {"single"}, "single"},
    };
    for (const Case& c : cases) {
        TZarvoFileStringList list;
        // Has to be gone afterwards: SetJoinedText replaces the contents instead of adding to
        // them.
        list.Add("left over");
        list.SetJoinedText(c.text);
        EXPECT_EQ(list.Strings, c.items) << c.text;
        EXPECT_EQ(list.GetJoinedText(), c.joined) << c.text;
    }
}

TEST(TZarvoFileStringList, ValueOfReadsNameValueItems) {
    TZarvoFileStringList list;
    list.Add("Strength 14");
    list.Add("Hide skill 5");
    list.Add("Fly");
    list.Add("Strength 3");
    list.Add("Listen -2");
    // Two different texts share this name, so both are stored, and the first one answers: 14, not
    // 3.
    EXPECT_EQ(list.ValueOf("strength"), 14);
    EXPECT_EQ(list.ValueOf("  HIDE SKILL "), 5);
    EXPECT_EQ(list.ValueOf("listen"), -2);
    EXPECT_EQ(list.ValueOf("fly"), 0);
    EXPECT_EQ(list.ValueOf("missing"), 0);
}

// LastSpacePos counts from 1, and 0 means no space: in "Hide skill 5" the last space is the 11th
// character. The value is the number after it, or the whole item when there is no space, so "12"
// is both name and value; text that is no number counts as 0.
TEST(TZarvoFileStringList, ItemParts) {
    struct Case {
        const char* item;
        const char* name;
        int value;
        int lastSpace;
    };
    for (auto [item, name, value, lastSpace] :
         {Case{"Hide skill 5", "Hide skill", 5, 11}, {"Fly", "Fly", 0, 0}, {"12", "12", 12, 0},
          {" Spot  +3", "Spot", 3, 7}, {"Trailing ", "Trailing", 0, 9}, {"", "", 0, 0}}) {
        EXPECT_EQ(TZarvoFileStringList::NameOfItem(item), name) << item;
        EXPECT_EQ(TZarvoFileStringList::ValueOfItem(item), value) << item;
        EXPECT_EQ(TZarvoFileStringList::LastSpacePos(item), lastSpace) << item;
    }
}

TEST(TArmourClass, SetTextDropsDexterityAndTotalsTheItems) {
    TArmourClass ac;
    ac.SetText("(10 Base, +2 Misc, +1 Dex, -1 size)");
    EXPECT_EQ(ac.Strings, (std::vector<std::string>{"10 Base", "+2 Misc", "-1 size"}));
    // 10 + 2 - 1, with the Dex item left out.
    EXPECT_EQ(ac.ItemsTotal, 11);
    EXPECT_EQ(ac.SizeBonus, -1);
    EXPECT_EQ(ac.Base, 10);
    EXPECT_EQ(ac.GetText(), "10 Base, +2 Misc, -1 size");
    // Without an owner the result is Base plus ItemsTotal, 10 + 11. The "10 Base" item counts
    // within the total, apart from the Base field.
    EXPECT_EQ(ac.GetArmourClass(), 21);
}

TEST(TArmourClass, SameNameReplacesInPlace) {
    TArmourClass ac;
    ac.SetText("+2 Misc, 3 Natural, +4 misc,, ");
    // "+4 misc" takes over the slot of "+2 Misc", so the order stays and the total is 4 + 3. The
    // empty items at the end are dropped.
    EXPECT_EQ(ac.Strings, (std::vector<std::string>{"+4 misc", "3 Natural"}));
    EXPECT_EQ(ac.ItemsTotal, 7);
    EXPECT_EQ(ac.SizeBonus, 0);
    EXPECT_EQ(ac.ValueOf(" MISC "), 4);
    EXPECT_EQ(ac.ValueOf("deflection"), 0);
    // Takes a whole item and compares only its name, so the 9 plays no part.
    EXPECT_EQ(ac.IndexOfName("9 natural"), 1);
    EXPECT_EQ(ac.IndexOfName("1 shield"), -1);
    // A new text replaces the old items and totals.
    ac.SetText("1 shield");
    EXPECT_EQ(ac.GetText(), "1 shield");
    EXPECT_EQ(ac.ItemsTotal, 1);
}

TEST(TArmourClass, ItemParts) {
    EXPECT_EQ(TArmourClass::NameOfItem(" +2 Natural armor "), "Natural armor");
    EXPECT_EQ(TArmourClass::ValueOfItem(" +2 Natural armor "), 2);
    EXPECT_EQ(TArmourClass::NameOfItem("Dex"), "Dex");
    EXPECT_EQ(TArmourClass::ValueOfItem("-3"), -3);
}

// The owner's fields are read through the hooks the Thing unit installs;
// here a stand-in object is handed over as the opaque owner and read back.
struct StandInOwner {
    int dexterity = 10;
    bool conditions[10] = {};
};

// The pointer is cast back to its real type before any field is read; nothing may use the object
// as a real Thing.
const StandInOwner& AsStandIn(const Thing& owner) { return *reinterpret_cast<const StandInOwner*>(&owner); }

class ArmourOwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ArmourOwnerDexterity = [](const Thing& owner) { return AsStandIn(owner).dexterity; };
        ArmourOwnerCondition = [](const Thing& owner, int condition) {
            return AsStandIn(owner).conditions[condition];
        };
    }
    void TearDown() override {
        // The hooks are global, so they are cleared to keep later tests from calling them.
        ArmourOwnerDexterity = nullptr;
        ArmourOwnerCondition = nullptr;
    }
};

TEST_F(ArmourOwnerTest, DexterityCountsUnlessFlatFootedWithoutUncannyDodge) {
    struct Case {
        int dexterity;
        bool flatFooted, uncannyDodge;
        int armourClass;
    };
    // The items give 21 as before. Dexterity 14 adds 2 and dexterity 8 takes 1 away; being
    // flat-footed without uncanny dodge drops the modifier either way, so 8 then yields 21 rather
    // than 20.
    for (auto [dexterity, flatFooted, uncannyDodge, armourClass] :
         {Case{14, false, false, 23}, {14, true, false, 21}, {14, true, true, 23}, {14, false, true, 23},
          {8, false, false, 20}, {8, true, false, 21}}) {
        StandInOwner owner;
        owner.dexterity = dexterity;
        // Conditions 0 and 7 are the indexes TArmourClass asks the hook for.
        owner.conditions[0] = flatFooted;
        owner.conditions[7] = uncannyDodge;
        TArmourClass ac(reinterpret_cast<Thing*>(&owner));
        ac.SetText("(10 Base, +2 Misc, +1 Dex, -1 size)");
        EXPECT_EQ(ac.GetArmourClass(), armourClass)
            << "dex " << dexterity << " flat-footed " << flatFooted << " uncanny " << uncannyDodge;
    }
}

TEST_F(ArmourOwnerTest, NoOwnerOrNoHooksAddsNoDexterity) {
    TArmourClass ac;
    ac.SetText("+2 Misc");
    // The hooks are installed but there is no owner yet: 10 + 2. Dexterity 18 then adds 4, until
    // its hook is removed.
    EXPECT_EQ(ac.GetArmourClass(), 12);
    StandInOwner owner;
    owner.dexterity = 18;
    ac.Owner = reinterpret_cast<Thing*>(&owner);
    EXPECT_EQ(ac.GetArmourClass(), 16);
    ArmourOwnerDexterity = nullptr;
    EXPECT_EQ(ac.GetArmourClass(), 12);
}

}  // namespace
}  // namespace zarvo
