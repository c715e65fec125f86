#pragma once
// The geometry services that go with drawing and need no OpenGL: flipping
// and smoothing vertex normals, and making the editor's auxiliary elements
// (bones, dummies, joints). They live in the core library so that importers
// (3DS) can smooth normals without a GL context.
//
// Every operation writes both vertex buffers, so the next ApplyModifiers
// keeps the result.

#include <array>
#include <cstdint>

#include "engine/model_records.h"
#include "engine/modifiers.h"

namespace vn3d {

// Positions in the current texture table of the textures the editor loads
// at start-up for its overlays: the wire overlay, dummies and bones.
inline constexpr int kWireTexturePosition = 2;
inline constexpr int kDummyTexturePosition = 3;
inline constexpr int kBoneTexturePosition = 6;

// Half the side of the cube of a new dummy.
inline constexpr float kDummyHalfSide = 0.1f;

// The eight corners of a dummy's cube, in the order its vertices 0..7 take:
// (-,-,+), (+,-,+), (+,+,+), (-,+,+), (-,-,-), (+,-,-), (+,+,-), (-,+,-).
std::array<TVector3, 8> DummyCorners();

// Mesh elements only: every normal of the front buffer negated, the result
// written to the normals of both buffers.
void FlipNormals(TElementRecord* element);

// Mesh elements only: every vertex used by a face without a -1 index gets
// the normalised mean of the normals of those faces (a face's normal is
// Normalize(CrossProduct(c - a, b - a)) of its base positions), in both
// buffers. Vertices no such face uses keep their normals; face indices at
// or above the vertex count are ignored.
void SmoothNormals(TElementRecord* element);

// A bone at (x, y, 0) linked below parent. With no parent, a root bone is
// made first and becomes the parent. Bones are named from "Bone" (made
// unique) and take the texture at position 6 of the current table.
TElementRecord* InsertBone(TModelRecord* model, TElementRecord* parent, float x, float y);
// A dummy cube at (x, y, 0), named from "Dummy", with the texture at
// position 3 of the current table.
TElementRecord* InsertDummy(TModelRecord* model, float x, float y);
// A dummy named from "Joint".
TElementRecord* InsertJoint(TModelRecord* model, float x, float y);

// How far from the model's origin its drawn geometry can reach, whatever
// the turns of its elements: over every element, the lengths of the
// element's place and of its ancestors' places added up, plus the farthest
// vertex of its front buffer from its own origin. Cached in the model until
// its GeometryStamp changes. 0 for a nil model.
float ModelReach(TModelRecord* model);

}  // namespace vn3d
