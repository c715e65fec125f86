/*
 * Support for editor tests: it records window messages, pumps Qt's event loop until a condition
 * holds, drops file permission overrides for a scope, writes temporary files and shows a real main
 * form to photograph. Tests that wait run on the GUI thread, since SpinUntil processes that
 * thread's events itself. The editor's globals are shared by all tests in a process, so the
 * on-screen fixture resets them before it builds the form and again after destroying it.
 */
#include "editor/tests/editor_test_support.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "editor/editor_globals.h"
#include "editor/main_form.h"
#include "engine/engine_init.h"
#include "engine/model_drawing.h"

namespace vantor::testing {

std::intptr_t TMessageRecorder::WndProc(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    Messages.push_back({message, wParam, lParam});
    return 0;
}

bool TMessageRecorder::event(QEvent* e) {
    if (DeliverWindowMessage(e)) return true;
    return QObject::event(e);
}

// Delivers only what is already posted to this object, at once and without running the event loop.
void TMessageRecorder::Flush() { QCoreApplication::sendPostedEvents(this); }

std::vector<std::uintptr_t> TMessageRecorder::NotifyCodes() const {
    std::vector<std::uintptr_t> out;
    for (const auto& m : Messages)
        if (m.Message == wm_ViewNotify) out.push_back(m.WParam);
    return out;
}

bool TMessageRecorder::GotNotify(std::uintptr_t notifyCode) const {
    for (auto c : NotifyCodes())
        if (c == notifyCode) return true;
    return false;
}

// The condition is tested before the clock, so one that already holds succeeds without processing
// any event; otherwise it gives up after 20 s.
bool SpinUntil(const std::function<bool()>& cond) {
    QElapsedTimer guard;
    guard.start();
    while (!cond()) {
        if (guard.elapsed() > 20000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The engine core is set up once per process, the globals on every call.
void InitEditorTestEngine() {
    static bool done = false;
    if (!done) {
        vn3d::testing::InitEngineCore();
        done = true;
    }
    ResetEditorGlobals();
}

TNoPermissionOverride::TNoPermissionOverride() {
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    // Only the effective set is lowered: the permitted set keeps the bits, which lets the
    // destructor raise them again. CAP_FOWNER is 3, so it clears bit 3 of word 0.
    for (unsigned cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        lowered[cap / 32].effective &= ~(1u << (cap % 32));
    lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
}

TNoPermissionOverride::~TNoPermissionOverride() {
    if (lowered_) syscall(SYS_capset, &header_, saved_);
}

std::u16string TempFile(const QTemporaryDir& dir, const char* name) {
    return dir.filePath(QString::fromUtf8(name)).toStdU16String();
}

std::u16string WriteTempFile(const QTemporaryDir& dir, const char* name, const char* text) {
    const std::u16string file = TempFile(dir, name);
    std::ofstream(std::filesystem::path(QString::fromStdU16String(file).toStdString()), std::ios::binary) << text;
    return file;
}

void EditorOnScreenTest::SetUp() {
    InitEditorTestEngine();
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "needs a display (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
    form = std::make_unique<TMainForm>();
    form->resize(640, 480);
    form->show();
    form->activateWindow();
}

void EditorOnScreenTest::TearDown() {
    // After a skipped SetUp the form is null and this does nothing.
    form.reset();
    ResetEditorGlobals();
}

QImage ViewShot(TMainForm& form) {
    TEditorView& view = form.View();
    const int frames = view.FrameCount;
    // Three further frames must be drawn, so a count of 10 waits for 13; on a timeout the failure
    // is recorded but the grab still goes on.
    EXPECT_TRUE(SpinUntil([&] { return view.FrameCount >= frames + 3; }));
    if (!view.ViewContainer) return {};
    const QPoint origin = view.ViewContainer->mapToGlobal(QPoint(0, 0));
    // Window 0 is the whole screen, hence the global origin; anything covering the view is in the
    // picture too.
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, origin.x(), origin.y(), view.ViewContainer->width(), view.ViewContainer->height())
        .toImage();
}

}  // namespace vantor::testing
