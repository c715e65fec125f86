#pragma once
// The editor's 3D view: a child window of the main window with a window
// thread of its own, which runs the view's window procedure (mouse gestures:
// turning the view, picking and selecting, moving, scaling and rotating the
// selected elements, moving and scaling their textures, inserting joints,
// dummies and bones), and a render thread that draws the model with OpenGL
// about ten times a second and picks what lies under the pointer.
//
// The main window talks to the view through the view's shared state
// (TDisplayPanel and the fields below), PauseRendering / ResumeRendering
// around structural edits, and the wm_ViewNotify messages the view sends it.
//
// Threads:
//   GUI thread     creates the view's QWindow when the window thread asks,
//                  and turns its input into window messages queued to the
//                  window thread (TViewWindow).
//   window thread  waits on the stop event and its message queue; runs
//                  WindowProc, which changes element fields and, between a
//                  pause and a resume, inserts elements.
//   render thread  waits 100 ms on the stop event per frame; owns the GL
//                  context; acknowledges a pause request at the end of a
//                  frame and then waits for the resume (or stop) event.
// No lock is held across a wait on another thread. Sent messages to the GUI
// thread give up when the stop event is set.
//
// When the process ends through exit() while the threads run (the display
// layer calls it when the display goes away), StopViewsForExit tells the
// threads of every started view to stop.

#include <QPointer>
#include <QRect>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "editor/window_messages.h"
#include "engine/model_records.h"
#include "platform/event.h"
#include "platform/thread.h"

class QDropEvent;
class QObject;
class QOpenGLContext;
class QWidget;
class QWindow;

namespace vantor {

class TEditorView;

// ============================================================================
// Axis handles
// ============================================================================

// One of the three axis handles drawn at a selected element's origin.
class TDPAxis {
public:
    TDPAxis(int axis, std::uint8_t r, std::uint8_t g, std::uint8_t b) : axis_(axis), colour_{r, g, b} {}
    virtual ~TDPAxis() = default;
    // Draws the line (or, with pick, the pick tube named elementCount +
    // axis). GL thread; lighting and texturing are off.
    virtual void Draw(bool pick, int elementCount, float zoom);
    int Axis() const { return axis_; }

    std::atomic<std::uint8_t> AxisHovered{0};
    std::atomic<std::uint8_t> AxisGrabbed{0};

private:
    int axis_;
    std::uint8_t colour_[3];
};

class TXAxis : public TDPAxis {
public:
    TXAxis() : TDPAxis(0, 0, 0, 255) {}
};
class TYAxis : public TDPAxis {
public:
    TYAxis() : TDPAxis(1, 255, 0, 0) {}
};
class TZAxis : public TDPAxis {
public:
    TZAxis() : TDPAxis(2, 0, 255, 0) {}
};

// ============================================================================
// Shared state
// ============================================================================

// Mouse modes.
inline constexpr std::uint8_t mmSelect = 0;
inline constexpr std::uint8_t mmTextureMove = 1;
inline constexpr std::uint8_t mmTextureScale = 2;
inline constexpr std::uint8_t mmTextureScaleX = 3;
inline constexpr std::uint8_t mmTextureScaleY = 4;
inline constexpr std::uint8_t mmMove = 5;
inline constexpr std::uint8_t mmScale = 6;
inline constexpr std::uint8_t mmRotate = 7;
inline constexpr std::uint8_t mmInsertJoint = 8;
inline constexpr std::uint8_t mmInsertDummy = 11;
inline constexpr std::uint8_t mmInsertBone = 12;

// wm_ViewNotify codes.
inline constexpr std::uintptr_t vnClearPrompt = 3;
inline constexpr std::uintptr_t vnFreeArea = 6;
inline constexpr std::uintptr_t vnPopupMenu = 7;
inline constexpr std::uintptr_t vnModified = 8;
inline constexpr std::uintptr_t vnSelectionChanging = 9;
inline constexpr std::uintptr_t vnSelectionChanged = 10;
// A drag (move, scale, turn; lParam its mouse mode) was undone, or a step
// of a texture mode refused and the mode ended, because what it made would
// have left the float range.
inline constexpr std::uintptr_t vnOutOfRange = 11;

struct TDisplayPanel {
    // A move, scale or rotate drag is under way.
    std::atomic<std::uint8_t> DragUnderWay{0};
    std::atomic<std::int32_t> SelectedCount{0};
    std::atomic<float> Zoom{1.0f};
    // Window thread only.
    std::uint8_t RightButtonDown = 0;
    std::uint8_t ViewTurned = 0;
    std::atomic<std::uint8_t> MouseMode{mmSelect};
    std::int32_t LinkChild = 0;
    std::int32_t LinkParent = 0;
    // Window thread only.
    std::int32_t LastX = 0;
    std::int32_t LastY = 0;
    std::atomic<std::uint8_t> Modified{0};
    std::atomic<std::int32_t> CursorX{0};
    std::atomic<std::int32_t> CursorY{0};
    // 1 XY, 3 YZ, 4 X, 5 Y, 6 Z.
    std::atomic<std::uint8_t> PlaneType{1};
    std::atomic<std::uint8_t> SelectionFrozen{0};
    TXAxis XAxis;
    TYAxis YAxis;
    TZAxis ZAxis;
};

// The GUI-thread side of the view: where its window goes and where its
// messages are sent. The main window implements it.
class TViewHost {
public:
    virtual ~TViewHost() = default;
    // The main window: the receiver of wm_ViewNotify and wm_PickResult.
    virtual QObject* ViewMessageTarget() = 0;
    // The widget the view's window container is a child of.
    virtual QWidget* ViewParentWidget() = 0;
    // The main window's client rectangle (status bar included) in the
    // coordinates of ViewParentWidget; false when there is none.
    virtual bool ViewClientRect(QRect& rect) = 0;
    // A drag over the view's window (enter, move or drop).
    virtual void ViewDragDrop(QDropEvent* e);
};

// ============================================================================
// The view
// ============================================================================
class TEditorView {
public:
    TEditorView();
    // Stops the threads (StopView) when they run.
    ~TEditorView();
    TEditorView(const TEditorView&) = delete;
    TEditorView& operator=(const TEditorView&) = delete;

