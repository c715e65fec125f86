#pragma once
// The one lock of the world model.
//
// Several threads read and change the world: the field's render, motion,
// animation and message threads, the network thread, the path resolver, the
// terrain thread and the game-data loader. A thread holds this lock while it
// walks a map's thing array or one of the lists that point at things, and
// every change that could leave another thread with a dangling pointer
// (growing the thing array, adding things, unlinking and freeing them,
// swapping a thing's model) is made under it.
//
// The lock is recursive, so a world operation may call another one. It is
// never held across a wait on another thread: a pause handshake releases it
// before it waits for the acknowledgement.
//
// The lock is fair: threads that wait for it get it in the order they came,
// and a release hands it straight to the first of them. The field's loops
// take it once or a few times per pass and, when a pass outlasts its
// interval, start the next pass at once; with a lock that lets the releasing
// thread take it back before a sleeping waiter wakes, such a loop would keep
// every other thread out for as long as it runs. Here a waiting thread is
// kept out for at most what is left of the holder's current hold.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zarvo {

class TWorldLock {
public:
    TWorldLock() = default;
    TWorldLock(const TWorldLock&) = delete;
    TWorldLock& operator=(const TWorldLock&) = delete;

    // Takes the lock (again, when the thread holds it), behind every thread
    // already waiting.
    void lock();
    // Takes the lock only when the thread holds it already, or when nobody
    // holds it and nobody waits for it.
    bool try_lock();
    // Gives one level of the lock back; the last one hands it to the first
    // waiting thread.
    void unlock();

    // Takes the lock as lock() does, but gives up its place in the queue and
    // answers false once stop() answers true; stop() is asked before the
    // thread queues and every pollMs while it waits, without any lock held.
    // When stop() throws, the thread leaves the queue (passing on the lock
    // when it was handed over meanwhile) and the exception goes on.
    bool LockUnless(const std::function<bool()>& stop, int pollMs);

    // Threads waiting for the lock now (its holder is not counted).
    std::size_t Waiting() const;
    // Whether the thread is waiting for the lock now.
    bool IsWaiting(std::thread::id thread) const;
    // Blocks until at least n threads wait for the lock, at most timeoutMs:
    // lets a test put waiters in place before it goes on. False when fewer
    // waited by then (a thread that took the lock without waiting, or never
    // asked).
    [[nodiscard]] bool AwaitWaiting(std::size_t n, int timeoutMs) const;
    // Whether the calling thread holds the lock.
    bool HeldByThisThread() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

private:
    // A thread in the queue; lives on that thread's stack while it waits.
    struct TWaiter {
        std::thread::id Thread;
        std::condition_variable Wake;
        bool Granted = false;
    };

    // Nobody holds the lock.
    static constexpr std::uint32_t kFree = 0;
    // A thread holds it (or it was handed to a waiter that has not woken
    // yet); nobody waits.
    static constexpr std::uint32_t kHeld = 1;
    // Held, and threads wait: a release goes through the queue.
    static constexpr std::uint32_t kContended = 2;

    // The slow path of lock(): queues the thread (or takes the lock when it
    // came free meanwhile). Answers false when stop gave the place up.
    bool LockQueued(const std::function<bool()>* stop, int pollMs);
    void TakeOwnership(std::thread::id self);
    // Takes a waiter that was not handed the lock out of the queue; under
    // queueLock_.
    void LeaveQueue(TWaiter& waiter);

    // kFree, kHeld or kContended. A thread takes a free lock with one
    // compare-and-swap and releases an uncontended one the same way;
    // everything else happens under queueLock_.
    std::atomic<std::uint32_t> state_{kFree};
    std::atomic<std::thread::id> owner_{};
    // Levels taken by the holder; read and written only by the holder.
    std::uint32_t depth_ = 0;

    mutable std::mutex queueLock_;
    std::deque<TWaiter*> queue_;
    mutable std::condition_variable queueGrew_;
};

// The world lock (made on first use).
TWorldLock& WorldLock();

using TWorldLockGuard = std::lock_guard<TWorldLock>;

}  // namespace zarvo
