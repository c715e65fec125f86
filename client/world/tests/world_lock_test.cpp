// The world lock's order: a released lock goes to the thread that waited
// longest, even before that thread has woken, so a thread that takes the
// lock again at once (a loop whose pass outlasted its interval) queues
// behind every thread already waiting; levels of a recursive hold; and a
// waiter that is told to stop giving its place up, also when its stop test
// throws.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "client/world/world_lock.h"
#include "platform/event.h"
#include "platform/testing/test_threads.h"
#include "platform/thread.h"

namespace zarvo::testing {
namespace {

// How long a test waits for another thread to be where it wants it before it
// fails rather than hang.
constexpr int kLongWaitMs = 30000;

// Gives back every level of the lock the calling thread holds: what a test
// that fails with the lock held leaves for the threads that wait for it.
void ReleaseHeldLevels(TWorldLock& lock) {
    while (lock.HeldByThisThread()) lock.unlock();
}

// Threads that each take the lock once and note their number under it,
// queued one after the other, so their order in the queue is known. A test
// that fails leaves them the lock and sets their release events.
class TQueuedThreads {
public:
    TQueuedThreads(TWorldLock& lock, std::vector<int>& order) : lock_(lock), order_(order) {}

    // The thread keeps the lock until release is set, when one is given;
    // the event must outlive this object.
    void Queue(int number, platform::Event* release = nullptr) {
        const std::size_t waiting = lock_.Waiting();
        if (release) releases_.push_back(release);
        threads_.Start([this, number, release] {
            std::lock_guard guard(lock_);
            order_.push_back(number);
            if (release) release->Wait();
        });
        ASSERT_TRUE(lock_.AwaitWaiting(waiting + 1, kLongWaitMs)) << "thread " << number << " never queued";
    }
    void JoinAll() { ASSERT_TRUE(threads_.Join()); }

private:
    TWorldLock& lock_;
    std::vector<int>& order_;
    std::vector<platform::Event*> releases_;
    platform::testing::TTestThreads threads_{[this] {
        ReleaseHeldLevels(lock_);
        for (platform::Event* release : releases_) release->Set();
    }};
};

TEST(WorldLock, AThreadThatTakesTheLockAgainAtOnceQueuesBehindTheWaitingThreads) {
    TWorldLock lock;
    std::vector<int> order;
    TQueuedThreads others(lock, order);
    lock.lock();
    for (int number = 1; number <= 3; ++number) others.Queue(number);
    // As a loop does at the end of one pass and the start of the next.
    lock.unlock();
    lock.lock();
    order.push_back(0);
    lock.unlock();
    others.JoinAll();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 0}));
}

TEST(WorldLock, AReleasedLockBelongsToTheWaitingThreadBeforeItWakes) {
    TWorldLock lock;
    std::vector<int> order;
    platform::Event release(platform::EventReset::Manual, false);
    TQueuedThreads others(lock, order);
    lock.lock();
    EXPECT_TRUE(lock.try_lock()) << "the holder takes another level";
    lock.unlock();
    others.Queue(1, &release);
    lock.unlock();
    EXPECT_FALSE(lock.HeldByThisThread());
    // Whether the waiter has woken yet or not, the lock is its own.
    const bool taken = lock.try_lock();
    if (taken) lock.unlock();
    EXPECT_FALSE(taken);
    release.Set();
    others.JoinAll();
    EXPECT_EQ(order, std::vector<int>{1});
    // Nobody holds it or waits for it now.
    ASSERT_TRUE(lock.try_lock());
    lock.unlock();
}

TEST(WorldLock, OnlyTheLastLevelGivenBackHandsTheLockOn) {
    TWorldLock lock;
    std::vector<int> order;
    TQueuedThreads others(lock, order);
    lock.lock();
    lock.lock();
    others.Queue(1);
    lock.unlock();
    EXPECT_TRUE(lock.HeldByThisThread());
    EXPECT_EQ(lock.Waiting(), 1u);
    lock.unlock();
    others.JoinAll();
    EXPECT_EQ(order, std::vector<int>{1});
}

