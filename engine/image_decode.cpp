/*
 * Turns BMP and JPEG bytes into bottom-up pixel rows, and reads whole files for it. The BMP
 * decoders share ReadBmpImage, which lets Qt decode, and then copy Qt's top-down rows in reverse
 * order. DecodeJPEG sets up libjpeg and owns the buffers, while RunJpegDecode makes the calls that
 * a libjpeg error may leave by a long jump. Each decoder fills a local result and moves it into
 * the caller's object only on success, so a refused image leaves that object as it was.
 */
#include "engine/image_decode.h"

#include "platform/binary_io.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <csetjmp>
#include <cstdio>
#include <fstream>

#include <jpeglib.h>

namespace vn3d {

namespace {

void SetMessage(std::string* message, std::string text) {
    if (message) *message = std::move(text);
}

// Adding 3 and clearing the two low bits rounds up to a multiple of 4: width 5 gives 15 + 3 = 18,
// then 16, and width 4 stays at 12.
std::int32_t RowSize24(std::int32_t width) { return (width * 3 + 3) & ~3; }

// Bits per pixel from the BMP info header (core headers keep it at +10,
// every later header at +14 of the info header).
std::int32_t BmpFileBitCount(std::span<const std::uint8_t> data) {
    platform::BinaryReader in(data);
    in.seek(14);
    const std::uint32_t headerSize = in.u32();
    // The file header takes 14 bytes, so +10 and +14 of the info header are file offsets 24 and
    // 28. A header size of 12 marks the core header.
    in.seek(headerSize == 12 ? 24 : 28);
    const std::uint16_t bits = in.u16();
    return in.ok() ? bits : 0;
}

// Reads the BMP through QImage, checking its size before decoding.
bool ReadBmpImage(std::span<const std::uint8_t> data, QImage& image, std::string* message,
                  const ImageSizeFilter& acceptSize) {
    if (data.size() < 2 || data[0] != 'B' || data[1] != 'M') {
        SetMessage(message, "Not a bitmap");
        return false;
    }
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                               static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0) {
        SetMessage(message, "Not a bitmap");
        return false;
    }
    if (acceptSize && !acceptSize(size.width(), size.height())) {
        SetMessage(message, "Bad Size");
        return false;
    }
    if (!reader.read(&image) || image.isNull()) {
        SetMessage(message, "Bitmap cannot be read: " + reader.errorString().toStdString());
        return false;
    }
    return true;
}

// ----------------------------------------------------------------------------
// libjpeg error manager: errors jump back to the decode call; warnings (a
// truncated or slightly corrupt stream) are kept as the message only.
struct JpegErrorManager {
    // Must stay the first member: libjpeg hands back a pointer to this part, and the handlers cast
    // it to the whole JpegErrorManager.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return. The text is stored before the jump, and
// DecodeJPEG puts it into its message after RunJpegDecode has answered false.
void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->text);
    std::longjmp(err->jump, 1);
}

// Takes the place of libjpeg's own handler, which prints to stderr. It returns, so decoding goes
// on, and a later message overwrites the text.
void JpegOutputMessage(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->text);
}

// What the decode steps share. Kept in the caller's frame so that a jump out
// of libjpeg skips no C++ destructor.
struct JpegJob {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    std::span<const std::uint8_t> data;
    const ImageSizeFilter* acceptSize = nullptr;
    TDecodedBitmap* out = nullptr;
    // Scan line buffer of the decoder's output components.
    std::vector<std::uint8_t>* line = nullptr;
    // Tells a refusal by the size filter from a libjpeg error, as RunJpegDecode answers false for
    // both.
    bool sizeRefused = false;
};

