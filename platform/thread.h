#pragma once
// A joinable worker thread that signals an "ended" event when its body
// returns, so that another thread can wait for it with a time-out (as the
// system's shut-down does) and still join it cleanly afterwards.
//
// The threads that run now are known to the process: when the process ends
// through exit() while they run, the exit guard (exit_guard.h) waits for them
// a bounded time before it ends the process.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/event.h"

namespace platform {

class Thread {
public:
    // What a running thread shares with its Thread and with the list of the
    // process's running threads.
    struct State {
        // Set when the body has returned: the thread can be joined.
        Event Returned{EventReset::Manual, false};
        // Set once the thread will not run on: its body has returned (set
        // after Returned), or the thread left through exit() and waits for
        // the process's end (LeaveRunningThreads).
        Event Gone{EventReset::Manual, false};
        // The running thread's id (set by the thread itself when it starts).
        std::atomic<std::thread::id> Id{};
    };

    Thread();
    explicit Thread(std::function<void()> body);
    // Waits for the body to end and joins it, so a Thread never leaves a
    // joinable std::thread behind to terminate the process. The owner tells
    // the body to end first.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the body on a new thread; false when one is already running.
    // An exception escaping the body is caught and written to stderr.
    bool Start(std::function<void()> body);
    // Waits up to timeoutMs for the body to end (negative: for ever) and joins
    // the thread when it has; false on time-out, when the thread stays
    // running, and at once when the thread left through exit() (it never
    // runs on, so nothing could join it).
    bool Join(int timeoutMs = kInfinite);
    // Leaves a thread that is still running to itself (the process ends
    // without waiting for it): nothing joins it, and it no longer touches
    // this object. Whatever else the body uses, its owner must leave in place.
    void Abandon();
    // The end of a thread at the process's exit: sets stop, waits up to
    // timeoutMs for the body to end and joins it, and abandons a thread still
    // running then. Answers whether it ended (true when it was not running).
    bool StopWithin(Event& stop, int timeoutMs);
    // True from Start until the thread has ended (see Ended).
    bool Running() const { return thread_.joinable() && !state_->Gone.IsSet(); }
    bool Started() const { return thread_.joinable(); }
    // Set (manual reset) once the thread will not run on: its body has
    // returned, or it left through exit() while another thread ends the
    // process. A wait of one thread for another thus ends either way, and
    // the process's end does not wait for it. Waitable with WaitForAny.
    Event& Ended() { return state_->Gone; }
    std::thread::id id() const { return thread_.get_id(); }

private:
    std::thread thread_;
    std::shared_ptr<State> state_;
};

// Waits until every thread started through Thread that runs now, except the
// calling one, has ended or left, but at most timeoutMs in all; answers
// whether they all did. Takes no lock that a running body could hold.
bool WaitForRunningThreads(int timeoutMs);

// The calling thread will not run on (it waits for the process's end, or
// brings it about): the wait for the running threads no longer waits for it,
// and its Ended event is set. Nothing for a thread not started through
// Thread.
void LeaveRunningThreads();

}  // namespace platform
