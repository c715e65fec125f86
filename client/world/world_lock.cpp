#include "client/world/world_lock.h"

#include <algorithm>
#include <chrono>

namespace zarvo {

// The state word and the queue keep one rule: threads wait only while the
// state is kContended, and the state leaves kContended only under
// queueLock_. So a thread that finds the lock free finds nobody waiting,
// and the holder's release sees every thread that queued before it.

void TWorldLock::TakeOwnership(std::thread::id self) {
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
}

void TWorldLock::lock() {
    const std::thread::id self = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++depth_;
        return;
    }
    std::uint32_t expected = kFree;
    if (state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
        TakeOwnership(self);
        return;
    }
    LockQueued(nullptr, 0);
}

bool TWorldLock::try_lock() {
    const std::thread::id self = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++depth_;
        return true;
    }
    std::uint32_t expected = kFree;
    if (!state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
        return false;
    TakeOwnership(self);
    return true;
}

bool TWorldLock::LockUnless(const std::function<bool()>& stop, int pollMs) {
    if (try_lock()) return true;
    if (stop()) return false;
    return LockQueued(&stop, std::max(pollMs, 1));
}

bool TWorldLock::LockQueued(const std::function<bool()>* stop, int pollMs) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock guard(queueLock_);
    // Mark the lock contended, unless it came free meanwhile.
    for (;;) {
        std::uint32_t seen = state_.load(std::memory_order_relaxed);
        if (seen == kFree) {
            if (state_.compare_exchange_weak(seen, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
                guard.unlock();
                TakeOwnership(self);
                return true;
            }
            continue;
        }
        if (seen == kHeld && !state_.compare_exchange_weak(seen, kContended, std::memory_order_relaxed)) continue;
        break;
    }

    TWaiter waiter;
    waiter.Thread = self;
    queue_.push_back(&waiter);
    queueGrew_.notify_all();
    try {
        while (!waiter.Granted) {
            if (!stop) {
                waiter.Wake.wait(guard);
                continue;
            }
            if (waiter.Wake.wait_for(guard, std::chrono::milliseconds(pollMs), [&] { return waiter.Granted; })) break;
            // Asked without the queue's lock: stop() may take locks of its own.
            guard.unlock();
            const bool stopping = (*stop)();
            guard.lock();
            if (stopping && !waiter.Granted) {
                LeaveQueue(waiter);
                return false;
            }
        }
    } catch (...) {
        // The wait ends by an exception (a stop test that throws). The record
        // lives on this stack: it leaves the queue before the frame does, or
        // a release would hand the lock to nobody. A lock handed to it
        // meanwhile goes on to the next waiter.
        if (!guard.owns_lock()) guard.lock();
        if (!waiter.Granted) {
            LeaveQueue(waiter);
            throw;
        }
        guard.unlock();
        TakeOwnership(self);
        unlock();
        throw;
    }
    guard.unlock();
    // The releasing thread handed the lock over under queueLock_: what it
    // did while holding it is visible here.
    TakeOwnership(self);
    return true;
}

void TWorldLock::LeaveQueue(TWaiter& waiter) {
    queue_.erase(std::find(queue_.begin(), queue_.end(), &waiter));
    // The holder still holds it; with nobody left waiting its release needs
    // no hand-over.
    if (queue_.empty()) state_.store(kHeld, std::memory_order_relaxed);
}

void TWorldLock::unlock() {
    if (--depth_ > 0) return;
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    std::uint32_t expected = kHeld;
    if (state_.compare_exchange_strong(expected, kFree, std::memory_order_release, std::memory_order_relaxed)) return;

    std::lock_guard guard(queueLock_);
    if (queue_.empty()) {
        // Every waiter gave its place up.
        state_.store(kFree, std::memory_order_release);
        return;
    }
    // Straight to the first waiter: the lock never becomes free on the way,
    // so this thread, when it asks again at once, queues behind it.
    TWaiter* next = queue_.front();
    queue_.pop_front();
    if (queue_.empty()) state_.store(kHeld, std::memory_order_relaxed);
    next->Granted = true;
    next->Wake.notify_one();
}

std::size_t TWorldLock::Waiting() const {
    std::lock_guard guard(queueLock_);
    return queue_.size();
}

bool TWorldLock::IsWaiting(std::thread::id thread) const {
    std::lock_guard guard(queueLock_);
    return std::any_of(queue_.begin(), queue_.end(), [&](const TWaiter* w) { return w->Thread == thread; });
}

bool TWorldLock::AwaitWaiting(std::size_t n, int timeoutMs) const {
    std::unique_lock guard(queueLock_);
    return queueGrew_.wait_for(guard, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                               [&] { return queue_.size() >= n; });
}

TWorldLock& WorldLock() {
    // A function-local object: built on first use, never by a static
    // constructor of the library.
    static TWorldLock lock;
    return lock;
}

}  // namespace zarvo
