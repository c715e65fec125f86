/*
 * Reads and writes numbers and strings as little-endian binary data. The reader gives zero, an
 * empty string or false when bytes are lacking, and a failure lasts, since seek does not clear
 * failed_. The writer appends to buf_, and only patchU32 changes bytes already there. String field
 * sizes are not stored, so reader and writer must be given the same capacity or n.
 */
#include "platform/binary_io.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform {

std::uint64_t BinaryReader::u64() {
    // Two statements fix the order, low half first; inside one expression the calls could run in
    // either order.
    std::uint64_t lo = u32();
    std::uint64_t hi = u32();
    return failed_ ? 0 : lo | hi << 32;
}

double BinaryReader::f64() { return std::bit_cast<double>(u64()); }

bool BinaryReader::bytes(void* out, std::size_t n) {
    const std::uint8_t* p = take(n);
    if (!p) return false;
    if (n) std::memcpy(out, p, n);
    return true;
}

std::string BinaryReader::string(std::size_t n) {
    const std::uint8_t* p = take(n);
    return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
}

std::string BinaryReader::shortString(std::size_t capacity) {
    const std::uint8_t* p = take(capacity + 1);
    if (!p) return {};
    // The whole field is consumed whatever its length byte says, and a length beyond it is cut:
    // capacity 10 with a length byte of 200 gives 10 characters.
    std::size_t len = std::min<std::size_t>(p[0], capacity);
    return std::string(reinterpret_cast<const char*>(p + 1), len);
}

std::string BinaryReader::fixedString(std::size_t n) {
    const std::uint8_t* p = take(n);
    if (!p) return {};
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(p, 0, n));
    // A field with no zero byte is taken whole, so a terminator is not required.
    return std::string(reinterpret_cast<const char*>(p), end ? std::size_t(end - p) : n);
}

bool BinaryReader::skip(std::size_t n) { return take(n) != nullptr || n == 0; }

bool BinaryReader::seek(std::size_t offset) {
    // The end of the data is a valid offset; a refused seek leaves pos_ unchanged.
    if (failed_ || offset > data_.size()) {
        failed_ = true;
        return false;
    }
    pos_ = offset;
    return true;
}

void BinaryWriter::u16(std::uint16_t v) {
    buf_.push_back(static_cast<std::uint8_t>(v));
    buf_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void BinaryWriter::u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) buf_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void BinaryWriter::u64(std::uint64_t v) {
    u32(static_cast<std::uint32_t>(v));
    u32(static_cast<std::uint32_t>(v >> 32));
}

void BinaryWriter::f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }

void BinaryWriter::f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }

void BinaryWriter::bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    buf_.insert(buf_.end(), p, p + n);
}

void BinaryWriter::shortString(const std::string& s, std::size_t capacity) {
    // The length must fit one byte, hence 255; the field still takes capacity + 1 bytes.
    std::size_t len = std::min(s.size(), std::min<std::size_t>(capacity, 255));
    u8(static_cast<std::uint8_t>(len));
    bytes(s.data(), len);
    zeros(capacity - len);
}

void BinaryWriter::fixedString(const std::string& s, std::size_t n) {
    if (n == 0) return;
    // Keeps room for a closing zero: with n = 8, "abcdefgh" is stored as "abcdefg" and one zero.
    std::size_t len = std::min(s.size(), n - 1);
    bytes(s.data(), len);
    zeros(n - len);
}

void BinaryWriter::patchU32(std::size_t offset, std::uint32_t v) {
    // The first test keeps the unsigned subtraction from wrapping. In a 10-byte buffer offset 6 is
    // patched and 7 is silently ignored.
    if (offset > buf_.size() || buf_.size() - offset < 4) return;
    for (int i = 0; i < 4; ++i) buf_[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void BinaryWriter::padTo(std::size_t size) {
    if (buf_.size() < size) buf_.resize(size, 0);
}

}  // namespace platform
