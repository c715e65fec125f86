/*
 * Keeps an event's state twice, as a flag under a mutex and as an eventfd counter that poll() can
 * watch, and changes both under the same lock. The single waits pass through WaitForAny, which
 * polls every descriptor at once. A readable descriptor is only a hint: TryTake then decides by
 * the flag whether this waiter gets the event.
 */
#include "platform/event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace platform {

Event::Event(EventReset reset, bool initiallySet) : reset_(reset) {
    fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd_ < 0) {
        // Without an eventfd no wait in the program can work; this only happens
        // when the process has run out of descriptors.
        std::perror("eventfd");
        std::abort();
    }
    if (initiallySet) Set();
}

Event::~Event() {
    if (fd_ >= 0) close(fd_);
}

void Event::Set() {
    std::lock_guard lock(mutex_);
    // Sets don't add up: two before a take leave the counter at 1 and release one auto-reset
    // waiter, not two.
    if (set_) return;
    set_ = true;
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(fd_, &one, sizeof one);
}

void Event::Reset() {
    std::lock_guard lock(mutex_);
    if (!set_) return;
    set_ = false;
    std::uint64_t value;
    // Brings the counter back to 0, so poll() stops reporting the descriptor.
    [[maybe_unused]] auto n = read(fd_, &value, sizeof value);
}

bool Event::IsSet() const {
    std::lock_guard lock(mutex_);
    return set_;
}

bool Event::TryTake() {
    std::lock_guard lock(mutex_);
    if (!set_) return false;
    // Test and clear share one lock, so of several waiters woken by one Set only one gets the
    // event.
    if (reset_ == EventReset::Auto) {
        set_ = false;
        std::uint64_t value;
        [[maybe_unused]] auto n = read(fd_, &value, sizeof value);
    }
    return true;
}

// A failed wait gives false just as a time-out does.
bool Event::Wait(int timeoutMs) { return WaitForOne(*this, timeoutMs) == 0; }

WaitHandle WaitHandle::Socket(int fd, short pollEvents) {
    WaitHandle h;
    h.socket = fd;
    h.events = pollEvents;
    return h;
}

WaitHandle WaitHandle::SocketReadable(int fd) { return Socket(fd, POLLIN); }

int WaitForAny(std::span<const WaitHandle> handles, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    std::vector<pollfd> fds(handles.size());
    for (;;) {
        for (std::size_t i = 0; i < handles.size(); ++i) {
            const WaitHandle& h = handles[i];
            fds[i].fd = h.event ? h.event->fd() : h.socket;
            fds[i].events = h.event ? short(POLLIN) : h.events;
            fds[i].revents = 0;
        }
        int wait = -1;
        if (timeoutMs >= 0) {
            // The cast drops fractions: with 0.4 ms left poll() gets 0, and the loop goes round
            // until the deadline has passed.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        int n = poll(fds.data(), fds.size(), wait);
        if (n < 0) {
            if (errno == EINTR) continue;
            return kWaitFailed;
        }
        if (n > 0) {
            // Lowest index first; an event may have been taken by another waiter
            // between poll() and here, in which case the next one is tried.
            for (std::size_t i = 0; i < handles.size(); ++i) {
                if (!fds[i].revents) continue;
                const WaitHandle& h = handles[i];
                if (h.event) {
                    if (h.event->TryTake()) return static_cast<int>(i);
                } else {
                    return static_cast<int>(i);
                }
            }
        }
        // Also reached when other waiters took every reported event: if that happens 30 ms into a
        // 100 ms wait, the next poll() gets about 70.
        if (timeoutMs >= 0 && Clock::now() >= deadline) return kWaitTimeout;
    }
}

int WaitForOne(const WaitHandle& handle, int timeoutMs) {
    return WaitForAny(std::span<const WaitHandle>(&handle, 1), timeoutMs);
}

}  // namespace platform
