// The field window's procedure. Sections (each under a banner of its name):
//   Shared routines    the message's view of the field, busy pins, mouse
//                      tracking, panel notification, the captures, the
//                      sheet plug-in forwarding
//   Keys               camera keys, hot keys, the Delete key
//   Characters         message and query windows, verbs, turning, zoom,
//                      the key routing to the panels
//   Left button        press, move, release, double click
//   Right button       the context menu
//   Wheel
//   Ground step        ScreenDeltaToGround
//   Entry              finding the field, the dispatch, the install
#include "client/field/field_window_proc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "client/field/control_panel.h"
#include "client/field/field_messages.h"
#include "client/field/interface_hooks.h"
#include "client/field/main_control.h"
#include "client/net/message_types.h"
#include "client/world/axis_markers.h"
#include "client/world/field_view.h"
#include "client/world/notifications.h"
#include "client/world/root.h"
#include "client/world/startup_services.h"
#include "client/world/verbs.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "engine/vector_math.h"
#include "platform/system_services.h"

namespace zarvo {

TClientPoint DragOrigin;
std::int32_t HalfViewWidth = 1;
std::int32_t HalfViewHeight = 1;
std::uint8_t SavedHighlightMode = 0;

namespace {

// ============================================================================
// Shared routines
// ============================================================================

// One message's view of the field: the field that owns the window, the map
// it shows, and the modifier keys and cursor when the input happened.
struct TInput {
    TField& Field;
    TWorld& Map;
    bool Ctrl = false;
    bool Shift = false;
    TClientPoint Cursor;
};

// A busy mark held on a thing while its own handler runs without the world
// lock: a thing with a mark is not freed under the handler. Take it under
// the lock, where the pointer is known to be good.
class TPinned {
public:
    TPinned() = default;
    explicit TPinned(Thing* thing) : thing_(thing) {
        if (thing_) thing_->BeginBusy();
    }
    TPinned(TPinned&& other) noexcept : thing_(std::exchange(other.thing_, nullptr)) {}
    TPinned& operator=(TPinned&& other) noexcept {
        if (this != &other) {
            Release();
            thing_ = std::exchange(other.thing_, nullptr);
        }
        return *this;
    }
    TPinned(const TPinned&) = delete;
    TPinned& operator=(const TPinned&) = delete;
    ~TPinned() { Release(); }

    Thing* Get() const { return thing_; }

private:
    void Release() {
        if (thing_) thing_->EndBusy();
        thing_ = nullptr;
    }

