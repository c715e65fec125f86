// The path resolver's thread: the unit's procedures and hooks, queued
// requests solved in order and sent as paths, requests dropped when their
// thing or map goes away, and a running search stopped by the unit's end or
// the program's exit. Every wait is on an event or a condition, with a
// generous limit that only a broken resolver reaches.
#include <memory>

#include "client/world/living_creatures.h"
#include "client/world/shutdown_object.h"
#include "client/world/startup_services.h"
#include "client/world/tests/navigation_fixture.h"
#include "client/world/world_lock.h"

namespace zarvo::testing {
namespace {

constexpr int kPatienceMs = 60000;

std::vector<TWorld*> gDestroyedMaps;
void RecordDestroyedMap(TWorld* map) { gDestroyedMaps.push_back(map); }

class ResolverThreadTest : public NavigationTest {
protected:
    void SetUp() override {
        NavigationTest::SetUp();
        ShutdownObject = std::make_unique<TShutdownObject>();
        ExitEvent = std::make_unique<platform::Event>(platform::EventReset::Manual, false);
        gDestroyedMaps.clear();
    }

    void TearDown() override {
        NavigationTest::TearDown();
        ExitEvent.reset();
        ShutdownObject.reset();
    }

    // A 40 x 40 grid with its mesh and a thing of class T on (-10, 0).
    template <class T = TMobile>
    T* Ground() {
        MakeGrid(-20, -20, 40, 40);
        InstallServices(map);
        T* thing = PlaceOn<T>(-10, 0);
        Refresh();
        return thing;
    }

    // A ring of closed cells around (10, 10) and the meshes rebuilt, so no
    // walk reaches (10, 10).
    void WallIn() {
        AddWall(10, 10, {{-2, -2, 2, -2}, {2, -2, 2, 2}, {2, 2, -2, 2}, {-2, 2, -2, -2}});
        Refresh();
    }

