#pragma once
// Shared set-up of the tests of the menus, the portrait list, the message
// windows and the compass: the in-view panel fixture with the units of
// these panels joined to the map-created hook, a main window that records
// the commands posted to it, and a record of the character sheets opened.

#include <gtest/gtest.h>

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "client/field/compass.h"
#include "client/field/context_menus.h"
#include "client/field/main_control.h"
#include "client/field/menus.h"
#include "client/field/message_panels.h"
#include "client/field/portrait_list.h"
#include "client/field/tests/panels_fixture.h"
#include "client/world/verbs.h"

namespace zarvo::testing {

// A main window that records the commands posted to it.
class TCommandRecorder : public QWidget, public TMainControlTarget {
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

// A verb that counts the things it ran on, after the verb's own work.
class TCountingVerb : public TBaseVerb {
public:
    explicit TCountingVerb(std::string caption) { Caption = std::move(caption); }
    void Execute(Thing* thing) override {
        TBaseVerb::Execute(thing);
        Ran.push_back(thing);
    }
    std::vector<Thing*> Ran;
};

class MenusTest : public PanelsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A map made by the root with every panel unit, the program running in
    // the host role from now on when asked (the world-core fixture puts the
    // player role back at the end of the test).
    TWorld* NewMenuMap(bool hostRole = false);
    // The commands that reached the main window so far.
    std::vector<std::uintptr_t> Posted();
    // Gives the thing a verb list of counting verbs with these captions.
    std::vector<TCountingVerb*> GiveVerbs(Thing* thing, std::initializer_list<const char*> captions);
    // The texts of the menu's rows in chain order.
    static std::vector<std::string> RowTexts(TZMenu& menu);

    TCommandRecorder mainWindow;
    // The things OpenSheetProc was called with.
    std::vector<Thing*> sheetsOpened;
};

}  // namespace zarvo::testing
