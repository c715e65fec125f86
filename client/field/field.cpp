// TField: life cycle, pause and resume, resizing, the message thread and
// the field threads' requests to the GUI thread.
#include "client/field/field.h"

#include <GL/gl.h>

#include <QCoreApplication>
#include <QMainWindow>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "client/field/field_window.h"
#include "client/field/main_control.h"
#include "client/world/bitmap_fonts.h"
#include "client/world/debug_log.h"
#include "client/world/field_view.h"
#include "client/world/root.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"

namespace zarvo {

std::atomic<std::int32_t> HoverThingIndex{-1};
std::atomic<std::int32_t> ViewportWidth{0};
std::atomic<std::int32_t> ViewportHeight{0};
TFieldWindowProc FieldWindowProc = nullptr;
TZarvoFieldList FieldList;

namespace {

// The message the window procedure is handling on this thread.
thread_local const TFieldMessage* currentMessage = nullptr;

// The stop's waits for each thread, ms.
constexpr int kMotionStopMs = 5000;
constexpr int kAnimationStopMs = 5000;
constexpr int kRenderStopMs = 10000;
constexpr int kMsgStopMs = 10000;
// How long the message thread waits for the render thread to release the
// context before it destroys the window, and for a resume after a pause
// request.
constexpr int kRenderDoneWaitMs = 3000;
constexpr int kMsgResumeWaitMs = 100;
// The pause the stop makes after releasing paused threads.
constexpr int kStopSettleMs = 100;

// The window's size when the client area it covers has none yet.
constexpr int kInitialWindowSize = 200;

}  // namespace

// ============================================================================
// Window procedure
// ============================================================================

std::intptr_t DefFieldWindowProc(TFieldWindow*, std::uint32_t, std::uintptr_t, std::intptr_t) { return 0; }

std::intptr_t DispatchFieldMessage(TFieldWindow* window, const TFieldMessage& message) {
    const TFieldMessage* outer = currentMessage;
    currentMessage = &message;
    const std::intptr_t result =
        FieldWindowProc ? FieldWindowProc(window, message.Message, message.WParam, message.LParam)
                        : DefFieldWindowProc(window, message.Message, message.WParam, message.LParam);
    currentMessage = outer;
    return result;
}

const TFieldMessage* CurrentFieldMessage() { return currentMessage; }

bool KeyHeld(int virtualKey) {
    if (!currentMessage || virtualKey < 0 || virtualKey > 255) return false;
    return currentMessage->KeysDown[static_cast<std::size_t>(virtualKey)];
}

TClientPoint CursorClientPosition() {
    if (currentMessage) return {currentMessage->ClientX, currentMessage->ClientY};
    return {FieldMouse.X.load(), FieldMouse.Y.load()};
}

// ============================================================================
// Field list
// ============================================================================

int TZarvoFieldList::Count() const {
    std::lock_guard guard(lock_);
    return static_cast<int>(items_.size());
}

TField* TZarvoFieldList::Get(int index) const {
    std::lock_guard guard(lock_);
    return index >= 0 && index < static_cast<int>(items_.size()) ? items_[static_cast<std::size_t>(index)] : nullptr;
}

void TZarvoFieldList::Add(TField* field) {
    std::lock_guard guard(lock_);
    items_.push_back(field);
}

void TZarvoFieldList::Remove(TField* field) {
    std::lock_guard guard(lock_);
    auto it = std::find(items_.begin(), items_.end(), field);
    if (it != items_.end()) items_.erase(it);
}

TField* TZarvoFieldList::FindByWindow(const TFieldWindow* window) const {
    if (!window) return nullptr;
    std::lock_guard guard(lock_);
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
        if ((*it)->Window.load() == window) return *it;
    return nullptr;
}

// ============================================================================
// Life cycle
// ============================================================================

TField::TField(QWidget* owner) : owner_(owner), guiContext_(std::make_unique<QObject>()) {
    FieldList.Add(this);
}

TField::~TField() {
    DebugLog("Main", "Field.Destroy received");
    StopRenderingNow();
    DebugLog("Main", "StopRenderingNow returned");
    FieldList.Remove(this);
    // A thread that outlived its stop time-out still uses the field; then
    // the window goes.
    WaitForThreads();
    DestroyFieldWindow();
    guiContext_.reset();
    DebugLog("Main", "Field.Destroy complete");
}

QWidget* TField::ParentWidget() const {
    if (auto* main = qobject_cast<QMainWindow*>(owner_)) return main->centralWidget() ? main->centralWidget() : main;
    return owner_;
}

void TField::Start() {
    if (!FrameLoopEntered)
        StartRendering();
    else if (PauseCount > 0)
        ResumeField();
}

bool TField::RenderThreadStarted() const {
    std::lock_guard guard(renderStartLock_);
    return RenderThreadHandle.Started();
}

bool TField::StartRendering() {
    if (Started) return true;
    Started = 1;
    if (RenderThreadStarted()) return true;
    // Only when nothing is viewed yet: a map switched to meanwhile stays.
    TWorld* none = nullptr;
    if (Root) ViewedWorld.compare_exchange_strong(none, Root->CurrentWorld);
    MotionThreadHandle.Start([this] { MotionThread(); });
    WindowCreatedEvent.Reset();
    MsgThreadHandle.Start([this] { MsgThread(); });
    AnimationThreadHandle.Start([this] { AnimationThread(); });
    return true;
}

void TField::PauseField() {
    if (!FrameLoopEntered) return;
    const std::int32_t count = ++PauseCount;
    if (!Started || count != 1) return;
    ResumeEvent.Reset();
    {
        // With the generation, so that an answer is always the answer to
        // the pause of the generation it was given for (AnswerPause).
        std::lock_guard guard(ResumeLock);
        PausedEvent.Reset();
        PauseGeneration = ResumeGeneration;
    }
    PauseRequestEvent.Set();
    // The caller goes on whether or not the render thread answered; a render
    // thread that has ended will never answer.
    WaitAnyServingGui({&PausedEvent, &RenderThreadHandle.Ended()},
                      static_cast<int>(std::min<std::uint32_t>(PauseTimeOut, 0x7FFFFFFF)));
    PauseRequestEvent.Reset();
}

void TField::ResumeField() {
    if (!FrameLoopEntered) return;
    std::int32_t count = PauseCount.load();
    while (count > 0 && !PauseCount.compare_exchange_weak(count, count - 1)) {
    }
    if (!Started) return;
    if (Root) SetViewedWorld(Root->CurrentWorld);
    if (PauseCount.load() == 0) ReleasePausedThreads();
}

void TField::SetViewedWorld(TWorld* map) {
    std::unique_lock shown(showLock_, std::try_to_lock);
    if (!shown.owns_lock()) {
        if (ViewSwitchWaitHook) ViewSwitchWaitHook();
        shown.lock();
    }
    ViewedWorld = map;
}

void TField::ReleasePausedThreads() {
    {
        std::lock_guard guard(ResumeLock);
        ++ResumeGeneration;
    }
    ResumeChanged.notify_all();
    ResumeEvent.Set();
}

std::uint64_t TField::AnswerPause() {
    std::lock_guard guard(ResumeLock);
    PausedEvent.Set();
    return PauseGeneration;
}

bool TField::WaitUntilResumed(int timeoutMs) {
    std::uint64_t pausedAt = 0;
    {
        std::lock_guard guard(ResumeLock);
        pausedAt = PauseGeneration;
    }
    return WaitUntilResumedFrom(pausedAt, timeoutMs);
}

bool TField::WaitUntilResumedFrom(std::uint64_t pausedAt, int timeoutMs) {
    std::unique_lock lock(ResumeLock);
    const auto resumed = [&] { return ResumeGeneration != pausedAt; };
    if (timeoutMs < 0) {
        ResumeChanged.wait(lock, resumed);
        return true;
    }
    return ResumeChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), resumed);
}

