#pragma once
// Program start of the model editor: engine start-up, the units that plug
// into the editor, the main window (maximised), the message loop. main is
// RunVantor and nothing more, so a test program that drives the editor runs
// exactly what the program runs.

#include <functional>

namespace vantor {

class TMainForm;

// Runs the editor; answers the exit code. shown, when given, runs on the
// GUI thread once the main window is on the screen.
int RunVantor(int argc, char** argv, const std::function<void(TMainForm&)>& shown = {});

}  // namespace vantor
