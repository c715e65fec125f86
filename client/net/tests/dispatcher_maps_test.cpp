// The dispatcher's turn, initiative, map, terrain, map-list, time and
// weather steps on a client world; the map reset and the map switch with the
// play field's pause handshake.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "client/field/field.h"
#include "client/field/main_control.h"
#include "client/net/game_messages.h"
#include "client/net/message_types.h"
#include "client/net/tests/dispatcher_fixture.h"
#include "client/net/tests/message_image.h"
#include "client/world/root.h"
#include "client/world/rules_bases.h"
#include "client/world/scene_bases.h"
#include "client/world/terrain_bases.h"
#include "client/world/terrain_transfer.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "platform/event.h"
#include "platform/thread.h"

namespace zarvo::testing {
namespace {

// Only a failing test waits this long.
constexpr int kLongWaitMs = 30000;

// The command builder takes no aux word, so the header is written a second time with the same
// type, the wanted aux and the message's own length. With the default aux of 0 the type and size
// words simply repeat.
Bytes Command(std::int32_t type, std::uint32_t parameter = 0, std::uint32_t aux = 0) {
    Bytes m = BuildCommandMessage(static_cast<std::uint32_t>(type), parameter);
    WriteNetMessageHeader(m, {static_cast<std::uint32_t>(type), aux, static_cast<std::uint32_t>(m.size())});
    return m;
}

// Returns a copy taken under the world lock, so a test can look through the lines without holding
// it. A null map, or one with no FieldStrings, gives an empty list; tests that use back() must
// therefore have dispatched something that writes a line first.
std::vector<std::string> Lines(TWorld* map) {
    TWorldLockGuard lock(WorldLock());
    return map && map->FieldStrings ? map->FieldStrings->Strings : std::vector<std::string>{};
}

// A main window that records the commands it is given.
class TRecordingMainWindow : public QWidget, public TMainControlTarget {
public:
    // Registering in the constructor and clearing in the destructor ties the main window handle to
    // this object's lifetime, so nothing posted after the test ends is sent to a destroyed widget.
    TRecordingMainWindow() { SetMainWindowHandle(this); }
    ~TRecordingMainWindow() override { SetMainWindowHandle(nullptr); }
    std::intptr_t MainControl(std::uintptr_t code, std::intptr_t) override {
        Codes.push_back(code);
        return 0;
    }
    // Each event is offered to DeliverMainControl first, which calls MainControl for the control
    // events it recognises. Whatever it declines goes on to QWidget, so ordinary window events
    // keep working.
    bool event(QEvent* e) override { return DeliverMainControl(e) || QWidget::event(e); }
    std::vector<std::uintptr_t> Codes;
};

// Control codes reach the window as Qt events, so a test has to drain the queue before it looks at
// Codes or the window title. Without this, a check that nothing was posted would pass for the
// wrong reason.
void RunPostedEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Plays the render thread's part of the field's pause handshake on a field
// without a window: answers each pause request, and notes the shown map
// when paused and when released. It reads the map with try_lock: a
// dispatcher that waited for the pause while holding the world lock would
// show as a lock that was held.
class TPauseAnswerer {
public:
    // Both flags are set before the thread starts, so the field already looks like one with a
    // running frame loop when the first pause request is made. WhilePaused has to be assigned
    // before the dispatch that uses it, because Run reads it on the other thread.
    explicit TPauseAnswerer(TField& field) : field_(field) {
        field_.Started = 1;
        field_.FrameLoopEntered = 1;
        thread_.Start([this] { Run(); });
    }
    // ExitNowEvent is part of both waits in Run, so setting it ends the thread whether it is idle
    // or between a pause and its release. The flags are cleared after the join, and the field must
    // outlive this object because the thread uses it by reference.
    ~TPauseAnswerer() {
        field_.ExitNowEvent.Set();
        thread_.Join();
        field_.Started = 0;
        field_.FrameLoopEntered = 0;
    }