// Runs libjpeg; answers false when it jumped out with an error. Holds no
// objects with destructors.
bool RunJpegDecode(JpegJob& job) {
    jpeg_decompress_struct& cinfo = job.cinfo;
    // Has to run before the libjpeg calls below: an error in one of them comes back here with a
    // nonzero value, and this frame must still be active then.
    if (setjmp(job.err.jump)) return false;
    jpeg_mem_src(&cinfo, job.data.data(), static_cast<unsigned long>(job.data.size()));
    jpeg_read_header(&cinfo, TRUE);
    const std::int32_t width = static_cast<std::int32_t>(cinfo.image_width);
    const std::int32_t height = static_cast<std::int32_t>(cinfo.image_height);
    if (*job.acceptSize && !(*job.acceptSize)(width, height)) {
        job.sizeRefused = true;
        return false;
    }
    // libjpeg converts YCCK to CMYK but neither of them to RGB, so for these files CMYK is asked
    // for and mixed down by hand below.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // libjpeg-turbo writes B, G, R itself (from colour and from grey), so
    // its scan lines go straight into the bottom-up rows.
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_block_smoothing = TRUE;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
    jpeg_start_decompress(&cinfo);

    TDecodedBitmap& out = *job.out;
    out.Width = static_cast<std::int32_t>(cinfo.output_width);
    out.Height = static_cast<std::int32_t>(cinfo.output_height);
    out.FileBitsPerPixel = cinfo.num_components * 8;
    out.RowSize = RowSize24(out.Width);
    out.Bits.assign(static_cast<std::size_t>(out.RowSize) * static_cast<std::size_t>(out.Height), 0);
    const auto rowOf = [&out](std::size_t y) {
        // The first decoded line is the top of the image: it goes last.
        return out.Bits.data() + (static_cast<std::size_t>(out.Height) - 1 - y) * out.RowSize;
    };
    if (!cmyk) {
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = rowOf(cinfo.output_scanline);
            if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
        }
    } else {
        const int components = cinfo.output_components;
        job.line->assign(static_cast<std::size_t>(out.Width) * static_cast<std::size_t>(components), 0);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = job.line->data();
            // Taken before the read, because jpeg_read_scanlines advances output_scanline and the
            // row would then belong to the next line.
            std::uint8_t* dst = rowOf(cinfo.output_scanline);
            if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
            const std::uint8_t* src = job.line->data();
            for (std::int32_t x = 0; x < out.Width; ++x, dst += 3, src += components) {
                // Adobe writes CMYK inverted: the samples are 255 - ink.
                const unsigned k = src[3];
                // Each colour is its sample times k over 255, and the 127 rounds to the nearest:
                // sample 200 with k 128 gives (25600 + 127) / 255 = 100. A k of 255 keeps the
                // sample and a k of 0 gives black. The order of src is reversed because the output
                // is B, G, R.
                dst[0] = static_cast<std::uint8_t>((src[2] * k + 127) / 255);
                dst[1] = static_cast<std::uint8_t>((src[1] * k + 127) / 255);
                dst[2] = static_cast<std::uint8_t>((src[0] * k + 127) / 255);
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

}  // namespace

bool ReadWholeFile(const std::filesystem::path& fileName, std::vector<std::uint8_t>& out) {
    // Only regular files: a folder opens as a stream here, and its "size"
    // would be taken for a byte count.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fileName, ec)) return false;
    std::ifstream file(fileName, std::ios::binary);
    if (!file) return false;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    // tellg answers -1 on failure, which must not reach the cast to an unsigned size below.
    if (size < 0) return false;
    file.seekg(0, std::ios::beg);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (size > 0 && !file.read(reinterpret_cast<char*>(bytes.data()), size)) return false;
    out = std::move(bytes);
    return true;
}

bool DecodeBMP(std::span<const std::uint8_t> data, TDecodedBitmap& out, std::string* message,
               const ImageSizeFilter& acceptSize) {
    QImage image;
    if (!ReadBmpImage(data, image, message, acceptSize)) return false;
    // Brings every bit depth and palette to three bytes per pixel in the order R, G, B, so that
    // one copy loop serves them all.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull()) {
        SetMessage(message, "Bitmap cannot be converted");
        return false;
    }
    TDecodedBitmap result;
    result.Width = rgb.width();
    result.Height = rgb.height();
    result.FileBitsPerPixel = BmpFileBitCount(data);
    result.RowSize = RowSize24(result.Width);
    result.Bits.assign(static_cast<std::size_t>(result.RowSize) * static_cast<std::size_t>(result.Height), 0);
    for (std::int32_t y = 0; y < result.Height; ++y) {
        // Each row is fetched by constScanLine because Qt pads its rows too. The padding at the
        // end of an output row keeps the zeros from assign.
        const std::uint8_t* src = rgb.constScanLine(result.Height - 1 - y);
        std::uint8_t* dst = result.Bits.data() + static_cast<std::size_t>(y) * result.RowSize;
        for (std::int32_t x = 0; x < result.Width; ++x, src += 3, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
    out = std::move(result);
    return true;
}

bool DecodeBMPFile(const std::filesystem::path& fileName, TDecodedBitmap& out, std::string* message,
                   const ImageSizeFilter& acceptSize) {
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(fileName, bytes)) {
        SetMessage(message, "Cannot open file");
        return false;
    }
    return DecodeBMP(bytes, out, message, acceptSize);
}

bool DecodeBMPToRGBA(std::span<const std::uint8_t> data, TDecodedRGBA& out, std::string* message,
                     const ImageSizeFilter& acceptSize) {
    QImage image;
    if (!ReadBmpImage(data, image, message, acceptSize)) return false;
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull()) {
        SetMessage(message, "Bitmap cannot be converted");
        return false;
    }
    TDecodedRGBA result;
    result.Width = rgba.width();
    result.Height = rgba.height();
    result.FileBitsPerPixel = BmpFileBitCount(data);
    const std::size_t rowBytes = static_cast<std::size_t>(result.Width) * 4;
    result.Pixels.resize(rowBytes * static_cast<std::size_t>(result.Height));
    for (std::int32_t y = 0; y < result.Height; ++y) {
        const std::uint8_t* src = rgba.constScanLine(result.Height - 1 - y);
        std::copy(src, src + rowBytes, result.Pixels.data() + static_cast<std::size_t>(y) * rowBytes);
    }
    out = std::move(result);
    return true;
}

