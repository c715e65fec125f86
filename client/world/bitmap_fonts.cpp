/*
 * Turns two glyph sheets into OpenGL display lists, then draws and measures text with them.
 * InitBitmapFonts reads each sheet, recolours it to RGBA, cuts it into cells and compiles one list
 * per code, then fills the width tables. DrawText and TextWidth work from what this leaves in the
 * shared BitmapFonts array. Widths do not depend on the sheets, so text is still measured and laid
 * out when a sheet fails to load. The tables hold values computed from TextScale, so a new scale
 * takes effect at the next SetBitmapFontWidths.
 */
#include "client/world/bitmap_fonts.h"

#include <GL/gl.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "client/world/startup_services.h"
#include "engine/gl_state.h"
#include "engine/image_decode.h"
#include "platform/binary_io.h"
#include "platform/paths.h"

namespace zarvo {

// The index matches kFontSheets. Until SetBitmapFontWidths has run every width is 0, so TextWidth
// answers 0.
TBitmapFont BitmapFonts[2];
std::atomic<float> TextScale{0.02f};

namespace {

// Sheets larger than this on either side are refused before any pixel
// memory is allocated; a font sheet is 192 x 288.
constexpr std::int32_t kMaxSheetSide = 16384;

// The information header follows these 14 bytes directly, so pixel data can start at byte 54 at
// the earliest.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kMinInfoHeaderSize = 40;

// BMP rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, and (15 + 3) & ~3 =
// 16.
std::int32_t RowSize24(std::int32_t width) { return (width * 3 + 3) & ~3; }

// Checks the file and information headers of a 24-bit sheet against the
// file's real size; answers the width and height they give.
bool CheckSheetHeader(std::span<const std::uint8_t> data, std::int32_t& width, std::int32_t& height) {
    platform::BinaryReader in(data);
    const std::uint8_t b = in.u8();
    const std::uint8_t m = in.u8();
    in.skip(8);  // file size and reserved words; the real size is known
    const std::uint32_t dataOffset = in.u32();
    const std::uint32_t infoSize = in.u32();
    // Both outputs are written before the checks, so they mean nothing when the answer is false.
    width = in.i32();
    height = in.i32();
    in.skip(2);  // planes
    const std::uint16_t bits = in.u16();
    const std::uint32_t compression = in.u32();
    if (!in.ok() || b != 'B' || m != 'M') return false;
    if (infoSize < kMinInfoHeaderSize || bits != 24 || compression != 0) return false;
    // Sheets store their rows bottom-up: a negative (top-down) height is not
    // a sheet.
    if (width <= 0 || width > kMaxSheetSide || height <= 0 || height > kMaxSheetSide) return false;
    // An offset past the end has to be refused here, because the unsigned subtraction in the
    // return would wrap to a huge size.
    if (dataOffset < kFileHeaderSize + infoSize || dataOffset > data.size()) return false;
    const std::uint64_t rows = static_cast<std::uint64_t>(height);
    // A 192 x 288 sheet needs 288 * 576 = 165888 bytes.
    const std::uint64_t needed = rows * static_cast<std::uint64_t>(RowSize24(width));
    return data.size() - dataOffset >= needed;
}

std::optional<std::filesystem::path> SheetPath(const char* sheet) {
    std::filesystem::path folder = ProgramFolder.empty() ? platform::ProgramFolder() : ProgramFolder;
    return platform::ResolvePath(folder, sheet);
}

// Compiles one display list per glyph; the pixel-store state is set to the
// defaults so the blocks are read as packed RGBA rows.
void CompileGlyphs(TBitmapFont& font, int cellWidth) {
    // Reserves 218 consecutive names, which lets DrawText find a glyph's list by adding code - 32
    // to the base. On failure ListBase keeps the 0 that BuildFont set, and the font draws nothing.
    const GLuint base = glGenLists(kFontListCount);
    if (base == 0) return;
    // Saves the caller's unpack settings, which glPopClientAttrib brings back after the loop.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    for (int code = kFontFirstCode; code <= kFontLastCode; ++code) {
        // The block can go at the end of each turn, since glDrawPixels copies the pixels into the
        // list while it is compiled.
        std::vector<std::uint8_t> block = GlyphBlock(font, code, cellWidth);
        glNewList(base + static_cast<GLuint>(code - kFontFirstCode), GL_COMPILE);
        if (!block.empty()) glDrawPixels(cellWidth, kFontCellHeight, GL_RGBA, GL_UNSIGNED_BYTE, block.data());
        glEndList();
    }
    glPopClientAttrib();
    font.ListBase = base;
}

// Overwrites ListBase without deleting the lists it names, so a font that is already built has to
// go through FreeBitmapFonts first.
void BuildFont(int index) {
    const TFontSheet& entry = kFontSheets[index];
    TBitmapFont& font = BitmapFonts[index];
    font.ListBase = 0;
    font.Pixels.clear();
    font.PixelBytes = 0;
    font.SheetWidth = font.SheetHeight = 0;
    TBitmapFile sheet;
    // Without a path the sheet stays empty with ByteCount 0, which ConvertFontSheet refuses.
    if (auto path = SheetPath(entry.Sheet)) sheet = ReadBitmapFile(*path);
    // Without a usable sheet the font has no lists: its texts only advance.
    if (!ConvertFontSheet(sheet, entry.CellWidth, entry.Red, entry.Green, entry.Blue, font)) return;
    CompileGlyphs(font, entry.CellWidth);
}

}  // namespace

