// The field window's procedure driven message by message. Sections (each
// under a banner of its name):
//   Doubles of the panels other units build
//   Ground step        the screen step turned into a ground step
//   Entry              windows no field owns, sizes, a field without a map
//   Keys               camera keys, status lines, hot keys, Delete
//   Characters         message windows, verbs, turning, zoom, key routing,
//                      the sheet plug-in's input
//   Left button        clicks and their priorities, drags with the moves
//                      sent on release, gizmos, bands
//   Double click       the handled flag, wielding, the sheet
//   Right button       turning and the context menu
//   Wheel
//   The in-view menus and windows of the interface units
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "client/field/context_menus.h"
#include "client/field/control_panel.h"
#include "client/field/field_window_proc.h"
#include "client/field/interface_hooks.h"
#include "client/field/message_panels.h"
#include "client/field/tests/field_input_fixture.h"
#include "client/net/message_types.h"
#include "client/world/axis_markers.h"
#include "client/world/notifications.h"
#include "client/world/startup_services.h"
#include "client/world/verbs.h"
#include "engine/vector_math.h"

namespace zarvo::testing {

// ============================================================================
// Doubles of the panels other units build
// ============================================================================

// A panel in the place of the context menu or of a focused entry: records
// the characters it gets into a log shared with the sheet plug-in's entry.
class TKeyLogPanel : public TBasePanel {
    ZARVO_THING_CLASS(TKeyLogPanel)
public:
    void Click() override {}
    void DrawSelf(bool) override {}
    void KeyPress(char character) override {
        if (Log) Log->push_back(Label + ":" + std::string(1, character));
    }
    std::string Label;
    std::vector<std::string>* Log = nullptr;
};

// A message or query window that counts what it is asked.
class TCountingMessageWindow : public TBaseMessageWindow {
    ZARVO_THING_CLASS(TCountingMessageWindow)
public:
    void Click() override {}
    void DrawSelf(bool) override {}
    void CancelClick() override { ++Cancels; }
    void OkClick() override { ++Oks; }
    void ShowWindow() override {
        ++Shows;
        SetVisible(1);
    }
    int Cancels = 0;
    int Oks = 0;
    int Shows = 0;
};

// An item that records its events and takes the double-click event given
// in Takes (sets the handled flag).
class TInputItem : public TBaseItem {
    ZARVO_THING_CLASS(TInputItem)
public:
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override {
        TBaseItem::HandleEvent(id, param, sender);
        Events.push_back(id);
        if (id == Takes && sender.Handled) *sender.Handled = 1;
    }
    int CountOf(std::int32_t id) const {
        int n = 0;
        for (std::int32_t e : Events) n += e == id;
        return n;
    }
    std::int32_t Takes = -1;
    std::vector<std::int32_t> Events;
};

class TInputItemB : public TInputItem {
    ZARVO_THING_CLASS(TInputItemB)
};

// A verb that only has its caption: running it tells the others.
std::unique_ptr<TBaseVerb> Verb(const std::string& caption) {
    auto verb = std::make_unique<TBaseVerb>();
    verb->Caption = caption;
    return verb;
}

namespace {

constexpr float kNear = 1e-5f;

int StoredCoordCount(TWorld* map) {
    int n = 0;
    for (Thing* thing : map->ActiveSlots()) n += dynamic_cast<TStoredCoord*>(thing) != nullptr;
    return n;
}

// ============================================================================
// Ground step
// ============================================================================

TEST(ScreenDeltaToGround, TurnsTheStepIntoTheCameraFrameInWholeDegrees) {
    vn3d::BuildSinCosTables();
    // The step comes out at `angle` degrees with `length`.
    struct Case {
        float dx, dz;
        bool ctrl;
        float heading;
        int angle;
        float length;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (auto [dx, dz, ctrl, heading, angle, length] : {
             // The four arrow steps at heading 0 keep their direction.
             Case{-0.1f, 0.0f, false, 0.0f, 180, 0.1f},
             {0.1f, 0.0f, false, 0.0f, 0, 0.1f},
             {0.0f, 0.1f, false, 0.0f, 90, 0.1f},
             {0.0f, -0.1f, false, 0.0f, 270, 0.1f},
             // Ctrl makes it five times longer.
             {0.1f, 0.0f, true, 0.0f, 0, 0.5f},
             // The four quadrants of a 3-4-5 step: atan(4/3) is 53 degrees.
             {0.3f, 0.4f, false, 0.0f, 53, 0.5f},
             {-0.3f, 0.4f, false, 0.0f, 127, 0.5f},
             {-0.3f, -0.4f, false, 0.0f, 233, 0.5f},
             {0.3f, -0.4f, false, 0.0f, 307, 0.5f},
             // The heading turns it, rounded to whole degrees (half to even).
             {0.1f, 0.0f, false, 90.0f, 90, 0.1f},
             {0.0f, 0.1f, false, 90.0f, 180, 0.1f},
             {0.1f, 0.0f, false, 89.6f, 90, 0.1f},
             {0.1f, 0.0f, false, 44.5f, 44, 0.1f},
             {0.1f, 0.0f, false, -90.0f, 270, 0.1f},
             {0.1f, 0.0f, false, 450.0f, 90, 0.1f},
             // A heading far out of range or undefined still gives a step.
             // 3000000000 is 120 past a whole number of turns.
             {0.1f, 0.0f, false, 3.0e9f, 120, 0.1f},
             {0.1f, 0.0f, false, nan, 0, 0.1f},
             // No step stays no step.
             {0.0f, 0.0f, false, 123.0f, 0, 0.0f},
         }) {
        float gx = dx;
        float gz = dz;
        ScreenDeltaToGround(gx, gz, ctrl, heading);
        const double radians = angle * std::numbers::pi / 180.0;
        EXPECT_NEAR(gx, std::cos(radians) * length, kNear) << dx << "," << dz << " heading " << heading;
        EXPECT_NEAR(gz, std::sin(radians) * length, kNear) << dx << "," << dz << " heading " << heading;
    }
}

// ============================================================================
// Entry
// ============================================================================

TEST_F(FieldInputTest, MessagesForAWindowNoFieldOwnsChangeNothing) {
    TFieldWindow stranger(field.get());
    field->ResizePending = 0;
    for (TFieldWindow* w : {&stranger, static_cast<TFieldWindow*>(nullptr)}) {
        for (std::uint32_t message : {WM_SIZE, WM_KEYDOWN, WM_LBUTTONDOWN, WM_MOUSEWHEEL}) {
            TFieldMessage m;
            m.Message = message;
            m.WParam = message == WM_KEYDOWN ? VK_LEFT : MakeWheelWParam(120, 0);
            EXPECT_EQ(DispatchFieldMessage(w, m), 0);
        }
    }
    EXPECT_EQ(field->ResizePending, 0);
    EXPECT_FLOAT_EQ(Camera().Position.x, 0.0f);
    EXPECT_EQ(Camera().ZoomLevel, 8);
    EXPECT_FALSE(field->BandSelecting);
}

TEST_F(FieldInputTest, ASizeMessageLeavesTheResizeToTheRenderThread) {
    field->ResizePending = 0;
    EXPECT_EQ(Send(WM_SIZE, SIZE_RESTORED, MakeLParam(800, 600), 0, 0, kNoKeys), 0);
    EXPECT_EQ(field->ResizePending, 1);
    // Only the render thread sizes the view.
    EXPECT_EQ(ViewportWidth, 640);
}

TEST_F(FieldInputTest, AFieldWithoutAMapOnlyFollowsTheMouse) {
    field->ViewedWorld = nullptr;
    Mouse(WM_MOUSEMOVE, 40, 50);
    EXPECT_EQ(FieldMouse.X, 40);
    EXPECT_EQ(FieldMouse.Y, 50);
    EXPECT_TRUE(field->MouseMoved);
    Mouse(WM_LBUTTONDOWN, 40, 50);
    KeyDown(VK_LEFT);
    Char('*');
    Mouse(WM_RBUTTONUP, 40, 50);
    EXPECT_FALSE(field->Dragging);
    EXPECT_FALSE(field->BandSelecting);
}

// ============================================================================
// Keys
// ============================================================================

TEST_F(FieldInputTest, CameraKeysStepTurnPitchAndZoom) {
    struct Case {
        int key;
        unsigned keys;
        float heading;
        float dx, dz, dPitch;
        std::int32_t zoom;
    };
    for (auto [key, keys, heading, dx, dz, dPitch, zoom] : {
             Case{VK_LEFT, kNoKeys, 0.0f, -0.1f, 0.0f, 0.0f, 8},
             {VK_LEFT, kCtrlKey, 0.0f, -0.5f, 0.0f, 0.0f, 8},
             {VK_RIGHT, kNoKeys, 0.0f, 0.1f, 0.0f, 0.0f, 8},
             {VK_UP, kNoKeys, 0.0f, 0.0f, 0.1f, 0.0f, 8},
             {VK_DOWN, kCtrlKey, 0.0f, 0.0f, -0.5f, 0.0f, 8},
             // Steps follow the camera's heading.
             {VK_UP, kNoKeys, 90.0f, -0.1f, 0.0f, 0.0f, 8},
             {VK_PRIOR, kCtrlKey, 0.0f, 0.0f, 0.0f, 1.0f, 8},
             {VK_NUMPAD9, kCtrlKey, 0.0f, 0.0f, 0.0f, 1.0f, 8},
             {VK_NEXT, kCtrlKey, 0.0f, 0.0f, 0.0f, -1.0f, 8},
             {VK_NUMPAD0 + 3, kCtrlKey, 0.0f, 0.0f, 0.0f, -1.0f, 8},
             {VK_OEM_PLUS, kCtrlKey, 0.0f, 0.0f, 0.0f, 0.0f, 3},
             {VK_ADD, kCtrlKey, 0.0f, 0.0f, 0.0f, 0.0f, 3},
             {VK_OEM_MINUS, kCtrlKey, 0.0f, 0.0f, 0.0f, 0.0f, 13},
             {VK_SUBTRACT, kCtrlKey, 0.0f, 0.0f, 0.0f, 0.0f, 13},
             // Without Ctrl these keys leave the camera alone.
             {VK_OEM_PLUS, kNoKeys, 0.0f, 0.0f, 0.0f, 0.0f, 8},
             {VK_SUBTRACT, kNoKeys, 0.0f, 0.0f, 0.0f, 0.0f, 8},
             {VK_PRIOR, kNoKeys, 0.0f, 0.0f, 0.0f, 0.0f, 8},
             {'3', kNoKeys, 0.0f, 0.0f, 0.0f, 0.0f, 8},
         }) {
        Camera().SetX(1.0f);
        Camera().SetZ(2.0f);
        Camera().SetHeading(heading);
        Camera().SetPitch(25.0f);
        Camera().SetZoomLevel(8);
        KeyDown(key, keys);
        EXPECT_NEAR(Camera().Position.x, 1.0f + dx, kNear) << "key " << key << " keys " << keys;
        EXPECT_NEAR(Camera().Position.z, 2.0f + dz, kNear) << "key " << key << " keys " << keys;
        EXPECT_FLOAT_EQ(Camera().Pitch, 25.0f + dPitch) << "key " << key;
        EXPECT_EQ(Camera().ZoomLevel, zoom) << "key " << key;
    }
    // The zoom keys stop at the camera's nearest level.
    KeyDown(VK_OEM_PLUS, kCtrlKey);
    KeyDown(VK_OEM_PLUS, kCtrlKey);
    EXPECT_EQ(Camera().ZoomLevel, 1);
}

TEST_F(FieldInputTest, PageKeysShowAndHoldTheStatusLines) {
    auto* lines = dynamic_cast<TFieldStrings*>(map->FieldStrings.get());
    ASSERT_NE(lines, nullptr);
    lines->Index = 500;
    KeyDown(VK_PRIOR);
    EXPECT_EQ(lines->Index, 0);
    KeyDown(VK_NEXT);
    EXPECT_EQ(lines->Index, -1);
    // Held lines stay held; Page Up lets them run again.
    KeyDown(VK_NUMPAD0 + 3);
    EXPECT_EQ(lines->Index, -1);
    KeyDown(VK_NUMPAD9);
    EXPECT_EQ(lines->Index, 0);
    // With Ctrl the keys pitch the camera and leave the lines.
    lines->Index = 500;
    KeyDown(VK_PRIOR, kCtrlKey);
    KeyDown(VK_NEXT, kCtrlKey);
    EXPECT_EQ(lines->Index, 500);
}

TEST_F(FieldInputTest, HotKeysStoreTheCameraPlaceAndTakeItBack) {
    Camera().SetX(0.35f);
    Camera().SetZ(1.25f);
    const int before = StoredCoordCount(map);
    // Ctrl + K + 3 with no position for 3 makes one at the camera.
    KeyDown('3', kCtrlKey | kKKey);
    ASSERT_EQ(StoredCoordCount(map), before + 1);
    TStoredCoord* stored = nullptr;
    for (Thing* thing : map->ActiveSlots())
        if (auto* coord = dynamic_cast<TStoredCoord*>(thing)) stored = coord;
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->KeyCode, '3');
    EXPECT_FLOAT_EQ(stored->Position.x, 0.35f);
    EXPECT_FLOAT_EQ(stored->Position.z, 1.25f);

    // Ctrl + 3 later takes the camera back there.
    Camera().SetX(2.0f);
    Camera().SetZ(-2.0f);
    KeyDown('3', kCtrlKey);
    EXPECT_FLOAT_EQ(Camera().Position.x, 0.35f);
    EXPECT_FLOAT_EQ(Camera().Position.z, 1.25f);

    // Storing again moves the same position; a digit with none does nothing.
    Camera().SetX(2.0f);
    Camera().SetZ(-2.0f);
    KeyDown('3', kCtrlKey | kKKey);
    EXPECT_EQ(StoredCoordCount(map), before + 1);
    EXPECT_FLOAT_EQ(stored->Position.x, 2.0f);
    KeyDown('4', kCtrlKey);
    EXPECT_FLOAT_EQ(Camera().Position.x, 2.0f);
    EXPECT_FLOAT_EQ(Camera().Position.z, -2.0f);

    // A removed position is no longer there for its key.
    stored->Removed = 1;
    Camera().SetX(-1.0f);
    KeyDown('3', kCtrlKey);
    EXPECT_FLOAT_EQ(Camera().Position.x, -1.0f);
    KeyDown('3', kCtrlKey | kKKey);
    EXPECT_EQ(StoredCoordCount(map), before + 2);
}

TEST_F(FieldInputTest, ReleasingDeleteRemovesTheSelectionOnly) {
    auto* a = At<TInputItem>(1, 1);
    auto* b = At<TInputItem>(2, 1);
    auto* c = At<TInputItem>(3, 1);
    // Arrived in a record with the mark byte set: not the player's doing.
    c->Conditions[condDeleteMark] = 5;

    // Nothing selected: nothing goes.
    KeyUp(VK_DELETE);
    EXPECT_FALSE(a->Removed || b->Removed || c->Removed);
    EXPECT_EQ(gateway.CountOf("SendThingCode"), 0);

    SelectOnly({b, a});
    // The press does nothing; the release removes.
    KeyDown(VK_DELETE);
    EXPECT_FALSE(a->Removed || b->Removed);
    KeyUp(VK_DELETE);
    EXPECT_TRUE(a->Removed);
    EXPECT_TRUE(b->Removed);
    EXPECT_FALSE(c->Removed);
    EXPECT_EQ(a->Conditions[condDeleteMark], 0);
    EXPECT_EQ(b->Conditions[condDeleteMark], 0);
    EXPECT_EQ(c->Conditions[condDeleteMark], 5);
    EXPECT_TRUE(Selection().empty());
    // Every removal is announced, in array order.
    const auto calls = gateway.CallsOf("SendThingCode");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Subject, a);
    EXPECT_EQ(calls[1].Subject, b);
    EXPECT_EQ(calls[0].Value1, msgThingRemoved);
}

// ============================================================================
// Characters
// ============================================================================

TEST_F(FieldInputTest, EscapeAndEnterGoToTheVisibleMessageWindowFirst) {
    auto* message = NewThing<TCountingMessageWindow>();
    auto* query = NewThing<TCountingMessageWindow>();
    map->AddThing(message);
    map->AddThing(query);
    map->MessageWindow = message;
    map->QueryWindow = query;
    struct Case {
        bool messageShown, queryShown;
        char character;
        int messageCancels, messageOks, queryCancels, queryOks;
    };
    for (auto [messageShown, queryShown, character, mc, mo, qc, qo] : {
             Case{true, true, 27, 1, 0, 0, 0},
             {true, true, 13, 0, 1, 0, 0},
             {false, true, 27, 0, 0, 1, 0},
             {false, true, 13, 0, 0, 0, 1},
             {false, false, 27, 0, 0, 0, 0},
             {false, false, 13, 0, 0, 0, 0},
         }) {
        message->Cancels = message->Oks = query->Cancels = query->Oks = 0;
        message->Visible = messageShown;
        query->Visible = queryShown;
        Char(character);
        EXPECT_EQ(message->Cancels, mc) << int(character) << " " << messageShown << queryShown;
        EXPECT_EQ(message->Oks, mo) << int(character) << " " << messageShown << queryShown;
        EXPECT_EQ(query->Cancels, qc) << int(character) << " " << messageShown << queryShown;
        EXPECT_EQ(query->Oks, qo) << int(character) << " " << messageShown << queryShown;
    }
}

TEST_F(FieldInputTest, EnterRunsTheFirstVerbOfTheSelectionInTheHostRoleOnly) {
    auto* door = At<TInputItem>(1, 1);
    auto* chest = At<TInputItem>(2, 1);
    auto* rock = At<TInputItem>(3, 1);
    auto* lever = At<TInputItem>(4, 1);
    for (Thing* thing : {door, chest, rock, lever})
        if (!thing->Verbs) thing->Verbs = std::make_unique<TVerbList>();
    rock->Verbs->Clear();
    door->Verbs->Add(Verb("Open"));
    door->Verbs->Add(Verb("Close"));
    chest->Verbs->Add(Verb("Unlock"));
    lever->Verbs->Add(Verb("Pull"));
    SelectOnly({door, chest, rock});

    Char(13);
    EXPECT_EQ(gateway.CountOf("SendVerb"), 0);

    GameMode = kHostRole;
    Char(13);
    const auto calls = gateway.CallsOf("SendVerb");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Subject, door);
    EXPECT_EQ(calls[0].Text, "Open");
    EXPECT_EQ(calls[1].Subject, chest);
    EXPECT_EQ(calls[1].Text, "Unlock");

