#include "assets/scenery_parts.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "assets/procedural.h"

namespace zarvo::assets {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

}  // namespace

float Scatter(std::uint32_t seed, std::int32_t i, std::int32_t channel) { return HashNoise(i, channel, seed); }

void AddBlade(TMeshBuilder& b, const TVector3& base, float height, float width, float lean, float angle,
              int segments) {
    const std::size_t firstFace = b.Faces.size();
    const float dx = std::cos(angle), dz = std::sin(angle);
    // Across the blade, square to the way it leans.
    const TVector3 side{-dz, 0, dx};
    std::int32_t previousLeft = -1, previousRight = -1;
    for (int i = 0; i <= segments; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(segments);
        // Leaning more towards the tip, and dropping a little as it leans.
        const float out = lean * t * t;
        const TVector3 centre{base.x + dx * out, base.y + height * t - 0.3f * out * t, base.z + dz * out};
        const float half = 0.5f * width * (1.0f - t * t);
        // The face looks out the way the blade leans and up along its curve.
        const TVector3 normal{dx * height - 0.0f, 2.0f * lean * t, dz * height};
        const std::int32_t left =
            b.AddVertex({centre.x - side.x * half, centre.y, centre.z - side.z * half}, normal, 0.0f, t);
        const std::int32_t right =
            b.AddVertex({centre.x + side.x * half, centre.y, centre.z + side.z * half}, normal, 1.0f, t);
        if (i > 0) b.AddQuad(previousLeft, previousRight, right, left);
        previousLeft = left;
        previousRight = right;
    }
    b.AddBackFaces(firstFace);
}

void AddLeaf(TMeshBuilder& b, const TVector3& stem, float length, float width, int lobes, float yawDegrees,
             float pitchDegrees) {
    const std::size_t first = b.Vertices.size();
    const std::size_t firstFace = b.Faces.size();
    // The outline in the leaf's own plane (x along, z across), walked
    // counter-clockwise seen from above, fanned from the middle.
    std::vector<TVector3> outline;
    std::vector<std::pair<float, float>> uv;
    outline.push_back({length * 0.45f, 0, 0});
    uv.emplace_back(0.45f, 0.5f);
    const int steps = 20;
    for (int i = 0; i <= steps; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(steps);
        // An oval about the middle, lobed when asked; the stem end pinched.
        float r = 1.0f;
        if (lobes > 1) r = 0.72f + 0.28f * std::fabs(std::cos(0.5f * static_cast<float>(lobes) * (a - kPi)));
        const float pinch = 0.55f + 0.45f * std::fabs(std::sin(0.5f * a));
        const float x = 0.45f + 0.5f * std::cos(a) * r * (std::cos(a) < 0 ? pinch * 0.9f : 1.0f);
        const float z = -0.5f * std::sin(a) * r * pinch;
        outline.push_back({length * x, 0, width * z});
        uv.emplace_back(x, 0.5f + z);
    }
    b.Polygon(outline, uv);
    // Tip raised about the leaf's own cross axis first, then turned.
    b.Transform(first, {0, 0, 0}, {0, 0, pitchDegrees});
    b.Transform(first, stem, {0, yawDegrees, 0});
    b.AddBackFaces(firstFace);
}

void AddBlob(TMeshBuilder& b, const TVector3& centre, const TVector3& radii, float roughness, std::uint32_t seed,
             float repeat) {
    const std::size_t first = b.Vertices.size();
    const std::size_t firstFace = b.Faces.size();
    b.Ellipsoid(centre, radii, 16, 10);
    const float scale = 1.0f / std::max(0.001f, std::max(radii.x, std::max(radii.y, radii.z)));
    b.Displace(first, [&](const TVector3& p) {
        const float n = FractalNoise((p.x - centre.x) * scale * 2.0f + 7.0f, (p.z - centre.z) * scale * 2.0f +
                                         (p.y - centre.y) * scale * 1.3f + 3.0f, 3, seed);
        return (n - 0.5f) * 2.0f * roughness;
    });
    b.SmoothNormals(first, firstFace);
    // Leaves about as large all over, whatever the blob's size.
    const float around = repeat * 2.0f;
    for (std::size_t i = first; i < b.Vertices.size(); ++i) {
        b.Vertices[i].TexCoord.x *= around;
        b.Vertices[i].TexCoord.y *= around * 0.6f;
    }
}

}  // namespace zarvo::assets
