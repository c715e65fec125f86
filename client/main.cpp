// The client program: the units start, the main window opens and the
// message loop runs; after the window has closed (stopping the play field
// and the workers) the units finish.
#include "client/client_program.h"

int main(int argc, char** argv) { return zarvo::RunClientProgram(argc, argv); }
