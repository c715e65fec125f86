#pragma once
// A joinable worker thread that signals an "ended" event when its body
// returns, so that another thread can wait for it with a time-out (as the
// system's shut-down does) and still join it cleanly afterwards.

#include <functional>
#include <string>
#include <thread>

#include "platform/event.h"

namespace platform {

class Thread {
public:
    Thread() = default;
    explicit Thread(std::function<void()> body) { Start(std::move(body)); }
    // Waits for the body to end and joins it, so a Thread never leaves a
    // joinable std::thread behind to terminate the process.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the body on a new thread; false when one is already running.
    // An exception escaping the body is caught and written to stderr.
    bool Start(std::function<void()> body);
    // Waits up to timeoutMs for the body to end (negative: for ever) and joins
    // the thread when it has; false on time-out, when the thread stays running.
    bool Join(int timeoutMs = kInfinite);
    // True from Start until the body has returned.
    bool Running() const { return thread_.joinable() && !ended_.IsSet(); }
    bool Started() const { return thread_.joinable(); }
    // Set (manual reset) when the body has returned; waitable with WaitForAny.
    Event& Ended() { return ended_; }
    std::thread::id id() const { return thread_.get_id(); }

private:
    std::thread thread_;
    Event ended_{EventReset::Manual, false};
};

}  // namespace platform
