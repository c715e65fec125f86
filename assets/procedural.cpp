/*
 * Derives its patterns from one integer hash. Value noise blends the hashes of the four lattice
 * corners around a point, fractal noise adds up octaves of that, and cell noise uses hashes to
 * place a point in each cell. Tiling comes from wrapping lattice coordinates before they are
 * hashed, while the position inside the cell stays untouched. NoiseImage joins the parts: pixel to
 * lattice coordinates, to fractal noise, to a colour through Mix. No state is kept between calls,
 * so results depend on the arguments alone.
 */
#include "assets/procedural.h"

#include <algorithm>
#include <cmath>

namespace zarvo::assets {

float HashNoise(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    // Unsigned arithmetic makes negative coordinates and overflow wrap in a defined way.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // A float holds 24 bits exactly, so the largest result, 16777215 / 16777216, stays below 1
    // instead of rounding up to it.
    return static_cast<float>(h & 0xFFFFFF) / 16777216.0f;
}

float ValueNoise(float x, float y, std::uint32_t seed, std::int32_t period) {
    const float fx = std::floor(x), fy = std::floor(y);
    std::int32_t x0 = static_cast<std::int32_t>(fx), y0 = static_cast<std::int32_t>(fy);
    std::int32_t x1 = x0 + 1, y1 = y0 + 1;
    if (period > 0) {
        // The % of a negative value is negative or zero in C++, hence the second step: with period
        // 4, -1 gives (-1 + 4) % 4 = 3.
        auto wrap = [period](std::int32_t v) { return ((v % period) + period) % period; };
        x0 = wrap(x0), x1 = wrap(x1), y0 = wrap(y0), y1 = wrap(y1);
    }
    const float tx = x - fx, ty = y - fy;
    // The smoothstep weights have zero slope at 0 and 1, so neighbouring cells meet without a
    // crease.
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const float top = HashNoise(x0, y0, seed) + (HashNoise(x1, y0, seed) - HashNoise(x0, y0, seed)) * sx;
    const float bottom = HashNoise(x0, y1, seed) + (HashNoise(x1, y1, seed) - HashNoise(x0, y1, seed)) * sx;
    return top + (bottom - top) * sy;
}

float FractalNoise(float x, float y, int octaves, std::uint32_t seed, std::int32_t period) {
    float sum = 0, weight = 1, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += ValueNoise(x, y, seed + static_cast<std::uint32_t>(o) * 101u, period) * weight;
        total += weight;
        weight *= 0.5f;
        x *= 2;
        y *= 2;
        // Must double along with x and y, or the finer octaves would repeat at the wrong width; 0
        // stays 0, which leaves the noise untiled.
        period *= 2;
    }
    // Zero octaves give 0 rather than a division by zero, and the cap keeps rounding from reaching
    // 1.
    return total > 0 ? std::min(sum / total, 0.99999f) : 0.0f;
}

namespace {

std::int32_t Wrap(std::int32_t v, std::int32_t period) { return period > 0 ? ((v % period) + period) % period : v; }

float ValueNoiseXY(float x, float y, std::uint32_t seed, std::int32_t periodX, std::int32_t periodY) {
    const float fx = std::floor(x), fy = std::floor(y);
    const std::int32_t x0 = static_cast<std::int32_t>(fx), y0 = static_cast<std::int32_t>(fy);
    const std::int32_t xa = Wrap(x0, periodX), xb = Wrap(x0 + 1, periodX);
    const std::int32_t ya = Wrap(y0, periodY), yb = Wrap(y0 + 1, periodY);
    const float tx = x - fx, ty = y - fy;
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const float top = HashNoise(xa, ya, seed) + (HashNoise(xb, ya, seed) - HashNoise(xa, ya, seed)) * sx;
    const float bottom = HashNoise(xa, yb, seed) + (HashNoise(xb, yb, seed) - HashNoise(xa, yb, seed)) * sx;
    return top + (bottom - top) * sy;
}

}  // namespace

float FractalNoiseXY(float x, float y, int octaves, std::uint32_t seed, std::int32_t periodX, std::int32_t periodY) {
    float sum = 0, weight = 1, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += ValueNoiseXY(x, y, seed + static_cast<std::uint32_t>(o) * 101u, periodX, periodY) * weight;
        total += weight;
        weight *= 0.5f;
        x *= 2;
        y *= 2;
        periodX *= 2;
        periodY *= 2;
    }
    return total > 0 ? std::min(sum / total, 0.99999f) : 0.0f;
}

TCellSample CellNoise(float x, float y, std::uint32_t seed, std::int32_t period) {
    const std::int32_t cx = static_cast<std::int32_t>(std::floor(x));
    const std::int32_t cy = static_cast<std::int32_t>(std::floor(y));
    TCellSample sample;
    sample.Nearest = 1e9f;
    sample.Second = 1e9f;
    for (std::int32_t dy = -1; dy <= 1; ++dy) {
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
            const std::int32_t gx = cx + dx, gy = cy + dy;
            const std::int32_t hx = Wrap(gx, period), hy = Wrap(gy, period);
            // The hash takes the wrapped cell but the position the unwrapped one, so distances
            // stay continuous across a tile's seam. The jitter keeps each point between 0.15 and
            // 0.85 of its cell.
            const float px = static_cast<float>(gx) + 0.15f + 0.7f * HashNoise(hx, hy, seed);
            const float py = static_cast<float>(gy) + 0.15f + 0.7f * HashNoise(hx, hy, seed + 7u);
            const float d = std::hypot(px - x, py - y);
            if (d < sample.Nearest) {
                // The old nearest moves down to second before it is overwritten.
                sample.Second = sample.Nearest;
                sample.Nearest = d;
                sample.CellValue = HashNoise(hx, hy, seed + 13u);
            } else if (d < sample.Second) {
                sample.Second = d;
            }
        }
    }
    return sample;
}

QColor Mix(const QColor& a, const QColor& b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // Rounds to the nearest level: from 10 to 20 at t = 0.25 is 12.5, which becomes 13.
    auto lerp = [t](int p, int q) { return static_cast<int>(std::lround(static_cast<float>(p) + (q - p) * t)); };
    return QColor(lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue()),
                  lerp(a.alpha(), b.alpha()));
}

QColor Shade(const QColor& c, float factor) {
    auto scale = [factor](int v) { return std::clamp(static_cast<int>(std::lround(v * factor)), 0, 255); };
    return QColor(scale(c.red()), scale(c.green()), scale(c.blue()), c.alpha());
}

QImage NoiseImage(int size, const QColor& dark, const QColor& light, float frequency, int octaves,
                  std::uint32_t seed) {
    QImage image(size, size, QImage::Format_RGB32);
    // Only a whole number of cells can tile, so a frequency of 3.6 becomes 4; the minimum of 1
    // keeps wrapping switched on.
    const std::int32_t period = std::max(1, static_cast<std::int32_t>(std::lround(frequency)));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Dividing by size, not size - 1, stops the last pixel one step short of the period:
            // at size 128 and period 4, pixel 127 is at 3.96875 and the next tile's pixel 0
            // continues at 4.
            const float u = static_cast<float>(x) / static_cast<float>(size) * static_cast<float>(period);
            const float v = static_cast<float>(y) / static_cast<float>(size) * static_cast<float>(period);
            image.setPixelColor(x, y, Mix(dark, light, FractalNoise(u, v, octaves, seed, period)));
        }
    }
    return image;
}

}  // namespace zarvo::assets
