// The faces of the in-view panels: the push button and its highlight, the
// list and attack window background, the text entry, the message window,
// the portrait list's scroll arrows, the compass rose and the inventory
// window's cell, border atlas and body picture.
//
// How the client reads them decides their colours: the button takes its
// alpha from brightness below 25, so its black corners vanish; the list face
// (threshold 50) and the message face (threshold 105) fade their dark rims;
// the compass keeps coloured pixels, shows grey ones half transparent and
// drops black; the inventory border drops only black.
#include <algorithm>
#include <cmath>

#include <QPainterPath>
#include <QPolygonF>

#include "assets/interface_pictures.h"
#include "assets/procedural.h"

namespace zarvo::assets {

namespace {

// A sheet of paper: fine noise between two tones, darker towards the edges,
// with a brown rule around it. Symmetric in both axes, so it looks the same
// on faces that show it turned.
QImage Parchment(int size, const QColor& dark, const QColor& light, std::uint32_t seed) {
    QImage image = NoiseImage(size, dark, light, 8, 4, seed);
    const float half = static_cast<float>(size) * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = std::abs(static_cast<float>(x) + 0.5f - half) / half;
            const float dy = std::abs(static_cast<float>(y) + 0.5f - half) / half;
            const float edge = std::max(dx, dy);
            const float shade = edge < 0.8f ? 1.0f : 1.0f - (edge - 0.8f) * 1.6f;
            image.setPixelColor(x, y, Shade(image.pixelColor(x, y), shade));
        }
    QPainter painter(&image);
    const int inset = size / 16;
    // Bright enough to stay opaque on faces that fade their dark pixels.
    painter.setPen(QPen(QColor(176, 126, 72), std::max(2, size / 64)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(inset, inset, size - 2 * inset - 1, size - 2 * inset - 1);
    return image;
}

// A rounded bar on black; the black corners become transparent.
QImage ButtonFace(const QColor& top, const QColor& bottom, const QColor& rim) {
    return PaintedPicture(64, 32, Qt::black, [&](QPainter& p) {
        QLinearGradient fill(0, 0, 0, 50);
        fill.setColorAt(0, top);
        fill.setColorAt(1, bottom);
        p.setPen(QPen(rim, 4));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(3, 3, 94, 44), 14, 14);
        p.setPen(QPen(QColor(255, 255, 255, 70), 3));
        p.drawLine(QPointF(14, 9), QPointF(86, 9));
    });
}

// The text entry: a dark inset field under white text.
QImage EntryFace() {
    return PaintedPicture(64, 16, QColor(24, 26, 34), [](QPainter& p) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(10, 10, 12), 3));
        p.drawPolyline(QPolygonF({QPointF(1.5, 23), QPointF(1.5, 1.5), QPointF(98.5, 1.5)}));
        p.setPen(QPen(QColor(150, 140, 120), 3));
        p.drawPolyline(QPolygonF({QPointF(1.5, 23.5), QPointF(98.5, 23.5), QPointF(98.5, 1.5)}));
    });
}

// A scroll button: a light triangle on black, pointing up or down.
QImage ScrollArrow(bool up) {
    return PaintedPicture(64, 16, QColor(16, 16, 20), [up](QPainter& p) {
        const qreal tip = up ? 4 : 21, base = up ? 21 : 4;
        QPolygonF triangle({QPointF(36, base), QPointF(50, tip), QPointF(64, base)});
        p.setPen(QPen(QColor(60, 60, 70), 2));
        p.setBrush(QColor(220, 210, 170));
        p.drawPolygon(triangle);
    });
}

// The compass rose: a grey ring (drawn half transparent), a red north point,
// gold points for the other quarters, the four letters.
QImage CompassRose() {
    const std::optional<QFont> font = DejaVuSans(true, 15);
    const QImage rose = PaintedPicture(128, 128, Qt::black, [&font](QPainter& p) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(150, 150, 150), 4));
        p.drawEllipse(QPointF(50, 50), 34, 34);
        p.setPen(QPen(QColor(110, 110, 110), 2));
        p.drawEllipse(QPointF(50, 50), 26, 26);
        auto point = [&p](qreal angle, qreal length, const QColor& light, const QColor& dark) {
            p.save();
            p.translate(50, 50);
            p.rotate(angle);
            p.setPen(Qt::NoPen);
            p.setBrush(light);
            p.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(0, -length), QPointF(-8, -8)}));
            p.setBrush(dark);
            p.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(0, -length), QPointF(8, -8)}));
            p.restore();
        };
        for (int i = 0; i < 4; ++i) point(45 + 90 * i, 22, QColor(200, 170, 90), QColor(150, 110, 50));
        for (int i = 1; i < 4; ++i) point(90 * i, 32, QColor(236, 204, 110), QColor(180, 140, 60));
        point(0, 36, QColor(236, 60, 50), QColor(170, 30, 30));
        if (!font) return;
        p.setFont(*font);
        p.setPen(QColor(250, 236, 190));
        const struct {
            const char* text;
            QPointF at;
        } letters[] = {{"N", {50, 8}}, {"E", {92, 50}}, {"S", {50, 92}}, {"W", {8, 50}}};
        for (const auto& letter : letters)
            p.drawText(QRectF(letter.at.x() - 10, letter.at.y() - 10, 20, 20), Qt::AlignCenter, letter.text);
    });
    return MirroredForTurnedFaces(rose);
}