    // A shown message window takes the Enter instead.
    auto* message = NewThing<TCountingMessageWindow>();
    map->AddThing(message);
    map->MessageWindow = message;
    message->Visible = 1;
    gateway.Clear();
    Char(13);
    EXPECT_EQ(message->Oks, 1);
    EXPECT_EQ(gateway.CountOf("SendVerb"), 0);
}

TEST_F(FieldInputTest, StarTurnsTheSelectionToTheNextQuarter) {
    struct Case {
        float heading, turned;
    };
    for (auto [heading, turned] : {Case{134.0f, 180.0f}, {0.0f, 90.0f}, {90.0f, 180.0f},
                                   // Rounded half to even before the quarter is taken.
                                   {44.5f, 90.0f}, {89.5f, 180.0f}, {-134.0f, 0.0f}, {359.7f, 450.0f}}) {
        gateway.Clear();
        auto* thing = At<TInputItem>(1, 1);
        thing->SetHeading(heading);
        SelectOnly({thing});
        Char('*');
        EXPECT_FLOAT_EQ(thing->Heading, turned) << "heading " << heading;
        const auto calls = gateway.CallsOf("SendThingCommand");
        ASSERT_EQ(calls.size(), 1u) << "heading " << heading;
        EXPECT_EQ(calls[0].Subject, thing);
        EXPECT_EQ(calls[0].Value1, msgSetHeading);
        EXPECT_FLOAT_EQ(calls[0].Number, turned);
    }
    // Things that do not turn, and things not selected, keep their heading.
    gateway.Clear();
    auto* fixed = At<TInputItem>(2, 2);
    fixed->Turnable = 0;
    fixed->SetHeading(10.0f);
    auto* other = At<TInputItem>(3, 3);
    other->SetHeading(10.0f);
    SelectOnly({fixed});
    Char('*');
    EXPECT_FLOAT_EQ(fixed->Heading, 10.0f);
    EXPECT_FLOAT_EQ(other->Heading, 10.0f);
    EXPECT_EQ(gateway.CountOf("SendThingCommand"), 0);
}

