// The control panel's button pictures, "Images\zb_*.bmp": each an icon of
// its action on a bevelled dark tile. The client draws them pixel for pixel
// (no scaling) as the buttons' faces: 16 x 16 for the small action buttons,
// 21 x 21 for Cancel, the two clear buttons and the flag buttons.
#include <cmath>
#include <string>

#include <QPainterPath>
#include <QPolygonF>

#include "assets/interface_pictures.h"

namespace zarvo::assets {

namespace {

constexpr int kSmall = 16;
constexpr int kLarge = 21;

const QColor kTile(34, 40, 56);
const QColor kOutline(12, 12, 16);

// A pen of that width (in the 100-unit drawing space) with round ends.
QPen Stroke(const QColor& colour, qreal width) {
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Fills a shape with a dark outline around it, so it stands out from the
// tile.
void Solid(QPainter& p, const QPainterPath& shape, const QColor& fill) {
    p.setPen(Stroke(kOutline, 7));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(shape);
}

// A polyline stroked twice: a dark rim, then the colour.
void Line(QPainter& p, const QPolygonF& points, const QColor& colour, qreal width) {
    p.setBrush(Qt::NoBrush);
    p.setPen(Stroke(kOutline, width + 7));
    p.drawPolyline(points);
    p.setPen(Stroke(colour, width));
    p.drawPolyline(points);
}

QPainterPath Polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(points));
    path.closeSubpath();
    return path;
}

QPainterPath Star(QPointF centre, qreal outer, qreal inner, int points, qreal turn) {
    QPolygonF star;
    for (int i = 0; i < points * 2; ++i) {
        const qreal angle = turn + i * M_PI / points;
        const qreal r = i % 2 == 0 ? outer : inner;
        star << QPointF(centre.x() + r * std::sin(angle), centre.y() - r * std::cos(angle));
    }
    QPainterPath path;
    path.addPolygon(star);
    path.closeSubpath();
    return path;
}

// The tile under every icon: a dark face with a light upper-left and a dark
// lower-right edge.
void Bevel(QPainter& p) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(120, 128, 150), 6));
    p.drawPolyline(QPolygonF({QPointF(3, 97), QPointF(3, 3), QPointF(97, 3)}));
    p.setPen(QPen(QColor(8, 8, 12), 6));
    p.drawPolyline(QPolygonF({QPointF(3, 97), QPointF(97, 97), QPointF(97, 3)}));
}

QImage Button(int size, const std::function<void(QPainter&)>& icon) {
    return PaintedPicture(size, size, kTile, [&](QPainter& p) {
        Bevel(p);
        icon(p);
    });
}

// ---------------------------------------------------------------------------
// The icons, in a 100 x 100 space
// ---------------------------------------------------------------------------

// A sword, point up to the right.
void Sword(QPainter& p) {
    Solid(p, Polygon({{84, 14}, {80, 30}, {38, 70}, {30, 62}, {70, 20}}), QColor(224, 228, 236));
    Line(p, QPolygonF({QPointF(20, 56), QPointF(44, 80)}), QColor(226, 180, 60), 9);
    Line(p, QPolygonF({QPointF(32, 68), QPointF(18, 82)}), QColor(130, 80, 40), 9);
    Solid(p, [] {
        QPainterPath path;
        path.addEllipse(QPointF(15, 85), 7, 7);
        return path;
    }(), QColor(226, 180, 60));
}

QPainterPath RightArrow(qreal left, qreal right, qreal middle, qreal shaft, qreal head) {
    const qreal neck = right - head * 0.95;
    return Polygon({{left, middle - shaft}, {neck, middle - shaft}, {neck, middle - head}, {right, middle},
                    {neck, middle + head}, {neck, middle + shaft}, {left, middle + shaft}});
}

void MoveArrow(QPainter& p) { Solid(p, RightArrow(14, 88, 50, 11, 28), QColor(92, 210, 92)); }

