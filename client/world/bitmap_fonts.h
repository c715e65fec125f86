#pragma once
// The two bitmap fonts that draw every text inside the 3D view.
//
// Each font is made from a 24-bit glyph sheet in the program folder ("Script5"
// and "Script6", no extension): 16 by 16 cells, 18 pixels high, 12 (font 0) or
// 11 (font 1) pixels wide, code c in column c mod 16 and row c div 16 counted
// from the top. Every glyph from code 32 to 249 becomes one display list that
// draws its pixels at the current raster position: any non-black sheet pixel
// in the font's colour, exact black transparent. Each code has its own
// advance width in view units.
//
// Building, freeing and drawing need the render thread's GL context.
// TextWidth and the width tables are safe from any thread (layout code).

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace zarvo {

// Display lists per font: codes 32 to 249.
inline constexpr int kFontFirstCode = 32;
inline constexpr int kFontLastCode = 249;
inline constexpr int kFontListCount = kFontLastCode - kFontFirstCode + 1;
inline constexpr int kFontCellHeight = 18;
inline constexpr int kFontGridSize = 16;

struct TBitmapFont {
    // The first display-list name of the font; 0 when it was not built.
    std::uint32_t ListBase = 0;
    // The glyph sheet as RGBA, 4 bytes per pixel, rows bottom-up; empty when
    // the sheet was not read. PixelBytes is its size.
    std::vector<std::uint8_t> Pixels;
    std::int32_t PixelBytes = 0;
    // The sheet's size in pixels (0 when not read).
    std::int32_t SheetWidth = 0;
    std::int32_t SheetHeight = 0;
    // Advance width of each character code in view units.
    std::array<std::atomic<float>, 256> Widths{};
};

// The glyph sheet of each font (a file of the program folder, no extension),
// its cell width in pixels and its colour: font 0 white, font 1 dark red.
struct TFontSheet {
    const char* Sheet;
    int CellWidth;
    std::uint8_t Red, Green, Blue;
};
inline constexpr TFontSheet kFontSheets[2] = {
    {"Script5", 12, 255, 255, 255},
    {"Script6", 11, 176, 0, 0},
};

// The advance width of a character code in view units, for a default
// width of textScale: font 0 gives capitals and small letters widths of
// their own, and both fonts some single characters.
constexpr float FontAdvanceWidth(int font, unsigned char code, float textScale) {
    struct CharWidth {
        char code;
        float width;
    };
    // Widths that differ from the default, in order (later entries win).
    constexpr CharWidth font0[] = {
        {'I', 0.02f},  {'M', 0.026f}, {'W', 0.028f}, {'i', 0.01f},   {'l', 0.01f},   {'n', 0.018f},
        {'s', 0.016f}, {'t', 0.016f}, {'1', 0.016f}, {'/', 0.012f},
    };
    constexpr CharWidth font1[] = {
        {'H', 0.022f}, {'I', 0.01f},  {'M', 0.026f}, {'W', 0.026f}, {'a', 0.018f}, {'f', 0.014f},
        {'i', 0.01f},  {'j', 0.016f}, {'l', 0.01f},  {'m', 0.026f}, {'r', 0.014f}, {'s', 0.016f},
        {'t', 0.016f}, {'w', 0.026f}, {' ', 0.01f},  {'.', 0.01f},  {'(', 0.014f}, {')', 0.014f},
    };
    float width = textScale;
    if (font == 0) {
        if (code >= 'A' && code <= 'Z') width = 0.024f;
        if (code >= 'a' && code <= 'z') width = 0.018f;
        for (const CharWidth& w : font0)
            if (static_cast<unsigned char>(w.code) == code) width = w.width;
    } else {
        for (const CharWidth& w : font1)
            if (static_cast<unsigned char>(w.code) == code) width = w.width;
    }
    return width;
}

// Font 0 (white, "Script5") and font 1 (dark red, "Script6").
extern TBitmapFont BitmapFonts[2];
// The default advance width, 0.02 at start-up (the play field recomputes it
// from the viewport width).
extern std::atomic<float> TextScale;

// A 24-bit bitmap file as read for a font sheet: B, G, R per pixel, rows
// bottom-up with no padding. ByteCount is 0 when the file could not be read.
struct TBitmapFile {
    std::vector<std::uint8_t> Pixels;
    std::int32_t ByteCount = 0;
    std::int32_t Height = 0;
    std::int32_t Width = 0;
};

// Reads a 24-bit uncompressed bitmap stored bottom-up. The header is checked
// before anything is trusted: the "BM" mark, a 40-byte (or larger)
// information header, 24 bits, no compression, sensible sizes (a positive
// height: rows bottom-up), a pixel-data offset inside the file and enough
// data after it for every row. Anything else reads as nothing
// (ByteCount 0).
TBitmapFile ReadBitmapFile(const std::filesystem::path& path);
// The same for the bytes of a whole file.
TBitmapFile ReadBitmapData(std::span<const std::uint8_t> data);

// Turns a sheet into the font's RGBA pixels: non-black pixels take the colour
// with alpha 255, exact black becomes (0, 0, 0, 0). A sheet too small for the
// 16 by 16 grid of cellWidth x 18 cells leaves the font without pixels.
// Answers whether the font has pixels. No GL needed.
bool ConvertFontSheet(const TBitmapFile& sheet, int cellWidth, std::uint8_t red, std::uint8_t green,
                      std::uint8_t blue, TBitmapFont& font);
// The RGBA block of one glyph (cellWidth x 18 pixels, rows bottom-up), cut
// from the font's pixels; empty when the font has none or code is outside
// 0..255.
std::vector<std::uint8_t> GlyphBlock(const TBitmapFont& font, int code, int cellWidth);

// Sets both fonts' width tables from TextScale and the fonts' own widths.
// Part of InitBitmapFonts; callable without GL.
void SetBitmapFontWidths();

// Builds both fonts from the sheets in the program folder and sets their
// widths. Needs a current GL context.
void InitBitmapFonts();
// Deletes each built font's display lists and frees its pixels.
void FreeBitmapFonts();

// Draws text with font (0 or 1) starting at (x, y, z): each character from
// code 32 on draws its glyph at the raster position and advances by its
// width; control characters neither draw nor advance; codes 250 to 255 only
// advance. Answers the start x minus the end x. Lighting and 2D texturing are
// switched off through the engine's state cache; the alpha function is set to
// "greater than 0.7" (the caller enables the alpha test).
float DrawText(std::string_view text, int font, float x, float y, float z);
float DrawTextXYZ(std::string_view text, int font, float x, float y, float z);
// Font 0 at (x, y, 0).
float DrawTextXY(std::string_view text, float x, float y);
// The sum of the widths of the characters from code 32 on; 0 for a font
// other than 0 or 1.
float TextWidth(std::string_view text, int font);
// Clears the depth buffer, switches lighting and 2D texturing off and sets
// the colour to white, before 2D text in some panels.
void ResetTextGLState();

}  // namespace zarvo
