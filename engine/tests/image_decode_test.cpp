/*
 * Checks the BMP and JPEG decoders and the BGR to RGBA conversion against images whose pixels are
 * known in advance. Most tests encode a small picture, decode the bytes and compare the result
 * with the source. Decoded rows are expected bottom-up, in B, G, R order and padded to four bytes,
 * while QImage counts rows from the top, so row y of a result is matched with row height - 1 - y
 * of the source.
 */
#include "engine/image_decode.h"
#include "engine/tests/image_fixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <array>
#include <cmath>

namespace vn3d {
namespace {

using testing::EncodeJpeg;
using testing::PatternImage;

// Goes through a file because WriteBmp takes a path. The directory is deleted when dir leaves
// scope, so the bytes are read before that.
std::vector<std::uint8_t> BmpBytes(const QImage& image) {
    QTemporaryDir dir;
    const std::filesystem::path path = dir.filePath("x.bmp").toStdString();
    EXPECT_TRUE(testing::WriteBmp(image, path));
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes));
    return bytes;
}

// B, G, R of pixel (x, y) counted from the bottom row.
std::array<int, 3> Bgr(const TDecodedBitmap& b, int x, int yFromBottom) {
    // RowSize includes the padding: with RowSize 20, pixel (2, 1) starts at byte 1 * 20 + 2 * 3 =
    // 26. Nothing is bounds-checked, so x and y must lie inside the decoded image.
    const std::uint8_t* p = b.Bits.data() + yFromBottom * b.RowSize + x * 3;
    return {p[0], p[1], p[2]};
}

TEST(DecodeBMP, EveryStoredDepthGivesBottomUpBgrRows) {
    // 6 x 5: rows of 18 bytes are padded to 20.
    const QImage pattern = PatternImage(6, 5);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int fileBits;
        // Largest difference per channel (16 bits keep 5 or 6 of 8).
        int tolerance;
    };
    // All cases hold the same picture, whose 30 colours fit a palette, so the 8-bit cases can
    // demand exact values. At 16 bits, blue 100 is stored as 100 >> 3 = 12, which stands for 96 to
    // 103, hence the tolerance.
    const std::vector<Case> cases = {
        {"24 bits", BmpBytes(pattern), 24, 0},
        {"8 bits, palette", BmpBytes(PatternImage(6, 5, QImage::Format_Indexed8)), 8, 0},
        {"32 bits, alpha mask", testing::BuildBmp32Alpha(pattern), 32, 0},
        {"16 bits, 5-6-5", testing::BuildBmp16(pattern), 16, 8},
        {"8 bits, run-length", testing::BuildBmpRle8(pattern), 8, 0},
    };
    for (const Case& c : cases) {
        TDecodedBitmap b;
        std::string message;
        ASSERT_TRUE(DecodeBMP(c.bytes, b, &message)) << c.name << ": " << message;
        EXPECT_EQ(b.Width, 6) << c.name;
        EXPECT_EQ(b.Height, 5) << c.name;
        // This is the row size of the output, not of the file: 32-bit rows take 24 bytes in the
        // file and 16-bit rows 12.
        EXPECT_EQ(b.RowSize, 20) << c.name;
        EXPECT_EQ(b.FileBitsPerPixel, c.fileBits) << c.name;
        ASSERT_EQ(b.Bits.size(), 100u) << c.name;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                // Top-down row 4 - y of the source is bottom-up row y.
                const QRgb want = pattern.pixel(x, 4 - y);
                const std::array<int, 3> got = Bgr(b, x, y);
                EXPECT_NEAR(got[0], qBlue(want), c.tolerance) << c.name << " at " << x << "," << y;
                EXPECT_NEAR(got[1], qGreen(want), c.tolerance) << c.name << " at " << x << "," << y;
                EXPECT_NEAR(got[2], qRed(want), c.tolerance) << c.name << " at " << x << "," << y;
            }
    }
}

