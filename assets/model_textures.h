#pragma once
// Pictures for the textures of models, made from repeatable noise: bark,
// foliage, stone, wood, metal, cloth and colour ramps. Each repeats across
// its edges (so lathes and tubes show no seam where u wraps) and the same
// arguments always give the same pixels. Square pictures of a power-of-two
// side, as textures need.

#include <cstdint>
#include <functional>

#include <QColor>
#include <QImage>

namespace zarvo::assets {

// A picture from a function of (u, v) in [0, 1): u to the right, v upward
// (texture coordinates; picture rows run top-down). Alpha is kept.
QImage PaintPicture(int size, const std::function<QColor(float u, float v)>& paint);
// The pixel of a picture at (u, v) in [0, 1), as PaintPicture lays them
// out: for painting one picture over another.
QColor PixelAt(const QImage& picture, float u, float v);

// Bark: furrows running along v, ridges lighter.
QImage BarkPicture(const QColor& dark, const QColor& light, std::uint32_t seed, int furrows = 10);
// Foliage seen from outside: overlapping leaves, lit tops and dark gaps.
QImage FoliagePicture(const QColor& dark, const QColor& light, std::uint32_t seed, int leaves = 20);
// Stone: mottled, with fine grain and a few darker cracks.
QImage StonePicture(const QColor& dark, const QColor& light, std::uint32_t seed);
// Wood: grain along u.
QImage WoodPicture(const QColor& dark, const QColor& light, std::uint32_t seed);
// Metal: brushed along u, a soft band of sheen along v.
QImage MetalPicture(const QColor& base, std::uint32_t seed);
// Cloth: a fine weave over the base colour.
QImage ClothPicture(const QColor& base, std::uint32_t seed);
// A ramp along v from bottom to top, with faint streaks along v.
QImage RampPicture(const QColor& bottom, const QColor& top, std::uint32_t seed);

}  // namespace zarvo::assets
