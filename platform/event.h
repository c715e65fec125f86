#pragma once
// Events and waits in the manner of the system's threads: manual- and
// auto-reset events that can be waited on together with sockets, with a
// time-out in milliseconds, and a result that says which handle woke the wait.
//
// An Event is backed by an eventfd, which is readable while the event is set,
// so one poll() covers events and sockets alike.

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <span>
#include <vector>

namespace platform {

enum class EventReset { Manual, Auto };

class Event {
public:
    explicit Event(EventReset reset = EventReset::Auto, bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Waits until the event is set or the time-out passes; consumes an
    // auto-reset event. A negative time-out waits for ever.
    bool Wait(int timeoutMs = -1);

    EventReset reset() const { return reset_; }
    int fd() const { return fd_; }

    // Takes the event if it is set: clears an auto-reset event and answers
    // true; a manual-reset event stays set. Used by the waits below.
    bool TryTake();

private:
    EventReset reset_;
    int fd_ = -1;
    mutable std::mutex mutex_;
    bool set_ = false;
};

// What a wait can be woken by: an event, or a socket becoming ready for the
// poll() conditions given (POLLIN by default; errors and hang-ups always wake).
struct WaitHandle {
    Event* event = nullptr;
    int socket = -1;
    short events = 0;

    WaitHandle(Event& e) : event(&e) {}  // NOLINT: a handle converts from an event
    static WaitHandle Socket(int fd, short pollEvents);
    static WaitHandle SocketReadable(int fd);

private:
    WaitHandle() = default;
};

// Wait results: the index of the handle that woke the wait, or one of these.
inline constexpr int kWaitTimeout = -1;
inline constexpr int kWaitFailed = -2;
inline constexpr int kInfinite = -1;

// Waits until any handle is signalled and answers the lowest index among the
// signalled ones. An auto-reset event is consumed only when it is the one
// answered; a socket is only reported, never read. A negative time-out waits
// for ever; a zero time-out only tests.
int WaitForAny(std::span<const WaitHandle> handles, int timeoutMs);
inline int WaitForAny(std::initializer_list<WaitHandle> handles, int timeoutMs) {
    return WaitForAny(std::span<const WaitHandle>(handles.begin(), handles.size()), timeoutMs);
}
// Waits for one handle: answers 0 when it is signalled, else kWaitTimeout.
int WaitForOne(const WaitHandle& handle, int timeoutMs);

}  // namespace platform
