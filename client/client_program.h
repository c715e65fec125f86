#pragma once
// The client program's run, from the application object to the units'
// exit: main is this and nothing more, so a test program that drives the
// client runs exactly what the program runs.

#include <functional>

namespace zarvo {

class TMainForm;

// Runs the client: the application ("Zarvo"), the units, the network
// thread, the main window and its message loop; once the window has closed
// (stopping the play field and the workers) the units finish. shown, when
// given, runs on the GUI thread once the main window is on the screen.
// Answers the message loop's result.
int RunClientProgram(int argc, char** argv, const std::function<void(TMainForm&)>& shown = {});

}  // namespace zarvo
