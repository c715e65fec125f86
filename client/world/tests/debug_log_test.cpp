/*
 * Runs the debug log from service startup to exit: the tests start the services in a folder with
 * or without a debug file, log lines, let the writer drain its queue and check what the file
 * holds. Two header lines come first, so logged lines begin at index 2. Startup has to come before
 * logging, and the writer has to be idle before logged lines are read back.
 */
#include "client/world/debug_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "client/world/shutdown_object.h"
#include "client/world/startup_services.h"
#include "client/world/tests/startup_fixture.h"

namespace fs = std::filesystem;

namespace zarvo {
namespace {

using DebugLogTest = testing::StartupFolders;

// Lets the writer finish as at exit and waits for it, without freeing what
// the test still reads.
void FinishWriter() {
    ExitEvent->Set();
    // ASSERT_TRUE returns without a value, so this helper must stay void; on a timeout it leaves
    // only the helper, not the calling test.
    ASSERT_TRUE(ShutdownObject->DebugIdleEvent.Wait(60000));
}

TEST_F(DebugLogTest, OffWithoutDebugFileAndExitDoesNotWait) {
    InitStartupServices();
    EXPECT_FALSE(DebugMode);
    EXPECT_FALSE(DebugThread);
    DebugLog("Main", "nobody writes this");
    EXPECT_FALSE(LogQueue);
    // No writer runs, so both idle events are already set: neither the main
    // window's wait nor the exit wait has anything to wait for.
    EXPECT_TRUE(ShutdownObject->DebugIdleEvent.IsSet());
    EXPECT_TRUE(ShutdownObject->AllIdleEvent.IsSet());
    ExitEvent->Set();
    // A timeout of 0 passes only if everything is idle already.
    EXPECT_TRUE(ShutdownObject->WaitForWorkerThreads(0));
    FinalizeStartupServices();
    EXPECT_FALSE(fs::exists(program / "Debug.txt"));
}

TEST_F(DebugLogTest, ActivationEmptiesTheFileAndWritesItsHeader) {
    // Spelled unlike the Debug.txt named in the header line, so activation has to work for this
    // letter case too.
    WriteFile(program / "debug.TXT", "old contents\r\n");
    InitStartupServices();
    EXPECT_TRUE(DebugMode);
    // Read without waiting for the writer: both header lines must be in the file once startup
    // returns.
    auto lines = ReadLines(program / "debug.TXT");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\*\*\*\*DebugMode activated due to presence of )"
                                                      R"(Debug\.txt file \d{4}-\d\d-\d\d at \d\d:\d\d:\d\d)")))
        << lines[0];
    EXPECT_EQ(lines[1], "[DebugThread]: Activated");
}

TEST_F(DebugLogTest, EachLineIsWrittenOnceInTheLogFormat) {
    WriteFile(program / "Debug.txt");
    InitStartupServices();
    ASSERT_TRUE(DebugMode);
    DebugLog("Main", "first");
    DebugLog("Sock", "_starts with an underscore");
    DebugLog("Draw", "");
    // Repeats the first call on purpose: equal texts must give two lines.
    DebugLog("Main", "first");
    FinishWriter();
    {
        // The writer thread shares the queue, so it is inspected under its lock.
        std::lock_guard guard(LogQueueLock);
        ASSERT_TRUE(LogQueue);
        EXPECT_EQ(LogQueue->Count(), 0);
    }
    auto lines = ReadLines(program / "Debug.txt");
    // Two header lines plus four logged; the termination line is not there yet.
    ASSERT_EQ(lines.size(), 6u);
    const char* expected[] = {R"(\d\d:\d\d:\d\d \[Main\] first)", R"(\d\d:\d\d:\d\d \[Sock\] _starts with an underscore)",
                              R"(\d\d:\d\d:\d\d \[Draw\] )", R"(\d\d:\d\d:\d\d \[Main\] first)"};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(std::regex_match(lines[2 + i], std::regex(expected[i]))) << lines[2 + i];
}

TEST_F(DebugLogTest, ExitWritesTheTerminationLineLast) {
    WriteFile(program / "Debug.txt");
    InitStartupServices();
    DebugLog("Main", "before exit");
    FinalizeStartupServices();
    auto lines = ReadLines(program / "Debug.txt");
    // Two header lines, one logged line and the termination line.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(\d\d:\d\d:\d\d \[Main\] before exit)"))) << lines[2];
    EXPECT_TRUE(std::regex_match(
        lines[3], std::regex(R"(\*\*\*\*DebugMode Terminated \d{4}-\d\d-\d\d at \d\d:\d\d:\d\d succesfully\.)")))
        << lines[3];
    // Nothing is queued or written once the services are gone.
    DebugLog("Main", "after exit");
    EXPECT_EQ(ReadLines(program / "Debug.txt").size(), 4u);
}

TEST_F(DebugLogTest, ManyThreadsLogEveryLineOnce) {
    WriteFile(program / "Debug.txt");
    InitStartupServices();
    constexpr int kThreads = 4, kLines = 200;
    {
        std::vector<std::unique_ptr<platform::Thread>> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.push_back(std::make_unique<platform::Thread>([t] {
                for (int i = 0; i < kLines; ++i) DebugLog("T" + std::to_string(t), std::to_string(i));
            }));
        // Joining first ensures that every DebugLog call has returned before the exit event is
        // set.
        for (auto& thread : threads) thread->Join();
    }
    FinishWriter();
    auto lines = ReadLines(program / "Debug.txt");
    ASSERT_EQ(lines.size(), 2u + kThreads * kLines);
    // Skips the nine characters of time and space, so "12:34:56 [T0] 7" sorts as "[T0] 7" and
    // equal entries become neighbours.
    std::sort(lines.begin() + 2, lines.end(), [](const std::string& a, const std::string& b) {
        return a.substr(9) < b.substr(9);
    });
    // With 802 lines in total and no two entries alike, none was lost or doubled.
    EXPECT_EQ(std::adjacent_find(lines.begin() + 2, lines.end(),
                                 [](const std::string& a, const std::string& b) { return a.substr(9) == b.substr(9); }),
              lines.end());
}

}  // namespace
}  // namespace zarvo
