#pragma once
// The texts of the lobby protocol. Every lobby message carries a UTF-16
// text as a WideTextMessage (parameter 0), read up to 1025 characters. A
// message about a channel reads
//     channel U+0001 [nick U+0002] rest
// and the client sends "channel U+0001 text". The listed game message
// (msgServerGame) is the one lobby message that is not text: the game's
// name (UTF-16) at 16 and its address (8-bit) at 505.
//
// Plain functions over received bytes and texts; no window and no socket.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

inline constexpr char16_t kLobbyChannelMark = u'\u0001';
inline constexpr char16_t kLobbyNickMark = u'\u0002';

// A chat line is composed as a short string: at most this many characters.
inline constexpr std::size_t kChatLineChars = 255;
// msgServerGame: the name at 16 and the address at 505, each at most 121
// characters.
inline constexpr std::size_t kServerGameNameOffset = 16;
inline constexpr std::size_t kServerGameAddressOffset = 505;
inline constexpr std::size_t kServerGameTextChars = 121;

// Whether messages of that type are routed to the window of the channel
// they name (chat text, join, notice, names list, join/part, nick, action).
bool IsChannelMessageType(std::uint32_t type);

// The channel a lobby text names: the text up to its first U+0001, or the
// whole text when it has none.
std::u16string LobbyChannelOf(std::u16string_view text);

// What a channel window reads from a lobby text: the rest after the first
// U+0001 (the whole text without one), then, when that holds U+0002, the
// nick before its first U+0002 and the text after it.
struct TLobbyChatText {
    std::u16string Nick;
    std::u16string Text;
};
TLobbyChatText SplitLobbyText(std::u16string_view text);

// The names of a names list: each name is followed by U+0001; text after
// the last U+0001 is not a name.
std::vector<std::u16string> LobbyNames(std::u16string_view text);

// "<nick> text", cut to a short string's 255 characters.
std::u16string ChatLine(std::u16string_view nick, std::u16string_view text);

// "channel U+0001 text", as the client sends chat lines and actions.
std::u16string ChannelText(std::u16string_view channel, std::u16string_view text);

// A user list entry of the old nick renamed, keeping a leading "@" or "+".
std::u16string RenamedEntry(std::u16string_view entry, std::u16string_view newNick);

// A typed command "/command argument": the text split at its first blank;
// the command is the part between "/" and the blank, trimmed and in lower
// case, the argument the rest, trimmed. Nothing without a blank.
struct TChatCommand {
    std::u16string Command;
    std::u16string Argument;
};
std::optional<TChatCommand> ParseChatCommand(std::u16string_view text);

// A channel name as typed, without one leading "#".
std::u16string WithoutChannelMark(std::u16string_view name);

// A game listed by the lobby server. Nothing when the message is too short
// to hold an address, or its address is empty: such a game could not be
// joined.
struct TServerGame {
    std::u16string Name;
    std::string AddressText;
};
std::optional<TServerGame> ReadServerGameMessage(std::span<const std::uint8_t> message);
// The same layout, built (for the lobby peers of tests and tools).
std::vector<std::uint8_t> BuildServerGameMessage(std::u16string_view name, std::string_view addressText);

}  // namespace zarvo
