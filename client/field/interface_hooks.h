#pragma once
// The places where later units plug into the play field and the main
// window. Each is empty until its unit installs it at start-up (from
// InitClientUnits), and every caller does nothing while it is empty.
//
//   the character-sheet plug-in interface   SheetDrawProc, SheetApplyProc,
//                                           OpenSheetProc, SheetOpen,
//                                           SheetMouseEventProc,
//                                           SheetKeyEventProc
//   the lobby window                        ShowLobbyWindow,
//                                           RefreshLobbyGamesList,
//                                           CloseLobbyWindows
//   the network thread                      ServerNameSource,
//                                           PlayerNameChanged

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace zarvo {

class Thing;

// ---- Character sheet -------------------------------------------------------------

// Set while a character sheet is open over the 3D view: the render thread
// hands every frame to the plug-in and the field window forwards input.
extern std::atomic<std::uint8_t> SheetOpen;
// The plug-in's per-frame draw entry with the sheet records (render thread):
// answers 0 to keep the sheet open, any other value to close it, 2 to close
// it and apply the edited values; clears the records' first-call flag after
// the call. Empty while the plug-in has no draw entry.
extern std::function<std::int32_t()> SheetDrawProc;
// Writes the edited sheet back to its creature (render thread).
extern std::function<void()> SheetApplyProc;
// Opens the character sheet of a creature (GUI thread).
extern std::function<void(Thing*)> OpenSheetProc;
// The plug-in's input entries, called by the field window while a sheet is
// open (message thread): the mouse entry with a mouse message's code and
// arguments, the key entry with a character message's character. Empty
// while the plug-in has no such entry.
extern std::function<void(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)>
    SheetMouseEventProc;
extern std::function<void(std::uintptr_t character)> SheetKeyEventProc;

// ---- Lobby -------------------------------------------------------------------------

// Creates the lobby window on first use (owned by the application, over the
// main window), shows it and brings it to the front (GUI thread).
extern std::function<void(QWidget* mainWindow)> ShowLobbyWindow;
// Refreshes the lobby window's list of games (GUI thread).
extern std::function<void()> RefreshLobbyGamesList;
// Closes the lobby window and every chat window (the main window closes;
// GUI thread).
extern std::function<void()> CloseLobbyWindows;

// ---- Network -----------------------------------------------------------------------

// The name of the server the client is connected to; empty when none.
extern std::function<std::string()> ServerNameSource;
// Told the player name whenever the main window sets it (read from the
// settings, changed in the settings dialog), for the network's messages.
extern std::function<void(const std::string&)> PlayerNameChanged;

}  // namespace zarvo