    // Paused stays null when the world lock could not be had, so read LockHeldWhilePaused first.
    // Released and Viewed are taken after the resume, and together with Paused they show whether a
    // map switch fell inside the pause.
    struct Seen {
        TWorld* Paused = nullptr;
        TWorld* Released = nullptr;
        TWorld* Viewed = nullptr;
        bool LockHeldWhilePaused = false;
    };
    // Returns a copy under lock_, since the answering thread may append while the test looks.
    std::vector<Seen> Pauses() const {
        std::lock_guard guard(lock_);
        return pauses_;
    }
    // Waits until n pauses were answered and released (the release is
    // noted on this thread after the dispatcher has gone on).
    bool WaitForPauses(std::size_t n) {
        // The auto-reset event can merge two quick releases into one wake-up, so the loop trusts
        // the size of the list and uses the event just to sleep. The timeout applies to each wait
        // rather than to the whole call.
        for (;;) {
            {
                std::lock_guard guard(lock_);
                if (pauses_.size() >= n) return true;
            }
            if (!released_.Wait(kLongWaitMs)) return false;
        }
    }
    // Called while the pause is answered, with the world lock.
    std::function<void()> WhilePaused;

private:
    // Up to 10000 attempts with a yield between them tolerate another thread that holds the lock
    // briefly. A true result means the caller now owns the lock and must unlock it.
    bool TryWorldLock() {
        for (int i = 0; i < 10000; ++i) {
            if (WorldLock().try_lock()) return true;
            std::this_thread::yield();
        }
        return false;
    }

    void Run() {
        for (;;) {
            // WaitForAny answers the position of the event that fired. Position 1 is the pause
            // request; the exit event at 0, or a failed wait, ends the thread.
            if (platform::WaitForAny({field_.ExitNowEvent, field_.PauseRequestEvent}, platform::kInfinite) != 1)
                return;
            Seen seen;
            if (TryWorldLock()) {
                seen.Paused = Root->CurrentWorld;
                if (WhilePaused) WhilePaused();
                WorldLock().unlock();
            } else {
                seen.LockHeldWhilePaused = true;
            }
            // Set after the current world has been read. The dispatcher goes on as soon as it sees
            // this event, so setting it earlier could let the switch happen before Paused is
            // noted.
            field_.PausedEvent.Set();
            if (platform::WaitForAny({field_.ExitNowEvent, field_.ResumeEvent}, platform::kInfinite) != 1) return;
            {
                // A blocking lock is right here: the pause is over, so the dispatcher may hold the
                // world lock for a moment without any deadlock, and this thread just waits its
                // turn.
                TWorldLockGuard lock(WorldLock());
                seen.Released = Root->CurrentWorld;
                seen.Viewed = field_.ViewedWorld;
            }
            {
                std::lock_guard guard(lock_);
                pauses_.push_back(seen);
            }
            // Signalled after the entry is in the list, so a thread woken in WaitForPauses finds
            // it there.
            released_.Set();
        }
    }

