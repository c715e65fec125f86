#pragma once
// Builds the geometry of model elements from simple solids, with normals and
// texture coordinates of their own per vertex (so hard edges and texture
// seams stay), then turns it into an element of a model.
//
// Coordinates are the engine's: y is up and a model stands on y = 0. A
// thing moving toward smaller z has heading 0 and is drawn unturned, so a
// model's front faces -z. One world unit is ten terrain cells.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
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

    // A flat convex polygon, corners counter-clockwise seen from the front,
    // as a fan from the first corner with one normal; uv gives each corner's
    // texture coordinates (empty: u, v from the corners' x and y).
    void Polygon(const std::vector<TVector3>& corners, const std::vector<std::pair<float, float>>& uv = {});
    // A tube along a path: a ring of the given radius around every point,
    // square to the path, smooth normals around; u around, v along the path
    // (0 to 1). A radius of 0 closes the tube there. Ends stay open.
    void Tube(const std::vector<TVector3>& path, const std::vector<float>& radii, int segments);
    // A back for every face from index firstFace onwards: the same corners
    // in reverse order on copies of the vertices with negated normals, set
    // back by offset along them, so a thin sheet is lit right on both sides
    // and the two never fight over depth (elements are drawn without face
    // culling).
    void AddBackFaces(std::size_t firstFace, float offset = 0.0002f);
    // Moves every vertex from index first onwards along its normal by the
    // amount that the function gives for its position. Vertices at one
    // position move together, so seams stay closed.
    void Displace(std::size_t first, const std::function<float(const TVector3&)>& amount);
    // New normals for the vertices from index first onwards, from the faces
    // from index firstFace onwards: the sum of the faces' area-weighted
    // normals over every vertex at the same position, so the surface is
    // smooth across seams.
    void SmoothNormals(std::size_t first, std::size_t firstFace);
    // Texture coordinates of the vertices from index first onwards from
    // their positions: (u, v) := uv(position).
    void MapTexture(std::size_t first, const std::function<std::pair<float, float>(const TVector3&)>& uv);
    // Appends another builder's vertices and faces.
    void Append(const TMeshBuilder& other);
    // The lowest and highest corner of the vertices (zero when empty).
    std::pair<TVector3, TVector3> Bounds() const;

    // A new mesh element of the model with this geometry (both vertex
    // buffers, base positions = positions), named, with the texture (nullptr
    // for none). The builder is left as it was.
    vn3d::TElementRecord* Build(vn3d::TModelRecord* model, const std::u16string& name,
                                vn3d::TBaseTextureClass* texture) const;
};

}  // namespace zarvo::assets