void TField::StopThread(platform::Thread& thread, std::atomic<std::uint8_t>& running, int timeoutMs,
                        const char* name) {
    if (thread.Started() && running) {
        if (!WaitServingGui(thread.Ended(), timeoutMs))
            DebugLog("Main", std::string("Wait_TimeOut on ") + name);
    }
    DebugLog("Main", std::string(name) + " terminated.");
}

void TField::StopRenderingNow() {
    if (!Started) return;
    PauseCount = 0;
    // Paused threads wake, then see the exit event.
    ReleasePausedThreads();
    platform::Event settle{platform::EventReset::Manual};
    WaitServingGui(settle, kStopSettleMs);
    // The window goes out of sight; what the GUI thread has pending runs now.
    if (container_) container_->hide();
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
    DebugLog("Main", "StopRenderingNow started");
    ExitNowEvent.Set();
    Started = 0;
    StopThread(MotionThreadHandle, MotionRunning, kMotionStopMs, "MotionThread");
    StopThread(AnimationThreadHandle, AnimationRunning, kAnimationStopMs, "AnimationThread");
    // The message thread starts no render thread after the exit event.
    {
        std::lock_guard guard(renderStartLock_);
    }
    StopThread(RenderThreadHandle, RenderRunning, kRenderStopMs, "RenderThread");
    StopThread(MsgThreadHandle, MsgRunning, kMsgStopMs, "MsgThread");
    // Threads that have ended are joined; the window goes once nothing can
    // draw on it any more (the message thread normally destroyed it).
    for (platform::Thread* t : {&MotionThreadHandle, &AnimationThreadHandle, &RenderThreadHandle, &MsgThreadHandle})
        if (t->Started() && !t->Running()) t->Join();
    DrainGuiRequests();
    if (!RenderThreadHandle.Running() && !MsgThreadHandle.Running()) DestroyFieldWindow();
}

