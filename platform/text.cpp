/*
 * Converts text between Windows-1252, UTF-8 and UTF-16, and compares, searches, trims and folds it
 * by ASCII rules. Each conversion is a loop that decodes one code point and encodes it again, so
 * the code point is the common form between all encodings. Decoders turn malformed input into
 * U+FFFD, and encoders rely on getting only valid code points. The text helpers are templates over
 * the character type, with thin public overloads for 8-bit and 16-bit strings.
 */
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>

namespace platform {

namespace {

// Code points of bytes 0x80..0x9F in Windows-1252; the undefined ones keep
// their own value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t ByteToCodePoint(unsigned char b) {
    // Only these 32 bytes differ from Unicode; for example 0x93 takes entry 0x13, U+201C.
    if (b >= 0x80 && b < 0xA0) return kHigh[b - 0x80];
    return b;
}

// The inverse of ByteToCodePoint. Code points 0x80 to 0x9F are not passed straight through: U+0081
// is found in the table and keeps its value, but U+0080 is not there and becomes '?', as U+FFFD
// does.
char CodePointToByte(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
    return '?';
}

// Does not check its input: a surrogate or a value above 0x10FFFF would be written as malformed
// UTF-8. As an example, U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // The 20 bits left after the subtraction are split in two halves: U+1F600 leaves 0xF600,
        // which gives D83D and DE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

// Decodes one code point from UTF-8 at i, moving i past it.
char32_t NextUtf8(std::string_view s, std::size_t& i) {
    // Needs i < s.size(). At least this byte is consumed, which is what lets the callers' loops
    // end.
    auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    int extra;
    char32_t cp;
    if ((b & 0xE0) == 0xC0) {
        extra = 1;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
        cp = b & 0x07;
    } else {
        // A continuation byte without a lead, or a byte from 0xF8 up, is replaced on its own.
        return 0xFFFD;
    }
    for (int k = 0; k < extra; ++k) {
        // The byte that breaks the sequence is not consumed, so the next call starts with it: C3
        // followed by 'A' gives U+FFFD and then 'A'.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    // Smallest value that needs each sequence length, indexed by extra. Entry 0 is never read,
    // since single bytes have returned above.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms such as C0 80, which decodes to 0, and encoded surrogates such as ED
    // A0 80, which decodes to U+D800.
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

// Decodes one code point from UTF-16 at i, moving i past it.
char32_t NextUtf16(std::u16string_view s, std::size_t& i) {
    char16_t u = s[i++];
    if (u < 0xD800 || u > 0xDFFF) return u;
    // A high surrogate counts only with a low one right after it. Otherwise just the first unit is
    // consumed, and the next is decoded on its own.
    if (u <= 0xDBFF && i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
        char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(s[i]) - 0xDC00);
        ++i;
        return cp;
    }
    return 0xFFFD;
}

template <class Ch>
Ch FoldUp(Ch c) {
    return (c >= 'a' && c <= 'z') ? static_cast<Ch>(c - 'a' + 'A') : c;
}

template <class Ch>
Ch FoldDown(Ch c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<Ch>(c - 'A' + 'a') : c;
}

template <class Ch>
int CompareFolded(std::basic_string_view<Ch> a, std::basic_string_view<Ch> b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned, so that bytes from 0x80 up sort after ASCII even where char is signed.
        auto x = static_cast<std::make_unsigned_t<Ch>>(FoldUp(a[i]));
        auto y = static_cast<std::make_unsigned_t<Ch>>(FoldUp(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // All shared characters are equal, so the shorter text sorts first.
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

template <class Ch, class Eq>
std::size_t Find(std::basic_string_view<Ch> needle, std::basic_string_view<Ch> hay, Eq eq) {
    // An empty needle would otherwise match at the first position.
    if (needle.empty() || needle.size() > hay.size()) return 0;
    for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && eq(hay[i + k], needle[k])) ++k;
        // Turns the index into a 1-based position, which keeps 0 free for no match.
        if (k == needle.size()) return i + 1;
    }
    return 0;
}

template <class Ch>
std::basic_string<Ch> TrimImpl(std::basic_string_view<Ch> s) {
    // For a text of blanks only, b runs up to e, the second loop stops at once and the result is
    // empty. The unsigned casts keep a byte such as 0xE9 from being negative and so trimmed as a
    // control character.
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<std::make_unsigned_t<Ch>>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<std::make_unsigned_t<Ch>>(s[e - 1]) <= ' ') --e;
    return std::basic_string<Ch>(s.substr(b, e - b));
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view s) {
    std::string out;
    // Only a lower bound: a byte above 0x7F grows to two or three bytes, and the string then
    // reallocates.
    out.reserve(s.size());
    for (char c : s) AppendUtf8(out, ByteToCodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf8ToCp1252(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // The loop has no step of its own because NextUtf8 moves i. A malformed sequence ends up as
    // '?', through U+FFFD.
    for (std::size_t i = 0; i < s.size();) out += CodePointToByte(NextUtf8(s, i));
    return out;
}

std::u16string Cp1252ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    // One unit per byte is enough, as no Windows-1252 character lies above U+FFFF.
    for (char c : s) out += static_cast<char16_t>(ByteToCodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf16ToCp1252(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) out += CodePointToByte(NextUtf16(s, i));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) AppendUtf8(out, NextUtf16(s, i));
    return out;
}

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) AppendUtf16(out, NextUtf8(s, i));
    return out;
}

char UpperAscii(char c) { return FoldUp(c); }
char LowerAscii(char c) { return FoldDown(c); }

std::string UpperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = FoldUp(c);
    return out;
}

std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = FoldDown(c);
    return out;
}

std::u16string UpperAscii(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out) c = FoldUp(c);
    return out;
}

std::u16string LowerAscii(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out) c = FoldDown(c);
    return out;
}

int CompareTextAscii(std::string_view a, std::string_view b) { return CompareFolded(a, b); }
int CompareTextAscii(std::u16string_view a, std::u16string_view b) { return CompareFolded(a, b); }
bool SameTextAscii(std::string_view a, std::string_view b) {
    // The length test settles unequal sizes without reading the text; folding never changes a
    // length.
    return a.size() == b.size() && CompareFolded(a, b) == 0;
}
bool SameTextAscii(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && CompareFolded(a, b) == 0;
}

std::size_t Pos(std::string_view needle, std::string_view haystack) {
    return Find(needle, haystack, [](char x, char y) { return x == y; });
}

std::size_t Pos(std::u16string_view needle, std::u16string_view haystack) {
    return Find(needle, haystack, [](char16_t x, char16_t y) { return x == y; });
}

std::size_t PosTextAscii(std::string_view needle, std::string_view haystack) {
    // Folds both sides at each comparison, so neither text is copied.
    return Find(needle, haystack, [](char x, char y) { return FoldUp(x) == FoldUp(y); });
}

std::size_t PosTextAscii(std::u16string_view needle, std::u16string_view haystack) {
    return Find(needle, haystack, [](char16_t x, char16_t y) { return FoldUp(x) == FoldUp(y); });
}

std::string Trim(std::string_view s) { return TrimImpl(s); }
std::u16string Trim(std::u16string_view s) { return TrimImpl(s); }

}  // namespace platform
