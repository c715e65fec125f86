#include "client/client_init.h"

#include "client/field/action_lists.h"
#include "client/field/attack_roll_window.h"
#include "client/field/compass.h"
#include "client/field/context_menus.h"
#include "client/field/field.h"
#include "client/field/field_window_proc.h"
#include "client/field/inventory_window.h"
#include "client/field/message_panels.h"
#include "client/field/portrait_list.h"
#include "client/field/sheet_plugin.h"
#include "client/net/action_gateway_net.h"
#include "client/net/dispatcher.h"
#include "client/net/lobby_window.h"
#include "client/net/network_thread.h"
#include "client/world/debug_log.h"
#include "client/world/game_data_catalogue.h"
#include "client/world/interactive_items.h"
#include "client/world/living_creatures.h"
#include "client/world/navigation_mesh.h"
#include "client/world/notifications.h"
#include "client/world/path_resolver.h"
#include "client/world/root.h"
#include "client/world/scene_objects.h"
#include "client/world/scenery.h"
#include "client/world/startup_services.h"
#include "client/world/terrain.h"
#include "client/world/weather.h"
#include "client/world/wildlife.h"
#include "client/world/world_lighting.h"
#include "engine/engine_init.h"
#include "platform/exit_guard.h"

namespace zarvo {

namespace {

// The process ends through exit() while the client runs. The process-wide
// exit event ends the network thread, the path resolver, the terrain thread,
// the game-data loader and the debug-log writer; each play field's own exit
// event ends its four threads. Only events are set: the thread in exit() may
// hold the world lock, and its display may be gone.
void TellClientThreadsToStop() {
    if (ExitEvent) ExitEvent->Set();
    for (int i = 0; TField* field = FieldList.Get(i); ++i) field->StopForExit();
}

// Once the threads had their time: the debug log's last lines (the field's
// threads end after the log's writer may have written its last).
void FinishClientExit() { WriteLastDebugLines(); }

}  // namespace

void GuardClientExit() { platform::ArmExitGuard(TellClientThreadsToStop, kClientExitWaitMs, FinishClientExit); }

void InitClientUnits() {
    // Before the first thread starts.
    GuardClientExit();
    InitStartupServices();
    vn3d::engine::Init();
    InitWorldCore();
    // Units that chain the map-created hook, in the order of
    // kWorldCreatedHookOrder; each adds its init call on its own line.
    InitWorldHelperObjects();  // uWorldHelperObjects
    InitSceneObjects();  // uSceneObjects
    InitBasicObjects();  // uBasicObjects
    InitTerrainUnit();  // uTerrain
    InitControlPanels();  // uControlPanels
    InitContextMenus();  // uContextMenus
    InitSceneryUnit();  // uTerrainObjects
    InitAttackRollWindow();  // uAttackRollWindowv2
    InitMainList();  // uMainList
    InitMessageWindows();  // uMessageWindow
    InitCompassPanel();  // uCompassPanel
    InitWeatherEffects();  // uWeatherEffects
    InitWorldLighting();  // uWorldLighting
    InitInventoryWindows();  // uTallyleafControls
    // Units that only register classes or install procedures.
    InitLivingCreatures();
    InitGameDataCatalogue();
    InitWildlifeUnit();
    InitLightSources();
    InitNavigationMeshUnit();
    InitPathResolverUnit();
    // The character-sheet plug-in library, loaded from beside the program.
    InitSheetPlugin();
    InitFieldInput();
    // Networking: the action gateway, the game network gateway, the list of
    // found games.
    InitActionGateway();
    InitNetworkThread();
    InitNetDispatcher();
    InitLobbyWindows();
    // Once more, ahead of the units' own static objects made just now.
    GuardClientExit();
}

void FinalizeClientUnits() {
    // Networking and the units that release something of their own, in the
    // reverse order of their start-up.
    FinalizeLobbyWindows();
    FinalizeNetworkThread();
    // Once the network thread has ended: no message can come any more.
    FinalizeNetDispatcher();
    // The path resolver's thread stops before the gateway it sends through.
    FinalizePathResolverUnit();
    // The game-data loader stops before the gateway and the root it fills.
    FinalizeGameDataCatalogue();
    FinalizeActionGateway();
    FinalizeNavigationMeshUnit();
    FinalizeTerrainUnit();
    FinalizeBasicObjects();
    // The sheet plug-in's library is freed once nothing can call it.
    FinalizeSheetPlugin();
    FinalizeWorldCore();
    vn3d::engine::Done();
    FinalizeStartupServices();
    // Every thread of the client has ended.
    platform::DisarmExitGuard();
}

}  // namespace zarvo