TEST(DecodeBMP, MonochromeBitmapDecodes) {
    QImage mono(8, 2, QImage::Format_Mono);
    mono.fill(0);
    // Top-down row 0 of two is row 1 from the bottom, so the set pixel is expected at (3, 1) and a
    // clear one below it.
    mono.setPixel(3, 0, 1);
    TDecodedBitmap b;
    ASSERT_TRUE(DecodeBMP(BmpBytes(mono), b));
    EXPECT_EQ(b.FileBitsPerPixel, 1);
    const QRgb set = mono.color(1), clear = mono.color(0);
    EXPECT_EQ(Bgr(b, 3, 1)[2], qRed(set));
    EXPECT_EQ(Bgr(b, 3, 0)[2], qRed(clear));
}

TEST(DecodeBMP, ToRgbaKeepsTheFileAlpha) {
    QImage source(2, 2, QImage::Format_ARGB32);
    source.fill(qRgba(10, 20, 30, 40));
    source.setPixel(0, 0, qRgba(200, 100, 50, 255));
    TDecodedRGBA rgba;
    // QImage writes 24-bit bitmaps; the 32-bit one with alpha is built here.
    ASSERT_TRUE(DecodeBMPToRGBA(testing::BuildBmp32Alpha(source), rgba));
    ASSERT_EQ(rgba.Pixels.size(), 16u);
    // (0, 0) top-down is the first pixel of the last (top) row.
    EXPECT_EQ(std::vector<int>(rgba.Pixels.begin() + 8, rgba.Pixels.begin() + 12),
              (std::vector<int>{200, 100, 50, 255}));
    // The bottom-left pixel still has the fill's alpha; a decoder that forced alpha to 255 would
    // fail here.
    EXPECT_EQ(rgba.Pixels[3], 40);
}

TEST(DecodeBMP, RefusesWhatIsNotABitmap) {
    const std::vector<std::uint8_t> valid = BmpBytes(PatternImage(4, 4));
    std::vector<std::vector<std::uint8_t>> bad = {
        {}, {'B'}, {'B', 'M'}, {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        std::vector<std::uint8_t>(valid.begin(), valid.begin() + 30)};
    // A header whose width is absurd.
    std::vector<std::uint8_t> huge = valid;
    // Bytes 18 to 21 hold the width, low byte first, after the 14-byte file header and the 4-byte
    // header size; it becomes 0x7FFFFFFF.
    huge[18] = 0xFF, huge[19] = 0xFF, huge[20] = 0xFF, huge[21] = 0x7F;
    bad.push_back(huge);
    for (std::size_t i = 0; i < bad.size(); ++i) {
        TDecodedBitmap b;
        // A marker value that survives only if a refused decode leaves the output alone.
        b.Width = 77;
        EXPECT_FALSE(DecodeBMP(bad[i], b)) << "case " << i;
        EXPECT_EQ(b.Width, 77) << "output untouched, case " << i;
    }
}

TEST(DecodeBMP, SizeFilterRefusesBeforeDecoding) {
    TDecodedBitmap b;
    std::string message;
    int seenW = 0, seenH = 0;
    // Records the size it is given, then refuses it. Width and height differ, so swapped arguments
    // would show.
    auto filter = [&](std::int32_t w, std::int32_t h) { seenW = w, seenH = h; return false; };
    EXPECT_FALSE(DecodeBMP(BmpBytes(PatternImage(100, 64)), b, &message, filter));
    EXPECT_EQ(seenW, 100);
    EXPECT_EQ(seenH, 64);
    EXPECT_EQ(message, "Bad Size");
    EXPECT_TRUE(b.Bits.empty());
}

TEST(DecodeJPEG, ColourGreyAndCmykDecodeToBottomUpRows) {
    // Top half red, bottom half blue: the first stored row must be blue.
    QImage source(16, 16, QImage::Format_RGB32);
    source.fill(qRgb(255, 0, 0));
    for (int y = 8; y < 16; ++y)
        for (int x = 0; x < 16; ++x) source.setPixel(x, y, qRgb(0, 0, 255));
    TDecodedBitmap b;
    std::string message;
    ASSERT_TRUE(DecodeJPEG(EncodeJpeg(source, 100), b, &message)) << message;
    EXPECT_EQ(b.Width, 16);
    EXPECT_EQ(b.Height, 16);
    EXPECT_EQ(b.RowSize, 48);
    EXPECT_EQ(b.FileBitsPerPixel, 24);
    // JPEG is lossy, so a channel may be off by up to 12. The sampled rows, 2 and 13, keep away
    // from the colour edge at row 8.
    auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(got[i] - want[i]) > 12) return false;
        return true;
    };
    EXPECT_TRUE(near(Bgr(b, 4, 2), {255, 0, 0}));   // bottom: blue
    EXPECT_TRUE(near(Bgr(b, 4, 13), {0, 0, 255}));  // top: red

    QImage grey(8, 8, QImage::Format_RGB32);
    grey.fill(qRgb(90, 90, 90));
    ASSERT_TRUE(DecodeJPEG(EncodeJpeg(grey, 100, true), b, &message)) << message;
    // The file's depth is one 8-bit component, yet the output still has three channels per pixel.
    EXPECT_EQ(b.FileBitsPerPixel, 8);
    EXPECT_TRUE(near(Bgr(b, 3, 3), {90, 90, 90}));

    ASSERT_TRUE(DecodeJPEG(testing::EncodeJpegCmyk(source, 100), b, &message)) << message;
    EXPECT_EQ(b.FileBitsPerPixel, 32);
    EXPECT_EQ(b.RowSize, 48);
    EXPECT_TRUE(near(Bgr(b, 4, 2), {255, 0, 0}));
    EXPECT_TRUE(near(Bgr(b, 4, 13), {0, 0, 255}));
}

