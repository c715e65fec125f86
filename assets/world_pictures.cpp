// Pictures of the world: the flame strip, the snow flakes and the seven wall
// textures.
//
// The flame and the flakes are strips of ten columns (a texture point of
// 0.1 per column) on black, which the client turns transparent by
// brightness. A wall texture shows the upright face of the wall in its lower
// half (the face runs from T 0 at its foot to T 0.5 at its top) and the top
// of the wall in its upper half; it repeats along the wall.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include <QPainterPath>

#include "assets/interface_pictures.h"
#include "assets/procedural.h"

namespace zarvo::assets {

namespace {

constexpr int kColumns = 10;

// Ten flames that flicker from one to the next: a yellow-white core in an
// orange and red body, each a little different.
QImage FlameStrip() {
    return PaintedPicture(512, 64, Qt::black, [](QPainter& p) {
        // The drawing space is 100 x 12.5; each column is 10 wide.
        for (int i = 0; i < kColumns; ++i) {
            const qreal centre = i * 10.0 + 5.0;
            const qreal sway = (HashNoise(i, 0, 17) - 0.5f) * 2.4f;
            const qreal height = 9.5 + HashNoise(i, 1, 17) * 2.5f;
            auto tongue = [&](qreal width, qreal tall, const QColor& colour) {
                QPainterPath path;
                path.moveTo(centre - width, 12.2);
                path.cubicTo(centre - width * 1.2, 9, centre + sway - width * 0.3, 12.2 - tall * 0.6,
                             centre + sway, 12.2 - tall);
                path.cubicTo(centre + sway + width * 0.3, 12.2 - tall * 0.6, centre + width * 1.2, 9,
                             centre + width, 12.2);
                path.closeSubpath();
                p.setPen(Qt::NoPen);
                p.setBrush(colour);
                p.drawPath(path);
            };
            tongue(3.6, height, QColor(200, 40, 10));
            tongue(2.7, height * 0.8, QColor(250, 130, 20));
            tongue(1.6, height * 0.55, QColor(255, 220, 90));
            tongue(0.8, height * 0.3, QColor(255, 250, 210));
        }
    });
}

// Ten six-armed flakes, white on black; the client draws columns 1 to 9.
QImage SnowFlakes() {
    return PaintedPicture(512, 64, Qt::black, [](QPainter& p) {
        for (int i = 0; i < kColumns; ++i) {
            const QPointF centre(i * 10.0 + 5.0, 6.25);
            const qreal arm = 3.6 + HashNoise(i, 0, 29) * 0.8;
            p.setPen(QPen(QColor(250, 252, 255), 0.7, Qt::SolidLine, Qt::RoundCap));
            for (int a = 0; a < 6; ++a) {
                const qreal angle = a * M_PI / 3 + HashNoise(i, 1, 29) * 0.5;
                const QPointF tip = centre + QPointF(std::cos(angle), std::sin(angle)) * arm;
                p.drawLine(centre, tip);
                const QPointF fork = centre + QPointF(std::cos(angle), std::sin(angle)) * arm * 0.55;
                for (qreal side : {-0.7, 0.7}) {
                    const qreal branch = angle + side;
                    p.drawLine(fork, fork + QPointF(std::cos(branch), std::sin(branch)) * arm * 0.35);
                }
            }
        }
    });
}

// ---------------------------------------------------------------------------
// Walls
// ---------------------------------------------------------------------------

constexpr int kWallSize = 256;
constexpr int kFaceTop = kWallSize / 2;  // rows 128..255 are the face

// Courses of blocks: rows of `courses` per face, blocks `perRow` across,
// every other course shifted by half a block; mortar lines between them.
void Blocks(QImage& image, int top, int height, int courses, int perRow, const QColor& mortar, float roughness,
            std::uint32_t seed, const QColor& dark, const QColor& light) {
    const int courseHeight = height / courses;
    const int blockWidth = kWallSize / perRow;
    for (int y = 0; y < height; ++y) {
        const int course = y / courseHeight;
        const int inCourse = y % courseHeight;
        const int shift = course % 2 == 0 ? 0 : blockWidth / 2;
        for (int x = 0; x < kWallSize; ++x) {
            const int bx = (x + shift) % kWallSize;
            const int block = bx / blockWidth;
            const int inBlock = bx % blockWidth;
            const bool joint = inCourse < 2 || inBlock < 2;
            const float tone = HashNoise(block, course, seed);
            const float grain = FractalNoise(static_cast<float>(x) / 32.0f, static_cast<float>(y) / 32.0f, 3, seed,
                                             kWallSize / 32);
            QColor colour = joint ? mortar : Mix(dark, light, tone * 0.6f + grain * roughness);
            // A light upper and a dark lower edge give each block relief.
            if (!joint && inCourse == 2) colour = Shade(colour, 1.2f);
            if (!joint && inCourse == courseHeight - 1) colour = Shade(colour, 0.75f);
            image.setPixelColor(x, top + y, colour);
        }
    }
}

// Boards running along the wall.
void Planks(QImage& image, int top, int height, int boards, const QColor& dark, const QColor& light,
            std::uint32_t seed) {
    const int boardHeight = height / boards;
    for (int y = 0; y < height; ++y) {
        const int board = y / boardHeight;
        for (int x = 0; x < kWallSize; ++x) {
            const float grain = ValueNoise(static_cast<float>(x) / 64.0f, static_cast<float>(y) * 0.6f, seed, 4);
            const float tone = HashNoise(board, 0, seed) * 0.4f + grain * 0.6f;
            QColor colour = Mix(dark, light, tone);
            if (y % boardHeight < 2) colour = Shade(dark, 0.55f);
            image.setPixelColor(x, top + y, colour);
        }
    }
}

// Rough plaster or earth: noise only.
void Rough(QImage& image, int top, int height, const QColor& dark, const QColor& light, std::uint32_t seed) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < kWallSize; ++x) {
            const float n = FractalNoise(static_cast<float>(x) / 32.0f, static_cast<float>(y + top) / 32.0f, 4, seed,
                                         kWallSize / 32);
            image.setPixelColor(x, top + y, Mix(dark, light, n));
        }
}

