// The program's exit(), linked into the programs that arm the exit guard
// (zarvo_program_exit). The display layer ends the process with exit() from
// inside its event handling when its connection breaks, and Xlib's I/O
// error handler does so from whichever thread made the failing call; any
// library may. exit() runs its handlers in the reverse order of their
// registration, and the GUI libraries register theirs whenever they first
// need an object (a first paint, a first dialog), so no handler could be
// sure to run before a library's static objects are destroyed under threads
// that still use them. The program therefore gives exit() to every library
// itself (the executable exports it): while the guard is armed it ends the
// process (platform/exit_guard.h) before any handler; otherwise the C
// library's exit() runs.
#include <dlfcn.h>
#include <stdlib.h>

#include "platform/exit_guard.h"

extern "C" void exit(int status) noexcept {
    platform::EndProcessIfGuarded(status);
    using TExit = void (*)(int);
    static const auto libraryExit = reinterpret_cast<TExit>(dlsym(RTLD_NEXT, "exit"));
    if (libraryExit) libraryExit(status);
    _Exit(status);
}
