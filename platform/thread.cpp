#include "platform/thread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// The threads that run now. Made once and never freed: threads still end,
// and the exit guard still looks here, while exit() frees static objects.
struct RunningThreads {
    std::mutex Lock;
    std::vector<std::shared_ptr<Thread::State>> States;
};

// The state of the calling thread when Thread started it.
thread_local Thread::State* tOwnState = nullptr;

RunningThreads& RunningList() {
    static auto* running = new RunningThreads;
    return *running;
}

void Forget(const std::shared_ptr<Thread::State>& state) {
    RunningThreads& running = RunningList();
    std::lock_guard guard(running.Lock);
    auto it = std::find(running.States.begin(), running.States.end(), state);
    if (it != running.States.end()) running.States.erase(it);
}

}  // namespace

Thread::Thread() : state_(std::make_shared<State>()) {}

Thread::Thread(std::function<void()> body) : Thread() { Start(std::move(body)); }

Thread::~Thread() {
    // A thread that left through exit() is never joined.
    if (!Join(kInfinite)) Abandon();
}

bool Thread::Start(std::function<void()> body) {
    if (thread_.joinable()) return false;
    // An abandoned thread keeps its own state: a new one gets another.
    if (state_.use_count() > 1) state_ = std::make_shared<State>();
    state_->Returned.Reset();
    state_->Gone.Reset();
    {
        RunningThreads& running = RunningList();
        std::lock_guard guard(running.Lock);
        running.States.push_back(state_);
    }
    // The thread holds the state, never this object, so it may outlive it.
    thread_ = std::thread([state = state_, body = std::move(body)] {
        state->Id.store(std::this_thread::get_id());
        tOwnState = state.get();
        try {
            body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "thread ended by an exception: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "thread ended by an unknown exception\n");
        }
        tOwnState = nullptr;
        Forget(state);
        // Returned first: whoever sees Gone then knows whether it may join.
        state->Returned.Set();
        state->Gone.Set();
    });
    return true;
}

bool Thread::Join(int timeoutMs) {
    if (!thread_.joinable()) return true;
    if (thread_.get_id() == std::this_thread::get_id()) return false;
    if (WaitForOne(state_->Gone, timeoutMs) != 0) return false;
    if (!state_->Returned.IsSet()) return false;
    thread_.join();
    return true;
}

void Thread::Abandon() {
    if (!thread_.joinable()) return;
    if (state_->Returned.IsSet()) {
        thread_.join();
        return;
    }
    thread_.detach();
}

bool Thread::StopWithin(Event& stop, int timeoutMs) {
    if (!Running()) return true;
    stop.Set();
    if (Join(timeoutMs)) return true;
    Abandon();
    return false;
}

bool WaitForRunningThreads(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    std::vector<std::shared_ptr<Thread::State>> states;
    {
        RunningThreads& running = RunningList();
        std::lock_guard guard(running.Lock);
        states = running.States;
    }
    const std::thread::id self = std::this_thread::get_id();
    bool allEnded = true;
    for (const auto& state : states) {
        if (state->Id.load() == self) continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (!state->Gone.Wait(static_cast<int>(std::max<long long>(left, 0)))) allEnded = false;
    }
    return allEnded;
}

void LeaveRunningThreads() {
    if (Thread::State* state = tOwnState) state->Gone.Set();
}

}  // namespace platform
