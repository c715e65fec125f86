/*
 * Wires the menu, portrait list, message window and compass units into the panel fixture, and
 * reads back what they did. Verbs, posted commands and opened sheets end up in plain vectors that
 * a test can compare.
 */
#include "client/field/tests/menus_fixture.h"

#include <QCoreApplication>

#include <memory>

#include "client/field/interface_hooks.h"
#include "client/world/root.h"

namespace zarvo::testing {

void MenusTest::SetUp() {
    PanelsTest::SetUp();
    InitContextMenus();
    InitMainList();
    InitMessageWindows();
    InitCompassPanel();
    SetMainWindowHandle(&mainWindow);
    OpenSheetProc = [this](Thing* thing) { sheetsOpened.push_back(thing); };
}

void MenusTest::TearDown() {
    // The lambda holds this fixture's pointer, so it must not outlive the test.
    OpenSheetProc = nullptr;
    SetMainWindowHandle(nullptr);
    PanelsTest::TearDown();
}

TWorld* MenusTest::NewMenuMap(bool hostRole) {
    // Set first, so the role already holds while the map is built.
    GameMode = hostRole ? kHostRole : kPlayerRole;
    return NewPanelMap();
}

std::vector<std::uintptr_t> MenusTest::Posted() {
    // Posted commands wait in Qt's queue; without this they would not yet be in Codes, which
    // accumulates across calls.
    QCoreApplication::processEvents();
    return mainWindow.Codes;
}

std::vector<TCountingVerb*> MenusTest::GiveVerbs(Thing* thing, std::initializer_list<const char*> captions) {
    if (!thing->Verbs) thing->Verbs = std::make_unique<TVerbList>();
    thing->Verbs->Clear();
    std::vector<TCountingVerb*> verbs;
    for (const char* caption : captions) {
        auto verb = std::make_unique<TCountingVerb>(caption);
        // Taken before the move below empties the unique_ptr.
        verbs.push_back(verb.get());
        thing->Verbs->Add(std::move(verb));
    }
    return verbs;
}

std::vector<std::string> MenusTest::RowTexts(TZMenu& menu) {
    std::vector<std::string> texts;
    menu.ForEachChild([&texts](TBasePanel* child) {
        // Children of other types are skipped.
        if (auto* item = dynamic_cast<TZMenuItem*>(child)) texts.push_back(item->Text);
    });
    return texts;
}

}  // namespace zarvo::testing
