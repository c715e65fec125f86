#pragma once
// The pieces of WriteInterfacePictures, one source file each, and the
// painting helpers they share.

#include <functional>
#include <optional>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>

#include "assets/data_set.h"

namespace zarvo::assets {

// The control panel's button pictures ("Images\zb_*.bmp").
void WriteButtonPictures(TDataSetWriter& out);
// Panel faces, buttons, scroll arrows, the compass and the inventory window.
void WritePanelPictures(TDataSetWriter& out);
// The flame, the snow flake and the seven wall textures.
void WriteWorldPictures(TDataSetWriter& out);

// A width x height picture painted by `paint` in a 100 x 100 (or, for
// pictures that are not square, 100 x 100 * height / width) drawing space
// over `background`, rendered four times larger and smoothly reduced, so
// small pictures keep clean edges.
QImage PaintedPicture(int width, int height, const QColor& background, const std::function<void(QPainter&)>& paint);

// A face of DejaVu Sans (the Debian package fonts-dejavu-core) at that pixel
// size; nothing when the package's font file cannot be loaded.
std::optional<QFont> DejaVuSans(bool bold, int pixelSize);

// The picture that a face drawing with texture points (1, 0), (1, 1), (0, 1),
// (0, 0) at its corners (-w, h), (w, h), (w, -h), (-w, -h) shows upright:
// those faces show a picture mirrored about its rising diagonal, so the
// picture is mirrored so beforehand. Square pictures only.
QImage MirroredForTurnedFaces(const QImage& picture);

}  // namespace zarvo::assets
