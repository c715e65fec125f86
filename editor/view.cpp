#include "editor/view.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "editor/view_window.h"

namespace vantor {

// ============================================================================
// Life cycle
// ============================================================================

namespace {

// The views from StartView until StopView has ended their threads. Made once
// and never freed: the exit guard looks here while exit() frees static
// objects.
struct TStartedViews {
    std::mutex Lock;
    std::vector<TEditorView*> Views;
};

TStartedViews& StartedViews() {
    static auto* views = new TStartedViews;
    return *views;
}

}  // namespace

void TViewHost::ViewDragDrop(QDropEvent* e) { e->ignore(); }

void TEditorView::StopViewsForExit() {
    TStartedViews& started = StartedViews();
    std::lock_guard lock(started.Lock);
    for (TEditorView* view : started.Views) {
        view->stop_.Set();
        view->windowSendAbandon_.Set();
        view->glReleased_.Set();
    }
}

TEditorView::TEditorView() = default;

TEditorView::~TEditorView() {
    if (started_) StopView();
}

void TEditorView::StartView(TViewHost* host) {
    if (started_) return;
    started_ = true;
    host_ = host;
    target_ = host ? host->ViewMessageTarget() : nullptr;
    guiContext_ = std::make_unique<QObject>();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        int w = screen->geometry().width();
        if (w > 0) ScreenWidth = w;
    }
    {
        TStartedViews& started = StartedViews();
        std::lock_guard lock(started.Lock);
        started.Views.push_back(this);
    }
    if (!renderThread_.Running()) {
        windowThread_.Start([this] { WindowThread(); });
        renderThread_.Start([this] { RenderThread(); });
    }
}

bool TEditorView::StopView(int timeoutMs) {
    if (!started_) return true;
    stop_.Set();
    windowSendAbandon_.Set();
    // A pause this thread still holds would keep the window thread waiting.
    {
        std::lock_guard lock(gateMutex_);
        if (gateDepth_ > 0 && gateOwner_ == std::this_thread::get_id()) {
            gateDepth_ = 0;
            if (procHeld_) procMutex_.unlock();
            procHeld_ = false;
            gateFree_.notify_all();
        }
    }
    bool inTime = windowThread_.Join(timeoutMs);
    inTime = renderThread_.Join(timeoutMs) && inTime;
    // Both watch the stop event; the window may go only after the render
    // thread has released its context.
    if (windowThread_.Started()) windowThread_.Join();
    if (renderThread_.Started()) renderThread_.Join();
    {
        TStartedViews& started = StartedViews();
        std::lock_guard lock(started.Lock);
        std::erase(started.Views, this);
    }
    // Requests the threads gave up waiting for are dropped.
    {
        std::lock_guard lock(guiMutex_);
        guiRequests_.clear();
    }
    guiContext_.reset();
    window_ = nullptr;
    delete ViewContainer.data();
    started_ = false;
    return inTime;
}

// ============================================================================
// Pausing
// ============================================================================

bool TEditorView::PauseRendering() {
    if (!started_ || !renderThread_.Running()) return false;
    const auto me = std::this_thread::get_id();
    {
        std::lock_guard lock(gateMutex_);
        if (gateDepth_ > 0 && gateOwner_ == me) {
            ++gateDepth_;
            return true;
        }
    }
    // Another thread's edit also waits for the window thread to finish the
    // message it is handling, and keeps it from the next one until the
    // resume: its gestures change the same model. A message the window
    // thread is sending meanwhile is left to arrive later.
    bool holdProc = false;
    if (me != windowThread_.id()) {
        windowSendAbandon_.Set();
        procMutex_.lock();
        if (!stop_.IsSet()) windowSendAbandon_.Reset();
        holdProc = true;
    }
    {
        std::unique_lock lock(gateMutex_);
        gateFree_.wait(lock, [this] { return gateDepth_ == 0; });
        gateOwner_ = me;
        gateDepth_ = 1;
        procHeld_ = holdProc;
    }
    pauseAck_.Reset();
    resume_.Reset();
    pauseRequest_.Set();
    // On the GUI thread, the render thread's requests to it are served while
    // waiting for the acknowledgement.
    const bool onGui = guiContext_ && QThread::currentThread() == guiContext_->thread();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        int r = onGui ? platform::WaitForAny({pauseAck_, renderThread_.Ended(), guiRequested_}, static_cast<int>(left))
                      : platform::WaitForAny({pauseAck_, renderThread_.Ended()}, static_cast<int>(left));
        if (r != 2) break;
        DrainGuiRequests();
    }
    return true;
}

bool TEditorView::PickAndWait(int x, int y, int timeoutMs) {
    if (!started_ || !renderThread_.Running()) return false;
    PickDone.Reset();
    PickX = x;
    PickY = y;
    PickRequested = 1;
    const bool onGui = guiContext_ && QThread::currentThread() == guiContext_->thread();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        int r = onGui ? platform::WaitForAny({PickDone, renderThread_.Ended(), guiRequested_}, static_cast<int>(left))
                      : platform::WaitForAny({PickDone, renderThread_.Ended()}, static_cast<int>(left));
        if (r == 0) return true;
        if (r != 2) return false;
        DrainGuiRequests();
    }
}

// ============================================================================
// Requests to the GUI thread
// ============================================================================

