#include "platform/exit_guard.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/thread.h"

namespace platform {

namespace {

std::atomic<ExitStopProc> gTell{nullptr};
std::atomic<int> gWaitMs{0};
std::atomic<bool> gArmed{false};
// The thread that ends the process for an exit() in progress; none before.
std::atomic<std::thread::id> gEnding{};

// exit()'s handler (on_exit hands it the status).
void EndProcess(int status, void*) { EndProcessIfGuarded(status); }

}  // namespace

void EndProcessIfGuarded(int status) {
    if (!gArmed.load()) return;
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id none;
    if (!gEnding.compare_exchange_strong(none, self)) {
        // exit() again on the thread that runs the guard: end now.
        if (none == self) _exit(status);
        // Another thread ends the process within its bounded wait.
        for (;;) pause();
    }
    if (ExitStopProc tell = gTell.load()) tell();
    WaitForRunningThreads(gWaitMs.load());
    std::fflush(nullptr);
    _exit(status);
}

void ArmExitGuard(ExitStopProc tellThreadsToStop, int waitMs) {
    gTell.store(tellThreadsToStop);
    gWaitMs.store(waitMs);
    gArmed.store(true);
    // Twice: the later registration runs first and ends the process; the
    // earlier one is where a second exit() meanwhile arrives.
    on_exit(EndProcess, nullptr);
    on_exit(EndProcess, nullptr);
}

void DisarmExitGuard() { gArmed.store(false); }

bool ExitGuardArmed() { return gArmed.load(); }

}  // namespace platform