TEST_F(FieldInputTest, StarWithNothingSelectedTurnsTheSquareMarkersPointer) {
    struct Case {
        std::uint8_t mode;
        std::int32_t angle, turned;
        bool cameraSelected;
    };
    for (auto [mode, angle, turned, cameraSelected] :
         {Case{4, 0, 90, false}, {4, 300, 30, false}, {4, 270, 360, true}, {2, 90, 90, false}, {0, 90, 90, true}}) {
        SelectOnly({});
        if (cameraSelected) SelectOnly({map->Camera});
        terrain->MarkerMode = mode;
        terrain->MarkerAngle = angle;
        Char('*');
        EXPECT_EQ(terrain->MarkerAngle, turned) << "mode " << int(mode) << " angle " << angle;
    }
    // With a thing selected the pointer stays.
    auto* thing = At<TInputItem>(1, 1);
    SelectOnly({thing});
    terrain->MarkerMode = 4;
    terrain->MarkerAngle = 90;
    Char('*');
    EXPECT_EQ(terrain->MarkerAngle, 90);
}

TEST_F(FieldInputTest, PlusAndMinusCharactersZoom) {
    Camera().SetZoomLevel(8);
    Char('+');
    Char('=');
    EXPECT_EQ(Camera().ZoomLevel, 6);
    Char('-');
    Char('_');
    Char('-');
    EXPECT_EQ(Camera().ZoomLevel, 9);
}

