// Threads and exit(): the process's list of running threads and the wait
// for them, a thread left to itself, and the exit guard, whose cases run in
// a child process (death tests) since they end it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/event.h"
#include "platform/exit_guard.h"
#include "platform/thread.h"

namespace platform {
namespace {

TEST(RunningThreads, TheWaitEndsWhenTheOthersHaveEndedAndLeavesTheCallerOut) {
    Event release;
    Event waited;
    Thread other([&] { release.Wait(); });
    // A thread that waits for the running threads does not wait for itself.
    Thread waiter([&] {
        if (WaitForRunningThreads(10000)) waited.Set();
    });
    EXPECT_FALSE(waited.Wait(50)) << "the other thread still runs";
    release.Set();
    EXPECT_TRUE(waited.Wait(10000));
    EXPECT_TRUE(other.Join(5000));
    EXPECT_TRUE(waiter.Join(5000));
}

TEST(RunningThreads, TheWaitIsBoundedForAThreadThatDoesNotEnd) {
    Event release;
    Thread stuck([&] { release.Wait(); });
    EXPECT_FALSE(WaitForRunningThreads(100));
    EXPECT_TRUE(stuck.Running());
    release.Set();
    EXPECT_TRUE(stuck.Join(5000));
    EXPECT_TRUE(WaitForRunningThreads(0)) << "nothing runs any more";
}

TEST(Thread, AnAbandonedThreadRunsOnWithoutItsObject) {
    // What the body uses stays; the Thread object goes while it runs.
    auto release = std::make_shared<Event>(EventReset::Manual);
    auto finished = std::make_shared<Event>(EventReset::Manual);
    {
        Thread t([release, finished] {
            release->Wait();
            finished->Set();
        });
        t.Abandon();
        EXPECT_FALSE(t.Started());
    }
    release->Set();
    EXPECT_TRUE(finished->Wait(5000));
    EXPECT_TRUE(WaitForRunningThreads(5000));
}

// A thread that heeds its stop event ends and is joined; one that does not
// is abandoned once the wait is over, and runs on without its object.
TEST(Thread, StopWithinEndsAThreadThatHeedsItsStopAndAbandonsOneThatDoesNot) {
    {
        Event stop(EventReset::Manual);
        Thread t([&stop] { stop.Wait(); });
        EXPECT_TRUE(t.StopWithin(stop, 5000));
        EXPECT_TRUE(stop.IsSet());
        EXPECT_FALSE(t.Started()) << "joined";
    }
    auto release = std::make_shared<Event>(EventReset::Manual);
    auto finished = std::make_shared<Event>(EventReset::Manual);
    {
        Event ignored(EventReset::Manual);
        Thread t([release, finished] {
            release->Wait();
            finished->Set();
        });
        EXPECT_FALSE(t.StopWithin(ignored, 50));
        EXPECT_FALSE(t.Started()) << "abandoned";
    }
    EXPECT_FALSE(finished->IsSet());
    release->Set();
    EXPECT_TRUE(finished->Wait(5000));
    EXPECT_TRUE(WaitForRunningThreads(5000));
    // A thread that is not running has nothing to stop.
    Event stop(EventReset::Manual);
    Thread idle;
    EXPECT_TRUE(idle.StopWithin(stop, 0));
    EXPECT_FALSE(stop.IsSet());
}

// ============================================================================
// The exit guard (each case in a child process)
// ============================================================================

Event* gStopEvent = nullptr;

void TellStop() { gStopEvent->Set(); }

// A thread that runs until the guard tells it to stop, then says so. Its
// object goes at once (nothing would join it before the end).
void StartToldThread() {
    gStopEvent = new Event(EventReset::Manual);
    Thread thread([] {
        gStopEvent->Wait();
        std::fprintf(stderr, "told to stop\n");
    });
    thread.Abandon();
}

class ExitGuardDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ExitGuardDeathTest, AnExitFromAnotherThreadTellsTheThreadsWaitsForThemAndKeepsTheStatus) {
    EXPECT_EXIT(
        {
            // An object whose destructor waits for ever, made before the
            // guard is armed: the guard ends the process before it goes.
            static struct Forever {
                ~Forever() { Event().Wait(); }
            } forever;
            StartToldThread();
            ArmExitGuard(TellStop, 5000);
            std::thread([] { std::exit(3); }).join();
        },
        ::testing::ExitedWithCode(3), "told to stop");
}

TEST_F(ExitGuardDeathTest, AThreadThatDoesNotEndIsNotWaitedForBeyondTheBound) {
    EXPECT_EXIT(
        {
            gStopEvent = new Event(EventReset::Manual);
            new Thread([] { Event().Wait(); });
            ArmExitGuard(TellStop, 200);
            std::exit(4);
        },
        ::testing::ExitedWithCode(4), "");
}

TEST_F(ExitGuardDeathTest, TwoThreadsInExitAtOnceEndTheProcessOnce) {
    EXPECT_EXIT(
        {
            StartToldThread();
            ArmExitGuard(TellStop, 5000);
            Event go(EventReset::Manual);
            std::thread a([&] {
                go.Wait();
                std::exit(5);
            });
            std::thread b([&] {
                go.Wait();
                std::exit(5);
            });
            go.Set();
            a.join();
            b.join();
        },
        ::testing::ExitedWithCode(5), "told to stop");
}

TEST_F(ExitGuardDeathTest, DisarmedTheExitIsTheOrdinaryOne) {
    EXPECT_EXIT(
        {
            ArmExitGuard(TellStop, 5000);
            DisarmExitGuard();
            std::atexit([] { std::fprintf(stderr, "handlers ran\n"); });
            std::exit(6);
        },
        ::testing::ExitedWithCode(6), "handlers ran");
}

}  // namespace
}  // namespace platform