void TField::WaitForThreads() {
    // Every thread's loop watches ExitNowEvent, which the stop has set.
    for (platform::Thread* t : {&MotionThreadHandle, &AnimationThreadHandle, &RenderThreadHandle, &MsgThreadHandle}) {
        if (!t->Started()) continue;
        WaitServingGui(t->Ended(), platform::kInfinite);
        t->Join();
    }
    DrainGuiRequests();
}

void TField::StopForExit() {
    guiEnded_.Set();
    ExitNowEvent.Set();
    PauseCount = 0;
    ReleasePausedThreads();
}

// ============================================================================
// Resizing
// ============================================================================

void TField::ResizeField() {
    bool gotClientRect = false;
    int width = 0;
    int height = 0;
    RunOnGui(
        [&] {
            const std::optional<QRect> rect = FieldArea();
            if (!rect) return;
            gotClientRect = true;
            ResizePending = 0;
            QWidget* container = container_.data();
            if (!container) return;
            container->setGeometry(*rect);
            const double dpr = container->devicePixelRatioF();
            width = static_cast<int>(std::lround(container->width() * dpr));
            height = static_cast<int>(std::lround(container->height() * dpr));
        },
        &ExitNowEvent);
    if (!gotClientRect || width < 1 || height < 1) return;
    // Only the render thread has a context; elsewhere the viewport follows
    // from its own resize.
    if (QOpenGLContext::currentContext()) glViewport(0, 0, width, height);
    ApplyViewportSize(ViewedWorld.load(), width, height);
}

std::optional<QRect> TField::FieldArea() const {
    QWidget* parent = ParentWidget();
    if (!parent) return std::nullopt;
    QRect rect = parent->rect();
    // The main window may keep a band at the top of its client area.
    const std::intptr_t top = SendMainControl(mc_QueryFieldTop, reinterpret_cast<std::intptr_t>(&rect));
    if (top > 0) rect.setTop(rect.top() + static_cast<int>(top));
    return rect;
}

