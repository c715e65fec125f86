#pragma once
// Little-endian reader and writer for stored and wire records.
//
// Every record of the system (model files, thing records, network messages)
// is read and written through these two classes, field by field at fixed
// offsets. The reader checks each read against the end of its span: a read
// that would pass the end fails, yields zeros, and leaves the reader failed
// for good, so a caller can read a whole record and test ok() once.
//
// The reader's primitives are defined here, inline: large arrays (model
// vertices, faces, pixels) go through them record by record, and a call per
// field would cost more than the field itself.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

class BinaryReader {
public:
    BinaryReader() = default;
    explicit BinaryReader(std::span<const std::uint8_t> data) : data_(data) {}
    BinaryReader(const void* data, std::size_t size)
        : data_(static_cast<const std::uint8_t*>(data), size) {}

    std::uint8_t u8() {
        const std::uint8_t* p = take(1);
        return p ? p[0] : 0;
    }
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    std::uint16_t u16() {
        const std::uint8_t* p = take(2);
        return p ? static_cast<std::uint16_t>(p[0] | (p[1] << 8)) : 0;
    }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32() {
        const std::uint8_t* p = take(4);
        if (!p) return 0;
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
               std::uint32_t(p[3]) << 24;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::uint64_t u64();
    std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
    float f32() { return std::bit_cast<float>(u32()); }
    double f64();

    // Copies n bytes into out; fails (and writes nothing) when fewer remain.
    bool bytes(void* out, std::size_t n);
    // Returns a view of the next n bytes and moves past them; empty on failure.
    std::span<const std::uint8_t> view(std::size_t n) {
        const std::uint8_t* p = take(n);
        return p ? std::span<const std::uint8_t>(p, n) : std::span<const std::uint8_t>();
    }
    // Reads n bytes as a byte string (Windows-1252 texts are kept as bytes).
    std::string string(std::size_t n);
    // A short string stored in a window of 1 + capacity bytes: a length byte,
    // then up to capacity characters. The stored length is not trusted and is
    // clamped to the window. The whole window is consumed.
    std::string shortString(std::size_t capacity);
    // A zero-terminated text stored in a fixed window of n bytes.
    std::string fixedString(std::size_t n);

    bool skip(std::size_t n);
    // Moves to an absolute offset (at most size()).
    bool seek(std::size_t offset);
    // A reader over the next n bytes, which this reader moves past. The
    // sub-reader is failed (and this one too) when fewer than n remain.
    BinaryReader sub(std::size_t n) {
        const std::uint8_t* p = take(n);
        BinaryReader r;
        if (p)
            r.data_ = std::span<const std::uint8_t>(p, n);
        else
            r.failed_ = true;
        return r;
    }

    std::size_t pos() const { return pos_; }
    std::size_t size() const { return data_.size(); }
    std::size_t remaining() const { return failed_ ? 0 : data_.size() - pos_; }
    bool atEnd() const { return remaining() == 0; }
    bool ok() const { return !failed_; }
    // Marks the reader failed; used when a field holds a value out of range.
    void fail() { failed_ = true; }

private:
    const std::uint8_t* take(std::size_t n) {
        if (failed_ || n > data_.size() - pos_) {
            failed_ = true;
            return nullptr;
        }
        const std::uint8_t* p = data_.data() + pos_;
        pos_ += n;
        return p;
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

class BinaryWriter {
public:
    void u8(std::uint8_t v) { buf_.push_back(v); }
    void i8(std::int8_t v) { u8(static_cast<std::uint8_t>(v)); }
    void u16(std::uint16_t v);
    void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
    void u32(std::uint32_t v);
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void u64(std::uint64_t v);
    void i64(std::int64_t v) { u64(static_cast<std::uint64_t>(v)); }
    void f32(float v);
    void f64(double v);
    void bytes(const void* data, std::size_t n);
    void bytes(std::span<const std::uint8_t> data) { bytes(data.data(), data.size()); }
    void zeros(std::size_t n) { buf_.insert(buf_.end(), n, 0); }
    // Writes a length byte and the text into a window of 1 + capacity bytes;
    // a longer text is cut to the window, the rest of the window is zero.
    void shortString(const std::string& s, std::size_t capacity);
    // Writes the text into a fixed window of n bytes, zero-padded; a text of n
    // or more bytes is cut to n - 1 so the window always holds a terminator.
    void fixedString(const std::string& s, std::size_t n);
    // Overwrites a 32-bit value already written at offset (for sizes that are
    // known only after the payload). Offsets past the end are ignored.
    void patchU32(std::size_t offset, std::uint32_t v);
    void patchI32(std::size_t offset, std::int32_t v) { patchU32(offset, static_cast<std::uint32_t>(v)); }
    // Pads with zeros up to an absolute size (no-op when already that long).
    void padTo(std::size_t size);

    std::size_t size() const { return buf_.size(); }
    const std::vector<std::uint8_t>& data() const { return buf_; }
    std::vector<std::uint8_t> take() { return std::move(buf_); }

private:
    std::vector<std::uint8_t> buf_;
};

}  // namespace platform
