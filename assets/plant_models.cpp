// The small plants of the scenery: a tuft of grass, reeds from a single
// bunch to a dense bed with cattails, lilies in five colours, a carpet of
// ivy and lilac bushes in three colours. Each fits within about a cell or
// two and stays well under a tree's height.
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

// Variants are counted from 1, and plants with a single form pass 1 as well.
std::string SceneryFile(const TSceneryModels& models, std::int32_t variant) {
    return "Models\\" + SharedModelFileName(platform::LowerAscii(models.BaseName), variant);
}

vn3d::TBaseTextureClass* GrassTexture() {
    return SharedTexture("GrassBlades", [] { return RampPicture(QColor(34, 62, 18), QColor(150, 178, 70), 201); });
}

// ============================================================================
// Grass
// ============================================================================

// A tuft of grass about half a cell across.
void WriteGrass(TDataSetWriter& out) {
    vn3d::TModelPtr model{vn3d::NewModel()};
    TMeshBuilder tuft;
    for (int i = 0; i < 60; ++i) {
        const float a = 2.0f * kPi * Scatter(211, i);
        // The square root spreads the blades evenly over the disc instead of crowding the centre:
        // a draw of 0.25 gives half the radius, and half the radius encloses a quarter of the
        // area. The third argument of Scatter separates the draws for one blade, so a new property
        // needs a number not yet used.
        const float r = 0.032f * std::sqrt(Scatter(211, i, 1));
        // Blades shorten towards the rim. With a draw of 1 the height is 0.065 at the centre and
        // 0.0475 at the rim, where the random part is halved.
        const float h = 0.03f + 0.035f * Scatter(211, i, 2) * (1.0f - 0.5f * r / 0.032f);
        AddBlade(tuft, {std::cos(a) * r, 0, std::sin(a) * r}, h, 0.0045f, 0.006f + 0.018f * r / 0.032f, a, 3);
    }
    tuft.Build(model.get(), u"Grass", GrassTexture());
    // Building must come first, because WriteModel computes the bounds from what the model holds
    // by then.
    WriteModel(out, SceneryFile(kGrassModels, 1), model.get());
}

// ============================================================================
// Reeds
// ============================================================================

// Reeds: variant 1 a single bunch; 2 to 4 growing beds, the last tall and
// dense, with more cattails among them.
void WriteReeds(TDataSetWriter& out, std::int32_t variant) {
    vn3d::TModelPtr model{vn3d::NewModel()};
    vn3d::TBaseTextureClass* reed =
        SharedTexture("ReedBlades", [] { return RampPicture(QColor(60, 70, 30), QColor(176, 180, 96), 221); });
    vn3d::TBaseTextureClass* cattail = SharedTexture("ReedCattail", [] {
        return PaintPicture(64, [](float u, float v) {
            const float fuzz = FractalNoise(u * 16.0f, v * 16.0f, 2, 222, 16);
            return Mix(QColor(60, 34, 18), QColor(120, 74, 40), fuzz);
        });
    });
    // These four tables are read at variant - 1, so variant must lie in 1 to 4, and a further
    // variant needs another entry in each of them.
    const int blades[] = {14, 26, 36, 48};
    const int cattails[] = {1, 3, 4, 6};
    const float spread[] = {0.02f, 0.045f, 0.06f, 0.07f};
    const float tall[] = {0.13f, 0.15f, 0.16f, 0.2f};
    const int k = variant - 1;
    // Gives 237, 244, 251 and 258. The step of 7 leaves room for seed + 1, used by the cattails,
    // without running into the next variant's seed.
    const std::uint32_t seed = 230 + static_cast<std::uint32_t>(variant) * 7u;

    TMeshBuilder bed;
    for (int i = 0; i < blades[k]; ++i) {
        const float a = 2.0f * kPi * Scatter(seed, i);
        const float r = spread[k] * std::sqrt(Scatter(seed, i, 1));
        // Heights run from 55 to 100 percent of the variant's full height, so the first variant
        // has blades of 0.0715 to 0.13.
        const float h = tall[k] * (0.55f + 0.45f * Scatter(seed, i, 2));
        AddBlade(bed, {std::cos(a) * r, 0, std::sin(a) * r}, h, 0.005f, 0.01f + 0.03f * Scatter(seed, i, 3), a, 5);
    }
    bed.Build(model.get(), u"Reeds", reed);

    TMeshBuilder stems;
    TMeshBuilder heads;
    for (int i = 0; i < cattails[k]; ++i) {
        const float a = 2.0f * kPi * Scatter(seed + 1, i);
        // Cattails keep to the inner 70 percent of the bed, within 0.049 of the 0.07 radius for
        // the last variant.
        const float r = spread[k] * 0.7f * std::sqrt(Scatter(seed + 1, i, 1));
        // The factor starts at 1, so no cattail stem is shorter than the tallest blade and the
        // heads show above the leaves.
        const float h = tall[k] * (1.0f + 0.15f * Scatter(seed + 1, i, 2));
        const TVector3 foot{std::cos(a) * r, 0, std::sin(a) * r};
        const TVector3 top{foot.x + 0.006f * std::cos(a), h, foot.z + 0.006f * std::sin(a)};
        // One radius goes with each point of the path. The last piece is a thin spike rising 0.02
        // above top; the head reaches only 0.004 above it, so the spike sticks out.
        stems.Tube({foot, top, {top.x, top.y + 0.02f, top.z}}, {0.0015f, 0.0012f, 0.0004f}, 5);
        heads.Ellipsoid({top.x, top.y - 0.012f, top.z}, {0.0045f, 0.016f, 0.0045f}, 8, 6);
    }
    // Each Build call takes one texture, which is why stems and heads are gathered in separate
    // builders although they are placed together.
    stems.Build(model.get(), u"Stems", reed);
    heads.Build(model.get(), u"Cattails", cattail);
    WriteModel(out, SceneryFile(kReedsModels, variant), model.get());
}

