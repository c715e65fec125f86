/*
 * Runs the dispatcher against a started client whose program and user folders lie in a temporary
 * folder of each test. SetUp redirects the folders, starts the units, makes a map and connects the
 * link to one end of a socket pair; TearDown undoes this and removes the folder. A test puts
 * things on the map, hands messages straight to the dispatcher and reads the replies from the
 * other end of the pair. The portrait list and roll window are put on the map when first asked
 * for, and record what they are told.
 */
#include "client/net/tests/dispatcher_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "client/client_init.h"
#include "client/world/root.h"
#include "client/world/startup_services.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "platform/paths.h"

namespace zarvo::testing {

namespace fs = std::filesystem;

// ============================================================================
// Portrait list and roll window
// ============================================================================

void TTestPortraitList::AddThing(Thing* creature) {
    if (!creature) return;
    if (!Entries.Contains(creature)) Entries.Append(creature);
    // The cast gives null both for a missing entry and for one that isn't a panel; either way a
    // new portrait is made.
    auto* portrait = dynamic_cast<TBasePanel*>(creature->ListEntry);
    if (!portrait) {
        portrait = NewThing<TTestPanel>();
        if (TWorld* map = GetWorld()) map->AddThing(portrait);
        creature->ListEntry = portrait;
    }
    if (portrait->ParentPanel != this) AddChild(portrait);
}

void TTestPortraitList::Rebuild() {
    ++Rebuilds;
    // The base version is called by name because this class's own ClearChildren also empties
    // Entries, which would leave nothing to sort.
    TBasePanel::ClearChildren();
    std::vector<Thing*> order(Entries.begin(), Entries.end());
    // Lowest initiative comes first, then lowest dexterity, and full ties keep their order in
    // Entries. Initiative and dexterity of 12/10, 5/18 and 12/8 end up as 5/18, 12/8, 12/10.
    std::stable_sort(order.begin(), order.end(), [](const Thing* a, const Thing* b) {
        if (a->InitiativeTotal != b->InitiativeTotal) return a->InitiativeTotal < b->InitiativeTotal;
        return a->Dexterity < b->Dexterity;
    });
    RebuiltOrder = order;
    for (Thing* creature : order)
        if (auto* portrait = dynamic_cast<TBasePanel*>(creature->ListEntry)) AddChild(portrait);
}

void TTestPortraitList::ClearChildren() {
    TBasePanel::ClearChildren();
    Entries.ClearList();
}

// ============================================================================
// Fixture
// ============================================================================

void DispatcherTest::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "dispatcher_XXXXXX").string();
    // mkdtemp writes the final name into the buffer, so root is set only after it has succeeded.
    // TearDown runs even when an assertion stops SetUp, and relies on root and started to know how
    // far it got.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    program = root / "program";
    fs::create_directories(program / "Models");
    fs::create_directories(root / "data");
    // Both folders must be redirected before the units start, since PerUserFolder is read right
    // after that.
    platform::SetProgramFolderForTests(program);
    if (const char* xdg = std::getenv("XDG_DATA_HOME")) savedXdg = xdg;
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);

    InitClientUnits();
    started = true;
    user = PerUserFolder;
    ASSERT_FALSE(user.empty());
    GameMode = kPlayerRole;
    // The first map, made as the main window makes it; from then on things
    // get network ids only from messages, as once the network runs.
    shown = Root->NewWorld(256, 256);
    Root->NumberThings = 0;
    map = shown;
    context.World = map;
    context.LoadContext = &loadContext;
    loadContext.SkipBaseBlocks = 1;

    link.AttachStreamSocket(pair.TakeLinkEnd());
    savedGateway = ActionGateway;
    ActionGateway = &gateway;
    log = std::make_unique<TCapturedLog>();
}

void DispatcherTest::TearDown() {
    log.reset();
    // An open transfer is ended while its folder still exists and before the units are shut down.
    dispatcher.DiscardTransfer(context);
    if (started) {
        // The gateway is a member of the test and dies with it, so the global pointer must not
        // keep pointing to it.
        ActionGateway = savedGateway;
        FinalizeClientUnits();
    }
    platform::SetProgramFolderForTests({});
    if (savedXdg.empty())
        unsetenv("XDG_DATA_HOME");
    else
        setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    std::error_code ec;
    // The working folder is moved out of the test's folder before that is deleted.
    fs::current_path(fs::temp_directory_path(), ec);
    if (!root.empty()) fs::remove_all(root, ec);
}

void DispatcherTest::Dispatch(const Bytes& message) { dispatcher.DispatchNetMessage(context, &link, message); }

// The raw bytes pile up in received_ and are split anew at each call, so the result covers the
// whole test and not just what is new.
std::vector<Bytes> DispatcherTest::Sent() {
    link.FlushTCP();
    const Bytes more = DrainSocket(pair.peer);
    received_.insert(received_.end(), more.begin(), more.end());
    return SplitMessages(received_);
}

std::vector<std::uint32_t> DispatcherTest::SentTypes() {
    std::vector<std::uint32_t> types;
    for (const Bytes& m : Sent()) types.push_back(NetMessageType(m));
    return types;
}

Thing* DispatcherTest::AddThing(const std::string& className, std::int32_t id, vn3d::TVector3 position) {
    // An unregistered class name gives null, which is passed on to the test. The id and place are
    // set before the thing joins the map.
    Thing* thing = Root->CreateByName(className);
    if (!thing) return nullptr;
    thing->NetworkId = id;
    thing->SetX(position.x);
    thing->SetY(position.y);
    thing->SetZ(position.z);
    map->AddThing(thing);
    return thing;
}

TTestPortraitList& DispatcherTest::Portraits() {
    // A list of another type, or none, is replaced by the test's own; later calls return that same
    // one.
    if (auto* list = dynamic_cast<TTestPortraitList*>(map->PortraitList)) return *list;
    auto* list = NewThing<TTestPortraitList>();
    map->AddThing(list);
    map->PortraitList = list;
    return *list;
}

TTestRollWindow& DispatcherTest::RollWindow() {
    if (auto* window = dynamic_cast<TTestRollWindow*>(map->AttackPanel)) return *window;
    auto* window = NewThing<TTestRollWindow>();
    map->AddThing(window);
    map->AttackPanel = window;
    return *window;
}

bool LoggedRefusal(const TCapturedLog& log, std::int32_t type) {
    return log.Has("Sock", "Exception in Command: " + std::to_string(type));
}

}  // namespace zarvo::testing