TEST_F(FieldInputTest, CharactersGoToTheOpenMenuThenTheFocusedPanelThenTheControlPanel) {
    std::vector<std::string> log;
    auto* menu = NewThing<TKeyLogPanel>();
    menu->Label = "menu";
    menu->Log = &log;
    map->AddThing(menu);
    map->ContextMenu = menu;
    auto* entry = NewThing<TKeyLogPanel>();
    entry->Label = "entry";
    entry->Log = &log;
    map->AddThing(entry);
    map->KeyFocusPanel = entry;
    TControlPanel* bar = ControlPanelOf(map);
    ASSERT_NE(bar, nullptr);

    menu->Visible = 1;
    Char('m');
    menu->Visible = 0;
    Char('m');
    EXPECT_EQ(log, (std::vector<std::string>{"menu:m", "entry:m"}));
    EXPECT_FALSE(bar->HasMode());

    // With neither, the control panel's hot keys: M arms the move.
    map->KeyFocusPanel = nullptr;
    Char('m');
    EXPECT_EQ(bar->GetMode(), bar->MoveButton);
    EXPECT_EQ(log.size(), 2u);
    // Escape cancels a shown message window and still reaches the bar.
    auto* message = NewThing<TCountingMessageWindow>();
    map->AddThing(message);
    map->MessageWindow = message;
    message->Visible = 1;
    Char(27);
    EXPECT_EQ(message->Cancels, 1);
    EXPECT_FALSE(bar->HasMode());
}

TEST_F(FieldInputTest, TheOpenSheetGetsTheMouseAndTheCharactersAfterThePanels) {
    std::vector<std::string> log;
    std::vector<std::uint32_t> mouse;
    std::vector<std::pair<std::uintptr_t, std::intptr_t>> arguments;
    auto* entry = NewThing<TKeyLogPanel>();
    entry->Label = "entry";
    entry->Log = &log;
    map->AddThing(entry);
    map->KeyFocusPanel = entry;
    SheetKeyEventProc = [&](std::uintptr_t c) { log.push_back("sheet:" + std::string(1, static_cast<char>(c))); };
    SheetMouseEventProc = [&](std::uint32_t message, std::uintptr_t w, std::intptr_t l) {
        mouse.push_back(message);
        arguments.emplace_back(w, l);
    };

    // No sheet open: the plug-in hears nothing.
    Char('q');
    Mouse(WM_LBUTTONDOWN, 10, 20);
    Mouse(WM_LBUTTONUP, 10, 20);
    EXPECT_EQ(log, std::vector<std::string>{"entry:q"});
    EXPECT_TRUE(mouse.empty());

    SheetOpen = 1;
    log.clear();
    Char('q');
    EXPECT_EQ(log, (std::vector<std::string>{"entry:q", "sheet:q"}));
    Mouse(WM_LBUTTONDOWN, 10, 20);
    Mouse(WM_MOUSEMOVE, 12, 22);
    Mouse(WM_LBUTTONUP, 12, 22);
    Mouse(WM_RBUTTONDOWN, 12, 22);
    Mouse(WM_RBUTTONUP, 12, 22);
    // Neither the wheel nor the keys themselves go to the sheet.
    Wheel(120);
    KeyDown(VK_LEFT);
    EXPECT_EQ(mouse, (std::vector<std::uint32_t>{WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_RBUTTONDOWN,
                                                 WM_RBUTTONUP}));
    ASSERT_FALSE(arguments.empty());
    EXPECT_EQ(arguments[1].second, MakeLParam(12, 22));
    EXPECT_EQ(arguments[0].first & MK_LBUTTON, MK_LBUTTON);

    // A plug-in without the entries is simply not called.
    SheetKeyEventProc = nullptr;
    SheetMouseEventProc = nullptr;
    Char('q');
    Mouse(WM_LBUTTONDOWN, 10, 20);
    Mouse(WM_LBUTTONUP, 10, 20);
    SheetOpen = 0;
}

// ============================================================================
// Left button
// ============================================================================

TEST_F(FieldInputTest, APressOnAThingSelectsItAndStartsItsDrag) {
    auto* other = At<TInputItem>(5, 5);
    auto* thing = At<TInputItem>(1, 1);
    SelectOnly({other});
    Hover({thing});
    Mouse(WM_LBUTTONDOWN, 100, 100);
    EXPECT_EQ(Selection(), std::vector<Thing*>{thing});
    EXPECT_TRUE(field->Dragging);
    EXPECT_FALSE(field->BandSelecting);
    EXPECT_TRUE(thing->HoldHeight);
    EXPECT_EQ(map->HoldTime, platform::GetTickCount());
    EXPECT_EQ(DragOrigin.X, 100);
    EXPECT_EQ(HalfViewWidth, 320);
    EXPECT_EQ(HalfViewHeight, 240);
    // Every thing heard that the selection changed.
    EXPECT_GE(other->CountOf(evSelectionChanged), 1);
    Mouse(WM_LBUTTONUP, 100, 100);
    EXPECT_FALSE(field->Dragging);
    EXPECT_FALSE(thing->HoldHeight);
    EXPECT_EQ(map->HoldTime, 0u);
}

