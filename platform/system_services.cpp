/*
 * Supplies time and random numbers through one replaceable object. Services reads a global
 * pointer, where null stands for the real services, and SetServices swaps in others such as the
 * test double. Each implementation guards its engine with its own mutex; the double keeps its tick
 * and queue under that lock too.
 */
#include "platform/system_services.h"

#include <atomic>
#include <chrono>

namespace platform {

namespace {

std::int32_t Below(std::mt19937& engine, std::int32_t n) {
    // The distribution needs a lower bound no higher than its upper one, which n = 0 would break.
    if (n <= 0) return 0;
    return std::uniform_int_distribution<std::int32_t>(0, n - 1)(engine);
}

double Unit(std::mt19937& engine) { return std::uniform_real_distribution<double>(0.0, 1.0)(engine); }

RealSystemServices& RealServices() {
    static RealSystemServices real;
    return real;
}

std::atomic<SystemServices*> g_services{nullptr};

}  // namespace

std::uint32_t RealSystemServices::TickCount() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // The cast keeps the low 32 bits, so the tick wraps after about 49.7 days; unsigned
    // subtraction still gives the right gap across one wrap.
    return static_cast<std::uint32_t>(ms.count());
}

std::int32_t RealSystemServices::Random(std::int32_t n) {
    std::lock_guard lock(mutex_);
    return Below(engine_, n);
}

double RealSystemServices::RandomFloat() {
    std::lock_guard lock(mutex_);
    return Unit(engine_);
}

void RealSystemServices::Randomize() {
    std::lock_guard lock(mutex_);
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    engine_.seed(static_cast<std::uint32_t>(now ^ (now >> 32)) ^ std::random_device{}());
}

void RealSystemServices::Seed(std::uint32_t seed) {
    std::lock_guard lock(mutex_);
    engine_.seed(seed);
}

std::uint32_t FakeSystemServices::TickCount() {
    std::lock_guard lock(mutex_);
    return tick_;
}

std::int32_t FakeSystemServices::Random(std::int32_t n) {
    std::lock_guard lock(mutex_);
    // Comes before the queue, so a call with n <= 0 uses up no queued value.
    if (n <= 0) return 0;
    if (!queued_.empty()) {
        std::int32_t v = queued_.front();
        queued_.pop_front();
        v %= n;
        // A C++ remainder takes the sign of the dividend: for n = 6, a queued 8 gives 2 and -1
        // gives -1 + 6 = 5.
        return v < 0 ? v + n : v;
    }
    return Below(engine_, n);
}

double FakeSystemServices::RandomFloat() {
    std::lock_guard lock(mutex_);
    return Unit(engine_);
}

void FakeSystemServices::Seed(std::uint32_t seed) {
    std::lock_guard lock(mutex_);
    engine_.seed(seed);
}

void FakeSystemServices::SetTick(std::uint32_t tick) {
    std::lock_guard lock(mutex_);
    tick_ = tick;
}

void FakeSystemServices::Advance(std::uint32_t ms) {
    std::lock_guard lock(mutex_);
    tick_ += ms;
}

void FakeSystemServices::QueueRandom(std::int32_t value) {
    std::lock_guard lock(mutex_);
    queued_.push_back(value);
}

SystemServices& Services() {
    SystemServices* s = g_services.load(std::memory_order_acquire);
    return s ? *s : RealServices();
}

SystemServices* SetServices(SystemServices* services) {
    SystemServices* previous = g_services.exchange(services, std::memory_order_acq_rel);
    // Answers the real services rather than null, so ScopedServices can hand the result straight
    // back to SetServices.
    return previous ? previous : &RealServices();
}

}  // namespace platform
