// Pictures of the composite human models: the faces (five skin tones with
// their features, four eye colours, and the closed eyes of each face), the
// hair colours, and each body's clothes.
//
// A face picture wraps around the head: u runs around it with the face in
// the middle (u = 0.5), v from the bottom of the neck (0) to the crown (1).
// The closed-eyes picture of a face differs from its open ones only where
// the eyes are, so a blink changes nothing else.
//
// A body picture holds each part of the body in a cell of its own (see
// HumanAtlasCell); u runs around a part (0.5 in front), v along it.
#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "assets/human_mesh.h"
#include "assets/human_parts.h"
#include "assets/procedural.h"

namespace zarvo::assets {

namespace {

// Unpacks a 0xRRGGBB number, red in the high byte, into an opaque colour: 0xE2B18B gives 226, 177,
// 139.
QColor Rgb(unsigned value) { return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF); }

// ============================================================================
// Faces
// ============================================================================

constexpr int kFaceSize = 256;
// Where the features lie: texture v of eyes, brows, nose, mouth and chin,
// the eyes' distance from the middle in u and their half width and height.
constexpr float kEyeV = 0.574f;
// These heights and the half sizes below are fractions of the whole picture, so they scale with
// kFaceSize. At 256 pixels kBrowV lands on row (1 - 0.650) * 256 = 89.6, and the eyes sit 0.058 *
// 256 = 14.8 pixels either side of the middle.
constexpr float kBrowV = 0.650f;
constexpr float kNoseV = 0.455f;
constexpr float kMouthV = 0.372f;
constexpr float kEyeU = 0.058f;
constexpr float kEyeHalfU = 0.024f;
// EyeShape puts its upper curve's control points at 1.25 times this. A cubic reaches only three
// quarters of that height, so the almond rises about 0.94 * 0.017 above kEyeV, close to the half
// height given here.
constexpr float kEyeHalfV = 0.017f;

// The traits by which one face style differs from another. The positions of the features are
// shared constants, so every style has its eyes, nose and mouth in the same place.
struct TFaceStyle {
    QColor Skin;
    QColor Brows;
    QColor Lips;
    // Brow thickness, mouth half width (u) and lip fullness.
    float BrowWidth;
    float MouthU;
    float LipHeight;
    bool Freckles;
};

// Style 1 has no case of its own: it and any number outside 2 to 5 get the default, which is also
// the only face with freckles. The values follow the field order of TFaceStyle, so a new field has
// to be added to each row.
TFaceStyle FaceStyle(std::int32_t style) {
    switch (style) {
        case 2:
            return {Rgb(0xE2B18B), Rgb(0x3A2A20), Rgb(0xB86A5E), 3.0f, 0.056f, 1.25f, false};
        case 3:
            return {Rgb(0xC68E62), Rgb(0x2A1E16), Rgb(0xA65A4A), 3.6f, 0.060f, 1.1f, false};
        case 4:
            return {Rgb(0x8E5B3C), Rgb(0x1E1612), Rgb(0x7A3E32), 3.2f, 0.062f, 1.35f, false};
        case 5:
            return {Rgb(0x5E3B27), Rgb(0x141010), Rgb(0x5A2E26), 3.0f, 0.060f, 1.3f, false};
        default:
            return {Rgb(0xEBC0A0), Rgb(0x6B4A30), Rgb(0xC87A72), 2.6f, 0.054f, 1.0f, true};
    }
}

// Pattern 1 and unknown numbers share the default brown. Pattern 0 does not get here, because
// HumanFacePicture paints closed eyes for it.
QColor EyeColour(std::int32_t pattern) {
    switch (pattern) {
        case 2:
            return Rgb(0x3A6FB0);
        case 3:
            return Rgb(0x4F8A3C);
        case 4:
            return Rgb(0x7D8A96);
        default:
            return Rgb(0x6B4423);
    }
}

// Turns texture coordinates into pixels. Image rows run downwards while v runs upwards, hence 1 -
// v: the point (0.5, 0.574) becomes x = 128, y = 109.06.
QPointF FacePoint(float u, float v) {
    return {static_cast<double>(u * kFaceSize), static_cast<double>((1.0f - v) * kFaceSize)};
}

// An almond from the inner to the outer corner of an eye.
QPainterPath EyeShape(float centreU) {
    // The outer corner lies away from the middle of the face, so the sign of the offset depends on
    // the side. For centreU = 0.558 inner is 0.534 and outer 0.582; for 0.442 they are 0.466 and
    // 0.418, the mirror image.
    const float inner = centreU - (centreU > 0.5f ? kEyeHalfU : -kEyeHalfU);
    const float outer = centreU + (centreU > 0.5f ? kEyeHalfU : -kEyeHalfU);
    QPainterPath path(FacePoint(inner, kEyeV));
    path.cubicTo(FacePoint(inner + (outer - inner) * 0.25f, kEyeV + kEyeHalfV * 1.25f),
                 FacePoint(inner + (outer - inner) * 0.7f, kEyeV + kEyeHalfV * 1.25f), FacePoint(outer, kEyeV + 0.003f));
    // The second curve runs back from outer to inner, so its control points come in reverse order.
    // It returns to the starting point and closes the outline.
    path.cubicTo(FacePoint(inner + (outer - inner) * 0.7f, kEyeV - kEyeHalfV * 0.95f),
                 FacePoint(inner + (outer - inner) * 0.25f, kEyeV - kEyeHalfV * 0.95f), FacePoint(inner, kEyeV));
    return path;
}

// The skin with its shading, the ears, nose, mouth and brows: everything
// but the eyes.
void PaintFaceSkin(QImage& image, const TFaceStyle& s, std::int32_t style) {
    // This runs before either eye painter, since the loop below overwrites every pixel of the
    // image. It writes whole rows as QRgb and so needs a format with 32 bits a pixel, such as the
    // RGB32 that HumanFacePicture creates.
    const QColor shadow = Shade(s.Skin, 0.78f);
    const QColor blush = Mix(s.Skin, Rgb(0xD86A5A), 0.22f);
    for (int y = 0; y < kFaceSize; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kFaceSize; ++x) {
            // Samples at the middle of the pixel: x = 0 gives u = 0.00195, and x = 127 and 128 lie
            // equally far from 0.5, which keeps the shading symmetrical.
            const float u = (static_cast<float>(x) + 0.5f) / kFaceSize;
            const float v = 1.0f - (static_cast<float>(y) + 0.5f) / kFaceSize;
            const float front = std::fabs(u - 0.5f);
            QColor c = s.Skin;
            // Under the chin and down the neck.
            c = Mix(c, shadow, Smooth(0.27f, 0.20f, v) * Smooth(0.2f, 0.05f, front) * 0.8f + Smooth(0.2f, 0.08f, v) * 0.25f);
            // Cheeks.
            for (float side : {-1.0f, 1.0f}) {
                // A soft spot that fades as a bell curve: du and dv are distances in units of the
                // spot's radius. At the centre the weight is 0.8, one radius away it is 0.8 *
                // exp(-1) = 0.29. The centres lie at u = 0.415 and 0.585.
                const float du = (u - 0.5f - side * 0.085f) / 0.045f, dv = (v - 0.455f) / 0.05f;
                c = Mix(c, blush, std::exp(-(du * du + dv * dv)) * 0.8f);
            }
            // Eye sockets, a little darker.
            for (float side : {-1.0f, 1.0f}) {
                const float du = (u - 0.5f - side * kEyeU) / 0.04f, dv = (v - kEyeV) / 0.035f;
                c = Mix(c, shadow, std::exp(-(du * du + dv * dv)) * 0.35f);
            }
            // Subtracting 0.5 centres the noise on zero, so the grain both lightens and darkens.
            // The style is part of the seed, which gives each face its own grain.
            const float grain = ValueNoise(u * 64, v * 64, 11u + static_cast<std::uint32_t>(style), 64) - 0.5f;
            c = Shade(c, 1.0f + grain * 0.05f);
            if (s.Freckles) {
                // Integer division gives each block of 3 by 3 pixels one shared value, so a
                // freckle is a small square instead of a single pixel. The area weight below
                // confines them to a band around 0.07 from the middle at v = 0.49.
                const float f = HashNoise(x / 3, y / 3, 77u);
                const float area = Smooth(0.15f, 0.05f, std::fabs(front - 0.07f)) * Smooth(0.06f, 0.0f, std::fabs(v - 0.49f));
                if (f > 0.86f) c = Mix(c, Shade(s.Skin, 0.7f), area * 0.6f);
            }
            line[x] = c.rgb();
        }
    }

