#pragma once
// The optional debug log: "Debug.txt" in the program folder.
//
// The log is on only when that file exists at start-up. Any thread queues a
// line with DebugLog (one string build and one append, no file work); a
// low-priority writer thread takes the queued lines and appends them to the
// file, each once, as "hh:mm:ss [Category] text".

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "client/world/string_lists.h"
#include "platform/event.h"
#include "platform/thread.h"

namespace zarvo {

// On when "Debug.txt" existed at start-up; fixed until exit.
extern std::atomic<bool> DebugMode;
// Lines waiting for the writer (debug mode only); guarded by LogQueueLock.
extern std::unique_ptr<TStringList> LogQueue;
extern std::mutex LogQueueLock;
// Set by DebugLog to wake the writer (auto reset).
extern std::unique_ptr<platform::Event> LogQueueEvent;
// The writer thread (debug mode only).
extern std::unique_ptr<platform::Thread> DebugThread;

// Queues "hh:mm:ss [category] text" for the writer; does nothing when the
// log is off. Callable from any thread at any time.
void DebugLog(std::string_view category, std::string_view text);
// Appends the text and a line break straight to the file when the log is on;
// errors are swallowed. Used outside the writer, at start and exit only.
void AppendDebugLine(std::string_view text);

// Turns the log on when "Debug.txt" exists in the program folder and can be
// opened for writing: empties it, writes the activation lines and starts the
// writer. When the log stays off the debug mark of ShutdownObject is cleared,
// since no writer will ever clear it. Needs ShutdownObject and ExitEvent.
void StartDebugLog();
// Waits up to timeoutMs for the writer to finish (it ends once ExitEvent is
// set), joins it and frees the queue. Answers false when the wait timed out.
bool FinishDebugLog(int timeoutMs);
// Appends the lines still queued to the file, without waiting for the
// writer or for a thread that holds the queue: the end of the process
// through exit() calls it once its threads had their time, so the last
// lines of those that ended after the writer's final flush are kept.
void WriteLastDebugLines();

// The current local date and time as written in the log's own lines.
std::string DebugDateText();
std::string DebugTimeText();

}  // namespace zarvo
