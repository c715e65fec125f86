#pragma once
// The busy marks through which worker threads report that they are still
// working, and the two idle events that shut-down waits on.
//
// Each worker sets its own mark; every change recomputes both events under
// Lock, so a waiter sees them set exactly while the marks are clear:
// AllIdleEvent for the network thread, the game-data loader, scripts and the
// path resolver, DebugIdleEvent for the debug-log writer.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/event.h"

namespace zarvo {

class TShutdownObject {
public:
    // Starts with every mark clear except DebugBusy (the writer clears it
    // when it ends, or start-up does when no writer runs); the events then
    // match the marks.
    TShutdownObject();
    TShutdownObject(const TShutdownObject&) = delete;
    TShutdownObject& operator=(const TShutdownObject&) = delete;

    void SetNetworkBusy(bool busy);
    void SetLoaderBusy(bool busy);
    void SetDebugBusy(bool busy);
    void SetScriptBusy(bool busy);
    void SetPathBusyCount(std::int32_t count);
    // Sets each event while its marks are clear and resets it while any is
    // busy.
    void Recompute();

    // The exit wait of the main window: waits up to timeoutMs for
    // AllIdleEvent and logs "WorkerThreads terminated gracefully", or on
    // time-out "Wait_TimeOut on WorkerThreads" and one "Going = " line per
    // mark still busy. Answers whether the workers became idle in time.
    bool WaitForWorkerThreads(int timeoutMs);

    std::atomic<std::uint8_t> NetworkBusy{0};
    std::atomic<std::uint8_t> LoaderBusy{0};
    std::atomic<std::uint8_t> DebugBusy{1};
    std::atomic<std::uint8_t> ScriptBusy{0};
    std::atomic<std::int32_t> PathBusyCount{0};
    std::recursive_mutex Lock;
    // Asks a running path search to stop.
    std::atomic<std::uint8_t> ShuttingDown{0};
    platform::Event DebugIdleEvent{platform::EventReset::Manual, false};
    platform::Event AllIdleEvent{platform::EventReset::Manual, false};
};

}  // namespace zarvo
