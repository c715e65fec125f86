// Scenery models: the trees, the shrub and the boulder here; grass, reeds,
// lilies, ivy and lilac in plant_models.cpp; the fish and the butterfly in
// wildlife_models.cpp. File names come from the scenery classes' tables:
// "<base name><variant, two digits>.cgm" in lower case, as the shared-model
// look-up builds them.
//
// Trees stand three to six cells tall: tree01 a broad oak, tree02 a
// slender birch, tree03 a fir. Each is a trunk ("Trunk"), branches where
// they show ("Branches") and foliage ("Leaves").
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
#include "client/world/scenery.h"
#include "engine/model_records.h"
#include "platform/text.h"

namespace zarvo::assets {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

std::string SceneryFile(const TSceneryModels& models, std::int32_t variant) {
    return "Models\\" + SharedModelFileName(platform::LowerAscii(models.BaseName), variant);
}

// ============================================================================
// Trees
// ============================================================================

// A broad oak: a stout trunk that forks into five boughs under a wide, lumpy
// crown.
void WriteOak(TDataSetWriter& out) {
    vn3d::TModelPtr model{vn3d::NewModel()};
    vn3d::TBaseTextureClass* bark =
        SharedTexture("OakBark", [] { return BarkPicture(QColor(46, 34, 24), QColor(104, 86, 64), 101); });
    vn3d::TBaseTextureClass* leaves =
        SharedTexture("OakLeaves", [] { return FoliagePicture(QColor(26, 56, 16), QColor(96, 138, 44), 102); });

    TMeshBuilder trunk;
    trunk.Tube({{0, -0.004f, 0}, {0.004f, 0.07f, 0.002f}, {-0.003f, 0.15f, 0}, {0.002f, 0.21f, -0.002f}},
               {0.03f, 0.017f, 0.014f, 0.011f}, 12);
    trunk.Build(model.get(), u"Trunk", bark);

    TMeshBuilder boughs;
    for (int i = 0; i < 5; ++i) {
        const float a = 2.0f * kPi * (static_cast<float>(i) + 0.3f * Scatter(103, i)) / 5.0f;
        const float y = 0.17f + 0.03f * Scatter(103, i, 1);
        const float reach = 0.06f + 0.025f * Scatter(103, i, 2);
        boughs.Tube({{0, y, 0},
                     {std::cos(a) * reach * 0.5f, y + 0.04f, std::sin(a) * reach * 0.5f},
                     {std::cos(a) * reach, y + 0.1f, std::sin(a) * reach}},
                    {0.009f, 0.006f, 0.003f}, 8);
    }
    boughs.Build(model.get(), u"Branches", bark);

    TMeshBuilder crown;
    AddBlob(crown, {0.0f, 0.31f, 0.0f}, {0.115f, 0.08f, 0.11f}, 0.014f, 104, 3.0f);
    for (int i = 0; i < 6; ++i) {
        const float a = 2.0f * kPi * (static_cast<float>(i) + 0.5f) / 6.0f;
        const float r = 0.08f + 0.02f * Scatter(105, i);
        const float size = 0.06f + 0.02f * Scatter(105, i, 1);
        AddBlob(crown, {std::cos(a) * r, 0.28f + 0.05f * Scatter(105, i, 2), std::sin(a) * r}, {size, size * 0.8f, size},
                0.01f, 106 + static_cast<std::uint32_t>(i), 2.0f);
    }
    AddBlob(crown, {0.01f, 0.37f, -0.01f}, {0.065f, 0.05f, 0.065f}, 0.01f, 112, 2.0f);
    crown.Build(model.get(), u"Leaves", leaves);
    WriteModel(out, SceneryFile(kTreeModels, 1), model.get());
}

// A slender birch: a white trunk with black marks, leaning a little, and
// light foliage hanging in clumps up its upper half.
void WriteBirch(TDataSetWriter& out) {
    vn3d::TModelPtr model{vn3d::NewModel()};
    vn3d::TBaseTextureClass* bark = SharedTexture("BirchBark", [] {
        return PaintPicture(128, [](float u, float v) {
            // Dark marks run round the trunk (along u), short and broken.
            const float mark = FractalNoiseXY(u * 3.0f, v * 24.0f, 3, 121, 3, 24);
            const float fleck = FractalNoiseXY(u * 8.0f, v * 6.0f, 2, 122, 8, 6);
            QColor c = Mix(QColor(190, 186, 176), QColor(236, 232, 222), fleck);
            if (mark > 0.62f) c = Mix(c, QColor(30, 28, 26), std::min(1.0f, (mark - 0.62f) * 8.0f));
            return c;
        });
    });
    vn3d::TBaseTextureClass* leaves =
        SharedTexture("BirchLeaves", [] { return FoliagePicture(QColor(60, 104, 34), QColor(160, 196, 84), 123); });

    TMeshBuilder trunk;
    trunk.Tube({{0, -0.003f, 0}, {0.004f, 0.12f, 0.002f}, {0.01f, 0.25f, 0.004f}, {0.013f, 0.37f, 0.004f},
                {0.011f, 0.47f, 0.0f}},
               {0.012f, 0.0085f, 0.007f, 0.005f, 0.0025f}, 10);
    trunk.Build(model.get(), u"Trunk", bark);

    TMeshBuilder crown;
    // A narrow oval crown round the upper trunk, with clumps hanging out
    // of it on every side.
    AddBlob(crown, {0.011f, 0.34f, 0.003f}, {0.05f, 0.12f, 0.05f}, 0.012f, 124, 3.0f);
    const int clumps = 12;
    for (int i = 0; i < clumps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(clumps - 1);
        const float a = 2.4f * static_cast<float>(i);
        const float r = 0.05f * (1.0f - 0.5f * t) + 0.008f;
        const float y = 0.23f + 0.22f * t;
        const float size = 0.042f - 0.012f * t;
        // Centred round the leaning trunk.
        const float lean = 0.011f * t;
        AddBlob(crown, {lean + std::cos(a) * r, y, std::sin(a) * r}, {size * 0.85f, size * 1.2f, size * 0.85f}, 0.008f,
                125 + static_cast<std::uint32_t>(i), 2.0f);
    }
    crown.Build(model.get(), u"Leaves", leaves);
    WriteModel(out, SceneryFile(kTreeModels, 2), model.get());
}

// A fir: a straight trunk under six tiers of drooping boughs, narrowing to
// the top.
void WriteFir(TDataSetWriter& out) {
    vn3d::TModelPtr model{vn3d::NewModel()};
    vn3d::TBaseTextureClass* bark =
        SharedTexture("FirBark", [] { return BarkPicture(QColor(52, 36, 28), QColor(110, 80, 60), 141, 8); });
    vn3d::TBaseTextureClass* needles = SharedTexture("FirNeedles", [] {
        return PaintPicture(128, [](float u, float v) {
            // Needles in sprays that hang down and out.
            const float spray = FractalNoiseXY(u * 24.0f, v * 6.0f, 3, 142, 24, 6);
            const float light = FractalNoise(u * 4.0f, v * 4.0f, 2, 143, 4);
            return Mix(QColor(14, 40, 26), QColor(60, 104, 62), 0.65f * spray + 0.35f * light);
        });
    });

    TMeshBuilder trunk;
    trunk.Tube({{0, -0.003f, 0}, {0, 0.2f, 0}, {0, 0.56f, 0}}, {0.016f, 0.011f, 0.003f}, 10);
    trunk.Build(model.get(), u"Trunk", bark);

    TMeshBuilder tiers;
    const int count = 6;
    for (int i = 0; i < count; ++i) {
        const std::size_t first = tiers.Vertices.size();
        const std::size_t firstFace = tiers.Faces.size();
        const float base = 0.07f + 0.075f * static_cast<float>(i);
        const float radius = 0.135f - 0.019f * static_cast<float>(i);
        const float height = 0.16f - 0.012f * static_cast<float>(i);
        // A skirt of boughs: drooping at the rim, with an underside.
        tiers.Lathe({0, base, 0},
                    {{radius * 0.35f, 0.03f}, {radius, -0.012f}, {radius * 0.92f, 0.02f}, {radius * 0.5f, height * 0.5f},
                     {0.0f, height}},
                    24);
        // Ragged rim: boughs of uneven length.
        tiers.Displace(first, [&](const TVector3& p) {
            const float a = std::atan2(p.z, p.x);
            const float rim = std::sqrt(p.x * p.x + p.z * p.z) / radius;
            return rim * rim * 0.02f * (std::sin(a * 9.0f + static_cast<float>(i)) + 0.6f * std::sin(a * 17.0f));
        });
        tiers.SmoothNormals(first, firstFace);
        for (std::size_t k = first; k < tiers.Vertices.size(); ++k) tiers.Vertices[k].TexCoord.x *= 4.0f;
    }
    tiers.Build(model.get(), u"Leaves", needles);
    WriteModel(out, SceneryFile(kTreeModels, 3), model.get());
}

// ============================================================================
// Shrub and boulder
// ============================================================================

// A round green bush a little over a cell wide, on a few bare twigs.
void WriteShrub(TDataSetWriter& out) {
    vn3d::TModelPtr model{vn3d::NewModel()};
    vn3d::TBaseTextureClass* leaves =
        SharedTexture("ShrubLeaves", [] { return FoliagePicture(QColor(22, 50, 18), QColor(84, 126, 46), 161); });
    vn3d::TBaseTextureClass* twig =
        SharedTexture("ShrubTwigs", [] { return BarkPicture(QColor(50, 38, 28), QColor(96, 76, 56), 162, 6); });
    TMeshBuilder twigs;
    for (int i = 0; i < 4; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / 4.0f + 0.4f;
        twigs.Tube({{0, 0, 0}, {std::cos(a) * 0.03f, 0.04f, std::sin(a) * 0.03f}}, {0.004f, 0.002f}, 6);
    }
    twigs.Build(model.get(), u"Twigs", twig);
    TMeshBuilder bush;
    AddBlob(bush, {0, 0.065f, 0}, {0.065f, 0.055f, 0.065f}, 0.01f, 163, 2.5f);
    for (int i = 0; i < 5; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / 5.0f;
        AddBlob(bush, {std::cos(a) * 0.045f, 0.05f + 0.015f * Scatter(164, i), std::sin(a) * 0.045f},
                {0.045f, 0.04f, 0.045f}, 0.008f, 165 + static_cast<std::uint32_t>(i), 2.0f);
    }
    bush.Build(model.get(), u"Leaves", leaves);
    WriteModel(out, SceneryFile(kShrubModels, 1), model.get());
}

// A weathered grey boulder with lichen, flat where it rests on the ground.
void WriteBoulder(TDataSetWriter& out) {
    vn3d::TModelPtr model{vn3d::NewModel()};
    vn3d::TBaseTextureClass* stone = SharedTexture("BoulderStone", [] {
        const QImage rock = StonePicture(QColor(78, 76, 72), QColor(150, 146, 138), 181);
        return PaintPicture(128, [&](float u, float v) {
            QColor c = PixelAt(rock, u, v);
            const float lichen = FractalNoise(u * 6.0f, v * 6.0f, 3, 182, 6);
            return lichen > 0.64f ? Mix(c, QColor(120, 130, 70), 0.6f) : c;
        });
    });
    TMeshBuilder rock;
    const std::size_t first = rock.Vertices.size();
    const std::size_t firstFace = rock.Faces.size();
    rock.Ellipsoid({0, 0.03f, 0}, {0.05f, 0.04f, 0.042f}, 18, 12);
    rock.Displace(first, [](const TVector3& p) {
        return 0.012f * (FractalNoise(p.x * 30.0f + 5.0f, p.z * 30.0f + p.y * 20.0f, 3, 183) - 0.5f) * 2.0f;
    });
    // Flat underneath: it rests on the ground.
    for (std::size_t i = first; i < rock.Vertices.size(); ++i) {
        vn3d::TVertexRecord& v = rock.Vertices[i];
        if (v.Position.y < 0.0f) v.Position.y = v.BasePosition.y = 0.0f;
    }
    rock.SmoothNormals(first, firstFace);
    for (std::size_t i = first; i < rock.Vertices.size(); ++i) rock.Vertices[i].TexCoord.x *= 2.0f;
    rock.Build(model.get(), u"Rock", stone);
    WriteModel(out, "Models\\" + std::string(kBoulderModelFile), model.get());
}

}  // namespace

void WriteTreeModels(TDataSetWriter& out) {
    WriteOak(out);
    WriteBirch(out);
    WriteFir(out);
    WriteShrub(out);
    WriteBoulder(out);
}

void WriteSceneryModels(TDataSetWriter& out) {
    WriteTreeModels(out);
    WritePlantModels(out);
    WriteWildlifeModels(out);
}

}  // namespace zarvo::assets