using FaceFn = std::function<void(QImage&)>;

QImage Wall(const FaceFn& face, const FaceFn& cap) {
    QImage image(kWallSize, kWallSize, QImage::Format_RGB32);
    image.fill(Qt::black);
    face(image);
    cap(image);
    return image;
}

}  // namespace

void WriteWorldPictures(TDataSetWriter& out) {
    out.Picture("Images\\zv_Flame.bmp", FlameStrip());
    out.Picture("Images\\zv_SnowFlake.bmp", SnowFlakes());

    const QColor grey(96, 96, 100), lightGrey(170, 168, 160), mortar(70, 66, 60);
    const FaceFn stoneCap = [&](QImage& i) { Blocks(i, 0, kFaceTop, 4, 4, mortar, 0.4f, 5, grey, lightGrey); };
    const FaceFn walls[7][2] = {
        // 1: grey stone blocks
        {[&](QImage& i) { Blocks(i, kFaceTop, kFaceTop, 4, 4, mortar, 0.4f, 1, grey, lightGrey); }, stoneCap},
        // 2: red brick
        {[](QImage& i) {
             Blocks(i, kFaceTop, kFaceTop, 8, 8, QColor(190, 180, 160), 0.3f, 2, QColor(120, 44, 30),
                    QColor(176, 80, 52));
         },
         [](QImage& i) {
             Blocks(i, 0, kFaceTop, 8, 8, QColor(190, 180, 160), 0.3f, 6, QColor(120, 44, 30), QColor(176, 80, 52));
         }},
        // 3: wooden planks
        {[](QImage& i) { Planks(i, kFaceTop, kFaceTop, 8, QColor(96, 62, 34), QColor(150, 104, 60), 3); },
         [](QImage& i) { Planks(i, 0, kFaceTop, 8, QColor(96, 62, 34), QColor(150, 104, 60), 7); }},
        // 4: whitewashed plaster
        {[](QImage& i) { Rough(i, kFaceTop, kFaceTop, QColor(190, 184, 170), QColor(236, 232, 220), 4); },
         [](QImage& i) { Rough(i, 0, kFaceTop, QColor(150, 140, 126), QColor(196, 188, 172), 8); }},
        // 5: rough dark fieldstone
        {[](QImage& i) {
             Blocks(i, kFaceTop, kFaceTop, 5, 3, QColor(40, 38, 36), 0.8f, 9, QColor(64, 62, 58),
                    QColor(136, 128, 116));
         },
         stoneCap},
        // 6: sandstone
        {[](QImage& i) {
             Blocks(i, kFaceTop, kFaceTop, 4, 2, QColor(150, 120, 80), 0.5f, 10, QColor(184, 150, 96),
                    QColor(226, 196, 140));
         },
         [](QImage& i) { Rough(i, 0, kFaceTop, QColor(184, 150, 96), QColor(226, 196, 140), 11); }},
        // 7: mossy stone
        {[](QImage& i) {
             Blocks(i, kFaceTop, kFaceTop, 4, 4, QColor(50, 60, 40), 0.6f, 12, QColor(70, 90, 60),
                    QColor(140, 150, 120));
         },
         [](QImage& i) { Rough(i, 0, kFaceTop, QColor(50, 80, 40), QColor(100, 130, 70), 13); }},
    };
    for (int i = 0; i < 7; ++i)
        out.Picture("Images\\zv_Wall0" + std::to_string(i + 1) + ".bmp", Wall(walls[i][0], walls[i][1]));
}

}  // namespace zarvo::assets
