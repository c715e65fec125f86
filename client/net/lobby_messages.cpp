/*
 * Splits and builds the marked texts that lobby messages carry, and reads and writes the fixed
 * layout of the listed game message. The functions work from their arguments alone and return
 * texts as copies, so results outlive the received buffer. ChannelText and SplitLobbyText handle
 * the same format in opposite directions, as do BuildServerGameMessage and ReadServerGameMessage.
 */
#include "client/net/lobby_messages.h"

#include <algorithm>

#include "client/net/game_messages.h"
#include "client/net/message_types.h"
#include "client/net/net_message.h"
#include "platform/binary_io.h"
#include "platform/text.h"

namespace zarvo {

bool IsChannelMessageType(std::uint32_t type) {
    switch (type) {
        case msgChatText:
        case msgJoinChannel:
        case msgChannelNotice:
        case msgNamesList:
        case msgJoinPart:
        case msgNick:
        case msgChatAction:
            return true;
        default:
            return false;
    }
}

std::u16string LobbyChannelOf(std::u16string_view text) {
    const std::size_t mark = text.find(kLobbyChannelMark);
    return std::u16string(mark == std::u16string_view::npos ? text : text.substr(0, mark));
}

TLobbyChatText SplitLobbyText(std::u16string_view text) {
    TLobbyChatText out;
    // The channel is removed first, so a U+0002 inside it can't be taken for the end of a nick.
    // "General U+0001 Ann U+0002 hi" gives Nick "Ann" and Text "hi"; without U+0002 Nick stays
    // empty.
    if (const std::size_t mark = text.find(kLobbyChannelMark); mark != std::u16string_view::npos)
        text = text.substr(mark + 1);
    if (const std::size_t mark = text.find(kLobbyNickMark); mark != std::u16string_view::npos) {
        out.Nick = std::u16string(text.substr(0, mark));
        text = text.substr(mark + 1);
    }
    out.Text = std::u16string(text);
    return out;
}

std::vector<std::u16string> LobbyNames(std::u16string_view text) {
    std::vector<std::u16string> names;
    // Each pass drops one name and its mark from the front of the view. Two marks in a row give an
    // empty name, so callers can receive empty entries.
    for (std::size_t mark = text.find(kLobbyChannelMark); mark != std::u16string_view::npos;
         mark = text.find(kLobbyChannelMark)) {
        names.emplace_back(text.substr(0, mark));
        text = text.substr(mark + 1);
    }
    return names;
}

std::u16string ChatLine(std::u16string_view nick, std::u16string_view text) {
    std::u16string line = u"<" + std::u16string(nick) + u"> " + std::u16string(text);
    // The limit counts UTF-16 units of the whole line, brackets included: a nick of 3 leaves 255 -
    // 6 = 249 for the text.
    if (line.size() > kChatLineChars) line.resize(kChatLineChars);
    return line;
}

std::u16string ChannelText(std::u16string_view channel, std::u16string_view text) {
    std::u16string out(channel);
    out.push_back(kLobbyChannelMark);
    out.append(text);
    return out;
}

std::u16string RenamedEntry(std::u16string_view entry, std::u16string_view newNick) {
    std::u16string out;
    if (!entry.empty() && (entry.front() == u'@' || entry.front() == u'+')) out.push_back(entry.front());
    out.append(newNick);
    return out;
}

std::optional<TChatCommand> ParseChatCommand(std::u16string_view text) {
    const std::size_t blank = text.find(u' ');
    if (blank == std::u16string_view::npos) return std::nullopt;
    // The command starts after the "/" that makes the text a command.
    std::u16string_view command = text.substr(0, blank);
    // Only one slash goes, and a text without one is split the same way: "/JOIN Den" gives "join"
    // and "Den".
    if (!command.empty() && command.front() == u'/') command.remove_prefix(1);
    TChatCommand out;
    out.Command = platform::LowerAscii(platform::Trim(command));
    out.Argument = platform::Trim(text.substr(blank + 1));
    return out;
}

std::u16string WithoutChannelMark(std::u16string_view name) {
    if (!name.empty() && name.front() == u'#') name.remove_prefix(1);
    return std::u16string(name);
}

std::optional<TServerGame> ReadServerGameMessage(std::span<const std::uint8_t> message) {
    message = MessageBytes(message);
    // At least one byte must lie past offset 505, so 506 bytes is the shortest message accepted;
    // this also keeps first() below within the span.
    if (message.size() <= kServerGameAddressOffset) return std::nullopt;
    TServerGame game;
    // The name ends where the address field begins, whatever the sender
    // wrote.
    game.Name = ReadMessageWideText(message.first(kServerGameAddressOffset), kServerGameNameOffset,
                                    kServerGameTextChars);
    game.AddressText = ReadMessageText(message, kServerGameAddressOffset, kServerGameTextChars);
    if (game.AddressText.empty()) return std::nullopt;
    return game;
}

std::vector<std::uint8_t> BuildServerGameMessage(std::u16string_view name, std::string_view addressText) {
    const std::size_t length = kServerGameAddressOffset + kServerGameTextChars + 1;
    platform::BinaryWriter out;
    // Four 32-bit values fill the 16 bytes ahead of the name; the third is the whole length, 505 +
    // 121 + 1 = 627.
    out.u32(static_cast<std::uint32_t>(msgServerGame));
    out.u32(0);
    out.u32(static_cast<std::uint32_t>(length));
    out.u32(0);
    const std::size_t nameChars = std::min(name.size(), kServerGameTextChars);
    // At most 121 units, or 242 bytes, follow offset 16, so the name ends by 258, short of the
    // address.
    for (std::size_t i = 0; i < nameChars; ++i) out.u16(name[i]);
    out.padTo(kServerGameAddressOffset);
    out.fixedString(std::string(addressText.substr(0, std::min(addressText.size(), kServerGameTextChars))),
                    kServerGameTextChars + 1);
    out.padTo(length);
    return out.take();
}

}  // namespace zarvo
