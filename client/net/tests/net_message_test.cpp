// The header, the datagram wrapper and the generic layouts: their bytes at
// their offsets, the text limits, and readers that never pass the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "client/net/message_types.h"
#include "client/net/net_message.h"
#include "platform/binary_io.h"

namespace zarvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads through BinaryReader directly, not through ReadMessageU32, which is itself under test
// below.
std::uint32_t U32At(const Bytes& b, std::size_t at) {
    platform::BinaryReader in(b);
    in.seek(at);
    return in.u32();
}

TEST(NetMessage, CommandMessageIsTwentyFourBytesWithTheParameterAtSixteen) {
    const Bytes m = BuildCommandMessage(1011, 0xA1B2C3D4u);
    // 1011 is 0x3F3, so the type starts F3 03. Aux is 0, the length 24 stands at offset 8, the
    // word at 12 stays 0, and the parameter at 16 is stored low byte first.
    const Bytes expected = {0xF3, 0x03, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0,
                            0,    0,    0, 0, 0xD4, 0xC3, 0xB2, 0xA1, 0, 0, 0, 0};
    EXPECT_EQ(m, expected);
}

TEST(NetMessage, TextLayoutsTakeAtMostTheirCharactersAndEndWithOneNul) {
    struct Case {
        std::size_t chars, textLength, total;
    };
    // The total is 12 header bytes, a 4-byte word, the text and its NUL: 3 characters give 20, and
    // 512 give 529. The cases with 513 and 600 characters keep that total because the text is cut.
    for (auto [chars, textLength, total] :
         {Case{0, 0, 17}, {3, 3, 20}, {512, 512, 529}, {513, 512, 529}, {600, 512, 529}}) {
        const std::string text(chars, 'x');
        const Bytes m = BuildTextMessage(3001, 7, text);
        ASSERT_EQ(m.size(), total) << chars;
        EXPECT_EQ(U32At(m, 0), 3001u);
        EXPECT_EQ(U32At(m, 4), 0u);
        EXPECT_EQ(U32At(m, 8), total);
        EXPECT_EQ(U32At(m, 12), 7u);
        EXPECT_EQ(m.back(), 0);
        EXPECT_EQ(TextMessageText(m), std::string(textLength, 'x'));

        const Bytes t2 = BuildText2Message(117, 0, 42, text);
        // This layout has a second word at offset 16, so its text starts at 20 and each total is 4
        // higher.
        ASSERT_EQ(t2.size(), total + 4) << chars;
        EXPECT_EQ(U32At(t2, 8), total + 4);
        EXPECT_EQ(U32At(t2, 12), 0u);
        EXPECT_EQ(U32At(t2, 16), 42u);
        EXPECT_EQ(t2.back(), 0);
        EXPECT_EQ(Text2MessageText(t2), std::string(textLength, 'x'));
    }
}

TEST(NetMessage, WideTextIsUtf16LittleEndianAndCutAt1025Characters) {
    const Bytes m = BuildWideTextMessage(3012, 0, u"G\u00e9n\u4e2d");
    // Four characters and the terminator take two bytes each, after 16 bytes of header and
    // parameter: 26 in all.
    ASSERT_EQ(m.size(), (4u + 1u) * 2u + 16u);
    EXPECT_EQ(U32At(m, 8), m.size());
    const Bytes text(m.begin() + 16, m.end());
    EXPECT_EQ(text, (Bytes{'G', 0, 0xE9, 0, 'n', 0, 0x2D, 0x4E, 0, 0}));
    EXPECT_EQ(WideTextMessageText(m), u"G\u00e9n\u4e2d");

    struct Case {
        std::size_t chars, total;
    };
    // The limit counts characters, not bytes: 16 + (1025 + 1) * 2 = 2068. Empty text still carries
    // its two-byte terminator, hence 18.
    for (auto [chars, total] : {Case{0, 18}, {1025, 2068}, {1026, 2068}, {4000, 2068}}) {
        const Bytes w = BuildWideTextMessage(3001, 0, std::u16string(chars, u'a'));
        EXPECT_EQ(w.size(), total) << chars;
        EXPECT_EQ(U32At(w, 8), total) << chars;
        EXPECT_EQ(WideTextMessageText(w).size(), std::min<std::size_t>(chars, 1025)) << chars;
    }
}

