// The sheet on the field's own threads: this thread (the GUI thread) opens
// sheets and reads the creature while the render thread hands frames to
// the plug-in, closes the sheet on its answer and writes the edits back.
// Without a display the render thread runs without a GL context.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/field/field.h"
#include "client/field/interface_hooks.h"
#include "client/field/tests/sheet_fixture.h"
#include "client/world/world_lock.h"

namespace zarvo::testing {
namespace {

// Generous: a sanitizer build on a loaded machine is slow, and a test only
// ever waits this long when it fails.
constexpr int kLongWaitMs = 30000;
constexpr int kMaxFrames = 1000;

class SheetThreadsTest : public SheetTest {
protected:
    void TearDown() override {
        field.reset();
        SheetTest::TearDown();
    }

    // Frames go by until the sheet is closed; the creature is read under
    // the world lock between them, as the other threads of the client do.
    // Answers whether the sheet closed.
    bool FramesUntilClosed(Thing* creature) {
        for (int frame = 0; frame < kMaxFrames && SheetOpen; ++frame) {
            {
                TWorldLockGuard lock(WorldLock());
                readNames += creature->Name.empty() ? 0 : 1;
            }
            if (!field->WaitServingGui(field->FrameDrawnEvent, kLongWaitMs)) return false;
        }
        return !SheetOpen;
    }

    std::unique_ptr<TField> field;
    int readNames = 0;
};

TEST_F(SheetThreadsTest, TheRenderThreadRunsTheSheetAndWritesTheEditsBackWhileOthersReadTheCreature) {
    TestSheetPluginBlock* block = LoadPlugin(kTestPlugin);
    ASSERT_NE(block, nullptr);
    block->Results[3] = SHEET_CLOSE_AND_APPLY;
    block->EditOnCall = 3;
    std::snprintf(block->EditName, sizeof block->EditName, "%s", "Aldo Renamed");
    block->EditHitPoints = 9;
    block->EditSpeed = 40;
    block->Results[4] = SHEET_CLOSE;
    TLiveMobile* aldo = NewCreature("Aldo");
    aldo->HitPoints = 20;
    aldo->Speed = 30;
    TLiveMobile* bren = NewCreature("Bren");

    field = std::make_unique<TField>();
    const TFieldRun running(field);
    ASSERT_TRUE(running.WaitForAFrame(kLongWaitMs));

    OpenSheet(aldo);
    ASSERT_TRUE(FramesUntilClosed(aldo));
    EXPECT_GT(readNames, 0);
    ASSERT_EQ(block->Calls, 4);
    EXPECT_EQ((std::vector<int>{block->Seen[0].FirstCall, block->Seen[1].FirstCall, block->Seen[2].FirstCall,
                                block->Seen[3].FirstCall}),
              (std::vector<int>{1, 0, 0, 0}));
    {
        TWorldLockGuard lock(WorldLock());
        EXPECT_EQ(aldo->Name, "Aldo Renamed");
        EXPECT_EQ(aldo->HitPoints, 9);
        EXPECT_EQ(aldo->Speed, 40);
    }

    // The next sheet, opened here once the render thread closed the first.
    OpenSheet(bren);
    ASSERT_TRUE(FramesUntilClosed(bren));
    ASSERT_EQ(block->Calls, 5);
    EXPECT_STREQ(block->Seen[4].Name, "Bren");
    EXPECT_EQ(block->Seen[4].FirstCall, 1);
    TWorldLockGuard lock(WorldLock());
    EXPECT_EQ(bren->Name, "Bren");
}

}  // namespace
}  // namespace zarvo::testing