bool TEditorView::RunOnGui(std::function<void()> fn) {
    QObject* context = guiContext_.get();
    if (!context) return false;
    auto request = std::make_shared<TGuiRequest>();
    request->Fn = std::move(fn);
    {
        std::lock_guard lock(guiMutex_);
        guiRequests_.push_back(request);
    }
    guiRequested_.Set();
    QMetaObject::invokeMethod(context, [this] { DrainGuiRequests(); }, Qt::QueuedConnection);
    return platform::WaitForAny({request->Done, stop_}, platform::kInfinite) == 0;
}

void TEditorView::RunBesideGui(std::function<void()> fn) {
    QObject* context = guiContext_.get();
    if (!context || QThread::currentThread() == context->thread()) {
        fn();
        return;
    }
    // Whoever claims the work first runs it: the GUI thread when it gets to
    // it, or this thread once the GUI thread waits for it.
    enum : int { kPending, kOnGui, kWithdrawn };
    auto state = std::make_shared<std::atomic<int>>(kPending);
    auto done = std::make_shared<platform::Event>(platform::EventReset::Manual);
    QMetaObject::invokeMethod(
        context,
        [fn, state, done] {
            int expected = kPending;
            if (state->compare_exchange_strong(expected, kOnGui)) fn();
            done->Set();
        },
        Qt::QueuedConnection);
    if (platform::WaitForAny({*done, windowSendAbandon_, stop_}, platform::kInfinite) == 0) return;
    int expected = kPending;
    if (state->compare_exchange_strong(expected, kWithdrawn)) {
        fn();
        return;
    }
    // The GUI thread took it before it began to wait here; it finishes it
    // without waiting for this thread.
    done->Wait();
}

std::size_t TEditorView::PendingGuiRequests() const {
    std::lock_guard lock(guiMutex_);
    return guiRequests_.size();
}

void TEditorView::DrainGuiRequests() {
    for (;;) {
        std::shared_ptr<TGuiRequest> request;
        {
            std::lock_guard lock(guiMutex_);
            if (guiRequests_.empty()) return;
            request = guiRequests_.front();
            guiRequests_.pop_front();
        }
        // A request whose thread gave up (stop) is dropped.
        if (!stop_.IsSet()) request->Fn();
        request->Done.Set();
    }
}

void TEditorView::ResumeRendering() {
    bool last = false;
    bool releaseProc = false;
    {
        std::lock_guard lock(gateMutex_);
        if (gateDepth_ > 0 && gateOwner_ == std::this_thread::get_id()) {
            last = --gateDepth_ == 0;
            if (last) {
                releaseProc = procHeld_;
                procHeld_ = false;
                gateFree_.notify_all();
            }
        } else if (gateDepth_ == 0) {
            // A resume without a pause of this thread still lets the render
            // thread go on, as the resume event always did.
            last = true;
        }
    }
    if (releaseProc) procMutex_.unlock();
    if (last && started_ && renderThread_.Running()) resume_.Set();
}

void TEditorView::ApplicationActivate() {
    std::lock_guard lock(gateMutex_);
    if (gateDepth_ == 0 && renderThread_.Running()) resume_.Set();
}

void TEditorView::ApplicationDeactivate() {
    std::lock_guard lock(gateMutex_);
    if (gateDepth_ == 0 && renderThread_.Running()) pauseRequest_.Set();
}

// ============================================================================
// Window thread
// ============================================================================

void TEditorView::QueueMessage(const TWindowMessage& m) {
    {
        std::lock_guard lock(queueMutex_);
        queue_.push_back(m);
    }
    queued_.Set();
}

void TEditorView::PumpMessages() {
    for (;;) {
        TWindowMessage m;
        {
            std::lock_guard lock(queueMutex_);
            if (queue_.empty()) return;
            m = queue_.front();
            queue_.pop_front();
        }
        if (m.Message == WM_QUIT) {
            stop_.Set();
            continue;
        }
        std::lock_guard lock(procMutex_);
        WindowProc(m);
    }
}

// Waits on: the stop event and the message queue. Takes no lock across a
// wait; asks the GUI thread to create and delete the window.
void TEditorView::WindowThread() {
    TViewHost* host = host_;
    // The window: a child of the main window at 0, 0, 200 x 200, made on
    // the GUI thread, which owns every widget.
    RunOnGui(
        [this, host] {
            QWidget* parent = host ? host->ViewParentWidget() : nullptr;
            auto* window = new TViewWindow(this);
            if (host) window->OnDragDrop = [host](QDropEvent* e) { host->ViewDragDrop(e); };
            QWidget* container = QWidget::createWindowContainer(window, parent);
            container->setObjectName(QStringLiteral("TessmoorWindow"));
            container->setGeometry(0, 0, 200, 200);
            container->setFocusPolicy(Qt::NoFocus);
            window->create();
            container->show();
            ViewContainer = container;
            window_ = window;
        });
    windowCreated_.Set();

    for (;;) {
        int r = platform::WaitForAny({stop_, queued_}, platform::kInfinite);
        if (r == 1) {
            PumpMessages();
            continue;
        }
        // Stopping: let the last input arrive, handle it, and leave.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        PumpMessages();
        break;
    }
    // The window itself is deleted by StopView on the GUI thread once both
    // threads have ended (deleting it under a live GL context crashes).
    glReleased_.Wait(1000);
}

}  // namespace vantor
