// The helper objects of a map: the map-created hook, the factories, floating
// notifications (sending, cutting, rising, expiring), status lines and named
// scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/world/root.h"
#include "client/world/script_gateway.h"
#include "client/world/tests/rules_fixture.h"

namespace zarvo::testing {
namespace {

// Adds nothing to RulesTest; it only gives these tests a suite name of their own.
class NotificationsTest : public RulesTest {};

// Shared at namespace level because the hook is a plain function and cannot capture anything. A
// test that uses it has to clear it first.
std::vector<std::string> hookCalls;

// Notes the map's name as found and then changes it. An entry with nothing after the colon shows
// that no other hook had named the map yet, and a different name at the end shows that another
// hook ran afterwards.
void EarlierHook(TWorld* map) {
    hookCalls.push_back("earlier:" + map->UnitName);
    map->SetUnitName("earlier");
}

TEST_F(NotificationsTest, EveryMapGetsItsHelperObjectsAfterTheEarlierHook) {
    hookCalls.clear();
    // A unit that chained the hook before this one.
    OnWorldCreated = EarlierHook;
    // The earlier hook has to be in place before this call, which chains whatever hook it finds.
    InitWorldHelperObjects();
    TWorld* map = NewMap();
    EXPECT_EQ(map->UnitName, "uWorldHelperObjects");
    // The default world and the map, each handled by the earlier hook first.
    EXPECT_EQ(hookCalls, (std::vector<std::string>{"earlier:", "earlier:"}));
    for (TWorld* each : {Root->DefaultWorld, map}) {
        ASSERT_NE(dynamic_cast<TFieldStrings*>(each->FieldStrings.get()), nullptr);
        auto* notifications = dynamic_cast<TFloatingNotificationList*>(each->FloatingNotifications.get());
        ASSERT_NE(notifications, nullptr);
        EXPECT_EQ(notifications->Owner, each);
        auto* scripts = dynamic_cast<TScriptList*>(each->ScriptList.get());
        ASSERT_NE(scripts, nullptr);
        EXPECT_EQ(scripts->Owner, each);
    }
}

TEST_F(NotificationsTest, StartingTwiceChainsTheHookOnce) {
    InitWorldHelperObjects();
    InitWorldHelperObjects();
    // Creating a map is the real check: a hook that had been chained to itself would keep calling
    // itself and never return.
    TWorld* map = NewMap();
    EXPECT_NE(map->FieldStrings, nullptr);
}

TEST_F(NotificationsTest, LivingThingsGetTheRulesObjectsAndTheRootItsPowerList) {
    TWorld* map = NewMap();
    auto* creature = Add<TMobile>(map);
    // The creature holds its helpers through base types, so the casts check that the rules' own
    // classes were installed.
    auto* attacks = dynamic_cast<TAttacksObject*>(creature->Attacks.get());
    auto* modifiers = dynamic_cast<TModifierCollection*>(creature->Modifiers.get());
    ASSERT_NE(attacks, nullptr);
    ASSERT_NE(modifiers, nullptr);
    EXPECT_EQ(attacks->Owner, creature);
    EXPECT_EQ(modifiers->Owner, creature);
    EXPECT_EQ(attacks->CurrentAttackNumber, -1);
    EXPECT_EQ(attacks->CriticalRange, 20);
    EXPECT_EQ(attacks->CriticalMultiplier, 1);
    EXPECT_EQ(attacks->BonusAbility, 1);
    EXPECT_NE(dynamic_cast<TPowerList*>(Root->Powers.get()), nullptr);
}

TEST_F(NotificationsTest, GameResultsAreSharedAndReceivedOnesStayLocal) {
    TWorld* map = NewMap();
    TBaseFloatingNotificationList& list = *map->FloatingNotifications;
    struct Case {
        std::int32_t kind;
        bool sent;
    };
    // Only kinds 1 and 2 go out through the gateway. The others, an unknown -1 included, are shown
    // on this map alone.
    for (auto [kind, sent] : {Case{0, false}, {1, true}, {2, true}, {3, false}, {-1, false}}) {
        gateway.Clear();
        list.Add("Hit", kind, 1.5f, 2.5f, 3.5f);
        auto calls = gateway.CallsOf("SendNotification");
        ASSERT_EQ(calls.size(), sent ? 1u : 0u) << "kind " << kind;
        if (sent) {
            EXPECT_EQ(calls[0].Map, map);
            EXPECT_EQ(calls[0].Text, "Hit");
        }
    }
    // All five are in the local list, whether sent or not.
    ASSERT_EQ(list.Count(), 5);
    TFloatingNotification* first = list.Get(0);
    EXPECT_EQ(first->X, 1.5f);
    EXPECT_EQ(first->Y, 2.5f);
    EXPECT_EQ(first->Z, 3.5f);
    EXPECT_EQ(first->CreationTime, 100000u);
    EXPECT_EQ(list.Get(5), nullptr);
}

TEST_F(NotificationsTest, TextsAreCutTo255Characters) {
    TWorld* map = NewMap();
    // Kind 2 is one that is sent, so a single call shows the cut in both the stored and the sent
    // text.
    map->FloatingNotifications->Add(std::string(300, 'n'), 2, 0, 0, 0);
    EXPECT_EQ(map->FloatingNotifications->Get(0)->Text.size(), 255u);
    ASSERT_EQ(gateway.CountOf("SendNotification"), 1);
    EXPECT_EQ(gateway.CallsOf("SendNotification")[0].Text.size(), 255u);
}

TEST_F(NotificationsTest, NotificationsRiseForFiveSecondsThenVanish) {
    TWorld* map = NewMap();
    map->FloatingNotifications->Add("old", 0, 0, 1.0f, 0);
    services->Advance(1000);
    map->FloatingNotifications->Add("new", 0, 0, 1.0f, 0);
    // The old notification is now exactly 5000 old and is still kept; the new one is 4000 old.
    services->Advance(4000);
    map->Step();
    ASSERT_EQ(map->FloatingNotifications->Count(), 2);
    EXPECT_FLOAT_EQ(map->FloatingNotifications->Get(0)->Y, 1.0015f);
    // One more unit makes the first 5001 old and removes it. The second has risen in both steps, 2
    // * 0.0015, although 4000 passed before one and 1 before the other: the rise goes by steps,
    // not by time.
    services->Advance(1);
    map->Step();
    ASSERT_EQ(map->FloatingNotifications->Count(), 1);
    EXPECT_EQ(map->FloatingNotifications->Get(0)->Text, "new");
    EXPECT_FLOAT_EQ(map->FloatingNotifications->Get(0)->Y, 1.003f);
}

TEST_F(NotificationsTest, ListOperationsKeepToTheirRange) {
    TWorld* map = NewMap();
    TBaseFloatingNotificationList& list = *map->FloatingNotifications;
    list.Add("a", 0, 0, 0, 0);
    list.Add("b", 0, 0, 0, 0);
    auto replacement = std::make_unique<TFloatingNotification>();
    replacement->Text = "c";
    list.Put(1, std::move(replacement));
    // Index 2 is one past the end. Put ignores it instead of appending.
    list.Put(2, std::make_unique<TFloatingNotification>());
    EXPECT_EQ(list.Get(1)->Text, "c");
    list.Delete(7);
    // Deleting moves the later entries down, so "c" goes from index 1 to 0.
    list.Delete(0);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0)->Text, "c");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(NotificationsTest, StatusLinesKeepTheNewestFiveAndShowAgain) {
    TWorld* map = NewMap();
    auto& lines = dynamic_cast<TFieldStrings&>(*map->FieldStrings);
    for (int i = 1; i <= 6; ++i) {
        // An index other than 0 makes it visible that Add sets it back to 0.
        lines.SetIndex(40);
        // Add returns the place of the new line. It stays at 4 from the fifth line on, because the
        // sixth pushes out the oldest.
        EXPECT_EQ(lines.Add("line " + std::to_string(i)), std::min(i - 1, 4));
        EXPECT_EQ(lines.GetIndex(), 0);
    }
    EXPECT_EQ(lines.Strings, (std::vector<std::string>{"line 2", "line 3", "line 4", "line 5", "line 6"}));
    // Held lines stay held.
    lines.SetIndex(-1);
    lines.Add("line 7");
    EXPECT_EQ(lines.GetIndex(), -1);
    // -1 marks the lines as held: neither Add nor SetIndexIfSet changes it, only SetIndex does.
    lines.SetIndexIfSet(12);
    EXPECT_EQ(lines.GetIndex(), -1);
    lines.SetIndex(3);
    lines.SetIndexIfSet(12);
    EXPECT_EQ(lines.GetIndex(), 12);
    EXPECT_EQ(lines.Count(), 5);
}

TEST_F(NotificationsTest, NamedScriptsRunThroughTheScriptGateway) {
    TWorld* map = NewMap();
    auto& scripts = dynamic_cast<TScriptList&>(*map->ScriptList);
    EXPECT_EQ(scripts.AddScript("OpenGate", "line one\r\nline two"), 0);
    // The line break at the end closes the line and does not add an empty one.
    scripts.AddScript("CloseGate", "shut\n");
    EXPECT_EQ(scripts.IndexOfName("opengate"), 0);
    EXPECT_EQ(scripts.IndexOfName("CLOSEGATE"), 1);
    EXPECT_EQ(scripts.IndexOfName("Other"), -1);
    EXPECT_EQ(scripts.Get(1)->Strings, std::vector<std::string>{"shut"});

    EXPECT_TRUE(scripts.Run("OPENGATE"));
    ASSERT_EQ(ScriptCalls.size(), 1u);
    EXPECT_EQ(ScriptCalls[0].Proc, 3);
    EXPECT_EQ(ScriptCalls[0].Object, map);
    // The lines are joined again with a break after each, so the text ends in one that the source
    // did not have.
    EXPECT_EQ(ScriptCalls[0].Text, "line one\r\nline two\r\n");
    EXPECT_FALSE(scripts.Run("Other"));
    EXPECT_EQ(ScriptCalls.size(), 1u);
    // With no script engine installed a run does nothing and still answers.
    ScriptGateway->ScriptProc3 = nullptr;
    // The answer tells whether the name was found, not whether anything ran.
    EXPECT_TRUE(scripts.Run("CloseGate"));
    EXPECT_EQ(ScriptCalls.size(), 1u);
}

}  // namespace
}  // namespace zarvo::testing