    int CallIndex(const std::string& method, const Thing* subject) const {
        for (std::size_t i = 0; i < gateway.Calls.size(); ++i)
            if (gateway.Calls[i].Method == method && gateway.Calls[i].Subject == subject) return static_cast<int>(i);
        return -1;
    }
};

TEST_F(ResolverThreadTest, TheUnitInstallsItsProceduresAndHooksAndTakesThemOutAgain) {
    ChainWorldDestroyed(&RecordDestroyedMap);
    InitPathResolverUnit();
    EXPECT_EQ(Root->RequestPathProc, &RequestPath);
    EXPECT_EQ(Root->SplicePathProc, &SplicePath);
    EXPECT_EQ(Root->GridDistanceProc, &GridDistance);
    EXPECT_EQ(OnWorldDestroyed, &CancelPathRequests);
    EXPECT_TRUE(PathResolverRunning());

    TMobile* thing = Ground();
    thing->CallRequestPath(0, 0, 0);
    ASSERT_TRUE(WaitForPathRequestsDone(kPatienceMs));
    // The thread counts itself busy while it runs.
    EXPECT_EQ(ShutdownObject->PathBusyCount.load(), 1);
    EXPECT_FALSE(ShutdownObject->AllIdleEvent.IsSet());

    // The map-destroyed hook passes on to the one it replaced.
    OnWorldDestroyed(map);
    EXPECT_EQ(gDestroyedMaps, std::vector<TWorld*>{map});

    FinalizePathResolverUnit();
    EXPECT_FALSE(PathResolverRunning());
    EXPECT_EQ(ShutdownObject->PathBusyCount.load(), 0);
    EXPECT_TRUE(ShutdownObject->AllIdleEvent.IsSet());
    EXPECT_EQ(Root->RequestPathProc, nullptr);
    EXPECT_EQ(Root->SplicePathProc, nullptr);
    EXPECT_EQ(Root->GridDistanceProc, nullptr);
    EXPECT_EQ(OnWorldDestroyed, &RecordDestroyedMap);
    // Without the unit a request is not queued.
    thing->CallRequestPath(5, 0, 5);
    EXPECT_EQ(QueuedPathRequestCount(), 0);
}

TEST_F(ResolverThreadTest, RequestsAreSolvedInOrderAndEachPathIsSent) {
    InitPathResolverUnit();
    TMobile* thing = Ground();
    thing->CallRequestPath(10, 0, 0);
    thing->CallRequestPath(10, 1, 5);
    ASSERT_TRUE(WaitForPathRequestsDone(kPatienceMs));
    ASSERT_EQ(thing->PathCount, 25);
    EXPECT_EQ(thing->Path[19].GridX, 10);
    EXPECT_EQ(thing->Path[19].GridY, 0);
    EXPECT_EQ(thing->Path[24].GridY, 5);
    const std::vector<TGatewayCall> sent = gateway.CallsOf("SendPath");
    ASSERT_EQ(sent.size(), 2u);
    for (const TGatewayCall& call : sent) {
        EXPECT_EQ(call.Subject, thing);
        // The path is sent without starting the walk.
        EXPECT_EQ(call.Value1, 0);
    }
    // A plain mobile is not told that its path was solved.
    EXPECT_EQ(gateway.CountOf("SendCombatAction"), 0);
}

TEST_F(ResolverThreadTest, ALivingCreatureHearsThatItsPathWasSolved) {
    InitPathResolverUnit();
    auto* creature = Ground<TLiveMobile>();
    creature->CallRequestPath(5, 0, 0);
    ASSERT_TRUE(WaitForPathRequestsDone(kPatienceMs));
    EXPECT_EQ(creature->PathCount, 15);
    const int sent = CallIndex("SendPath", creature);
    const int told = CallIndex("SendCombatAction", creature);
    ASSERT_GE(sent, 0);
    // Event 11 sends the creature's chosen action after its path.
    EXPECT_GT(told, sent);
}

TEST_F(ResolverThreadTest, APathWithoutNodesIsStillSent) {
    InitPathResolverUnit();
    auto* creature = Ground<TLiveMobile>();
    creature->CallRequestPath(18, 0, 0);
    ASSERT_TRUE(WaitForPathRequestsDone(kPatienceMs));
    EXPECT_EQ(creature->PathCount, 0);
    EXPECT_GE(CallIndex("SendPath", creature), 0);
    EXPECT_GE(CallIndex("SendCombatAction", creature), 0);
}

TEST_F(ResolverThreadTest, AGivenUpSearchSendsNothing) {
    TSteppingClock clock(1);
    platform::ScopedServices services(clock);
    InitPathResolverUnit();
    auto* creature = Ground<TLiveMobile>();
    AddWall(0, 0, {{0, -20, 0, 19}});
    PlaceOn<TDoor>(0, 5)->Open();
    Refresh();
    PathGiveUpTimeOut = 0;
    creature->CallRequestPath(10, 0, 0);
    ASSERT_TRUE(WaitForPathRequestsDone(kPatienceMs));
    EXPECT_EQ(creature->PathCount, 0);
    EXPECT_EQ(gateway.CountOf("SendPath"), 0);
    EXPECT_EQ(gateway.CountOf("SendCombatAction"), 0);
}

TEST_F(ResolverThreadTest, AnUnreachableTargetSendsNothingAndHoldsNoOneUp) {
    // On a clock that never moves, no time-out or budget can end a search:
    // the one for the walled-in target ends by itself.
    TStillClock clock;
    platform::ScopedServices services(clock);
    InitPathResolverUnit();
    auto* creature = Ground<TLiveMobile>();
    auto* other = PlaceOn<TLiveMobile>(-10, 5);
    WallIn();
    {
        TWorldLockGuard lock(WorldLock());
        creature->CallRequestPath(10, 0, 10);
        other->CallRequestPath(5, 0, 5);
    }
    ASSERT_TRUE(WaitForPathRequestsDone(kPatienceMs));
    EXPECT_EQ(creature->PathCount, 0);
    EXPECT_EQ(CallIndex("SendPath", creature), -1);
    EXPECT_EQ(CallIndex("SendCombatAction", creature), -1);
    // The request after it is solved and sent.
    EXPECT_EQ(other->PathCount, 15);
    EXPECT_GE(CallIndex("SendPath", other), 0);
}

TEST_F(ResolverThreadTest, FreedThingsLoseTheirRequests) {
    InitPathResolverUnit();
    TMobile* first = Ground();
    auto* second = PlaceOn<TMobile>(-5, 0);
    auto* third = PlaceOn<TMobile>(-5, 5);
    {
        // The resolver waits for the world lock inside its first solve.
        TWorldLockGuard lock(WorldLock());
        first->CallRequestPath(10, 0, 0);
        second->CallRequestPath(10, 0, 0);
        third->CallRequestPath(10, 0, 5);
        map->FreeThing(first);
        map->FreeThing(second);
    }
    ASSERT_TRUE(WaitForPathRequestsDone(kPatienceMs));
    EXPECT_EQ(QueuedPathRequestCount(), 0);
    const std::vector<TGatewayCall> sent = gateway.CallsOf("SendPath");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Subject, third);
    EXPECT_EQ(third->PathCount, 15);
}

TEST_F(ResolverThreadTest, CancellingAMapDropsOnlyItsRequests) {
    ChainWorldDestroyed(&RecordDestroyedMap);
    InitPathResolverUnit();
    TMobile* here = Ground();
    TWorld* first = map;
    TMobile* there = Ground();
    {
        TWorldLockGuard lock(WorldLock());
        here->CallRequestPath(10, 0, 0);
        there->CallRequestPath(10, 0, 0);
        CancelPathRequests(first);
    }
    ASSERT_TRUE(WaitForPathRequestsDone(kPatienceMs));
    const std::vector<TGatewayCall> sent = gateway.CallsOf("SendPath");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Subject, there);
    EXPECT_EQ(here->PathCount, 0);
    EXPECT_EQ(gDestroyedMaps, std::vector<TWorld*>{first});
}