void DoubleChevron(QPainter& p) {
    const QColor colour(150, 230, 80);
    Line(p, QPolygonF({QPointF(16, 20), QPointF(42, 50), QPointF(16, 80)}), colour, 12);
    Line(p, QPolygonF({QPointF(52, 20), QPointF(78, 50), QPointF(52, 80)}), colour, 12);
}

// A footprint and a 5: a step of five feet.
void FootStep(QPainter& p) {
    const QColor skin(236, 200, 150);
    QPainterPath sole;
    sole.addEllipse(QRectF(14, 38, 26, 50));
    Solid(p, sole, skin);
    QPainterPath toes;
    toes.addEllipse(QPointF(20, 28), 6, 7);
    toes.addEllipse(QPointF(33, 27), 5, 6);
    Solid(p, toes, skin);
    const QFont font = DejaVuSans(true, 64).value_or(QFont());
    QPainterPath five;
    five.addText(QPointF(48, 78), font, QStringLiteral("5"));
    Solid(p, five, QColor(250, 230, 120));
}

// A running figure.
void Runner(QPainter& p) {
    const QColor colour(250, 200, 90);
    Line(p, QPolygonF({QPointF(58, 30), QPointF(46, 58)}), colour, 10);
    Line(p, QPolygonF({QPointF(30, 42), QPointF(54, 38), QPointF(70, 52)}), colour, 8);
    Line(p, QPolygonF({QPointF(46, 58), QPointF(66, 72), QPointF(60, 90)}), colour, 9);
    Line(p, QPolygonF({QPointF(46, 58), QPointF(34, 76), QPointF(14, 74)}), colour, 9);
    QPainterPath head;
    head.addEllipse(QPointF(64, 17), 10, 10);
    Solid(p, head, colour);
}

// An open hand: use a thing.
void Hand(QPainter& p) {
    QPainterPath hand;
    hand.addRoundedRect(QRectF(28, 46, 46, 42), 12, 12);
    for (int i = 0; i < 4; ++i) hand.addRoundedRect(QRectF(28 + i * 12, 14 + (i == 0 || i == 3 ? 8 : 0), 10, 44), 5, 5);
    hand.addPolygon(QPolygonF({QPointF(30, 62), QPointF(12, 42), QPointF(20, 36), QPointF(36, 52)}));
    Solid(p, hand.simplified(), QColor(236, 200, 150));
}

// Three dots: other actions.
void Ellipsis(QPainter& p) {
    QPainterPath dots;
    for (int i = 0; i < 3; ++i) dots.addEllipse(QPointF(22 + i * 28, 52), 10, 10);
    Solid(p, dots, QColor(230, 230, 236));
}

void GoldStar(QPainter& p) { Solid(p, Star({50, 53}, 42, 18, 5, 0), QColor(246, 204, 60)); }

// A wand with a spark at its tip.
void Wand(QPainter& p) {
    Line(p, QPolygonF({QPointF(16, 86), QPointF(56, 46)}), QColor(110, 70, 40), 10);
    Solid(p, Star({68, 32}, 28, 8, 4, 0), QColor(150, 210, 255));
    QPainterPath sparks;
    sparks.addEllipse(QPointF(88, 62), 5, 5);
    sparks.addEllipse(QPointF(38, 18), 5, 5);
    Solid(p, sparks, QColor(210, 160, 255));
}

void RedCross(QPainter& p) {
    const QColor red(226, 44, 44);
    Line(p, QPolygonF({QPointF(24, 24), QPointF(76, 76)}), red, 16);
    Line(p, QPolygonF({QPointF(76, 24), QPointF(24, 76)}), red, 16);
}

// A planned path (an arrow) struck through: clear what was planned.
void StruckPath(QPainter& p) {
    Solid(p, RightArrow(14, 86, 50, 8, 20), QColor(92, 210, 92));
    p.setBrush(Qt::NoBrush);
    p.setPen(Stroke(kOutline, 17));
    p.drawEllipse(QPointF(50, 50), 36, 36);
    p.setPen(Stroke(QColor(236, 72, 40), 10));
    p.drawEllipse(QPointF(50, 50), 36, 36);
    Line(p, QPolygonF({QPointF(25, 25), QPointF(75, 75)}), QColor(236, 72, 40), 10);
}