TEST_F(FieldInputTest, APressOnAThingOfAMultipleSelectionDragsTheWholeSelection) {
    auto* a = At<TInputItem>(1, 1);
    auto* b = At<TInputItem>(2, 1);
    SelectOnly({a, b});
    Hover({b});
    const float ax = a->Position.x;
    const float bx = b->Position.x;
    Mouse(WM_LBUTTONDOWN, 100, 100);
    EXPECT_EQ(Selection(), (std::vector<Thing*>{a, b}));
    // The map's click resolution did not run: nothing heard of a change.
    EXPECT_EQ(a->CountOf(evSelectionChanged), 0);
    ASSERT_TRUE(field->Dragging);
    Mouse(WM_MOUSEMOVE, 132, 100);
    EXPECT_NEAR(a->Position.x, ax + 0.1f, kNear);
    EXPECT_NEAR(b->Position.x, bx + 0.1f, kNear);
    Mouse(WM_LBUTTONUP, 132, 100);
    EXPECT_EQ(Selection(), (std::vector<Thing*>{a, b}));
}

TEST_F(FieldInputTest, APressOnEmptyGroundClearsTheSelectionAndStartsABand) {
    auto* thing = At<TInputItem>(1, 1);
    SelectOnly({thing});
    Hover({});
    PickCell(7, -3);
    terrain->MarkerMode = 1;
    Mouse(WM_LBUTTONDOWN, 200, 150);
    EXPECT_TRUE(Selection().empty());
    EXPECT_TRUE(field->BandSelecting);
    EXPECT_FALSE(field->Dragging);
    EXPECT_EQ(SavedHighlightMode, 1);
    EXPECT_EQ(terrain->MarkerRect[0], 7);
    EXPECT_EQ(terrain->MarkerRect[1], -3);
    EXPECT_EQ(terrain->MarkerRect[2], 7);
    EXPECT_EQ(terrain->MarkerRect[3], -3);
}

TEST_F(FieldInputTest, APressOnAPanelClicksItAndCapturesNothing) {
    auto* panel = NewThing<TTestPanel>();
    map->AddThing(panel);
    auto* thing = At<TInputItem>(1, 1);
    SelectOnly({thing});
    Hover({panel});
    Mouse(WM_LBUTTONDOWN, 100, 100);
    EXPECT_EQ(panel->Clicks, 1);
    EXPECT_FALSE(field->Dragging);
    EXPECT_FALSE(field->BandSelecting);
    EXPECT_EQ(Selection(), std::vector<Thing*>{thing});
}

TEST_F(FieldInputTest, APressHidesTheContextMenu) {
    auto* menu = NewThing<TKeyLogPanel>();
    map->AddThing(menu);
    map->ContextMenu = menu;
    menu->Visible = 1;
    Mouse(WM_LBUTTONDOWN, 100, 100);
    EXPECT_FALSE(menu->Visible);
}

TEST_F(FieldInputTest, AnArmedControlPanelActionTakesAPressIntoTheWorld) {
    TControlPanel* bar = ControlPanelOf(map);
    ASSERT_NE(bar, nullptr);
    auto* selected = At<TInputItem>(1, 1);
    auto* target = At<TInputItem>(3, 3);
    SelectOnly({selected});

    // A hovered panel is clicked as usual, the action stays armed.
    auto* panel = NewThing<TTestPanel>();
    map->AddThing(panel);
    bar->SetMode(bar->AttackButton);
    Hover({panel});
    Mouse(WM_LBUTTONDOWN, 100, 100);
    Mouse(WM_LBUTTONUP, 100, 100);
    EXPECT_EQ(panel->Clicks, 1);
    EXPECT_TRUE(bar->HasMode());

    // A thing (or bare ground) takes the action instead of the selection
    // click, which ends the action.
    for (Thing* clicked : {static_cast<Thing*>(target), static_cast<Thing*>(nullptr)}) {
        bar->SetMode(bar->AttackButton);
        if (clicked)
            Hover({clicked});
        else
            Hover({});
        Mouse(WM_LBUTTONDOWN, 100, 100);
        EXPECT_FALSE(bar->HasMode());
        EXPECT_EQ(Selection(), std::vector<Thing*>{selected});
        EXPECT_FALSE(field->Dragging);
        EXPECT_FALSE(field->BandSelecting);
        Mouse(WM_LBUTTONUP, 100, 100);
    }
}

TEST_F(FieldInputTest, CtrlPressTogglesTheHoveredThingAndPansTheCamera) {
    auto* a = At<TInputItem>(1, 1);
    auto* b = At<TInputItem>(2, 2);
    SelectOnly({a});
    Hover({b});
    Mouse(WM_LBUTTONDOWN, 100, 100, kCtrlKey);
    EXPECT_EQ(Selection(), (std::vector<Thing*>{a, b}));
    EXPECT_TRUE(map->Camera->Selected);
    ASSERT_TRUE(field->Dragging);
    // The camera in the selection: the drag pans the view, the things stay
    // (Ctrl also makes the step five times longer).
    const float bx = b->Position.x;
    Mouse(WM_MOUSEMOVE, 132, 100, kCtrlKey);
    EXPECT_NEAR(Camera().Position.x, -0.5f, kNear);
    EXPECT_FLOAT_EQ(b->Position.x, bx);
    Mouse(WM_LBUTTONUP, 132, 100, kCtrlKey);
    EXPECT_EQ(gateway.CountOf("CommitMoves"), 0);

    // A second Ctrl press on a selected thing takes it out.
    Hover({a});
    Mouse(WM_LBUTTONDOWN, 100, 100, kCtrlKey);
    EXPECT_EQ(Selection(), std::vector<Thing*>{b});
    Mouse(WM_LBUTTONUP, 100, 100, kCtrlKey);
}

TEST_F(FieldInputTest, ShiftPressSelectsTheHoveredClassNearTheCamera) {
    // The camera stands at (0, -0.6): cell (0, -6) or so.
    auto* hovered = At<TInputItem>(0, 0);
    auto* near = At<TInputItem>(10, 5);
    auto* far = At<TInputItem>(40, 0);
    auto* gone = At<TInputItem>(1, 0);
    gone->Removed = 1;
    auto* otherClass = At<TInputItemB>(1, 1);
    Hover({hovered});
    Mouse(WM_LBUTTONDOWN, 100, 100, kShiftKey);
    EXPECT_EQ(Selection(), (std::vector<Thing*>{hovered, near}));
    EXPECT_FALSE(far->Selected);
    EXPECT_FALSE(otherClass->Selected);
    EXPECT_FALSE(field->Dragging);
    EXPECT_FALSE(field->BandSelecting);
    // Shift over nothing is a plain press.
    Mouse(WM_LBUTTONUP, 100, 100, kShiftKey);
    Hover({});
    Mouse(WM_LBUTTONDOWN, 100, 100, kShiftKey);
    EXPECT_TRUE(field->BandSelecting);
    EXPECT_TRUE(Selection().empty());
}

// ============================================================================
// Left button: drags
// ============================================================================