    Thing* thing_ = nullptr;
};

// The value the Delete key writes into a selected thing's mark byte.
constexpr std::uint8_t kDeleteMark = 5;

bool IsPanel(Thing* thing) { return dynamic_cast<TBasePanel*>(thing) != nullptr; }

// The thing under the mouse as the last pick named it; nothing for -1 or an
// index the map no longer has. Call under the world lock.
Thing* HoverThing(const TWorld& map) { return map.GetThing(HoverThingIndex.load()); }

// A heading or angle rounded to whole degrees (half to even). Only the
// angle modulo 360 matters to the callers, so the value is reduced first and
// any float converts; a NaN counts as 0.
std::int32_t WholeDegrees(float angle) {
    const double reduced = std::fmod(static_cast<double>(angle), 360.0);
    if (std::isnan(reduced)) return 0;
    return static_cast<std::int32_t>(std::nearbyint(reduced));
}

// A client-coordinate difference as a float, without overflowing on the way.
float Difference(std::int32_t a, std::int32_t b) {
    return static_cast<float>(static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b));
}

bool FarFromDragOrigin(const TClientPoint& cursor, int pixels) {
    return std::llabs(static_cast<long long>(cursor.X) - DragOrigin.X) > pixels ||
           std::llabs(static_cast<long long>(cursor.Y) - DragOrigin.Y) > pixels;
}

// The mouse position for the pick matrix; the next frame picks again.
void TrackMouse(const TInput& in) {
    FieldMouse.X = in.Cursor.X;
    FieldMouse.Y = in.Cursor.Y;
    in.Field.MouseMoved = 1;
}

// Every thing of the map that is still there hears that the selection
// changed.
void NotifyPanels(TWorld& map) {
    TWorldLockGuard lock(WorldLock());
    for (int i = 0; i < map.ThingCount(); ++i) {
        Thing* thing = map.GetThing(i);
        if (thing && !thing->Removed) thing->HandleEvent(evSelectionChanged, 0, nullptr);
    }
}

void BeginCapture(const TInput& in) {
    DragOrigin = in.Cursor;
    // A window without a size yet must not divide by zero.
    HalfViewWidth = std::max<std::int32_t>(1, ViewportWidth.load() / 2);
    HalfViewHeight = std::max<std::int32_t>(1, ViewportHeight.load() / 2);
    in.Field.SetCapture();
    in.Field.DragMoved = 0;
}

void BeginDragMove(const TInput& in) {
    BeginCapture(in);
    in.Field.Dragging = 1;
    TWorldLockGuard lock(WorldLock());
    // Dragged things do not sink to the ground while the drag lasts.
    for (Thing* thing : in.Map.ActiveSlots())
        if (thing && thing->Selected) thing->HoldHeight = 1;
    in.Map.HoldTime = platform::GetTickCount();
}

void BeginBandSelect(const TInput& in) {
    BeginCapture(in);
    in.Field.BandSelecting = 1;
    TWorldLockGuard lock(WorldLock());
    if (in.Map.Terrain) SavedHighlightMode = in.Map.Terrain->MarkerMode;
}

void BeginRotate(const TInput& in) {
    BeginCapture(in);
    in.Field.Rotating = 1;
}

bool HoveredThingSelected(const TWorld& map) {
    TWorldLockGuard lock(WorldLock());
    for (Thing* thing : map.ActiveSlots())
        if (thing && thing->Hovered && thing->Selected) return true;
    return false;
}

// The terrain's pick highlight, when the map has a terrain that picks.
TBaseTerrainHighlight* Highlight(const TWorld& map) {
    return map.Terrain ? map.Terrain->Highlight.get() : nullptr;
}

// The sheet plug-in sees the mouse and the typed characters while a sheet
// is open over the view.
void ForwardMouse(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (SheetOpen && SheetMouseEventProc) SheetMouseEventProc(message, wParam, lParam);
}

void ForwardKey(std::uintptr_t character) {
    if (SheetOpen && SheetKeyEventProc) SheetKeyEventProc(character);
}

// ============================================================================
// Keys
// ============================================================================

// Moves the camera over the ground by a step given on the screen.
void StepCamera(const TInput& in, float dx, float dz) {
    TWorldLockGuard lock(WorldLock());
    TBaseCamera* camera = in.Map.Camera;
    if (!camera) return;
    ScreenDeltaToGround(dx, dz, in.Ctrl, camera->Heading);
    camera->SetX(camera->Position.x + dx);
    camera->SetZ(camera->Position.z + dz);
}

void PitchCamera(const TInput& in, float degrees) {
    TWorldLockGuard lock(WorldLock());
    if (TBaseCamera* camera = in.Map.Camera) camera->SetPitch(camera->Pitch + degrees);
}

void ZoomCameraBy(const TInput& in, std::int32_t levels) {
    TWorldLockGuard lock(WorldLock());
    if (TBaseCamera* camera = in.Map.Camera) camera->SetZoomLevel(camera->ZoomLevel + levels);
}

// Ctrl + digit: with K held, stores the camera's place under the digit (a
// new stored position when the digit has none); without, takes the camera
// back to the place stored under it.
void HotKey(const TInput& in, int key) {
    TWorldLockGuard lock(WorldLock());
    TBaseCamera* camera = in.Map.Camera;
    TStoredCoord* stored = nullptr;
    for (Thing* thing : in.Map.ActiveSlots()) {
        auto* coord = dynamic_cast<TStoredCoord*>(thing);
        if (coord && !coord->Removed && coord->KeyCode == key) {
            stored = coord;
            break;
        }
    }
    if (KeyHeld('K')) {
        const bool made = stored == nullptr;
        if (made) {
            stored = NewThing<TStoredCoord>();
            stored->SetHotKey(static_cast<std::uint16_t>(key));
        }
        if (camera) {
            stored->SetX(camera->Position.x);
            stored->SetZ(camera->Position.z);
        }
        if (made) in.Map.AddThing(stored);
    } else if (stored && camera) {
        camera->SetX(stored->Position.x);
        camera->SetZ(stored->Position.z);
    }
}

void KeyDown(const TInput& in, int key) {
    switch (key) {
        case VK_LEFT:
            StepCamera(in, -0.1f, 0.0f);
            return;
        case VK_RIGHT:
            StepCamera(in, 0.1f, 0.0f);
            return;
        case VK_UP:
            StepCamera(in, 0.0f, 0.1f);
            return;
        case VK_DOWN:
            StepCamera(in, 0.0f, -0.1f);
            return;
        default:
            break;
    }
    if (key == VK_PRIOR || key == VK_NUMPAD9) {
        if (in.Ctrl) {
            PitchCamera(in, 1.0f);
        } else {
            TWorldLockGuard lock(WorldLock());
            // The status lines show again for their full time.
            if (auto* lines = dynamic_cast<TFieldStrings*>(in.Map.FieldStrings.get())) lines->SetIndex(0);
        }
        return;
    }
    if (key == VK_NEXT || key == VK_NUMPAD0 + 3) {
        if (in.Ctrl) {
            PitchCamera(in, -1.0f);
        } else {
            TWorldLockGuard lock(WorldLock());
            // The status lines stay shown.
            if (in.Map.FieldStrings) in.Map.FieldStrings->SetIndexIfSet(-1);
        }
        return;
    }
    if (!in.Ctrl) return;
    if (key >= '0' && key <= '9') {
        HotKey(in, key);
    } else if (key == VK_ADD || key == VK_OEM_PLUS) {
        ZoomCameraBy(in, -5);
    } else if (key == VK_SUBTRACT || key == VK_OEM_MINUS) {
        ZoomCameraBy(in, 5);
    }
}

// The Delete key's release removes the selection. Removing a thing drops it
// from the selection, so the selected things are marked and taken first.
void RemoveSelection(const TInput& in) {
    TWorldLockGuard lock(WorldLock());
    std::vector<Thing*> marked;
    for (Thing* thing : in.Map.ActiveSlots()) {
        if (!thing || !thing->Selected) continue;
        thing->Conditions[condDeleteMark] = kDeleteMark;
        marked.push_back(thing);
    }
    // Only the things marked here: the byte also arrives in thing records,
    // and a thing that came with it set is not the player's to remove.
    for (Thing* thing : marked) {
        if (thing->Conditions[condDeleteMark] != kDeleteMark) continue;
        thing->SetRemoved(1);
        thing->Conditions[condDeleteMark] = 0;
    }
}

void KeyUp(const TInput& in, int key) {
    if (key == VK_DELETE) RemoveSelection(in);
}

// ============================================================================
// Characters
// ============================================================================

// The visible one of the message window and the query window (the message
// window first), pinned; nothing when neither shows.
TPinned VisibleMessageWindow(const TWorld& map) {
    TWorldLockGuard lock(WorldLock());
    for (TBaseMessageWindow* window : {map.MessageWindow, map.QueryWindow})
        if (window && window->Visible) return TPinned(window);
    return TPinned();
}

// The host runs the first verb of every selected thing that has verbs.
void RunFirstVerbs(const TInput& in) {
    TWorldLockGuard lock(WorldLock());
    std::vector<Thing*> selected;
    for (Thing* thing : in.Map.ActiveSlots())
        if (thing && thing->Selected && thing->Verbs && thing->Verbs->Count() > 0) selected.push_back(thing);
    for (Thing* thing : selected)
        if (TBaseVerb* verb = thing->Verbs ? thing->Verbs->Get(0) : nullptr) verb->Execute(thing);
}

// "*": every selected turnable thing turns to the next quarter after the
// one its heading lies in, and the others hear of it; with nothing
// selected the square marker's pointer turns instead.
void TurnSelection(const TInput& in) {
    TWorldLockGuard lock(WorldLock());
    for (int i = 0; i < in.Map.ThingCount(); ++i) {
        Thing* thing = in.Map.GetThing(i);
        if (!thing || !thing->Selected || !thing->Turnable) continue;
        const std::int32_t quarter = WholeDegrees(thing->Heading) / 90;
        thing->SetHeading(static_cast<float>(quarter * 90));
        thing->SetHeading(thing->Heading + 90.0f);
        if (ActionGateway) ActionGateway->SendThingCommand(thing, msgSetHeading, thing->Heading);
    }
    if (in.Map.NothingSelected() && in.Map.Terrain && in.Map.Terrain->MarkerMode == 4) {
        TBaseTerrain& terrain = *in.Map.Terrain;
        terrain.MarkerAngle += 90;
        if (terrain.MarkerAngle > 360) terrain.MarkerAngle -= 360;
    }
}

// The panel that gets typed characters: an open context menu, else the
// panel holding the key focus, else the control panel.
TPinned KeyPanel(const TWorld& map) {
    TWorldLockGuard lock(WorldLock());
    if (map.ContextMenu && map.ContextMenu->Visible) return TPinned(map.ContextMenu);
    if (map.KeyFocusPanel) return TPinned(map.KeyFocusPanel);
    return TPinned(map.ControlPanel);
}

void Character(const TInput& in, std::uintptr_t wParam) {
    const auto code = static_cast<std::uint8_t>(wParam & 0xFF);
    if (code == 27) {
        TPinned window = VisibleMessageWindow(in.Map);
        if (auto* w = static_cast<TBaseMessageWindow*>(window.Get())) w->CancelClick();
    } else if (code == 13) {
        TPinned window = VisibleMessageWindow(in.Map);
        if (auto* w = static_cast<TBaseMessageWindow*>(window.Get()))
            w->OkClick();
        else if (IsHostRole())
            RunFirstVerbs(in);
    } else if (code == '*') {
        TurnSelection(in);
    } else if (code == '+' || code == '=' || code == '-' || code == '_') {
        TWorldLockGuard lock(WorldLock());
        if (TBaseCamera* camera = in.Map.Camera) {
            if (code == '+' || code == '=')
                camera->ZoomIn();
            else
                camera->ZoomOut();
        }
    }
    {
        TPinned panel = KeyPanel(in.Map);
        if (auto* p = static_cast<TBasePanel*>(panel.Get())) p->KeyPress(static_cast<char>(code));
    }
    ForwardKey(wParam);
}

// ============================================================================
// Left button
// ============================================================================

// Shift-click: every thing of the hovered thing's class near the camera
// joins the selection.
void SelectClassNearCamera(const TInput& in) {
    TWorldLockGuard lock(WorldLock());
    Thing* hovered = HoverThing(in.Map);
    if (!hovered) return;
    const std::string className = hovered->ClassName();
    for (int i = 0; i < in.Map.ThingCount(); ++i) {
        Thing* thing = in.Map.GetThing(i);
        // Removed things stay out: they are gone for the player.
        if (!thing || thing->Removed || className != thing->ClassName()) continue;
        if (thing->CellDistance(in.Map.Camera) < kShiftSelectCells) thing->Select(1);
    }
}

void LeftPress(const TInput& in) {
    TWorld& map = in.Map;
    // An armed action of the control panel takes a click into the world.
    TPinned bar;
    TPinned clicked;
    {
        TWorldLockGuard lock(WorldLock());
        if (map.ContextMenu) map.ContextMenu->SetVisible(0);
        Thing* hovered = map.FirstHovered();
        TControlPanel* controlPanel = ControlPanelOf(&map);
        if ((!hovered || !IsPanel(hovered)) && controlPanel && controlPanel->HasMode()) {
            bar = TPinned(controlPanel);
            clicked = TPinned(hovered);
        }
    }
    if (auto* controlPanel = static_cast<TControlPanel*>(bar.Get())) {
        controlPanel->ApplyMode(clicked.Get());
        return;
    }

    if (in.Ctrl) {
        {
            TWorldLockGuard lock(WorldLock());
            if (Thing* hovered = HoverThing(map)) hovered->Select(0);
            // The camera in the selection makes the drag pan the view.
            if (map.Camera) map.Camera->Select(1);
        }
        BeginDragMove(in);
        return;
    }
    if (in.Shift && HoverThingIndex.load() >= 0) {
        SelectClassNearCamera(in);
        return;
    }

    {
        TWorldLockGuard lock(WorldLock());
        if (map.Camera) map.Camera->Select(2);
    }
    // A press on the selection keeps it, so the whole selection drags.
    if (!HoveredThingSelected(map)) {
        map.HandleClick();
        NotifyPanels(map);
    }
    bool drag = false;
    {
        TWorldLockGuard lock(WorldLock());
        if (map.GrabbedAxis) {
            drag = true;
        } else if (IsPanel(HoverThing(map))) {
            return;
        } else {
            drag = map.SelectedCount > 0;
        }
    }
    if (drag) {
        BeginDragMove(in);
        return;
    }
    BeginBandSelect(in);
    TWorldLockGuard lock(WorldLock());
    if (TBaseTerrainHighlight* cell = Highlight(map)) {
        std::int32_t* rect = map.Terrain->MarkerRect;
        rect[0] = rect[2] = cell->ResultColumn;
        rect[1] = rect[3] = cell->ResultRow;
    }
}

// One step of a drag: the selection (or, with the camera selected, the
// view) follows the mouse over the ground; a grabbed gizmo keeps the move on
// its axis, the y gizmo lifting the selection.
void DragStep(const TInput& in) {
    TWorld& map = in.Map;
    float dx = -Difference(in.Cursor.X, DragOrigin.X) / static_cast<float>(HalfViewWidth);
    float dz = Difference(in.Cursor.Y, DragOrigin.Y) / static_cast<float>(HalfViewHeight);
    TWorldLockGuard lock(WorldLock());
    TBaseCamera* camera = map.Camera;
    ScreenDeltaToGround(dx, dz, in.Ctrl, camera ? camera->Heading : 0.0f);
    if (TBaseAxis* axis = map.GrabbedAxis) {
        if (axis == map.AxisZ) dx = 0;
        if (axis == map.AxisX) dz = 0;
        if (axis == map.AxisY) {
            map.MoveSelectedAlongAxis(dz * 20.0f);
            // Lifted creatures fly.
            for (int i = 0; i < map.ThingCount(); ++i) {
                Thing* thing = map.GetThing(i);
                if (!thing || !thing->Selected || !thing->IsMobile() || thing->Conditions[condFlying]) continue;
                if (thing->Modifiers) thing->Modifiers->AddModifier("Flying", "", nullptr, -1, 2, 0);
            }
        } else {
            map.MoveSelectedBy(-dx, 0.0f, -dz);
        }
    } else if (camera && camera->Selected) {
        camera->SetX(camera->Position.x + dx);
        camera->SetZ(camera->Position.z + dz);
    } else {
        map.MoveSelectedBy(-dx, 0.0f, -dz);
    }
    if (std::fabs(dx) + std::fabs(dz) > 0) in.Field.DragMoved = 1;
    DragOrigin = in.Cursor;
    map.HoldTime = platform::GetTickCount();
}

// One step of turning the view with the right button held.
void RotateStep(const TInput& in) {
    const float dx = -Difference(in.Cursor.X, DragOrigin.X) / static_cast<float>(HalfViewWidth);
    const float dy = Difference(in.Cursor.Y, DragOrigin.Y) / static_cast<float>(HalfViewHeight);
    {
        TWorldLockGuard lock(WorldLock());
        if (TBaseCamera* camera = in.Map.Camera) {
            camera->SetHeading(dx * 50.0f + camera->Heading);
            camera->SetPitch(dy * 50.0f + camera->Pitch);
        }
    }
    DragOrigin = in.Cursor;
    if (std::fabs(dx) + std::fabs(dy) > 0) in.Field.Rotated = 1;
}

void MouseMove(const TInput& in) {
    if (in.Field.BandSelecting) {
        TWorldLockGuard lock(WorldLock());
        if (TBaseTerrainHighlight* cell = Highlight(in.Map)) {
            in.Map.Terrain->MarkerRect[2] = cell->ResultColumn;
            in.Map.Terrain->MarkerRect[3] = cell->ResultRow;
        }
        if (FarFromDragOrigin(in.Cursor, kBandThreshold)) {
            in.Field.DragMoved = 1;
            // The rectangle marker shows the band.
            if (in.Map.Terrain) in.Map.Terrain->MarkerMode = 2;
        }
    }
    if (in.Field.Dragging) DragStep(in);
    if (in.Field.Rotating) RotateStep(in);
    TrackMouse(in);
}

// The end of a drag: what moved lands on its cells and goes to the other
// participants.
void EndDrag(const TInput& in) {
    TWorld& map = in.Map;
    in.Field.Dragging = 0;
    in.Field.ReleaseCapture();
    bool moved = false;
    {
        TWorldLockGuard lock(WorldLock());
        moved = in.Field.DragMoved && !(map.Camera && map.Camera->Selected);
    }
    if (moved) {
        if (Root && Root->SnapToGrid) map.SnapSelectedToCells();
        map.SignalSelectedArrival();
        bool axisMove = false;
        {
            TWorldLockGuard lock(WorldLock());
            axisMove = map.GrabbedAxis != nullptr;
        }
        if (!axisMove && ActionGateway) ActionGateway->CommitMoves(&map);
    }
    TWorldLockGuard lock(WorldLock());
    for (Thing* thing : map.ActiveSlots())
        if (thing && thing->Selected) thing->HoldHeight = 0;
    map.HoldTime = 0;
}

// The end of a band: a click without movement is a click on what is under
// the cursor; otherwise what the band covers joins the selection.
void EndBand(const TInput& in) {
    TWorld& map = in.Map;
    in.Field.BandSelecting = 0;
    in.Field.ReleaseCapture();
    {
        TWorldLockGuard lock(WorldLock());
        if (map.Terrain) {
            std::int32_t* rect = map.Terrain->MarkerRect;
            if (rect[0] > rect[2]) std::swap(rect[0], rect[2]);
            if (rect[1] > rect[3]) std::swap(rect[1], rect[3]);
        }
    }
    if (in.Cursor.X == DragOrigin.X && in.Cursor.Y == DragOrigin.Y) {
        map.HandleClick();
        NotifyPanels(map);
    } else {
        map.ClearSelection(-1);
        {
            TWorldLockGuard lock(WorldLock());
            if (map.Terrain) {
                const std::int32_t* rect = map.Terrain->MarkerRect;
                for (int i = 0; i < map.ThingCount(); ++i) {
                    Thing* thing = map.GetThing(i);
                    if (!thing || thing->Removed || !thing->IsActive() || thing->LocalOnly) continue;
                    const TGridCell cell = thing->GetGridCell();
                    if (cell.Column >= rect[0] && cell.Column <= rect[2] && cell.Row >= rect[1] &&
                        cell.Row <= rect[3])
                        thing->Select(1);
                }
            }
        }
        NotifyPanels(map);
    }
    TWorldLockGuard lock(WorldLock());
    if (map.Terrain) map.Terrain->MarkerMode = SavedHighlightMode;
}

void LeftRelease(const TInput& in) {
    if (in.Field.Dragging) EndDrag(in);
    if (in.Field.BandSelecting) EndBand(in);
}

// A double click acts on the selection, then on what is under the cursor,
// then makes a carried item the selected creature's wielded one; when no
// one took it, the selected creature's character sheet opens. Answers
// whether someone took it.
bool DoubleClick(const TInput& in) {
    TWorld& map = in.Map;
    std::uint8_t handled = 0;
    TWorldLockGuard lock(WorldLock());
    if (map.SelectedCount == 1)
        if (Thing* selected = map.SelectedList.Get(0)) selected->HandleEvent(evDoubleClickSelected, 0, &handled);
    for (int i = 0; !handled && i < map.ThingCount(); ++i) {
        Thing* thing = map.GetThing(i);
        if (thing && thing->Hovered) thing->HandleEvent(evDoubleClickHovered, 0, &handled);
    }
    if (handled || map.SelectedCount <= 0) return handled != 0;
    Thing* creature = map.SelectedList.Get(0);
    if (!creature || !creature->IsMobile() || !creature->CarriedItems) return false;
    for (Thing* thing : map.ActiveSlots()) {
        if (!thing || !thing->Hovered || thing == creature || thing->LocalOnly) continue;
        if (!creature->CarriedItems->Contains(thing)) continue;
        creature->WieldedItem = thing;
        return true;
    }
    return false;
}

// ============================================================================
// Right button
// ============================================================================

// A right click (not a turn of the view) on a thing opens the context menu
// for it at the cursor; with nothing selected the thing becomes the
// selection.
void OpenContextMenu(const TInput& in) {
    TWorld& map = in.Map;
    TWorldLockGuard lock(WorldLock());
    Thing* target = map.FirstHovered();
    if (!target || in.Field.Rotated) return;
    map.ContextTarget = target;
    if (map.NothingSelected()) target->SelectExclusive(1);
    TBasePanel* menu = map.ContextMenu;
    if (!menu) return;
    const std::int32_t width = ViewportWidth.load();
    const std::int32_t height = ViewportHeight.load();
    // View units: the whole view is 2.0 wide and high, y up.
    if (width > 0) menu->SetX(Difference(in.Cursor.X, width / 2) / static_cast<float>(width) * 2.0f);
    if (height > 0) menu->SetY(-Difference(in.Cursor.Y, height / 2) / static_cast<float>(height) * 2.0f);
    menu->SetVisible(target->Selected ? 1 : 0);
}

// ============================================================================
// Wheel
// ============================================================================

void Wheel(const TInput& in, std::uintptr_t wParam) {
    int delta = WheelDelta(wParam);
    // On that system the wheel without Ctrl walks the view like the arrows.
    if (OSVersionCode == 8 && !in.Ctrl) {
        if (delta != 0) {
            const std::uintptr_t key = delta > 0 ? VK_UP : VK_DOWN;
            in.Field.PostWindowMessage(WM_KEYDOWN, key, MakeKeyLParam(1, 0, false, false, false));
            in.Field.PostWindowMessage(WM_KEYUP, key, MakeKeyLParam(1, 0, false, true, true));
        }
        delta = 0;
    }
    TWorldLockGuard lock(WorldLock());
    TBaseCamera* camera = in.Map.Camera;
    if (!camera) return;
    if (delta < 0)
        camera->ZoomOut();
    else if (delta > 0)
        camera->ZoomIn();
}

}  // namespace

