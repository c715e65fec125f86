// The ground models "Models\Terrain\Terrain_Main.cgm" (ground style 0) and
// "Models\Terrain\Terrain_Blasted.cgm" (style 1). The terrain takes only the
// texture of a model's first element: one 1024 x 1024 picture holding a
// square of ground for every cell type, where the terrain's layout puts it
// (GroundTileOf). Each square repeats over its cells without a seam. The
// element itself is a board that shows the whole picture, so the editor
// shows what a ground model holds.
//
// Sections: paint helpers, the ground of each cell type, the blasted
// ground, the pictures, the models.
#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "assets/data_set.h"
#include "assets/mesh_builder.h"
#include "assets/procedural.h"
#include "client/world/ground_tiles.h"
#include "client/world/terrain.h"
#include "engine/model_editing.h"
#include "engine/model_records.h"

namespace zarvo::assets {

namespace {

constexpr int kPictureSize = 1024;

// ============================================================================
// Paint helpers
// ============================================================================

// A ground paints the square of its cell type: u and v run from 0 to 1
// across the square (v upward) and the result must repeat with period 1.
using TGroundPaint = std::function<QColor(float u, float v)>;

// Repeating fractal noise over the square with freq lattice cells across.
float Noise(float u, float v, int freq, int octaves, std::uint32_t seed) {
    return FractalNoise(u * static_cast<float>(freq), v * static_cast<float>(freq), octaves, seed, freq);
}

// Noise stretched along u (freqU cells across) against v (freqV cells).
float Streaks(float u, float v, int freqU, int freqV, int octaves, std::uint32_t seed) {
    return FractalNoiseXY(u * static_cast<float>(freqU), v * static_cast<float>(freqV), octaves, seed, freqU, freqV);
}

// Repeating cells (stones, pebbles) with freq cells across.
TCellSample Cells(float u, float v, int freq, std::uint32_t seed) {
    return CellNoise(u * static_cast<float>(freq), v * static_cast<float>(freq), seed, freq);
}

// Fine grain: one value per texel, repeatable.
float Grain(float u, float v, std::uint32_t seed) {
    return HashNoise(static_cast<std::int32_t>(u * 4096.0f), static_cast<std::int32_t>(v * 4096.0f), seed);
}

float Smooth(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Distance to the nearest line of a grid of n lines across (0 on a line,
// 0.5 half way between), for joints of tiles, slabs and planks.
float GridDistance(float x, int n) {
    const float f = x * static_cast<float>(n);
    const float frac = f - std::floor(f);
    return std::min(frac, 1.0f - frac);
}

// ============================================================================
// The ground of each cell type
// ============================================================================

QColor Meadow(float u, float v, std::uint32_t seed) {
    const float patches = Noise(u, v, 6, 4, seed);
    const float blades = Streaks(u, v, 120, 30, 2, seed + 1);
    QColor c = Mix(QColor(52, 86, 30), QColor(96, 128, 44), patches);
    c = Shade(c, 0.8f + 0.4f * blades);
    const float fleck = Grain(u, v, seed + 2);
    if (fleck > 0.97f) c = Mix(c, QColor(150, 160, 70), 0.6f);
    if (fleck < 0.03f) c = Shade(c, 0.6f);
    return c;
}

QColor Soil(float u, float v, std::uint32_t seed, const QColor& dark, const QColor& light) {
    const float clods = Noise(u, v, 12, 4, seed);
    QColor c = Mix(dark, light, clods);
    const TCellSample pebble = Cells(u, v, 40, seed + 3);
    if (pebble.Nearest < 0.18f && pebble.CellValue > 0.6f)
        c = Mix(c, QColor(128, 120, 108), 0.7f * (1.0f - pebble.Nearest / 0.18f));
    return Shade(c, 0.85f + 0.3f * Grain(u, v, seed + 4));
}

QColor Stone(float u, float v, std::uint32_t seed, const QColor& dark, const QColor& light) {
    const float n = Noise(u, v, 8, 5, seed);
    QColor c = Mix(dark, light, n);
    return Shade(c, 0.9f + 0.2f * Grain(u, v, seed + 1));
}

// Slabs laid in a grid of n across, each a little different, with dark joints.
QColor Paving(float u, float v, int n, std::uint32_t seed, const QColor& dark, const QColor& light, float joint) {
    const auto slabU = static_cast<std::int32_t>(std::floor(u * static_cast<float>(n)));
    const auto slabV = static_cast<std::int32_t>(std::floor(v * static_cast<float>(n)));
    const float tint = HashNoise(slabU, slabV, seed);
    QColor c = Stone(u, v, seed + 1, dark, light);
    c = Shade(c, 0.85f + 0.3f * tint);
    const float d = std::min(GridDistance(u, n), GridDistance(v, n));
    return Mix(Shade(dark, 0.45f), c, Smooth(joint * 0.5f, joint, d));
}

QColor Planks(float u, float v, std::uint32_t seed) {
    // Eight planks across the square (four a cell), grain along u; each
    // plank has a joint at its own place along its length.
    const float across = v * 8.0f;
    const auto plank = static_cast<std::int32_t>(std::floor(across));
    const float grain = Streaks(u, v, 4, 96, 3, seed + static_cast<std::uint32_t>(plank) * 17u);
    QColor c = Mix(QColor(70, 42, 22), QColor(128, 84, 46), grain);
    c = Shade(c, 0.85f + 0.3f * HashNoise(plank, 0, seed));
    const float edge = GridDistance(v, 8);
    c = Mix(QColor(30, 18, 10), c, Smooth(0.02f, 0.06f, edge));
    const float jointAt = HashNoise(plank, 1, seed);
    float along = u - jointAt;
    along -= std::floor(along);
    const float joint = std::min(along, 1.0f - along) * 2.0f;
    return Mix(QColor(30, 18, 10), c, Smooth(0.005f, 0.02f, joint));
}

QColor Cobbles(float u, float v, int freq, std::uint32_t seed, const QColor& dark, const QColor& light) {
    const TCellSample s = Cells(u, v, freq, seed);
    const float edge = s.Second - s.Nearest;
    QColor c = Mix(dark, light, 0.3f + 0.7f * s.CellValue);
    // Rounded tops: lighter in the middle of each stone.
    c = Shade(c, 1.15f - 0.5f * s.Nearest);
    c = Shade(c, 0.9f + 0.2f * Grain(u, v, seed + 5));
    return Mix(QColor(40, 36, 30), c, Smooth(0.04f, 0.16f, edge));
}

QColor Sand(float u, float v, std::uint32_t seed) {
    const float dunes = Noise(u, v, 4, 3, seed);
    const float ripples = 0.5f + 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * (u * 12.0f + 2.0f * dunes));
    QColor c = Mix(QColor(176, 150, 100), QColor(214, 192, 140), 0.6f * dunes + 0.4f * ripples);
    return Shade(c, 0.88f + 0.24f * Grain(u, v, seed + 1));
}

QColor Water(float u, float v, std::uint32_t seed, const QColor& deep, const QColor& light) {
    const float waves = Noise(u, v, 4, 4, seed);
    const TCellSample s = Cells(u + 0.3f * waves, v, 6, seed + 1);
    const float caustic = Smooth(0.0f, 0.12f, s.Second - s.Nearest);
    QColor c = Mix(deep, light, waves);
    return Mix(Shade(light, 1.25f), c, 0.55f + 0.45f * caustic);
}

// Round spots of the given colours (flowers, leaves) over a ground, radius
// in cells of the spot lattice.
QColor Dots(const QColor& ground, float u, float v, std::uint32_t seed, float radius, const std::vector<QColor>& colours) {
    const TCellSample s = Cells(u, v, 24, seed);
    if (s.Nearest > radius || s.CellValue < 0.2f) return ground;
    const auto pick = static_cast<std::size_t>(HashNoise(static_cast<std::int32_t>(s.CellValue * 9973.0f), 0, seed) *
                                               static_cast<float>(colours.size()));
    return Mix(colours[std::min(pick, colours.size() - 1)], ground, s.Nearest / radius * 0.6f);
}

struct TGround {
    std::int32_t CellType;
    TGroundPaint Paint;
};

// The ground of every cell type with a square of its own; the void has
// none to show.
std::vector<TGround> MainGrounds() {
    std::vector<TGround> g;
    // 0: the plain ground of a map: meadow.
    g.push_back({0, [](float u, float v) { return Meadow(u, v, 11); }});
    // 1 to 4: the rings of a dug crater, from torn turf at the rim to the
    // dark pit at the centre.
    g.push_back({1, [](float u, float v) {
                     const float turf = Noise(u, v, 8, 3, 21);
                     const QColor soil = Soil(u, v, 22, QColor(72, 50, 30), QColor(112, 82, 52));
                     return Mix(soil, Meadow(u, v, 23), Smooth(0.45f, 0.6f, turf));
                 }});
    g.push_back({2, [](float u, float v) { return Soil(u, v, 31, QColor(78, 54, 32), QColor(126, 92, 58)); }});
    g.push_back({3, [](float u, float v) { return Soil(u, v, 41, QColor(52, 38, 26), QColor(88, 66, 46)); }});
    g.push_back({4, [](float u, float v) {
                     QColor c = Soil(u, v, 51, QColor(24, 20, 18), QColor(54, 44, 36));
                     const TCellSample rock = Cells(u, v, 16, 52);
                     if (rock.Nearest < 0.22f) c = Mix(QColor(86, 82, 76), c, rock.Nearest / 0.22f);
                     return c;
                 }});
    // 5: bare trodden earth.
    g.push_back({5, [](float u, float v) { return Soil(u, v, 61, QColor(112, 86, 56), QColor(152, 124, 86)); }});
    // 6 to 8, a square over two by two cells: flagstones, floor boards and
    // cobbles.
    g.push_back({6, [](float u, float v) {
                     return Paving(u, v, 2, 71, QColor(92, 92, 88), QColor(150, 148, 140), 0.03f);
                 }});
    g.push_back({7, [](float u, float v) { return Planks(u, v, 81); }});
    g.push_back({8, [](float u, float v) {
                     return Cobbles(u, v, 10, 91, QColor(80, 82, 88), QColor(140, 142, 150));
                 }});
    // 9: steep ground: bare rock in layers.
    g.push_back({9, [](float u, float v) {
                     const float bend = Noise(u, v, 3, 3, 101);
                     const float layers = 0.5f + 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * (v * 6.0f + 0.8f * bend));
                     QColor c = Stone(u, v, 102, QColor(100, 78, 56), QColor(164, 132, 98));
                     c = Shade(c, 0.7f + 0.45f * layers);
                     // Cracks here and there, not a net of them.
                     const TCellSample crack = Cells(u, v, 4, 103);
                     const float broken = Noise(u, v, 5, 2, 104);
                     if (broken > 0.5f) c = Mix(QColor(40, 32, 26), c, Smooth(0.0f, 0.025f, crack.Second - crack.Nearest));
                     return c;
                 }});
    // 11: sand.
    g.push_back({11, [](float u, float v) { return Sand(u, v, 111); }});

    // 101 to 118: one cell each.
    g.push_back({101, [](float u, float v) {  // shallow water
                     return Water(u, v, 201, QColor(30, 110, 120), QColor(90, 170, 170));
                 }});
    g.push_back({102, [](float u, float v) {  // deep water
                     return Water(u, v, 202, QColor(10, 30, 80), QColor(30, 70, 130));
                 }});
    g.push_back({103, [](float u, float v) {  // mud with puddles
                     QColor c = Soil(u, v, 203, QColor(44, 32, 20), QColor(74, 56, 36));
                     const float puddle = Noise(u, v, 3, 3, 204);
                     return Mix(c, QColor(112, 116, 112), Smooth(0.5f, 0.54f, puddle) * 0.8f);
                 }});
    g.push_back({104, [](float u, float v) {  // snow
                     const float drift = Noise(u, v, 4, 4, 205);
                     return Shade(Mix(QColor(196, 204, 222), QColor(246, 248, 252), drift),
                                  0.96f + 0.04f * Grain(u, v, 206));
                 }});
    g.push_back({105, [](float u, float v) {  // ice
                     const TCellSample crack = Cells(u, v, 4, 207);
                     const QColor c = Mix(QColor(120, 180, 210), QColor(180, 226, 240), Noise(u, v, 3, 3, 208));
                     return Mix(QColor(240, 250, 255), c, Smooth(0.0f, 0.04f, crack.Second - crack.Nearest));
                 }});
    g.push_back({106, [](float u, float v) {  // gravel
                     return Cobbles(u, v, 14, 209, QColor(90, 90, 92), QColor(170, 168, 164));
                 }});
    g.push_back({107, [](float u, float v) {  // moss
                     const float n = Noise(u, v, 6, 5, 210);
                     return Shade(Mix(QColor(70, 110, 20), QColor(140, 170, 40), n), 0.9f + 0.2f * Grain(u, v, 211));
                 }});
    g.push_back({108, [](float u, float v) {  // flower meadow
                     return Dots(Meadow(u, v, 212), u, v, 213, 0.3f,
                                 {QColor(240, 240, 240), QColor(240, 210, 40), QColor(210, 50, 50), QColor(150, 90, 200)});
                 }});
    g.push_back({109, [](float u, float v) {  // straw and dry grass
                     const float blades = Streaks(u, v, 6, 48, 3, 214);
                     return Mix(QColor(140, 110, 40), QColor(216, 186, 96), blades);
                 }});
    g.push_back({110, [](float u, float v) {  // fallen leaves
                     const QColor ground = Soil(u, v, 215, QColor(60, 40, 22), QColor(90, 62, 36));
                     return Dots(ground, u, v, 216, 0.5f,
                                 {QColor(200, 90, 20), QColor(170, 40, 20), QColor(210, 160, 40), QColor(130, 70, 30)});
                 }});
    g.push_back({111, [](float u, float v) {  // marsh
                     const float wet = Noise(u, v, 4, 4, 217);
                     const QColor reeds = Mix(QColor(70, 80, 30), QColor(110, 116, 50), Streaks(u, v, 10, 40, 2, 218));
                     return Mix(reeds, QColor(36, 52, 44), Smooth(0.55f, 0.6f, wet));
                 }});
    g.push_back({112, [](float u, float v) {  // lava under its crust
                     const TCellSample crust = Cells(u, v, 5, 219);
                     const float glow = 1.0f - Smooth(0.0f, 0.12f, crust.Second - crust.Nearest);
                     const QColor rock = Mix(QColor(28, 20, 18), QColor(60, 44, 36), Noise(u, v, 8, 3, 220));
                     return Mix(rock, QColor(255, 140, 20), glow);
                 }});
    g.push_back({113, [](float u, float v) {  // ash
                     const float n = Noise(u, v, 6, 5, 221);
                     QColor c = Mix(QColor(70, 70, 70), QColor(130, 128, 124), n);
                     return Grain(u, v, 222) > 0.9f ? Shade(c, 0.5f) : c;
                 }});
    g.push_back({114, [](float u, float v) {  // marble
                     const float vein = std::fabs(std::sin(2.0f * std::numbers::pi_v<float> * (u + v + 1.5f * Noise(u, v, 3, 5, 223))));
                     return Mix(QColor(120, 110, 104), QColor(236, 226, 212), Smooth(0.0f, 0.12f, vein));
                 }});
    g.push_back({115, [](float u, float v) {  // dungeon floor: dark square tiles
                     return Paving(u, v, 2, 224, QColor(40, 40, 46), QColor(76, 76, 84), 0.05f);
                 }});
    g.push_back({116, [](float u, float v) {  // terracotta tiles
                     return Paving(u, v, 2, 225, QColor(140, 60, 34), QColor(196, 96, 56), 0.05f);
                 }});
    g.push_back({117, [](float u, float v) {  // carpet
                     const float d = std::fabs(u - 0.5f) + std::fabs(v - 0.5f);
                     const float band = std::fabs(std::sin(d * 6.0f * std::numbers::pi_v<float>));
                     QColor c = Mix(QColor(110, 16, 20), QColor(160, 30, 30), Streaks(u, v, 64, 64, 1, 226));
                     return Mix(QColor(200, 160, 60), c, Smooth(0.1f, 0.25f, band));
                 }});
    g.push_back({118, [](float u, float v) {  // tilled field in furrows
                     const float furrow = 0.5f + 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * v * 4.0f);
                     QColor c = Soil(u, v, 227, QColor(50, 32, 20), QColor(96, 66, 40));
                     return Shade(c, 0.55f + 0.55f * furrow);
                 }});
    return g;
}

// ============================================================================
// The blasted ground
// ============================================================================

// A ground after fire and battle, from the same ground unburnt: greyer,
// darker, scorched in patches, each still its own; the plain ground is
// burnt grass and the crater rings are charred, with embers at the centre.
QColor Blasted(std::int32_t type, float u, float v, QColor c) {
    if (type == 0) c = Mix(QColor(78, 66, 44), QColor(120, 104, 70), Noise(u, v, 8, 4, 301));
    // The crater's rings darken to its charred middle.
    if (type >= 1 && type <= 4) c = Shade(c, 1.0f - 0.17f * static_cast<float>(type));
    // Lava keeps its glow.
    const float grey = 0.3f * c.redF() + 0.5f * c.greenF() + 0.2f * c.blueF();
    if (type != 112) c = Mix(c, QColor::fromRgbF(grey, grey, grey), 0.35f);
    c = Shade(c, 0.85f);
    const float scorch = Noise(u, v, 5, 4, 302 + static_cast<std::uint32_t>(type));
    c = Mix(c, QColor(18, 16, 14), Smooth(0.62f, 0.75f, scorch) * 0.7f);
    if (type == 4) {
        const TCellSample ember = Cells(u, v, 20, 303);
        if (ember.Nearest < 0.1f && ember.CellValue > 0.7f) c = Mix(QColor(255, 110, 20), c, ember.Nearest / 0.1f);
    }
    return c;
}

// ============================================================================
// The pictures
// ============================================================================

// Calls texel(x, y, u, v) for every texel of the square (the whole picture
// when whole is set, u and v then running over the square's repeats), with
// x, y in picture rows top-down and u, v in [0, 1) across the square.
template <class Texel>
void ForEachTexel(const TGroundTile& tile, bool whole, Texel texel) {
    const auto size = static_cast<float>(kPictureSize);
    const int x0 = whole ? 0 : static_cast<int>(std::lround(tile.S0 * size));
    const int x1 = whole ? kPictureSize : static_cast<int>(std::lround((tile.S0 + tile.Size) * size));
    // Texture rows run bottom-up, picture rows top-down.
    const int y0 = whole ? 0 : kPictureSize - static_cast<int>(std::lround((tile.T0 + tile.Size) * size));
    const int y1 = whole ? kPictureSize : kPictureSize - static_cast<int>(std::lround(tile.T0 * size));
    for (int py = y0; py < y1; ++py) {
        const float t = 1.0f - (static_cast<float>(py) + 0.5f) / size;
        for (int px = x0; px < x1; ++px) {
            const float s = (static_cast<float>(px) + 0.5f) / size;
            float u = (s - tile.S0) / tile.Size;
            float v = (t - tile.T0) / tile.Size;
            texel(px, py, u - std::floor(u), v - std::floor(v));
        }
    }
}

// Paints every ground into its square of the layout; the plain ground
// first fills the whole picture, so unused squares and the seams between
// squares blend in at a distance.
QImage GroundPicture(const std::vector<TGround>& grounds) {
    QImage image(kPictureSize, kPictureSize, QImage::Format_RGB32);
    for (int pass = 0; pass < 2; ++pass)
        for (const TGround& ground : grounds) {
            if ((ground.CellType == 0) != (pass == 0)) continue;
            ForEachTexel(GroundTileOf(ground.CellType), pass == 0, [&](int x, int y, float u, float v) {
                reinterpret_cast<QRgb*>(image.scanLine(y))[x] = ground.Paint(u, v).rgb();
            });
        }
    return image;
}

// The blasted picture, square by square from the unburnt one.
QImage BlastedPicture(const QImage& main, const std::vector<TGround>& grounds) {
    QImage image(kPictureSize, kPictureSize, QImage::Format_RGB32);
    for (int pass = 0; pass < 2; ++pass)
        for (const TGround& ground : grounds) {
            if ((ground.CellType == 0) != (pass == 0)) continue;
            ForEachTexel(GroundTileOf(ground.CellType), pass == 0, [&](int x, int y, float u, float v) {
                const QColor under = QColor::fromRgb(reinterpret_cast<const QRgb*>(main.constScanLine(y))[x]);
                reinterpret_cast<QRgb*>(image.scanLine(y))[x] = Blasted(ground.CellType, u, v, under).rgb();
            });
        }
    return image;
}

// ============================================================================
// The models
// ============================================================================

// A ground model: one element, "Ground", a board standing upright and
// facing both ways, with the ground picture over it.
void WriteGroundModel(TDataSetWriter& out, const std::string& file, const std::string& textureName,
                      const QImage& picture) {
    vn3d::TModelPtr model{vn3d::NewModel()};
    vn3d::TBaseTextureClass* texture = MakeTexture(textureName, picture);
    TMeshBuilder board;
    board.Quad({-0.4f, 0.0f, 0.0f}, {0.4f, 0.0f, 0.0f}, {0.4f, 0.8f, 0.0f}, {-0.4f, 0.8f, 0.0f});
    board.AddBackFaces(0);
    board.Build(model.get(), u"Ground", texture);
    vn3d::ComputeModelBounds(model.get());
    out.Model(file, model.get());
}

}  // namespace

void WriteGroundModels(TDataSetWriter& out) {
    const std::vector<TGround> grounds = MainGrounds();
    const QImage main = GroundPicture(grounds);
    WriteGroundModel(out, kGroundModelFiles[0], "Ground_Main", main);
    WriteGroundModel(out, kGroundModelFiles[1], "Ground_Blasted", BlastedPicture(main, grounds));
}

}  // namespace zarvo::assets
