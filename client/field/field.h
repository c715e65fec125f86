#pragma once
// TField: the client's 3D play field. It is owned by the main window and
// holds a child window ("ZarvoWindow"), the OpenGL context drawn on it and
// four threads. The field exists from program start without threads or
// window; StartRendering (through wm_MainControl code 5, once the client
// joined a game) brings the view into existence.
//
// Threads and what they wait on (no thread holds the world lock across a
// wait; the field's state is events and atomics, and one show lock that
// makes the render thread's check that a frame is of the viewed map and its
// swap one step for a change of the viewed map, SetViewedWorld):
//   GUI thread       constructor, Start, StopRenderingNow, destructor;
//                    creates and deletes the field's QWindow when the
//                    message thread asks, turns its input into window
//                    messages queued to the message thread. Its waits here
//                    (pause, stop) serve the field threads' requests to it.
//   MsgThread        ExitNowEvent, PauseRequestEvent and the message queue;
//                    runs the window procedure (FieldWindowProc) for every
//                    queued message.
//   RenderThread     PauseRequestEvent, ExitNowEvent with the frame
//                    interval; owns the GL context (render_frame.cpp).
//   MotionThread     ExitNowEvent, PauseRequestEvent every 66 ms; edge
//                    scrolling, TWorld::Step, terrain refresh.
//   AnimationThread  the same at the animation interval; steps animations.
//   network thread   PauseField / ResumeField around map changes.
// A pause is nested: the outermost PauseField raises PauseRequestEvent and
// waits (at most PauseTimeOut) for the render thread's PausedEvent; the last
// ResumeField releases every paused thread (WaitUntilResumed).
//
// Implemented in field.cpp (life cycle, pause, resize, message thread, the
// requests to the GUI thread), field_motion.cpp (motion and animation
// threads) and render_frame.cpp (render thread).

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "client/field/field_messages.h"
#include "platform/event.h"
#include "platform/thread.h"

class QObject;
class QOpenGLContext;

namespace zarvo {

class Thing;
class TField;
class TFieldWindow;
class TWorld;

// ============================================================================
// Globals of the field
// ============================================================================

// Index in the viewed map's thing array of the thing under the mouse; -1.
extern std::atomic<std::int32_t> HoverThingIndex;
// The field window's size in pixels (0 until it has one). The aspect, the
// mouse position and the pick viewport are in client/world/field_view.h.
extern std::atomic<std::int32_t> ViewportWidth;
extern std::atomic<std::int32_t> ViewportHeight;

// ============================================================================
// The window procedure
// ============================================================================

// The field window's procedure: runs on the field's message thread for
// every message of the window and answers the message's result. The field
// input unit installs it; while it is empty every message goes to
// DefFieldWindowProc.
using TFieldWindowProc = std::intptr_t (*)(TFieldWindow* window, std::uint32_t message, std::uintptr_t wParam,
                                           std::intptr_t lParam);
extern TFieldWindowProc FieldWindowProc;
// The default handling: nothing, answering 0.
std::intptr_t DefFieldWindowProc(TFieldWindow* window, std::uint32_t message, std::uintptr_t wParam,
                                 std::intptr_t lParam);

// Runs the window procedure for one message as the message thread does:
// the message is the one being handled while it runs. Answers the
// procedure's result.
std::intptr_t DispatchFieldMessage(TFieldWindow* window, const TFieldMessage& message);
// While the procedure runs (message thread): the message being handled, or
// nothing.
const TFieldMessage* CurrentFieldMessage();
// GetKeyState: whether the key (virtual-key code) was down when the message
// being handled was queued.
bool KeyHeld(int virtualKey);
struct TClientPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
};
// GetCursorPos in client coordinates: the cursor when the message being
// handled was queued (outside the procedure: the last field mouse).
TClientPoint CursorClientPosition();

// ============================================================================
// Pacing, edge scrolling and animation (field_motion.cpp)
// ============================================================================

// The wait before a pass: the interval when at most the interval passed
// since the previous pass began, else 0 (a late pass is followed by one
// that does not wait). previous := now. Tick arithmetic wraps.
int PaceWait(std::uint32_t now, std::uint32_t& previous, int interval);
// The render frame interval: 30 ms at frame rate 100, 10 ms more per step
// below it (the rate is clamped to 0..100).
int RenderInterval(std::int32_t frameRate);
// The animation interval: 100 ms at frame rate 100, 10 ms more per step.
int AnimationInterval(std::int32_t frameRate);
inline constexpr int kMotionInterval = 66;