TEST_F(ResolverThreadTest, ARequestFloodIsBounded) {
    InitPathResolverUnit();
    TMobile* thing = Ground();
    {
        TWorldLockGuard lock(WorldLock());
        for (std::size_t i = 0; i < kMaxQueuedPathRequests + 50; ++i) thing->CallRequestPath(0, 0, 0);
        EXPECT_LE(static_cast<std::size_t>(QueuedPathRequestCount()), kMaxQueuedPathRequests);
        EXPECT_GE(static_cast<std::size_t>(QueuedPathRequestCount()), kMaxQueuedPathRequests - 1);
        // Freeing the thing takes them all out again.
        map->FreeThing(thing);
        EXPECT_EQ(QueuedPathRequestCount(), 0);
    }
    ASSERT_TRUE(WaitForPathRequestsDone(kPatienceMs));
    EXPECT_EQ(gateway.CountOf("SendPath"), 0);
}

TEST_F(ResolverThreadTest, TheUnitsEndStopsTheThreadWhileItSolves) {
    TStillClock clock;
    platform::ScopedServices services(clock);
    InitPathResolverUnit();
    TMobile* thing = Ground();
    WallIn();
    clock.Read.Reset();
    thing->CallRequestPath(10, 0, 10);
    ASSERT_TRUE(clock.Read.Wait(kPatienceMs));
    FinalizePathResolverUnit();
    EXPECT_FALSE(PathResolverRunning());
    EXPECT_EQ(gateway.CountOf("SendPath"), 0);
    EXPECT_EQ(thing->PathCount, 0);
}

TEST_F(ResolverThreadTest, TheExitEventEndsTheThreadAndItsBusyMark) {
    TStillClock clock;
    platform::ScopedServices services(clock);
    InitPathResolverUnit();
    TMobile* thing = Ground();
    clock.Read.Reset();
    {
        // The resolver has taken the request and waits for the world inside
        // its solve when the program starts to close.
        TWorldLockGuard lock(WorldLock());
        thing->CallRequestPath(10, 0, 10);
        ASSERT_TRUE(clock.Read.Wait(kPatienceMs));
        // What the main window does at exit: set the exit event, then wait
        // for the workers to report idle.
        ExitEvent->Set();
    }
    EXPECT_TRUE(ShutdownObject->WaitForWorkerThreads(kPatienceMs));
    EXPECT_EQ(ShutdownObject->PathBusyCount.load(), 0);
    EXPECT_TRUE(WaitForPathRequestsDone(kPatienceMs));
    EXPECT_EQ(gateway.CountOf("SendPath"), 0);
}

}  // namespace
}  // namespace zarvo::testing
