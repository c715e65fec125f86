#pragma once
// The play field's window procedure: turns the keyboard and mouse input of
// the 3D view into camera moves, selection, drag moves of things, rubber
// band selection, camera turning, context menus, double-click actions and
// key presses for the in-view panels; while a character sheet is open it
// also hands mouse and character input to the sheet plug-in.
//
// It runs on the field's message thread (field.h), once per queued window
// message, and reads the key state and cursor of that message (KeyHeld,
// CursorClientPosition). The picking of the render thread gives it the
// things' Hovered flags, HoverThingIndex and the terrain highlight cell.
//
// Capture modes (the field's Dragging, BandSelecting and Rotating flags):
//   idle -> dragging        left press on the selection, a grabbed axis
//                           gizmo or with Ctrl; ends on the left release,
//                           which sends the moves to the other participants
//   idle -> band selecting  left press on empty ground; ends on the left
//                           release, which selects what the band covers
//   idle -> rotating        right press; ends on the right release
// The flags are independent; a mouse move serves band, drag, rotate in
// that order.
//
// Locks: the world lock is held while the procedure walks or changes the
// map, and let go around what may wait on another thread: the map's click
// resolution, the panels' own handlers (kept alive by a busy mark while
// they run) and the sheet plug-in.

#include <cstdint>

#include "client/field/field.h"

namespace zarvo {

// ---- Drag state (message thread) ---------------------------------------------------

// Where the current capture started, then the position of the last move it
// handled, in client coordinates.
extern TClientPoint DragOrigin;
// Half the viewport's width and height at capture start, each at least 1.
extern std::int32_t HalfViewWidth;
extern std::int32_t HalfViewHeight;
// The terrain marker's mode while a band is drawn, restored at its end.
extern std::uint8_t SavedHighlightMode;

// How far (pixels, either axis) the cursor must move before a band shows
// its rectangle and counts as a band rather than a click.
inline constexpr int kBandThreshold = 15;
// Things of the shift-clicked class are selected nearer than this many
// cells to the camera.
inline constexpr float kShiftSelectCells = 23.0f;

// ---- Procedure ------------------------------------------------------------------------

// The window procedure of the field window. Answers 0; a message it does not
// handle, or one for a window that no field owns, goes to
// DefFieldWindowProc.
std::intptr_t FieldInputWindowProc(TFieldWindow* window, std::uint32_t message, std::uintptr_t wParam,
                                   std::intptr_t lParam);

// Turns a step in view units (dx to the left, dz up the screen) into a step
// on the ground in the camera's frame: five times longer with Ctrl, turned
// by the camera's heading in whole degrees through the engine's tables.
void ScreenDeltaToGround(float& dx, float& dz, bool ctrl, float cameraHeading);

// Installs FieldInputWindowProc as the field window's procedure. Called once
// from the client's start-up.
void InitFieldInput();

}  // namespace zarvo
