#include "client/world/debug_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "client/world/shutdown_object.h"
#include "client/world/startup_services.h"
#include "platform/paths.h"

namespace zarvo {

std::atomic<bool> DebugMode{false};
std::unique_ptr<TStringList> LogQueue;
std::mutex LogQueueLock;
std::unique_ptr<platform::Event> LogQueueEvent;
std::unique_ptr<platform::Thread> DebugThread;

namespace {

// How long the writer gets to end when the process ends through exit()
// without FinishDebugLog.
constexpr int kWriterExitWaitMs = 1000;

// Ends the writer when the process ends through exit() without
// FinishDebugLog (manual reset).
std::unique_ptr<platform::Event> WriterStop;

const char kDebugFileName[] = "Debug.txt";

std::optional<std::filesystem::path> DebugFilePath() {
    auto path = platform::ResolvePath(ProgramFolder, kDebugFileName);
    if (!path || !std::filesystem::is_regular_file(*path)) return std::nullopt;
    return path;
}

std::tm LocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::string FormatNow(const char* format) {
    std::tm local = LocalNow();
    char text[32] = {};
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// Writes all of text to fd; failures are ignored (the log never stops the
// program).
void WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The log file the writer was started with; kept for the last lines at an
// exit (made once, never freed: the exit may come while statics go).
std::filesystem::path& LogFilePath() {
    static auto* path = new std::filesystem::path;
    return *path;
}

// Appends the lines, each with its line break, to the file.
void WriteLines(int fd, const std::vector<std::string>& lines) {
    std::string block;
    for (const std::string& line : lines) {
        block += line;
        block += "\r\n";
    }
    if (fd >= 0) WriteAll(fd, block);
}

// Takes every queued line out of the queue and appends it to the file, so
// each line is written once and the queue does not grow.
void FlushLogQueue(int fd) {
    std::vector<std::string> lines;
    {
        std::lock_guard guard(LogQueueLock);
        if (!LogQueue) return;
        lines.swap(LogQueue->Strings);
    }
    WriteLines(fd, lines);
}

// The writer: waits on LogQueueEvent (flush), ExitEvent (finish) and
// WriterStop (finish at once), with a 2000 ms time-out; takes LogQueueLock
// only to take the queued lines. It keeps the events and the shutdown object
// it was started with: at an exit without FinishDebugLog they are left
// allocated for it (TWriterAtExit, and the start-up services' own). It is
// given the log file's path rather than reading the program folder, which an
// exit may already have destroyed by the time the writer opens the file.
void DebugWriterThread(const std::filesystem::path& file, platform::Event* queued, platform::Event* exitEvent,
                       platform::Event* stop, TShutdownObject* shutdown) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    int woke = platform::kWaitTimeout;
    while (woke != 1 && woke != 2 && woke != platform::kWaitFailed) {
        woke = platform::WaitForAny({*queued, *exitEvent, *stop}, 2000);
        if (woke == 0) FlushLogQueue(fd);
    }
    // Let the other threads' last lines arrive before the final flush (not
    // when the process is ending without its shut-down: nothing waits then,
    // and a stop that comes meanwhile ends the wait, so the lines queued so
    // far are written within the exit's bounded wait).
    if (woke == 1) platform::WaitForAny({shutdown->AllIdleEvent, *stop}, 5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    FlushLogQueue(fd);
    if (fd >= 0) ::close(fd);
    if (woke == 2) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    shutdown->SetDebugBusy(false);
}

// Should the process end through exit() with the writer still running (no
// exit guard armed, FinishDebugLog never ran), the writer is told to stop and
// given a bounded time; one that has not ended by then is left running, with
// the queue and the events it uses left allocated.
struct TWriterAtExit {
    ~TWriterAtExit() {
        if (!DebugThread || !WriterStop) return;
        if (DebugThread->StopWithin(*WriterStop, kWriterExitWaitMs)) return;
        std::lock_guard guard(LogQueueLock);
        (void)LogQueue.release();
        (void)LogQueueEvent.release();
        (void)WriterStop.release();
    }
} writerAtExit;

}  // namespace

std::string DebugDateText() { return FormatNow("%Y-%m-%d"); }
std::string DebugTimeText() { return FormatNow("%H:%M:%S"); }

void DebugLog(std::string_view category, std::string_view text) {
    if (!DebugMode) return;
    std::string line = DebugTimeText();
    line += " [";
    line += category;
    line += "] ";
    line += text;
    std::lock_guard guard(LogQueueLock);
    if (!LogQueue) return;
    LogQueue->Add(line);
    if (LogQueueEvent) LogQueueEvent->Set();
}

void AppendDebugLine(std::string_view text) {
    if (!DebugMode) return;
    auto path = DebugFilePath();
    if (!path) return;
    int fd = ::open(path->c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return;
    WriteAll(fd, std::string(text) + "\r\n");
    ::close(fd);
}

void StartDebugLog() {
    DebugMode = false;
    const std::optional<std::filesystem::path> path = DebugFilePath();
    const int fd = path ? ::open(path->c_str(), O_RDWR | O_TRUNC | O_CLOEXEC) : -1;
    if (fd < 0) {
        // No writer will run to clear the mark, so exit must not wait for one.
        ShutdownObject->SetDebugBusy(false);
        return;
    }
    DebugMode = true;
    WriteAll(fd, "****DebugMode activated due to presence of Debug.txt file " + DebugDateText() + " at " +
                     DebugTimeText() + "\r\n");
    {
        std::lock_guard guard(LogQueueLock);
        LogQueue = std::make_unique<TStringList>();
        LogQueueEvent = std::make_unique<platform::Event>(platform::EventReset::Auto, false);
    }
    LogFilePath() = *path;
    WriterStop = std::make_unique<platform::Event>(platform::EventReset::Manual, false);
    DebugThread = std::make_unique<platform::Thread>();
    DebugThread->Start([file = *path, queued = LogQueueEvent.get(), exitEvent = ExitEvent.get(),
                        stop = WriterStop.get(), shutdown = ShutdownObject.get()] {
        DebugWriterThread(file, queued, exitEvent, stop, shutdown);
    });
    WriteAll(fd, "[DebugThread]: Activated\r\n");
    ::close(fd);
}

bool FinishDebugLog(int timeoutMs) {
    bool inTime = ShutdownObject->DebugIdleEvent.Wait(timeoutMs);
    // The writer still uses the queue and the events: join it before they go.
    if (DebugThread) DebugThread->Join();
    DebugThread.reset();
    WriterStop.reset();
    std::lock_guard guard(LogQueueLock);
    LogQueue.reset();
    LogQueueEvent.reset();
    return inTime;
}

void WriteLastDebugLines() {
    if (!DebugMode) return;
    std::vector<std::string> lines;
    {
        // A thread still running past the exit's wait may hold the queue
        // for a moment; one that never lets it go keeps its lines.
        std::unique_lock guard(LogQueueLock, std::defer_lock);
        for (int tries = 0; tries < 100 && !guard.try_lock(); ++tries) std::this_thread::yield();
        if (!guard.owns_lock() || !LogQueue) return;
        lines.swap(LogQueue->Strings);
    }
    if (lines.empty() || LogFilePath().empty()) return;
    const int fd = ::open(LogFilePath().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return;
    WriteLines(fd, lines);
    ::close(fd);
}

}  // namespace zarvo
