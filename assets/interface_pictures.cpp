// Every picture that the client opens by name from its "Images\" folder,
// apart from the model textures and the human faces and hair: the control
// panel's buttons, the panels' faces, the compass, the inventory window, the
// flame, the snow flake and the wall textures. Textures have sides that are
// powers of two; the button pictures are drawn at their own size.
#include "assets/interface_pictures.h"

#include <QFontDatabase>
#include <QStringList>

namespace zarvo::assets {

namespace {

constexpr int kOversample = 4;
constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";

}  // namespace

QImage PaintedPicture(int width, int height, const QColor& background, const std::function<void(QPainter&)>& paint) {
    QImage large(width * kOversample, height * kOversample, QImage::Format_ARGB32_Premultiplied);
    large.fill(background);
    {
        QPainter painter(&large);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        const qreal scale = static_cast<qreal>(width * kOversample) / 100.0;
        painter.scale(scale, scale);
        paint(painter);
    }
    return large.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

QImage MirroredForTurnedFaces(const QImage& picture) {
    const int n = picture.width();
    QImage mirrored(n, n, QImage::Format_RGB32);
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column)
            mirrored.setPixel(column, row, picture.pixel(n - 1 - row, n - 1 - column));
    return mirrored;
}

std::optional<QFont> DejaVuSans(bool bold, int pixelSize) {
    const QString file = QString::fromUtf8(kFontFolder) + (bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf");
    const int id = QFontDatabase::addApplicationFont(file);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) return std::nullopt;
    QFont font(families.first());
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

void WriteInterfacePictures(TDataSetWriter& out) {
    WriteButtonPictures(out);
    WritePanelPictures(out);
    WriteWorldPictures(out);
}

}  // namespace zarvo::assets
