#pragma once
// Shapes that the scenery and wildlife models are made of (blades, leaves,
// lumpy blobs, stems) and the writers of the scenery families, which
// WriteSceneryModels calls in turn.

#include <cstdint>
#include <string>

#include "assets/mesh_builder.h"

namespace zarvo::assets {

class TDataSetWriter;

// A blade of grass or reed, or a strap leaf: rising from base to height,
// leaning over by lean towards the compass angle (radians, 0 = +x) and
// narrowing from width to a point; both sides, u across and v up.
void AddBlade(TMeshBuilder& b, const TVector3& base, float height, float width, float lean, float angle,
              int segments = 4);

// A flat leaf about its stem end: an outline of `lobes` rounded lobes (1 for
// a plain oval leaf, 3 or 5 for ivy), length along its own x, turned by
// yaw (about y) and pitch (tilt up, degrees); both sides, u and v across
// the leaf's box.
void AddLeaf(TMeshBuilder& b, const TVector3& stem, float length, float width, int lobes, float yawDegrees,
             float pitchDegrees);

// A lumpy blob: an ellipsoid whose surface is pushed in and out by noise of
// the given depth, smooth across its seams; texture repeats `repeat` times
// around it.
void AddBlob(TMeshBuilder& b, const TVector3& centre, const TVector3& radii, float roughness, std::uint32_t seed,
             float repeat = 2.0f);

// A repeatable value in [0, 1) for a plant's part i.
float Scatter(std::uint32_t seed, std::int32_t i, std::int32_t channel = 0);

// The families of scenery models.
void WriteTreeModels(TDataSetWriter& out);
void WritePlantModels(TDataSetWriter& out);
void WriteWildlifeModels(TDataSetWriter& out);

}  // namespace zarvo::assets