    // Once per view (later calls return at once): remember the host, start
    // the window thread and then the render thread. GUI thread.
    void StartView(TViewHost* host);
    bool Started() const { return started_; }
    bool RenderThreadExists() const { return renderThread_.Running(); }
    // Requests of the view's threads that wait for the GUI thread now: lets
    // a test hold a thread there.
    std::size_t PendingGuiRequests() const;

    // When started and the render thread runs: ask it to pause and wait at
    // most 5000 ms for the acknowledgement. Answers whether it asked.
    // Pauses nest per thread: only the outermost pause asks and only the
    // matching resume lets the render thread go on; a pause of another
    // thread waits until this one is resumed. A pause of any thread but the
    // window thread also waits for the window thread's current message and
    // holds back its next one until the resume.
    bool PauseRendering();
    void ResumeRendering();
    // Application activation: resume / request a pause without waiting,
    // unless a thread holds a pause of its own.
    void ApplicationActivate();
    void ApplicationDeactivate();

    // Sets the stop event and waits for both threads: timeoutMs each, then
    // (the threads watch the stop event) until they have ended, so the
    // window is deleted only after the GL context is gone. Deletes the
    // view's window. GUI thread. Answers whether both ended within the
    // time-out.
    bool StopView(int timeoutMs = 1000);

    // Sets the stop events of every view whose threads run, and lets the
    // window thread end without waiting for the GL context, since nothing
    // deletes the window at the process's end. Takes only the short lock of
    // the list of started views; calls no window system. Any thread (the
    // exit guard's stop procedure).
    static void StopViewsForExit();

    // The window procedure (window thread; tests call it directly).
    std::intptr_t WindowProc(const TWindowMessage& m);
    // Queues a message for the window thread (GUI thread: input of the
    // view's window).
    void QueueMessage(const TWindowMessage& m);

    // Normalised position of a client point: (x - hw) / hw, (hh - y) / hh
    // with hw, hh half the view's size (at least 1).
    void NormalisedPosition(int x, int y, float& nx, float& ny) const;
    // The picture keeps its proportions: a model unit spans as many pixels
    // across as up, half the view's shorter side at zoom 1 (at least 1).
    int PixelsPerUnit() const;
    // The projection's scale across and up that does it: 1 on the shorter
    // side, below 1 on the longer one.
    void PictureScale(float& sx, float& sy) const;
    // A client point in the picture's units (model units at zoom 1 before
    // the view turns): (x - hw) / u, (hh - y) / u with u = PixelsPerUnit.
    void PicturePosition(int x, int y, float& px, float& py) const;
    // The model point drawn under a client point on the plane through the
    // origin that faces the viewer: the picture position undone of the
    // zoom, the yaw and the pitch. In the front view that is the XY plane,
    // in the top view the XZ plane, in the side view the YZ plane.
    vn3d::TVector3 ClickedPoint(int x, int y) const;
    // The drag constraint of the plane type, replaced by a grabbed axis.
    vn3d::TVector3 ConstraintMask() const;
    // Selection from what the last pick found hovered.
    void SelectHovered();

    TDisplayPanel DisplayPanel;
    // Degrees, 0..360 and -45..45.
    std::atomic<float> ViewYaw{0};
    std::atomic<float> ViewPitch{0};
    std::atomic<std::int32_t> ViewWidth{0};
    std::atomic<std::int32_t> ViewHeight{0};
    // Window thread: the totals of the running drag.
    vn3d::TVector3 MoveTotal;
    vn3d::TVector3 RotateTotal;
    vn3d::TVector3 ScaleTotal{1, 1, 1};
    // Rubber band corners (normalised) and whether it is on.
    std::atomic<std::uint8_t> RubberBandOn{0};
    std::atomic<float> RubberStartX{0}, RubberStartY{0}, RubberEndX{0}, RubberEndY{0};
    // The hover-pick request: client position and flag.
    std::atomic<std::int32_t> PickX{0};
    std::atomic<std::int32_t> PickY{0};
    std::atomic<std::uint8_t> PickRequested{0};
    // Frames drawn; read and zeroed by the FPS display.
    std::atomic<std::int32_t> FrameCount{0};
    // Width of the screen in pixels (texture scaling divides by it).
    std::atomic<std::int32_t> ScreenWidth{1024};

