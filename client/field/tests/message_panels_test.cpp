// The message and query windows: their parts, the layout for the text and
// on showing, Ok and Cancel with their scripts through the script gateway,
// a map reset, and a note's text shown in the map's window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/field/tests/menus_fixture.h"
#include "client/world/axis_markers.h"
#include "client/world/bitmap_fonts.h"
#include "client/world/root.h"
#include "client/world/script_gateway.h"

namespace zarvo::testing {
namespace {

// One call as the gateway made it. The fields stand in the order in which RecordNamedScript fills
// them by brace initialization, so reordering them would break that line or mix up the values.
struct TScriptCall {
    void* Object = nullptr;
    std::string Text;
    std::uint8_t Flag = 0;
};
// At namespace scope because the recorder is a plain function and can't capture a fixture member.
// The calls would carry over between tests, so SetUp and TearDown clear the list, and the gateway
// test also clears it before each case.
std::vector<TScriptCall> ScriptCalls;

void RecordNamedScript(void* object, const std::string& text, std::uint8_t flag) {
    ScriptCalls.push_back({object, text, flag});
}

class MessageWindowTest : public MenusTest {
protected:
    void SetUp() override {
        MenusTest::SetUp();
        ScriptCalls.clear();
        map = NewMenuMap();
        // The map holds its windows as a more general type. A window of the wrong class gives null
        // here and stops the test at the asserts below.
        message = dynamic_cast<TMessageWindow*>(map->MessageWindow);
        query = dynamic_cast<TQueryWindow*>(map->QueryWindow);
        ASSERT_NE(message, nullptr);
        ASSERT_NE(query, nullptr);
    }
    void TearDown() override {
        ScriptCalls.clear();
        MenusTest::TearDown();
    }
    // Sets the lines as callers do: the text, then its change.
    static void SetLines(TMessageWindow& window, const std::vector<std::string>& lines) {
        // Replaces the whole list, so no line of an earlier case remains. The sizes follow only
        // from the TextChanged call after it.
        window.Text.Strings = lines;
        window.TextChanged();
    }

