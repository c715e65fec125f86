/*
 * Prepares the map, creatures and loaded library that the sheet tests work on. Loading goes
 * through the unit first and then a second handle, which reaches the state block the library
 * exports. Tests write their orders into that block and later read what the plug-in recorded. The
 * block pointer outlives the unit's unload, so each load empties it.
 */
#include "client/field/tests/sheet_fixture.h"

#include <QLibrary>
#include <QString>

#include <cstring>
#include <memory>
#include <vector>

#include "client/field/interface_hooks.h"

namespace zarvo::testing {

void SheetTest::SetUp() {
    PanelsTest::SetUp();
    // Must come before NewPanelMap, because the new map gets its window list through the hook
    // joined here.
    InitInventoryWindows();
    map = NewPanelMap();
}

void SheetTest::TearDown() {
    FinalizeSheetPlugin();
    PanelsTest::TearDown();
}

TestSheetPluginBlock* LoadSheetPluginForTest(const char* library) {
    InitSheetPluginFrom(library);
    // A second handle on the library the unit loaded reaches the same
    // module; it stays open so the block outlives the unit's unload.
    static std::vector<std::unique_ptr<QLibrary>> handles;
    auto handle = std::make_unique<QLibrary>(QString::fromUtf8(library));
    if (!handle->load()) return nullptr;
    auto state = reinterpret_cast<TestSheetPluginStateEntry>(handle->resolve("TestSheetPluginState"));
    handles.push_back(std::move(handle));
    if (!state) return nullptr;
    TestSheetPluginBlock* block = state();
    std::memset(block, 0, sizeof *block);
    // Calls count from 0, so the zero left by memset would mean an edit on the first call; -1
    // means none.
    block->EditOnCall = -1;
    return block;
}

TestSheetPluginBlock* SheetTest::LoadPlugin(const char* library) {
    plugin = LoadSheetPluginForTest(library);
    return plugin;
}

TLiveMobile* SheetTest::NewCreature(const std::string& name) {
    TLiveMobile* creature = Creature(map);
    creature->Name = name;
    return creature;
}

Thing* SheetTest::Carry(Thing* creature, const std::string& name, float width, float depth) {
    Thing* item = Add<TBaseItem>(map);
    item->Name = name;
    if (width > 0.0f || depth > 0.0f) {
        TModelShape shape;
        // The box is centred on the origin: width 0.1 runs from -0.05 to 0.05.
        shape.Min = {-width * 0.5f, 0.0f, -depth * 0.5f};
        shape.Max = {width * 0.5f, 0.02f, depth * 0.5f};
        item->ReplaceModel(MakeModel(shape).release(), true);
    }
    creature->AddCarriedItem(item);
    return item;
}

TInventoryList& SheetTest::Inventory() const { return dynamic_cast<TInventoryList&>(*map->InventoryList); }

TInventoryPanel* SheetTest::WindowOf(const Thing* creature) const { return Inventory().FindWindow(creature); }

int SheetTest::WindowCount() const { return Inventory().Count(); }

}  // namespace zarvo::testing
