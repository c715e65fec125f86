#pragma once
// The frame of every protocol message and the generic message layouts.
//
// Every message, on the TCP stream and inside a datagram, starts with the
// 12-byte NetMessageHeader (type, aux value, total length with the header),
// all fields little-endian. A datagram carries exactly one message behind a
// 32-bit sequence number. The builders here zero-fill the whole message
// before writing its fields, so bytes that a layout does not name are 0.
//
// The readers take a message as received and never read past it: a message
// too short for a field yields an empty value or no header at all.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

// ============================================================================
// Header and datagram wrapper
// ============================================================================

inline constexpr std::size_t kNetHeaderSize = 12;

struct NetMessageHeader {
    std::uint32_t Type = 0;
    // The acknowledged sequence in msgAck; a flag or counter in a few types.
    std::uint32_t Aux = 0;
    // Total length in bytes, header included.
    std::uint32_t Length = 0;
};

// The header at the start of a message; nothing when fewer than 12 bytes.
std::optional<NetMessageHeader> ReadNetMessageHeader(std::span<const std::uint8_t> message);
// Writes a header over the first 12 bytes (which must exist).
void WriteNetMessageHeader(std::span<std::uint8_t> message, const NetMessageHeader& header);
// The message type, or 0 when the message is shorter than a header.
std::uint32_t NetMessageType(std::span<const std::uint8_t> message);

// Sequence numbers of the datagram wrapper.
// A datagram that is never acknowledged (the acknowledgement lists).
inline constexpr std::uint32_t kUnacknowledgedSequence = 0;
// A discovery datagram that belongs to no link.
inline constexpr std::uint32_t kDiscoverySequence = 0xFFFFFFFFu;
// The first sequence number of every link; each queued datagram takes the
// next one.
inline constexpr std::uint32_t kFirstDatagramSequence = 12;
// The sequence word in front of the message.
inline constexpr std::size_t kDatagramSequenceSize = 4;

// Messages up to this length travel as acknowledged datagrams on links that
// have a datagram socket; longer ones go over the stream.
inline constexpr std::size_t kMaxDatagramMessage = 512;
// A datagram is received into a buffer of this size; a larger one is cut.
inline constexpr std::size_t kMaxDatagramSize = 10000;
// The longest message accepted from the stream. The largest messages carry
// whole model and picture files; a header that announces more than this is
// refused and the link is closed, so a peer cannot make the receive buffer
// grow without bound.
inline constexpr std::size_t kMaxNetMessageLength = 64u * 1024u * 1024u;
// A stream message is taken from the receive buffer only when at least this
// many bytes are buffered, even when a shorter message is complete.
inline constexpr std::size_t kMinBufferedForDelivery = 17;

// A datagram: the sequence, then the message.
std::vector<std::uint8_t> BuildReliableDatagram(std::uint32_t sequence, std::span<const std::uint8_t> message);

// ============================================================================
// Generic layouts
// ============================================================================

// Text limits of the builders (characters); longer texts are cut.
inline constexpr std::size_t kMaxMessageText = 512;
inline constexpr std::size_t kMaxMessageWideText = 1025;

inline constexpr std::size_t kCommandMessageSize = 24;
inline constexpr std::size_t kAckListMessageSize = 60;
inline constexpr std::size_t kAckListDatagramSize = kAckListMessageSize + kDatagramSequenceSize;
inline constexpr std::size_t kMaxAckListEntries = 9;

// CommandMessage, 24 bytes: header, 12 zero, 16 parameter, 20 zero.
std::vector<std::uint8_t> BuildCommandMessage(std::uint32_t type, std::uint32_t parameter);
// TextMessage, text length + 17 bytes: header, 12 parameter, 16 the 8-bit
// text and one NUL byte; at most 512 characters.
std::vector<std::uint8_t> BuildTextMessage(std::uint32_t type, std::uint32_t parameter, std::string_view text);
// WideTextMessage, (characters + 1) x 2 + 16 bytes: header, 12 parameter,
// 16 the UTF-16LE text and one NUL character; at most 1025 characters.
std::vector<std::uint8_t> BuildWideTextMessage(std::uint32_t type, std::uint32_t parameter,
                                               std::u16string_view text);
// Text2Message, text length + 21 bytes: header, 12 first parameter, 16 second
// parameter, 20 the 8-bit text and one NUL byte; at most 512 characters.
std::vector<std::uint8_t> BuildText2Message(std::uint32_t type, std::uint32_t first, std::uint32_t second,
                                            std::string_view text);
// msgAck: a CommandMessage of type 35 whose aux value is the acknowledged
// sequence and whose parameter is 0.
std::vector<std::uint8_t> BuildAckMessage(std::uint32_t sequence);
// msgAckList, 60 bytes: 16 count (1 to 9), 20 nine sequences, unused ones 0,
// 56 zero.
// At most the first nine sequences are taken.
std::vector<std::uint8_t> BuildAckListMessage(std::span<const std::uint32_t> sequences);

// ============================================================================
// Readers of received messages
// ============================================================================

// A little-endian 32-bit field at an offset; 0 when the message is too short.
std::uint32_t ReadMessageU32(std::span<const std::uint8_t> message, std::size_t offset);
// An 8-bit text that ends at a NUL byte, at the end of the message or after
// maxChars characters, whichever comes first.
std::string ReadMessageText(std::span<const std::uint8_t> message, std::size_t offset, std::size_t maxChars);
// The same for a UTF-16LE text; a trailing odd byte is not a character.
std::u16string ReadMessageWideText(std::span<const std::uint8_t> message, std::size_t offset, std::size_t maxChars);

// The texts of the generic layouts.
inline std::string TextMessageText(std::span<const std::uint8_t> message) {
    return ReadMessageText(message, 16, kMaxMessageText);
}
inline std::u16string WideTextMessageText(std::span<const std::uint8_t> message) {
    return ReadMessageWideText(message, 16, kMaxMessageWideText);
}
inline std::string Text2MessageText(std::span<const std::uint8_t> message) {
    return ReadMessageText(message, 20, kMaxMessageText);
}

}  // namespace zarvo