    TWorld* map = nullptr;
    TMessageWindow* message = nullptr;
    TQueryWindow* query = nullptr;
};

// ============================================================================
// The unit and the parts
// ============================================================================

TEST_F(MessageWindowTest, EveryMapButTheDefaultWorldGetsAHiddenMessageAndQueryWindow) {
    // The default world has neither window, so code that takes a window from a map has to allow
    // for null.
    EXPECT_EQ(Root->DefaultWorld->MessageWindow, nullptr);
    EXPECT_EQ(Root->DefaultWorld->QueryWindow, nullptr);
    // Both windows go through the same checks: a query window is a message window with a Cancel
    // button added.
    for (TMessageWindow* window : {message, static_cast<TMessageWindow*>(query)}) {
        EXPECT_EQ(window->Visible, 0);
        EXPECT_EQ(window->LocalOnly, 1);
        EXPECT_FLOAT_EQ(window->ViewWidth, 0.25f);
        EXPECT_FLOAT_EQ(window->ViewHeight, 0.25f);
        EXPECT_FLOAT_EQ(window->Position.x, 0.0f);
        EXPECT_FLOAT_EQ(window->Position.y, 0.7f);
        EXPECT_GE(map->IndexOfThing(window), 0);
        ASSERT_NE(window->OkButton, nullptr);
        EXPECT_EQ(window->OkButton->Text, "Ok");
        EXPECT_EQ(window->OkButton->ParentPanel, window);
        EXPECT_FLOAT_EQ(window->OkButton->Position.x, 0.15f);
        // A starting place only. The rule used on showing, -height + 0.15, would give -0.10 for
        // the height of 0.25.
        EXPECT_FLOAT_EQ(window->OkButton->Position.y, -0.15f);
    }
    // Only the query window has a Cancel button, so shared layout code must test the pointer
    // before moving it.
    EXPECT_EQ(message->CancelButton, nullptr);
    ASSERT_NE(query->CancelButton, nullptr);
    EXPECT_EQ(query->CancelButton->Text, "Cancel");
    EXPECT_FLOAT_EQ(query->CancelButton->Position.x, 0.0f);
    EXPECT_FLOAT_EQ(query->CancelButton->Position.y, -0.15f);
    EXPECT_FLOAT_EQ(query->CancelButton->ViewWidth, 0.07f);
}

TEST_F(MessageWindowTest, AMapResetKeepsTheWindowsWhereTheyAre) {
    map->Terrain.reset(new TTestTerrain(-5, -5, 10, 10));
    map->ResetForMapState();
    EXPECT_EQ(map->MessageWindow, message);
    EXPECT_EQ(message->Removed, 0);
    // Several ticks, so that a window that sank with each step would have left its starting height
    // of 0.7.
    for (int tick = 0; tick < 5; ++tick) map->Step();
    EXPECT_FLOAT_EQ(message->Position.y, 0.7f);
}

// ============================================================================
// Layout
// ============================================================================

TEST_F(MessageWindowTest, ShowingLaysTheWindowOutForItsLines) {
    struct Case {
        int lines;
        std::size_t longest;
        float width;
        float height;
    };
    // The expected sizes fit 0.01 of width per character, at least 0.2, and 0.04 of height per
    // line, at least 0.4. Twelve lines with a longest of 30 give 0.3 by 0.48, so the window sits
    // at 0.8 - 0.48 = 0.32 and its buttons at -0.48 + 0.15 = -0.33. The empty text comes last and
    // shows that a window grown by the case before shrinks back to the minimum.
    for (auto [lines, longest, width, height] :
         {Case{1, 5, 0.2f, 0.4f}, {10, 20, 0.2f, 0.4f}, {12, 30, 0.3f, 0.48f}, {0, 0, 0.2f, 0.4f}}) {
        std::vector<std::string> text(static_cast<std::size_t>(lines), "x");
        // Only the last line gets the tested length, so the layout has to look at all lines.
        // Without lines there is no last one to replace, hence the check.
        if (lines > 0) text.back() = std::string(longest, 'w');
        for (TMessageWindow* window : {message, static_cast<TMessageWindow*>(query)}) {
            SetLines(*window, text);
            window->ShowWindow();
            EXPECT_EQ(window->Visible, 1);
            EXPECT_FLOAT_EQ(window->ViewWidth, width) << lines;
            EXPECT_FLOAT_EQ(window->ViewHeight, height) << lines;
            // The top stays at 0.8: more lines move the window down.
            EXPECT_FLOAT_EQ(window->Position.y, 0.8f - height) << lines;
            EXPECT_FLOAT_EQ(window->OkButton->Position.y, -height + 0.15f) << lines;
            if (window->CancelButton) {
                EXPECT_FLOAT_EQ(window->CancelButton->Position.y, -height + 0.15f);
            }
        }
    }
}

TEST_F(MessageWindowTest, ATextChangeSizesTheWindowByItsLongestLineAndMovesTheButtons) {
    // Text widths are sums of glyph advances, so the advances have to be set before the text is
    // measured.
    SetBitmapFontWidths();
    const std::string longest = "The longest line";
    // Two lines have 16 characters each; the expected width is that of the first.
    SetLines(*query, {"short", longest, "also sixteen chr", ""});
    // If both lines measured the same, the width check below couldn't tell which line was used.
    ASSERT_GT(TextWidth(longest, 0), TextWidth("short", 0));
    // Half the text's width plus a margin of 0.05. A text 0.6 wide would give a window of 0.35,
    // with Ok at 0.25 and Cancel at 0.15, both counted back from the right edge.
    const float width = TextWidth(longest, 0) * 0.5f + 0.05f;
    EXPECT_FLOAT_EQ(query->ViewWidth, width);
    EXPECT_FLOAT_EQ(query->OkButton->Position.x, width - 0.1f);
    EXPECT_FLOAT_EQ(query->CancelButton->Position.x, width - 0.2f);

    // Showing sets its own width but keeps the button where the text put it.
    query->ShowWindow();
    // Sixteen characters stay below the minimum, so showing sets 0.2 whatever the text change
    // computed.
    EXPECT_FLOAT_EQ(query->ViewWidth, 0.2f);
    EXPECT_FLOAT_EQ(query->OkButton->Position.x, width - 0.1f);

    // A text without a non-empty line changes nothing.
    SetLines(*query, {"", ""});
    // Still the width from showing. Sizing by an empty line would have given 0 * 0.5 + 0.05 =
    // 0.05.
    EXPECT_FLOAT_EQ(query->ViewWidth, 0.2f);
    EXPECT_FLOAT_EQ(query->OkButton->Position.x, width - 0.1f);
    EXPECT_FLOAT_EQ(query->CancelButton->Position.x, width - 0.2f);
}

// ============================================================================
// Ok and Cancel
// ============================================================================

TEST_F(MessageWindowTest, OkAndCancelHandTheirScriptsToTheGatewayAndClose) {
    // With this hook set the gateway has somewhere to send scripts; the next test leaves it unset.
    ScriptGateway->ScriptProc3 = &RecordNamedScript;
    struct Case {
        const char* name;
        bool ok;
        std::vector<std::string> okScripts;
        std::vector<std::string> cancelScripts;
        std::vector<std::string> sent;
    };
    // All lines of a list go out in one call, each ended by CR LF, the last one too. An empty list
    // makes no call at all, rather than one with an empty text.
    const std::vector<Case> cases = {
        {"ok", true, {"say hello", "end"}, {"cancelled"}, {"say hello\r\nend\r\n"}},
        {"cancel", false, {"unused"}, {"cancelled"}, {"cancelled\r\n"}},
        {"ok without scripts", true, {}, {"cancelled"}, {}},
        {"cancel without scripts", false, {"unused"}, {}, {}},
    };
    for (const Case& c : cases) {
        ScriptCalls.clear();
        // Refilled for each case, since closing the window empties both lists.
        query->OkScripts.Strings = c.okScripts;
        query->CancelScripts.Strings = c.cancelScripts;
        SetLines(*query, {"Go on?"});
        query->ShowWindow();
        if (c.ok)
            query->OkButton->Click();
        else
            query->CancelButton->Click();
        std::vector<std::string> sent;
        for (const TScriptCall& call : ScriptCalls) {
            sent.push_back(call.Text);
            // The script runs on behalf of the map, not of the window or the button.
            EXPECT_EQ(call.Object, map) << c.name;
            EXPECT_EQ(call.Flag, 0) << c.name;
        }
        EXPECT_EQ(sent, c.sent) << c.name;
        EXPECT_EQ(query->Visible, 0) << c.name;
        // Both lists are emptied whichever button was clicked; otherwise a later question could
        // run the scripts of this one.
        EXPECT_TRUE(query->OkScripts.Strings.empty()) << c.name;
        EXPECT_TRUE(query->CancelScripts.Strings.empty()) << c.name;
    }
}

TEST_F(MessageWindowTest, WithoutAScriptEngineTheScriptsAreDroppedAndTheWindowCloses) {
    message->OkScripts.Add("run me");
    message->ShowWindow();
    // Calls the Ok action directly, without the button's click, so the window's own method has to
    // close it and drop the scripts.
    message->OkClick();
    EXPECT_EQ(message->Visible, 0);
    EXPECT_TRUE(message->OkScripts.Strings.empty());
    // A click on the box itself does nothing.
    message->ShowWindow();
    message->Click();
    EXPECT_EQ(message->Visible, 1);
}

// ============================================================================
// World objects
// ============================================================================

TEST_F(MessageWindowTest, ADoubleClickedNoteShowsItsTextInTheMapsWindow) {
    // The note finds the window through its map, so the text must arrive in the same message
    // window that the fixture holds.
    auto* note = Add<TNote>(map);
    // Starts at 0, so a nonzero value afterwards can only come from the note taking the event.
    std::uint8_t handled = 0;
    note->HandleEvent(evDoubleClickSelected, 0, &handled);
    EXPECT_NE(handled, 0);
    EXPECT_EQ(message->Visible, 1);
    EXPECT_EQ(message->Lines(), std::vector<std::string>{"Note Text"});
    // The minimum height on showing, not the 0.25 the window was created with: the note's text
    // went through the full layout.
    EXPECT_FLOAT_EQ(message->ViewHeight, 0.4f);
}

}  // namespace
}  // namespace zarvo::testing
