/*
 * Turns the busy marks of the worker threads into two events that shut-down can wait on. Each
 * setter stores its mark and recomputes the events under one lock, so the two change together. The
 * exit wait itself runs without the lock, since workers need it to report that they are idle.
 */
#include "client/world/shutdown_object.h"

#include "client/world/debug_log.h"

namespace zarvo {

TShutdownObject::TShutdownObject() { Recompute(); }

void TShutdownObject::SetNetworkBusy(bool busy) {
    std::lock_guard guard(Lock);
    NetworkBusy = busy ? 1 : 0;
    Recompute();
}

void TShutdownObject::SetLoaderBusy(bool busy) {
    std::lock_guard guard(Lock);
    LoaderBusy = busy ? 1 : 0;
    Recompute();
}

void TShutdownObject::SetDebugBusy(bool busy) {
    std::lock_guard guard(Lock);
    DebugBusy = busy ? 1 : 0;
    Recompute();
}

void TShutdownObject::SetScriptBusy(bool busy) {
    std::lock_guard guard(Lock);
    ScriptBusy = busy ? 1 : 0;
    Recompute();
}

void TShutdownObject::SetPathBusyCount(std::int32_t count) {
    std::lock_guard guard(Lock);
    PathBusyCount = count;
    Recompute();
}

void TShutdownObject::Recompute() {
    // The setters already hold this lock, which works because the mutex is recursive.
    std::lock_guard guard(Lock);
    // DebugBusy is left out, so a running debug writer does not hold up WaitForWorkerThreads.
    bool allIdle = !NetworkBusy && !LoaderBusy && !ScriptBusy && PathBusyCount == 0;
    // A mark that turns busy again must make the waiters wait again.
    if (allIdle)
        AllIdleEvent.Set();
    else
        AllIdleEvent.Reset();
    if (!DebugBusy)
        DebugIdleEvent.Set();
    else
        DebugIdleEvent.Reset();
}

bool TShutdownObject::WaitForWorkerThreads(int timeoutMs) {
    if (AllIdleEvent.Wait(timeoutMs)) {
        DebugLog("Main", "WorkerThreads terminated gracefully");
        return true;
    }
    DebugLog("Main", "Wait_TimeOut on WorkerThreads");
    // The marks are read after the time-out: a worker that finished in between gets no line, yet
    // the answer stays false.
    std::lock_guard guard(Lock);
    if (PathBusyCount > 0) DebugLog("Main", "Going = Misc");
    if (ScriptBusy) DebugLog("Main", "Going = Script");
    if (NetworkBusy) DebugLog("Main", "Going = Socket");
    if (LoaderBusy) DebugLog("Main", "Going = WorldItems");
    return false;
}

}  // namespace zarvo
