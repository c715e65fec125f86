/*
 * Pins down one-based UTF-16 string helpers: copying a clamped range, finding a substring with 0
 * for no match, and counting length.
 */
#include "client/world/wide_strings.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/text.h"

namespace zarvo {
namespace {

TEST(WideCopy, ClampsIndexAndCount) {
    struct Case {
        const char16_t* s;
        int index, count;
        const char16_t* result;
    };
    // Index 3 with count 5 has only "c" left to copy. The INT_MAX and INT_MIN rows catch
    // arithmetic such as index + count, which would overflow int.
    const Case cases[] = {
        {u"abc", 0, 2, u"ab"},   {u"abc", 3, 5, u"c"},   {u"abc", 4, 1, u""},         {u"abc", 1, -1, u""},
        {u"abc", -5, 10, u"abc"}, {u"", 1, 1, u""},      {u"abc", 2, 0, u""},         {u"abc", 2, INT_MAX, u"bc"},
        {u"abc", INT_MAX, 1, u""}, {u"abc", INT_MIN, INT_MIN, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WideCopy(c.s, c.index, c.count), std::u16string(c.result))
            << platform::Utf16ToUtf8(c.s) << " " << c.index << " " << c.count;
}

TEST(WidePos, FindsTheFirstOccurrence) {
    EXPECT_EQ(WidePos(u"b", u"abc"), 2);
    EXPECT_EQ(WidePos(u"bc", u"abcbc"), 2);
    EXPECT_EQ(WidePos(u"x", u"abc"), 0);
    // An empty needle counts as not found, unlike std::u16string::find, which matches it at offset
    // 0.
    EXPECT_EQ(WidePos(u"", u"abc"), 0);
    EXPECT_EQ(WidePos(u"a", u""), 0);
    EXPECT_EQ(WidePos(u"\u00e9", u"caf\u00e9"), 4);
}

TEST(WideLength, CountsCodeUnits) {
    EXPECT_EQ(WideLength(u""), 0);
    EXPECT_EQ(WideLength(u"abc"), 3);
    // A character above U+FFFF takes a surrogate pair, hence 2.
    EXPECT_EQ(WideLength(u"\U0001F600"), 2);
}

}  // namespace
}  // namespace zarvo
