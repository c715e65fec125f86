#pragma once
// Shared set-up of the field window procedure's tests: a map with the
// helper objects, scene objects (the real camera, gizmos, stored positions),
// living creatures and the control panel, a terrain whose pick highlight the
// tests set, a 640 x 480 view, a fixed clock, and a field with its window
// (not shown) that the procedure finds by its window. Messages are handed
// to the procedure one by one, with the cursor and keys of their moment.

#include <gtest/gtest.h>

#include <QWidget>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/field/field.h"
#include "client/field/field_messages.h"
#include "client/field/field_window.h"
#include "client/field/main_control.h"
#include "client/field/tests/field_test_support.h"
#include "client/world/field_view.h"
#include "client/world/living_creatures.h"
#include "platform/system_services.h"

namespace zarvo::testing {

// Keys held with a message.
enum TKeyMask : unsigned {
    kNoKeys = 0,
    kCtrlKey = 1,
    kShiftKey = 2,
    kKKey = 4,
};

// A main window that records the commands posted to it.
class TRecordingMainWindow : public QWidget, public TMainControlTarget {
public:
    std::intptr_t MainControl(std::uintptr_t code, std::intptr_t) override {
        Codes.push_back(code);
        return 0;
    }
    bool event(QEvent* e) override {
        if (DeliverMainControl(e)) return true;
        return QWidget::event(e);
    }
    std::vector<std::uintptr_t> Codes;
};

class FieldInputTest : public FieldTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Units a test joins to the map-created hook before the map is made.
    virtual void InitMoreUnits() {}

    // ---- Messages ----------------------------------------------------------------
    // Hands one message to the window procedure through the field's window.
    std::intptr_t Send(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam, int x, int y,
                       unsigned keys);
    // A mouse message at (x, y) with the buttons that message implies held.
    void Mouse(std::uint32_t message, int x, int y, unsigned keys = kNoKeys);
    void KeyDown(int virtualKey, unsigned keys = kNoKeys);
    void KeyUp(int virtualKey, unsigned keys = kNoKeys);
    void Char(char character, unsigned keys = kNoKeys);
    void Wheel(int delta, unsigned keys = kNoKeys);
    // A left press, the moves and a release: a drag from the first point
    // through the others.
    void LeftDrag(std::initializer_list<std::pair<int, int>> points, unsigned keys = kNoKeys);

    // ---- Picking, as the render thread leaves it --------------------------------------
    // Exactly these things are hovered; HoverThingIndex names the last one
    // (-1 for none).
    void Hover(std::initializer_list<Thing*> things);
    // The highlighted terrain cell.
    void PickCell(std::int32_t column, std::int32_t row);

    // ---- Things ------------------------------------------------------------------------
    template <class T>
    T* At(std::int32_t column, std::int32_t row) {
        T* thing = NewThing<T>();
        thing->AutoPlace = 0;
        thing->Placed = 1;
        thing->SetX(0.1f * static_cast<float>(column) + 0.05f);
        thing->SetZ(0.1f * static_cast<float>(row) + 0.05f);
        map->AddThing(thing);
        return thing;
    }
    // Selects exactly these things and reports the change.
    void SelectOnly(std::initializer_list<Thing*> things);
    // The selected things in array order, the camera left out.
    std::vector<Thing*> Selection() const;

    TBaseCamera& Camera() const { return *map->Camera; }

    std::optional<platform::FakeSystemServices> services;
    std::optional<platform::ScopedServices> scoped;
    TWorld* map = nullptr;
    TTestTerrain* terrain = nullptr;
    // The window outlives no field: it goes first.
    std::unique_ptr<TField> field;
    std::unique_ptr<TFieldWindow> window;
};

}  // namespace zarvo::testing
