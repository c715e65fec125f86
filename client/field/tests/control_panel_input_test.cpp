// The control bar as the field window's procedure drives it, message by
// message: a mouse click on a button arms its mode and shows the mode's
// segment just as the button's hot key does, a selection change made while
// a mode is armed (a portrait clicked) keeps that segment, and a click into
// the world or on Cancel ends the mode and shows the selection's segment
// again; in the host role the same for the flag buttons.
#include <gtest/gtest.h>

#include <string>
#include <algorithm>
#include <vector>

#include "client/field/control_panel.h"
#include "client/field/portrait_list.h"
#include "client/field/tests/field_input_fixture.h"
#include "client/world/root.h"

namespace zarvo::testing {
namespace {

const std::vector<std::string> kPlacingSegment = {"Flag (F)", "Flag (F)"};

// One way of arming a mode: the buttons clicked one after the other, and
// the hot keys that arm the same mode.
struct TArmCase {
    const char* name;
    std::vector<TZPanel* TControlPanel::*> clicks;
    std::string keys;
    TZPanel* TControlPanel::*mode;
    const std::vector<std::string>* segment;
};

class ControlPanelInputTest : public FieldInputTest {
protected:
    void InitMoreUnits() override {
        GameMode = hostRole ? kHostRole : kPlayerRole;
        InitMainList();
    }
    void SetUp() override {
        FieldInputTest::SetUp();
        bar = ControlPanelOf(map);
        ASSERT_NE(bar, nullptr);
    }

    // The captions of the shown segment, in chain order.
    std::vector<std::string> Shown() const { return ShownCaptions(*bar); }
    bool IsShown(const TBasePanel* button) const {
        const std::vector<TBasePanel*> shown = ShownPanels(*bar);
        return std::find(shown.begin(), shown.end(), button) != shown.end();
    }
    std::string CaptionOf(const TBasePanel* mode) const {
        return mode ? static_cast<const TZPanel*>(mode)->Caption : "no mode";
    }

    // A press and release on a panel the pick found under the cursor. Only
    // a button of the shown segment can be under it.
    void ClickPanel(TBasePanel* panel) {
        Hover({panel});
        Mouse(WM_LBUTTONDOWN, 500, 450);
        Mouse(WM_LBUTTONUP, 500, 450);
    }
    ::testing::AssertionResult ClickButton(TZPanel* button) {
        if (!button) return ::testing::AssertionFailure() << "no such button";
        if (!IsShown(button)) return ::testing::AssertionFailure() << button->Caption << " is not shown";
        ClickPanel(button);
        return ::testing::AssertionSuccess();
    }
    // A press and release on the ground, nothing under the cursor.
    void ClickGround() {
        Hover({});
        PickCell(4, 4);
        Mouse(WM_LBUTTONDOWN, 200, 150);
        Mouse(WM_LBUTTONUP, 200, 150);
    }
    // Arms the case's mode by the mouse. When a button on the way is not
    // shown, the mode is ended so that the next case starts afresh.
    ::testing::AssertionResult ArmByMouse(const TArmCase& c) {
        for (auto click : c.clicks) {
            ::testing::AssertionResult clicked = ClickButton(bar->*click);
            if (!clicked) {
                bar->SetMode(nullptr);
                return clicked;
            }
        }
        return ::testing::AssertionSuccess();
    }
    // A click on Cancel, which must be shown; when it is not, the mode is
    // ended anyway so that the next case starts afresh.
    void EndByCancel() {
        const ::testing::AssertionResult clicked = ClickButton(bar->CancelButton);
        EXPECT_TRUE(clicked);
        if (!clicked) bar->SetMode(nullptr);
    }
    void Type(const std::string& keys) {
        for (char c : keys) Char(c);
    }

