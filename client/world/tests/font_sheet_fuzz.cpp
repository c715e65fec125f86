// Fuzz target: any bytes as a font sheet file, read, converted for both
// fonts' cell widths and cut into every glyph. Nothing may crash or read
// outside the sheet.

#include <cstddef>
#include <cstdint>
#include <span>

#include "client/world/bitmap_fonts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zarvo::TBitmapFile sheet = zarvo::ReadBitmapData(std::span<const std::uint8_t>(data, size));
    if (sheet.ByteCount != 0 && std::size_t(sheet.ByteCount) != std::size_t(sheet.Width) * sheet.Height * 3)
        __builtin_trap();
    for (int cellWidth : {12, 11}) {
        zarvo::TBitmapFont font;
        if (!zarvo::ConvertFontSheet(sheet, cellWidth, 255, 255, 255, font)) continue;
        for (int code = 0; code < 256; ++code) zarvo::GlyphBlock(font, code, cellWidth);
    }
    return 0;
}
