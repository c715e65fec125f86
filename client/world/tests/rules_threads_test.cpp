// Rules objects changed by one thread while another steps the map and reads
// what drawing reads: modifiers with their display things, notifications,
// and the composite model swapped under a creature that blinks.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "client/world/tests/rules_fixture.h"
#include "client/world/world_lock.h"
#include "engine/cgm_file.h"
#include "engine/model_editing.h"
#include "engine/model_records.h"

namespace zarvo::testing {
namespace {

class RulesThreadsTest : public RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        map = NewRulesMap();
        creature = Creature<TPlayer>(map, 10, 10, 12);
    }

    // What a frame's label reads: the modifiers that have display things.
    int ShownModifiers() {
        TWorldLockGuard lock(WorldLock());
        int shown = 0;
        for (const auto& modifier : creature->Modifiers->Items)
            if (modifier && modifier->DisplayThing && !modifier->DisplayThing->Hovered) ++shown;
        return shown;
    }

    TWorld* map = nullptr;
    TPlayer* creature = nullptr;
};

TEST_F(RulesThreadsTest, ModifiersAndNotificationsChangeWhileTheMapSteps) {
    constexpr int kRounds = 300;
    std::thread network([this] {
        for (int i = 0; i < kRounds; ++i) {
            creature->Modifiers->AddModifier("Bless" + std::to_string(i % 5), "text", nullptr, i % 4, 2, 1);
            if (i % 3 == 0) creature->Modifiers->RemoveByName("Bless1");
            if (i % 7 == 0) creature->Modifiers->Clear(i % 2 == 0);
            {
                // Hit points change under the world lock, as every caller in
                // the program changes them.
                TWorldLockGuard lock(WorldLock());
                creature->SetHitPoints(i % 2 ? -1 : 5);
            }
            map->FloatingNotifications->Add("Hit", 0, 0, 0, 0);
            services->Advance(100);
        }
    });
    int frames = 0;
    for (int i = 0; i < kRounds; ++i) {
        map->Step();
        frames += ShownModifiers() >= 0;
    }
    network.join();
    EXPECT_EQ(frames, kRounds);
    // Every display thing in the map still belongs to a modifier.
    TWorldLockGuard lock(WorldLock());
    int displays = 0;
    for (Thing* thing : map->ActiveSlots()) {
        if (auto* display = dynamic_cast<TModifierDisplayObject*>(thing)) {
            ++displays;
            ASSERT_NE(display->Modifier, nullptr);
            EXPECT_EQ(display->Modifier->DisplayThing, display);
        }
    }
    EXPECT_EQ(displays, ShownModifiers());
}

TEST_F(RulesThreadsTest, TheHumanModelIsSwappedWhileTheCreatureIsStepped) {
    for (const char* file : {"Human_Female02.cgm", "Human_Female03.cgm"}) {
        vn3d::TModelPtr model(vn3d::NewModel());
        std::vector<vn3d::TVertexRecord> triangle(3);
        triangle[1].Position = triangle[1].BasePosition = {0.1f, 0, 0};
        triangle[2].Position = triangle[2].BasePosition = {0, 0.1f, 0};
        vn3d::SetElementName(vn3d::NewElement(model.get(), triangle), u"Head");
        ASSERT_TRUE(vn3d::SaveModelFile(models / file, model.get()));
    }
    creature->ImageFlags = kImageHumanModel;
    creature->Gender = "Female";
    creature->BuildHumanModel();
    std::thread loader([this] {
        for (int i = 0; i < 40; ++i) {
            creature->BodyStyle = 2 + i % 2;
            creature->BuildHumanModel();
        }
    });
    for (int i = 0; i < 200; ++i) {
        map->Step();
        // The render thread's use of the model.
        creature->BeginBusy();
        if (vn3d::TModelRecord* model = creature->CurrentModel()) {
            EXPECT_NE(vn3d::FindElementByName(model, u"Head"), nullptr);
        }
        creature->EndBusy();
    }
    loader.join();
    EXPECT_NE(creature->HeadTextureSlot(), nullptr);
}

}  // namespace
}  // namespace zarvo::testing
