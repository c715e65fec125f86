// The dispatcher on its own thread while the play field's threads run: the
// render thread draws (without a GL context when there is no display), the
// motion thread steps and moves things along their paths, the animation
// thread animates; meanwhile things arrive, move, walk, change and go, the
// map is reset and a received map replaces the shown one. Nothing may
// crash, deadlock or be used after it was freed, every pause of the field
// is answered, and the field shows the last map received.
#include <gtest/gtest.h>

#include <vector>

#include "client/field/field.h"
#include "client/net/game_messages.h"
#include "client/net/message_types.h"
#include "client/net/tests/dispatcher_fixture.h"
#include "client/net/tests/message_image.h"
#include "client/world/root.h"
#include "client/world/terrain_transfer.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "platform/event.h"
#include "platform/thread.h"

namespace zarvo::testing {
namespace {

// Only a failing test waits this long.
constexpr int kLongWaitMs = 60000;

Bytes ThingRecord(std::int32_t id, float x, float z) {
    return TMessageImage(msgThingRecord, 265)
        .Short(16, id % 3 == 0 ? "TBaseItem" : "TMonster")
        .I32(117, id)
        .F32(121, x)
        .F32(129, z)
        .Short(133, "Thing " + std::to_string(id))
        .F32(238, 1.0f)
        .U8(250, 1)
        .I32(251, 30);
}

Bytes Path(std::int32_t id, std::int32_t length) {
    TMessageImage m(msgMovePath, kMovePathHeadSize + static_cast<std::size_t>(length) * 8, 1);
    m.I32(16, id).I32(20, length).I32(24, length).I32(28, length).I32(32, length);
    for (std::int32_t i = 0; i < length; ++i)
        m.I32(36 + static_cast<std::size_t>(i) * 8, i + 1).I32(40 + static_cast<std::size_t>(i) * 8, i + 1);
    return m;
}

// The messages of a busy game: each round brings things, moves them, sends
// them walking, changes them and takes one away; every tenth round resets
// the map, every 25th makes a new map that the next update end shows.
std::vector<Bytes> BusyGame(int rounds) {
    std::vector<Bytes> messages;
    std::int32_t next = 1000;
    for (int round = 1; round <= rounds; ++round) {
        const std::int32_t first = next;
        for (int i = 0; i < 4; ++i, ++next) messages.push_back(ThingRecord(next, 0.1f * i, 0.1f * round));
        messages.push_back(TMessageImage(msgThingPosition, kThingPositionMessageSize)
                               .I32(16, first)
                               .F32(20, 1.0f)
                               .F32(28, 1.0f));
        messages.push_back(Path(first + 1, 5));
        messages.push_back(TMessageImage(msgHealth, kHealthMessageSize).I32(16, first + 2).F32(20, 0.25f));
        messages.push_back(BuildAddCarriedItemMessage(first + 1, first, 1));
        messages.push_back(BuildNotificationMessage("Hit!", 0.5f, 0.5f, 0.5f));
        messages.push_back(TMessageImage(msgModifier, kModifierMessageSize)
                               .I32(16, first + 1)
                               .I32(20, round)
                               .Text(24, "Haste")
                               .I32(105, 3));
        messages.push_back(BuildCommandMessage(msgThingRemoved, static_cast<std::uint32_t>(first + 2)));
        messages.push_back(TMessageImage(msgEnvironment, kEnvironmentMessageSize).I32(16, round % 24).I32(24, round % 3));
        if (round % 10 == 0) messages.push_back(BuildCommandMessage(msgResetMapState, 0));
        if (round % 25 == 0) {
            messages.push_back(BuildCommandMessage(msgNewWorld, 0));
            messages.push_back(BuildCommandMessage(msgMapUpdateBegin, 0));
            messages.push_back(TMessageImage(msgTerrainCell, kTerrainCellSize).F32(28, 0.2f));
        }
        if (round % 25 == 1 && round > 1) messages.push_back(BuildCommandMessage(msgMapUpdateEnd, 0));
    }
    return messages;
}

class DispatcherThreadsTest : public DispatcherTest {};

TEST_F(DispatcherThreadsTest, MessagesAreAppliedWhileTheFieldDrawsStepsAndAnimates) {
    TField field;
    // Every pause must be answered: one that is not hangs the dispatcher,
    // and the wait for it below fails.
    field.PauseTimeOut = 0x7FFFFFFF;
    context.PlayField = &field;
    field.StartRendering();
    ASSERT_TRUE(field.WaitServingGui(field.FrameDrawnEvent, kLongWaitMs));

    const std::vector<Bytes> messages = BusyGame(81);
    platform::Event done{platform::EventReset::Manual};
    platform::Thread network;
    ASSERT_TRUE(network.Start([&] {
        for (const Bytes& m : messages) dispatcher.DispatchNetMessage(context, &link, m);
        done.Set();
    }));
    // The GUI thread serves what the field's threads ask of it meanwhile.
    ASSERT_TRUE(field.WaitServingGui(done, kLongWaitMs));
    network.Join();
    // A few more frames with the final state.
    ASSERT_TRUE(field.WaitServingGui(field.FrameDrawnEvent, kLongWaitMs));
    field.StopRenderingNow();

    TWorld* last = context.World;
    EXPECT_NE(last, shown);
    EXPECT_EQ(Root->CurrentWorld, last);
    EXPECT_EQ(field.ViewedWorld.load(), last);
    EXPECT_EQ(field.PauseCount, 0);
    // The things of the round after the last reset are there, but the one
    // taken away.
    TWorldLockGuard lock(WorldLock());
    EXPECT_NE(last->FindByNetId(1000 + 4 * 80), nullptr);
    EXPECT_NE(last->FindByNetId(1000 + 4 * 80 + 1), nullptr);
    EXPECT_EQ(last->FindByNetId(1000 + 4 * 80 + 2), nullptr);
}

}  // namespace
}  // namespace zarvo::testing
