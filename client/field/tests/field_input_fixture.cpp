/*
 * Builds a field with its window around a test map and turns short calls such as a click, a key or
 * a drag into window messages. The helpers for mouse, keys and wheel all end in Send, which packs
 * the message with its cursor and held keys and passes it to DispatchFieldMessage. Hover, PickCell
 * and SelectOnly write the state that the procedure reads, so a test calls them before it sends a
 * message.
 */
#include "client/field/tests/field_input_fixture.h"

#include "client/field/action_lists.h"
#include "client/field/field_window_proc.h"
#include "client/field/interface_hooks.h"
#include "client/world/notifications.h"
#include "client/world/scene_objects.h"
#include "client/world/startup_services.h"
#include "client/world/terrain.h"

namespace zarvo::testing {

void FieldInputTest::SetUp() {
    FieldTest::SetUp();
    // The fake services and their scope come first and the Init calls precede NewMap, since units
    // join the map-created hook and would miss a map made earlier.
    services.emplace();
    scoped.emplace(*services);
    services->SetTick(50000);
    InitWorldHelperObjects();
    InitSceneObjects();
    InitLivingCreatures();
    InitControlPanels();
    InitMoreUnits();
    InitFieldInput();
    OSVersionCode = 0;
    ViewportWidth = 640;
    ViewportHeight = 480;
    HoverThingIndex = -1;
    map = NewMap();
    terrain = InstallTerrain(map);
    terrain->Highlight = std::make_unique<TTerrainHighlight>(nullptr);
    field = std::make_unique<TField>();
    window = std::make_unique<TFieldWindow>(field.get());
    field->Window = window.get();
    field->ViewedWorld = map;
}

void FieldInputTest::TearDown() {
    SheetMouseEventProc = nullptr;
    SheetKeyEventProc = nullptr;
    OSVersionCode = 0;
    // The field's pointer is cleared before the window is destroyed, so the field never holds a
    // dangling one. The services go last, after the base class has torn down.
    if (field) field->Window = nullptr;
    window.reset();
    field.reset();
    FieldTest::TearDown();
    scoped.reset();
    services.reset();
}

std::intptr_t FieldInputTest::Send(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam, int x,
                                   int y, unsigned keys) {
    TFieldMessage m;
    m.Message = message;
    m.WParam = wParam;
    m.LParam = lParam;
    m.ClientX = x;
    m.ClientY = y;
    m.KeysDown[VK_CONTROL] = (keys & kCtrlKey) != 0;
    m.KeysDown[VK_SHIFT] = (keys & kShiftKey) != 0;
    m.KeysDown['K'] = (keys & kKKey) != 0;
    return DispatchFieldMessage(window.get(), m);
}

void FieldInputTest::Mouse(std::uint32_t message, int x, int y, unsigned keys) {
    std::uintptr_t flags = 0;
    if (keys & kCtrlKey) flags |= MK_CONTROL;
    if (keys & kShiftKey) flags |= MK_SHIFT;
    // A move carries a button flag only while the field is dragging, band selecting or rotating,
    // so the flags follow the state left by earlier messages.
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || (message == WM_MOUSEMOVE && field->Dragging) ||
        (message == WM_MOUSEMOVE && field->BandSelecting))
        flags |= MK_LBUTTON;
    if (message == WM_RBUTTONDOWN || (message == WM_MOUSEMOVE && field->Rotating)) flags |= MK_RBUTTON;
    Send(message, flags, MakeLParam(x, y), x, y, keys);
}

void FieldInputTest::KeyDown(int virtualKey, unsigned keys) {
    // Keys have no position of their own and use the last one in FieldMouse.
    Send(WM_KEYDOWN, static_cast<std::uintptr_t>(virtualKey), MakeKeyLParam(1, 0, false, false, false),
         FieldMouse.X, FieldMouse.Y, keys);
}

void FieldInputTest::KeyUp(int virtualKey, unsigned keys) {
    Send(WM_KEYUP, static_cast<std::uintptr_t>(virtualKey), MakeKeyLParam(1, 0, false, true, true), FieldMouse.X,
         FieldMouse.Y, keys);
}

void FieldInputTest::Char(char character, unsigned keys) {
    // The cast to an unsigned byte keeps characters above 127 from being sign-extended into a huge
    // wParam.
    Send(WM_CHAR, static_cast<std::uint8_t>(character), MakeKeyLParam(1, 0, false, false, false), FieldMouse.X,
         FieldMouse.Y, keys);
}

void FieldInputTest::Wheel(int delta, unsigned keys) {
    const std::uintptr_t flags = (keys & kCtrlKey) ? MK_CONTROL : 0;
    Send(WM_MOUSEWHEEL, MakeWheelWParam(delta, flags), MakeLParam(FieldMouse.X, FieldMouse.Y), FieldMouse.X,
         FieldMouse.Y, keys);
}

void FieldInputTest::LeftDrag(std::initializer_list<std::pair<int, int>> points, unsigned keys) {
    // At least one point is required, as the first is read unchecked. A single point gives a press
    // and release without moves.
    auto it = points.begin();
    Mouse(WM_LBUTTONDOWN, it->first, it->second, keys);
    std::pair<int, int> last = *it;
    for (++it; it != points.end(); ++it) {
        Mouse(WM_MOUSEMOVE, it->first, it->second, keys);
        last = *it;
    }
    Mouse(WM_LBUTTONUP, last.first, last.second, keys);
}

void FieldInputTest::Hover(std::initializer_list<Thing*> things) {
    for (Thing* thing : map->ActiveSlots())
        if (thing) thing->Hovered = 0;
    HoverThingIndex = -1;
    for (Thing* thing : things) {
        thing->Hovered = 1;
        HoverThingIndex = map->IndexOfThing(thing);
    }
}

void FieldInputTest::PickCell(std::int32_t column, std::int32_t row) {
    terrain->Highlight->ResultColumn = column;
    terrain->Highlight->ResultRow = row;
    terrain->Highlight->HasTop = 1;
}

void FieldInputTest::SelectOnly(std::initializer_list<Thing*> things) {
    map->ClearSelection(0);
    for (Thing* thing : things) thing->Selected = 1;
    map->SelectionChanged();
}

std::vector<Thing*> FieldInputTest::Selection() const {
    std::vector<Thing*> selected;
    // Slots can be null, so the pointer is tested before its flag.
    for (Thing* thing : map->ActiveSlots())
        if (thing && thing->Selected && thing != map->Camera) selected.push_back(thing);
    return selected;
}

}  // namespace zarvo::testing
