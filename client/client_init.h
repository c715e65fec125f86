#pragma once
// Start-up and exit of the client's units, outside the windows: main calls
// InitClientUnits before it creates the main window and FinalizeClientUnits
// after the window and its threads are gone. Tests that need a whole client
// world call them too.

namespace zarvo {

// The start-up services, the engine, the world core, then every unit that
// registers classes or chains the map-created hook, in the order of the
// hook table (it fixes the order of each map's own objects in its thing
// array, hence their draw and pick order), then the networking objects.
void InitClientUnits();
// The reverse: the units that need it, the world core (which writes the
// root's settings), the engine, and last the start-up services.
void FinalizeClientUnits();

// From InitClientUnits until FinalizeClientUnits has stopped every thread,
// an exit() from anywhere (the display layer calls it when its connection
// breaks) tells the client's threads to stop, gives them a bounded time and
// ends the process (platform/exit_guard.h). InitClientUnits arms this (and
// registers it with exit() again at its end, ahead of the units' own static
// objects); the program also routes exit() itself to it (platform/program_exit.cpp).
void GuardClientExit();
// How long the client's threads get to end after such an exit().
inline constexpr int kClientExitWaitMs = 2000;

}  // namespace zarvo
