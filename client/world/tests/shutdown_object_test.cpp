/*
 * Checks that the busy marks of TShutdownObject drive its two idle events, and that the exit wait
 * follows them. The first tests flip marks on a local object and read AllIdleEvent and
 * DebugIdleEvent after each change. The next one has a second thread hold a mark while the main
 * thread waits for it to clear. The last runs the global ShutdownObject between start-up and
 * finalization, then reads the log that the timed-out wait left in the program folder.
 */
#include "client/world/shutdown_object.h"

#include <gtest/gtest.h>

#include <regex>

#include "client/world/debug_log.h"
#include "client/world/startup_services.h"
#include "client/world/tests/startup_fixture.h"
#include "platform/testing/test_threads.h"
#include "platform/thread.h"

namespace zarvo {
namespace {

TEST(TShutdownObject, StartsAllIdleWithTheDebugMarkBusy) {
    TShutdownObject shutdown;
    EXPECT_TRUE(shutdown.AllIdleEvent.IsSet());
    EXPECT_FALSE(shutdown.DebugIdleEvent.IsSet());
    shutdown.SetDebugBusy(false);
    EXPECT_TRUE(shutdown.DebugIdleEvent.IsSet());
    shutdown.SetDebugBusy(true);
    EXPECT_FALSE(shutdown.DebugIdleEvent.IsSet());
}

TEST(TShutdownObject, AnyBusyMarkResetsAllIdle) {
    struct Mark {
        const char* name;
        // Plain function pointers are enough because the lambdas below capture nothing.
        void (*set)(TShutdownObject&, bool);
    };
    const Mark marks[] = {
        {"network", [](TShutdownObject& s, bool busy) { s.SetNetworkBusy(busy); }},
        {"loader", [](TShutdownObject& s, bool busy) { s.SetLoaderBusy(busy); }},
        {"script", [](TShutdownObject& s, bool busy) { s.SetScriptBusy(busy); }},
        {"path", [](TShutdownObject& s, bool busy) { s.SetPathBusyCount(busy ? 2 : 0); }},
    };
    for (const Mark& mark : marks) {
        // A new object for each mark, so a mark that failed to clear cannot disturb the next one.
        TShutdownObject shutdown;
        // Busy, idle, and busy again: the event follows every change.
        for (bool busy : {true, false, true, false}) {
            mark.set(shutdown, busy);
            EXPECT_EQ(shutdown.AllIdleEvent.IsSet(), !busy) << mark.name << " busy " << busy;
        }
        // The debug mark is not one of them.
        shutdown.SetDebugBusy(true);
        // The inner loop ended on false, so the event was set before the debug mark went busy and
        // has to stay set.
        EXPECT_TRUE(shutdown.AllIdleEvent.IsSet()) << mark.name;
    }
}

TEST(TShutdownObject, TwoBusyMarksBothHaveToClear) {
    TShutdownObject shutdown;
    shutdown.SetNetworkBusy(true);
    shutdown.SetPathBusyCount(1);
    shutdown.SetNetworkBusy(false);
    EXPECT_FALSE(shutdown.AllIdleEvent.IsSet());
    shutdown.SetPathBusyCount(0);
    EXPECT_TRUE(shutdown.AllIdleEvent.IsSet());
}

TEST(TShutdownObject, ExitWaitEndsWhenAWorkerClearsItsMark) {
    TShutdownObject shutdown;
    platform::Event started(platform::EventReset::Manual), finish(platform::EventReset::Manual);
    platform::testing::TTestThreads threads([&] { finish.Set(); });
    threads.Start([&] {
        shutdown.SetNetworkBusy(true);
        // Set only after the mark is busy, so once the main thread sees it the zero-length wait
        // must fail, whatever the scheduling.
        started.Set();
        finish.Wait();
        shutdown.SetNetworkBusy(false);
    });
    ASSERT_TRUE(started.Wait(60000));
    EXPECT_FALSE(shutdown.WaitForWorkerThreads(0));
    finish.Set();
    EXPECT_TRUE(shutdown.WaitForWorkerThreads(60000));
    EXPECT_TRUE(threads.Join());
}

using ShutdownLogTest = testing::StartupFolders;

// Three marks are busy and three "Going" lines are expected; the script mark stays idle and gets
// none.
TEST_F(ShutdownLogTest, TimedOutExitLogsEachBusyWorker) {
    WriteFile(program / "Debug.txt");
    InitStartupServices();
    ShutdownObject->SetNetworkBusy(true);
    ShutdownObject->SetLoaderBusy(true);
    ShutdownObject->SetPathBusyCount(1);
    EXPECT_FALSE(ShutdownObject->WaitForWorkerThreads(0));
    ShutdownObject->SetNetworkBusy(false);
    ShutdownObject->SetLoaderBusy(false);
    ShutdownObject->SetPathBusyCount(0);
    EXPECT_TRUE(ShutdownObject->WaitForWorkerThreads(0));
    // Runs before the log is read. TearDown calls it again, so a second call has to be harmless.
    FinalizeStartupServices();

    auto lines = ReadLines(program / "Debug.txt");
    ASSERT_EQ(lines.size(), 8u);
    const char* expected[] = {"Wait_TimeOut on WorkerThreads", "Going = Misc", "Going = Socket", "Going = WorldItems",
                              "WorkerThreads terminated gracefully"};
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(std::regex_match(lines[2 + i], std::regex(std::string(R"(\d\d:\d\d:\d\d \[Main\] )") + expected[i])))
            << lines[2 + i];
}

}  // namespace
}  // namespace zarvo