// ============================================================================
// Lilies
// ============================================================================

struct TLilyColours {
    // Spots is read only when Spotted is true, so its value does not matter for the plain colours.
    QColor Throat, Petal, Spots;
    bool Spotted;
};

// A clump of lilies: arching strap leaves at the foot, stems, and open
// six-petalled trumpets turned up and out. Variants differ in colour (white,
// orange tiger lilies, pink, yellow, red) and in how many stand together.
void WriteLilies(TDataSetWriter& out, std::int32_t variant) {
    vn3d::TModelPtr model{vn3d::NewModel()};
    static const TLilyColours kColours[] = {
        {QColor(180, 200, 120), QColor(246, 244, 236), QColor(0, 0, 0), false},
        {QColor(220, 120, 20), QColor(250, 120, 30), QColor(70, 20, 10), true},
        {QColor(240, 230, 200), QColor(236, 120, 170), QColor(170, 40, 90), true},
        {QColor(220, 170, 30), QColor(250, 220, 60), QColor(0, 0, 0), false},
        {QColor(230, 160, 60), QColor(200, 24, 30), QColor(90, 0, 10), true},
    };
    // Valid for variants 1 to 5 only. The table is static and the painting lambdas refer to this
    // entry instead of copying it.
    const TLilyColours& colours = kColours[variant - 1];
    // The variant is part of the name because SharedTexture looks up by name alone. Without it
    // every variant would get the petals of whichever was written first.
    const std::string name = "LilyPetals" + std::to_string(variant);
    vn3d::TBaseTextureClass* petals = SharedTexture(name, [&] {
        return PaintPicture(64, [&](float u, float v) {
            // v runs from the throat (0) to the petal tips (1).
            QColor c = Mix(colours.Throat, colours.Petal, std::min(1.0f, v * 2.5f));
            // Six full waves around the trumpet, one for each petal, with the brightness going
            // between 0.7 and 1.
            c = Shade(c, 0.85f + 0.15f * std::cos(u * 12.0f * kPi));
            if (colours.Spotted && v > 0.25f && v < 0.7f) {
                // The period of 18 matches the scale of u, so spots join up around the trumpet.
                // Along v no wrap is needed, as the spots stop short of both ends.
                const TCellSample spot = CellNoise(u * 18.0f, v * 8.0f, 241, 18);
                if (spot.Nearest < 0.22f) c = colours.Spots;
            }
            return c;
        });
    });
    vn3d::TBaseTextureClass* stemTexture =
        SharedTexture("LilyStem", [] { return RampPicture(QColor(40, 80, 30), QColor(80, 130, 50), 242); });

    const std::uint32_t seed = 250 + static_cast<std::uint32_t>(variant) * 11u;
    // Variants 1 to 5 get 3, 4, 2, 3 and 4 plants.
    const int plants = 2 + variant % 3;
    TMeshBuilder leaves;
    TMeshBuilder stems;
    TMeshBuilder flowers;
    for (int p = 0; p < plants; ++p) {
        // Each plant has its own sector and strays over at most 0.3 of it. With four plants that
        // is 27 of 90 degrees, so neighbours stay at least 63 degrees apart.
        const float pa = 2.0f * kPi * (static_cast<float>(p) + 0.3f * Scatter(seed, p)) / static_cast<float>(plants);
        const float pr = plants > 1 ? 0.02f + 0.012f * Scatter(seed, p, 1) : 0.0f;
        const TVector3 foot{std::cos(pa) * pr, 0, std::sin(pa) * pr};
        for (int l = 0; l < 7; ++l) {
            // The factor of 10 gives every leaf of every plant its own index. It holds for up to
            // ten leaves a plant.
            const float la = 2.0f * kPi * Scatter(seed + 1, p * 10 + l);
            AddBlade(leaves, foot, 0.035f + 0.02f * Scatter(seed + 2, p * 10 + l), 0.006f,
                     0.02f + 0.015f * Scatter(seed + 3, p * 10 + l), la, 4);
        }
        const float height = 0.07f + 0.03f * Scatter(seed + 4, p);
        const TVector3 top{foot.x + 0.006f * std::cos(pa), height, foot.z + 0.006f * std::sin(pa)};
        stems.Tube({foot, {foot.x, height * 0.5f, foot.z}, top}, {0.0018f, 0.0015f, 0.0012f}, 6);
        // Neighbouring plants alternate between one and two blooms; variant 1 has 2, 1 and 2.
        const int blooms = 1 + (p + variant) % 2;
        for (int f = 0; f < blooms; ++f) {
            // A trumpet opening upward, then tilted out from the stem.
            const std::size_t first = flowers.Vertices.size();
            flowers.Lathe({0, 0, 0}, {{0.0012f, 0.0f}, {0.003f, 0.006f}, {0.0075f, 0.013f}, {0.0125f, 0.016f}}, 18);
            // Six petals: the rim pushed out at six points.
            for (std::size_t i = first; i < flowers.Vertices.size(); ++i) {
                vn3d::TVertexRecord& v = flowers.Vertices[i];
                const float a = std::atan2(v.Position.x, v.Position.z);
                // The push grows with height: none at the throat, up to 1.35 at the rim. The rim
                // radius of 0.0125 thus becomes about 0.0169 at a petal's tip and stays as it is
                // in the notches between.
                const float lobe = 1.0f + 0.35f * (v.Position.y / 0.016f) * std::fabs(std::cos(3.0f * a));
                // Both positions are set to the same value so that the base shape agrees with the
                // lobed one.
                v.Position = v.BasePosition = {v.Position.x * lobe, v.Position.y, v.Position.z * lobe};
            }
            // Tilted 50 degrees, then turned to face out from the stem
            // (turning about y by 90 - a degrees takes +z to angle a).
            const float fa = pa + (f == 0 ? 0.0f : 2.0f);
            flowers.Transform(first,
                              {top.x + 0.004f * std::cos(fa), top.y - 0.004f * static_cast<float>(f),
                               top.z + 0.004f * std::sin(fa)},
                              {50.0f, 90.0f - fa * 180.0f / kPi, 0});
        }
    }
    leaves.Build(model.get(), u"Leaves", SharedTexture("LilyLeaves", [] {
                     return RampPicture(QColor(28, 64, 20), QColor(90, 140, 50), 243);
                 }));
    stems.Build(model.get(), u"Stems", stemTexture);
    flowers.Build(model.get(), u"Flowers", petals);
    WriteModel(out, SceneryFile(kLilliesModels, variant), model.get());
}