void ApplyViewportSize(TWorld* map, int width, int height) {
    if (width < 1 || height < 1) return;
    TextScale = 12.0f / static_cast<float>(width) * 2.0f;
    ViewportWidth = width;
    ViewportHeight = height;
    ViewAspect = static_cast<float>(width) / static_cast<float>(height);
    // In-view panels recompute their sizes from pixels.
    if (map) {
        TWorldLockGuard lock(WorldLock());
        for (int i = 0; i < map->ThingCount(); ++i) {
            Thing* thing = map->GetThing(i);
            if (thing && !thing->Removed) thing->UpdateLayout();
        }
    }
}

// ============================================================================
// Requests to the GUI thread
// ============================================================================

bool TField::OnGuiThread() const { return guiContext_ && QThread::currentThread() == guiContext_->thread(); }

bool TField::RunOnGui(std::function<void()> fn, platform::Event* abandon) {
    if (!guiContext_) return false;
    if (OnGuiThread()) {
        fn();
        return true;
    }
    auto request = std::make_shared<TGuiRequest>();
    request->Fn = std::move(fn);
    {
        std::lock_guard guard(guiMutex_);
        guiRequests_.push_back(request);
    }
    guiRequested_.Set();
    QMetaObject::invokeMethod(guiContext_.get(), [this] { DrainGuiRequests(); }, Qt::QueuedConnection);
    const int woke = abandon ? platform::WaitForAny({request->Done, guiEnded_, *abandon}, platform::kInfinite)
                             : platform::WaitForAny({request->Done, guiEnded_}, platform::kInfinite);
    if (woke == 0) return true;
    // Giving up: once marked, the request never runs; one that is running
    // is waited for, since it uses the requester's data.
    std::lock_guard guard(request->Lock);
    request->Abandoned = true;
    return request->Done.IsSet();
}

void TField::PostToGui(std::function<void()> fn) {
    if (!guiContext_) return;
    QMetaObject::invokeMethod(guiContext_.get(), std::move(fn), Qt::QueuedConnection);
}

void TField::DrainGuiRequests() {
    for (;;) {
        std::shared_ptr<TGuiRequest> request;
        {
            std::lock_guard guard(guiMutex_);
            if (guiRequests_.empty()) return;
            request = guiRequests_.front();
            guiRequests_.pop_front();
        }
        std::lock_guard guard(request->Lock);
        if (!request->Abandoned) {
            request->Fn();
            request->Done.Set();
        }
    }
}

bool TField::WaitServingGui(platform::Event& event, int timeoutMs) {
    return WaitAnyServingGui({&event}, timeoutMs) == 0;
}

int TField::WaitAnyServingGui(std::initializer_list<platform::Event*> events, int timeoutMs) {
    std::vector<platform::WaitHandle> handles;
    for (platform::Event* e : events) handles.emplace_back(*e);
    const bool serve = OnGuiThread();
    // The GUI thread also wakes for the field threads' requests to it.
    if (serve) handles.emplace_back(guiRequested_);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        int left = platform::kInfinite;
        if (timeoutMs >= 0) {
            const auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            left = static_cast<int>(std::max<std::int64_t>(0, timeoutMs - spent));
        }
        const int woke = platform::WaitForAny(handles, left);
        if (woke < 0) return platform::kWaitTimeout;
        if (!serve || woke < static_cast<int>(events.size())) return woke;
        DrainGuiRequests();
    }
}

// ============================================================================
// The window
// ============================================================================

void TField::CreateFieldWindow() {
    auto* window = new TFieldWindow(this);
    QWidget* container = QWidget::createWindowContainer(window, ParentWidget());
    container->setObjectName(QStringLiteral("ZarvoWindow"));
    // Made at the size it shows, so the render thread's context never
    // begins on a window of another size: one fitted to its client area only
    // after that can go on showing a picture of its first size in a corner.
    const std::optional<QRect> area = FieldArea();
    if (area && !area->isEmpty())
        container->setGeometry(*area);
    else
        container->setGeometry(0, 0, kInitialWindowSize, kInitialWindowSize);
    container->setFocusPolicy(Qt::StrongFocus);
    window->create();
    container->show();
    container_ = container;
    Window = window;
}