    // Set after every hover pick the render thread made (auto-reset).
    platform::Event PickDone{platform::EventReset::Auto};
    // Asks for a hover pick at the client position and waits at most
    // timeoutMs for the render thread to make it (serving its requests to
    // the GUI thread meanwhile). False when no pick was made in time.
    bool PickAndWait(int x, int y, int timeoutMs);

    // The view's window and its container (GUI thread).
    QPointer<QWidget> ViewContainer;
    QWindow* ViewWindow() const { return window_; }
    // Receiver of the view's messages (nullptr before StartView).
    QObject* MessageTarget() const { return target_; }
    // Names the receiver before the view starts, so that the window
    // procedure can be driven without the threads (tests).
    void SetMessageTarget(QObject* target) { target_ = target; }

private:
    // A piece of work the view's threads hand to the GUI thread.
    struct TGuiRequest {
        std::function<void()> Fn;
        platform::Event Done{platform::EventReset::Manual};
    };
    // Runs fn on the GUI thread and waits for it, or until the stop event
    // is set (false then). A pause waiting on the GUI thread runs these
    // requests meanwhile, so a render thread that needs the GUI before it
    // can acknowledge never stalls the pause.
    bool RunOnGui(std::function<void()> fn);
    // Window thread: runs fn where the GUI thread cannot be reading the
    // model at the same time (it draws the key-frame views and steps the
    // animation from the same key lists): on the GUI thread, or here when a
    // pause of the GUI thread waits for the message being handled, which
    // keeps the GUI thread off the model until the message ends. Runs fn
    // once, at once when the view has no GUI thread to ask.
    void RunBesideGui(std::function<void()> fn);
    // GUI thread: runs every queued request.
    void DrainGuiRequests();

    void WindowThread();
    void RenderThread();
    void PumpMessages();
    // Render thread parts (view_render.cpp).
    bool SetUpGL(QOpenGLContext*& context);
    void RenderFrame();
    void PickFrame();
    void ApplyViewTransform();
    void LayoutView();
    void ShowError(const char* text, const char* caption);
    // Window procedure parts (view_input.cpp).
    void MouseMove(const TWindowMessage& m);
    void LeftButtonDown(const TWindowMessage& m);
    void LeftButtonUp(const TWindowMessage& m);
    void RightButtonUp(const TWindowMessage& m);
    // Puts the selected elements back where the running drag found them.
    void UndoDrag(vn3d::TModelRecord* model);
    // Ends the drag, undoes it and tells the main window why.
    void RefuseDrag(vn3d::TModelRecord* model);
    // Ends the texture mode and tells the main window why.
    void RefuseTextureStep(std::uint8_t mode);
    void PostNotify(std::uintptr_t code, std::intptr_t value = 0);
    std::intptr_t SendNotify(std::uintptr_t code, std::intptr_t value = 0);

    // The events of the view.
    platform::Event stop_{platform::EventReset::Manual};
    platform::Event windowCreated_{platform::EventReset::Auto};
    platform::Event glReleased_{platform::EventReset::Auto};
    platform::Event pauseRequest_{platform::EventReset::Auto};
    platform::Event pauseAck_{platform::EventReset::Auto};
    platform::Event resume_{platform::EventReset::Auto};

    // The window thread's message queue.
    std::mutex queueMutex_;
    std::deque<TWindowMessage> queue_;
    platform::Event queued_{platform::EventReset::Auto};

    // Work queued for the GUI thread, and the event a pausing GUI thread
    // also waits on.
    mutable std::mutex guiMutex_;
    std::deque<std::shared_ptr<TGuiRequest>> guiRequests_;
    platform::Event guiRequested_{platform::EventReset::Auto};

    // Who holds a pause, and how deeply nested.
    std::mutex gateMutex_;
    std::condition_variable gateFree_;
    std::thread::id gateOwner_;
    int gateDepth_ = 0;
    // Held by the window thread while it handles a message, and by another
    // thread from its outermost pause to its resume (procHeld_).
    std::mutex procMutex_;
    bool procHeld_ = false;
    // Set while another thread waits for the window thread's message (and
    // after the stop): the window thread's sent messages stop waiting.
    platform::Event windowSendAbandon_{platform::EventReset::Manual};

    bool started_ = false;
    // Window thread: the running drag was undone for leaving the float
    // range, so its release keys nothing.
    bool dragRefused_ = false;
    // Lives on the GUI thread while the view runs: the context of the
    // window thread's requests, so none runs after the view is gone.
    std::unique_ptr<QObject> guiContext_;
    TViewHost* host_ = nullptr;
    QObject* target_ = nullptr;
    std::atomic<QWindow*> window_{nullptr};
    platform::Thread windowThread_;
    platform::Thread renderThread_;
};

}  // namespace vantor
