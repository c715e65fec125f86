#pragma once
// Builds the geometry of model elements from simple solids, with normals and
// texture coordinates of their own per vertex (so hard edges and texture
// seams stay), then turns it into an element of a model.
//
// Coordinates are the engine's: y is up, a model stands on y = 0 and faces
// +z. One world unit is ten terrain cells.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/model_records.h"

namespace zarvo::assets {

using vn3d::TVector3;

struct TMeshBuilder {
    std::vector<vn3d::TVertexRecord> Vertices;
    std::vector<vn3d::TFaceRecord> Faces;

    // Index of the new vertex. The normal is normalised.
    std::int32_t AddVertex(const TVector3& position, const TVector3& normal, float u, float v);
    void AddTriangle(std::int32_t a, std::int32_t b, std::int32_t c);
    // Two triangles a-b-c and a-c-d (counter-clockwise seen from the front).
    void AddQuad(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);

    // A flat quad with one normal; corners counter-clockwise seen from the
    // front, texture coordinates (0,0) (1,0) (1,1) (0,1) scaled by uv.
    void Quad(const TVector3& a, const TVector3& b, const TVector3& c, const TVector3& d, float uvScale = 1.0f);
    // An axis-aligned box with flat faces.
    void Box(const TVector3& min, const TVector3& max, float uvScale = 1.0f);
    // A body of revolution about the vertical axis through base: the profile
    // gives (radius, height) pairs from bottom to top; radius 0 closes the
    // end. Smooth normals around, u around the axis, v along the profile.
    void Lathe(const TVector3& base, const std::vector<std::pair<float, float>>& profile, int segments);
    // A frustum or cylinder standing on base, with flat caps where closed.
    void Cylinder(const TVector3& base, float bottomRadius, float topRadius, float height, int segments,
                  bool capBottom = true, bool capTop = true);
    // An ellipsoid about centre with smooth normals.
    void Ellipsoid(const TVector3& centre, const TVector3& radii, int slices, int stacks);

    // Moves, turns (degrees, about x, then y, then z) and scales the
    // vertices from index first onwards: v' = R(S v) + offset.
    void Transform(std::size_t first, const TVector3& offset, const TVector3& rotationDegrees,
                   const TVector3& scale = {1, 1, 1});

    // A new mesh element of the model with this geometry (both vertex
    // buffers, base positions = positions), named, with the texture (nullptr
    // for none). The builder is left as it was.
    vn3d::TElementRecord* Build(vn3d::TModelRecord* model, const std::u16string& name,
                                vn3d::TBaseTextureClass* texture) const;
};

}  // namespace zarvo::assets