TEST(NetMessage, AckCarriesTheSequenceAsAuxAndTheListHoldsAtMostNine) {
    const Bytes ack = BuildAckMessage(0x01020304u);
    ASSERT_EQ(ack.size(), 24u);
    EXPECT_EQ(U32At(ack, 0), 35u);
    // The acknowledged sequence travels in the header's aux word; the parameter at 16 stays 0.
    EXPECT_EQ(U32At(ack, 4), 0x01020304u);
    EXPECT_EQ(U32At(ack, 8), 24u);
    EXPECT_EQ(U32At(ack, 16), 0u);

    const std::vector<std::uint32_t> three = {12, 13, 99};
    const Bytes list = BuildAckListMessage(three);
    // The size is fixed whatever the count: the count stands at 16, nine slots fill 20 to 55, and
    // one more word ends the message at 60.
    ASSERT_EQ(list.size(), 60u);
    EXPECT_EQ(U32At(list, 0), 36u);
    EXPECT_EQ(U32At(list, 8), 60u);
    EXPECT_EQ(U32At(list, 16), 3u);
    EXPECT_EQ(U32At(list, 20), 12u);
    EXPECT_EQ(U32At(list, 28), 99u);
    // With three entries the used slots end at 32; the unused slots and the last word must be
    // zero.
    for (std::size_t at = 32; at < 60; at += 4) EXPECT_EQ(U32At(list, at), 0u) << at;

    std::vector<std::uint32_t> twelve;
    for (std::uint32_t s = 100; s < 112; ++s) twelve.push_back(s);
    const Bytes full = BuildAckListMessage(twelve);
    ASSERT_EQ(full.size(), 60u);
    EXPECT_EQ(U32At(full, 16), 9u);
    // The ninth slot is at 20 + 8 * 4 = 52. The first nine of 100 to 111 are kept, so it holds
    // 108, and 109 to 111 are dropped.
    EXPECT_EQ(U32At(full, 52), 108u);
}

TEST(NetMessage, DatagramIsTheSequenceFollowedByTheMessage) {
    const Bytes m = BuildCommandMessage(2000, 5);
    const Bytes d = BuildReliableDatagram(kDiscoverySequence, m);
    ASSERT_EQ(d.size(), m.size() + 4);
    EXPECT_EQ(U32At(d, 0), 0xFFFFFFFFu);
    EXPECT_TRUE(std::equal(m.begin(), m.end(), d.begin() + 4));
}

TEST(NetMessage, HeaderNeedsTwelveBytes) {
    Bytes m = BuildCommandMessage(126, 9);
    auto h = ReadNetMessageHeader(m);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->Type, 126u);
    EXPECT_EQ(h->Length, 24u);
    // Eleven bytes are one short of a header: the reader gives no result, and the type reads as 0.
    EXPECT_FALSE(ReadNetMessageHeader(std::span<const std::uint8_t>(m).first(11)));
    EXPECT_EQ(NetMessageType(std::span<const std::uint8_t>(m).first(11)), 0u);

    // The length is written as given, 44, although the buffer holds 24 bytes; the writer does not
    // compare the two.
    WriteNetMessageHeader(m, NetMessageHeader{2006, 1, 44});
    EXPECT_EQ(U32At(m, 0), 2006u);
    EXPECT_EQ(U32At(m, 4), 1u);
    EXPECT_EQ(U32At(m, 8), 44u);
    // A span too short for a header is left alone.
    Bytes shortOne(5, 0xAA);
    WriteNetMessageHeader(shortOne, NetMessageHeader{1, 2, 3});
    EXPECT_EQ(shortOne, Bytes(5, 0xAA));
}

TEST(NetMessage, ReadersStopAtTheEndOfTheMessage) {
    // No terminator: the text ends with the message.
    const Bytes noNul = {0, 0, 0, 0, 'a', 'b', 'c'};
    EXPECT_EQ(ReadMessageText(noNul, 4, 512), "abc");
    // The last argument limits the characters, so the text is cut at 2 although more follow.
    EXPECT_EQ(ReadMessageText(noNul, 4, 2), "ab");
    // Offset 7 is exactly the end and 1000 lies far past it; both must give empty text.
    EXPECT_EQ(ReadMessageText(noNul, 7, 512), "");
    EXPECT_EQ(ReadMessageText(noNul, 1000, 512), "");
    // A trailing odd byte is not a character.
    const Bytes odd = {'x', 0, 'y', 0, 'z'};
    // Five bytes hold two whole UTF-16 units; the lone 'z' is dropped.
    EXPECT_EQ(ReadMessageWideText(odd, 0, 1025), u"xy");
    EXPECT_EQ(ReadMessageWideText(odd, 0, 1), u"x");
    EXPECT_EQ(ReadMessageWideText(odd, 9, 1025), u"");
    // A field that does not fit reads as 0.
    EXPECT_EQ(ReadMessageU32(noNul, 4), 0u);
    // Offset 3 is the last one where four bytes fit in seven: 00 61 62 63, read low byte first. At
    // offset 4 only three bytes remain.
    EXPECT_EQ(ReadMessageU32(noNul, 3), 0x63626100u);
    EXPECT_EQ(ReadMessageU32(noNul, 100), 0u);
    // The generic readers on a message cut before its text.
    Bytes cut = BuildTextMessage(111, 3, "model.cgm");
    // The header still states the full length, 26, while only 16 bytes remain, so the readers must
    // go by the buffer's size. The text would start at 16, or at 20 in the two-word layout.
    cut.resize(16);
    EXPECT_EQ(TextMessageText(cut), "");
    EXPECT_EQ(Text2MessageText(cut), "");
    EXPECT_EQ(WideTextMessageText(cut), u"");
}

}  // namespace
}  // namespace zarvo
