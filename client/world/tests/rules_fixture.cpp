/*
 * Prepares a world-core test for rules code and records what that code sends to the script
 * gateway. SetUp puts the fake services in place before it starts the units and installs the
 * recorders last. TearDown drops the recorded calls and the window pointers, then ends the world
 * while the services still exist. NewRulesMap gives the map the two recording windows and keeps
 * raw pointers to them for the test to read.
 */
#include "client/world/tests/rules_fixture.h"

#include "client/world/script_gateway.h"

namespace zarvo::testing {

std::vector<TScriptCall> ScriptCalls;

namespace {

// N ends up in Proc, so a test can tell which of the three procedures was called; the flag
// argument is dropped.
template <int N>
void RecordScript(void* object, const std::string& text, std::uint8_t) {
    ScriptCalls.push_back({N, object, text});
}

}  // namespace

void RecordScripts() {
    ScriptCalls.clear();
    ScriptGateway->ScriptProc1 = RecordScript<1>;
    ScriptGateway->ScriptProc2 = RecordScript<2>;
    ScriptGateway->ScriptProc3 = RecordScript<3>;
}

void RulesTest::SetUp() {
    WorldCoreTest::SetUp();
    services.emplace();
    scoped.emplace(*services);
    services->SetTick(100000);
    InitWorldHelperObjects();
    InitLivingCreatures();
    RecordScripts();
}

void RulesTest::TearDown() {
    ScriptCalls.clear();
    window = nullptr;
    messages = nullptr;
    WorldCoreTest::TearDown();
    // The scope was built on the services object, so it has to go first.
    scoped.reset();
    services.reset();
}

TWorld* RulesTest::NewRulesMap() {
    TWorld* map = NewMap();
    InstallServices(map);
    window = Add<TRecordingAttackWindow>(map);
    map->AttackPanel = window;
    messages = Add<TRecordingMessageWindow>(map);
    map->MessageWindow = messages;
    return map;
}

TPowerList& RulesTest::Powers() { return *dynamic_cast<TPowerList*>(Root->Powers.get()); }

TPowerObject& RulesTest::AddPower(const std::string& name, std::int32_t activation) {
    auto power = std::make_unique<TPowerObject>();
    power->Name = name;
    power->Activation = activation;
    TPowerObject& added = *power;
    Powers().Add(std::move(power));
    return added;
}

}  // namespace zarvo::testing