    TField& field_;
    // Mutable so that the const Pauses can lock it. It guards pauses_ and is separate from the
    // world lock.
    mutable std::mutex lock_;
    std::vector<Seen> pauses_;
    platform::Event released_{platform::EventReset::Auto};
    platform::Thread thread_;
};

class DispatcherMapsTest : public DispatcherTest {};

// ============================================================================
// Turns and initiative
// ============================================================================

TEST_F(DispatcherMapsTest, ATurnShowsTheRoundInTheCaptionAndMakesTheThingCurrent) {
    TRecordingMainWindow window;
    ASSERT_NE(map->InitiativeList, nullptr);
    Thing* first = AddThing("TMonster", 10);
    Thing* second = AddThing("TMonster", 11);
    const int index = map->InitiativeList->IndexOf(second);
    ASSERT_GE(index, 0);
    ASSERT_GE(map->InitiativeList->IndexOf(first), 0);
    // Starting on the other thing makes the later check meaningful: the index has to move from the
    // first thing to the second because of the message.
    map->InitiativeList->CurrentIndex = map->InitiativeList->IndexOf(first);

    // Round 3, and the turn goes to network id 11, which is the second thing.
    Dispatch(BuildTurnMessage(3, 11));
    RunPostedEvents();
    EXPECT_EQ(window.windowTitle(), QCoreApplication::applicationName() + QStringLiteral(" - Round 3"));
    EXPECT_EQ(map->InitiativeList->CurrentIndex, index);

    // Nobody's turn: only the caption changes.
    Dispatch(BuildTurnMessage(4, -1));
    RunPostedEvents();
    EXPECT_EQ(window.windowTitle(), QCoreApplication::applicationName() + QStringLiteral(" - Round 4"));
    // The id -1 matches no thing, so the index keeps the value that the previous message gave it
    // while the title goes on to round 4.
    EXPECT_EQ(map->InitiativeList->CurrentIndex, index);
}

TEST_F(DispatcherMapsTest, InitiativeMessagesFillThePortraitListAndAskForThingsWithoutPortraits) {
    TTestPortraitList& list = Portraits();
    Thing* a = AddThing("TMonster", 20);
    Thing* b = AddThing("TMonster", 21);
    // With a picture name set, this thing needs no request. The one request expected below must
    // therefore be for thing 20.
    b->AvatarFile = "b.jpg";

    Dispatch(TMessageImage(msgInitiativeAdd, kInitiativeAddMessageSize).I32(16, 20).I32(20, 15));
    Dispatch(TMessageImage(msgInitiativeAdd, kInitiativeAddMessageSize).I32(16, 21).I32(20, 9));
    // No thing has id 999, so this message adds neither a portrait entry nor a request.
    Dispatch(TMessageImage(msgInitiativeAdd, kInitiativeAddMessageSize).I32(16, 999).I32(20, 1));
    EXPECT_EQ(list.Entries.Items, (std::vector<Thing*>{a, b}));
    EXPECT_EQ(a->InitiativeTotal, 15);
    EXPECT_EQ(b->InitiativeTotal, 9);
    // Only the thing without a portrait picture is asked for; the request
    // waits for the link's next flush.
    EXPECT_GT(link.QueuedTCPBytes(), 0u);
    // Read after the check on the queued bytes, because that check is about the request still
    // waiting in the link.
    const std::vector<Bytes> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(NetMessageType(sent[0]), static_cast<std::uint32_t>(msgRequestThing));
    EXPECT_EQ(ReadThingIdMessage(sent[0]), 20);

    Dispatch(Command(msgInitiativeRebuild));
    EXPECT_EQ(list.Rebuilds, 1);
    // The rebuilt order runs from the lower total to the higher, 9 before 15, while Entries keeps
    // the order in which the messages came.
    EXPECT_EQ(list.RebuiltOrder, (std::vector<Thing*>{b, a}));

    // A reset leaves every portrait without a total.
    Dispatch(Command(msgInitiativeReset));
    int portraits = 0;
    list.ForEachChild([&portraits](TBasePanel* portrait) {
        ++portraits;
        // A total of -1 marks a portrait that has not been given one. The count afterwards shows
        // that the reset kept both portraits and that this callback really ran.
        EXPECT_EQ(portrait->InitiativeTotal, -1);
    });
    EXPECT_EQ(portraits, 2);
}

TEST_F(DispatcherMapsTest, AnInitiativeOrderOlderThanTheLastOnlyRebuildsThePortraitList) {
    TTestPortraitList& list = Portraits();
    Thing* a = AddThing("TMonster", 30);
    Thing* b = AddThing("TMonster", 31);
    Thing* c = AddThing("TMonster", 32);
    // Picture names keep portrait requests out of the way, so the empty send list at the end holds
    // for the whole test.
    for (Thing* t : {a, b, c}) t->AvatarFile = "x.jpg";
    // Each pair is a thing's id and its total. The unknown 999 is skipped, Entries follows the
    // message as 30 then 31, and the rebuild puts 31 with total 1 ahead of 30 with total 2.
    const TIdPair first[] = {{30, 2}, {999, 3}, {31, 1}};
    Dispatch(BuildInitiativeOrderMessage(5, first));
    EXPECT_EQ(context.InitiativeCounter, 5);
    EXPECT_EQ(list.Entries.Items, (std::vector<Thing*>{a, b}));
    EXPECT_EQ(list.RebuiltOrder, (std::vector<Thing*>{b, a}));
    EXPECT_EQ(list.Rebuilds, 1);

    const TIdPair older[] = {{32, 1}};
    // Counter 4 is below the stored 5, so thing 32 is not entered and the counter stays. The
    // rebuild still happens and takes Rebuilds from 1 to 2.
    Dispatch(BuildInitiativeOrderMessage(4, older));
    EXPECT_EQ(context.InitiativeCounter, 5);
    EXPECT_EQ(list.Entries.Items, (std::vector<Thing*>{a, b}));
    EXPECT_EQ(list.Rebuilds, 2);

    // The same counter again is accepted and refills the list.
    const TIdPair again[] = {{32, 1}, {30, 2}};
    Dispatch(BuildInitiativeOrderMessage(5, again));
    // Thing 31 was in the list and is absent from this message, so its disappearance shows that an
    // accepted order replaces the entries instead of adding to them.
    EXPECT_EQ(list.Entries.Items, (std::vector<Thing*>{c, a}));
    EXPECT_EQ(c->InitiativeTotal, 1);
    EXPECT_EQ(list.Rebuilds, 3);
    EXPECT_TRUE(Sent().empty());
}

// ============================================================================
// Map reset and map switch
// ============================================================================

TEST_F(DispatcherMapsTest, AMapResetRunsWhileTheFieldIsPaused) {
    TField field;
    field.ViewedWorld = shown;
    context.PlayField = &field;
    AddThing("TMonster", 40);
    // Atomic because the answering thread writes it and the test thread reads it.
    std::atomic<bool> presentWhilePaused{false};
    {
        TPauseAnswerer answerer(field);
        // Runs inside the pause with the world lock held. Finding thing 40 here and not after the
        // dispatch places the reset after the field has confirmed the pause.
        answerer.WhilePaused = [&] { presentWhilePaused = map->FindByNetId(40) != nullptr; };
        Dispatch(Command(msgResetMapState));
        // Dispatch may return before the other thread has noted the release, so the list cannot be
        // checked until this wait succeeds.
        ASSERT_TRUE(answerer.WaitForPauses(1));
        ASSERT_EQ(answerer.Pauses().size(), 1u);
        EXPECT_FALSE(answerer.Pauses()[0].LockHeldWhilePaused);
        // Back at zero, so the pause that the dispatcher took was also given back and the field is
        // free to draw again.
        EXPECT_EQ(field.PauseCount, 0);
    }
    EXPECT_TRUE(presentWhilePaused);
    EXPECT_EQ(map->FindByNetId(40), nullptr);
    EXPECT_EQ(gateway.CountOf("SendResetMapState"), 1);
}

TEST_F(DispatcherMapsTest, TheEndOfAMapUpdateSwitchesTheFieldToTheReceivedMapOnce) {
    TField field;
    field.ViewedWorld = shown;
    context.PlayField = &field;
    // The gateway starts on the old map, so the later check proves that the switch updated it too.
    gateway.SetWorld(shown);
    TWorld* received = Root->NewWorld(0, 0);
    ASSERT_NE(received, shown);
    // The received world is where the messages go, while Root still shows the old one. That split
    // is what the end of the update has to resolve.
    context.World = received;
    {
        TPauseAnswerer answerer(field);
        Dispatch(Command(msgMapUpdated));
        ASSERT_TRUE(answerer.WaitForPauses(1));
        ASSERT_EQ(answerer.Pauses().size(), 1u);
        const TPauseAnswerer::Seen seen = answerer.Pauses()[0];
        EXPECT_FALSE(seen.LockHeldWhilePaused);
        // The old map is still current when the field confirms the pause, and the new one is
        // current at the release. The whole switch therefore lies between those two points.
        EXPECT_EQ(seen.Paused, shown);
        EXPECT_EQ(seen.Released, received);
        EXPECT_EQ(seen.Viewed, received);
        EXPECT_EQ(field.PauseCount, 0);
        EXPECT_EQ(Root->CurrentWorld, received);
        EXPECT_EQ(FirstWorld, received);
        EXPECT_EQ(field.ViewedWorld.load(), received);
        EXPECT_EQ(gateway.GetWorld(), received);

        // The map shown already: one pause, no switch.
        gateway.SetWorld(nullptr);
        // A different message type takes the same path. The received map is already current, so
        // the null just put into the gateway would be overwritten only by a second switch.
        Dispatch(Command(msgMapUpdateEnd));
        ASSERT_TRUE(answerer.WaitForPauses(2));
        ASSERT_EQ(answerer.Pauses().size(), 2u);
        EXPECT_EQ(answerer.Pauses()[1].Paused, received);
        EXPECT_EQ(answerer.Pauses()[1].Released, received);
        EXPECT_EQ(Root->CurrentWorld, received);
        EXPECT_EQ(gateway.GetWorld(), nullptr);
        EXPECT_EQ(field.PauseCount, 0);
    }
    const std::vector<std::string> lines = Lines(received);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Map updated!"), lines.end());
    EXPECT_TRUE(log->Has("Sock", "Map updated!"));
}

// No field is attached and no thread answers pauses here, so the switch has to complete without
// the handshake.
TEST_F(DispatcherMapsTest, AMapUpdateWithoutAFieldStillSwitchesTheMap) {
    TWorld* received = Root->NewWorld(0, 0);
    context.World = received;
    Dispatch(Command(msgMapUpdated));
    EXPECT_EQ(Root->CurrentWorld, received);
    EXPECT_EQ(gateway.GetWorld(), received);
}

TEST_F(DispatcherMapsTest, AMapUpdateBeginsOnTheReceivedMapWhileProgressShowsOnTheViewedOne) {
    TField field;
    field.ViewedWorld = shown;
    context.PlayField = &field;
    TWorld* received = Root->NewWorld(0, 0);
    context.World = received;
    ASSERT_NE(received->Terrain, nullptr);
    // Makes sure that grid 0 exists, since the segment list under test belongs to a grid.
    if (received->Terrain->Maps->Count() == 0) received->Terrain->AddMap(64, 64);
    TBaseMap* grid = received->Terrain->Maps->Get(0);
    // One segment is put in so that the zero count after the message shows a real clearing.
    grid->Segments.AddUnique(1, 1, 5, 1);

    Dispatch(Command(msgMapUpdating));
    EXPECT_EQ(grid->Segments.Count(), 0);
    std::vector<std::string> lines = Lines(received);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Updating map..."), lines.end());

    Dispatch(TMessageImage(msgTerrainRow, kTerrainRowSize).I32(16, 128));
    lines = Lines(shown);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Terrain: 50%");
    // The update text goes to the received map and the terrain progress to the viewed one, so a
    // player still sees progress on the map that is being drawn.
    for (const std::string& line : Lines(received)) EXPECT_EQ(line.find("Terrain:"), std::string::npos);
}

// ============================================================================
// Terrain
// ============================================================================

Bytes TerrainRow(std::int32_t line, float ground, float lift, float water, std::int32_t type) {
    // The line number sits at byte 16 and 256 cells of 24 bytes start at byte 32. Cell 5, for
    // example, starts at 32 + 5 * 24 = 152, with ground, lift and water as floats and then the
    // type.
    TMessageImage m(msgTerrainRow, kTerrainRowSize);
    m.I32(16, line);
    for (std::size_t y = 0; y < 256; ++y)
        m.F32(32 + y * 24, ground).F32(36 + y * 24, lift).F32(40 + y * 24, water).I32(44 + y * 24, type);
    return m;
}

TEST_F(DispatcherMapsTest, ATerrainRowFillsItsColumnAndShowsItsProgress) {
    ASSERT_NE(map->Terrain, nullptr);
    struct Case {
        std::int32_t line;
        const char* progress;
    };
    for (const Case& c : {Case{0, "Terrain: 0%"}, {128, "Terrain: 50%"}, {200, "Terrain: 78%"}, {255, "Terrain: 100%"}}) {
        // Ground level is stored as sent, but the checks expect a lift of 3.5 from 23.5 and water
        // at 2 from 12, which is 20 and 10 less than the message carries.
        Dispatch(TerrainRow(c.line, 0.5f, 23.5f, 12.0f, 3));
        const std::vector<std::string> lines = Lines(shown);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.progress);
        // The line replaces the one before.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("Terrain:") != std::string::npos; }),
                  1);
        // Taken after the call to Lines, which takes the same lock itself.
        TWorldLockGuard lock(WorldLock());
        const TTerrainCell* cell = map->Terrain->CellAt(c.line - 128, 5);
        ASSERT_NE(cell, nullptr) << c.line;
        EXPECT_FLOAT_EQ(cell->GroundLevel, 0.5f);
        EXPECT_FLOAT_EQ(cell->Lift, 3.5f);
        EXPECT_FLOAT_EQ(cell->WaterLevel, 2.0f);
        EXPECT_EQ(cell->CellType, 3);
    }
}