TEST(WorldLock, AWaiterToldToStopGivesItsPlaceUpAndTheLockStaysUsable) {
    TWorldLock lock;
    std::vector<int> order;
    TQueuedThreads others(lock, order);
    std::atomic<bool> stop{false};
    std::atomic<bool> stopNext{false};
    std::atomic<int> answered{-1};
    platform::testing::TTestThreads threads([&] {
        stop = true;
        stopNext = true;
        ReleaseHeldLevels(lock);
    });
    lock.lock();
    platform::Thread& loader = threads.Start([&] {
        const bool got = lock.LockUnless([&] { return stop.load(); }, 1);
        answered = got ? 1 : 0;
        if (got) lock.unlock();
    });
    ASSERT_TRUE(lock.AwaitWaiting(1, kLongWaitMs));
    others.Queue(2);
    stop = true;
    ASSERT_TRUE(loader.Join(kLongWaitMs));
    EXPECT_EQ(answered, 0);
    EXPECT_EQ(lock.Waiting(), 1u);
    lock.unlock();
    others.JoinAll();
    EXPECT_EQ(order, std::vector<int>{2});

    // The last waiter leaving: the holder's release frees the lock.
    lock.lock();
    platform::Thread& next =
        threads.Start([&] { answered = lock.LockUnless([&] { return stopNext.load(); }, 1) ? 1 : 0; });
    ASSERT_TRUE(lock.AwaitWaiting(1, kLongWaitMs));
    stopNext = true;
    ASSERT_TRUE(next.Join(kLongWaitMs));
    EXPECT_EQ(answered, 0);
    lock.unlock();
    platform::Thread& after = threads.Start([&] {
        answered = lock.LockUnless([] { return false; }, 1) ? 1 : 0;
        lock.unlock();
    });
    ASSERT_TRUE(after.Join(kLongWaitMs));
    EXPECT_EQ(answered, 1);
}

// A stop test that throws ends the wait by the exception. Whether the lock
// is still held by another thread or was handed to the waiter while its
// test ran, the waiter leaves the queue and the thread queued behind it gets
// the lock.
TEST(WorldLock, AWaiterWhoseStopTestThrowsLeavesTheQueueAndTheLockGoesOn) {
    for (bool handedOver : {false, true}) {
        SCOPED_TRACE(handedOver ? "handed over while the test ran" : "still held");
        TWorldLock lock;
        platform::Event testRunning(platform::EventReset::Manual, false);
        platform::Event released(platform::EventReset::Manual, false);
        std::atomic<int> calls{0};
        std::atomic<bool> threw{false};
        std::atomic<bool> heldAfterThrow{true};
        // Queued behind the waiter; gives up after ten seconds rather than
        // hang when the lock was lost.
        std::atomic<int> answered{-1};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::atomic<bool> stopNext{false};
        platform::testing::TTestThreads threads([&] {
            stopNext = true;
            released.Set();
            ReleaseHeldLevels(lock);
        });
        lock.lock();
        platform::Thread& waiter = threads.Start([&] {
            try {
                // The first call comes before the thread queues; the second
                // one while it waits.
                lock.LockUnless(
                    [&]() -> bool {
                        if (++calls < 2) return false;
                        testRunning.Set();
                        // Bounded: a test that fails before it releases
                        // still ends this thread.
                        released.Wait(kLongWaitMs);
                        throw std::runtime_error("stop test failed");
                    },
                    1);
            } catch (const std::runtime_error&) {
                threw = true;
            }
            heldAfterThrow = lock.HeldByThisThread();
        });
        ASSERT_TRUE(lock.AwaitWaiting(1, kLongWaitMs));
        platform::Thread& next = threads.Start([&] {
            const bool got = lock.LockUnless(
                [&] { return stopNext.load() || std::chrono::steady_clock::now() > deadline; }, 5);
            answered = got ? 1 : 0;
            if (got) lock.unlock();
        });
        ASSERT_TRUE(lock.AwaitWaiting(2, kLongWaitMs));
        ASSERT_TRUE(testRunning.Wait(10000));
        // The waiter is first in the queue: a release now goes to it.
        if (handedOver) lock.unlock();
        released.Set();
        ASSERT_TRUE(waiter.Join(10000));
        EXPECT_TRUE(threw);
        EXPECT_FALSE(heldAfterThrow);
        if (handedOver) {
            // The waiter passed the lock on to the next thread.
            EXPECT_EQ(lock.Waiting(), 0u);
        } else {
            // Only the next thread is left for the release to find.
            ASSERT_EQ(lock.Waiting(), 1u);
            lock.unlock();
        }
        ASSERT_TRUE(next.Join(kLongWaitMs));
        EXPECT_EQ(answered, 1);
        EXPECT_TRUE(lock.try_lock());
        lock.unlock();
    }
}

}  // namespace
}  // namespace zarvo::testing
