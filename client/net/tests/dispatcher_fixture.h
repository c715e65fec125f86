#pragma once
// Shared set-up of the dispatcher's tests: the client's units started as
// the program starts them (real maps with their camera, terrain, lights,
// status lines and notifications), in folders of the test's own, a map
// that the dispatcher changes, a game link whose far end the test reads,
// and a recording action gateway that shows what the world reports back.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/field/tests/field_test_support.h"
#include "client/net/connection.h"
#include "client/net/dispatcher.h"
#include "client/net/tests/net_test_support.h"
#include "client/world/panel_base.h"
#include "client/world/testing/recording_action_gateway.h"
#include "client/world/thing.h"
#include "client/world/thing_record.h"

namespace zarvo::testing {

// A portrait list as its unit's: each creature once, with its portrait (a
// panel of the list) made on first use; it counts its rebuilds and keeps
// the order it had at the last one.
class TTestPortraitList : public TTestPanel, public TBasePortraitList {
    ZARVO_THING_CLASS(TTestPortraitList)
public:
    void AddThing(Thing* creature) override;
    void Rebuild() override;
    void ClearChildren() override;

    TThingList Entries;
    std::vector<Thing*> RebuiltOrder;
    int Rebuilds = 0;
};

// The attack roll window as the dispatcher sees it: what it was told.
class TTestRollWindow : public TBasePanelAttack {
    ZARVO_THING_CLASS(TTestRollWindow)
public:
    void Click() override {}
    void DrawSelf(bool) override {}
    void SetAttacker(Thing* attacker) override { Attacker = attacker; }
    void SelectAttack(std::int32_t index, const std::string& name) override {
        SelectedIndex = index;
        SelectedName = name;
    }

    std::int32_t SelectedIndex = 0;
    std::string SelectedName;
};

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Hands the message to the dispatcher as the game link delivers it.
    void Dispatch(const Bytes& message);
    // What the link sent to the host so far (flushing its stream queue).
    std::vector<Bytes> Sent();
    // The types of those messages.
    std::vector<std::uint32_t> SentTypes();

    // A thing of the registered class, with the network id, at the place,
    // added to the map.
    Thing* AddThing(const std::string& className, std::int32_t id, vn3d::TVector3 position = {});
    // The map's portrait list and attack window, installed on first use.
    TTestPortraitList& Portraits();
    TTestRollWindow& RollWindow();

    std::filesystem::path root;
    std::filesystem::path program;
    // The per-user folder (with its "Models" and "Images\\Avatars").
    std::filesystem::path user;
    std::string savedXdg;
    bool started = false;

    // The map shown, and the one the dispatcher changes (the same unless a
    // test makes another).
    TWorld* shown = nullptr;
    TWorld* map = nullptr;

    TLoadStreamObject loadContext;
    TStandaloneDispatchContext context;
    TNetDispatcher dispatcher;
    StreamPair pair;
    TZarvoConnection link;
    TRecordingActionGateway gateway;
    TActionGateway* savedGateway = nullptr;
    std::unique_ptr<TCapturedLog> log;

private:
    Bytes received_;
};

// "Exception in Command: <type>" logged under "Sock".
bool LoggedRefusal(const TCapturedLog& log, std::int32_t type);

}  // namespace zarvo::testing
