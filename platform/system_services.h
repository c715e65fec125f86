#pragma once
// The millisecond tick and the random source, behind one interface that tests
// replace to drive time and dice.

#include <cstdint>
#include <deque>
#include <mutex>
#include <random>

namespace platform {

class SystemServices {
public:
    virtual ~SystemServices() = default;
    // Milliseconds since an arbitrary start, wrapping at 2^32.
    virtual std::uint32_t TickCount() = 0;
    // A whole number in 0..n-1; 0 when n <= 0.
    virtual std::int32_t Random(std::int32_t n) = 0;
    // A number in [0, 1).
    virtual double RandomFloat() = 0;
    // Seeds the random source from the clock.
    virtual void Randomize() = 0;
    virtual void Seed(std::uint32_t seed) = 0;
};

// The services of the running program: a steady clock and a seedable engine.
class RealSystemServices : public SystemServices {
public:
    std::uint32_t TickCount() override;
    std::int32_t Random(std::int32_t n) override;
    double RandomFloat() override;
    void Randomize() override;
    void Seed(std::uint32_t seed) override;

private:
    std::mutex mutex_;
    std::mt19937 engine_{0x5A52u};
};

// A test double: time moves only when the test says so, and dice answer
// queued values first (each reduced into range), then a fixed-seed engine.
class FakeSystemServices : public SystemServices {
public:
    std::uint32_t TickCount() override;
    std::int32_t Random(std::int32_t n) override;
    double RandomFloat() override;
    void Randomize() override {}
    void Seed(std::uint32_t seed) override;

    void SetTick(std::uint32_t tick);
    void Advance(std::uint32_t ms);
    // The next Random(n) calls answer these values (taken modulo n).
    void QueueRandom(std::int32_t value);

private:
    std::mutex mutex_;
    std::uint32_t tick_ = 0;
    std::deque<std::int32_t> queued_;
    std::mt19937 engine_{1u};
};

// The services in use; the real ones unless a test installed others.
SystemServices& Services();
// Installs services (nullptr restores the real ones); answers the previous.
SystemServices* SetServices(SystemServices* services);

// Scoped installation for tests.
class ScopedServices {
public:
    explicit ScopedServices(SystemServices& s) : previous_(SetServices(&s)) {}
    ~ScopedServices() { SetServices(previous_); }
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    SystemServices* previous_;
};

// The system's own names for them.
inline std::uint32_t GetTickCount() { return Services().TickCount(); }
inline std::int32_t Random(std::int32_t n) { return Services().Random(n); }
inline double RandomFloat() { return Services().RandomFloat(); }
inline void Randomize() { Services().Randomize(); }

}  // namespace platform