TEST_F(FieldInputTest, ADragMovesTheSelectionAndSendsTheMovesOnRelease) {
    auto* thing = At<TInputItem>(0, 0);
    SelectOnly({thing});
    Hover({thing});
    Mouse(WM_LBUTTONDOWN, 100, 100);
    // A tenth of the half width to the right: the mirrored view moves the
    // thing 0.1 toward +x; a tenth of the half height down moves it -z.
    Mouse(WM_MOUSEMOVE, 132, 100);
    EXPECT_NEAR(thing->Position.x, 0.15f, kNear);
    Mouse(WM_MOUSEMOVE, 132, 124);
    EXPECT_NEAR(thing->Position.z, -0.05f, kNear);
    EXPECT_TRUE(field->DragMoved);
    EXPECT_EQ(DragOrigin.X, 132);
    EXPECT_EQ(DragOrigin.Y, 124);
    EXPECT_TRUE(thing->HoldHeight);
    // Nothing is sent while the drag lasts.
    EXPECT_EQ(gateway.CountOf("CommitMoves"), 0);

    Mouse(WM_LBUTTONUP, 132, 124);
    const auto commits = gateway.CallsOf("CommitMoves");
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].Map, map);
    // The moved thing heard that it arrived.
    EXPECT_EQ(thing->CountOf(evMoved), 1);
    EXPECT_FALSE(thing->HoldHeight);
    EXPECT_EQ(map->HoldTime, 0u);
    EXPECT_FALSE(field->Dragging);
}

TEST_F(FieldInputTest, ADragThatMovedNothingSendsNothing) {
    auto* thing = At<TInputItem>(0, 0);
    SelectOnly({thing});
    Hover({thing});
    LeftDrag({{100, 100}, {100, 100}});
    EXPECT_EQ(gateway.CountOf("CommitMoves"), 0);
    EXPECT_EQ(thing->CountOf(evMoved), 0);
    EXPECT_FLOAT_EQ(thing->Position.x, 0.05f);
}

TEST_F(FieldInputTest, WithSnapToGridTheDraggedThingsLandOnCellCentres) {
    Root->SnapToGrid = 1;
    auto* thing = At<TInputItem>(0, 0);
    SelectOnly({thing});
    Hover({thing});
    // 0.13 to the right: from 0.05 to 0.18, which snaps to the centre 0.15.
    LeftDrag({{100, 100}, {141, 100}});
    EXPECT_NEAR(thing->Position.x, 0.15f, kNear);
    EXPECT_NEAR(thing->Position.z, 0.05f, kNear);
    EXPECT_EQ(gateway.CountOf("CommitMoves"), 1);
}

TEST_F(FieldInputTest, AGrabbedGizmoKeepsTheDragOnItsAxisAndSendsNothing) {
    struct Case {
        int axis;  // 0 x, 2 z
        float dx, dz;
    };
    for (auto [axis, dx, dz] : {Case{0, 0.1f, 0.0f}, {2, 0.0f, -0.1f}}) {
        gateway.Clear();
        auto* thing = At<TInputItem>(0, 0);
        SelectOnly({thing});
        Hover({axis == 0 ? static_cast<Thing*>(map->AxisX) : static_cast<Thing*>(map->AxisZ)});
        const vn3d::TVector3 before = thing->Position;
        Mouse(WM_LBUTTONDOWN, 100, 100);
        ASSERT_NE(map->GrabbedAxis, nullptr);
        EXPECT_EQ(Selection(), std::vector<Thing*>{thing});
        Mouse(WM_MOUSEMOVE, 132, 124);
        Mouse(WM_LBUTTONUP, 132, 124);
        EXPECT_NEAR(thing->Position.x, before.x + dx, kNear) << "axis " << axis;
        EXPECT_NEAR(thing->Position.z, before.z + dz, kNear) << "axis " << axis;
        // Gizmo moves are not sent, but the things hear they arrived.
        EXPECT_EQ(gateway.CountOf("CommitMoves"), 0);
        EXPECT_EQ(thing->CountOf(evMoved), 1);
    }
}

TEST_F(FieldInputTest, TheUpGizmoLiftsTheSelectionAndMakesCreaturesFly) {
    auto* creature = At<TLiveMobile>(0, 0);
    ASSERT_NE(creature->Modifiers, nullptr);
    SelectOnly({creature});
    Hover({map->AxisY});
    const float y = creature->Position.y;
    Mouse(WM_LBUTTONDOWN, 100, 100);
    // A tenth of the half height: 0.1 x 20 along the axis vector (0, 0.15, 0).
    Mouse(WM_MOUSEMOVE, 100, 124);
    EXPECT_NEAR(creature->Position.y, y + 0.3f, kNear);
    EXPECT_GE(creature->Modifiers->IndexOfName("Flying"), 0);
    const std::int32_t count = creature->Modifiers->Count();
    // More lifting adds no second modifier.
    Mouse(WM_MOUSEMOVE, 100, 148);
    EXPECT_EQ(creature->Modifiers->Count(), count);
    Mouse(WM_LBUTTONUP, 100, 148);
    EXPECT_EQ(gateway.CountOf("CommitMoves"), 0);
}

// ============================================================================
// Left button: bands
// ============================================================================

TEST_F(FieldInputTest, ABandSelectsTheActiveThingsOnItsCellsWhicheverWayItIsDrawn) {
    auto* a = At<TInputItem>(2, 2);
    auto* b = At<TInputItem>(4, 5);
    auto* outside = At<TInputItem>(6, 5);
    auto* removed = At<TInputItem>(3, 3);
    removed->Removed = 1;
    auto* hidden = At<TInputItem>(3, 4);
    hidden->Visible = 0;
    auto* local = At<TInputItem>(2, 3);
    local->LocalOnly = 1;
    struct Case {
        std::int32_t fromColumn, fromRow, toColumn, toRow;
    };
    for (auto [fromColumn, fromRow, toColumn, toRow] : {Case{2, 2, 5, 5}, {5, 5, 2, 2}, {2, 5, 5, 2}}) {
        SelectOnly({});
        Hover({});
        terrain->MarkerMode = 1;
        PickCell(fromColumn, fromRow);
        Mouse(WM_LBUTTONDOWN, 300, 300);
        ASSERT_TRUE(field->BandSelecting);
        PickCell(toColumn, toRow);
        Mouse(WM_MOUSEMOVE, 200, 200);
        // The rectangle marker shows the band while it is drawn.
        EXPECT_EQ(terrain->MarkerMode, 2);
        EXPECT_EQ(terrain->MarkerRect[2], toColumn);
        EXPECT_EQ(terrain->MarkerRect[3], toRow);
        Mouse(WM_LBUTTONUP, 200, 200);
        EXPECT_EQ(Selection(), (std::vector<Thing*>{a, b})) << fromColumn << "," << fromRow;
        EXPECT_FALSE(outside->Selected);
        EXPECT_EQ(terrain->MarkerRect[0], 2);
        EXPECT_EQ(terrain->MarkerRect[1], 2);
        EXPECT_EQ(terrain->MarkerRect[2], 5);
        EXPECT_EQ(terrain->MarkerRect[3], 5);
        EXPECT_EQ(terrain->MarkerMode, 1);
        EXPECT_FALSE(field->BandSelecting);
    }
}