    bool hostRole = false;
    TControlPanel* bar = nullptr;
};

class HostControlPanelInputTest : public ControlPanelInputTest {
protected:
    HostControlPanelInputTest() { hostRole = true; }
};

// How an armed mode is ended.
enum TEnd { endWorldClick, endCancelClick, endEscape };
const char* EndName(TEnd end) {
    switch (end) {
        case endWorldClick:
            return "a click into the world";
        case endCancelClick:
            return "a click on Cancel";
        case endEscape:
            return "Escape";
    }
    return "";
}

const std::vector<TArmCase> kPlayerCases = {
    {"Move", {&TControlPanel::MoveButton}, "m", &TControlPanel::MoveButton, &kMovingSegment},
    {"Double Move in the moving segment",
     {&TControlPanel::MoveButton, &TControlPanel::DoubleMoveButton},
     "md",
     &TControlPanel::DoubleMoveButton,
     &kMovingSegment},
    {"Clear Movement returns to Move",
     {&TControlPanel::MoveButton, &TControlPanel::ClearMovementButton},
     "x",
     &TControlPanel::MoveButton,
     &kMovingSegment},
    {"Five-foot step in the moving segment",
     {&TControlPanel::MoveButton, &TControlPanel::FiveFootStepButton},
     "mf",
     &TControlPanel::FiveFootStepButton,
     &kCancelSegment},
    {"Run in the moving segment",
     {&TControlPanel::MoveButton, &TControlPanel::RunButton},
     "r",
     &TControlPanel::RunButton,
     &kCancelSegment},
    {"Attack", {&TControlPanel::AttackButton}, "a", &TControlPanel::AttackButton, &kCancelSegment},
    {"Use", {&TControlPanel::UseButton}, "u", &TControlPanel::UseButton, &kCancelSegment},
};

TEST_F(ControlPanelInputTest, AClickedButtonShowsItsModesSegmentAsItsHotKeyDoes) {
    auto* creature = At<TLiveMobile>(2, 2);
    SelectOnly({creature});
    ASSERT_EQ(Shown(), kMainSegment);

    for (const TArmCase& c : kPlayerCases) {
        for (TEnd end : {endWorldClick, endCancelClick, endEscape}) {
            SCOPED_TRACE(std::string(c.name) + ", ended by " + EndName(end));
            SelectOnly({creature});
            // By the mouse.
            const ::testing::AssertionResult armed = ArmByMouse(c);
            EXPECT_TRUE(armed);
            if (!armed) continue;
            EXPECT_EQ(CaptionOf(bar->GetMode()), CaptionOf(bar->*c.mode));
            EXPECT_EQ(Shown(), *c.segment);
            EXPECT_EQ(map->StatusText, (bar->*c.mode)->Hint);
            EXPECT_EQ(Selection(), std::vector<Thing*>{creature});
            switch (end) {
                case endWorldClick:
                    ClickGround();
                    break;
                case endCancelClick:
                    EndByCancel();
                    break;
                case endEscape:
                    Char(27);
                    break;
            }
            EXPECT_FALSE(bar->HasMode());
            EXPECT_EQ(Shown(), kMainSegment);
            EXPECT_EQ(Selection(), std::vector<Thing*>{creature});
            EXPECT_TRUE(map->StatusText.empty());

            // By the keys: the same mode and segment.
            Type(c.keys);
            EXPECT_EQ(CaptionOf(bar->GetMode()), CaptionOf(bar->*c.mode)) << "keys " << c.keys;
            EXPECT_EQ(Shown(), *c.segment) << "keys " << c.keys;
            Char(27);
            EXPECT_EQ(Shown(), kMainSegment);
        }
    }

    // The selection may change while the move waits for its world click;
    // the click then shows the segment of the selection as it is by then:
    // with nothing selected, no buttons for a player.
    ASSERT_TRUE(ClickButton(bar->MoveButton));
    creature->SelectExclusive(0);
    EXPECT_EQ(Shown(), kMovingSegment);
    ClickGround();
    EXPECT_TRUE(Selection().empty());
    EXPECT_EQ(Shown(), std::vector<std::string>{});
}

TEST_F(ControlPanelInputTest, ASelectionChangeWhileAModeIsArmedKeepsTheModesSegment) {
    auto* first = At<TLiveMobile>(2, 2);
    auto* second = At<TLiveMobile>(6, 6);
    auto* portraits = dynamic_cast<TMainList*>(map->PortraitList);
    ASSERT_NE(portraits, nullptr);
    portraits->AddThing(first);
    portraits->AddThing(second);
    auto* secondPortrait = dynamic_cast<TBasePanel*>(second->ListEntry);
    ASSERT_NE(secondPortrait, nullptr);

    for (const TArmCase& c : kPlayerCases) {
        SCOPED_TRACE(c.name);
        SelectOnly({first});
        const ::testing::AssertionResult armed = ArmByMouse(c);
        EXPECT_TRUE(armed);
        if (!armed) continue;
        // The portrait selects the other creature; the mode and its segment
        // stay, so its Cancel button is still there.
        ClickPanel(secondPortrait);
        EXPECT_EQ(Selection(), std::vector<Thing*>{second});
        EXPECT_EQ(CaptionOf(bar->GetMode()), CaptionOf(bar->*c.mode));
        EXPECT_EQ(Shown(), *c.segment);
        EndByCancel();
        EXPECT_FALSE(bar->HasMode());
        EXPECT_EQ(Shown(), kMainSegment);
    }

    // Without a mode the portrait's selection chooses the segment as ever.
    bar->FirstChild = nullptr;
    ClickPanel(secondPortrait);
    EXPECT_EQ(Shown(), kMainSegment);
}

TEST_F(ControlPanelInputTest, AWorldClickInTheMoveModeMovesTheSelectionAndShowsItsSegment) {
    auto* creature = At<TLiveMobile>(2, 2);
    SelectOnly({creature});
    ASSERT_TRUE(ClickButton(bar->MoveButton));
    ClickGround();
    // The move was chosen and the bar is back to the creature's buttons.
    EXPECT_EQ(creature->ActionId, actMove);
    EXPECT_FALSE(bar->HasMode());
    EXPECT_EQ(Shown(), kMainSegment);
    EXPECT_FALSE(field->BandSelecting);
    EXPECT_FALSE(field->Dragging);
}

TEST_F(HostControlPanelInputTest, AClickedFlagButtonShowsCancelUntilTheFlagIsPlaced) {
    ASSERT_NE(bar->OpponentFlagButton, nullptr);
    map->SelectionChanged();
    ASSERT_EQ(Shown(), kPlacingSegment);
    const std::vector<TArmCase> cases = {
        {"Opponent flag", {&TControlPanel::OpponentFlagButton}, "f", &TControlPanel::OpponentFlagButton,
         &kCancelSegment},
        {"Player flag", {&TControlPanel::PlayerFlagButton}, "ff", &TControlPanel::PlayerFlagButton, &kCancelSegment},
    };
    for (const TArmCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ::testing::AssertionResult armed = ArmByMouse(c);
        EXPECT_TRUE(armed);
        if (!armed) continue;
        // Both flag buttons have the same caption: the button itself.
        EXPECT_EQ(bar->GetMode(), bar->*c.mode);
        EXPECT_EQ(Shown(), *c.segment);
        // The world click places the flag, which is not selected.
        ClickGround();
        EXPECT_FALSE(bar->HasMode());
        EXPECT_EQ(Shown(), kPlacingSegment);

        Type(c.keys);
        EXPECT_EQ(bar->GetMode(), bar->*c.mode) << "keys " << c.keys;
        EXPECT_EQ(Shown(), *c.segment) << "keys " << c.keys;
        EndByCancel();
        EXPECT_FALSE(bar->HasMode());
        EXPECT_EQ(Shown(), kPlacingSegment);
    }
    int placed = 0;
    for (Thing* thing : map->ActiveSlots()) placed += dynamic_cast<TBaseFlag*>(thing) != nullptr;
    EXPECT_EQ(placed, static_cast<int>(cases.size()));
}

}  // namespace
}  // namespace zarvo::testing
