// The models of markers, flags, path marks, the dead and carried items,
// under the names the programs open them by:
//   the default model of a thing and of a player, monster or non-player
//   character (coloured pyramids), an item's box, rings, rods and wands,
//   the two flags, the path marker, the dead and the stored camera places.
//
// Sizes follow the ground: a cell is 0.1 across, a creature's marker about
// a cell tall, a flag one cell. Things face -z (heading 0); items lie flat
// so that the inventory, which shows them from above, shows their shape.
//
// Sections: pyramids, items, flags, path marker, the dead, stored camera
// places, the family's writer.
#include <QColor>
#include <QImage>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "assets/data_set.h"
#include "assets/mesh_builder.h"
#include "assets/model_parts.h"
#include "assets/model_textures.h"
#include "assets/procedural.h"
#include "client/field/context_menus.h"
#include "client/world/axis_markers.h"
#include "client/world/game_data_catalogue.h"
#include "client/world/living_creatures.h"
#include "client/world/thing.h"
#include "engine/model_editing.h"
#include "engine/model_records.h"

namespace zarvo::assets {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

std::string InModels(const std::string& file) { return "Models\\" + file; }

float Smooth(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// ============================================================================
// Pyramids
// ============================================================================

// A four-sided pyramid of coloured glass on a dark stone foot: the marker
// of a thing or creature whose own model is not known. Lighter towards the
// tip, with a bright edge along each face.
void WritePyramid(TDataSetWriter& out, const std::string& file, const QColor& colour) {
    vn3d::TModelPtr model{vn3d::NewModel()};
    const std::string name = file.substr(0, file.find('.'));
    vn3d::TBaseTextureClass* glass = SharedTexture(name, [&] {
        return PaintPicture(64, [&](float u, float v) {
            const float edge = std::min(u, 1.0f - u);
            QColor c = Mix(Shade(colour, 0.55f), Mix(colour, QColor(255, 255, 255), 0.35f), v);
            return Mix(Mix(colour, QColor(255, 255, 255), 0.6f), c, Smooth(0.0f, 0.12f, edge));
        });
    });
    vn3d::TBaseTextureClass* stone =
        SharedTexture("MarkerFoot", [] { return StonePicture(QColor(40, 40, 44), QColor(90, 90, 96), 5); });

    const float half = 0.038f, base = 0.012f, tip = 0.11f;
    TMeshBuilder sides;
    const TVector3 apex{0, tip, 0};
    const std::array<TVector3, 4> corners = {TVector3{-half, base, half}, TVector3{half, base, half},
                                             TVector3{half, base, -half}, TVector3{-half, base, -half}};
    for (int i = 0; i < 4; ++i) {
        const TVector3& a = corners[static_cast<std::size_t>(i)];
        const TVector3& b = corners[static_cast<std::size_t>((i + 1) % 4)];
        sides.Polygon({a, b, apex}, {{0, 0}, {1, 0}, {0.5f, 1}});
    }
    sides.Polygon({corners[3], corners[2], corners[1], corners[0]}, {{0, 0}, {1, 0}, {1, 0.1f}, {0, 0.1f}});
    sides.Build(model.get(), u"Pyramid", glass);

    TMeshBuilder foot;
    foot.Cylinder({0, 0, 0}, 0.05f, 0.046f, base, 16);
    foot.Build(model.get(), u"Foot", stone);
    WriteModel(out, InModels(file), model.get());
}

// ============================================================================
// Items
// ============================================================================

// A wooden crate of planks in a frame, half a cell wide: an item that has
// no model of its own.
void WriteBox(TDataSetWriter& out) {
    vn3d::TModelPtr model{vn3d::NewModel()};
    vn3d::TBaseTextureClass* crate = SharedTexture("CratePlanks", [] {
        const QImage wood = WoodPicture(QColor(92, 60, 30), QColor(168, 120, 70), 31);
        return PaintPicture(128, [&](float u, float v) {
            QColor c = PixelAt(wood, u, v);
            // Three planks with dark gaps, a frame round the face, a brace.
            const float gap = std::fabs(std::fmod(v * 3.0f, 1.0f) - 0.5f);
            c = Mix(Shade(c, 0.35f), c, Smooth(0.44f, 0.47f, 0.5f - gap + 0.45f));
            const float frame = std::min(std::min(u, 1.0f - u), std::min(v, 1.0f - v));
            const float brace = std::fabs(u - v);
            if (frame < 0.12f || brace < 0.08f) c = Shade(Mix(c, QColor(120, 80, 44), 0.5f), 1.1f);
            if (frame < 0.015f || (frame >= 0.12f && frame < 0.135f)) c = Shade(c, 0.4f);
            return c;
        });
    });
    TMeshBuilder box;
    box.Box({-0.025f, 0.0f, -0.02f}, {0.025f, 0.04f, 0.02f});
    box.Build(model.get(), u"Box", crate);
    WriteModel(out, InModels(kDefaultItemModelFile), model.get());
}

vn3d::TBaseTextureClass* GoldTexture() {
    return SharedTexture("ItemGold", [] { return MetalPicture(QColor(214, 168, 60), 41); });
}

// A gold ring lying flat with a red stone set on it.
void WriteRing(TDataSetWriter& out) {
    vn3d::TModelPtr model{vn3d::NewModel()};
    vn3d::TBaseTextureClass* ruby = SharedTexture("ItemRuby", [] {
        return PaintPicture(32, [](float u, float v) {
            return Mix(QColor(120, 0, 16), QColor(255, 90, 100), 0.5f + 0.5f * std::sin(kPi * (u * 6.0f + v * 2.0f)));
        });
    });
    const float major = 0.012f, minor = 0.0028f;
    std::vector<std::pair<float, float>> profile;
    for (int i = 0; i <= 12; ++i) {
        const float a = -0.5f * kPi + 2.0f * kPi * static_cast<float>(i) / 12.0f;
        profile.emplace_back(major + minor * std::cos(a), minor + minor * std::sin(a));
    }
    TMeshBuilder band;
    band.Lathe({0, 0, 0}, profile, 24);
    band.Build(model.get(), u"Band", GoldTexture());

    TMeshBuilder stone;
    stone.Ellipsoid({0, 0.0045f, -major}, {0.0042f, 0.0035f, 0.0042f}, 8, 5);
    stone.Build(model.get(), u"Stone", ruby);
    WriteModel(out, InModels(kRingModelFile), model.get());
}

// A rod of dark iron lying along x, bound in gold, with a gold knob at each
// end.
void WriteRod(TDataSetWriter& out) {
    vn3d::TModelPtr model{vn3d::NewModel()};
    vn3d::TBaseTextureClass* iron = SharedTexture("ItemIron", [] { return MetalPicture(QColor(84, 88, 100), 42); });
    const float r = 0.0032f, half = 0.036f;
    TMeshBuilder shaft;
    shaft.Tube({{-half, r, 0}, {half, r, 0}}, {r, r}, 12);
    shaft.Build(model.get(), u"Shaft", iron);

    TMeshBuilder gold;
    for (float x : {-half, half}) gold.Ellipsoid({x, 0.0055f, 0}, {0.0055f, 0.0055f, 0.0055f}, 10, 6);
    for (float x : {-0.02f, 0.0f, 0.02f}) gold.Tube({{x - 0.002f, r, 0}, {x + 0.002f, r, 0}}, {r * 1.3f, r * 1.3f}, 12);
    gold.Build(model.get(), u"Bands", GoldTexture());
    WriteModel(out, InModels(kRodModelFile), model.get());
}

// A slender wand of pale wood lying along x, narrowing to a blue crystal
// seated on its tip. It rests on its thick end and on the crystal, the
// widest part, so the shaft runs level at the crystal's axis.
void WriteWand(TDataSetWriter& out) {
    vn3d::TModelPtr model{vn3d::NewModel()};
    vn3d::TBaseTextureClass* wood =
        SharedTexture("WandWood", [] { return WoodPicture(QColor(150, 110, 70), QColor(220, 186, 140), 43); });
    vn3d::TBaseTextureClass* crystal = SharedTexture("WandCrystal", [] {
        return PaintPicture(32, [](float u, float v) {
            return Mix(QColor(40, 90, 220), QColor(200, 240, 255), 0.5f + 0.5f * std::sin(kPi * (u * 4.0f + v)));
        });
    });
    const float axis = 0.0028f, tipX = 0.022f, tipRadius = 0.0014f;
    TMeshBuilder stick;
    stick.Tube({{-0.026f, axis, 0}, {0.0f, axis, 0}, {tipX, axis, 0}}, {0.0028f, 0.0021f, tipRadius}, 10);
    stick.Build(model.get(), u"Wand", wood);
    // The crystal's lower point sinks into the shaft by `seat`, so that the
    // shaft's open end lies inside the crystal where the crystal is 1.3
    // times as wide as the shaft: it sits on the tip with no gap and no
    // hole showing.
    const float below = 0.007f, above = 0.009f, girth = 0.0032f;
    const float seat = below * 1.3f * tipRadius / girth;
    TMeshBuilder tip;
    tip.Lathe({0, 0, 0}, {{0.0f, -below}, {girth, 0.0f}, {0.0f, above}}, 6);
    // Turned to lie along +x: the profile's lower point comes first.
    tip.Transform(0, {tipX - seat + below, axis, 0}, {0, 0, -90});
    tip.Build(model.get(), u"Crystal", crystal);
    WriteModel(out, InModels(kWandModelFile), model.get());
}

// ============================================================================
// Flags
// ============================================================================

// A flag one cell tall: a pole on a stone foot, a gilt knob, and a cloth in
// three strips hinged one on the next, which wave for ever in the idle
// animation that things play by themselves.
void WriteFlag(TDataSetWriter& out, const std::string& file, const std::string& clothName, const QColor& colour) {
    vn3d::TModelPtr model{vn3d::NewModel()};
    vn3d::TBaseTextureClass* pole =
        SharedTexture("FlagPole", [] { return WoodPicture(QColor(70, 46, 26), QColor(120, 84, 50), 51); });
    vn3d::TBaseTextureClass* cloth = SharedTexture(clothName, [&] {
        const QImage weave = ClothPicture(colour, 52);
        return PaintPicture(128, [&](float u, float v) {
            QColor c = PixelAt(weave, u, v);
            // A white ring on the cloth and a darker hem.
            const float ring = std::fabs(std::hypot(u - 0.45f, (v - 0.5f) * 1.5f) - 0.24f);
            if (ring < 0.05f) c = Mix(QColor(240, 236, 220), c, ring / 0.05f * 0.5f);
            if (v < 0.06f || v > 0.94f || u > 0.95f) c = Shade(c, 0.6f);
            return c;
        });
    });

    TMeshBuilder staff;
    staff.Cylinder({0, 0, 0}, 0.0022f, 0.0018f, 0.1f, 8);
    staff.Build(model.get(), u"Pole", pole);
    TMeshBuilder knob;
    knob.Ellipsoid({0, 0.102f, 0}, {0.0035f, 0.0035f, 0.0035f}, 8, 5);
    knob.Build(model.get(), u"Knob", GoldTexture());
    TMeshBuilder foot;
    foot.Cylinder({0, 0, 0}, 0.011f, 0.009f, 0.004f, 12);
    foot.Build(model.get(), u"Foot", SharedTexture("MarkerFoot", [] {
                   return StonePicture(QColor(40, 40, 44), QColor(90, 90, 96), 5);
               }));

    // Three strips, each hinged on its left edge; the first on the pole.
    const int strips = 3;
    const float width = 0.016f, bottom = 0.066f, top = 0.097f;
    std::vector<vn3d::TElementRecord*> parts;
    for (int i = 0; i < strips; ++i) {
        const float u0 = static_cast<float>(i) / strips, u1 = static_cast<float>(i + 1) / strips;
        TMeshBuilder strip;
        // The cloth sags a little at its free end.
        const float sag = 0.002f * static_cast<float>(i);
        strip.Polygon({{0, bottom - sag, 0}, {width, bottom - sag - 0.002f, 0}, {width, top - sag * 0.5f, 0},
                       {0, top - sag * 0.5f + 0.0005f, 0}},
                      {{u0, 0}, {u1, 0}, {u1, 1}, {u0, 1}});
        strip.AddBackFaces(0);
        vn3d::TElementRecord* part = strip.Build(model.get(), i == 0 ? u"Cloth1" : i == 1 ? u"Cloth2" : u"Cloth3", cloth);
        part->Position = {0.0022f + width * static_cast<float>(i), 0, 0};
        if (i > 0) vn3d::LinkElement(parts.back(), part);
        parts.push_back(part);
    }
    // A wave that runs out along the cloth.
    std::vector<TTurnKey> keys;
    for (int frame = 0; frame <= 20; frame += 5) {
        for (int i = 0; i < strips; ++i) {
            const float phase = 2.0f * kPi * static_cast<float>(frame) / 20.0f - 1.2f * static_cast<float>(i);
            keys.push_back({frame, parts[static_cast<std::size_t>(i)], {0, (i == 0 ? 10.0f : 16.0f) * std::sin(phase), 0}});
        }
    }
    AddTurnAnimation(model.get(), kIdleAnimationName, keys);
    WriteModel(out, file, model.get());
}

// ============================================================================
// Path marker
// ============================================================================

// A green ring on the ground round a raised stud; the path markers show it
// at half size for the steps of this turn and at a fifth beyond them.
void WritePathMarker(TDataSetWriter& out) {
    vn3d::TModelPtr model{vn3d::NewModel()};
    vn3d::TBaseTextureClass* green = SharedTexture("PathMarkerGreen", [] {
        return PaintPicture(32, [](float u, float v) {
            return Mix(QColor(20, 150, 40), QColor(140, 255, 120), 0.5f + 0.5f * std::sin(kPi * (2.0f * v + u)));
        });
    });
    TMeshBuilder ring;
    std::vector<std::pair<float, float>> profile;
    for (int i = 0; i <= 10; ++i) {
        const float a = -0.5f * kPi + 2.0f * kPi * static_cast<float>(i) / 10.0f;
        profile.emplace_back(0.058f + 0.012f * std::cos(a), 0.006f + 0.006f * std::sin(a));
    }
    ring.Lathe({0, 0, 0}, profile, 24);
    ring.Build(model.get(), u"Ring", green);
    TMeshBuilder stud;
    stud.Lathe({0, 0, 0}, {{0.024f, 0.0f}, {0.024f, 0.006f}, {0.016f, 0.016f}, {0.0f, 0.02f}}, 16);
    stud.Build(model.get(), u"Stud", green);
    WriteModel(out, kPathMarkerModelFile, model.get());
}

// ============================================================================
// The dead
// ============================================================================

// A body lying on its face under a dark cloak, a helmet fallen beside it,
// in a pool of blood: what a creature shows once the host declares it
// dead. As long as a creature is tall.
void WriteDead(TDataSetWriter& out) {
    vn3d::TModelPtr model{vn3d::NewModel()};
    vn3d::TBaseTextureClass* blood = SharedTexture("DeadBlood", [] {
        return PaintPicture(64, [](float u, float v) {
            return Mix(QColor(60, 0, 4), QColor(130, 10, 14), FractalNoise(u * 4.0f, v * 4.0f, 3, 61, 4));
        });
    });
    vn3d::TBaseTextureClass* cloak = SharedTexture("DeadCloak", [] { return ClothPicture(QColor(70, 56, 44), 62); });
    vn3d::TBaseTextureClass* skin = SharedTexture("DeadSkin", [] {
        return PaintPicture(32, [](float u, float v) {
            return Mix(QColor(150, 120, 100), QColor(200, 170, 150), FractalNoise(u * 3.0f, v * 3.0f, 2, 63, 3));
        });
    });
    vn3d::TBaseTextureClass* iron = SharedTexture("ItemIron", [] { return MetalPicture(QColor(84, 88, 100), 42); });

    // The pool: an uneven disc just above the ground.
    TMeshBuilder pool;
    std::vector<TVector3> rim;
    std::vector<std::pair<float, float>> uv;
    rim.push_back({0.005f, 0.0008f, 0.0f});
    uv.emplace_back(0.5f, 0.5f);
    for (int i = 0; i <= 24; ++i) {
        const float a = -2.0f * kPi * static_cast<float>(i) / 24.0f;
        const float r = 0.045f * (0.75f + 0.5f * HashNoise(i % 24, 0, 64));
        rim.push_back({0.005f + std::cos(a) * r * 1.3f, 0.0008f, std::sin(a) * r});
        uv.emplace_back(0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a));
    }
    pool.Polygon(rim, uv);
    pool.Build(model.get(), u"Blood", blood);

    // The body along x, head at -x: torso, legs and arms under the cloak.
    TMeshBuilder body;
    body.Ellipsoid({-0.005f, 0.012f, 0.0f}, {0.03f, 0.011f, 0.018f}, 12, 8);
    body.Ellipsoid({0.042f, 0.008f, -0.007f}, {0.026f, 0.008f, 0.0075f}, 10, 6);
    body.Ellipsoid({0.044f, 0.008f, 0.008f}, {0.026f, 0.008f, 0.0075f}, 10, 6);
    body.Ellipsoid({-0.028f, 0.007f, -0.022f}, {0.014f, 0.006f, 0.006f}, 8, 5);
    body.Ellipsoid({-0.02f, 0.007f, 0.025f}, {0.018f, 0.006f, 0.006f}, 8, 5);
    body.Build(model.get(), u"Body", cloak);
    TMeshBuilder head;
    head.Ellipsoid({-0.046f, 0.011f, 0.002f}, {0.0095f, 0.0095f, 0.0095f}, 10, 7);
    head.Ellipsoid({-0.042f, 0.006f, -0.03f}, {0.0045f, 0.004f, 0.004f}, 6, 4);
    head.Build(model.get(), u"Head", skin);
    // The helmet, rolled away on its side.
    TMeshBuilder helmet;
    helmet.Lathe({0, 0, 0}, {{0.0105f, 0.0f}, {0.0108f, 0.005f}, {0.009f, 0.011f}, {0.0f, 0.014f}}, 14);
    helmet.Transform(0, {-0.06f, 0.0105f, 0.03f}, {0, 0, 100});
    helmet.Build(model.get(), u"Helmet", iron);
    // The sword, dropped by the outflung hand.
    TMeshBuilder sword;
    sword.Box({-0.0018f, 0.0f, -0.075f}, {0.0018f, 0.0012f, -0.035f});
    sword.Box({-0.007f, 0.0f, -0.036f}, {0.007f, 0.002f, -0.032f});
    sword.Box({-0.0015f, 0.0f, -0.032f}, {0.0015f, 0.002f, -0.022f});
    sword.Transform(0, {-0.03f, 0.0008f, 0.0f}, {0, 25, 0});
    sword.Build(model.get(), u"Sword", iron);
    WriteModel(out, InModels(kDeadModelFile), model.get());
}

// ============================================================================
// Stored camera places
// ============================================================================

// The seven segments of each digit: a top, b top right, c bottom right,
// d bottom, e bottom left, f top left, g middle.
constexpr std::array<const char*, 10> kSegments = {"abcdef", "bc", "abdeg", "abcdg", "bcfg",
                                                   "acdfg",  "acdefg", "abc", "abcdefg", "abcdfg"};

QImage DigitPicture(int digit) {
    const std::string segments = kSegments[static_cast<std::size_t>(digit)];
    auto lit = [&](char s) { return segments.find(s) != std::string::npos; };
    return PaintPicture(64, [&](float u, float v) {
        const float r = std::hypot(u - 0.5f, v - 0.5f);
        QColor c = r > 0.46f ? QColor(150, 110, 30) : QColor(236, 228, 200);
        // Segments in a box 0.3 wide and 0.5 tall about the centre.
        const float x = (u - 0.35f) / 0.3f, y = (v - 0.25f) / 0.5f, t = 0.1f;
        auto horizontal = [&](float at) { return x > 0.05f && x < 0.95f && std::fabs(y - at) < t * 0.6f; };
        auto vertical = [&](float at, float lo, float hi) { return std::fabs(x - at) < t && y > lo && y < hi; };
        const bool on = (lit('a') && horizontal(1.0f)) || (lit('g') && horizontal(0.5f)) ||
                        (lit('d') && horizontal(0.0f)) || (lit('b') && vertical(1.0f, 0.52f, 0.98f)) ||
                        (lit('c') && vertical(1.0f, 0.02f, 0.48f)) || (lit('f') && vertical(0.0f, 0.52f, 0.98f)) ||
                        (lit('e') && vertical(0.0f, 0.02f, 0.48f));
        return on ? QColor(30, 30, 40) : c;
    });
}

// A thin post with a round plate showing the digit, turned to face the
// default camera (-z); the model of the camera place stored under that
// digit key.
void WriteStoredPlace(TDataSetWriter& out, int digit) {
    vn3d::TModelPtr model{vn3d::NewModel()};
    const std::string file = StoredCoordModelFile(static_cast<std::uint16_t>('0' + digit));
    vn3d::TBaseTextureClass* plate = SharedTexture(file.substr(0, file.find('.')), [&] { return DigitPicture(digit); });
    vn3d::TBaseTextureClass* pole =
        SharedTexture("FlagPole", [] { return WoodPicture(QColor(70, 46, 26), QColor(120, 84, 50), 51); });
    TMeshBuilder post;
    post.Cylinder({0, 0, 0}, 0.0025f, 0.0025f, 0.12f, 8);
    post.Build(model.get(), u"Post", pole);

    // The plate's front faces -z, its picture upright as the camera sees it.
    const float r = 0.022f, y = 0.135f, z = -0.003f;
    TMeshBuilder face;
    std::vector<TVector3> rim;
    std::vector<std::pair<float, float>> uv;
    for (int i = 0; i < 20; ++i) {
        const float a = -2.0f * kPi * static_cast<float>(i) / 20.0f;
        rim.push_back({r * std::cos(a), y + r * std::sin(a), z});
        uv.emplace_back(0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a));
    }
    face.Polygon(rim, uv);
    face.AddBackFaces(0);
    face.Build(model.get(), u"Plate", plate);
    WriteModel(out, InModels(file), model.get());
}

}  // namespace

// ============================================================================
// The family's writer
// ============================================================================

void WriteThingModels(TDataSetWriter& out) {
    WritePyramid(out, kDefaultModelFile, QColor(40, 200, 70));
    if (std::string(kPlayerModelFile) != kDefaultModelFile) WritePyramid(out, kPlayerModelFile, QColor(40, 200, 70));
    WritePyramid(out, kMonsterModelFile, QColor(220, 40, 40));
    WritePyramid(out, kNPCModelFile, QColor(50, 90, 230));
    WriteBox(out);
    WriteRing(out);
    WriteRod(out);
    WriteWand(out);
    WriteFlag(out, InModels(kRedFlagModelFile), "FlagClothRed", QColor(190, 30, 30));
    WriteFlag(out, InModels(kGreenFlagModelFile), "FlagClothGreen", QColor(30, 140, 50));
    WritePathMarker(out);
    WriteDead(out);
    for (int digit = 0; digit <= 9; ++digit) WriteStoredPlace(out, digit);
}

}  // namespace zarvo::assets
