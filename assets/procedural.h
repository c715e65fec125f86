#pragma once
// Small procedural-texture tools shared by the picture and model writers:
// repeatable noise (a fixed hash, no random generator, so every build writes
// the same bytes) and colour mixing.

#include <cstdint>

#include <QColor>
#include <QImage>

namespace zarvo::assets {

// A repeatable value in [0, 1) for the integer lattice point and seed.
float HashNoise(std::int32_t x, std::int32_t y, std::uint32_t seed);
// Smoothly interpolated lattice noise in [0, 1); tiles with the given period
// (in lattice cells) when period > 0.
float ValueNoise(float x, float y, std::uint32_t seed, std::int32_t period = 0);
// Sum of octaves of ValueNoise, normalised to [0, 1); each octave doubles
// the frequency and the period.
float FractalNoise(float x, float y, int octaves, std::uint32_t seed, std::int32_t period = 0);

// FractalNoise with periods of its own along x and y (each doubling with
// the frequency), for patterns stretched along one axis: bark, grain,
// grass blades.
float FractalNoiseXY(float x, float y, int octaves, std::uint32_t seed, std::int32_t periodX, std::int32_t periodY);

// The nearest and second nearest of one jittered point per lattice cell
// (distances in lattice units), and a repeatable value in [0, 1) for the
// nearest point's cell: stones, pebbles, cells of a pattern. Tiles with the
// given period when period > 0.
struct TCellSample {
    float Nearest = 0;
    float Second = 0;
    float CellValue = 0;
};
TCellSample CellNoise(float x, float y, std::uint32_t seed, std::int32_t period = 0);

// a + (b - a) * t per channel, t clamped to [0, 1].
QColor Mix(const QColor& a, const QColor& b, float t);
// The colour with its brightness scaled by factor (clamped to 0..255).
QColor Shade(const QColor& c, float factor);

// A size x size image whose pixel (x, y) is Mix(dark, light, noise) of
// fractal noise that tiles at the image's edges.
QImage NoiseImage(int size, const QColor& dark, const QColor& light, float frequency, int octaves,
                  std::uint32_t seed);

}  // namespace zarvo::assets
