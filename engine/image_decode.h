#pragma once
// The project's one BMP decoder and one JPEG decoder.
//
// BMP files of every variant (1, 4, 8, 16, 24, 32 bits, RLE, bit fields, core
// headers) are decoded through QImage; JPEG files through libjpeg-turbo from
// memory, with an error manager that returns instead of ending the process.
// Both give the same result: 24-bit rows bottom-up, B, G, R per pixel, each
// row padded to a multiple of 4 bytes, the layout a 24-bit Windows DIB has.
// Bgr24ToRgba turns that into RGBA bottom-up rows; DecodeBMPToRGBA keeps the
// file's own alpha where it has one.
//
// Thread-safe (QImage and libjpeg are reentrant); no QGuiApplication needed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vn3d {

// A decoded image in the 24-bit bottom-up layout.
struct TDecodedBitmap {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    // Bits per pixel as stored in the file (1, 4, 8, 16, 24, 32 for a BMP;
    // 8 for a greyscale JPEG, 24 for colour, 32 for CMYK).
    std::int32_t FileBitsPerPixel = 0;
    // Bytes per row of Bits: Width x 3 rounded up to a multiple of 4.
    std::int32_t RowSize = 0;
    // B, G, R per pixel, rows bottom-up (first row = bottom of the image).
    std::vector<std::uint8_t> Bits;
};

// A decoded image as RGBA, 4 bytes per pixel, rows bottom-up, no padding.
struct TDecodedRGBA {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t FileBitsPerPixel = 0;
    std::vector<std::uint8_t> Pixels;
};

// Called with the image's width and height once the header is read and
// before any pixel memory is allocated; answering false refuses the image
// (the decoder then answers false with message "Bad Size").
using ImageSizeFilter = std::function<bool(std::int32_t width, std::int32_t height)>;

// Decodes a whole BMP file held in memory. Answers false, with a short
// reason in *message when given, for anything that is not a readable BMP.
bool DecodeBMP(std::span<const std::uint8_t> data, TDecodedBitmap& out, std::string* message = nullptr,
               const ImageSizeFilter& acceptSize = {});
// The same for a file (read whole). An unopenable file answers false.
bool DecodeBMPFile(const std::filesystem::path& fileName, TDecodedBitmap& out,
                   std::string* message = nullptr, const ImageSizeFilter& acceptSize = {});
// A BMP to RGBA bottom-up rows; alpha is the file's where it stores one
// (32-bit with an alpha mask), else 255.
bool DecodeBMPToRGBA(std::span<const std::uint8_t> data, TDecodedRGBA& out, std::string* message = nullptr,
                     const ImageSizeFilter& acceptSize = {});

// Decodes a whole JPEG file held in memory (JDCT_ISLOW, block smoothing,
// fancy upsampling). A truncated stream decodes what it holds (the rest
// grey), as libjpeg does; a stream libjpeg cannot read answers false.
bool DecodeJPEG(std::span<const std::uint8_t> data, TDecodedBitmap& out, std::string* message = nullptr,
                const ImageSizeFilter& acceptSize = {});

// 24-bit bottom-up rows -> RGBA bottom-up rows with the given alpha.
std::vector<std::uint8_t> Bgr24ToRgba(const TDecodedBitmap& bitmap, std::uint8_t alpha = 255);

// Reads a whole file into out. Answers false when it cannot be opened/read.
bool ReadWholeFile(const std::filesystem::path& fileName, std::vector<std::uint8_t>& out);

}  // namespace vn3d