TEST(DecodeJPEG, BrokenStreamsReturnInsteadOfExiting) {
    const std::vector<std::uint8_t> valid = EncodeJpeg(PatternImage(32, 32), 90);
    std::vector<std::vector<std::uint8_t>> bad = {
        {}, {0xFF, 0xD8}, {0x00, 0x01, 0x02, 0x03},
        std::vector<std::uint8_t>(valid.begin(), valid.begin() + 20)};
    // A start-of-frame that claims 0 x 0.
    std::vector<std::uint8_t> zero = valid;
    for (std::size_t i = 0; i + 8 < zero.size(); ++i)
        if (zero[i] == 0xFF && zero[i + 1] == 0xC0) {
            // Two length bytes and a precision byte follow the marker, so the height is at i + 5
            // and i + 6 and the width at i + 7 and i + 8.
            zero[i + 5] = zero[i + 6] = zero[i + 7] = zero[i + 8] = 0;
            break;
        }
    bad.push_back(zero);
    for (std::size_t i = 0; i < bad.size(); ++i) {
        TDecodedBitmap b;
        std::string message;
        // libjpeg's default error handler ends the process, so reaching these checks is itself
        // part of the test.
        EXPECT_FALSE(DecodeJPEG(bad[i], b, &message)) << "case " << i;
        EXPECT_FALSE(message.empty()) << "case " << i;
        EXPECT_TRUE(b.Bits.empty()) << "case " << i;
    }
    // A stream cut halfway through its scan data still decodes, the rest
    // filled.
    std::size_t scan = 0;
    // Finds the first start-of-scan marker, FF DA. A scan of 0 means not found yet, which ends the
    // loop once it changes.
    for (std::size_t i = 0; i + 1 < valid.size() && !scan; ++i)
        if (valid[i] == 0xFF && valid[i + 1] == 0xDA) scan = i;
    ASSERT_GT(scan, 0u);
    TDecodedBitmap cut;
    EXPECT_TRUE(DecodeJPEG(std::span(valid).first(scan + (valid.size() - scan) / 2), cut));
    EXPECT_EQ(cut.Bits.size(), 32u * 96u);
}

TEST(Bgr24ToRgba, DropsPaddingAndSetsAlpha) {
    TDecodedBitmap b;
    b.Width = 1;
    b.Height = 2;
    b.RowSize = 4;
    b.Bits = {1, 2, 3, 0, 4, 5, 6, 0};
    EXPECT_EQ(Bgr24ToRgba(b, 9), (std::vector<std::uint8_t>{3, 2, 1, 9, 6, 5, 4, 9}));
    // Two rows of 4 bytes need 8; with 5 the second row is incomplete and the result must be
    // empty.
    b.Bits.resize(5);
    EXPECT_TRUE(Bgr24ToRgba(b).empty());
}

}  // namespace
}  // namespace vn3d
