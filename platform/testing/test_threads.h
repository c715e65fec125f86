#pragma once
// Test support: the threads a test starts, stopped on every way out of the
// test. An ASSERT that fails returns from the test at once, and an exception
// leaves it too; a thread still waiting then for what the test would have
// given it (a lock the test holds, an event it would have set, a flag it
// would have cleared) would keep the test's end waiting in its join for
// ever. Here the end of the scope first runs the release the test gave
// (which sets the events and flags and gives the locks back), then joins
// each thread, within a bound: a thread that still runs then ends the test
// program with a message rather than let it hang.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/thread.h"

namespace platform::testing {

class TTestThreads {
public:
    // How long the end of the scope waits for each thread after the release.
    static constexpr int kStopWaitMs = 30000;

    // release runs on the thread that ends the scope, only when a thread
    // started here has not been joined yet.
    explicit TTestThreads(std::function<void()> release = {}) : release_(std::move(release)) {}
    ~TTestThreads() {
        bool running = false;
        for (const auto& thread : threads_) running = running || thread->Started();
        if (!running) return;
        if (release_) release_();
        if (!Join(kStopWaitMs)) {
            std::fprintf(stderr, "A thread of the test did not end %d ms after it was released\n", kStopWaitMs);
            std::abort();
        }
    }
    TTestThreads(const TTestThreads&) = delete;
    TTestThreads& operator=(const TTestThreads&) = delete;

    // Starts body on a thread of its own.
    Thread& Start(std::function<void()> body) {
        threads_.push_back(std::make_unique<Thread>(std::move(body)));
        return *threads_.back();
    }
    // Joins every thread started so far (the test let them go itself), each
    // waited for up to timeoutMs; answers whether all ended.
    bool Join(int timeoutMs = kStopWaitMs) {
        bool ended = true;
        for (const auto& thread : threads_) ended = thread->Join(timeoutMs) && ended;
        return ended;
    }

private:
    std::function<void()> release_;
    std::vector<std::unique_ptr<Thread>> threads_;
};

}  // namespace platform::testing
