// The model editor "Vantor 3D".
#include "editor/editor_app.h"

int main(int argc, char** argv) { return vantor::RunVantor(argc, argv); }