// ============================================================================
// Ground step
// ============================================================================

void ScreenDeltaToGround(float& dx, float& dz, bool ctrl, float cameraHeading) {
    if (ctrl) {
        dx *= 5.0f;
        dz *= 5.0f;
    }
    const float length = std::sqrt(dx * dx + dz * dz);
    std::int32_t angle = 90;
    if (dx != 0) {
        const double degrees =
            std::atan(std::fabs(static_cast<double>(dz)) / std::fabs(static_cast<double>(dx))) * 180.0 / std::numbers::pi;
        angle = static_cast<std::int32_t>(std::nearbyint(degrees));
    }
    if (dx < 0)
        angle = dz > 0 ? 180 - angle : angle + 180;
    else if (dz < 0)
        angle = 360 - angle;
    angle += WholeDegrees(cameraHeading);
    dx = vn3d::CosDeg(angle) * length;
    dz = vn3d::SinDeg(angle) * length;
}

// ============================================================================
// Entry
// ============================================================================

std::intptr_t FieldInputWindowProc(TFieldWindow* window, std::uint32_t message, std::uintptr_t wParam,
                                   std::intptr_t lParam) {
    const bool ctrl = KeyHeld(VK_CONTROL);
    const bool shift = KeyHeld(VK_SHIFT);
    TField* field = FieldList.FindByWindow(window);
    if (!field) return DefFieldWindowProc(window, message, wParam, lParam);
    if (message == WM_SIZE) {
        // The render thread fits the view to the window's new size.
        field->ResizePending = 1;
        return 0;
    }
    TWorld* map = field->ViewedWorld.load();
    switch (message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_LBUTTONDOWN:
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MOUSEWHEEL:
            break;
        default:
            return DefFieldWindowProc(window, message, wParam, lParam);
    }
    // A field that shows no map yet only keeps the mouse for its first pick.
    if (!map) {
        if (message == WM_MOUSEMOVE) {
            const TClientPoint cursor = CursorClientPosition();
            FieldMouse.X = cursor.X;
            FieldMouse.Y = cursor.Y;
            field->MouseMoved = 1;
        }
        return 0;
    }
    const TInput in{*field, *map, ctrl, shift, CursorClientPosition()};
    switch (message) {
        case WM_KEYDOWN:
            KeyDown(in, static_cast<int>(wParam & 0xFF));
            break;
        case WM_KEYUP:
            KeyUp(in, static_cast<int>(wParam & 0xFF));
            break;
        case WM_CHAR:
            Character(in, wParam);
            break;
        case WM_LBUTTONDOWN:
            field->SetFocus();
            LeftPress(in);
            ForwardMouse(message, wParam, lParam);
            break;
        case WM_MOUSEMOVE:
            MouseMove(in);
            ForwardMouse(message, wParam, lParam);
            break;
        case WM_LBUTTONUP:
            LeftRelease(in);
            ForwardMouse(message, wParam, lParam);
            break;
        case WM_LBUTTONDBLCLK:
            if (!DoubleClick(in)) {
                PostMainControl(mc_OpenSheet);
                ForwardMouse(message, wParam, lParam);
            }
            break;
        case WM_RBUTTONDOWN:
            field->SetFocus();
            ForwardMouse(message, wParam, lParam);
            BeginRotate(in);
            field->Rotated = 0;
            break;
        case WM_RBUTTONUP:
            OpenContextMenu(in);
            ForwardMouse(message, wParam, lParam);
            if (field->Rotating) {
                field->Rotating = 0;
                field->ReleaseCapture();
            }
            break;
        case WM_MOUSEWHEEL:
            Wheel(in, wParam);
            break;
        default:
            break;
    }
    return 0;
}

void InitFieldInput() { FieldWindowProc = &FieldInputWindowProc; }

}  // namespace zarvo