Bytes TerrainBlock(std::int32_t selector, std::int32_t x0, std::int32_t y0, std::int32_t gridIndex, float ground) {
    TMessageImage m(msgTerrainBlock, kTerrainBlockSize);
    // The grid index follows the cells: 28 + 32 * 32 * 16 = 16412. Each cell takes 16 bytes and
    // each step of i takes 512, and the ground level rises by 1 with i so that swapped axes would
    // show.
    m.I32(16, selector).I32(20, x0).I32(24, y0).I32(16412, gridIndex);
    for (std::size_t i = 0; i < 32; ++i)
        for (std::size_t j = 0; j < 32; ++j) m.F32(28 + i * 512 + j * 16, ground + static_cast<float>(i));
    return m;
}

TEST_F(DispatcherMapsTest, TerrainBlocksFillTheirCellsAndCountTowardTheProgress) {
    ASSERT_NE(map->Terrain, nullptr);
    Dispatch(TerrainBlock(0, 32, 64, 0, 1.0f));
    {
        TWorldLockGuard lock(WorldLock());
        // The block starts at (32, 64), so i = 3 and j = 7 land on (-93, -57) in centred
        // coordinates. The ground level there is 1 + 3 = 4.
        const TTerrainCell* cell = map->Terrain->CellAt(32 - 128 + 3, 64 - 128 + 7);
        ASSERT_NE(cell, nullptr);
        EXPECT_FLOAT_EQ(cell->GroundLevel, 4.0f);
        EXPECT_FLOAT_EQ(cell->Corners[2], 4.0f);
    }
    EXPECT_EQ(Lines(shown).back(), "Terrain: 0%");
    // The progress figures fit a count of the blocks handled before this one. A 256 by 256 grid
    // has 8 * 8 = 64 blocks, so the first shows 0%, the second 1/64 = 1.56, rounded to 2%, and the
    // third 2/64, shown as 3%.
    Dispatch(TerrainBlock(0, 64, 64, 0, 1.0f));
    EXPECT_EQ(Lines(shown).back(), "Terrain: 2%");
    // One record for a whole block; its corners stay.
    Dispatch(TMessageImage(msgTerrainCell, kTerrainCellSize).I32(20, 96).I32(24, 96).F32(28, 6.0f).I32(40, 2));
    EXPECT_EQ(Lines(shown).back(), "Terrain: 3%");
    {
        TWorldLockGuard lock(WorldLock());
        // The record names the block at 96, which is -32 when centred. Its far cell (-1, -1) is
        // checked to show that one record fills the block up to its last row and column.
        const TTerrainCell* cell = map->Terrain->CellAt(-32 + 31, -32 + 31);
        ASSERT_NE(cell, nullptr);
        EXPECT_FLOAT_EQ(cell->GroundLevel, 6.0f);
        EXPECT_EQ(cell->CellType, 2);
    }
    // A grid the terrain does not have: refused, no progress.
    const std::vector<std::string> before = Lines(shown);
    // Grid 9 does not exist. Both refusals must come before the progress is counted or shown,
    // which the unchanged lines confirm.
    Dispatch(TerrainBlock(1, 0, 0, 9, 1.0f));
    Dispatch(TMessageImage(msgTerrainCell, kTerrainCellSize).I32(16, 1).I32(44, 9));
    EXPECT_TRUE(LoggedRefusal(*log, msgTerrainBlock));
    EXPECT_TRUE(LoggedRefusal(*log, msgTerrainCell));
    EXPECT_EQ(Lines(shown), before);
    // The count starts again with the next update.
    Dispatch(Command(msgMapUpdateBegin));
    Dispatch(TerrainBlock(0, 0, 0, 0, 1.0f));
    // Back to 0% after four accepted or refused steps, so the begin message cleared the block
    // count.
    EXPECT_EQ(Lines(shown).back(), "Terrain: 0%");
}

