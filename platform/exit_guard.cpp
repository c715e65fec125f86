#include "platform/exit_guard.h"

#include <poll.h>
#include <signal.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/thread.h"

namespace platform {

namespace {

std::atomic<ExitStopProc> gTell{nullptr};
std::atomic<ExitFinishProc> gFinish{nullptr};
std::atomic<int> gWaitMs{0};
std::atomic<bool> gArmed{false};
// The process that armed the guard: a child forked meanwhile has none of its
// threads to wait for.
std::atomic<pid_t> gArmingProcess{0};
// The thread that ends the process for an exit() in progress; none before.
std::atomic<std::thread::id> gEnding{};

// exit()'s handler (on_exit hands it the status).
void EndProcess(int status, void*) { EndProcessIfGuarded(status); }

// Writes out what the stream holds, unless that could wait: a thread the
// guard gave up on may hold the stream's lock for ever (blocked writing to a
// pipe nobody reads), and a file that takes no data now would block the
// write. Such a stream's buffered text is lost with the process. Answers
// false when another thread holds the stream.
bool FlushWithoutWaiting(FILE* stream) {
    if (ftrylockfile(stream) != 0) return false;
    if (__fpending(stream) > 0) {
        pollfd p{fileno(stream), POLLOUT, 0};
        if (poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) != 0) fflush_unlocked(stream);
    }
    funlockfile(stream);
    return true;
}

}  // namespace

void EndProcessIfGuarded(int status) {
    if (!gArmed.load() || gArmingProcess.load() != getpid()) return;
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id none;
    if (!gEnding.compare_exchange_strong(none, self)) {
        // exit() again on the thread that runs the guard: end now.
        if (none == self) _exit(status);
        // Another thread ends the process within its bounded wait, which no
        // longer waits for this one.
        LeaveRunningThreads();
        for (;;) pause();
    }
    // This thread runs none of the program's code again: a thread that waits
    // for it to end goes on now, as for one that called exit() meanwhile.
    LeaveRunningThreads();
    if (ExitStopProc tell = gTell.load()) tell();
    WaitForRunningThreads(gWaitMs.load());
    if (ExitFinishProc finish = gFinish.load()) finish();
    // The program's own files have writers of their own; what stands in the
    // standard streams' buffers goes out when it can.
    bool held = !FlushWithoutWaiting(stdout);
    held = !FlushWithoutWaiting(stderr) || held;
    // A sanitizer's _exit flushes every stream before it ends the process,
    // and would wait for a held one; the system call itself does not.
    if (held) syscall(SYS_exit_group, status);
    _exit(status);
}

void ArmExitGuard(ExitStopProc tellThreadsToStop, int waitMs, ExitFinishProc finish) {
    gTell.store(tellThreadsToStop);
    gFinish.store(finish);
    gWaitMs.store(waitMs);
    gArmingProcess.store(getpid());
    gArmed.store(true);
    // Twice: the later registration runs first and ends the process; the
    // earlier one is where a second exit() meanwhile arrives.
    on_exit(EndProcess, nullptr);
    on_exit(EndProcess, nullptr);
}

void DisarmExitGuard() { gArmed.store(false); }

bool ExitGuardArmed() { return gArmed.load(); }

void IgnoreBrokenPipes() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace platform