// What the motion thread sees of the desktop: the cursor and the field
// window on the screen, and whether the field window or the main window is
// the one in front. The GUI thread keeps it current.
struct TFieldDesktop {
    std::atomic<std::int32_t> CursorX{0};
    std::atomic<std::int32_t> CursorY{0};
    std::atomic<std::int32_t> Left{0};
    std::atomic<std::int32_t> Top{0};
    std::atomic<std::int32_t> Right{0};
    std::atomic<std::int32_t> Bottom{0};
    std::atomic<std::uint8_t> Foreground{0};
};

struct TEdgeScrollInput {
    // Dragging and band selecting are off, the free camera is on and the
    // field or main window is in front.
    bool Active = false;
    // The field window's screen rectangle and the cursor on the screen.
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    std::int32_t X = 0, Y = 0;
};

// The turning speeds, kept from pass to pass.
struct TEdgeScrollState {
    float YawSpeed = 0.0f;
    float PitchSpeed = 0.4f;
};

// One pass of edge scrolling: turns the camera (SetHeading, SetPitch) while
// the cursor is at a window edge, speeding up as it stays there, and lets
// the pitch speed decay. Nothing turns without a camera, but the speeds
// change the same.
void EdgeScroll(TEdgeScrollState& state, const TEdgeScrollInput& input, Thing* camera);

// One pass of the animation thread over the map: idle animations by chance,
// one frame of every running animation (restarting or ending it at its
// end). Things with a busy mark are left out.
void AnimateThings(TWorld* map);

// The field window's new size in pixels, after ResizeField has fitted the
// window: the text scale, the viewport globals and the aspect, then the
// layout of every thing of the map that is not removed (in-view panels
// recompute their sizes from pixels). Sizes below 1 change nothing. The GL
// viewport is the caller's.
void ApplyViewportSize(TWorld* map, int width, int height);

// ============================================================================
// TField
// ============================================================================
class TField {
public:
    // No window, no threads: only the events. The field joins FieldList.
    explicit TField(QWidget* owner = nullptr);
    // Stops the field, leaves FieldList, then waits for any thread still
    // running (serving its requests) so none outlives the field.
    ~TField();
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    // wm_MainControl code 5: starts the field before its first frame,
    // resumes a pending pause afterwards.
    void Start();
    // Starts the motion, message and animation threads once (the message
    // thread starts the render thread once the window exists). Answers true.
    bool StartRendering();
    // Nested pause and resume; act only after the render thread's first
    // frame. The outermost pause waits at most PauseTimeOut for the render
    // thread to stop drawing.
    void PauseField();
    void ResumeField();
    // Makes the map the viewed one (any thread but the render thread; never
    // with the world lock held). A frame that the render thread is showing
    // meanwhile, having found its map the viewed one, is shown first: the
    // change waits for that swap, so once it returns no frame of the map
    // viewed before is shown.
    void SetViewedWorld(TWorld* map);
    // Waits until every thread of the field has ended, serving what they
    // ask of the GUI thread meanwhile, and joins them: after a stop, whose
    // waits are bounded, nothing of the field runs any more.
    void WaitForThreads();
    // A paused thread's wait for the resume of the pause it saw (or of any
    // later one); answers at once when that resume has happened already.
    // Negative time-out: no limit. False when the time-out passed.
    bool WaitUntilResumed(int timeoutMs = -1);
    // The render thread's answer to a pause request: sets PausedEvent and
    // answers the generation of the pause it answers, in one step with the
    // pause's own reset of the event, so a resume that comes before the
    // render thread starts to wait still releases it, and the next pause is
    // never taken for answered by an answer to the one before.
    std::uint64_t AnswerPause();
    // WaitUntilResumed for the pause of the given generation.
    bool WaitUntilResumedFrom(std::uint64_t pausedAt, int timeoutMs = -1);
    // Stops the threads (GUI thread); nothing when not started.
    void StopRenderingNow();
    // The process is ending through exit() (any thread): tells every thread
    // of the field to end, releasing paused ones, and returns at once. The
    // GUI thread's part of the stop is left out, since the display may be
    // gone and the GUI thread may be the one in exit(). A thread waiting for
    // the GUI thread to run a request gives up: nothing serves it any more.
    void StopForExit();
    // Fits the window and the GL viewport to the main window's client area.
    void ResizeField();
    // Render thread: the GL context on the field window.
    void SetupPixelFormat();
    // The motion thread's work of one pass over the map: edge scrolling, the
    // world step (an exception is logged while fewer than five were, and
    // rests the thread afterwards), the terrain's passability refresh and
    // its fog of war.
    void MotionPass(TWorld* map, TEdgeScrollState& scroll, int& stepExceptions);

