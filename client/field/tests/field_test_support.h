#pragma once
// Shared set-up of the play-field tests: the world core with a root (from
// the world-core fixture), the process-wide events the main window uses,
// the field's globals back at their starting values, and a capture of the
// debug log's lines so tests can read what the threads logged and in which
// order.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/world/tests/world_test_support.h"

namespace zarvo {
class TField;
}

namespace zarvo::testing {

// Turns the debug log on into a queue that nothing empties, for the life of
// the object; the lines are read without their time.
class TCapturedLog {
public:
    TCapturedLog();
    ~TCapturedLog();
    TCapturedLog(const TCapturedLog&) = delete;
    TCapturedLog& operator=(const TCapturedLog&) = delete;

    // "[Category] text" of every line so far.
    std::vector<std::string> Lines() const;
    // Whether a line "[category] text" was logged.
    bool Has(const std::string& category, const std::string& text) const;
    // The position of the first such line, or -1.
    int IndexOf(const std::string& category, const std::string& text) const;
    int Count(const std::string& category, const std::string& text) const;
};

// The test camera, counting its zoom steps.
class TFieldTestCamera : public TTestCamera {
    ZARVO_THING_CLASS(TFieldTestCamera)
public:
    void ZoomIn() override { ++ZoomIns; }
    void ZoomOut() override { ++ZoomOuts; }
    int ZoomIns = 0;
    int ZoomOuts = 0;
};

// Runs the GUI thread's event loop until done() answers true (checked after
// each batch of events) or the time-out passes; answers done().
bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs);

// The control bar's segments, by the captions of their buttons.
inline const std::vector<std::string> kMainSegment = {"Attack (A)", "Move (M)", "Other (O)", "Feat (F)",
                                                      "Use (U)",    "Magic (M)", "Clear Activity (X)"};
inline const std::vector<std::string> kMovingSegment = {"Clear Movement", "Double Move (D)", "Five-foot step (F)",
                                                        "Run (R)", "Cancel (C)"};
inline const std::vector<std::string> kCancelSegment = {"Cancel (C)"};

// The buttons of a panel's shown chain (a control bar's segment), in chain
// order; a chain that loops is followed once around.
std::vector<TBasePanel*> ShownPanels(const TBasePanel& bar);
// Their captions.
std::vector<std::string> ShownCaptions(const TBasePanel& bar);

// The one way the tests run a field's threads. It starts them and, on every
// way out of the scope it lives in (its end, a failed assertion's return, an
// exception), stops them and waits until every one has ended. Declared after
// whatever the threads use (a clock installed as the services, the events a
// hook waits on, the locals a hook writes), it goes before those, so no
// thread of the field uses what the scope held once it is gone. A hook that
// holds a field thread also ends its hold on the field's ExitNowEvent, which
// the stop sets; otherwise the stop waits for that thread for ever.
class TFieldRun {
public:
    // Starts the field through start, StartRendering when it is empty.
    explicit TFieldRun(TField& field, const std::function<void(TField&)>& start = {});
    // A field that the test may destroy while it runs (the destruction stops
    // it): then there is nothing left to stop.
    explicit TFieldRun(std::unique_ptr<TField>& field, const std::function<void(TField&)>& start = {});
    ~TFieldRun();
    TFieldRun(const TFieldRun&) = delete;
    TFieldRun& operator=(const TFieldRun&) = delete;

    // Waits, serving the GUI thread, until the field has shown a frame;
    // answers whether it did within the time-out.
    [[nodiscard]] bool WaitForAFrame(int timeoutMs) const;

private:
    TField* Field() const;
    void Start(const std::function<void(TField&)>& start) const;

    TField* field_ = nullptr;
    std::unique_ptr<TField>* owner_ = nullptr;
};

class FieldTest : public WorldCoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Gives every map made from now on a TFieldTestCamera (the scene unit's
    // place).
    void InstallServicesInNewMaps();

private:
    bool ownsShutdown_ = false;
};

}  // namespace zarvo::testing
