#pragma once
// Process-wide services of the client, set up before any other part of it
// runs: the random source, the folders, the events the worker threads wait
// on, the shutdown object, the "wm_MainControl" event type and the optional
// debug log. Also the look-ups of model and avatar files.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/event.h"

namespace zarvo {

class TShutdownObject;

// A constant here: the client runs the same way on every system.
extern std::int32_t OSVersionCode;
// 1: the player role makes no single-instance check.
extern std::uint8_t SingleInstanceOk;
extern std::unique_ptr<TShutdownObject> ShutdownObject;
// Manual reset; set when the program closes; every worker thread waits on it.
extern std::unique_ptr<platform::Event> ExitEvent;
// Auto reset; part of the render thread's waits; nothing sets it.
extern std::unique_ptr<platform::Event> FieldWakeEvent;
// The Qt event type that carries "wm_MainControl" to the main window.
extern int MainControlMessage;
// The folder of the program; the current directory after start-up.
extern std::filesystem::path ProgramFolder;
// The user's data folder for the client, and its "Models" and "Scripts"
// folders; all empty when the user's data folder cannot be found.
extern std::filesystem::path PerUserFolder;
extern std::filesystem::path ModelsFolder;
extern std::filesystem::path ScriptsFolder;

// Start-up of the client's services; the first of the client's own init
// functions.
void InitStartupServices();
// Exit: waits up to 10000 ms for the debug writer, releases everything made
// by InitStartupServices and writes the log's closing lines.
void FinalizeStartupServices();
// Fills the folder globals from the platform and creates the per-user
// folders ("Images", "Images/Avatars", "Models", "Scripts").
void SetUpFolders();

// True when name (Windows-1252, "\\" or "/" separated, any letter case;
// relative names are taken from the program folder) is an existing file.
bool FileExists(std::string_view name);
// The file that name (as for FileExists) resolves to under the program
// folder, ignoring letter case; when there is none, the program folder
// joined with the name as given, so a load from it fails as for a missing
// file. The pictures of the in-view interface are looked up through it.
std::filesystem::path FindProgramFile(std::string_view name);
// The first existing of: name, the program's "Models\" folder + name,
// ModelsFolder + name; else name unchanged.
std::filesystem::path FindModelFile(std::string_view name);
// The first existing of: name, the program's "images\Avatars\" + name, the
// per-user "images\Avatars\" + name; else name unchanged.
std::filesystem::path FindAvatarFile(std::string_view name);

}  // namespace zarvo
