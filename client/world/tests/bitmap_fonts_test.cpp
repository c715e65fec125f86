/*
 * Checks, with no GL context of its own, the path of a font sheet from a bitmap on disk to the
 * pixels of a single glyph, and apart from that the width tables that measure texts. Generated
 * sheets are written to a temporary folder, read by ReadBitmapFile into bottom-up BGR rows, turned
 * by ConvertFontSheet into RGBA with exact black as the transparent colour, and cut into cells by
 * GlyphBlock. The width tests share the global TextScale and BitmapFonts, so their fixture
 * rebuilds the tables before and after each test.
 */
#include "client/world/bitmap_fonts.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/world/tests/font_sheet_fixture.h"

namespace fs = std::filesystem;

namespace zarvo {
namespace {

using testing::Bgr;
using testing::SheetImage;

// Gives each test a folder of its own, so that sheets of the same name written by different tests
// can't meet.
class SheetFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the six X's, so it needs a writable buffer, and
        // pattern names the real folder only after the call.
        std::string pattern = (fs::temp_directory_path() / "worldbase_fonts_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // With the error_code overload a failed removal is reported in ec and doesn't throw out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    fs::path folder;
};

// The BGR bytes of pixel (x, y from the top) of a read sheet.
Bgr PixelOf(const TBitmapFile& file, int x, int yFromTop) {
    // Stored row 0 is the bottom row, so the row from the top is turned round first. In a 5 x 3
    // sheet the pixel (2, 2) from the top is in stored row 3 - 1 - 2 = 0 and starts at byte (0 * 5
    // + 2) * 3 = 6.
    const std::size_t i = (std::size_t(file.Height - 1 - yFromTop) * file.Width + x) * 3;
    return {file.Pixels[i + 2], file.Pixels[i + 1], file.Pixels[i]};
}

bool operator==(const Bgr& a, const Bgr& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST_F(SheetFiles, ReadsRowsBottomUpWithoutPadding) {
    // A 5-pixel row is padded to 16 bytes in the file.
    SheetImage image(5, 3);
    // Marks both ends of the top row and the middle of the bottom row, so that a swapped row
    // order, a shifted row or a swapped colour order fails one of the checks below.
    image.Set(0, 0, {10, 20, 30});
    image.Set(4, 0, {40, 50, 60});
    image.Set(2, 2, {70, 80, 90});
    {
        image.Write(folder / "small.bmp");
        TBitmapFile file = ReadBitmapFile(folder / "small.bmp");
        // Three rows of 15 bytes make 45; with the padding of the file left in it would be 48.
        ASSERT_EQ(file.ByteCount, 5 * 3 * 3);
        EXPECT_EQ(file.Width, 5);
        EXPECT_EQ(file.Height, 3);
        EXPECT_EQ(file.Pixels.size(), 45u);
        EXPECT_TRUE(PixelOf(file, 0, 0) == (Bgr{10, 20, 30}));
        EXPECT_TRUE(PixelOf(file, 4, 0) == (Bgr{40, 50, 60}));
        EXPECT_TRUE(PixelOf(file, 2, 2) == (Bgr{70, 80, 90}));
        // The first stored bytes are the bottom row's first pixel, B first.
        EXPECT_EQ(file.Pixels[0], 0);
        // Byte 6 is the blue of the third pixel in the bottom row, which was set as row 2 from the
        // top.
        EXPECT_EQ(file.Pixels[6 + 0], 90);
    }
}

// Spoils one thing at a time in a sheet that otherwise reads, and expects an empty result for
// each.
TEST_F(SheetFiles, RefusesHeadersItCannotTrust) {
    SheetImage image = testing::FontSheet();
    image.Set(0, 0, {255, 255, 255});
    struct Case {
        const char* name;
        SheetImage::Header header;
    };
    // Starts from the default header, so a case differs from the readable sheet only in what its
    // lambda changes.
    auto with = [](auto change) {
        SheetImage::Header h;
        change(h);
        return h;
    };
    // The sheet is 192 x 288. A row takes 192 * 3 = 576 bytes without padding, so there are 165888
    // bytes of pixels behind 54 bytes of headers. A height of 289 asks for 576 bytes more than
    // that; a width of 193 makes rows of 579 bytes, padded to 580, and asks for 288 * 4 = 1152
    // more. The last case cuts away all the pixels and 30 bytes of the headers.
    const Case cases[] = {
        {"8 bits", with([](auto& h) { h.bits = 8; })},
        {"32 bits", with([](auto& h) { h.bits = 32; })},
        {"compressed", with([](auto& h) { h.compression = 1; })},
        {"core header", with([](auto& h) { h.infoSize = 12; })},
        {"zero width", with([](auto& h) { h.width = 0; })},
        {"negative width", with([](auto& h) { h.width = -192; })},
        {"zero height", with([](auto& h) { h.height = 0; })},
        {"largest height", with([](auto& h) { h.height = INT32_MAX; })},
        {"huge height", with([](auto& h) { h.height = 1000000; })},
        {"lowest height", with([](auto& h) { h.height = INT32_MIN; })},
        {"rows stored top-down", with([](auto& h) { h.topDown = true; })},
        {"height beyond the data", with([](auto& h) { h.height = 289; })},
        {"width beyond the data", with([](auto& h) { h.width = 193; })},
        {"data offset inside the headers", with([](auto& h) { h.claimedOffset = 40; })},
        {"data offset past the rows' start", with([](auto& h) { h.claimedOffset = 58; })},
        {"data one byte short", with([](auto& h) { h.cutAtEnd = 1; })},
        {"data offset past the end", with([](auto& h) { h.claimedOffset = 54 + 200000; })},
        {"headers cut short", with([](auto& h) { h.cutAtEnd = 192 * 288 * 3 + 30; })},
    };
    for (const Case& c : cases) {
        image.Write(folder / "sheet.bmp", c.header);
        TBitmapFile file = ReadBitmapFile(folder / "sheet.bmp");
        EXPECT_EQ(file.ByteCount, 0) << c.name;
        EXPECT_TRUE(file.Pixels.empty()) << c.name;
    }
    // The unspoilt sheet reads.
    image.Write(folder / "sheet.bmp");
    // Shows that the cases above failed because of their headers and not because the sheet or the
    // folder was unusable.
    EXPECT_EQ(ReadBitmapFile(folder / "sheet.bmp").ByteCount, 192 * 288 * 3);
}

TEST_F(SheetFiles, MissingEmptyOrForeignFilesReadAsNothing) {
    std::ofstream(folder / "empty.bmp").close();
    // The text starts with the signature BM and is 58 bytes long, more than the 54 bytes of the
    // headers, so neither the signature nor the length is enough to refuse it.
    std::ofstream(folder / "text.bmp") << "BM this is not a bitmap at all, only some text long enough";
    for (const char* name : {"missing.bmp", "empty.bmp", "text.bmp"})
        EXPECT_EQ(ReadBitmapFile(folder / name).ByteCount, 0) << name;
    // A folder exists at its path but has no content to read as a file.
    EXPECT_EQ(ReadBitmapFile(folder).ByteCount, 0);
}

// The sheet supplies only the shape of the glyphs. A pixel that isn't exact black takes the colour
// passed in, fully opaque, so {200, 100, 50} and the nearly black {1, 0, 0} both become 176, 0, 0,
// 255.
TEST_F(SheetFiles, ConvertingOnlyExactBlackIsTransparent) {
    SheetImage image = testing::FontSheet();
    // Row 287 from the top is the bottom row and so the first one stored; pixel x of it starts at
    // byte x * 4 of the converted font.
    image.Set(0, 287, {1, 0, 0});
    image.Set(1, 287, {0, 0, 0});
    image.Set(2, 287, {0, 0, 1});
    image.Set(3, 287, {200, 100, 50});
    image.Write(folder / "sheet.bmp");
    TBitmapFile file = ReadBitmapFile(folder / "sheet.bmp");
    ASSERT_EQ(file.ByteCount, 192 * 288 * 3);
    TBitmapFont font;
    ASSERT_TRUE(ConvertFontSheet(file, 12, 176, 0, 0, font));
    // Three bytes a pixel become four: 165888 / 3 * 4 = 221184.
    EXPECT_EQ(font.PixelBytes, file.ByteCount / 3 * 4);
    EXPECT_EQ(font.Pixels.size(), std::size_t(font.PixelBytes));
    // Bottom row, first four pixels: (x, RGBA).
    const std::uint8_t expected[4][4] = {{176, 0, 0, 255}, {0, 0, 0, 0}, {176, 0, 0, 255}, {176, 0, 0, 255}};
    for (int x = 0; x < 4; ++x)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(font.Pixels[x * 4 + k], expected[x][k]) << "x " << x << " byte " << k;
}

TEST(ConvertFontSheet, RefusesSheetsTooSmallForTheGrid) {
    struct Case {
        int width, height, cellWidth;
        bool ok;
    };
    // The grid has 16 x 16 cells, each 18 pixels high. Cells 12 wide need a sheet of at least 192
    // x 288, cells 11 wide one of 176 x 288; a larger sheet is accepted, one pixel less in either
    // direction is not.
    for (auto [width, height, cellWidth, ok] : {Case{192, 288, 12, true}, {192, 288, 11, true}, {176, 288, 11, true},
                                                {191, 288, 12, false}, {192, 287, 12, false}, {176, 288, 12, false},
                                                {192, 300, 12, true}, {0, 0, 12, false}}) {
        TBitmapFile file;
        file.Width = width;
        file.Height = height;
        // Buffer and ByteCount agree with the size here, so the grid alone decides the outcome.
        file.Pixels.assign(std::size_t(width) * height * 3, 9);
        file.ByteCount = std::int32_t(file.Pixels.size());
        TBitmapFont font;
        EXPECT_EQ(ConvertFontSheet(file, cellWidth, 255, 255, 255, font), ok) << width << "x" << height << " cell " << cellWidth;
        EXPECT_EQ(font.Pixels.empty(), !ok);
    }
    // A byte count that disagrees with the size is not trusted either.
    TBitmapFile lying;
    lying.Width = 192;
    lying.Height = 288;
    // ByteCount matches 192 x 288 but the buffer holds just 100 bytes, so trusting the count would
    // read past its end.
    lying.Pixels.assign(100, 9);
    lying.ByteCount = 192 * 288 * 3;
    TBitmapFont font;
    EXPECT_FALSE(ConvertFontSheet(lying, 12, 255, 255, 255, font));
}

// Cuts glyph blocks from a sheet whose cells are marked in their corners.
TEST(GlyphBlock, CutsTheCellCountedFromTheTop) {
    struct Case {
        int code, cellWidth, sheetHeight;
    };
    // Code 65 is in row 65 / 16 = 4 and column 1, so with cells of 12 x 18 it starts at x = 12 and
    // covers rows 72 to 89 from the top. Its bottom row is stored as row 198 in a sheet 288 high
    // but as row 210 in one 300 high, which is why the height varies here.
    for (auto [code, cellWidth, sheetHeight] :
         {Case{65, 12, 288}, {32, 12, 288}, {249, 12, 288}, {255, 12, 288}, {0, 12, 288}, {65, 11, 288},
          {255, 11, 288}, {65, 12, 300}}) {
        SheetImage image(192, sheetHeight);
        image.SetGlyph(code, cellWidth, 0, 17, {1, 0, 0});                  // bottom left
        image.SetGlyph(code, cellWidth, cellWidth - 1, 0, {0, 1, 0});       // top right
        image.SetGlyph(code, cellWidth, 1, 17, {0, 0, 0});                  // black
        // A block that reached into the next cell would pick up this pixel and raise the opaque
        // count above 2. Code 255 is the last cell and has no next one.
        if (code + 1 < 256) image.SetGlyph(code + 1, cellWidth, 0, 17, {9, 9, 9});  // the neighbour
        TBitmapFile file;
        file.Width = 192;
        file.Height = sheetHeight;
        auto bytes = image.Bytes();
        // Skips the 54 header bytes. Rows of 192 pixels need no padding, so the rest already has
        // the layout that TBitmapFile keeps.
        file.Pixels.assign(bytes.begin() + 54, bytes.end());
        file.ByteCount = std::int32_t(file.Pixels.size());
        TBitmapFont font;
        ASSERT_TRUE(ConvertFontSheet(file, cellWidth, 255, 255, 255, font));
        std::vector<std::uint8_t> block = GlyphBlock(font, code, cellWidth);
        ASSERT_EQ(block.size(), std::size_t(cellWidth) * 18 * 4) << code;
        // The init-capture gives the lambda a plain variable, as structured bindings can't be
        // captured directly before C++20.
        auto alpha = [&, width = cellWidth](int x, int rowFromBottom) {
            return block[(std::size_t(rowFromBottom) * width + x) * 4 + 3];
        };
        EXPECT_EQ(alpha(0, 0), 255) << "code " << code << " cell " << cellWidth;
        EXPECT_EQ(alpha(1, 0), 0) << "code " << code;
        EXPECT_EQ(alpha(cellWidth - 1, 17), 255) << "code " << code;
        int opaque = 0;
        // Counts the alpha bytes, every fourth one from byte 3; only the two marked corners may be
        // opaque.
        for (std::size_t i = 3; i < block.size(); i += 4) opaque += block[i] == 255;
        EXPECT_EQ(opaque, 2) << "code " << code << " cell " << cellWidth;
    }
}

TEST(GlyphBlock, NothingOutsideTheCodesOrWithoutPixels) {
    TBitmapFont empty;
    EXPECT_TRUE(GlyphBlock(empty, 65, 12).empty());
    TBitmapFile file;
    file.Width = 192;
    file.Height = 288;
    file.Pixels.assign(192 * 288 * 3, 1);
    file.ByteCount = std::int32_t(file.Pixels.size());
    TBitmapFont font;
    ASSERT_TRUE(ConvertFontSheet(file, 12, 255, 255, 255, font));
    for (int code : {-1, 256, 300, 100000}) EXPECT_TRUE(GlyphBlock(font, code, 12).empty()) << code;
    // Cells 13 wide would need 16 * 13 = 208 columns, but the font has 192, so the width is
    // checked again when cutting.
    EXPECT_TRUE(GlyphBlock(font, 65, 13).empty());
}

class FontWidths : public ::testing::Test {
protected:
    void SetUp() override {
        TextScale = 0.02f;
        // Must follow the assignment to TextScale, as the default widths are taken from it during
        // this call.
        SetBitmapFontWidths();
    }
    void TearDown() override {
        TextScale = 0.02f;
        SetBitmapFontWidths();
    }
};

TEST_F(FontWidths, FollowTheTables) {
    struct Case {
        int font;
        const char* text;
        float width;
    };
    const Case cases[] = {
        {0, "A", 0.024f}, {0, "Z", 0.024f}, {0, "I", 0.02f},   {0, "M", 0.026f},  {0, "W", 0.028f},
        {0, "a", 0.018f}, {0, "z", 0.018f}, {0, "i", 0.01f},   {0, "l", 0.01f},   {0, "n", 0.018f},
        {0, "s", 0.016f}, {0, "t", 0.016f}, {0, "1", 0.016f},  {0, "/", 0.012f},  {0, "0", 0.02f},
        {0, " ", 0.02f},  {0, ".", 0.02f},  {0, "\xe9", 0.02f}, {0, "\xff", 0.02f},
        {1, "A", 0.02f},  {1, "H", 0.022f}, {1, "I", 0.01f},   {1, "M", 0.026f},  {1, "W", 0.026f},
        {1, "a", 0.018f}, {1, "f", 0.014f}, {1, "i", 0.01f},   {1, "j", 0.016f},  {1, "l", 0.01f},
        {1, "m", 0.026f}, {1, "r", 0.014f}, {1, "s", 0.016f},  {1, "t", 0.016f},  {1, "w", 0.026f},
        {1, " ", 0.01f},  {1, ".", 0.01f},  {1, "(", 0.014f},  {1, ")", 0.014f},  {1, "b", 0.02f},
        {1, "Z", 0.02f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(TextWidth(c.text, c.font), c.width) << "font " << c.font << " '" << c.text << "'";
        // The cast makes "\xe9" index entry 233; as a signed char it would be -23, in front of the
        // table.
        EXPECT_FLOAT_EQ(BitmapFonts[c.font].Widths[static_cast<unsigned char>(c.text[0])], c.width);
    }
}

TEST_F(FontWidths, TextWidthSumsPrintableCharactersOnly) {
    struct Case {
        int font;
        std::string text;
        float width;
    };
    // Codes below 32 add nothing, so "A\0i" is as wide as "Ai". It is built with its length of 3,
    // since a plain literal would end at the zero byte. Font numbers without a font, 2 and -1,
    // give 0.
    const Case cases[] = {
        {0, "Ai", 0.024f + 0.01f},
        {0, "", 0.0f},
        {0, "\x1f\r\n\t", 0.0f},
        {0, std::string("A\0i", 3), 0.024f + 0.01f},
        {0, "\xfa", 0.02f},
        {1, "Hi.", 0.022f + 0.01f + 0.01f},
        {2, "Ai", 0.0f},
        {-1, "Ai", 0.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(TextWidth(c.text, c.font), c.width) << "font " << c.font;
}

TEST_F(FontWidths, DefaultWidthIsTextScaleWhenBuilt) {
    TextScale = 0.05f;
    // Characters without a width of their own take the TextScale of this moment, here "0" in font
    // 0 and "A" in font 1.
    SetBitmapFontWidths();
    EXPECT_FLOAT_EQ(TextWidth("0", 0), 0.05f);
    EXPECT_FLOAT_EQ(TextWidth("A", 1), 0.05f);
    // Characters with widths of their own keep them.
    EXPECT_FLOAT_EQ(TextWidth("A", 0), 0.024f);
    EXPECT_FLOAT_EQ(TextWidth("H", 1), 0.022f);
}

}  // namespace
}  // namespace zarvo
