#pragma once
// Image files made by the tests and benchmarks themselves: BMPs written with
// QImage, JPEGs with libjpeg's compressor, raw .img files by hand.

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vn3d::testing {

// A top-down test pattern: pixel (x, y) has R = x * 16, G = y * 16, B = 100
// (wrapping at 256).
QImage PatternImage(int width, int height, QImage::Format format = QImage::Format_RGB32);

// Writes image as a BMP through QImage. Answers false on failure.
bool WriteBmp(const QImage& image, const std::filesystem::path& path);
// Encodes image (converted to RGB888) as a baseline JPEG with libjpeg's
// compressor at the given quality; greyscale when grey is set.
std::vector<std::uint8_t> EncodeJpeg(const QImage& image, int quality, bool grey = false);
// The same as an Adobe CMYK JPEG (inverted samples, no black ink), whose
// colours decode back to the image's.
std::vector<std::uint8_t> EncodeJpegCmyk(const QImage& image, int quality);
bool WriteJpeg(const QImage& image, const std::filesystem::path& path, int quality = 95, bool grey = false);
// Writes a raw image file: {width, height, 0} and the given bytes.
bool WriteImg(const std::filesystem::path& path, std::int32_t width, std::int32_t height,
              const std::vector<std::uint8_t>& pixels);
bool WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// BMP variants that QImage does not write, built byte by byte from a
// top-down image:
//   32 bits with a version-4 header and an alpha mask (the image's alpha),
//   16 bits 5-6-5 with bit-field masks,
//   8 bits run-length encoded (the image must use at most 256 colours).
std::vector<std::uint8_t> BuildBmp32Alpha(const QImage& image);
std::vector<std::uint8_t> BuildBmp16(const QImage& image);
std::vector<std::uint8_t> BuildBmpRle8(const QImage& image);

}  // namespace vn3d::testing
