// The field window's input reaching real sheet plug-in libraries: only
// while a sheet opened through the plug-in's draw entry is open, with the
// window messages' own values, and never for a library without a draw
// entry.
#include <gtest/gtest.h>

#include <vector>

#include "client/field/field_messages.h"
#include "client/field/interface_hooks.h"
#include "client/field/render_frame.h"
#include "client/field/tests/field_input_fixture.h"
#include "client/field/tests/sheet_fixture.h"

namespace zarvo::testing {
namespace {

class SheetInputTest : public FieldInputTest {
protected:
    void TearDown() override {
        FinalizeSheetPlugin();
        FieldInputTest::TearDown();
    }

    // Every message the sheet may be given, and two it never is.
    void SendInput() {
        Mouse(WM_LBUTTONDOWN, 10, 20);
        Mouse(WM_MOUSEMOVE, 12, 22);
        Mouse(WM_LBUTTONUP, 12, 22);
        Mouse(WM_RBUTTONDOWN, 14, 24);
        Mouse(WM_RBUTTONUP, 14, 24);
        Mouse(WM_LBUTTONDBLCLK, 16, 26);
        Wheel(WHEEL_DELTA);
        KeyDown(VK_LEFT);
        Char('x');
        Char(27);
    }
    static std::vector<std::uint32_t> Messages(const TestSheetPluginBlock& b) {
        std::vector<std::uint32_t> messages;
        for (int i = 0; i < b.MouseEvents && i < TEST_SHEET_MAX_EVENTS; ++i) messages.push_back(b.Mouse[i].Message);
        return messages;
    }
};

TEST_F(SheetInputTest, AnOpenSheetHearsTheMouseAndTheCharactersUntilThePluginClosesIt) {
    TestSheetPluginBlock* block = LoadSheetPluginForTest(kTestPlugin);
    ASSERT_NE(block, nullptr);
    block->Results[0] = SHEET_KEEP_OPEN;
    block->Results[1] = SHEET_CLOSE;
    TLiveMobile* creature = At<TLiveMobile>(2, 2);

    // Before a sheet is open.
    SendInput();
    EXPECT_EQ(block->MouseEvents, 0);
    EXPECT_EQ(block->KeyEvents, 0);

    OpenSheetProc(creature);
    ASSERT_TRUE(SheetOpen);
    TFieldRenderer renderer{*field};
    renderer.DrawSheet();
    SendInput();
    EXPECT_EQ(Messages(*block), (std::vector<std::uint32_t>{WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_RBUTTONDOWN,
                                                           WM_RBUTTONUP, WM_LBUTTONDBLCLK}));
    ASSERT_GE(block->MouseEvents, 2);
    EXPECT_EQ(block->Mouse[0].WParam & MK_LBUTTON, MK_LBUTTON);
    EXPECT_EQ(block->Mouse[1].LParam, static_cast<std::uint32_t>((22 << 16) | 12));
    EXPECT_EQ(std::vector<std::uint32_t>(block->Keys, block->Keys + block->KeyEvents),
              (std::vector<std::uint32_t>{'x', 27}));

    // The plug-in closes the sheet on its second frame: input stops.
    renderer.DrawSheet();
    ASSERT_FALSE(SheetOpen);
    const int mouse = block->MouseEvents, keys = block->KeyEvents;
    SendInput();
    EXPECT_EQ(block->MouseEvents, mouse);
    EXPECT_EQ(block->KeyEvents, keys);
}

TEST_F(SheetInputTest, ALibraryWithoutADrawEntryNeverHearsInput) {
    TestSheetPluginBlock* block = LoadSheetPluginForTest(kInputOnlyPlugin);
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(HasSheetMouseEntry() && HasSheetKeyEntry());
    TLiveMobile* creature = At<TLiveMobile>(2, 2);
    OpenSheetProc(creature);
    TFieldRenderer renderer{*field};
    renderer.DrawSheet();
    SendInput();
    EXPECT_FALSE(SheetOpen);
    EXPECT_EQ(block->MouseEvents, 0);
    EXPECT_EQ(block->KeyEvents, 0);
}

}  // namespace
}  // namespace zarvo::testing