TEST_F(DispatcherMapsTest, MapPropertiesAddTheNextGridAndRefuseOneFurther) {
    ASSERT_NE(map->Terrain, nullptr);
    const int grids = map->Terrain->Maps->Count();
    auto properties = [](std::int32_t index, std::int32_t originX) {
        return TMessageImage(msgMapProperties, kMapPropertiesSize)
            .I32(20, 64)
            .I32(24, 32)
            .I32(28, 1)
            .I32(32, index)
            .I32(36, originX)
            .I32(40, -16);
    };
    // An index equal to the current count appends a grid. With one grid, index 1 is accepted and
    // makes two; index 3 would then leave a gap at 2 and is refused.
    Dispatch(properties(grids, 200));
    EXPECT_EQ(map->Terrain->Maps->Count(), grids + 1);
    Dispatch(properties(grids + 2, 300));
    EXPECT_EQ(map->Terrain->Maps->Count(), grids + 1);
    EXPECT_TRUE(LoggedRefusal(*log, msgMapProperties));
}

// ============================================================================
// Map list and new maps
// ============================================================================

Bytes MapListMessage(std::int32_t type, const std::string& title) {
    return TMessageImage(type, kMapListMessageSize).Short(20, title).Text(276, "A map of " + title);
}

TEST_F(DispatcherMapsTest, ThirtyFourMapListMessagesKeepTheFirst31AndTheLast) {
    TRecordingMainWindow window;
    Dispatch(MapListMessage(msgMapListBegin, "Map 0"));
    // The begin message carries Map 0, these 32 carry Map 1 to Map 32 and the end message carries
    // Map 33, which makes 34 messages for a table of 32 entries.
    for (int i = 1; i <= 32; ++i) Dispatch(MapListMessage(msgMapListEntry, "Map " + std::to_string(i)));
    RunPostedEvents();
    // Nothing is posted while the list is still arriving; the end message is what tells the
    // window, once.
    EXPECT_TRUE(window.Codes.empty());
    Dispatch(MapListMessage(msgMapListEnd, "Map 33"));
    RunPostedEvents();
    EXPECT_EQ(window.Codes, (std::vector<std::uintptr_t>{mc_MapListDone}));

    const std::vector<TMapListTable::Entry> entries = dispatcher.MapList.Entries();
    ASSERT_EQ(entries.size(), 32u);
    for (int i = 0; i < 32; ++i) {
        // The table keeps the raw message bytes, so each entry is decoded again with the ordinary
        // reader.
        const std::optional<TMapListEntryMessage> entry = ReadMapListEntryMessage(Bytes(entries[i].begin(), entries[i].end()));
        ASSERT_TRUE(entry);
        // Slots 0 to 30 hold the maps of the same number. Slot 31 holds Map 33, so Map 31 and Map
        // 32 are the two that do not survive.
        EXPECT_EQ(entry->Title, "Map " + std::to_string(i < 31 ? i : 33)) << i;
    }
    // A new list starts empty.
    Dispatch(MapListMessage(msgMapListBegin, "Other"));
    // The begin message is itself an entry, so a fresh list has a count of 1.
    EXPECT_EQ(dispatcher.MapList.Count(), 1);
}

