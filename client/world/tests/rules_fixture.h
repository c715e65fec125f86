#pragma once
// Shared set-up of the rules tests: the world core with the helper-objects
// unit and the living creatures registered, fixed dice and clock, a map
// with the scene doubles, and recording doubles of the attack roll window,
// the message window and the script gateway's procedures.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/world/attacks.h"
#include "client/world/conditions.h"
#include "client/world/living_creatures.h"
#include "client/world/notifications.h"
#include "client/world/panel_base.h"
#include "client/world/tests/world_test_support.h"
#include "platform/system_services.h"

namespace zarvo::testing {

// An attack roll window that records what the attacks object asks of it;
// the test sets the four results and fires the roll-done event itself.
class TRecordingAttackWindow : public TBasePanelAttack {
    ZARVO_THING_CLASS(TRecordingAttackWindow)
public:
    void Click() override {}
    void DrawSelf(bool) override {}
    void SetAttacker(Thing* attacker) override {
        Attacker = attacker;
        Attackers.push_back(attacker);
    }
    void SelectAttack(std::int32_t index, const std::string& name) override {
        Selected.push_back({index, name});
    }
    void Close() override {
        ++Closes;
        TBasePanelAttack::Close();
        Attacker = nullptr;
    }
    // Sets the results and fires the roll-done event, as Ok does.
    void Roll(std::int32_t attack, std::int32_t confirmation, std::int32_t kill, std::int32_t damage) {
        AttackTotal = attack;
        ConfirmationTotal = confirmation;
        KillTotal = kill;
        DamageTotal = damage;
        if (RollDone) {
            auto done = RollDone;
            done(this);
        }
    }

    struct Selection {
        std::int32_t Index;
        std::string Name;
    };
    std::vector<Thing*> Attackers;
    std::vector<Selection> Selected;
    int Closes = 0;
};

// A message window that keeps what it was asked to show.
class TRecordingMessageWindow : public TBaseMessageWindow {
    ZARVO_THING_CLASS(TRecordingMessageWindow)
public:
    void Click() override {}
    void DrawSelf(bool) override {}
    void CancelClick() override {}
    void OkClick() override {}
    void ShowWindow() override {
        ++Shows;
        Shown = Text.Strings;
    }
    void TextChanged() override { ++TextChanges; }

    int Shows = 0;
    int TextChanges = 0;
    std::vector<std::string> Shown;
};

// The script procedures' calls: (object, text, flag) of each.
struct TScriptCall {
    int Proc;
    void* Object;
    std::string Text;
};
extern std::vector<TScriptCall> ScriptCalls;
// Installs recording procedures into the script gateway.
void RecordScripts();

class RulesTest : public WorldCoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A map with the scene doubles, an attack roll window and a message
    // window.
    TWorld* NewRulesMap();
    // A creature of class T in the map, placed, with the given abilities.
    template <class T>
    T* Creature(TWorld* map, std::int32_t strength = 10, std::int32_t dexterity = 10, std::int32_t constitution = 10) {
        T* creature = Add<T>(map);
        creature->Strength = strength;
        creature->Dexterity = dexterity;
        creature->Constitution = constitution;
        creature->AutoPlace = 0;
        creature->Placed = 1;
        return creature;
    }
    // The power list the helper-objects unit gave the root.
    TPowerList& Powers();
    TPowerObject& AddPower(const std::string& name, std::int32_t activation);

    std::optional<platform::FakeSystemServices> services;
    std::optional<platform::ScopedServices> scoped;
    TRecordingAttackWindow* window = nullptr;
    TRecordingMessageWindow* messages = nullptr;
};

}  // namespace zarvo::testing
