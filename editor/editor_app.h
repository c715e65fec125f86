#pragma once
// Program start of the model editor: engine start-up, the units that plug
// into the editor, the main window (maximised), the message loop.

namespace vantor {

// Runs the editor; answers the exit code.
int RunVantor(int argc, char** argv);

}  // namespace vantor
