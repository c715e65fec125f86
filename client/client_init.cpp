#include "client/client_init.h"

#include "client/world/root.h"
#include "client/world/startup_services.h"
#include "engine/engine_init.h"

namespace zarvo {

void InitClientUnits() {
    InitStartupServices();
    vn3d::engine::Init();
    InitWorldCore();
    // Units that chain the map-created hook, in the order of
    // kWorldCreatedHookOrder; each adds its init call on its own line.
    // uWorldHelperObjects
    // uSceneObjects
    // uBasicObjects
    // uTerrain
    // uControlPanels
    // uContextMenus
    // uTerrainObjects
    // uAttackRollWindowv2
    // uMainList
    // uMessageWindow
    // uCompassPanel
    // uWeatherEffects
    // uWorldLighting
    // uTallyleafControls
    // Units that only register classes or install procedures.
    // Networking: the action gateway, the game network gateway, the list of
    // found games.
}

void FinalizeClientUnits() {
    // Networking and the units that release something of their own, in the
    // reverse order of their start-up.
    FinalizeWorldCore();
    vn3d::engine::Done();
    FinalizeStartupServices();
}

}  // namespace zarvo
