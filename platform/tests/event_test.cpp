/*
 * Checks how events and sockets are waited for together, and how Thread reports its end through an
 * event of its own. WaitForAny answers with the index of a ready handle or kWaitTimeout, so the
 * order of the handles in each list matters. Waits expected to succeed mostly have a bound of some
 * seconds, so that a lost wake-up shows as a failure instead of a hang.
 */
#include "platform/event.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "platform/thread.h"

namespace platform {
namespace {

TEST(Event, WaitTimesOutWhenNothingIsSet) {
    Event a, b(EventReset::Manual);
    EXPECT_EQ(WaitForAny({a, b}, 20), kWaitTimeout);
    EXPECT_EQ(WaitForAny({a, b}, 0), kWaitTimeout);
    EXPECT_FALSE(a.Wait(0));
}

TEST(Event, LowestSignalledIndexWinsAndOnlyItIsConsumed) {
    Event first, second, third;
    second.Set();
    third.Set();
    EXPECT_EQ(WaitForAny({first, second, third}, 100), 1);
    EXPECT_FALSE(second.IsSet()) << "the answered auto-reset event is consumed";
    EXPECT_TRUE(third.IsSet()) << "the others are left as they were";
    // The first wait used up second, so third is now the lowest one set; taking it leaves nothing
    // for the last wait.
    EXPECT_EQ(WaitForAny({first, second, third}, 100), 2);
    EXPECT_EQ(WaitForAny({first, second, third}, 0), kWaitTimeout);
}

TEST(Event, AutoResetIsConsumedOnceManualResetStays) {
    Event autoEvent(EventReset::Auto, true);
    EXPECT_TRUE(autoEvent.Wait(0));
    EXPECT_FALSE(autoEvent.Wait(0));

    Event manual(EventReset::Manual, true);
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));
    manual.Reset();
    EXPECT_FALSE(manual.Wait(0));
    manual.Set();
    manual.Set();  // setting twice is still one "set"
    manual.Reset();
    EXPECT_FALSE(manual.IsSet());
}

TEST(Event, SocketAndEventWaitedTogether) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    Event quit;
    WaitHandle handles[] = {quit, WaitHandle::SocketReadable(fds[0])};
    EXPECT_EQ(WaitForAny(handles, 10), kWaitTimeout);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_EQ(WaitForAny(handles, 1000), 1);
    EXPECT_EQ(WaitForAny(handles, 1000), 1) << "a socket is reported, not read";
    quit.Set();
    // The unread byte keeps the socket ready, so both handles are ready here and quit wins by its
    // lower index.
    EXPECT_EQ(WaitForAny(handles, 1000), 0);
    close(fds[0]);
    close(fds[1]);
}

TEST(Event, WakesAWaiterOnAnotherThread) {
    Event go, done;
    Thread worker([&] {
        if (go.Wait(5000)) done.Set();
    });
    // Set may run before the worker reaches its wait; the event stays set until then, so the
    // wake-up is not lost.
    go.Set();
    EXPECT_TRUE(done.Wait(5000));
    EXPECT_TRUE(worker.Join(5000));
}

TEST(Event, OneAutoResetReleasesOneOfTwoWaiters) {
    Event gate, stop(EventReset::Manual), counted(EventReset::Manual);
    std::atomic<int> passed{0};
    auto body = [&] {
        // The waiter that gets gate consumes it and sees index 0; the other sleeps on until stop
        // gives it index 1, and does not count.
        if (WaitForAny({gate, stop}, 5000) == 0) {
            ++passed;
            counted.Set();
        }
    };
    Thread a(body), b(body);
    gate.Set();
    // Once whichever waiter won has counted, release the other.
    EXPECT_TRUE(counted.Wait(5000));
    stop.Set();
    EXPECT_TRUE(a.Join(5000));
    EXPECT_TRUE(b.Join(5000));
    EXPECT_EQ(passed.load(), 1);
}

TEST(Thread, TimedJoinAndEndedEvent) {
    Event release;
    Thread t([&] { release.Wait(); });
    EXPECT_TRUE(t.Running());
    EXPECT_FALSE(t.Join(20)) << "still running: the wait times out";
    EXPECT_FALSE(t.Ended().IsSet());
    release.Set();
    EXPECT_EQ(WaitForOne(t.Ended(), 5000), 0);
    // The ended event is already set, so a join without any waiting time is enough. Once joined,
    // the object counts as not started and can be given a new body.
    EXPECT_TRUE(t.Join(0));
    EXPECT_FALSE(t.Started());
    EXPECT_TRUE(t.Start([] {}));
    EXPECT_TRUE(t.Join());
}

TEST(Thread, AnEscapingExceptionEndsOnlyTheThread) {
    // With a plain std::thread an exception leaving the body would call std::terminate and end the
    // whole test program.
    Thread t([] { throw std::runtime_error("boom"); });
    EXPECT_TRUE(t.Join(5000));
}

TEST(Thread, DestructorJoinsARunningThread) {
    std::atomic<bool> finished{false};
    {
        Thread t([&] {
            Event pause;
            // Nothing sets pause, so this is a 30 ms delay that lets the destructor begin while
            // the body still runs. The flag lives outside the block so it can be read after the
            // join.
            pause.Wait(30);
            finished = true;
        });
    }
    EXPECT_TRUE(finished.load());
}

}  // namespace
}  // namespace platform