    // ---- The window, for the window procedure (message thread) --------------
    // PostMessage to the field window: queued behind the input, with the
    // key state of the message being handled.
    void PostWindowMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    // Mouse capture and keyboard focus of the field window (done on the GUI
    // thread).
    void SetCapture();
    void ReleaseCapture();
    void SetFocus();

    // ---- GUI thread ------------------------------------------------------------------
    // Queues input of the field window for the message thread.
    void QueueMessage(const TFieldMessage& message);
    // Waits for the event at most timeoutMs (negative: for ever), running
    // the field threads' requests to the GUI thread meanwhile when called
    // on it. Answers whether the event came.
    bool WaitServingGui(platform::Event& event, int timeoutMs);
    // The same for the first of several events; answers its index, or
    // platform::kWaitTimeout.
    int WaitAnyServingGui(std::initializer_list<platform::Event*> events, int timeoutMs);
    // The widget the field's window is a child of (the main window's client
    // area), nothing without an owner.
    QWidget* ParentWidget() const;
    // The window's container widget while the window exists.
    QWidget* WindowContainer() const { return container_.data(); }
    // Whether the message thread has started the render thread (any thread).
    bool RenderThreadStarted() const;

    // ---- Fields -------------------------------------------------------------------------
    std::atomic<std::uint8_t> Started{0};
    // Capture modes of the window procedure.
    std::atomic<std::uint8_t> Dragging{0};
    std::atomic<std::uint8_t> BandSelecting{0};
    std::atomic<std::uint8_t> Rotating{0};
    std::atomic<std::int32_t> PauseCount{0};
    std::atomic<std::uint8_t> DragMoved{0};
    std::atomic<std::uint8_t> Rotated{0};
    // 1 while the render thread's context is current on the window (the
    // device context of old), else 0.
    std::atomic<std::intptr_t> DeviceContext{0};
    platform::Event WindowCreatedEvent{platform::EventReset::Auto};
    platform::Event RenderDoneEvent{platform::EventReset::Auto};
    platform::Event ExitNowEvent{platform::EventReset::Manual};
    platform::Event PauseRequestEvent{platform::EventReset::Manual};
    platform::Event ResumeEvent{platform::EventReset::Manual};
    // Resumes are counted, so a paused thread that has not yet woken when
    // the next pause resets ResumeEvent still sees that it was resumed.
    std::mutex ResumeLock;
    std::condition_variable ResumeChanged;
    std::uint64_t ResumeGeneration = 0;
    std::uint64_t PauseGeneration = 0;
    platform::Event PausedEvent{platform::EventReset::Auto};
    std::atomic<std::uint8_t> MouseMoved{0};
    std::atomic<std::uint8_t> MotionRunning{0};
    std::atomic<std::uint8_t> RenderRunning{0};
    std::atomic<std::uint8_t> MsgRunning{0};
    std::atomic<std::uint8_t> AnimationRunning{0};
    // The GL selection buffer of the two picking passes (render thread).
    std::array<std::uint32_t, 512> SelectBuffer{};
    std::atomic<std::int32_t> HitCount{0};
    // Render thread only.
    QOpenGLContext* RenderContext = nullptr;
    std::atomic<std::uint8_t> FrameLoopEntered{0};
    std::atomic<TFieldWindow*> Window{nullptr};
    std::atomic<std::uint8_t> ResizePending{1};
    // How long the outermost pause waits for the render thread, ms.
    std::uint32_t PauseTimeOut = 10000;
    // The map drawn, stepped and animated; each field thread takes it at
    // every pass, so a map switched to at any point of the start is seen.
    // Changed through SetViewedWorld once the field runs.
    std::atomic<TWorld*> ViewedWorld{nullptr};
    // Set (auto reset) after every frame the render thread has shown.
    platform::Event FrameDrawnEvent{platform::EventReset::Auto};
    // Called on the render thread once its context is made and its GL state
    // set, before its first frame; empty, nothing. Lets a test hold the
    // thread at that point of its start.
    std::function<void()> RenderReadyHook;
    // Called on the render thread as it lets its context go at its end,
    // before the context is deleted; empty, nothing. Lets a test stand in
    // for a display that fails right there.
    std::function<void()> RenderReleaseHook;
    // Called on the render thread with the map of each frame it is about to
    // show, after it found that map the viewed one and before the swap;
    // empty, nothing. Lets a test act between the two.
    std::function<void(TWorld* map)> ShowFrameHook;
    // Called on a thread changing the viewed map when it finds a frame being
    // shown and waits for its swap; empty, nothing. Lets a test see the
    // change held there.
    std::function<void()> ViewSwitchWaitHook;
    TFieldDesktop Desktop;

