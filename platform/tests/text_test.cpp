/*
 * Checks the conversions between Windows-1252, UTF-8 and UTF-16, and the ASCII-only compare,
 * search, trim and fold helpers. The cases concentrate on the edges: malformed input, characters
 * without a byte, empty needles and bytes above 0x7F.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Text, Cp1252RoundTripsEveryByte) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
    EXPECT_EQ(Utf16ToCp1252(Cp1252ToUtf16(all)), all);
}

TEST(Text, Cp1252MapsTheHighRange) {
    EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");  // euro sign
    EXPECT_EQ(Cp1252ToUtf8("\xE9"), "\xC3\xA9");      // e acute
    EXPECT_EQ(Cp1252ToUtf16("\x93"), u"\u201C");
    EXPECT_EQ(Utf16ToCp1252(u"\u4E2D"), "?");  // no byte for it
}

TEST(Text, Utf8AndUtf16) {
    // The last character lies above U+FFFF: four bytes in UTF-8 and the surrogate pair D83D DE00
    // in UTF-16.
    EXPECT_EQ(Utf8ToUtf16("a\xC3\xA9\xF0\x9F\x98\x80"), u"a\u00E9\U0001F600");
    EXPECT_EQ(Utf16ToUtf8(u"a\u00E9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToUtf16("\xFF"), u"\uFFFD");
    EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), u"\uFFFD");  // cut short
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Text, CaseInsensitiveCompareAndSearch) {
    EXPECT_TRUE(SameTextAscii("Models\\Terrain", "MODELS\\terrain"));
    EXPECT_FALSE(SameTextAscii("abc", "abcd"));
    EXPECT_FALSE(SameTextAscii("\xE9", "\xC9")) << "only ASCII letters fold";
    // Holds only with folding: the raw 'a' (0x61) would sort after 'B' (0x42).
    EXPECT_LT(CompareTextAscii("apple", "Banana"), 0);
    EXPECT_GT(CompareTextAscii("b", "A"), 0);
    EXPECT_TRUE(SameTextAscii(u"Door", u"dOOR"));

    struct Case { const char* needle; const char* hay; std::size_t pos; };
    // Positions count from 1, so the match at index 3 answers 4; 0 is left to mean no match.
    for (auto c : {Case{"yes", "Oh YES please", 4}, {"a", "abc", 1}, {"c", "abc", 3},
                   {"", "abc", 0}, {"abcd", "abc", 0}, {"x", "", 0}}) {
        EXPECT_EQ(PosTextAscii(c.needle, c.hay), c.pos) << c.needle << " in " << c.hay;
    }
    EXPECT_EQ(Pos("YES", "Oh yes"), 0u);
    EXPECT_EQ(Pos("yes", "Oh yes"), 4u);
    EXPECT_EQ(PosTextAscii(u"", u"abc"), 0u);
    EXPECT_EQ(PosTextAscii(u"B", u"abc"), 2u);
}

TEST(Text, TrimAndFold) {
    // Only the ends are stripped; the blank between a and b stays.
    EXPECT_EQ(Trim("  \t a b \r\n"), "a b");
    EXPECT_EQ(Trim(u"  x "), u"x");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(UpperAscii("aZ\xE9"), "AZ\xE9");
    EXPECT_EQ(LowerAscii(u"AbC"), u"abc");
}

}  // namespace
}  // namespace platform
