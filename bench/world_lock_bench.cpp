// The world lock's cost beside std::recursive_mutex:
//   LockUnlock   one thread takes and gives back the lock (no other thread
//                asks): what every world operation pays
//   Nested       the holder takes a second level and gives both back
//   TwoThreads   two threads each take the lock, do about a microsecond of
//                work under it and give it back, again and again; with
//                the world lock each release hands the lock to the other
//                thread, with std::recursive_mutex the releasing thread
//                mostly takes it back at once. Items are the holds of both.
//
// Run: build/default/bin/world_lock_bench [benchmark flags]

#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>

#include "client/world/world_lock.h"

namespace {

using zarvo::TWorldLock;

template <class Lock>
Lock& SharedLock() {
    static Lock lock;
    return lock;
}

// About a microsecond of work that the compiler cannot drop.
std::uint64_t Work(std::uint64_t seed) {
    for (int i = 0; i < 300; ++i) seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return seed;
}

template <class Lock>
void BM_LockUnlock(benchmark::State& state) {
    Lock& lock = SharedLock<Lock>();
    for (auto _ : state) {
        lock.lock();
        benchmark::ClobberMemory();
        lock.unlock();
    }
}

template <class Lock>
void BM_Nested(benchmark::State& state) {
    Lock& lock = SharedLock<Lock>();
    for (auto _ : state) {
        lock.lock();
        lock.lock();
        benchmark::ClobberMemory();
        lock.unlock();
        lock.unlock();
    }
}

template <class Lock>
void BM_TwoThreads(benchmark::State& state) {
    Lock& lock = SharedLock<Lock>();
    std::uint64_t value = static_cast<std::uint64_t>(state.thread_index()) + 1;
    for (auto _ : state) {
        lock.lock();
        value = Work(value);
        lock.unlock();
    }
    benchmark::DoNotOptimize(value);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_TEMPLATE(BM_LockUnlock, TWorldLock);
BENCHMARK_TEMPLATE(BM_LockUnlock, std::recursive_mutex);
BENCHMARK_TEMPLATE(BM_Nested, TWorldLock);
BENCHMARK_TEMPLATE(BM_Nested, std::recursive_mutex);
BENCHMARK_TEMPLATE(BM_TwoThreads, TWorldLock)->Threads(2)->UseRealTime();
BENCHMARK_TEMPLATE(BM_TwoThreads, std::recursive_mutex)->Threads(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
