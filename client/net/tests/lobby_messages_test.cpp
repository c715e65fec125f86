// The lobby's texts: the channel a message names, the nick and text a
// window reads, names lists, chat lines, typed commands, and the listed
// game message against short, long and lying bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/net/lobby_messages.h"
#include "client/net/message_types.h"
#include "client/net/net_message.h"
#include "platform/binary_io.h"

namespace zarvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(LobbyText, TheChannelIsTheTextUpToTheFirstMark) {
    struct Case {
        std::u16string text, channel;
    };
    for (const Case& c : {Case{u"General\u0001Ann\u0002hi", u"General"}, Case{u"General", u"General"},
                          Case{u"\u0001x", u""}, Case{u"", u""}, Case{u"a\u0001b\u0001c", u"a"},
                          Case{u"Caf\u00e9\u0001\u4e16", u"Caf\u00e9"}})
        EXPECT_EQ(LobbyChannelOf(c.text), c.channel);
}

TEST(LobbyText, AWindowReadsTheNickBeforeTheFirstNickMarkAfterTheChannel) {
    struct Case {
        std::u16string text, nick, rest;
    };
    for (const Case& c : {
             Case{u"General\u0001Ann\u0002hello there", u"Ann", u"hello there"},
             // No channel mark: the whole text is read for the nick.
             Case{u"Ann\u0002hi", u"Ann", u"hi"},
             Case{u"General\u0001just text", u"", u"just text"},
             // Only the first marks split; later ones stay in the text.
             Case{u"G\u0001A\u0002b\u0002c\u0001d", u"A", u"b\u0002c\u0001d"},
             Case{u"G\u0001\u0002", u"", u""},
             Case{u"", u"", u""},
         }) {
        const TLobbyChatText got = SplitLobbyText(c.text);
        EXPECT_EQ(got.Nick, c.nick);
        EXPECT_EQ(got.Text, c.rest);
    }
}

TEST(LobbyText, NamesAreTheTextsFollowedByAChannelMark) {
    struct Case {
        std::u16string text;
        std::vector<std::u16string> names;
    };
    for (const Case& c : {
             Case{u"@Ann\u0001Bob\u0001", {u"@Ann", u"Bob"}},
             // Text after the last mark is not a name.
             Case{u"@Ann\u0001Bob", {u"@Ann"}},
             Case{u"Bob", {}},
             Case{u"", {}},
             Case{u"\u0001\u0001", {u"", u""}},
         })
        EXPECT_EQ(LobbyNames(c.text), c.names);
}

TEST(LobbyText, ChatLinesAreCutToAShortString) {
    EXPECT_EQ(ChatLine(u"Ann", u"hi"), u"<Ann> hi");
    const std::u16string line = ChatLine(u"Ann", std::u16string(400, u'\u00e9'));
    EXPECT_EQ(line.size(), kChatLineChars);
    EXPECT_EQ(line.substr(0, 6), u"<Ann> ");
    EXPECT_EQ(ChannelText(u"General", u"hi"), u"General\u0001hi");
}

TEST(LobbyText, ARenamedUserKeepsAnOperatorOrVoicePrefix) {
    struct Case {
        std::u16string entry, renamed;
    };
    for (const Case& c : {Case{u"@Ann", u"@Zoe"}, Case{u"+Ann", u"+Zoe"}, Case{u"Ann", u"Zoe"}, Case{u"", u"Zoe"}})
        EXPECT_EQ(RenamedEntry(c.entry, u"Zoe"), c.renamed);
}

TEST(LobbyText, ACommandIsSplitAtItsFirstBlank) {
    struct Case {
        std::u16string text;
        bool parsed;
        std::u16string command, argument;
    };
    for (const Case& c : {
             Case{u"/join #Games", true, u"join", u"#Games"},
             Case{u"/JOIN   Games  ", true, u"join", u"Games"},
             Case{u"/me waves at \u00c9mile", true, u"me", u"waves at \u00c9mile"},
             // Without a blank there is no command at all.
             Case{u"/part", false, u"", u""},
             Case{u"/part ", true, u"part", u""},
             Case{u"/ nick", true, u"", u"nick"},
             // Characters outside the 8-bit code page survive.
             Case{u"/nick \u4e16\u754c", true, u"nick", u"\u4e16\u754c"},
         }) {
        const std::optional<TChatCommand> got = ParseChatCommand(c.text);
        ASSERT_EQ(got.has_value(), c.parsed);
        if (!got) continue;
        EXPECT_EQ(got->Command, c.command);
        EXPECT_EQ(got->Argument, c.argument);
    }
    EXPECT_EQ(WithoutChannelMark(u"#Games"), u"Games");
    EXPECT_EQ(WithoutChannelMark(u"##Games"), u"#Games");
    EXPECT_EQ(WithoutChannelMark(u"Games"), u"Games");
}