TEST_F(FieldInputTest, ABandShowsItsRectangleOnlyPastFifteenPixels) {
    Hover({});
    terrain->MarkerMode = 0;
    PickCell(0, 0);
    Mouse(WM_LBUTTONDOWN, 100, 100);
    Mouse(WM_MOUSEMOVE, 115, 85);
    EXPECT_EQ(terrain->MarkerMode, 0);
    EXPECT_FALSE(field->DragMoved);
    Mouse(WM_MOUSEMOVE, 100, 116);
    EXPECT_EQ(terrain->MarkerMode, 2);
    EXPECT_TRUE(field->DragMoved);
    Mouse(WM_LBUTTONUP, 100, 116);
    EXPECT_EQ(terrain->MarkerMode, 0);
}

TEST_F(FieldInputTest, AClickWithoutMovementOnEmptyGroundResolvesTheClickOnPressAndRelease) {
    auto* watcher = At<TInputItem>(9, 9);
    Hover({});
    Mouse(WM_LBUTTONDOWN, 100, 100);
    EXPECT_EQ(watcher->CountOf(evSelectionChanged), 1);
    Mouse(WM_LBUTTONUP, 100, 100);
    EXPECT_EQ(watcher->CountOf(evSelectionChanged), 2);
    EXPECT_TRUE(Selection().empty());
}

// ============================================================================
// Double click
// ============================================================================

class FieldDoubleClickTest : public FieldInputTest {
protected:
    void SetUp() override {
        FieldInputTest::SetUp();
        SetMainWindowHandle(&mainWindow);
        SheetOpen = 1;
        SheetMouseEventProc = [this](std::uint32_t message, std::uintptr_t, std::intptr_t) {
            forwarded.push_back(message);
        };
    }
    void TearDown() override {
        SheetOpen = 0;
        SetMainWindowHandle(nullptr);
        FieldInputTest::TearDown();
    }
    // The commands that reached the main window.
    std::vector<std::uintptr_t> Posted() {
        QCoreApplication::processEvents();
        return mainWindow.Codes;
    }
    void DoubleClick() { Mouse(WM_LBUTTONDBLCLK, 100, 100); }

    TRecordingMainWindow mainWindow;
    std::vector<std::uint32_t> forwarded;
};

TEST_F(FieldDoubleClickTest, ASelectedNoteShowsItsTextAndTakesTheDoubleClick) {
    auto* window = NewThing<TCountingMessageWindow>();
    map->AddThing(window);
    map->MessageWindow = window;
    auto* note = At<TNote>(1, 1);
    SelectOnly({note});
    DoubleClick();
    EXPECT_EQ(window->Shows, 1);
    EXPECT_TRUE(Posted().empty());
    EXPECT_TRUE(forwarded.empty());
}

TEST_F(FieldDoubleClickTest, OnlyASingleSelectionGetsTheSelectionEvent) {
    auto* a = At<TInputItem>(1, 1);
    auto* b = At<TInputItem>(2, 2);
    SelectOnly({a});
    DoubleClick();
    EXPECT_EQ(a->CountOf(evDoubleClickSelected), 1);
    SelectOnly({a, b});
    DoubleClick();
    EXPECT_EQ(a->CountOf(evDoubleClickSelected), 1);
    EXPECT_EQ(b->CountOf(evDoubleClickSelected), 0);
}

TEST_F(FieldDoubleClickTest, HoveredThingsGetItInArrayOrderUntilOneTakesIt) {
    auto* first = At<TInputItem>(1, 1);
    auto* taker = At<TInputItem>(2, 2);
    auto* last = At<TInputItem>(3, 3);
    taker->Takes = evDoubleClickHovered;
    last->Takes = evDoubleClickHovered;
    Hover({last, taker, first});
    DoubleClick();
    EXPECT_EQ(first->CountOf(evDoubleClickHovered), 1);
    EXPECT_EQ(taker->CountOf(evDoubleClickHovered), 1);
    EXPECT_EQ(last->CountOf(evDoubleClickHovered), 0);
    EXPECT_TRUE(Posted().empty());

    // A selection that takes its own event keeps it from the hovered things.
    first->Takes = evDoubleClickSelected;
    SelectOnly({first});
    DoubleClick();
    EXPECT_EQ(taker->CountOf(evDoubleClickHovered), 1);
}

TEST_F(FieldDoubleClickTest, ACarriedItemUnderTheCursorBecomesTheWieldedOne) {
    auto* creature = At<TLiveMobile>(1, 1);
    ASSERT_NE(creature->CarriedItems, nullptr);
    auto* sword = At<TInputItem>(1, 1);
    auto* charm = At<TInputItem>(1, 1);
    charm->LocalOnly = 1;
    auto* loose = At<TInputItem>(2, 2);
    creature->AddCarriedItem(sword);
    creature->AddCarriedItem(charm);
    SelectOnly({creature});

    // Not carried, or local only: no wielding, so the sheet opens.
    for (Thing* hovered : {static_cast<Thing*>(loose), static_cast<Thing*>(charm)}) {
        Hover({creature, hovered});
        DoubleClick();
        EXPECT_EQ(creature->WieldedItem, nullptr);
    }
    EXPECT_EQ(Posted(), (std::vector<std::uintptr_t>{mc_OpenSheet, mc_OpenSheet}));

    Hover({creature, sword});
    DoubleClick();
    EXPECT_EQ(creature->WieldedItem, sword);
    EXPECT_EQ(Posted().size(), 2u);
}

TEST_F(FieldDoubleClickTest, AnUntakenDoubleClickOpensTheSheetAndReachesThePlugin) {
    auto* creature = At<TLiveMobile>(1, 1);
    SelectOnly({creature});
    Hover({});
    DoubleClick();
    EXPECT_EQ(Posted(), std::vector<std::uintptr_t>{mc_OpenSheet});
    EXPECT_EQ(forwarded, std::vector<std::uint32_t>{WM_LBUTTONDBLCLK});
}

// ============================================================================
// Right button
// ============================================================================

class FieldContextMenuTest : public FieldInputTest {
protected:
    void SetUp() override {
        FieldInputTest::SetUp();
        menu = NewThing<TKeyLogPanel>();
        menu->Visible = 0;
        map->AddThing(menu);
        map->ContextMenu = menu;
    }
    void RightClick(int x, int y) {
        Mouse(WM_RBUTTONDOWN, x, y);
        Mouse(WM_RBUTTONUP, x, y);
    }
    TKeyLogPanel* menu = nullptr;
};