void House(QPainter& p) {
    Solid(p, Polygon({{24, 50}, {76, 50}, {76, 88}, {24, 88}}), QColor(226, 206, 160));
    Solid(p, Polygon({{10, 52}, {50, 14}, {90, 52}}), QColor(180, 60, 40));
    Solid(p, Polygon({{43, 64}, {57, 64}, {57, 88}, {43, 88}}), QColor(96, 60, 30));
}

void ChainLinks(QPainter& p) {
    p.setBrush(Qt::NoBrush);
    for (const QColor& colour : {kOutline, QColor(200, 204, 214)}) {
        p.setPen(Stroke(colour, colour == kOutline ? 18 : 10));
        for (QPointF centre : {QPointF(36, 64), QPointF(64, 36)}) {
            p.save();
            p.translate(centre);
            p.rotate(-45);
            p.drawRoundedRect(QRectF(-26, -13, 52, 26), 13, 13);
            p.restore();
        }
    }
}

// Two arrows towards (or away from) a mark in the middle.
void Arrows(QPainter& p, bool inward) {
    const QColor colour = inward ? QColor(92, 210, 92) : QColor(240, 160, 60);
    QPainterPath mark;
    mark.addEllipse(QPointF(50, 50), 9, 9);
    Solid(p, mark, QColor(230, 230, 236));
    QPainterPath arrows;
    arrows.addPath(inward ? RightArrow(6, 38, 50, 6, 16) : RightArrow(62, 96, 50, 6, 16));
    QTransform mirror(-1, 0, 0, 1, 100, 0);
    arrows.addPath(mirror.map(inward ? RightArrow(6, 38, 50, 6, 16) : RightArrow(62, 96, 50, 6, 16)));
    Solid(p, arrows, colour);
}

void Flag(QPainter& p, const QColor& cloth) {
    Line(p, QPolygonF({QPointF(26, 12), QPointF(26, 90)}), QColor(150, 100, 50), 7);
    QPainterPath banner;
    banner.moveTo(30, 14);
    banner.cubicTo(48, 6, 60, 24, 84, 16);
    banner.lineTo(84, 48);
    banner.cubicTo(60, 56, 48, 38, 30, 46);
    banner.closeSubpath();
    Solid(p, banner, cloth);
}

}  // namespace

void WriteButtonPictures(TDataSetWriter& out) {
    struct Entry {
        const char* file;
        int size;
        std::function<void(QPainter&)> icon;
    };
    const Entry entries[] = {
        {"zb_Attack.bmp", kSmall, Sword},
        {"zb_ArrowMove.bmp", kSmall, MoveArrow},
        {"zb_DoubleMove.bmp", kSmall, DoubleChevron},
        {"zb_FiveFootStep.bmp", kSmall, FootStep},
        {"zb_Run.bmp", kSmall, Runner},
        {"zb_Use.bmp", kSmall, Hand},
        {"zb_Other.bmp", kSmall, Ellipsis},
        {"zb_Feat2.bmp", kSmall, GoldStar},
        {"zb_Magic.bmp", kSmall, Wand},
        {"zb_Cancel.bmp", kLarge, RedCross},
        {"zb_Cancel2.bmp", kLarge, StruckPath},
        {"zb_Home.bmp", kSmall, House},
        {"zb_Chain.bmp", kSmall, ChainLinks},
        {"zb_Approach.bmp", kSmall, [](QPainter& p) { Arrows(p, true); }},
        {"zb_Withdraw.bmp", kSmall, [](QPainter& p) { Arrows(p, false); }},
        {"zb_FlagRed.bmp", kLarge, [](QPainter& p) { Flag(p, QColor(220, 40, 40)); }},
        {"zb_FlagGreen.bmp", kLarge, [](QPainter& p) { Flag(p, QColor(60, 190, 60)); }},
    };
    for (const Entry& entry : entries) out.Picture(std::string("Images\\") + entry.file, Button(entry.size, entry.icon));
}

}  // namespace zarvo::assets
