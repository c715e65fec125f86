/*
 * Produces image data for the tests from QImage pictures: JPEG streams through libjpeg, BMP
 * variants written field by field, and raw image files. The encoders return byte vectors, which
 * can be decoded directly or saved with WriteBytes. For the hand-built BMPs, BmpHead writes the
 * headers and masks, then the builder appends its palette, if any, and the pixel rows from the
 * bottom up. That order must hold, because the pixel offset in the header is computed from it.
 */
#include "engine/tests/image_fixtures.h"

#include "platform/binary_io.h"

#include <cstdio>
#include <fstream>

#include <jpeglib.h>

namespace vn3d::testing {

// Red and green take at most 16 values each, so the pattern never has more than 256 colours and
// fits an 8-bit palette at any size.
QImage PatternImage(int width, int height, QImage::Format format) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb((x * 16) & 255, (y * 16) & 255, 100));
    return format == QImage::Format_RGB32 ? image : image.convertToFormat(format);
}

bool WriteBmp(const QImage& image, const std::filesystem::path& path) {
    return image.save(QString::fromStdString(path.string()), "BMP");
}

std::vector<std::uint8_t> EncodeJpeg(const QImage& image, int quality, bool grey) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself and grows it as needed. The final
    // pointer and size are set by jpeg_finish_compress, and the caller must free the buffer.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(rgb.width());
    cinfo.image_height = static_cast<JDIMENSION>(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; the grey colour space and the
    // quality come after, or the defaults would overwrite them.
    jpeg_set_defaults(&cinfo);
    if (grey) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows are fetched one at a time, so QImage's row padding never reaches the encoder. The
        // cast only satisfies libjpeg's non-const type.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return bytes;
}

std::vector<std::uint8_t> EncodeJpegCmyk(const QImage& image, int quality) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(rgb.width());
    cinfo.image_height = static_cast<JDIMENSION>(rgb.height());
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    // For CMYK input the defaults keep the four channels unconverted and enable the Adobe marker.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(rgb.width()) * 4);
    while (cinfo.next_scanline < cinfo.image_height) {
        const std::uint8_t* src = rgb.constScanLine(static_cast<int>(cinfo.next_scanline));
        // Inverted ink: the stored cyan, magenta and yellow are R, G and B;
        // black 255 is no black ink.
        for (int x = 0; x < rgb.width(); ++x) {
            line[x * 4 + 0] = src[x * 3 + 0];
            line[x * 4 + 1] = src[x * 3 + 1];
            line[x * 4 + 2] = src[x * 3 + 2];
            line[x * 4 + 3] = 255;
        }
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return bytes;
}

bool WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also answers false, because the stream is then already in a failed state when
    // write is called.
    return static_cast<bool>(file);
}

bool WriteJpeg(const QImage& image, const std::filesystem::path& path, int quality, bool grey) {
    return WriteBytes(path, EncodeJpeg(image, quality, grey));
}

bool WriteImg(const std::filesystem::path& path, std::int32_t width, std::int32_t height,
              const std::vector<std::uint8_t>& pixels) {
    platform::BinaryWriter out;
    out.i32(width);
    out.i32(height);
    out.i32(0);
    out.bytes(pixels.data(), pixels.size());
    return WriteBytes(path, out.data());
}

namespace {

// File header and an info header of headerSize bytes; the pixel bits start
// right after the header, the masks (when given) and the palette.
void BmpHead(platform::BinaryWriter& out, const QImage& image, std::uint32_t headerSize, std::uint16_t bits,
             std::uint32_t compression, std::uint32_t paletteEntries, std::uint32_t bitsSize,
             const std::vector<std::uint32_t>& masks) {
    // Masks follow a 40-byte header as extra data but lie inside a larger one. Three masks after a
    // 40-byte header give offset 14 + 40 + 12 = 66; a 108-byte header with four masks gives 122.
    const std::uint32_t extraMasks = headerSize == 40 ? static_cast<std::uint32_t>(masks.size()) * 4 : 0;
    const std::uint32_t offset = 14 + headerSize + extraMasks + paletteEntries * 4;
    out.u8('B');
    out.u8('M');
    out.u32(offset + bitsSize);
    out.u32(0);
    out.u32(offset);
    out.u32(headerSize);
    out.i32(image.width());
    // A positive height means bottom-up rows, which is why the builders loop from the last y down
    // to 0.
    out.i32(image.height());
    out.u16(1);
    out.u16(bits);
    out.u32(compression);
    out.u32(bitsSize);
    out.i32(2835);
    out.i32(2835);
    out.u32(paletteEntries);
    out.u32(0);
    for (std::uint32_t m : masks) out.u32(m);
    // The rest of a larger header (colour space and so on) stays zero.
    out.padTo(14 + headerSize + extraMasks);
}

}  // namespace