    // The threads; declared last so they are joined before the events go.
    platform::Thread MotionThreadHandle;
    platform::Thread MsgThreadHandle;
    platform::Thread AnimationThreadHandle;
    platform::Thread RenderThreadHandle;

private:
    // Counts a resume and wakes every thread paused for it.
    void ReleasePausedThreads();
    // A piece of work a field thread hands to the GUI thread.
    struct TGuiRequest {
        std::function<void()> Fn;
        platform::Event Done{platform::EventReset::Manual};
        // Held while Fn runs and while the requester gives up.
        std::mutex Lock;
        bool Abandoned = false;
    };
    // Runs fn on the GUI thread and waits for it; gives up (false) when
    // abandon is set first, or the process ends through exit(), and then fn
    // never runs.
    bool RunOnGui(std::function<void()> fn, platform::Event* abandon);
    // Queues fn for the GUI thread without waiting.
    void PostToGui(std::function<void()> fn);
    // GUI thread: runs every queued request.
    void DrainGuiRequests();
    bool OnGuiThread() const;

    void MsgThread();
    void MotionThread();
    void AnimationThread();
    void RenderThread();
    // Runs the window procedure for every queued message.
    void PumpMessages();
    // Render thread: shows the frame drawn of the map (swapping it when the
    // thread has a context) when that map is still the viewed one, in one
    // step with respect to SetViewedWorld; answers whether it was shown.
    bool ShowFrame(TWorld* map, bool swap);
    // GUI thread: the window and its container.
    void CreateFieldWindow();
    // GUI thread: the part of the main window's client area the field
    // window covers (below the band the main window keeps at its top);
    // nothing without a parent widget.
    std::optional<QRect> FieldArea() const;
    void DestroyFieldWindow();
    // Waits for a thread to end, serving the GUI meanwhile; logs a time-out
    // and the thread's end as the stop does.
    void StopThread(platform::Thread& thread, std::atomic<std::uint8_t>& running, int timeoutMs, const char* name);

    // Held while the message thread starts the render thread and while
    // another thread asks whether it has.
    mutable std::mutex renderStartLock_;
    // Held by the render thread from its check that a frame is of the
    // viewed map to the end of that frame's swap, and by SetViewedWorld while
    // it changes the map: a frame is shown only while its map is viewed.
    std::mutex showLock_;
    QWidget* owner_ = nullptr;
    // Lives on the GUI thread: the receiver of the requests to it.
    std::unique_ptr<QObject> guiContext_;
    QPointer<QWidget> container_;

    std::mutex queueMutex_;
    std::deque<TFieldMessage> queue_;
    platform::Event queued_{platform::EventReset::Auto};

    std::mutex guiMutex_;
    std::deque<std::shared_ptr<TGuiRequest>> guiRequests_;
    platform::Event guiRequested_{platform::EventReset::Auto};
    // Set by StopForExit: the GUI thread runs no request any more.
    platform::Event guiEnded_{platform::EventReset::Manual};
};

// ============================================================================
// The list of fields
// ============================================================================
class TZarvoFieldList {
public:
    int Count() const;
    // The field at index, or nothing.
    TField* Get(int index) const;
    void Add(TField* field);
    // Takes the field out when it is in the list.
    void Remove(TField* field);
    // The field that owns the window, searched from the last to the first.
    TField* FindByWindow(const TFieldWindow* window) const;

private:
    mutable std::mutex lock_;
    std::vector<TField*> items_;
};

extern TZarvoFieldList FieldList;

}  // namespace zarvo
