/*
 * Supports the field tests by capturing the debug log, serving the event loop, running a field's
 * threads and resetting the global state they share. A log capture installs the queue that the
 * threads write to, and its readers copy the lines under LogQueueLock, so a test can look while
 * threads still log. A field run starts the threads in its constructor, then stops them and waits
 * for them in its destructor. The fixture builds the world first and takes it down last, with the
 * globals reset while the world still exists.
 */
#include "client/field/tests/field_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <mutex>
#include <unordered_set>

#include "client/field/field.h"
#include "client/field/interface_hooks.h"
#include "client/field/main_control.h"
#include "client/field/main_form.h"
#include "client/field/zpanel.h"
#include "client/world/debug_log.h"
#include "client/world/field_view.h"
#include "client/world/shutdown_object.h"
#include "client/world/startup_services.h"

namespace zarvo::testing {

// ============================================================================
// Log capture
// ============================================================================

namespace {

// The time and the space after it take 9 characters, so "12:34:56 [Draw] ***Ready" becomes "[Draw]
// ***Ready". A line of 9 characters or fewer is returned whole.
std::string WithoutTime(const std::string& line) {
    // "hh:mm:ss [Category] text"
    return line.size() > 9 ? line.substr(9) : line;
}

std::string LineOf(const std::string& category, const std::string& text) { return "[" + category + "] " + text; }

}  // namespace

TCapturedLog::TCapturedLog() {
    std::lock_guard guard(LogQueueLock);
    LogQueue = std::make_unique<TStringList>();
    // Set last, once there is a queue to receive the lines.
    DebugMode = true;
}

TCapturedLog::~TCapturedLog() {
    DebugMode = false;
    std::lock_guard guard(LogQueueLock);
    LogQueue.reset();
}

std::vector<std::string> TCapturedLog::Lines() const {
    std::lock_guard guard(LogQueueLock);
    std::vector<std::string> lines;
    if (LogQueue)
        for (const std::string& line : LogQueue->Strings) lines.push_back(WithoutTime(line));
    return lines;
}

// Compares whole lines, so a longer text that merely contains the wanted one is not found.
// Positions from separate calls can be compared to test the order of events, as long as the queue
// only grows.
int TCapturedLog::IndexOf(const std::string& category, const std::string& text) const {
    const std::string wanted = LineOf(category, text);
    const auto lines = Lines();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == wanted) return static_cast<int>(i);
    return -1;
}

bool TCapturedLog::Has(const std::string& category, const std::string& text) const {
    return IndexOf(category, text) >= 0;
}

int TCapturedLog::Count(const std::string& category, const std::string& text) const {
    const std::string wanted = LineOf(category, text);
    int n = 0;
    for (const std::string& line : Lines())
        if (line == wanted) ++n;
    return n;
}

bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs) {
    // A ticking timer wakes the loop, so the deadline is seen without events.
    QTimer tick;
    tick.start(20);
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Asks once more, so a condition that came true in the last batch counts even if the time has
    // run out.
    return done();
}

// ============================================================================
// Running a field
// ============================================================================

TFieldRun::TFieldRun(TField& field, const std::function<void(TField&)>& start) : field_(&field) { Start(start); }

// Keeps the address of the caller's pointer instead of the field's, so Field() answers null once
// the test has destroyed the field.
TFieldRun::TFieldRun(std::unique_ptr<TField>& field, const std::function<void(TField&)>& start) : owner_(&field) {
    Start(start);
}

void TFieldRun::Start(const std::function<void(TField&)>& start) const {
    TField* field = Field();
    if (!field) return;
    if (start)
        start(*field);
    else
        field->StartRendering();
}

TFieldRun::~TFieldRun() {
    TField* field = Field();
    if (!field) return;
    field->StopRenderingNow();
    field->WaitForThreads();
}

TField* TFieldRun::Field() const { return owner_ ? owner_->get() : field_; }

bool TFieldRun::WaitForAFrame(int timeoutMs) const {
    TField* field = Field();
    return field && field->WaitServingGui(field->FrameDrawnEvent, timeoutMs) && field->FrameLoopEntered;
}

// ============================================================================
// Fixture
// ============================================================================

namespace {

TWorldProc previousHook = nullptr;

void InstallServicesHook(TWorld* map) {
    // The earlier hook runs first, so the camera set below replaces any it set. The default world
    // gets no test camera.
    if (previousHook) previousHook(map);
    if (map->IsDefaultWorld) return;
    auto* camera = NewThing<TFieldTestCamera>();
    map->AddThing(camera);
    map->Camera = camera;
}

// Runs both before and after each test. The hooks matter most: one that captured a test's locals
// must not stay callable after that test.
void ResetFieldGlobals() {
    HoverThingIndex = -1;
    ViewportWidth = 0;
    ViewportHeight = 0;
    ViewAspect = 1.0f;
    FieldMouse.X = 0;
    FieldMouse.Y = 0;
    AppInactive = 0;
    FieldWindowProc = nullptr;
    SheetOpen = 0;
    SheetDrawProc = nullptr;
    SheetApplyProc = nullptr;
    OpenSheetProc = nullptr;
    ShowLobbyWindow = nullptr;
    RefreshLobbyGamesList = nullptr;
    CloseLobbyWindows = nullptr;
    ServerNameSource = nullptr;
    PlayerNameChanged = nullptr;
    PlayerName.clear();
    SetMainAccelTable(nullptr);
    SetMainWindowHandle(nullptr);
}

}  // namespace

void FieldTest::SetUp() {
    WorldCoreTest::SetUp();
    if (MainControlMessage == 0) MainControlMessage = QEvent::registerEventType();
    // Made only if nobody else has made it; ownsShutdown_ then tells TearDown to remove just what
    // this fixture created.
    if (!ShutdownObject) {
        ShutdownObject = std::make_unique<TShutdownObject>();
        ExitEvent = std::make_unique<platform::Event>(platform::EventReset::Manual, false);
        ShutdownObject->SetDebugBusy(false);
        ownsShutdown_ = true;
    }
    ResetFieldGlobals();
}

void FieldTest::TearDown() {
    ResetFieldGlobals();
    if (ownsShutdown_) {
        ExitEvent.reset();
        ShutdownObject.reset();
        ownsShutdown_ = false;
    }
    WorldCoreTest::TearDown();
}

// Keeps the hook that was installed before, so InstallServicesHook can pass each new map on to it.
void FieldTest::InstallServicesInNewMaps() { previousHook = ChainWorldCreated(InstallServicesHook); }

std::vector<TBasePanel*> ShownPanels(const TBasePanel& bar) {
    std::vector<TBasePanel*> shown;
    std::unordered_set<const TBasePanel*> seen;
    // Stops at the end of the chain or at the first panel met again: A, B, A gives A and B.
    for (TBasePanel* p = bar.FirstChild; p && seen.insert(p).second; p = p->NextSibling) shown.push_back(p);
    return shown;
}

std::vector<std::string> ShownCaptions(const TBasePanel& bar) {
    std::vector<std::string> captions;
    // The cast is unchecked, so every panel in the chain must be a TZPanel.
    for (TBasePanel* p : ShownPanels(bar)) captions.push_back(static_cast<TZPanel*>(p)->Caption);
    return captions;
}

}  // namespace zarvo::testing