std::vector<std::uint8_t> BuildBmp32Alpha(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const std::uint32_t bitsSize = static_cast<std::uint32_t>(argb.width() * argb.height() * 4);
    platform::BinaryWriter out;
    BmpHead(out, argb, 108, 32, 3, 0, bitsSize, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000});
    // Each QRgb is 0xAARRGGBB, which matches the four masks above. Four-byte pixels need no row
    // padding.
    for (int y = argb.height() - 1; y >= 0; --y)
        for (int x = 0; x < argb.width(); ++x) out.u32(argb.pixel(x, y));
    return out.take();
}

std::vector<std::uint8_t> BuildBmp16(const QImage& image) {
    // Rounds up to a multiple of four: 5 pixels take 10 bytes, and 13 & ~3 = 12, leaving 2 bytes
    // of padding.
    const int rowSize = (image.width() * 2 + 3) & ~3;
    platform::BinaryWriter out;
    BmpHead(out, image, 40, 16, 3, 0, static_cast<std::uint32_t>(rowSize * image.height()), {0xF800, 0x07E0, 0x001F});
    for (int y = image.height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // For (32, 16, 100) the fields are 4, 4 and 12, giving 0x2000 | 0x80 | 0x0C = 0x208C.
            out.u16(static_cast<std::uint16_t>(((qRed(c) >> 3) << 11) | ((qGreen(c) >> 2) << 5) | (qBlue(c) >> 3)));
        }
        out.zeros(static_cast<std::size_t>(rowSize - image.width() * 2));
    }
    return out.take();
}

std::vector<std::uint8_t> BuildBmpRle8(const QImage& image) {
    // Palette of the colours in order of first use.
    std::vector<QRgb> palette;
    // Returns the colour's palette position, adding it when new. The result is one byte, so a
    // 257th colour would wrap to index 0.
    auto index = [&palette](QRgb c) {
        for (std::size_t i = 0; i < palette.size(); ++i)
            if (palette[i] == c) return static_cast<std::uint8_t>(i);
        palette.push_back(c);
        return static_cast<std::uint8_t>(palette.size() - 1);
    };
    // Runs of equal pixels, at most 255 long, row by row from the bottom.
    platform::BinaryWriter bits;
    for (int y = image.height() - 1; y >= 0; --y) {
        int x = 0;
        while (x < image.width()) {
            // Alpha is forced to opaque so that pixels differing only in alpha share a run and a
            // palette entry.
            const QRgb c = image.pixel(x, y) | 0xFF000000u;
            // A run starts at 1 because a count of 0 introduces an escape code. 600 equal pixels
            // become runs of 255, 255 and 90.
            int run = 1;
            while (x + run < image.width() && run < 255 && (image.pixel(x + run, y) | 0xFF000000u) == c) ++run;
            bits.u8(static_cast<std::uint8_t>(run));
            bits.u8(index(c));
            x += run;
        }
        // End of line, or end of bitmap after the top row.
        bits.u8(0);
        bits.u8(y == 0 ? 1 : 0);
    }
    platform::BinaryWriter out;
    // The header comes after the encoding because it needs the final palette and data sizes.
    BmpHead(out, image, 40, 8, 1, static_cast<std::uint32_t>(palette.size()), static_cast<std::uint32_t>(bits.size()),
            {});
    for (QRgb c : palette) {
        out.u8(static_cast<std::uint8_t>(qBlue(c)));
        out.u8(static_cast<std::uint8_t>(qGreen(c)));
        out.u8(static_cast<std::uint8_t>(qRed(c)));
        out.u8(0);
    }
    out.bytes(bits.data());
    return out.take();
}

}  // namespace vn3d::testing
