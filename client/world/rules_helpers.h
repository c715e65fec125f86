#pragma once
// Small rules routines: d20 ability modifiers and dice, signed number texts,
// tolerant number parsing, coin values and a file-name helper.
//
// Parsing never fails and never depends on the locale: "." is the decimal
// point, and a text that is not a number reads as 0.

#include <cstdint>
#include <string>
#include <string_view>

namespace zarvo {

// The most dice one expression rolls; a larger count is cut to it so that a
// text such as "1000000000d6" answers at once.
inline constexpr std::int32_t kMaxDiceCount = 1000;

// score div 2 - 5; 0 for a negative score.
std::int32_t AbilityModifier(std::int32_t score);
// 1..sides (1 for sides of 1 or less), from the platform's random source.
std::int32_t RollDie(std::int32_t sides);
// Rolls a dice text such as "2d6+3", "d20", "1/2d6" or "1d4-5". A count that
// is not a number counts as 1, sides that are not a number as 8; a result of
// exactly 0 becomes 1.
std::int32_t RollDiceText(std::string_view text);
// The decimal text with "+" in front of 0 and positive values.
std::string SignedNumberText(std::int32_t value);
// The 32-bit integer the text spells (leading blanks and a sign allowed), or
// 0 when it spells none.
std::int32_t StrToIntOrZero(std::string_view text);
// The number the text spells (surrounding blanks, a sign, a fraction and an
// exponent allowed), or 0 when it spells none.
float StrToFloatOrZero(std::string_view text);
// A price such as "12 sp", "3pp" or "7" in gold pieces.
float CoinValue(std::string_view text);
// The part after the last backslash; empty when there is none.
std::string FileNameOf(std::string_view path);

}  // namespace zarvo
