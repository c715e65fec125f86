/*
 * Paints square pictures pixel by pixel: each picture function hands PaintPicture a lambda that
 * turns (u, v) into a colour by mixing layers of noise and waves. Coordinates are scaled by a
 * whole frequency, and the noise gets that same frequency as its period, so the two must change
 * together or the pattern breaks at the edge. Small offsets to the seed keep the layers of one
 * picture from echoing each other.
 */
#include "assets/model_textures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "assets/procedural.h"

namespace zarvo::assets {

namespace {

constexpr int kSize = 128;

// An S-shaped step from 0 to 1 that is flat at both ends. Smooth(0.1, 0.9, 0.3) has t = 0.25 and
// gives 0.0625 * 2.5 = 0.156. The edges must differ, since their distance is the divisor.
float Smooth(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

float Noise(float u, float v, int freq, int octaves, std::uint32_t seed) {
    return FractalNoise(u * static_cast<float>(freq), v * static_cast<float>(freq), octaves, seed, freq);
}

// At 128 pixels a side, neighbouring pixels land 8 steps apart on this 1024 grid, so each hashes a
// point of its own.
float Grain(float u, float v, std::uint32_t seed) {
    return HashNoise(static_cast<std::int32_t>(u * 1024.0f), static_cast<std::int32_t>(v * 1024.0f), seed);
}

}  // namespace

QImage PaintPicture(int size, const std::function<QColor(float u, float v)>& paint) {
    QImage image(size, size, QImage::Format_ARGB32);
    const auto side = static_cast<float>(size);
    for (int py = 0; py < size; ++py) {
        // ARGB32 stores one 32-bit QRgb per pixel, which is what lets a scan line be written as an
        // array.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(py));
        // Sampled at pixel centres with the rows flipped: for size 4 the top row has v = 0.875 and
        // the bottom row 0.125.
        const float v = 1.0f - (static_cast<float>(py) + 0.5f) / side;
        for (int px = 0; px < size; ++px) line[px] = paint((static_cast<float>(px) + 0.5f) / side, v).rgba();
    }
    return image;
}

QColor PixelAt(const QImage& picture, float u, float v) {
    const int x = std::clamp(static_cast<int>(u * static_cast<float>(picture.width())), 0, picture.width() - 1);
    // At v = 0 the product equals the height, one row too far, so the clamp brings it back to the
    // bottom row.
    const int y = std::clamp(static_cast<int>((1.0f - v) * static_cast<float>(picture.height())), 0, picture.height() - 1);
    return picture.pixelColor(x, y);
}

QImage BarkPicture(const QColor& dark, const QColor& light, std::uint32_t seed, int furrows) {
    return PaintPicture(kSize, [=](float u, float v) {
        // Furrows: a ridge profile across u, bent by noise along v.
        const float bend = FractalNoiseXY(u * 4.0f, v * 2.0f, 3, seed, 4, 2);
        const float across = u * static_cast<float>(furrows) + 0.8f * bend;
        // The ridge profile repeats whenever across grows by 1, so a whole number of furrows meets
        // itself at the edge.
        const float ridge = std::fabs(std::sin(std::numbers::pi_v<float> * across));
        const float streak = FractalNoiseXY(u * 32.0f, v * 4.0f, 3, seed + 1, 32, 4);
        QColor c = Mix(dark, light, 0.65f * Smooth(0.1f, 0.9f, ridge) + 0.35f * streak);
        return Shade(c, 0.85f + 0.3f * Grain(u, v, seed + 2));
    });
}

QImage FoliagePicture(const QColor& dark, const QColor& light, std::uint32_t seed, int leaves) {
    const auto n = static_cast<float>(leaves);
    return PaintPicture(kSize, [=](float u, float v) {
        // Two layers of leaves, one over the other where its leaf is the
        // brighter, so no regular net of edges shows.
        const TCellSample a = CellNoise(u * n, v * n, seed, leaves);
        const TCellSample b = CellNoise(u * n + 0.5f, v * n + 0.37f, seed + 9, leaves);
        const TCellSample& leaf = a.CellValue >= b.CellValue ? a : b;
        const float lit = 1.0f - std::min(leaf.Nearest, 1.0f);
        const float clump = Noise(u, v, 3, 3, seed + 1);
        QColor c = Mix(dark, light, (0.2f + 0.5f * leaf.CellValue + 0.3f * lit) * (0.55f + 0.45f * clump));
        // Shade in the deeper gaps between leaves.
        return Mix(Shade(dark, 0.55f), c, 0.45f + 0.55f * Smooth(0.0f, 0.1f, leaf.Second - leaf.Nearest));
    });
}

QImage StonePicture(const QColor& dark, const QColor& light, std::uint32_t seed) {
    return PaintPicture(kSize, [=](float u, float v) {
        QColor c = Mix(dark, light, Noise(u, v, 6, 5, seed));
        const TCellSample crack = CellNoise(u * 3.0f, v * 3.0f, seed + 1, 3);
        c = Mix(Shade(dark, 0.6f), c, Smooth(0.0f, 0.03f, crack.Second - crack.Nearest) * 0.6f + 0.4f);
        return Shade(c, 0.88f + 0.24f * Grain(u, v, seed + 2));
    });
}

QImage WoodPicture(const QColor& dark, const QColor& light, std::uint32_t seed) {
    return PaintPicture(kSize, [=](float u, float v) {
        const float grain = FractalNoiseXY(u * 2.0f, v * 24.0f, 4, seed, 2, 24);
        const float rings = 0.5f + 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * (v * 6.0f + 2.0f * grain));
        return Shade(Mix(dark, light, 0.6f * grain + 0.4f * rings), 0.9f + 0.2f * Grain(u, v, seed + 1));
    });
}

QImage MetalPicture(const QColor& base, std::uint32_t seed) {
    return PaintPicture(kSize, [=](float u, float v) {
        const float brushed = FractalNoiseXY(u * 2.0f, v * 64.0f, 2, seed, 2, 64);
        // Brightest at v = 0.3 and darkest half a picture away, at v = 0.8.
        const float sheen = 0.5f + 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * (v - 0.3f));
        return Shade(base, 0.7f + 0.25f * brushed + 0.35f * sheen);
    });
}

QImage ClothPicture(const QColor& base, std::uint32_t seed) {
    return PaintPicture(kSize, [=](float u, float v) {
        // With 64 waves over 128 pixels, the pixel centres hit only crests and troughs, so warp
        // alternates between 1 and 0. The product with weft therefore lifts one pixel in four, and
        // another picture size would change the weave.
        const float warp = 0.5f + 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * u * 64.0f);
        const float weft = 0.5f + 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * v * 64.0f);
        const float folds = Noise(u, v, 3, 3, seed);
        return Shade(base, 0.75f + 0.15f * warp * weft + 0.25f * folds);
    });
}

QImage RampPicture(const QColor& bottom, const QColor& top, std::uint32_t seed) {
    return PaintPicture(kSize, [=](float u, float v) {
        const float streak = FractalNoiseXY(u * 16.0f, v * 2.0f, 2, seed, 16, 2);
        return Shade(Mix(bottom, top, v), 0.85f + 0.3f * streak);
    });
}

}  // namespace zarvo::assets
