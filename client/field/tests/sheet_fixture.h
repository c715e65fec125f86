#pragma once
// Shared set-up of the character window and sheet plug-in tests: the
// panels fixture with the inventory windows joined to the map-created
// hook, a map, creatures with carried items, and the sheet plug-in unit
// loaded from one of the test libraries (the real plug-in without a draw
// entry, or the tests' stand-in with one) whose state block the tests read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/field/inventory_window.h"
#include "client/field/sheet_plugin.h"
#include "client/field/tests/panels_fixture.h"
#include "client/field/tests/test_sheet_plugin.h"

namespace zarvo::testing {

// The libraries the tests load.
inline constexpr const char* kRealPlugin = TALLYLEAF_LIBRARY;
inline constexpr const char* kTestPlugin = TESTSHEETPLUGIN;
inline constexpr const char* kDrawOnlyPlugin = TESTSHEETPLUGINDRAWONLY;
inline constexpr const char* kInputOnlyPlugin = TESTSHEETPLUGININPUTONLY;

// Loads the sheet plug-in unit from the library; for one of the tests'
// stand-in libraries answers its state block, emptied, else nothing.
TestSheetPluginBlock* LoadSheetPluginForTest(const char* library);

class SheetTest : public PanelsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // LoadSheetPluginForTest, keeping the block in plugin.
    TestSheetPluginBlock* LoadPlugin(const char* library);
    // A living creature with the given name, on the fixture's map.
    TLiveMobile* NewCreature(const std::string& name);
    // An item of the map carried by the creature, with a box model of the
    // given size (none when the size is 0) and name.
    Thing* Carry(Thing* creature, const std::string& name, float width = 0.1f, float depth = 0.1f);
    TInventoryList& Inventory() const;
    TInventoryPanel* WindowOf(const Thing* creature) const;
    // The windows of the map's list.
    int WindowCount() const;

    TWorld* map = nullptr;
    TestSheetPluginBlock* plugin = nullptr;
};

}  // namespace zarvo::testing
