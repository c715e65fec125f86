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
//   sigpipe  the editor is sent SIGPIPE and writes to a pipe nobody reads
//            any more, then its main window closes the ordinary way
//   writing  the editor writes to its display's connection without pause
// Exit's handlers write "exit handlers ran" on the output when they run: an
// end through the exit guard comes before them.
//
//   editor_exit_probe --state idle|playing|dialog|busy|paused|close|sigpipe|writing MODEL
#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <xcb/xcb.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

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
    } else if (state == "sigpipe") {
        kill(getpid(), SIGPIPE);
        int fds[2];
        if (pipe(fds) == 0) {
            close(fds[0]);
            const char byte = 0;
            (void)!write(fds[1], &byte, 1);
            close(fds[1]);
        }
        SayReady();
        form.close();
    } else if (state == "writing") {
        // On a thread of its own (not one of the program's: nothing waits
        // for it), until the connection fails: most often a write is what
        // finds the server gone.
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr) {
            std::thread([connection] {
                while (!xcb_connection_has_error(connection)) {
                    xcb_no_operation(connection);
                    xcb_flush(connection);
                }
            }).detach();
        }
        SayReady();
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
                       state == "paused" || state == "close" || state == "sigpipe" || state == "writing";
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
