#pragma once
// Glyph sheets made by the tests: 24-bit bitmaps laid out as the fonts
// expect (16 by 16 cells, 18 pixels high, cells counted from the top), with
// header fields the tests can spoil one at a time.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/binary_io.h"

namespace zarvo::testing {

struct Bgr {
    std::uint8_t r = 0, g = 0, b = 0;
};

// A 24-bit picture held top row first, written bottom-up as a bitmap file.
class SheetImage {
public:
    SheetImage(int width, int height) : width_(width), height_(height), pixels_(std::size_t(width) * height) {}

    int width() const { return width_; }
    int height() const { return height_; }

    // (x, y) with y counted from the top.
    void Set(int x, int y, Bgr colour) { pixels_[std::size_t(y) * width_ + x] = colour; }
    // A pixel of glyph code's cell: (x, y) inside the cell, y from its top.
    void SetGlyph(int code, int cellWidth, int x, int y, Bgr colour) {
        Set((code % 16) * cellWidth + x, (code / 16) * 18 + y, colour);
    }
    void FillGlyph(int code, int cellWidth, Bgr colour) {
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < cellWidth; ++x) SetGlyph(code, cellWidth, x, y, colour);
    }

    // Header fields as a writer fills them, for tests that spoil one.
    struct Header {
        // Where the rows are written, and the offset the header claims (the
        // same unless set).
        std::uint32_t dataOffset = 54;
        std::optional<std::uint32_t> claimedOffset;
        std::uint32_t infoSize = 40;
        // The sizes the header claims; the picture's unless set.
        std::optional<std::int32_t> width;
        std::optional<std::int32_t> height;
        std::uint16_t bits = 24;
        std::uint32_t compression = 0;
        bool topDown = false;
        std::size_t cutAtEnd = 0;  // bytes dropped from the end of the file
    };

    std::vector<std::uint8_t> Bytes(const Header& h) const {
        const int rowSize = (width_ * 3 + 3) & ~3;
        platform::BinaryWriter out;
        out.u8('B');
        out.u8('M');
        out.u32(0);  // file size, patched below
        out.u32(0);
        out.u32(h.claimedOffset.value_or(h.dataOffset));
        out.u32(h.infoSize);
        out.i32(h.width.value_or(width_));
        out.i32(h.height.value_or(h.topDown ? -height_ : height_));
        out.u16(1);
        out.u16(h.bits);
        out.u32(h.compression);
        out.u32(std::uint32_t(rowSize) * height_);
        out.i32(2835);
        out.i32(2835);
        out.u32(0);
        out.u32(0);
        out.padTo(h.dataOffset);
        for (int i = 0; i < height_; ++i) {
            const int y = h.topDown ? i : height_ - 1 - i;
            for (int x = 0; x < width_; ++x) {
                const Bgr& p = pixels_[std::size_t(y) * width_ + x];
                out.u8(p.b);
                out.u8(p.g);
                out.u8(p.r);
            }
            out.zeros(std::size_t(rowSize - width_ * 3));
        }
        out.patchU32(2, std::uint32_t(out.size()));
        std::vector<std::uint8_t> bytes = out.take();
        bytes.erase(bytes.end() - std::ptrdiff_t(std::min(h.cutAtEnd, bytes.size())), bytes.end());
        return bytes;
    }
    std::vector<std::uint8_t> Bytes() const { return Bytes(Header{}); }

    void Write(const std::filesystem::path& path, const Header& h) const {
        std::vector<std::uint8_t> bytes = Bytes(h);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     std::streamsize(bytes.size()));
    }
    void Write(const std::filesystem::path& path) const { Write(path, Header{}); }

private:
    int width_, height_;
    std::vector<Bgr> pixels_;
};

// A full font sheet: 192 x 288.
inline SheetImage FontSheet() { return SheetImage(192, 288); }

}  // namespace zarvo::testing
