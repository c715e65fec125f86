// The editor program as the exit test runs it: the program's own run
// (RunVantor) with the model file the test gives on its command line, on the
// display the test gives it. Once the model is open and the view has drawn
// it, the editor is brought into the state the test names and writes
// "ready" on its output; then the test ends the display.
//   idle     nothing more
//   playing  the model's animation plays (its timer has stepped it)
//   dialog   the File > Properties dialog is open (its modal loop runs)
//   busy     the GUI thread is busy in a long command and does not look at
//            its display: the render thread meets the broken display first
//   paused   the view is paused, as around an edit: the render thread makes
//            no call of the display and the GUI thread meets it first
//   close    the main window closes, the ordinary way out (the display stays)
// Exit's handlers write "exit handlers ran" on the output when they run: an
// end through the exit guard comes before them.
//
//   editor_exit_probe --state idle|playing|dialog|busy|paused|close MODEL
#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "editor/editor_app.h"
#include "editor/main_form.h"
#include "platform/event.h"

namespace {

// Frames the view draws before the state is set up: it runs with the model.
constexpr int kFramesBeforeReady = 3;
// How long the busy GUI thread's command lasts at most.
constexpr int kBusyMs = 60000;

void SayReady() {
    std::printf("ready\n");
    std::fflush(stdout);
}

// Polls cond on the GUI thread, between its events, every 10 ms; once it
// holds, stops and runs then.
void WhenTrue(QObject* owner, std::function<bool()> cond, std::function<void()> then) {
    auto* watch = new QTimer(owner);
    watch->setInterval(10);
    QObject::connect(watch, &QTimer::timeout, owner, [watch, cond = std::move(cond), then = std::move(then)] {
        if (!cond()) return;
        watch->stop();
        then();
    });
    watch->start();
}

void SetUpState(vantor::TMainForm& form, const std::string& state) {
    if (state == "playing") {
        form.PlayAnimation();
        // A step of the timer has moved the frame on.
        WhenTrue(&form, [&form] { return form.Model()->CurrentFrame != 0; }, SayReady);
    } else if (state == "dialog") {
        // Ready once the dialog's own event loop shows it.
        WhenTrue(
            &form,
            [] {
                QWidget* dialog = QApplication::activeModalWidget();
                return dialog && dialog->isVisible();
            },
            SayReady);
        form.Action(QStringLiteral("&File/P&roperties..."))->trigger();
    } else if (state == "busy") {
        SayReady();
        platform::Event().Wait(kBusyMs);
    } else if (state == "paused") {
        // Acknowledged: the render thread waits for the resume.
        if (form.View().PauseRendering()) SayReady();
    } else if (state == "close") {
        SayReady();
        form.close();
    } else {
        SayReady();
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string state;
    const char* model = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--state" && i + 1 < argc) state = argv[++i];
        else model = argv[i];
    }
    const bool known = state == "idle" || state == "playing" || state == "dialog" || state == "busy" ||
                       state == "paused" || state == "close";
    if (!model || !known) {
        std::fprintf(stderr, "editor_exit_probe: bad arguments\n");
        return 2;
    }
    std::atexit([] {
        std::printf("exit handlers ran\n");
        std::fflush(stdout);
    });
    // The program's command line: the model file is its one parameter.
    char* programArgs[] = {argv[0], const_cast<char*>(model), nullptr};
    int programArgc = 2;
    return vantor::RunVantor(programArgc, programArgs, [&state](vantor::TMainForm& form) {
        WhenTrue(
            &form,
            [&form] {
                return form.Model() && form.View().RenderThreadExists() &&
                       form.View().FrameCount >= kFramesBeforeReady;
            },
            [&form, &state] { SetUpState(form, state); });
    });
}
