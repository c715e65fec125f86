// The menus, the portrait list and the message windows drawn, stepped and
// laid out on one thread (as the render and motion threads do, here without
// a GL context, so the GL calls do nothing) while another thread fills the
// portrait list, clicks and keys the context menu and its verb submenu, and
// shows and answers the message windows (as the network and message
// threads do).
#include <gtest/gtest.h>

#include <atomic>

#include "client/field/tests/menus_fixture.h"
#include "client/world/interactive_items.h"
#include "client/world/world_lock.h"
#include "platform/event.h"
#include "platform/testing/test_threads.h"

namespace zarvo::testing {
namespace {

class MenusThreadsTest : public MenusTest {};

TEST_F(MenusThreadsTest, PanelsAreDrawnWhileTheyAreFilledClickedAndKeyed) {
    TWorld* map = NewMenuMap(true);
    auto* menu = dynamic_cast<TFieldContextMenu*>(map->ContextMenu);
    TMainList* list = PortraitListOf(map);
    auto* query = dynamic_cast<TQueryWindow*>(map->QueryWindow);
    ASSERT_TRUE(menu && list && query);
    std::vector<Thing*> creatures;
    for (int i = 0; i < 16; ++i) {
        auto* creature = Creature(map, i, 0);
        creature->InitiativeTotal = i % 5;
        creatures.push_back(creature);
    }
    auto* chest = Add<TChest>(map);
    {
        // The pointer rests on "Activate" and the down scroll button.
        TWorldLockGuard lock(WorldLock());
        menu->SetVisible(1);
        menu->ActivateItem->Hovered = 1;
        list->DownButton->Hovered = 1;
    }

    std::atomic<bool> stop{false};
    platform::Event drawn(platform::EventReset::Manual, false);
    platform::testing::TTestThreads threads([&] { stop = true; });
    threads.Start([&] {
        int frames = 0;
        while (!stop.load()) {
            map->Render();
            map->Step();
            {
                TWorldLockGuard lock(WorldLock());
                for (Thing* thing : map->ActiveSlots())
                    if (thing) thing->UpdateLayout();
            }
            if (++frames == 3) drawn.Set();
        }
    });
    ASSERT_TRUE(drawn.Wait(10000));

    for (int i = 0; i < 60; ++i) {
        // The host's initiative messages.
        {
            TWorldLockGuard lock(WorldLock());
            list->ClearChildren();
            for (std::size_t c = static_cast<std::size_t>(i % 3); c < creatures.size(); ++c) list->AddThing(creatures[c]);
            list->Rebuild();
        }
        list->UpButton->Click();
        // The player's clicks and keys.
        SelectOnly(map, {i % 2 ? chest : creatures[0]});
        {
            TWorldLockGuard lock(WorldLock());
            menu->SetVisible(1);
        }
        if (TVerbListMenu* verbs = menu->ActivateItem->VerbMenu()) verbs->Rows[0]->Click();
        menu->WireFrameItem->Click();
        menu->KeyPress('c');
        menu->FleeItem->Click();
        // A message and a question, answered.
        {
            TWorldLockGuard lock(WorldLock());
            query->Text.Clear();
            query->Text.Add("Line " + std::to_string(i));
            query->Text.Add("A longer line of the question");
            query->TextChanged();
            query->OkScripts.Add("script");
        }
        query->ShowWindow();
        if (i % 2)
            query->OkButton->Click();
        else
            query->CancelButton->Click();
    }
    stop = true;
    ASSERT_TRUE(threads.Join());
    EXPECT_EQ(query->Visible, 0);
    EXPECT_EQ(list->EntriesInOrder().size(), creatures.size() - 59 % 3);
}

}  // namespace
}  // namespace zarvo::testing