// ============================================================================
// Ivy
// ============================================================================

// Ivy spreading over the ground in a low mound, its three-lobed leaves
// overlapping, some climbing a little higher at the middle.
void WriteIvy(TDataSetWriter& out) {
    vn3d::TModelPtr model{vn3d::NewModel()};
    vn3d::TBaseTextureClass* leafTexture = SharedTexture("IvyLeaf", [] {
        return PaintPicture(64, [](float u, float v) {
            // Distance to the nearer of two veins: the middle line v = 0.5 and a slanting one that
            // crosses it at u = 0.45 and reaches v = 0.9 at u = 0.95.
            const float rib = std::min(std::fabs(v - 0.5f), std::fabs(v - 0.5f - (u - 0.45f) * 0.8f));
            QColor c = Mix(QColor(16, 48, 20), QColor(46, 96, 40), FractalNoise(u * 4.0f, v * 4.0f, 2, 261, 4));
            if (rib < 0.025f) c = Mix(c, QColor(160, 190, 140), 0.6f);
            return c;
        });
    });
    TMeshBuilder carpet;
    const int count = 170;
    for (int i = 0; i < count; ++i) {
        const float a = 2.0f * kPi * Scatter(271, i);
        const float r = 0.075f * std::sqrt(Scatter(271, i, 1));
        // A dome-shaped limit for the leaf heights: 0.035 at the centre, 0.02625 at half the
        // radius and 0 at the rim. Each leaf takes a random share of it, so low leaves also fill
        // the middle, and the added 0.002 holds the rim leaves off the ground.
        const float mound = 0.035f * (1.0f - (r / 0.075f) * (r / 0.075f));
        const float size = 0.015f + 0.009f * Scatter(271, i, 2);
        AddLeaf(carpet, {std::cos(a) * r, 0.002f + mound * Scatter(271, i, 3), std::sin(a) * r}, size, size * 0.9f, 3,
                360.0f * Scatter(271, i, 4), 10.0f + 40.0f * Scatter(271, i, 5));
    }
    carpet.Build(model.get(), u"Ivy", leafTexture);
    WriteModel(out, SceneryFile(kIvyModels, 1), model.get());
}