// One inventory cell: a dark leather slot with a raised rim, the same on
// every side.
QImage InventoryCell() {
    QImage image = NoiseImage(64, QColor(48, 36, 28), QColor(78, 60, 44), 4, 3, 71);
    QPainter painter(&image);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(140, 110, 70), 3));
    painter.drawRect(QRectF(2.5, 2.5, 59, 59));
    painter.setPen(QPen(QColor(20, 14, 10), 2));
    painter.drawRect(QRectF(6, 6, 52, 52));
    return image;
}

// The border atlas, 256 x 64: the edge bar across S 0 to 0.328 (its cross
// section along S, the same all along T), round studs for the low-X corners
// in S 0.328 to 0.578 and for the high-X corners in S 0.578 to 0.828, the
// low-Y corners in the lower half of T and the high-Y ones in the upper half.
// Black around them is dropped.
QImage InventoryBorder() {
    QImage image(256, 64, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int edge = 84;
    for (int x = 0; x < edge; ++x) {
        // Bright in the middle of the bar, darker at its sides.
        const float across = std::abs(static_cast<float>(x) + 0.5f - edge * 0.5f) / (edge * 0.5f);
        const QColor colour = Mix(QColor(236, 196, 96), QColor(120, 80, 30), across * across);
        painter.setPen(colour);
        painter.drawLine(x, 0, x, 63);
    }
    auto stud = [&painter](QPointF centre) {
        QRadialGradient shine(centre + QPointF(-5, -5), 18);
        shine.setColorAt(0, QColor(255, 236, 160));
        shine.setColorAt(1, QColor(150, 100, 36));
        painter.setPen(QPen(QColor(90, 60, 24), 2));
        painter.setBrush(shine);
        painter.drawEllipse(centre, 14, 14);
    };
    for (qreal x : {116.0, 180.0})
        for (qreal y : {16.0, 48.0}) stud(QPointF(x, y));
    return image;
}

// The body picture beside the inventory: a figure standing in a dark frame,
// with rings where equipment goes.
QImage BodyPicture() {
    return PaintedPicture(128, 256, QColor(28, 24, 22), [](QPainter& p) {
        // The drawing space is 100 wide and 200 high.
        p.setPen(QPen(QColor(150, 120, 70), 3));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(3, 3, 94, 194));
        QPainterPath body;
        body.addEllipse(QPointF(50, 30), 11, 13);
        body.addRoundedRect(QRectF(44, 40, 12, 8), 2, 2);
        body.addRoundedRect(QRectF(32, 46, 36, 56), 10, 10);
        body.addRoundedRect(QRectF(20, 48, 10, 52), 5, 5);
        body.addRoundedRect(QRectF(70, 48, 10, 52), 5, 5);
        body.addRoundedRect(QRectF(34, 98, 14, 82), 6, 6);
        body.addRoundedRect(QRectF(52, 98, 14, 82), 6, 6);
        p.setPen(QPen(QColor(20, 16, 14), 2));
        p.setBrush(QColor(170, 150, 128));
        p.drawPath(body.simplified());
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(230, 200, 120), 2));
        for (QPointF slot : {QPointF(50, 30), QPointF(50, 70), QPointF(25, 104), QPointF(75, 104), QPointF(41, 182),
                             QPointF(59, 182)})
            p.drawEllipse(slot, 7, 7);
    });
}

}  // namespace

void WritePanelPictures(TDataSetWriter& out) {
    out.Picture("Images\\zv_Button.bmp", ButtonFace(QColor(72, 104, 156), QColor(34, 52, 90), QColor(150, 170, 210)));
    out.Picture("Images\\zv_ButtonH.bmp",
                ButtonFace(QColor(110, 150, 214), QColor(56, 84, 140), QColor(240, 210, 120)));
    out.Picture("Images\\zv_BKG02.bmp", Parchment(256, QColor(206, 184, 140), QColor(236, 222, 186), 23));
    out.Picture("Images\\zv_BKG03.bmp", EntryFace());
    out.Picture("Images\\zv_BKG04.bmp", Parchment(256, QColor(214, 198, 160), QColor(244, 236, 212), 41));
    out.Picture("Images\\Arrow_Up_Blk.bmp", ScrollArrow(true));
    out.Picture("Images\\Arrow_Down_Blk.bmp", ScrollArrow(false));
    out.Picture("Images\\Compass_Main.bmp", CompassRose());
    out.Picture("Images\\zv_InventoryBackground.bmp", InventoryCell());
    out.Picture("Images\\zv_InventoryBorder.bmp", InventoryBorder());
    out.Picture("Images\\zv_InventoryMale.bmp", BodyPicture());
}

}  // namespace zarvo::assets
