#pragma once
// Ground shaping: digging and raising cells, relaxation requests and the
// terrain thread that relaxes regions.
//
// An edit only changes GroundLevel (and the edited cell's corners): digging
// lowers a cell by one step of 0.1 and the neighbours follow so that no step
// between 4-neighbours exceeds 0.1; raising mirrors it. The smooth surface
// comes afterwards, region by region: a region asks for two steps, the first
// flattens every cell to its level (plus its lift), the second shares corner
// heights between neighbours, recomputes normals and floors and grows the
// rings of craters. The steps run on the one terrain thread of the process,
// woken through the root's TerrainWakeEvent.
//
// The operations themselves are TTerrain::Dig, Raise, RequestRelax,
// RelaxAll, RelaxAllNow (the same steps on the caller's thread) and
// TTerrainRegion::RelaxStep (ground_shaping.cpp).

namespace zarvo {

// Round(v * 10) * 0.1 with ties to even, as a 32-bit float.
float RoundToTenth(float v);

// The terrain thread. Each wake-up of the root's TerrainWakeEvent resets
// TerrainIdleEvent, runs two passes over every region with relaxation
// pending (grid by grid, map by map, under the world lock), then sets
// TerrainIdleEvent. It ends when ExitEvent is set or the thread is stopped.
// Starts it unless it is running; false when it cannot (no root yet).
bool StartTerrainThread();
// Asks the thread to end and waits for it. Call before the root goes, and
// without the world lock held (the thread may be waiting for it).
void StopTerrainThread();
bool TerrainThreadRunning();
// Waits up to timeoutMs for the thread to end on its own (after the exit
// event) and releases it; false while it still runs.
bool JoinTerrainThread(int timeoutMs);

}  // namespace zarvo