TEST_F(FieldContextMenuTest, ARightClickOpensTheMenuAtTheCursorForTheThing) {
    auto* a = At<TInputItem>(1, 1);
    auto* b = At<TInputItem>(2, 2);
    struct Case {
        std::vector<Thing*> selection;
        bool shown;
        std::vector<Thing*> after;
    };
    const std::vector<Case> cases = {
        // With nothing selected (or only the camera) the thing becomes the
        // only selection.
        {{}, true, {a}},
        {{map->Camera}, true, {a}},
        // A selection that holds the thing stays and shows the menu.
        {{a, b}, true, {a, b}},
        // One that does not hold it stays too, and the menu stays hidden.
        {{b}, false, {b}},
    };
    for (const Case& c : cases) {
        map->ClearSelection(0);
        for (Thing* thing : c.selection) thing->Selected = 1;
        map->SelectionChanged();
        menu->Visible = 0;
        map->ContextTarget = nullptr;
        Hover({a});
        RightClick(480, 120);
        EXPECT_EQ(map->ContextTarget, a);
        EXPECT_EQ(menu->Visible != 0, c.shown) << c.selection.size();
        EXPECT_EQ(Selection(), c.after) << c.selection.size();
        EXPECT_FALSE(map->Camera->Selected);
        // (480 - 320) / 640 x 2 and -(120 - 240) / 480 x 2.
        EXPECT_FLOAT_EQ(menu->Position.x, 0.5f);
        EXPECT_FLOAT_EQ(menu->Position.y, 0.5f);
        EXPECT_FALSE(field->Rotating);
    }
}

TEST_F(FieldContextMenuTest, ARightClickOnNothingOpensNoMenu) {
    Hover({});
    RightClick(100, 100);
    EXPECT_EQ(map->ContextTarget, nullptr);
    EXPECT_FALSE(menu->Visible);
}

TEST_F(FieldContextMenuTest, ARightDragTurnsTheCameraAndOpensNoMenu) {
    auto* a = At<TInputItem>(1, 1);
    Hover({a});
    Camera().SetHeading(0.0f);
    Camera().SetPitch(25.0f);
    Mouse(WM_RBUTTONDOWN, 100, 100);
    EXPECT_TRUE(field->Rotating);
    // A tenth of the half sizes: 5 degrees each.
    Mouse(WM_MOUSEMOVE, 132, 124);
    EXPECT_NEAR(Camera().Heading, -5.0f, kNear);
    EXPECT_NEAR(Camera().Pitch, 30.0f, kNear);
    EXPECT_TRUE(field->Rotated);
    Mouse(WM_RBUTTONUP, 132, 124);
    EXPECT_FALSE(menu->Visible);
    EXPECT_EQ(map->ContextTarget, nullptr);
    EXPECT_FALSE(a->Selected);
    EXPECT_FALSE(field->Rotating);
    // The next right click starts unturned.
    RightClick(100, 100);
    EXPECT_TRUE(menu->Visible);
}

TEST_F(FieldContextMenuTest, AViewWithoutASizeDividesByNothingAndKeepsTheMenuWhereItWas) {
    auto* a = At<TInputItem>(1, 1);
    Hover({a});
    ViewportWidth = 0;
    ViewportHeight = 1;
    Camera().SetHeading(0.0f);
    // The half sizes are at least 1: a pixel turns 50 degrees.
    Mouse(WM_RBUTTONDOWN, 10, 0);
    EXPECT_EQ(HalfViewWidth, 1);
    EXPECT_EQ(HalfViewHeight, 1);
    Mouse(WM_MOUSEMOVE, 11, 0);
    EXPECT_FLOAT_EQ(Camera().Heading, -50.0f);
    Mouse(WM_RBUTTONUP, 11, 0);
    EXPECT_FALSE(menu->Visible);

    // Without a width the menu keeps its x; the height of 1 places its y.
    menu->SetX(0.25f);
    menu->SetY(0.75f);
    RightClick(10, 0);
    EXPECT_TRUE(menu->Visible);
    EXPECT_FLOAT_EQ(menu->Position.x, 0.25f);
    EXPECT_FLOAT_EQ(menu->Position.y, 0.0f);
}

// ============================================================================
// Wheel
// ============================================================================

TEST_F(FieldInputTest, TheWheelZoomsAndOnOneSystemWalksWithoutCtrl) {
    struct Case {
        int delta;
        unsigned keys;
        std::int32_t os;
        std::int32_t zoom;
    };
    for (auto [delta, keys, os, zoom] : {Case{120, kNoKeys, 0, 7}, {-120, kNoKeys, 0, 9}, {-240, kCtrlKey, 0, 9},
                                         {0, kNoKeys, 0, 8},
                                         // There the wheel walks (the arrows are posted) unless Ctrl is held.
                                         {120, kNoKeys, 8, 8}, {-120, kNoKeys, 8, 8}, {120, kCtrlKey, 8, 7},
                                         {-120, kCtrlKey, 8, 9}}) {
        OSVersionCode = os;
        Camera().SetZoomLevel(8);
        Wheel(delta, keys);
        EXPECT_EQ(Camera().ZoomLevel, zoom) << "delta " << delta << " keys " << keys << " os " << os;
    }
}

// ============================================================================
// The in-view menus and windows of the interface units
// ============================================================================

class FieldInterfaceUnitsTest : public FieldInputTest {
protected:
    void InitMoreUnits() override {
        InitContextMenus();
        InitMessageWindows();
    }
};

TEST_F(FieldInterfaceUnitsTest, TheFieldContextMenuOpensAtTheCursorAndClosesOnAPressOrAKey) {
    auto* menu = dynamic_cast<TFieldContextMenu*>(map->ContextMenu);
    ASSERT_NE(menu, nullptr);
    auto* creature = At<TLiveMobile>(1, 1);
    for (char key : {'x', '\x1b'}) {
        Hover({creature});
        Mouse(WM_RBUTTONDOWN, 480, 120);
        Mouse(WM_RBUTTONUP, 480, 120);
        ASSERT_TRUE(menu->Visible);
        EXPECT_EQ(Selection(), std::vector<Thing*>{creature});
        EXPECT_FLOAT_EQ(menu->Position.x, 0.5f);
        EXPECT_FLOAT_EQ(menu->Position.y, 0.5f);
        // The open menu takes the key (in the player role any key closes
        // it), not the control panel.
        Char(key);
        EXPECT_FALSE(menu->Visible) << int(key);
    }
    Mouse(WM_RBUTTONDOWN, 480, 120);
    Mouse(WM_RBUTTONUP, 480, 120);
    ASSERT_TRUE(menu->Visible);
    Hover({});
    Mouse(WM_LBUTTONDOWN, 100, 100);
    EXPECT_FALSE(menu->Visible);
    Mouse(WM_LBUTTONUP, 100, 100);
}

TEST_F(FieldInterfaceUnitsTest, ADoubleClickedNoteShowsItsTextUntilEscape) {
    auto* window = dynamic_cast<TMessageWindow*>(map->MessageWindow);
    ASSERT_NE(window, nullptr);
    auto* note = At<TNote>(1, 1);
    SelectOnly({note});
    Hover({note});
    Mouse(WM_LBUTTONDBLCLK, 100, 100);
    EXPECT_TRUE(window->Visible);
    EXPECT_EQ(window->Lines(), std::vector<std::string>{"Note Text"});
    Char(27);
    EXPECT_FALSE(window->Visible);
}

}  // namespace
}  // namespace zarvo::testing
