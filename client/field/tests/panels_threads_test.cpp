// The panels drawn, stepped and laid out on one thread (as the render and
// motion threads do, here without a GL context, so the GL calls do
// nothing) while another thread clicks, types and opens lists and the
// attack roll window (as the message and network threads do).
#include <gtest/gtest.h>

#include <atomic>

#include "client/field/tests/panels_fixture.h"
#include "client/world/world_lock.h"
#include "platform/event.h"
#include "platform/testing/test_threads.h"

namespace zarvo::testing {
namespace {

class PanelsThreadsTest : public PanelsTest {};

TEST_F(PanelsThreadsTest, PanelsAreDrawnWhileTheyAreClickedAndTyped) {
    TWorld* map = NewPanelMap();
    TControlPanel* bar = ControlPanelOf(map);
    auto* window = dynamic_cast<TAttackRollWindow2*>(map->AttackPanel);
    ASSERT_TRUE(bar && window);
    AddPower("Power Attack", kPowerCategoryFeat, 2);
    auto* attacker = Creature(map, 0, 0);
    attacker->Feats->SetJoinedText("Power Attack");
    attacker->Attacks->SetAttacksText("Claw +4");
    auto* target = Creature(map, 1, 0);
    attacker->AttackTarget = target;
    PickCell(map, 3, 3, 0.05f);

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

    for (int i = 0; i < 100; ++i) {
        SelectOnly(map, {attacker});
        bar->KeyPress('m');
        bar->KeyPress('d');
        bar->ApplyMode(nullptr);
        bar->AbilityButton->Click();
        bar->FeatsList->Rows[0]->Click();
        bar->KeyPress('x');
        bar->KeyPress(27);
        window->RollDone = nullptr;
        window->SetAttacker(attacker);
        window->SelectAttack(0, "");
        window->RollEdit->Click();
        map->KeyFocusPanel->KeyPress('1');
        map->KeyFocusPanel->KeyPress('\b');
        window->OkButton->Click();
        window->Close();
    }
    stop = true;
    ASSERT_TRUE(threads.Join());
    EXPECT_EQ(bar->Mode, nullptr);
    EXPECT_EQ(window->Attacker, nullptr);
}

}  // namespace
}  // namespace zarvo::testing