bool DecodeJPEG(std::span<const std::uint8_t> data, TDecodedBitmap& out, std::string* message,
                const ImageSizeFilter& acceptSize) {
    if (data.empty()) {
        SetMessage(message, "Empty JPEG data");
        return false;
    }
    TDecodedBitmap result;
    std::vector<std::uint8_t> line;
    JpegJob job{};
    job.data = data;
    job.acceptSize = &acceptSize;
    job.out = &result;
    job.line = &line;
    // jpeg_std_error fills in every handler, so the two replacements have to follow it. The
    // pointer must be set before jpeg_create_decompress, which keeps it when it clears the rest of
    // cinfo.
    job.cinfo.err = jpeg_std_error(&job.err.pub);
    job.err.pub.error_exit = JpegErrorExit;
    job.err.pub.output_message = JpegOutputMessage;
    job.err.text[0] = 0;
    jpeg_create_decompress(&job.cinfo);
    const bool ok = RunJpegDecode(job);
    // Runs after success, refusal and error alike, and frees what libjpeg allocated, even when the
    // decode stopped halfway.
    jpeg_destroy_decompress(&job.cinfo);
    if (!ok) {
        SetMessage(message, job.sizeRefused ? std::string("Bad Size") : std::string("JPEG error: ") + job.err.text);
        return false;
    }
    out = std::move(result);
    return true;
}

std::vector<std::uint8_t> Bgr24ToRgba(const TDecodedBitmap& bitmap, std::uint8_t alpha) {
    const std::size_t w = static_cast<std::size_t>(std::max(bitmap.Width, 0));
    const std::size_t h = static_cast<std::size_t>(std::max(bitmap.Height, 0));
    // Bits has to hold h full rows and a row has to hold w pixels, or the answer is an empty
    // vector. For 2 x 2 pixels with RowSize 8, that means at least 16 bytes, and the 8 covers the
    // 6 a row needs.
    if (bitmap.Bits.size() < static_cast<std::size_t>(bitmap.RowSize) * h || static_cast<std::size_t>(bitmap.RowSize) < w * 3)
        return {};
    std::vector<std::uint8_t> rgba(w * h * 4);
    std::uint8_t* dst = rgba.data();
    for (std::size_t y = 0; y < h; ++y) {
        // Stepping by RowSize passes over the padding; the rows keep their bottom-up order.
        const std::uint8_t* src = bitmap.Bits.data() + y * bitmap.RowSize;
        for (std::size_t x = 0; x < w; ++x, src += 3, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = alpha;
        }
    }
    return rgba;
}

}  // namespace vn3d
