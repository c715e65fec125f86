#pragma once
// Waiting on the GUI thread in the lobby and network thread tests: its
// events are delivered while a condition is awaited, so what another thread
// hands to it (the lobby windows' calls, the main window's commands) arrives
// during the wait.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace zarvo::testing {

// The longest any step of these tests waits for a peer, a thread or a window.
inline constexpr int kWaitMs = 10000;

// Delivers the GUI thread's events until `done` holds; false when it still
// does not after `timeoutMs`.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace zarvo::testing
