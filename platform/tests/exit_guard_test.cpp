// Threads and exit(): the process's list of running threads and the wait
// for them, a thread left to itself, and the exit guard, whose cases run in
// a child process (death tests) since they end it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sanitizer/lsan_interface.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "platform/event.h"
#include "platform/exit_guard.h"
#include "platform/testing/child_process.h"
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

// A bound the guard is given where a test shows that the end does not wait
// for it, and the time after which a child that hangs is ended (by
// SIGALRM, which the test then sees instead of the status it expects).
constexpr int kLongBoundMs = 60000;
constexpr unsigned kChildLimitS = 20;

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

// A thread that calls exit() while another thread ends the process never
// runs on: the end does not wait the bound for it.
TEST_F(ExitGuardDeathTest, AThreadThatCallsExitMeanwhileIsNotWaitedFor) {
    EXPECT_EXIT(
        {
            alarm(kChildLimitS);
            gStopEvent = new Event(EventReset::Manual);
            // Told to stop, the thread calls exit() itself, as a thread whose
            // display has gone does.
            Thread thread([] {
                gStopEvent->Wait();
                std::exit(9);
            });
            thread.Abandon();
            ArmExitGuard(TellStop, kLongBoundMs);
            std::exit(9);
        },
        ::testing::ExitedWithCode(9), "");
}

// Neither the thread that ends the process nor one that calls exit()
// meanwhile runs on: a thread told to stop that then waits for both to end
// (as the play field's message thread waits for its render thread) goes on
// at once, rather than for the guard's whole bound or its own.
TEST_F(ExitGuardDeathTest, AWaitForAThreadInExitEnds) {
    EXPECT_EXIT(
        {
            alarm(kChildLimitS);
            gStopEvent = new Event(EventReset::Manual);
            auto* ender = new Thread;
            auto* parked = new Thread;
            // Told to stop, it calls exit() itself, as a thread whose
            // display has gone does.
            parked->Start([] {
                gStopEvent->Wait();
                std::exit(11);
            });
            // Left to itself (nothing joins it), so that its end is no
            // leak; the guard still waits for it.
            (new Thread([ender, parked] {
                gStopEvent->Wait();
                if (WaitForOne(parked->Ended(), kLongBoundMs) == 0 && WaitForOne(ender->Ended(), kLongBoundMs) == 0)
                    std::fprintf(stderr, "both ended\n");
            }))->Abandon();
            ArmExitGuard(TellStop, kLongBoundMs);
            ender->Start([] { std::exit(11); });
            Event().Wait();
        },
        ::testing::ExitedWithCode(11), "both ended");
}

// Joining a thread that left through exit() does not wait for it, and its
// object goes without ending the process (nothing can join it).
TEST_F(ExitGuardDeathTest, AThreadInExitIsNotJoined) {
    EXPECT_EXIT(
        {
            alarm(kChildLimitS);
            gStopEvent = new Event(EventReset::Manual);
            auto* parked = new Thread([] {
                gStopEvent->Wait();
                std::exit(12);
            });
            (new Thread([parked] {
                gStopEvent->Wait();
                if (WaitForOne(parked->Ended(), kLongBoundMs) != 0) return;
                const bool joined = parked->Join(kLongBoundMs);
                const bool running = parked->Running();
                delete parked;
                std::fprintf(stderr, "%s\n", !joined && !running ? "not joined" : "joined");
            }))->Abandon();
            ArmExitGuard(TellStop, kLongBoundMs);
            std::thread([] { std::exit(12); }).detach();
            Event().Wait();
        },
        ::testing::ExitedWithCode(12), "not joined");
}

// A thread the guard gives up on holds standard output for ever (it writes
// to a pipe that nobody reads): the process still ends, with its status.
TEST_F(ExitGuardDeathTest, AStreamThatAThreadHoldsDoesNotKeepTheProcessFromEnding) {
    EXPECT_EXIT(
        {
            alarm(kChildLimitS);
            // Standard output into a pipe that is full and never read.
            int pipeFds[2];
            if (pipe(pipeFds) != 0 || dup2(pipeFds[1], STDOUT_FILENO) < 0) std::_Exit(90);
            fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
            const char page[4096] = {};
            while (write(pipeFds[1], page, sizeof page) > 0) {
            }
            fcntl(pipeFds[1], F_SETFL, 0);
            gStopEvent = new Event(EventReset::Manual);
            auto* holding = new Event(EventReset::Manual);
            Thread writer([holding] {
                flockfile(stdout);
                holding->Set();
                std::fputs("never written\n", stdout);
                std::fflush(stdout);
                funlockfile(stdout);
            });
            writer.Abandon();
            holding->Wait();
            ArmExitGuard(TellStop, 200);
            std::exit(7);
        },
        ::testing::ExitedWithCode(7), "");
}

// Set in a child forked from a process with threads: it has their memory
// but none of their stacks, which LeakSanitizer (in the sanitizer builds)
// would take for leaks at the child's exit.
std::atomic<bool> gForkedChild{false};

// The guard belongs to the process that armed it: a child forked meanwhile
// has none of its threads, and its exit() ends it at once with its status
// (the child's status is this process's).
TEST_F(ExitGuardDeathTest, AChildForkedWhileTheGuardIsArmedEndsAtOnceWithItsStatus) {
    EXPECT_EXIT(
        {
            alarm(kChildLimitS);
            gStopEvent = new Event(EventReset::Manual);
            // A thread that does not end: the guard of this process waits
            // its whole bound for it.
            new Thread([] { Event().Wait(); });
            ArmExitGuard(TellStop, kLongBoundMs);
            const pid_t child = fork();
            if (child == 0) {
                gForkedChild = true;
                std::exit(8);
            }
            const std::optional<int> status = testing::WaitForChild(child, 10000);
            if (!status) {
                kill(child, SIGKILL);
                testing::WaitForChild(child, 10000);
                std::fprintf(stderr, "the child still ran\n");
                _exit(99);
            }
            _exit(WIFEXITED(*status) ? WEXITSTATUS(*status) : 100);
        },
        ::testing::ExitedWithCode(8), "");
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

extern "C" int __lsan_is_turned_off() { return platform::gForkedChild.load() ? 1 : 0; }
