// The editor ends once when its display goes away: the editor program (the
// probe runs the program's own run) with a model open, on an X server of the
// test's own, idle, playing the model's animation, or with a dialog open, is
// gone within 5 s of the server's end with status 1 and no signal, and its
// end is the exit guard's: it comes before exit's handlers, which would
// destroy what the threads still use. The display layer notices on the GUI
// thread, and Xlib's I/O error handler on the view's render thread inside a
// GL call; both call exit(1), in either order and at times at the same
// moment, so each state runs many times (a few at once). Two more cases
// drive each order: the GUI thread busy (the render thread meets the broken
// display first) and the view paused (the GUI thread does). Closing the main
// window still ends the editor the ordinary way, through exit's handlers,
// also after a SIGPIPE. A display that ends while the editor writes to it
// ends it the same way as one that ends while it is idle.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/cgm_file.h"
#include "engine/tests/cgm_fixtures.h"
#include "platform/testing/child_process.h"

namespace vantor::testing {
namespace {

namespace fs = std::filesystem;
using platform::testing::ChildProcess;
using platform::testing::Clock;
using platform::testing::XServer;

// How long the editor may take to draw the model (a loaded machine is
// slow), and how soon it must be gone once its display has.
constexpr int kReadyWaitMs = 60000;
constexpr int kGoneWithinMs = 5000;
// How many runs go at the same time.
constexpr int kRunsAtOnce = 4;

struct TStateCase {
    const char* Name;
    // The probe's --state.
    const char* State;
    // How many runs. Every run shows whose end it was; a crash of two
    // threads in exit() at the same moment came in one run in nine to
    // thirty, by the machine: 30 runs see one with a chance of 2/3 or more
    // per state, and nearly surely over the three states. A case that
    // drives one order needs fewer.
    int Runs;
};

void PrintTo(const TStateCase& c, std::ostream* out) { *out << c.Name; }

// One run: an X server and the editor on it.
struct TRun {
    XServer Server;
    ChildProcess Editor;
};

class EditorExitTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "editor_exit_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // A model with an animation, as a user opens it.
        vn3d::testing::InitModelFileEngine();
        vn3d::testing::TSampleModel sample = vn3d::testing::BuildSampleModel();
        model = folder / "sample.cgm";
        ASSERT_TRUE(vn3d::SaveModelFile(model, sample.Model.get()));
    }

    void TearDown() override {
        std::error_code ec;
        if (!folder.empty()) fs::remove_all(folder, ec);
    }

    // Starts the editor of a run on its own display, in the state given.
    void Start(TRun& run, const std::string& display, const char* state) {
        const std::vector<std::string> environment = platform::testing::EnvironmentWith(
            {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "XDG_DATA_HOME=" + (folder / "data").string(),
             "XDG_CONFIG_HOME=" + (folder / "config").string()});
        ASSERT_TRUE(run.Editor.Start({VANTOR_EDITOR_EXIT_PROBE, "--state", state, model.string()}, environment));
    }

    // Checks how a run's editor ended: with the status given, and through
    // exit's handlers or before them.
    void ExpectEnded(TRun& run, int index, int expectedStatus, bool handlersRun) {
        const std::optional<int> status = run.Editor.WaitGone(kGoneWithinMs);
        ASSERT_TRUE(status.has_value()) << "run " << index << ": the editor still runs " << kGoneWithinMs
                                        << " ms after its end began";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == expectedStatus)
            << "run " << index << ": "
            << (WIFSIGNALED(*status) ? "ended by signal " + std::to_string(WTERMSIG(*status))
                                     : "status " + std::to_string(WEXITSTATUS(*status)));
        // The rest of its output, up to its end.
        bool handlersRan = false;
        const Clock::time_point readBy = Clock::now() + std::chrono::milliseconds(kGoneWithinMs);
        while (std::optional<std::string> line = run.Editor.ReadLine(readBy))
            handlersRan = handlersRan || *line == "exit handlers ran";
        EXPECT_EQ(handlersRan, handlersRun) << "run " << index << ": "
                                            << (handlersRun ? "the end was not the ordinary one"
                                                            : "the end was not the exit guard's");
    }

    fs::path folder;
    fs::path model;
};

// Also after a SIGPIPE, which does not end it: a write to a connection
// whose other end went is reported by the write.
TEST_F(EditorExitTest, ClosingTheMainWindowStillEndsItTheOrdinaryWay) {
    for (const char* state : {"close", "sigpipe"}) {
        SCOPED_TRACE(state);
        TRun run;
        const std::optional<std::string> display = run.Server.Start();
        if (!display) GTEST_SKIP() << "no X server (Xvfb) to start";
        ASSERT_NO_FATAL_FAILURE(Start(run, *display, state));
        ASSERT_EQ(run.Editor.ReadLine(Clock::now() + std::chrono::milliseconds(kReadyWaitMs)),
                  std::optional<std::string>("ready"));
        ExpectEnded(run, 0, 0, true);
    }
}

class EditorDisplayGoesTest : public EditorExitTest, public ::testing::WithParamInterface<TStateCase> {};

TEST_P(EditorDisplayGoesTest, TheEditorEndsOnceWithStatusOneEveryTime) {
    const int runs = GetParam().Runs;
    for (int first = 0; first < runs; first += kRunsAtOnce) {
        // The runs of a batch end before the next batch starts, on every way
        // out of the test (their objects kill what still runs).
        std::vector<std::unique_ptr<TRun>> batch;
        for (int i = first; i < runs && i < first + kRunsAtOnce; ++i) {
            auto run = std::make_unique<TRun>();
            const std::optional<std::string> display = run->Server.Start();
            if (!display) GTEST_SKIP() << "no X server (Xvfb) to start";
            ASSERT_NO_FATAL_FAILURE(Start(*run, *display, GetParam().State));
            batch.push_back(std::move(run));
        }
        const Clock::time_point readyBy = Clock::now() + std::chrono::milliseconds(kReadyWaitMs);
        for (auto& run : batch)
            ASSERT_EQ(run->Editor.ReadLine(readyBy), std::optional<std::string>("ready"))
                << "the editor never got into the state";
        for (auto& run : batch) ASSERT_TRUE(run->Server.Stop(kReadyWaitMs));
        for (std::size_t i = 0; i < batch.size(); ++i)
            ASSERT_NO_FATAL_FAILURE(ExpectEnded(*batch[i], first + static_cast<int>(i), 1, false));
    }
}

INSTANTIATE_TEST_SUITE_P(DisplayGoes, EditorDisplayGoesTest,
                         ::testing::Values(TStateCase{"Idle", "idle", 30}, TStateCase{"Playing", "playing", 30},
                                           TStateCase{"DialogOpen", "dialog", 30},
                                           TStateCase{"RenderThreadFirst", "busy", 4},
                                           TStateCase{"GuiThreadFirst", "paused", 4},
                                           // A write finds the display gone: no SIGPIPE ends it.
                                           TStateCase{"Writing", "writing", 8}),
                         [](const ::testing::TestParamInfo<TStateCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace vantor::testing
