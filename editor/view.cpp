#include "editor/view.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <chrono>

#include "editor/view_window.h"

namespace vantor {

// ============================================================================
// Life cycle
// ============================================================================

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
    if (!renderThread_.Running()) {
        windowThread_.Start([this] { WindowThread(); });
        renderThread_.Start([this] { RenderThread(); });
    }
}

bool TEditorView::StopView(int timeoutMs) {
    if (!started_) return true;
    stop_.Set();
    bool inTime = windowThread_.Join(timeoutMs);
    inTime = renderThread_.Join(timeoutMs) && inTime;
    // Both watch the stop event; the window may go only after the render
    // thread has released its context.
    if (windowThread_.Started()) windowThread_.Join();
    if (renderThread_.Started()) renderThread_.Join();
    // A window creation the window thread gave up waiting for runs now, so
    // that its window is deleted with the rest.
    QCoreApplication::sendPostedEvents(guiContext_.get());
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
    {
        std::unique_lock lock(gateMutex_);
        const auto me = std::this_thread::get_id();
        if (gateDepth_ > 0 && gateOwner_ == me) {
            ++gateDepth_;
            return true;
        }
        gateFree_.wait(lock, [this] { return gateDepth_ == 0; });
        gateOwner_ = me;
        gateDepth_ = 1;
    }
    pauseAck_.Reset();
    resume_.Reset();
    pauseRequest_.Set();
    platform::WaitForAny({pauseAck_, renderThread_.Ended()}, 5000);
    return true;
}

void TEditorView::ResumeRendering() {
    bool last = false;
    {
        std::lock_guard lock(gateMutex_);
        if (gateDepth_ > 0 && gateOwner_ == std::this_thread::get_id()) {
            last = --gateDepth_ == 0;
            if (last) gateFree_.notify_all();
        } else if (gateDepth_ == 0) {
            // A resume without a pause of this thread still lets the render
            // thread go on, as the resume event always did.
            last = true;
        }
    }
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
        WindowProc(m);
    }
}

// Waits on: the stop event and the message queue. Takes no lock across a
// wait; asks the GUI thread to create and delete the window.
void TEditorView::WindowThread() {
    TViewHost* host = host_;
    // The window: a child of the main window at 0, 0, 200 x 200, made on
    // the GUI thread, which owns every widget.
    RunOnThreadOf(
        guiContext_.get(),
        [this, host] {
            QWidget* parent = host ? host->ViewParentWidget() : nullptr;
            auto* window = new TViewWindow(this);
            QWidget* container = QWidget::createWindowContainer(window, parent);
            container->setObjectName(QStringLiteral("TessmoorWindow"));
            container->setGeometry(0, 0, 200, 200);
            container->setFocusPolicy(Qt::NoFocus);
            window->create();
            container->show();
            ViewContainer = container;
            window_ = window;
        },
        &stop_);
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