TBitmapFile ReadBitmapFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    std::vector<std::uint8_t> data;
    if (!vn3d::ReadWholeFile(path, data)) return {};
    return ReadBitmapData(data);
}

TBitmapFile ReadBitmapData(std::span<const std::uint8_t> data) {
    TBitmapFile result;
    std::int32_t width = 0, height = 0;
    if (!CheckSheetHeader(data, width, height)) return result;
    vn3d::TDecodedBitmap bitmap;
    // Ties the decoder to the size that the header check approved.
    auto sameSize = [&](std::int32_t w, std::int32_t h) { return w == width && h == height; };
    if (!vn3d::DecodeBMP(data, bitmap, nullptr, sameSize) || bitmap.FileBitsPerPixel != 24) return result;
    const std::size_t rowBytes = static_cast<std::size_t>(bitmap.Width) * 3;
    if (bitmap.Bits.size() < static_cast<std::size_t>(bitmap.RowSize) * static_cast<std::size_t>(bitmap.Height))
        return result;
    result.Pixels.resize(rowBytes * static_cast<std::size_t>(bitmap.Height));
    for (std::int32_t y = 0; y < bitmap.Height; ++y) {
        // Copies just the pixel bytes and drops the row padding: at width 5, 15 bytes of a 16-byte
        // row.
        const std::uint8_t* src = bitmap.Bits.data() + static_cast<std::size_t>(y) * bitmap.RowSize;
        std::copy(src, src + rowBytes, result.Pixels.begin() + static_cast<std::ptrdiff_t>(y * rowBytes));
    }
    result.Width = bitmap.Width;
    result.Height = bitmap.Height;
    result.ByteCount = static_cast<std::int32_t>(result.Pixels.size());
    return result;
}

// The font's pixels are cleared first, so a refused sheet never leaves old ones behind. Cell width
// 12 needs a sheet of at least 192 x 288, cell width 11 one of 176 x 288. ListBase and Widths are
// not touched.
bool ConvertFontSheet(const TBitmapFile& sheet, int cellWidth, std::uint8_t red, std::uint8_t green,
                      std::uint8_t blue, TBitmapFont& font) {
    font.Pixels.clear();
    font.PixelBytes = 0;
    font.SheetWidth = font.SheetHeight = 0;
    if (sheet.ByteCount <= 0 || cellWidth <= 0) return false;
    const std::size_t pixels = static_cast<std::size_t>(sheet.Width) * static_cast<std::size_t>(sheet.Height);
    // The loop below indexes Pixels by width times height alone, so the sizes have to agree
    // exactly.
    if (sheet.Width <= 0 || sheet.Height <= 0 || sheet.Pixels.size() != pixels * 3 ||
        static_cast<std::size_t>(sheet.ByteCount) != sheet.Pixels.size())
        return false;
    // The grid of 16 by 16 cells has to fit, or cells would be cut from
    // outside the sheet.
    if (sheet.Width < kFontGridSize * cellWidth || sheet.Height < kFontGridSize * kFontCellHeight) return false;
    font.Pixels.resize(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* src = &sheet.Pixels[i * 3];
        std::uint8_t* dst = &font.Pixels[i * 4];
        // Only exact black is transparent.
        if (src[0] + src[1] + src[2] > 0) {
            // The sheet's own shade is lost: even (1, 0, 0) becomes the full font colour.
            dst[0] = red;
            dst[1] = green;
            dst[2] = blue;
            dst[3] = 255;
        } else {
            dst[0] = dst[1] = dst[2] = dst[3] = 0;
        }
    }
    font.PixelBytes = static_cast<std::int32_t>(font.Pixels.size());
    font.SheetWidth = sheet.Width;
    font.SheetHeight = sheet.Height;
    return true;
}