void TField::DestroyFieldWindow() {
    Window = nullptr;
    // Deleting the container deletes the window in it.
    delete container_.data();
}

void TField::PostWindowMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    TFieldMessage m;
    if (currentMessage) m = *currentMessage;
    m.Message = message;
    m.WParam = wParam;
    m.LParam = lParam;
    QueueMessage(m);
}

void TField::SetCapture() {
    PostToGui([this] {
        if (TFieldWindow* window = Window.load()) window->setMouseGrabEnabled(true);
    });
}

void TField::ReleaseCapture() {
    PostToGui([this] {
        if (TFieldWindow* window = Window.load()) window->setMouseGrabEnabled(false);
    });
}

void TField::SetFocus() {
    PostToGui([this] {
        if (QWidget* container = container_.data()) container->setFocus();
        if (TFieldWindow* window = Window.load()) window->requestActivate();
    });
}

// ============================================================================
// Message thread
// ============================================================================

void TField::QueueMessage(const TFieldMessage& message) {
    {
        std::lock_guard guard(queueMutex_);
        queue_.push_back(message);
    }
    queued_.Set();
}

void TField::PumpMessages() {
    for (;;) {
        TFieldMessage m;
        {
            std::lock_guard guard(queueMutex_);
            if (queue_.empty()) return;
            m = queue_.front();
            queue_.pop_front();
        }
        TFieldWindow* window = Window.load();
        currentMessage = &m;
        if (FieldWindowProc)
            FieldWindowProc(window, m.Message, m.WParam, m.LParam);
        else
            DefFieldWindowProc(window, m.Message, m.WParam, m.LParam);
        currentMessage = nullptr;
        // Menu shortcuts typed in the 3D view reach the main menu.
        if (auto table = MainAccelTable()) TranslateAccelerator(*table, m);
    }
}

// Waits on: ExitNowEvent, PauseRequestEvent and the message queue. Takes no
// lock across a wait; asks the GUI thread to create and destroy the window.
void TField::MsgThread() {
    MsgRunning = 1;
    RunOnGui([this] { CreateFieldWindow(); }, &ExitNowEvent);
    WindowCreatedEvent.Set();
    {
        std::lock_guard guard(renderStartLock_);
        if (!ExitNowEvent.IsSet()) RenderThreadHandle.Start([this] { RenderThread(); });
    }

    for (;;) {
        const int woke = platform::WaitForAny({ExitNowEvent, PauseRequestEvent, queued_}, platform::kInfinite);
        if (woke == 2) {
            PumpMessages();
        } else if (woke == 0) {
            DebugLog("Msgs", "ExitNow Event Received");
            break;
        } else if (woke == 1) {
            WaitUntilResumed(kMsgResumeWaitMs);
            ResizeField();
        } else {
            break;
        }
    }

    SetMainAccelTable(nullptr);
    // A render thread that left through exit() (its display gone while it
    // let its context go) never says it is done: the wait ends as it leaves,
    // and the window is then not destroyed under the context it still holds.
    const bool renderDone =
        !RenderThreadHandle.Started() ||
        platform::WaitForAny({RenderDoneEvent, RenderThreadHandle.Ended()}, kRenderDoneWaitMs) == 0;
    PumpMessages();
    DebugLog("Msgs", "Destroying window...");
    // The window may go only once the render thread has let its context go.
    bool destroyed = false;
    if (renderDone) destroyed = RunOnGui([this] { DestroyFieldWindow(); }, nullptr);
    if (!destroyed) DebugLog("Msgs", "Unable to destroy window");
    DebugLog("Msgs", "***Complete");
    MsgRunning = 0;
}

}  // namespace zarvo
