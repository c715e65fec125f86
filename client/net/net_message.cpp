/*
 * Turns values into the byte layouts of the protocol and reads fields back out of received bytes.
 * Each builder cuts its input to the limit first, writes the header with the final length and then
 * appends the body, so the length formula and the writes after it must be changed together. The
 * readers check the offset before they slice the span and answer with an empty value when data is
 * missing. Nothing here keeps state, so the functions can be called from several threads at once.
 */
#include "client/net/net_message.h"

#include <algorithm>

#include "client/net/message_types.h"
#include "platform/binary_io.h"

namespace zarvo {

namespace {

// The length is the caller's total, these 12 bytes included; it is not checked against what is
// appended later.
void WriteHeader(platform::BinaryWriter& out, std::uint32_t type, std::uint32_t aux, std::size_t length) {
    out.u32(type);
    out.u32(aux);
    out.u32(static_cast<std::uint32_t>(length));
}

}  // namespace

// ============================================================================
// Header and datagram wrapper
// ============================================================================

std::optional<NetMessageHeader> ReadNetMessageHeader(std::span<const std::uint8_t> message) {
    platform::BinaryReader in(message);
    NetMessageHeader h;
    h.Type = in.u32();
    h.Aux = in.u32();
    h.Length = in.u32();
    // One check after the three reads covers a message that ends inside any of them. Length is
    // passed on as the sender wrote it and is not compared with the size of the span.
    if (!in.ok()) return std::nullopt;
    return h;
}

void WriteNetMessageHeader(std::span<std::uint8_t> message, const NetMessageHeader& header) {
    // A span too short for a header is left untouched.
    if (message.size() < kNetHeaderSize) return;
    platform::BinaryWriter out;
    WriteHeader(out, header.Type, header.Aux, header.Length);
    std::copy(out.data().begin(), out.data().end(), message.begin());
}

std::uint32_t NetMessageType(std::span<const std::uint8_t> message) {
    auto h = ReadNetMessageHeader(message);
    return h ? h->Type : 0;
}

// The sequence is not counted in the message's own Length: a 24-byte command becomes a 28-byte
// datagram whose header still says 24.
std::vector<std::uint8_t> BuildReliableDatagram(std::uint32_t sequence, std::span<const std::uint8_t> message) {
    platform::BinaryWriter out;
    out.u32(sequence);
    out.bytes(message);
    return out.take();
}

// ============================================================================
// Generic layouts
// ============================================================================

std::vector<std::uint8_t> BuildCommandMessage(std::uint32_t type, std::uint32_t parameter) {
    platform::BinaryWriter out;
    WriteHeader(out, type, 0, kCommandMessageSize);
    out.u32(0);
    out.u32(parameter);
    out.u32(0);
    return out.take();
}

std::vector<std::uint8_t> BuildTextMessage(std::uint32_t type, std::uint32_t parameter, std::string_view text) {
    // Cut before the header is written, so that Length describes the shortened text. "abc" gives
    // 12 + 4 + 3 + 1 = 20 bytes. A text of 495 characters makes exactly 512 bytes, the limit
    // kMaxDatagramMessage; a longer one exceeds it.
    text = text.substr(0, std::min(text.size(), kMaxMessageText));
    platform::BinaryWriter out;
    WriteHeader(out, type, 0, text.size() + 17);
    out.u32(parameter);
    out.bytes(text.data(), text.size());
    out.u8(0);
    return out.take();
}

std::vector<std::uint8_t> BuildWideTextMessage(std::uint32_t type, std::uint32_t parameter,
                                               std::u16string_view text) {
    // The limit counts UTF-16 units, so a character stored as a surrogate pair counts twice. The
    // longest message is (1025 + 1) x 2 + 16 = 2068 bytes.
    text = text.substr(0, std::min(text.size(), kMaxMessageWideText));
    platform::BinaryWriter out;
    WriteHeader(out, type, 0, (text.size() + 1) * 2 + 16);
    out.u32(parameter);
    for (char16_t c : text) out.u16(static_cast<std::uint16_t>(c));
    out.u16(0);
    return out.take();
}

std::vector<std::uint8_t> BuildText2Message(std::uint32_t type, std::uint32_t first, std::uint32_t second,
                                            std::string_view text) {
    text = text.substr(0, std::min(text.size(), kMaxMessageText));
    platform::BinaryWriter out;
    // The fixed 21 bytes are the header's 12, two parameters of 4 and the closing NUL.
    WriteHeader(out, type, 0, text.size() + 21);
    out.u32(first);
    out.u32(second);
    out.bytes(text.data(), text.size());
    out.u8(0);
    return out.take();
}

std::vector<std::uint8_t> BuildAckMessage(std::uint32_t sequence) {
    platform::BinaryWriter out;
    WriteHeader(out, static_cast<std::uint32_t>(msgAck), sequence, kCommandMessageSize);
    out.zeros(kCommandMessageSize - kNetHeaderSize);
    return out.take();
}

std::vector<std::uint8_t> BuildAckListMessage(std::span<const std::uint32_t> sequences) {
    // Sequences beyond the ninth are dropped without a sign to the caller, who has to send them in
    // a further list.
    const std::size_t count = std::min(sequences.size(), kMaxAckListEntries);
    platform::BinaryWriter out;
    WriteHeader(out, static_cast<std::uint32_t>(msgAckList), 0, kAckListMessageSize);
    out.u32(0);
    out.u32(static_cast<std::uint32_t>(count));
    // All nine slots are written whatever the count, which keeps the size fixed: 12 + 4 + 4 + 9 x
    // 4 = 56 bytes before the padding. The reader must go by the count, since an unused slot is 0.
    for (std::size_t i = 0; i < kMaxAckListEntries; ++i) out.u32(i < count ? sequences[i] : 0);
    // The nine slots end at 56; the message is 60 bytes long.
    out.padTo(kAckListMessageSize);
    return out.take();
}

// ============================================================================
// Readers
// ============================================================================

std::uint32_t ReadMessageU32(std::span<const std::uint8_t> message, std::size_t offset) {
    // subspan is undefined for an offset past the end, hence this test. An offset equal to the
    // size passes and leaves the reader nothing to read.
    if (offset > message.size()) return 0;
    platform::BinaryReader in(message.subspan(offset));
    return in.u32();
}

std::string ReadMessageText(std::span<const std::uint8_t> message, std::size_t offset, std::size_t maxChars) {
    if (offset >= message.size()) return {};
    auto rest = message.subspan(offset);
    // The window is limited before the search for the NUL, so an unterminated text ends at
    // maxChars or at the end of the message.
    rest = rest.first(std::min(rest.size(), maxChars));
    auto end = std::find(rest.begin(), rest.end(), std::uint8_t{0});
    return std::string(rest.begin(), end);
}

std::u16string ReadMessageWideText(std::span<const std::uint8_t> message, std::size_t offset,
                                   std::size_t maxChars) {
    std::u16string text;
    if (offset >= message.size()) return text;
    platform::BinaryReader in(message.subspan(offset));
    // Needing two bytes per step leaves a single last byte unread: 5 bytes without a NUL yield two
    // characters.
    while (text.size() < maxChars && in.remaining() >= 2) {
        char16_t c = static_cast<char16_t>(in.u16());
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

}  // namespace zarvo