// ============================================================================
// Lilac
// ============================================================================

struct TLilac {
    // Height is the scale for the whole bush, of which the leafy mound takes three quarters.
    // Panicles is the number of flower cones.
    QColor Dark, Light;
    float Height;
    int Panicles;
};

// A lilac bush: leafy clumps with cones of tiny flowers standing out of it.
// Variant 1 pale lilac, 2 white and the tallest, 3 deep purple and the
// smallest.
void WriteLilac(TDataSetWriter& out, std::int32_t variant) {
    static const TLilac kLilacs[] = {
        {QColor(130, 90, 170), QColor(210, 170, 236), 0.19f, 14},
        {QColor(190, 186, 200), QColor(252, 250, 255), 0.23f, 16},
        {QColor(70, 24, 100), QColor(150, 70, 190), 0.15f, 12},
    };
    const TLilac& lilac = kLilacs[variant - 1];
    vn3d::TModelPtr model{vn3d::NewModel()};
    const std::uint32_t seed = 280 + static_cast<std::uint32_t>(variant) * 13u;
    vn3d::TBaseTextureClass* florets = SharedTexture("LilacFlowers" + std::to_string(variant), [&] {
        return PaintPicture(64, [&](float u, float v) {
            const TCellSample f = CellNoise(u * 12.0f, v * 12.0f, seed, 12);
            QColor c = Mix(lilac.Dark, lilac.Light, 0.3f + 0.7f * (1.0f - std::min(1.0f, f.Nearest * 1.4f)));
            // Falls to a dark tone where two florets meet and reaches the full colour once the
            // distances differ by 0.125.
            return Mix(Shade(lilac.Dark, 0.6f), c, std::min(1.0f, (f.Second - f.Nearest) * 8.0f));
        });
    });
    vn3d::TBaseTextureClass* leaves =
        SharedTexture("LilacLeaves", [] { return FoliagePicture(QColor(26, 60, 24), QColor(86, 130, 56), 291); });

    // The bush: an upright mound of leafy clumps, wider than it is tall.
    const float h = lilac.Height;
    const float bushTop = h * 0.75f;
    TMeshBuilder bush;
    // The centre height equals the vertical half size, so the main clump stands on the ground and
    // reaches bushTop, apart from its roughness.
    AddBlob(bush, {0, bushTop * 0.5f, 0}, {0.07f, bushTop * 0.5f, 0.065f}, 0.012f, seed + 1, 2.5f);
    for (int i = 0; i < 5; ++i) {
        // Five side clumps, one to each 72-degree sector. Their centres lie at 0.35 to 0.6 of
        // bushTop with a half height of 0.32, so before roughening they stay between 0.03 and 0.92
        // of it. Draws 5 to 7 keep clear of draws 0 to 2, which the flower cones take from the
        // same seed.
        const float a = 2.0f * kPi * (static_cast<float>(i) + 0.3f * Scatter(seed, i, 5)) / 5.0f;
        const float size = 0.04f + 0.012f * Scatter(seed, i, 6);
        AddBlob(bush, {std::cos(a) * 0.045f, bushTop * (0.35f + 0.25f * Scatter(seed, i, 7)), std::sin(a) * 0.045f},
                {size, bushTop * 0.32f, size}, 0.009f, seed + 2 + static_cast<std::uint32_t>(i), 2.0f);
    }
    bush.Build(model.get(), u"Leaves", leaves);

    // Cones of florets standing out of the upper half of the mound, each
    // leaning out the way it faces.
    TMeshBuilder flowers;
    for (int i = 0; i < lilac.Panicles; ++i) {
        const float a = 2.0f * kPi * (static_cast<float>(i) + 0.5f * Scatter(seed, i)) / static_cast<float>(lilac.Panicles);
        // One draw steers the whole placement. At 0.35 a cone stands about 0.055 out and leans
        // 32.5 degrees; at 0.9 it is about 0.01 from the axis, higher up, and leans only 5.
        const float up = 0.35f + 0.55f * Scatter(seed, i, 1);
        const float size = 0.028f + 0.016f * Scatter(seed, i, 2);
        const float out = 0.065f * std::cos(up * 0.5f * kPi);
        const TVector3 foot{std::cos(a) * out, bushTop * (0.5f + 0.45f * std::sin(up * 0.5f * kPi)), std::sin(a) * out};
        const float lean = 50.0f * (1.0f - up);
        const std::size_t first = flowers.Vertices.size();
        const std::size_t firstFace = flowers.Faces.size();
        // A cone of florets, round at its foot.
        flowers.Lathe({0, 0, 0},
                      {{0.0f, 0.0f}, {size * 0.3f, size * 0.1f}, {size * 0.32f, size * 0.35f}, {size * 0.18f, size * 0.75f},
                       {0.0f, size}},
                      10);
        // Moves the surface by at most about 0.0015 either way. It runs before Transform, while
        // the cone is still at the origin, so the noise depends on the cone's own shape and not on
        // its place in the bush.
        flowers.Displace(first, [&](const TVector3& p) {
            return 0.003f * (FractalNoise(p.x * 300.0f + 3.0f, p.y * 300.0f + p.z * 300.0f, 2, seed + 3) - 0.5f);
        });
        // The normals have to follow the roughened surface, so this comes after Displace. Both
        // start marks limit it to the current cone.
        flowers.SmoothNormals(first, firstFace);
        // The turn is about the level axis at right angles to the facing direction: for a = 0 it
        // is minus lean about z, which tips the cone towards +x. Lowering it by a fifth of its
        // size sinks the foot into the leaves.
        flowers.Transform(first, {foot.x, foot.y - size * 0.2f, foot.z}, {std::sin(a) * lean, 0, -std::cos(a) * lean});
    }
    flowers.Build(model.get(), u"Flowers", florets);
    WriteModel(out, SceneryFile(kLilacModels, variant), model.get());
}

}  // namespace

// Variants run from 1 because the writers index their tables with variant - 1. Raising a Variants
// count therefore needs matching table entries here first.
void WritePlantModels(TDataSetWriter& out) {
    WriteGrass(out);
    for (std::int32_t v = 1; v <= kReedsModels.Variants; ++v) WriteReeds(out, v);
    for (std::int32_t v = 1; v <= kLilliesModels.Variants; ++v) WriteLilies(out, v);
    WriteIvy(out);
    for (std::int32_t v = 1; v <= kLilacModels.Variants; ++v) WriteLilac(out, v);
}

}  // namespace zarvo::assets