std::vector<std::uint8_t> GlyphBlock(const TBitmapFont& font, int code, int cellWidth) {
    if (code < 0 || code > 255 || cellWidth <= 0 || font.Pixels.empty()) return {};
    const std::size_t width = static_cast<std::size_t>(font.SheetWidth);
    const std::size_t height = static_cast<std::size_t>(font.SheetHeight);
    // With this height and a row of at most 15, the subtraction for bottom cannot go below 0.
    if (font.Pixels.size() != width * height * 4 || width < static_cast<std::size_t>(kFontGridSize * cellWidth) ||
        height < static_cast<std::size_t>(kFontGridSize * kFontCellHeight))
        return {};
    // In a 192 x 288 sheet 'A' (65) is column 1, row 4: bottom = 288 - 18 * 5 = 198, and its first
    // pixel is 198 * 192 + 12 = 38028.
    const std::size_t column = static_cast<std::size_t>(code % kFontGridSize);
    const std::size_t row = static_cast<std::size_t>(code / kFontGridSize);
    // Rows are stored bottom-up and cells are counted from the top: the
    // cell's bottom line lies (row + 1) cells below the top of the sheet.
    const std::size_t bottom = height - kFontCellHeight * (row + 1);
    const std::size_t cellBytes = static_cast<std::size_t>(cellWidth) * 4;
    std::vector<std::uint8_t> block(cellBytes * kFontCellHeight);
    for (std::size_t r = 0; r < kFontCellHeight; ++r) {
        const std::size_t start = ((bottom + r) * width + column * static_cast<std::size_t>(cellWidth)) * 4;
        std::copy(font.Pixels.begin() + static_cast<std::ptrdiff_t>(start),
                  font.Pixels.begin() + static_cast<std::ptrdiff_t>(start + cellBytes),
                  block.begin() + static_cast<std::ptrdiff_t>(r * cellBytes));
    }
    return block;
}

// Relaxed stores are enough because each width stands alone; a thread measuring meanwhile may mix
// old and new widths. Only codes without a width of their own follow the scale: in font 0 '2'
// does, 'M' stays 0.026.
void SetBitmapFontWidths() {
    const float scale = TextScale.load();
    for (int font = 0; font < 2; ++font)
        for (int code = 0; code < 256; ++code)
            BitmapFonts[font].Widths[static_cast<std::size_t>(code)].store(
                FontAdvanceWidth(font, static_cast<unsigned char>(code), scale), std::memory_order_relaxed);
}

void InitBitmapFonts() {
    for (int index = 0; index < 2; ++index) BuildFont(index);
    SetBitmapFontWidths();
}

void FreeBitmapFonts() {
    for (TBitmapFont& font : BitmapFonts) {
        if (font.ListBase != 0) glDeleteLists(font.ListBase, kFontListCount);
        // With the base at 0 a second call deletes nothing and DrawText skips the lists. Widths
        // are kept, so measuring goes on working.
        font.ListBase = 0;
        font.Pixels.clear();
        font.Pixels.shrink_to_fit();
        font.PixelBytes = 0;
        font.SheetWidth = font.SheetHeight = 0;
    }
}

float DrawText(std::string_view text, int font, float x, float y, float z) {
    if (font < 0 || font > 1) return 0.0f;
    const TBitmapFont& f = BitmapFonts[font];
    vn3d::SetGLLighting(false);
    vn3d::SetGLTexturing(false);
    // Glyph pixels have alpha 1 and pass, the background has alpha 0 and fails.
    glAlphaFunc(GL_GREATER, 0.7f);
    float current = x;
    for (char ch : text) {
        // Bytes are Windows-1252 codes 0..255, never negative.
        const unsigned code = static_cast<unsigned char>(ch);
        // Set anew for each character, because glDrawPixels does not move the raster position. If
        // the point is clipped, the whole glyph is missing.
        glRasterPos3f(current, y, z);
        if (code < kFontFirstCode) continue;
        // Codes past the last glyph have no list of their own: calling one
        // would run a list of another font.
        if (f.ListBase != 0 && code <= kFontLastCode) glCallList(f.ListBase + (code - kFontFirstCode));
        current += f.Widths[code].load(std::memory_order_relaxed);
    }
    // The result is negative for text that advances: "Hi" in font 0 gives -(0.024 + 0.01) =
    // -0.034.
    return x - current;
}

float DrawTextXYZ(std::string_view text, int font, float x, float y, float z) { return DrawText(text, font, x, y, z); }

float DrawTextXY(std::string_view text, float x, float y) { return DrawText(text, 0, x, y, 0.0f); }

// Skips the same codes as DrawText, so the result is the distance DrawText advances, with the sign
// reversed.
float TextWidth(std::string_view text, int font) {
    if (font < 0 || font > 1) return 0.0f;
    const TBitmapFont& f = BitmapFonts[font];
    float width = 0.0f;
    for (char ch : text) {
        const unsigned code = static_cast<unsigned char>(ch);
        if (code >= kFontFirstCode) width += f.Widths[code].load(std::memory_order_relaxed);
    }
    return width;
}

void ResetTextGLState() {
    // Keeps depths drawn earlier from hiding the text. glClear obeys the depth write mask, so
    // depth writes have to be on.
    glClear(GL_DEPTH_BUFFER_BIT);
    vn3d::SetGLLighting(false);
    vn3d::SetGLTexturing(false);
    // Glyphs of DrawText carry their own colour in their pixels and are not tinted by this.
    glColor3ub(255, 255, 255);
}

}  // namespace zarvo