TEST_F(DispatcherMapsTest, ANewWorldIsMadeForTheMessagesThatFollowAndAsksForThem) {
    const int maps = Root->Maps.Count();
    Dispatch(Command(msgNewWorld));
    EXPECT_EQ(Root->Maps.Count(), maps + 1);
    ASSERT_NE(context.World, shown);
    EXPECT_EQ(context.World, Root->Maps.Get(maps));
    // The new world receives messages but is not shown yet; becoming current is left to the end of
    // the update.
    EXPECT_EQ(Root->CurrentWorld, shown);
    EXPECT_EQ(SentTypes(), (std::vector<std::uint32_t>{msgSyncRequestA, msgSyncRequestB}));

    // The things that follow go into it.
    Dispatch(TMessageImage(msgThingRecord, 265).Short(16, "TMonster").I32(117, 77));
    EXPECT_NE(context.World->FindByNetId(77), nullptr);
    EXPECT_EQ(shown->FindByNetId(77), nullptr);
}

// ============================================================================
// Time and weather
// ============================================================================

TEST_F(DispatcherMapsTest, TheEnvironmentSetsTimeWeatherFogAndDarknessAndSnapsLightsUntilTheFirstOrder) {
    ASSERT_NE(map->LightList, nullptr);
    // The test keeps ownership and the light list borrows the pointer, so the light has to be
    // taken out of the list before this unique_ptr releases it.
    std::unique_ptr<TEventThing> light(NewThing<TEventThing>());
    map->LightList->Append(light.get());
    auto environment = [](std::int32_t hour) {
        return TMessageImage(msgEnvironment, kEnvironmentMessageSize)
            .I32(16, hour)
            .I32(24, 2)
            .I32(28, 40)
            .U8(32, 1)
            .U8(41, 1);
    };
    // A counter of 0 means that no initiative order has arrived, and in that state an environment
    // message sends the snap event to the lights.
    context.InitiativeCounter = 0;
    Dispatch(environment(21));
    EXPECT_EQ(map->HourOfDay, 21);
    EXPECT_EQ(map->WeatherKind, 2);
    EXPECT_EQ(map->WeatherValue, 40);
    EXPECT_EQ(map->FogOfWar, 1);
    EXPECT_EQ(map->Dark, 1);
    auto snaps = [&light] {
        return std::count_if(light->Events.begin(), light->Events.end(),
                             [](const auto& e) { return e.first == evSnapLights; });
    };
    EXPECT_EQ(snaps(), 1);

    context.InitiativeCounter = 3;
    // With the counter at 3 the hour still changes to 6, but the number of snap events stays at
    // one.
    Dispatch(environment(6));
    EXPECT_EQ(map->HourOfDay, 6);
    EXPECT_EQ(snaps(), 1);

    Dispatch(TMessageImage(msgHourOfDay, kHourOfDayMessageSize).I32(16, 13));
    EXPECT_EQ(map->HourOfDay, 13);
    // Without this the map's light list would keep a pointer to a destroyed thing.
    map->LightList->RemoveThing(light.get());
}

}  // namespace
}  // namespace zarvo::testing
