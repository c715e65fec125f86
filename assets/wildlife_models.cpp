// The pond fish and the butterfly. Both face -z, the way a thing of heading
// 0 moves.
//
// The fish is a koi about a third of a cell long: body and fins, and a tail
// ("Tail", hinged where it meets the body) that swings in the walking
// animation, which a thing plays while it moves. The butterfly is a body
// with two wings ("WingLeft", "WingRight") hinged along it, which beat in
// the flapping animation the butterfly plays for ever.
#include <QColor>
#include <QImage>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "assets/data_set.h"
#include "assets/mesh_builder.h"
#include "assets/model_parts.h"
#include "assets/model_textures.h"
#include "assets/procedural.h"
#include "assets/scenery_parts.h"
#include "client/world/thing.h"
#include "client/world/wildlife.h"
#include "engine/model_records.h"

namespace zarvo::assets {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// ============================================================================
// Fish
// ============================================================================

void WriteFish(TDataSetWriter& out) {
    vn3d::TModelPtr model{vn3d::NewModel()};
    // u runs round the body from the belly (0 and 1) over the back (0.5);
    // v from the snout to the tail.
    vn3d::TBaseTextureClass* skin = SharedTexture("KoiSkin", [] {
        return PaintPicture(64, [](float u, float v) {
            const float back = 1.0f - std::fabs(u - 0.5f) * 2.0f;
            QColor c = Mix(QColor(250, 236, 220), QColor(236, 96, 20), std::min(1.0f, back * 1.6f));
            const float patch = FractalNoiseXY(u * 4.0f, v * 3.0f, 3, 301, 4, 3);
            if (patch > 0.54f) c = Mix(c, QColor(250, 246, 240), 0.85f);
            const float scales = 0.5f + 0.5f * std::sin(u * 48.0f * kPi) * std::sin(v * 24.0f * kPi);
            return Shade(c, 0.9f + 0.12f * scales);
        });
    });
    vn3d::TBaseTextureClass* fin = SharedTexture("KoiFin", [] {
        return PaintPicture(32, [](float u, float v) {
            const float ray = 0.5f + 0.5f * std::sin(u * 20.0f * kPi);
            return Shade(Mix(QColor(240, 120, 40), QColor(250, 220, 190), v), 0.85f + 0.15f * ray);
        });
    });
    vn3d::TBaseTextureClass* eye = SharedTexture("KoiEye", [] {
        return PaintPicture(16, [](float, float v) { return v > 0.6f ? QColor(40, 36, 30) : QColor(10, 10, 10); });
    });

    const float height = 0.009f;
    TMeshBuilder body;
    // The body as a lathe along its length, narrower side to side.
    body.Lathe({0, 0, 0},
               {{0.0f, 0.0f}, {0.0035f, 0.002f}, {0.0062f, 0.008f}, {0.0068f, 0.015f}, {0.0055f, 0.025f},
                {0.0028f, 0.033f}, {0.0016f, 0.036f}},
               16);
    body.Transform(0, {0, height, -0.019f}, {90, 0, 0}, {0.72f, 1, 1});
    body.Build(model.get(), u"Body", skin);

    TMeshBuilder fins;
    // Along the back, and one each side behind the head.
    fins.Polygon({{0, height + 0.005f, -0.006f}, {0, height + 0.0095f, 0.0f}, {0, height + 0.005f, 0.009f}},
                 {{0, 0}, {0.5f, 1}, {1, 0}});
    for (float side : {-1.0f, 1.0f})
        fins.Polygon({{side * 0.0038f, height - 0.003f, -0.01f}, {side * 0.0085f, height - 0.0065f, -0.0045f},
                      {side * 0.0038f, height - 0.004f, -0.005f}},
                     {{0, 0}, {1, 0.5f}, {0, 1}});
    fins.AddBackFaces(0);
    fins.Build(model.get(), u"Fins", fin);

    TMeshBuilder eyes;
    for (float side : {-1.0f, 1.0f}) eyes.Ellipsoid({side * 0.0035f, height + 0.0015f, -0.0135f}, {0.0012f, 0.0012f, 0.0012f}, 6, 4);
    eyes.Build(model.get(), u"Eyes", eye);

    // The tail, forked, hinged at the body's end; its shape in its own
    // frame, running back along +z.
    TMeshBuilder tailShape;
    tailShape.Polygon({{0, 0, 0}, {0, 0.0075f, 0.012f}, {0, 0.0025f, 0.0085f}, {0, 0.0f, 0.0095f},
                       {0, -0.0025f, 0.0085f}, {0, -0.0075f, 0.012f}},
                      {{0, 0.5f}, {1, 1}, {0.7f, 0.66f}, {0.8f, 0.5f}, {0.7f, 0.33f}, {1, 0}});
    tailShape.AddBackFaces(0);
    vn3d::TElementRecord* tail = tailShape.Build(model.get(), u"Tail", fin);
    tail->Position = {0, height, 0.015f};

    // Swimming: the tail beats from side to side.
    AddTurnAnimation(model.get(), kWalkAnimationName,
                     {{0, tail, {0, 0, 0}}, {2, tail, {0, 30, 0}}, {6, tail, {0, -30, 0}}, {8, tail, {0, 0, 0}}});
    WriteModel(out, "Models\\" + std::string(kPondFishModelFile), model.get());
}

// ============================================================================
// Butterfly
// ============================================================================

// The outline of a right wing, fore and hind wing, from its hinge (x out
// from the body, z back along it).
std::vector<std::pair<float, float>> WingOutline() {
    return {{0.0f, -0.004f},  {0.006f, -0.011f}, {0.013f, -0.013f}, {0.018f, -0.011f}, {0.018f, -0.006f},
            {0.012f, -0.001f}, {0.014f, 0.004f},  {0.012f, 0.009f},  {0.006f, 0.012f},  {0.0f, 0.006f}};
}

void WriteButterfly(TDataSetWriter& out) {
    vn3d::TModelPtr model{vn3d::NewModel()};
    // Orange between black veins, a black border with white dots; u out
    // from the hinge, v from the front edge back.
    vn3d::TBaseTextureClass* wingTexture = SharedTexture("ButterflyWing", [] {
        return PaintPicture(64, [](float u, float v) {
            const float z = -0.013f + v * 0.026f;
            const float x = u * 0.018f;
            const float r = std::hypot(x, z);
            // The wing's own edge, at its outline's distance from the hinge.
            const float a = std::atan2(z, x);
            const float vein = std::fabs(std::sin(a * 9.0f));
            QColor c = Mix(QColor(200, 80, 10), QColor(250, 150, 30), r / 0.018f);
            if (vein < 0.12f) c = QColor(20, 16, 14);
            const float edge = 0.017f - 0.004f * std::fabs(std::sin(a * 2.0f));
            if (r > edge - 0.0025f) {
                c = QColor(20, 16, 14);
                const TCellSample dot = CellNoise(u * 20.0f, v * 20.0f, 311, 20);
                if (dot.Nearest < 0.25f) c = QColor(245, 240, 230);
            }
            return c;
        });
    });
    vn3d::TBaseTextureClass* dark = SharedTexture("ButterflyBody", [] {
        return PaintPicture(16, [](float u, float v) {
            return Mix(QColor(20, 18, 16), QColor(70, 60, 50), 0.5f + 0.5f * std::sin((u + v) * 8.0f * kPi));
        });
    });

    const float height = 0.0035f;
    TMeshBuilder body;
    body.Ellipsoid({0, height, 0.001f}, {0.0017f, 0.0017f, 0.0085f}, 8, 6);
    body.Ellipsoid({0, height + 0.0004f, -0.0085f}, {0.0018f, 0.0018f, 0.0018f}, 8, 5);
    for (float side : {-1.0f, 1.0f}) {
        body.Tube({{side * 0.0006f, height + 0.001f, -0.0095f}, {side * 0.003f, height + 0.005f, -0.016f}},
                  {0.00025f, 0.0002f}, 4);
        body.Ellipsoid({side * 0.003f, height + 0.005f, -0.016f}, {0.0006f, 0.0006f, 0.0006f}, 5, 3);
    }
    body.Build(model.get(), u"Body", dark);

    vn3d::TElementRecord* wings[2] = {nullptr, nullptr};
    for (int w = 0; w < 2; ++w) {
        const float side = w == 0 ? -1.0f : 1.0f;
        std::vector<TVector3> corners;
        std::vector<std::pair<float, float>> uv;
        for (const auto& [x, z] : WingOutline()) {
            corners.push_back({side * x, 0, z});
            uv.emplace_back(x / 0.018f, (z + 0.013f) / 0.026f);
        }
        // Counter-clockwise seen from above on both sides.
        if (side > 0) {
            std::reverse(corners.begin(), corners.end());
            std::reverse(uv.begin(), uv.end());
        }
        TMeshBuilder wing;
        wing.Polygon(corners, uv);
        wing.AddBackFaces(0);
        wings[w] = wing.Build(model.get(), w == 0 ? u"WingLeft" : u"WingRight", wingTexture);
        wings[w]->Position = {side * 0.0012f, height + 0.0005f, 0};
    }
    // Wings up, down, up: a beat every four frames.
    vn3d::TElementRecord* left = wings[0];
    vn3d::TElementRecord* right = wings[1];
    AddTurnAnimation(model.get(), kButterflyFlapAnimation,
                     {{0, left, {0, 0, -45}}, {0, right, {0, 0, 45}}, {2, left, {0, 0, 25}}, {2, right, {0, 0, -25}},
                      {4, left, {0, 0, -45}}, {4, right, {0, 0, 45}}});
    // At rest the wings stand half open.
    left->Rotation = {0, 0, -45};
    right->Rotation = {0, 0, 45};
    WriteModel(out, "Models\\" + std::string(kButterflyModelFile), model.get());
}

}  // namespace

void WriteWildlifeModels(TDataSetWriter& out) {
    WriteFish(out);
    WriteButterfly(out);
}

}  // namespace zarvo::assets
