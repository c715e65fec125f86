// The dispatcher's received terrain: the four terrain messages go to the
// terrain unit's readers, which check every size, grid and coordinate
// before a cell changes.
#include "client/net/dispatcher_steps.h"
#include "client/net/message_types.h"
#include "client/world/terrain_bases.h"
#include "client/world/terrain_transfer.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"

namespace zarvo {

TStepResult ApplyReceivedTerrain(TStep& step) {
    TBaseTerrain* terrain = nullptr;
    {
        TWorldLockGuard lock(WorldLock());
        terrain = step.World ? step.World->Terrain.get() : nullptr;
    }
    if (!terrain) return TStepResult::Applied;
    TTerrainMessageResult result = TTerrainMessageResult::Applied;
    switch (step.Type) {
        case msgTerrainRow: result = ApplyTerrainRow(*terrain, step.Message); break;
        case msgTerrainBlock: result = ApplyTerrainBlock(*terrain, step.Message); break;
        case msgTerrainCell: result = ApplyTerrainCell(*terrain, step.Message); break;
        case msgMapProperties: result = ApplyMapProperties(*terrain, step.Message); break;
        default: break;
    }
    // A grid index beyond the terrain's grids, a size or origin no grid can
    // have, or a message too short: nothing changed.
    return result == TTerrainMessageResult::Applied ? TStepResult::Applied : TStepResult::Refused;
}

}  // namespace zarvo
