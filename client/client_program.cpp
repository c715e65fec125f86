#include "client/client_program.h"

#include <dlfcn.h>

#include <QApplication>

#include "client/client_init.h"
#include "client/field/main_form.h"
#include "client/net/network_thread.h"
#include "platform/exit_guard.h"

// The program's exit(). The display layer ends the process with exit() from
// inside its event handling when its connection breaks, and any library may
// do so from any thread. exit() runs its handlers in the reverse order of
// their registration, and the GUI libraries register theirs whenever they
// first need an object (a first paint, a first dialog), so no handler of
// ours could be sure to run before a library's static objects are destroyed
// under threads that still use them. The program therefore gives exit() to
// every library itself (the executable exports it): while the client runs,
// the exit guard tells the threads to stop, waits a bounded time and ends
// the process before any handler; otherwise the C library's exit() runs.
extern "C" void exit(int status) noexcept {
    platform::EndProcessIfGuarded(status);
    using TExit = void (*)(int);
    static const auto libraryExit = reinterpret_cast<TExit>(dlsym(RTLD_NEXT, "exit"));
    if (libraryExit) libraryExit(status);
    _Exit(status);
}

namespace zarvo {

int RunClientProgram(int argc, char** argv, const std::function<void(TMainForm&)>& shown) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zarvo"));
    InitClientUnits();
    // The network thread belongs to the program (test programs that build a
    // whole client world leave it stopped).
    StartNetworkThread();
    int result = 0;
    {
        TMainForm form;
        form.show();
        form.activateWindow();
        if (shown) shown(form);
        result = QApplication::exec();
    }
    FinalizeClientUnits();
    return result;
}

}  // namespace zarvo
