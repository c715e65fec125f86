// The world lock's order: a released lock goes to the thread that waited
// longest, even before that thread has woken, so a thread that takes the
// lock again at once (a loop whose pass outlasted its interval) queues
// behind every thread already waiting; levels of a recursive hold; and a
// waiter that is told to stop giving its place up.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "client/world/world_lock.h"
#include "platform/event.h"
#include "platform/thread.h"

namespace zarvo::testing {
namespace {

// Threads that each take the lock once and note their number under it,
// queued one after the other, so their order in the queue is known.
class TQueuedThreads {
public:
    TQueuedThreads(TWorldLock& lock, std::vector<int>& order) : lock_(lock), order_(order) {}
    ~TQueuedThreads() { JoinAll(); }

    // The thread keeps the lock until release is set, when one is given.
    void Queue(int number, platform::Event* release = nullptr) {
        const std::size_t waiting = lock_.Waiting();
        threads_.push_back(std::make_unique<platform::Thread>([this, number, release] {
            std::lock_guard guard(lock_);
            order_.push_back(number);
            if (release) release->Wait();
        }));
        lock_.AwaitWaiting(waiting + 1);
    }
    void JoinAll() {
        for (auto& thread : threads_) thread->Join();
        threads_.clear();
    }

private:
    TWorldLock& lock_;
    std::vector<int>& order_;
    std::vector<std::unique_ptr<platform::Thread>> threads_;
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
    TQueuedThreads others(lock, order);
    lock.lock();
    EXPECT_TRUE(lock.try_lock()) << "the holder takes another level";
    lock.unlock();
    platform::Event release(platform::EventReset::Manual, false);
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
    std::atomic<int> answered{-1};
    lock.lock();
    platform::Thread loader([&] {
        const bool got = lock.LockUnless([&] { return stop.load(); }, 1);
        answered = got ? 1 : 0;
        if (got) lock.unlock();
    });
    lock.AwaitWaiting(1);
    others.Queue(2);
    stop = true;
    ASSERT_TRUE(loader.Join());
    EXPECT_EQ(answered, 0);
    EXPECT_EQ(lock.Waiting(), 1u);
    lock.unlock();
    others.JoinAll();
    EXPECT_EQ(order, std::vector<int>{2});

    // The last waiter leaving: the holder's release frees the lock.
    lock.lock();
    std::atomic<bool> stopNext{false};
    platform::Thread next([&] { answered = lock.LockUnless([&] { return stopNext.load(); }, 1) ? 1 : 0; });
    lock.AwaitWaiting(1);
    stopNext = true;
    ASSERT_TRUE(next.Join());
    EXPECT_EQ(answered, 0);
    lock.unlock();
    platform::Thread after([&] {
        answered = lock.LockUnless([] { return false; }, 1) ? 1 : 0;
        lock.unlock();
    });
    ASSERT_TRUE(after.Join());
    EXPECT_EQ(answered, 1);
}

}  // namespace
}  // namespace zarvo::testing