TEST(LobbyText, OnlyChannelTypesAreRoutedToWindows) {
    for (std::int32_t type : {msgChatText, msgJoinChannel, msgChannelNotice, msgNamesList, msgJoinPart, msgNick,
                              msgChatAction})
        EXPECT_TRUE(IsChannelMessageType(static_cast<std::uint32_t>(type))) << type;
    for (std::int32_t type : {msgServerGame, msgRequestGameList, msgQueryInfo, msgInfoReply, msgHelloLobby, 0, 3003})
        EXPECT_FALSE(IsChannelMessageType(static_cast<std::uint32_t>(type))) << type;
}

// ============================================================================
// Listed games
// ============================================================================

TEST(ServerGameMessage, ReadsTheNameAndTheAddressAtTheirOffsets) {
    const Bytes m = BuildServerGameMessage(u"Keep of \u00c9l\u00e9", "192.168.7.20");
    EXPECT_EQ(ReadMessageU32(m, 0), static_cast<std::uint32_t>(msgServerGame));
    EXPECT_EQ(ReadMessageU32(m, 8), m.size());
    EXPECT_EQ(m[16], u'K');
    EXPECT_EQ(m[505], '1');
    const std::optional<TServerGame> game = ReadServerGameMessage(m);
    ASSERT_TRUE(game.has_value());
    EXPECT_EQ(game->Name, u"Keep of \u00c9l\u00e9");
    EXPECT_EQ(game->AddressText, "192.168.7.20");
}

TEST(ServerGameMessage, TextsStopAt121Characters) {
    // Texts without their end are read up to 121 characters.
    Bytes m = BuildServerGameMessage(u"", "10.0.0.1");
    for (std::size_t at = 16; at + 1 < kServerGameAddressOffset; at += 2) {
        m[at] = 'N';
        m[at + 1] = 0;
    }
    for (std::size_t at = kServerGameAddressOffset; at < m.size(); ++at) m[at] = '7';
    const std::optional<TServerGame> game = ReadServerGameMessage(m);
    ASSERT_TRUE(game.has_value());
    EXPECT_EQ(game->Name, std::u16string(kServerGameTextChars, u'N'));
    EXPECT_EQ(game->AddressText, std::string(kServerGameTextChars, '7'));
}

TEST(ServerGameMessage, RefusesMessagesThatCannotNameAJoinableGame) {
    const Bytes good = BuildServerGameMessage(u"Keep", "10.0.0.1");
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes noAddress = BuildServerGameMessage(u"Keep", "");
    // Cut before the address, with a header that says so.
    Bytes cut(good.begin(), good.begin() + kServerGameAddressOffset);
    platform::BinaryWriter len;
    len.u32(static_cast<std::uint32_t>(cut.size()));
    std::copy(len.data().begin(), len.data().end(), cut.begin() + 8);
    // A header that claims less than arrived: only what it claims counts.
    Bytes lying = good;
    lying[8] = 100;
    lying[9] = lying[10] = lying[11] = 0;
    // A header that claims more than arrived is read as far as bytes go.
    Bytes tooShort(good.begin(), good.begin() + 20);
    Bytes belowHeader = good;
    belowHeader[8] = 4;
    belowHeader[9] = belowHeader[10] = belowHeader[11] = 0;
    for (const Case& c : {Case{"empty", {}}, Case{"header only", Bytes(good.begin(), good.begin() + 12)},
                          Case{"no address", noAddress}, Case{"cut", cut}, Case{"lying length", lying},
                          Case{"short", tooShort}, Case{"length below header", belowHeader}})
        EXPECT_FALSE(ReadServerGameMessage(c.bytes).has_value()) << c.what;

    // More bytes than the header claims: the rest is not read.
    Bytes padded = good;
    padded.resize(good.size() + 50, 'x');
    ASSERT_TRUE(ReadServerGameMessage(padded).has_value());
    EXPECT_EQ(ReadServerGameMessage(padded)->AddressText, "10.0.0.1");
}

}  // namespace
}  // namespace zarvo