    // The painter starts only after the rows are written and ends with this function. Qt allows
    // one active painter on an image, so it has to be gone before an eye painter opens its own.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Ears: a darker rim and a hollow.
    for (float u : {0.25f, 0.75f}) {
        // The ears sit a quarter turn either side of the face. The wide rim goes first and the
        // hollow over it, as the later ellipse covers the earlier one.
        painter.setBrush(Shade(s.Skin, 0.85f));
        painter.drawEllipse(FacePoint(u, 0.50f), 0.028 * kFaceSize, 0.07 * kFaceSize);
        painter.setBrush(Shade(s.Skin, 0.68f));
        painter.drawEllipse(FacePoint(u, 0.50f), 0.012 * kFaceSize, 0.04 * kFaceSize);
    }
    // Nose: the shadow along one side, the nostrils.
    painter.setBrush(Mix(s.Skin, shadow, 0.5f));
    // The outline goes down the outer edge to the nose tip and back up nearer the middle. It lies
    // wholly at u below 0.5, so only one side of the nose is shaded.
    QPainterPath ridge(FacePoint(0.485f, 0.56f));
    ridge.cubicTo(FacePoint(0.478f, 0.52f), FacePoint(0.474f, 0.48f), FacePoint(0.478f, kNoseV));
    ridge.lineTo(FacePoint(0.488f, kNoseV + 0.01f));
    ridge.cubicTo(FacePoint(0.486f, 0.49f), FacePoint(0.49f, 0.53f), FacePoint(0.49f, 0.56f));
    painter.drawPath(ridge);
    painter.setBrush(Shade(s.Skin, 0.55f));
    for (float side : {-1.0f, 1.0f})
        painter.drawEllipse(FacePoint(0.5f + side * 0.012f, kNoseV - 0.004f), 0.006 * kFaceSize, 0.0045 * kFaceSize);
    // Mouth: upper and lower lip, the line between them.
    const float m = s.MouthU;
    // Lip height in v: a LipHeight of 1.35 gives 0.0162, about 4 pixels. Both lips and the line
    // between them scale with it.
    const float h = 0.012f * s.LipHeight;
    // The curve ends at 0.8 h in the middle while its neighbouring control points stand at 1.2 h,
    // which leaves the dip at the centre of the upper lip. The closing edge runs straight between
    // the corners at kMouthV, the same edge as the lower lip's.
    QPainterPath upper(FacePoint(0.5f - m, kMouthV));
    upper.cubicTo(FacePoint(0.5f - m * 0.5f, kMouthV + h * 1.1f), FacePoint(0.5f - m * 0.15f, kMouthV + h * 1.2f),
                  FacePoint(0.5f, kMouthV + h * 0.8f));
    upper.cubicTo(FacePoint(0.5f + m * 0.15f, kMouthV + h * 1.2f), FacePoint(0.5f + m * 0.5f, kMouthV + h * 1.1f),
                  FacePoint(0.5f + m, kMouthV));
    upper.closeSubpath();
    painter.setBrush(Shade(s.Lips, 0.88f));
    painter.drawPath(upper);
    QPainterPath lower(FacePoint(0.5f - m, kMouthV));
    lower.cubicTo(FacePoint(0.5f - m * 0.5f, kMouthV - h * 1.5f), FacePoint(0.5f + m * 0.5f, kMouthV - h * 1.5f),
                  FacePoint(0.5f + m, kMouthV));
    lower.closeSubpath();
    painter.setBrush(s.Lips);
    painter.drawPath(lower);
    // Drawn last, this stroke covers the seam where the two lips meet. The brush has to be off,
    // since drawPath would otherwise also fill the area between the curve and its chord.
    painter.setPen(QPen(Shade(s.Lips, 0.5f), 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    QPainterPath line(FacePoint(0.5f - m, kMouthV));
    line.cubicTo(FacePoint(0.5f - m * 0.4f, kMouthV - h * 0.2f), FacePoint(0.5f + m * 0.4f, kMouthV - h * 0.2f),
                 FacePoint(0.5f + m, kMouthV));
    painter.drawPath(line);
    // Brows.
    painter.setPen(QPen(s.Brows, s.BrowWidth * kFaceSize / 128.0, Qt::SolidLine, Qt::RoundCap));
    // Multiplying each offset by side mirrors the brow: on the right it runs from u = 0.532 to
    // 0.588, on the left from 0.468 to 0.412. The strokes rely on the empty brush left from the
    // mouth line. The pen width follows the picture size: BrowWidth 3.0 gives 6 pixels at 256.
    for (float side : {-1.0f, 1.0f}) {
        const float c = 0.5f + side * kEyeU;
        QPainterPath brow(FacePoint(c - side * 0.026f, kBrowV - 0.006f));
        brow.cubicTo(FacePoint(c - side * 0.008f, kBrowV + 0.010f), FacePoint(c + side * 0.014f, kBrowV + 0.010f),
                     FacePoint(c + side * 0.030f, kBrowV - 0.012f));
        painter.drawPath(brow);
    }
}

// Paints onto a face that PaintFaceSkin has finished. Each eye is built from back to front: the
// white, the iris from rim to pupil, the highlight, then the lid on top of all.
void PaintOpenEyes(QImage& image, const TFaceStyle& s, const QColor& iris) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (float side : {-1.0f, 1.0f}) {
        const float c = 0.5f + side * kEyeU;
        const QPainterPath eye = EyeShape(c);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Rgb(0xF0EBE2));
        painter.drawPath(eye);
        painter.save();
        // Clipping keeps the round iris inside the almond at the lids. The restore further down
        // removes the clip again; without it the lid stroke, which runs along the almond's edge,
        // would lose its outer half.
        painter.setClipPath(eye);
        const QPointF centre = FacePoint(c + side * 0.002f, kEyeV + 0.002f);
        painter.setBrush(Shade(iris, 0.7f));
        painter.drawEllipse(centre, 0.0135 * kFaceSize, 0.0135 * kFaceSize);
        painter.setBrush(iris);
        painter.drawEllipse(centre, 0.0105 * kFaceSize, 0.0105 * kFaceSize);
        painter.setBrush(Rgb(0x101010));
        painter.drawEllipse(centre, 0.0052 * kFaceSize, 0.0052 * kFaceSize);
        painter.setBrush(Rgb(0xFFFFFF));
        // The highlight is shifted the same way in both eyes instead of being mirrored, so both
        // seem lit from one side. Its offset and radius are in pixels and do not follow kFaceSize.
        painter.drawEllipse(centre + QPointF(-1.6, -1.6), 1.3, 1.3);
        painter.restore();
        // The upper lid and its lashes.
        painter.setPen(QPen(Shade(s.Brows, 0.6f), 2.4, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // The lid repeats the control points of the upper curve in EyeShape and only runs a little
        // past the outer corner. A change to the one curve has to be made in the other, or the
        // lashes leave the edge of the eye.
        const float inner = c - side * kEyeHalfU, outer = c + side * kEyeHalfU;
        QPainterPath lid(FacePoint(inner, kEyeV));
        lid.cubicTo(FacePoint(inner + (outer - inner) * 0.25f, kEyeV + kEyeHalfV * 1.25f),
                    FacePoint(inner + (outer - inner) * 0.7f, kEyeV + kEyeHalfV * 1.25f),
                    FacePoint(outer + side * 0.003f, kEyeV + 0.004f));
        painter.drawPath(lid);
    }
}

// The counterpart of PaintOpenEyes, on the same skin picture. It fills the same almond with a
// darkened skin tone as the lid, so open and closed eyes share their place and outline.
void PaintClosedEyes(QImage& image, const TFaceStyle& s) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (float side : {-1.0f, 1.0f}) {
        const float c = 0.5f + side * kEyeU;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Mix(s.Skin, Shade(s.Skin, 0.8f), 0.6f));
        painter.drawPath(EyeShape(c));
        // The lashes of the closed lid, along its lower edge.
        painter.setPen(QPen(Shade(s.Brows, 0.6f), 2.2, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // The control points lie below kEyeV here, where the open lid's lie above it, so the
        // lashes sag downwards when the eye is shut.
        const float inner = c - side * kEyeHalfU, outer = c + side * kEyeHalfU;
        QPainterPath lash(FacePoint(inner, kEyeV));
        lash.cubicTo(FacePoint(inner + (outer - inner) * 0.3f, kEyeV - kEyeHalfV * 0.8f),
                     FacePoint(inner + (outer - inner) * 0.7f, kEyeV - kEyeHalfV * 0.8f),
                     FacePoint(outer + side * 0.003f, kEyeV + 0.002f));
        painter.drawPath(lash);
    }
}

// ============================================================================
// Hair
// ============================================================================

QColor HairColour(std::int32_t pattern) {
    // Pattern 1 and any unknown number take the default brown.
    switch (pattern) {
        case 2:
            return Rgb(0x1E1B1B);
        case 3:
            return Rgb(0xD2B060);
        case 4:
            return Rgb(0x8A3A1C);
        case 5:
            return Rgb(0xB0AEAA);
        case 6:
            return Rgb(0x8A6238);
        default:
            return Rgb(0x4A3020);
    }
}

// ============================================================================
// Body clothes
// ============================================================================

const QColor kHandSkin = Rgb(0xD09C78);
// The two colours that outfits do not choose: one skin tone for bare hands, throat and neckline
// whatever the face style, and one steel for plate.
const QColor kSteel = Rgb(0xB4B8C0);

// Fine weave of cloth.
QColor Cloth(const QColor& base, float u, float v, std::uint32_t seed) {
    // The two sine waves multiply into a fine grid, moved from the range -1 to 1 into 0 to 1. At
    // 400 radians they make about 64 waves across the part. The different seeds passed by the
    // callers keep the garments from showing the same blotches.
    const float n = FractalNoise(u * 16, v * 16, 3, seed, 16);
    const float weave = (std::sin(u * 400.0f) * std::sin(v * 400.0f)) * 0.5f + 0.5f;
    return Shade(base, 0.9f + 0.16f * n + 0.05f * weave);
}

// Coarser and with more contrast than Cloth: the noise has a weight of 0.32 instead of 0.16, and
// there is no weave.
QColor Leather(const QColor& base, float u, float v, std::uint32_t seed) {
    const float n = FractalNoise(u * 12, v * 12, 4, seed, 12);
    return Shade(base, 0.82f + 0.32f * n);
}

// Rows of little rings.
QColor Mail(float u, float v) {
    // There are 64 rings around the part and 96 rows along it. Odd rows are shifted by half a
    // ring, so the rings interlock like bricks; du and dv are then offsets of -0.5 to 0.5 from the
    // ring's centre. Where ring is 0, the mix still keeps 0.35 of the light colour, so the gaps
    // are not fully dark.
    const float fu = u * 64.0f, fv = v * 96.0f;
    const float ou = fu + (static_cast<int>(std::floor(fv)) % 2 ? 0.5f : 0.0f);
    const float du = ou - std::floor(ou) - 0.5f, dv = fv - std::floor(fv) - 0.5f;
    const float r = std::sqrt(du * du + dv * dv);
    const float ring = Smooth(0.12f, 0.28f, r) * Smooth(0.5f, 0.36f, r);
    return Mix(Rgb(0x3A3C40), Rgb(0xA8ADB4), 0.35f + 0.65f * ring);
}

// Polished plate: light bands and a dark edge.
QColor Plate(float u, float v, const QColor& base) {
    // The cosine makes two full waves around the part: 1 in front (u = 0.5) and behind (u = 0 and
    // 1), 0 at the sides. The whole number of waves makes the two edges of the cell meet without a
    // step.
    const float band = 0.5f + 0.5f * std::cos((u - 0.5f) * 6.2832f * 2.0f);
    const float n = ValueNoise(u * 8, v * 8, 5u, 8);
    return Shade(base, 0.78f + 0.3f * band + 0.06f * n);
}

// A border line of the trim colour where d is within width of 0.
bool Within(float d, float width) { return std::fabs(d) < width; }

// Passed to every part painter. It holds references only, so it is valid no longer than the design
// given to HumanBodyPicture.
struct TPainterContext {
    const THumanDesign& Design;
    const THumanOutfit& Outfit;
};

// ----------------------------------------------------------------------------
// Torso: v from the crotch (0) to the neck (1); a = 0 in front, 1 behind.
// ----------------------------------------------------------------------------
QColor PaintTorso(const TPainterContext& p, float u, float v) {
    // The garment edges are heights in the units of kTorsoBottom and kTorsoTop, so v is turned
    // into y first. The painting works in layers: a later test overwrites the colour of an earlier
    // one, and the order of the lines decides what lies on top. Tests on a come out the same left
    // and right; those on u need not.
    const THumanOutfit& o = p.Outfit;
    const float y = kTorsoBottom + v * (kTorsoTop - kTorsoBottom);
    const float a = std::fabs(u - 0.5f) * 2.0f;
    const bool robe = o.Top == THumanTop::Robe || o.Top == THumanTop::Gown;
    const float waist = 0.0660f;
    // Below the belt: trousers, or the robe.
    if (y < waist - 0.0016f && !robe) {
        // Plate and mail carry on below the belt instead of giving way to trousers. This branch
        // returns early, so the tabard further down does not reach this region.
        if (o.Top == THumanTop::Plate) return Plate(u, v, kSteel);
        if (o.Top == THumanTop::Mail) return Mail(u, v);
        QColor c = Cloth(o.Legs, u, v, 3u);
        // A seam down the front and the back.
        if (Within(a, 0.012f) || Within(a - 1.0f, 0.012f)) c = Shade(c, 0.8f);
        return c;
    }
    QColor c;
    switch (o.Top) {
        case THumanTop::Shirt: {
            c = Cloth(o.Cloth, u, v, 4u);
            // Laced opening at the throat and a collar band.
            if (a < 0.06f && y > 0.0905f) c = a < 0.04f * Smooth(0.0905f, 0.0975f, y) ? kHandSkin : c;
            // The laces come after the bare throat so that they cross it. A lace repeats every 1 /
            // 2000 = 0.0005 of height and fills the first 30 percent of each step.
            if (a < 0.07f && y > 0.089f && std::fmod(y * 2000.0f, 1.0f) < 0.3f && Within(a, 0.05f)) c = o.Trim;
            if (y > 0.0978f) c = Shade(c, 0.88f);
            break;
        }
        case THumanTop::Jerkin:
        case THumanTop::Leather: {
            const bool leather = o.Top == THumanTop::Leather;
            c = Cloth(o.Cloth, u, v, 5u);
            // The jerkin covers the body up to the shoulders, open in a V
            // at the front.
            const float vOpen = 0.0895f + (0.0985f - 0.0895f) * (a / 0.09f);
            // The edge of the V rises from 0.0895 at the middle to 0.0985 at a = 0.09. At a =
            // 0.045 it stands at 0.094, so y = 0.095 shows the cloth beneath and y = 0.093 the
            // leather.
            const bool open = a < 0.09f && y > vOpen;
            if (y < 0.0958f && !open) {
                c = Leather(leather ? o.Cloth : o.Over, u, v, 6u);
                // Stitches along the edges and the lacing in front.
                if (Within(a - 0.03f, 0.006f) && std::fmod(y * 1500.0f, 1.0f) < 0.5f) c = Shade(c, 0.6f);
                if (a < 0.028f && std::fmod(y * 900.0f, 1.0f) < 0.35f) c = o.Trim;
                // The enclosing test already demands y below 0.0958, so only the lower half of
                // this band shows, as a dark line just under the jerkin's edge.
                if (Within(y - 0.0958f, 0.0006f)) c = Shade(c, 0.7f);
            }
            if (leather) {
                // A strap across the chest with a buckle.
                const float strap = (u - 0.5f) * 0.06f + (y - 0.080f);
                // The strap follows u, not a, and so slants across the chest instead of forming a
                // V. Its centre is at y = 0.080 for u = 0.5, 0.095 for u = 0.25 and 0.065 for u =
                // 0.75; the limit on a ends it at the sides.
                if (Within(strap, 0.0018f) && a < 0.5f) c = Leather(o.Over, u, v, 9u);
                if (Within(strap, 0.0018f) && Within(u - 0.47f, 0.02f)) c = o.Buckle;
            }
            break;
        }
        case THumanTop::Mail:
            c = Mail(u, v);
            if (y > 0.0968f) c = Leather(o.Belt, u, v, 7u);
            break;
        case THumanTop::Plate: {
            c = Plate(u, v, kSteel);
            // The breastplate's ridge and its rim.
            if (Within(a, 0.01f)) c = Shade(c, 1.12f);
            if (Within(y - 0.0950f, 0.0005f)) c = Shade(kSteel, 0.6f);
            break;
        }
        case THumanTop::Doublet: {
            c = Cloth(o.Cloth, u, v, 8u);
            // Quilted diamonds, trim down the front, gold buttons.
            const float d1 = std::fmod(u * 40.0f + y * 600.0f, 1.0f), d2 = std::fmod(u * 40.0f - y * 600.0f + 100.0f, 1.0f);
            // The two remainders repeat along opposite diagonals, and together their lines form
            // the diamonds. The 100 added to d2 keeps the value positive, since fmod of a negative
            // number is negative and would count as a line everywhere; being whole, it does not
            // move the pattern.
            if (d1 < 0.08f || d2 < 0.08f) c = Shade(c, 0.8f);
            if (Within(a, 0.02f)) c = o.Trim;
            // Buttons repeat every 1 / 400 = 0.0025 of height and are narrower than the trim
            // strip, so they have to be painted after it.
            if (Within(a, 0.012f) && std::fmod(y * 400.0f, 1.0f) < 0.35f) c = Shade(o.Trim, 1.2f);
            if (y > 0.0972f) c = o.Over;
            break;
        }
        case THumanTop::Robe:
        case THumanTop::Gown: {
            // Nine whole sine waves around the body make the folds, so the shading joins up where
            // u = 0 meets u = 1.
            c = Cloth(o.Cloth, u, v, 9u);
            // Folds.
            c = Shade(c, 0.94f + 0.08f * std::sin(u * 6.2832f * 9.0f));
            if (o.Top == THumanTop::Robe) {
                if (Within(a, 0.025f) && y > 0.070f) c = o.Trim;
                if (y > 0.0965f) c = o.Trim;
            } else {
                // A square neckline with trim and a laced bodice.
                if (a < 0.22f && y > 0.0935f) c = kHandSkin;
                // The border of the neckline: a level line below it and an upright one on each
                // side. The level line runs out to a = 0.24, past the uprights' outer edge at
                // 0.232, which closes the corners.
                if ((Within(y - 0.0935f, 0.0005f) && a < 0.24f) || (Within(a - 0.22f, 0.012f) && y > 0.0935f)) c = o.Trim;
                if (a < 0.03f && y < 0.093f && y > 0.072f && std::fmod(y * 900.0f, 1.0f) < 0.4f) c = o.Trim;
            }
            break;
        }
    }
    if (o.Tabard && y < 0.0965f) {
        // Panels front and back with a border; a cross on the chest.
        const float half = 0.30f;
        // Distance to the nearer panel edge, at a = 0.30 in front or 0.70 behind. Both a = 0.28
        // and a = 0.72 give 0.02, which is under 0.03 and so falls in the trim border.
        const float fromEdge = std::min(std::fabs(a - half), std::fabs((1 - a) - half));
        if (a < half || a > 1 - half) {
            // The stole bands span a = 0.095 to 0.185. Since a is the same left and right of the
            // middle, one test paints both bands, and as the back has a near 1 they appear in
            // front only.
            if (o.Top == THumanTop::Robe) {
                // A priest's stole: two bands from the shoulders down.
                if (Within(a - 0.14f, 0.045f)) c = Cloth(o.Over, u, v, 10u);
            } else {
                c = Cloth(o.Over, u, v, 10u);
                if (fromEdge < 0.03f) c = o.Trim;
                // The upright covers y = 0.078 to 0.090, the crossbar 0.0843 to 0.0867 and reaches
                // out to a = 0.14. The limit on a keeps the cross off the back panel.
                if (a < half && ((Within(a, 0.03f) && Within(y - 0.084f, 0.006f)) || (Within(y - 0.0855f, 0.0012f) && a < 0.14f)))
                    c = o.Trim;
            }
        }
    }
    return c;
}

// Skirt: v from the hem (0) to the waist (1).
QColor PaintSkirt(const TPainterContext& p, float u, float v) {
    const THumanOutfit& o = p.Outfit;
    const float a = std::fabs(u - 0.5f) * 2.0f;
    QColor c;
    // The shirt's skirt takes the Legs colour, while the default case carries on the Cloth colour
    // of the upper garment.
    switch (o.Top) {
        case THumanTop::Mail:
            c = Mail(u, v);
            break;
        case THumanTop::Plate:
            c = Plate(u, v, kSteel);
            // Splits the skirt into four bands with a dark line at the lower edge of each, at v =
            // 0, 0.25, 0.5 and 0.75.
            if (std::fmod(v * 4.0f, 1.0f) < 0.08f) c = Shade(kSteel, 0.6f);
            break;
        case THumanTop::Shirt:
            c = Cloth(o.Legs, u, v, 12u);
            c = Shade(c, 0.95f + 0.07f * std::sin(u * 6.2832f * 11.0f));
            // An apron in front.
            if (a < 0.32f && v > 0.12f) c = Cloth(o.Over, u, v, 13u);
            break;
        default:
            c = Cloth(o.Cloth, u, v, 14u);
            c = Shade(c, 0.92f + 0.1f * std::sin(u * 6.2832f * 11.0f));
            if (o.Top == THumanTop::Robe && Within(a, 0.025f)) c = o.Trim;
            break;
    }
    // The panel's half width, the stole bands and the cloth seed repeat those of PaintTorso, so
    // tabard and stole run on from the chest into the skirt. They have to be changed in both
    // places.
    if (o.Tabard) {
        const float half = 0.30f;
        if (a < half || a > 1 - half) {
            if (o.Top == THumanTop::Robe) {
                if (Within(a - 0.14f, 0.045f)) c = Cloth(o.Over, u, v, 10u);
            } else {
                c = Cloth(o.Over, u, v, 10u);
                const float fromEdge = std::min(std::fabs(a - half), std::fabs((1 - a) - half));
                if (fromEdge < 0.03f || v < 0.06f) c = o.Trim;
            }
        }
    }
    // A trim band at the hem of robes and gowns.
    if ((o.Top == THumanTop::Robe || o.Top == THumanTop::Gown) && v < 0.05f) c = o.Trim;
    return c;
}

// Arm: v from the shoulder (0) to the wrist (1).
QColor PaintArm(const TPainterContext& p, float u, float v) {
    const THumanOutfit& o = p.Outfit;
    QColor c;
    // Here v grows towards the hand, so high values are the cuff end. The default case serves
    // shirt, jerkin, doublet, robe and gown.
    switch (o.Top) {
        case THumanTop::Mail:
            c = v < 0.62f ? Mail(u, v) : Cloth(Shade(o.Legs, 1.1f), u, v, 15u);
            break;
        case THumanTop::Plate:
            c = Plate(u, v, kSteel);
            // The elbow piece covers v = 0.47 to 0.57. The dark rims are centred on those two
            // limits and painted after it, so they cut into its edges.
            if (Within(v - 0.52f, 0.05f)) c = Shade(kSteel, 1.15f);
            if (Within(v - 0.47f, 0.01f) || Within(v - 0.57f, 0.01f)) c = Shade(kSteel, 0.55f);
            break;
        case THumanTop::Leather:
            c = Leather(o.Cloth, u, v, 16u);
            if (v > 0.86f) c = Leather(o.Over, u, v, 17u);
            break;
        default:
            c = Cloth(o.Cloth, u, v, 18u);
            if (o.Top == THumanTop::Robe) c = Shade(c, 0.94f + 0.08f * std::sin(u * 6.2832f * 5.0f));
            // Cuffs.
            if (v > 0.9f) c = (o.Top == THumanTop::Robe || o.Top == THumanTop::Doublet || o.Top == THumanTop::Gown)
                                  ? o.Trim
                                  : Shade(c, 0.85f);
            break;
    }
    return c;
}

// Leg: v from the hip (0) to the ankle (1).
QColor PaintLeg(const TPainterContext& p, float u, float v) {
    const THumanOutfit& o = p.Outfit;
    // Plate covers the leg down to the ankle and returns before the boots, so TallBoots has no
    // effect on it.
    if (o.Top == THumanTop::Plate) {
        QColor c = Plate(u, v, kSteel);
        if (Within(v - 0.48f, 0.05f)) c = Shade(kSteel, 1.15f);
        if (Within(v - 0.42f, 0.012f) || Within(v - 0.55f, 0.012f)) c = Shade(kSteel, 0.55f);
        return c;
    }
    const float bootTop = o.TallBoots ? 0.45f : 0.84f;
    // Tall boots take the leg from v = 0.45 down, low ones from 0.84. The lighter fold is the
    // first 0.05 of that, 0.45 to 0.50 on a tall boot.
    if (v > bootTop) {
        QColor c = Leather(o.Boots, u, v, 19u);
        // The boot's turned-down top.
        if (v < bootTop + 0.05f) c = Shade(c, 1.15f);
        return c;
    }
    QColor c = Cloth(o.Legs, u, v, 20u);
    // A seam along each side of the leg: the expression is 0 at u = 0.25 and 0.75, halfway between
    // front and back.
    if (Within(std::fabs(u - 0.5f) * 2.0f - 0.5f, 0.02f)) c = Shade(c, 0.82f);
    return c;
}

// Foot: v from the heel (0) to the toe (1); u = 0.5 under the sole.
QColor PaintFoot(const TPainterContext& p, float u, float v) {
    const THumanOutfit& o = p.Outfit;
    // The sole takes the strip from u = 0.3 to 0.7, as the foot has its underside in the middle of
    // the cell.
    const bool sole = std::fabs(u - 0.5f) < 0.2f;
    if (o.Top == THumanTop::Plate) return sole ? Shade(kSteel, 0.5f) : Plate(u, v, o.Boots);
    if (sole) return Rgb(0x1E1A16);
    return Leather(o.Boots, u, v, 21u);
}

// Plate gets steel hands and the leather outfit dark gloves; with every other outfit, mail
// included, the hands are bare.
QColor PaintHand(const TPainterContext& p, float u, float v) {
    const THumanOutfit& o = p.Outfit;
    if (o.Top == THumanTop::Plate) return Plate(u, v, kSteel);
    if (o.Top == THumanTop::Leather) return Leather(Rgb(0x1A1A1C), u, v, 22u);
    return Shade(kHandSkin, 0.95f + 0.08f * ValueNoise(u * 8, v * 8, 23u, 8));
}

// Belt: a buckle in front.
QColor PaintBelt(const TPainterContext& p, float u, float v) {
    const THumanOutfit& o = p.Outfit;
    const float a = std::fabs(u - 0.5f) * 2.0f;
    QColor c = Leather(o.Belt, u, v, 24u);
    // The outer part of the rectangle is the buckle's frame; inside a = 0.045 and v = 0.3 to 0.7
    // the darkened belt shows through it.
    if (a < 0.07f && v > 0.15f && v < 0.85f) c = (a > 0.045f || v < 0.3f || v > 0.7f) ? o.Buckle : Shade(o.Belt, 0.6f);
    if (v < 0.12f || v > 0.88f) c = Shade(c, 0.75f);
    return c;
}

// Cloak: u across its width, v from the hem (0) to the neck (1).
QColor PaintCloak(const TPainterContext& p, float u, float v) {
    const THumanOutfit& o = p.Outfit;
    QColor c = Cloth(o.CloakColour, u, v, 25u);
    c = Shade(c, 0.88f + 0.14f * std::sin(u * 6.2832f * 6.0f));
    if (v < 0.04f || u < 0.03f || u > 0.97f) c = Shade(c, 0.7f);
    // Comes after the darkened side edges, so the trim at the neck runs over the full width.
    if (v > 0.93f) c = o.Trim;
    return c;
}

QColor PaintArmour(const TPainterContext&, float u, float v) {
    QColor c = Plate(u, v, kSteel);
    if (v < 0.3f && v > 0.25f) c = Shade(kSteel, 0.55f);
    return c;
}

}  // namespace

// ============================================================================
// Public
// ============================================================================

QImage HumanFacePicture(std::int32_t style, std::int32_t pattern) {
    // An unknown style gets the looks of style 1, but its own number still goes into the noise
    // seeds, so its grain differs.
    const TFaceStyle s = FaceStyle(style);
    // The pixels of a new QImage are undefined; no fill is needed, because PaintFaceSkin writes
    // them all.
    QImage image(kFaceSize, kFaceSize, QImage::Format_RGB32);
    PaintFaceSkin(image, s, style);
    // Any pattern of 0 or below means closed eyes. Both branches start from the same skin for a
    // given style.
    if (pattern > 0)
        PaintOpenEyes(image, s, EyeColour(pattern));
    else
        PaintClosedEyes(image, s);
    return image;
}

QImage HumanHairPicture(std::int32_t pattern) {
    constexpr int size = 128;
    const QColor base = HairColour(pattern);
    QImage image(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            const float u = static_cast<float>(x) / size, v = 1.0f - static_cast<float>(y) / size;
            // Strands: fine streaks across u that wander a little along v.
            const float wander = ValueNoise(u * 8, v * 3, 31u, 8) * 0.06f;
            // The noise is stretched: 64 steps across u but only 2 along v, which turns its spots
            // into long streaks. The wander is added before the scaling, so a shift of 0.06 moves
            // a strand by nearly 4 steps.
            const float strands = FractalNoise((u + wander) * 64, v * 2, 3, 32u + static_cast<std::uint32_t>(pattern), 64);
            const float sheen = 0.5f + 0.5f * std::sin(v * 6.2832f * 1.5f + u * 6.2832f * 2.0f);
            float shade = 0.62f + 0.6f * strands + 0.12f * sheen;
            // Tips a little lighter, roots a little darker.
            shade *= 0.92f + 0.12f * (1.0f - v);
            line[x] = Shade(base, shade).rgb();
        }
    }
    return image;
}

