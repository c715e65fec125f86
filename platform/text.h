#pragma once
// Text helpers: Windows-1252 (the 8-bit texts of records, fonts and names),
// UTF-8 (file names, Qt), UTF-16 (wide texts), and ASCII case folding.
//
// Positions follow the 1-based convention of the system's string routines:
// a search answers 1 for a match at the start and 0 when nothing is found.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Windows-1252 <-> Unicode. The five bytes that code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, so
// every byte string survives a round trip. Characters with no Windows-1252
// byte become '?'. Malformed UTF-8 or UTF-16 input yields U+FFFD.
std::string Cp1252ToUtf8(std::string_view s);
std::string Utf8ToCp1252(std::string_view s);
std::u16string Cp1252ToUtf16(std::string_view s);
std::string Utf16ToCp1252(std::u16string_view s);
std::string Utf16ToUtf8(std::u16string_view s);
std::u16string Utf8ToUtf16(std::string_view s);

// ASCII case folding; other bytes and code units are left as they are.
char UpperAscii(char c);
char LowerAscii(char c);
std::string UpperAscii(std::string_view s);
std::string LowerAscii(std::string_view s);
std::u16string UpperAscii(std::u16string_view s);
std::u16string LowerAscii(std::u16string_view s);

// Compares ignoring ASCII letter case: <0, 0, >0 by the folded bytes.
int CompareTextAscii(std::string_view a, std::string_view b);
int CompareTextAscii(std::u16string_view a, std::u16string_view b);
bool SameTextAscii(std::string_view a, std::string_view b);
bool SameTextAscii(std::u16string_view a, std::u16string_view b);

// 1-based position of needle in haystack, 0 when absent. An empty needle
// never matches.
std::size_t Pos(std::string_view needle, std::string_view haystack);
std::size_t Pos(std::u16string_view needle, std::u16string_view haystack);
// The same ignoring ASCII letter case.
std::size_t PosTextAscii(std::string_view needle, std::string_view haystack);
std::size_t PosTextAscii(std::u16string_view needle, std::u16string_view haystack);

// Strips leading and trailing characters at or below the space (control
// characters and blanks), as the system's Trim does.
std::string Trim(std::string_view s);
std::u16string Trim(std::u16string_view s);

}  // namespace platform
