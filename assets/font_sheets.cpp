// The glyph sheets "Script5" (font 0) and "Script6" (font 1): 16 by 16 cells
// of 18 pixels high, cell widths and advance widths as the client's font
// table gives them, code c in column c mod 16 and row c div 16 from the top.
//
// The client turns every non-black sheet pixel into the font's colour and
// exact black into transparency, so glyphs are rendered without
// anti-aliasing (hinted one-bit outlines of DejaVu Sans from the Debian
// package fonts-dejavu-core). Each glyph's ink starts at the left edge of
// its cell and ends at least one pixel before its advance width at the
// reference view width below; a glyph that would be wider is narrowed.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include "assets/data_set.h"
#include "assets/interface_pictures.h"
#include "client/world/bitmap_fonts.h"
#include "platform/text.h"

namespace zarvo::assets {

namespace {

// The field width (pixels) at which the advance widths of the font table are
// laid out; texts keep their proportions at other widths.
constexpr float kReferenceViewWidth = 1024.0f;

// Glyph size and the baseline, counted in rows from the top of a cell: room
// for accents above capitals and for descenders below.
constexpr int kPixelSize = 13;
constexpr int kBaselineRow = 13;

// The advance width of a code in pixels at the reference view width.
int AdvancePixels(int font, unsigned char code) {
    const float scale = 12.0f / kReferenceViewWidth * 2.0f;
    return static_cast<int>(std::lround(FontAdvanceWidth(font, code, scale) * kReferenceViewWidth * 0.5f));
}

struct Ink {
    int Left = 0, Right = -1;  // columns, inclusive; Right < Left when none
    bool Empty() const { return Right < Left; }
    int Width() const { return Right - Left + 1; }
};

Ink InkColumns(const QImage& image) {
    Ink ink{image.width(), -1};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 0) {
                ink.Left = std::min(ink.Left, x);
                ink.Right = std::max(ink.Right, x);
            }
    return ink;
}

// Renders one character in white on black, baseline at row `baseline`,
// narrowed horizontally by `squeeze` (1 = natural width).
QImage RenderGlyph(const QFont& font, QChar character, int baseline, qreal squeeze) {
    QImage image(64, kFontCellHeight + 8, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.translate(8, baseline + 4);
    painter.scale(squeeze, 1.0);
    painter.drawText(QPointF(0, 0), QString(character));
    painter.end();
    return image;
}

// One glyph sheet: 192 pixels wide (the rows of every font), 16 x 18 high.
QImage MakeSheet(int font, const QFont& face) {
    const int cellWidth = kFontSheets[font].CellWidth;
    QImage sheet(192, kFontGridSize * kFontCellHeight, QImage::Format_RGB32);
    sheet.fill(Qt::black);
    for (int code = kFontFirstCode; code <= kFontLastCode; ++code) {
        const std::u16string text = platform::Cp1252ToUtf16(std::string(1, static_cast<char>(code)));
        if (text.size() != 1 || text[0] == u' ' || text[0] == 0xA0 || text[0] == 0xAD) continue;
        const QChar character(text[0]);
        // Codes that Windows-1252 leaves undefined, and characters the face
        // lacks, stay empty rather than showing a box.
        if (!character.isPrint() || !QFontMetrics(face).inFont(character)) continue;
        // The ink may fill the advance but one pixel, and never the cell.
        const int room = std::min(cellWidth, AdvancePixels(font, static_cast<unsigned char>(code)) - 1);
        if (room < 1) continue;
        QImage glyph = RenderGlyph(face, character, kBaselineRow, 1.0);
        Ink ink = InkColumns(glyph);
        if (ink.Empty()) continue;
        if (ink.Width() > room) {
            // Narrowed until it fits (the outline is scaled, not the pixels).
            qreal squeeze = static_cast<qreal>(room) / ink.Width();
            for (int tries = 0; tries < 8; ++tries) {
                glyph = RenderGlyph(face, character, kBaselineRow, squeeze);
                ink = InkColumns(glyph);
                if (ink.Empty() || ink.Width() <= room) break;
                squeeze *= 0.95;
            }
            if (ink.Empty()) continue;
        }
        const int cellX = (code % kFontGridSize) * cellWidth;
        const int cellY = (code / kFontGridSize) * kFontCellHeight;
        const int width = std::min(ink.Width(), room);
        for (int y = 0; y < kFontCellHeight; ++y)
            for (int x = 0; x < width; ++x) {
                const QRgb pixel = glyph.pixel(ink.Left + x, y + 4);
                if (qGray(pixel) > 0) sheet.setPixel(cellX + x, cellY + y, qRgb(255, 255, 255));
            }
    }
    return sheet;
}

// The DejaVu face at the glyph size, drawn as one-bit hinted outlines;
// nothing when the font package is missing.
std::optional<QFont> LoadFace(bool bold) {
    std::optional<QFont> face = DejaVuSans(bold, kPixelSize);
    if (!face) return face;
    face->setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging));
    face->setHintingPreference(QFont::PreferFullHinting);
    face->setKerning(false);
    return face;
}

}  // namespace

void WriteFontSheets(TDataSetWriter& out) {
    const std::optional<QFont> faces[2] = {LoadFace(true), LoadFace(true)};
    // A missing font file is a failed write: the build stops there.
    for (int font = 0; font < 2; ++font)
        out.Picture(kFontSheets[font].Sheet, faces[font] ? MakeSheet(font, *faces[font]) : QImage());
}

}  // namespace zarvo::assets
