#pragma once
// Message images for the game-message tests: a zero-filled message of a
// given length whose fields the test writes at explicit offsets, so that a
// builder can be compared with the layout byte for byte and a reader can be
// fed a message written independently of the builders.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/binary_io.h"

namespace zarvo::testing {

class TMessageImage {
public:
    // The header: type, aux, and the length as the total length.
    TMessageImage(std::int32_t type, std::size_t length, std::uint32_t aux = 0) : bytes_(length, 0) {
        I32(0, type);
        U32(4, aux);
        U32(8, static_cast<std::uint32_t>(length));
    }

    TMessageImage& U32(std::size_t at, std::uint32_t v) {
        platform::BinaryWriter w;
        w.u32(v);
        return Put(at, w.data());
    }
    TMessageImage& I32(std::size_t at, std::int32_t v) { return U32(at, static_cast<std::uint32_t>(v)); }
    TMessageImage& F32(std::size_t at, float v) { return U32(at, std::bit_cast<std::uint32_t>(v)); }
    TMessageImage& U8(std::size_t at, std::uint8_t v) { return Put(at, std::vector<std::uint8_t>{v}); }
    // A length byte and the characters (SS[n]).
    TMessageImage& Short(std::size_t at, std::string_view text) {
        U8(at, static_cast<std::uint8_t>(text.size()));
        return Put(at + 1, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    // The characters; the NUL after them is already there.
    TMessageImage& Text(std::size_t at, std::string_view text) {
        return Put(at, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    // Overwrites the header's length field only.
    TMessageImage& Length(std::uint32_t length) { return U32(8, length); }

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    operator const std::vector<std::uint8_t>&() const { return bytes_; }
    operator std::span<const std::uint8_t>() const { return bytes_; }

private:
    TMessageImage& Put(std::size_t at, const std::vector<std::uint8_t>& data) {
        if (at + data.size() > bytes_.size()) bytes_.resize(at + data.size(), 0);
        std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
        return *this;
    }

    std::vector<std::uint8_t> bytes_;
};

}  // namespace zarvo::testing