// The cells tile a square of 256 by 256 with neither gaps nor overlaps, so enlarging one means
// moving its neighbours. Unknown parts share the armour cell.
THumanAtlasCell HumanAtlasCell(THumanPart part) {
    switch (part) {
        case THumanPart::Torso:
            return {0, 0, 128, 128};
        case THumanPart::Skirt:
            return {128, 0, 128, 128};
        case THumanPart::Arm:
            return {0, 128, 64, 128};
        case THumanPart::Leg:
            return {64, 128, 64, 128};
        case THumanPart::Cloak:
            return {128, 128, 64, 128};
        case THumanPart::Foot:
            return {192, 128, 64, 32};
        case THumanPart::Hand:
            return {192, 160, 32, 32};
        case THumanPart::Belt:
            return {224, 160, 32, 32};
        case THumanPart::Armour:
        default:
            return {192, 192, 64, 64};
    }
}

QImage HumanBodyPicture(const THumanDesign& design) {
    QImage image(kHumanBodyPictureSize, kHumanBodyPictureSize, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so this gives a known colour to any that no cell covers.
    image.fill(Qt::black);
    const TPainterContext context{design, design.Outfit};
    using TPaint = QColor (*)(const TPainterContext&, float, float);
    // Pairs each part with its painter, all with one signature, so the loop below can treat them
    // alike. A part missing from this table would leave its cell black.
    const std::pair<THumanPart, TPaint> parts[] = {
        {THumanPart::Torso, PaintTorso}, {THumanPart::Skirt, PaintSkirt}, {THumanPart::Arm, PaintArm},
        {THumanPart::Leg, PaintLeg},     {THumanPart::Cloak, PaintCloak}, {THumanPart::Foot, PaintFoot},
        {THumanPart::Hand, PaintHand},   {THumanPart::Belt, PaintBelt},   {THumanPart::Armour, PaintArmour}};
    // The same margin as the parts' texture coordinates (PixelRect).
    constexpr float margin = 1.5f;
    for (const auto& [part, paint] : parts) {
        const THumanAtlasCell cell = HumanAtlasCell(part);
        for (int y = cell.Y; y < cell.Y + cell.Height; ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = cell.X; x < cell.X + cell.Width; ++x) {
                // The margin is taken off both ends of the cell and the result clamped, so the
                // outermost pixels repeat the edge colour. In a cell 128 wide, x = 1 gives 0 / 125
                // = 0, x = 126 gives 1, and x = 0 and 127 are clamped to the same values. Texture
                // filtering at a part's edge then does not pick up the neighbouring cell.
                const float u = std::clamp((static_cast<float>(x - cell.X) + 0.5f - margin) / (cell.Width - 2 * margin), 0.0f, 1.0f);
                // The top row of a cell is v = 1. For arms and legs that is the wrist or ankle, so
                // they stand upside down in the picture.
                const float v = std::clamp(1.0f - (static_cast<float>(y - cell.Y) + 0.5f - margin) / (cell.Height - 2 * margin),
                                           0.0f, 1.0f);
                line[x] = paint(context, u, v).rgb();
            }
        }
    }
    return image;
}

}  // namespace zarvo::assets
