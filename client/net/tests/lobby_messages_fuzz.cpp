// The lobby's readers over arbitrary bytes: the text of a lobby message,
// what a channel window reads from it, names lists, chat lines, typed
// commands and the listed game message. Nothing may read past the message,
// and every text stays within its limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "client/net/lobby_messages.h"
#include "client/net/net_message.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zarvo;
    const std::span<const std::uint8_t> buffer(data, size);

    const std::u16string text = WideTextMessageText(buffer);
    Check(text.size() <= kMaxMessageWideText);
    Check(LobbyChannelOf(text).size() <= text.size());
    const TLobbyChatText chat = SplitLobbyText(text);
    Check(chat.Nick.size() + chat.Text.size() <= text.size());
    std::size_t namesLength = 0;
    for (const std::u16string& name : LobbyNames(chat.Text)) namesLength += name.size() + 1;
    Check(namesLength <= chat.Text.size());
    Check(ChatLine(chat.Nick, chat.Text).size() <= kChatLineChars);
    if (auto command = ParseChatCommand(text)) Check(command->Command.size() + command->Argument.size() < text.size());

    if (auto game = ReadServerGameMessage(buffer)) {
        Check(size > kServerGameAddressOffset);
        Check(game->Name.size() <= kServerGameTextChars);
        Check(!game->AddressText.empty() && game->AddressText.size() <= kServerGameTextChars);
    }
    return 0;
}
