/*
 * Turns rules texts into numbers and rolls dice, answering a fallback value where a text cannot be
 * read. ParseInt is the strict integer reader under RollDiceText and StrToIntOrZero, and each
 * caller picks its own fallback when it returns false. CoinValue cuts a price into number and unit
 * and leaves the number to StrToFloatOrZero. No state is kept here between calls.
 */
#include "client/world/rules_helpers.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

#include "platform/system_services.h"
#include "platform/text.h"

namespace zarvo {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Parses the whole of text as an integer with an optional sign; false when
// it is not one or does not fit 32 bits.
bool ParseInt(std::string_view text, std::int32_t& out) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) return false;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) return false;
        value = value * 10 + (text[i] - '0');
        // Checking after each digit keeps the 64-bit value from overflowing on long texts. The
        // limit is one above the 32-bit maximum so that "-2147483648" passes; the same digits
        // without the minus are refused below.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return false;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

}  // namespace

std::int32_t AbilityModifier(std::int32_t score) {
    if (score < 0) return 0;
    // A score of 15 gives 7 - 5 = 2; 0 and 1 both give -5.
    return score / 2 - 5;
}

std::int32_t RollDie(std::int32_t sides) { return platform::Random(sides) + 1; }

std::int32_t RollDiceText(std::string_view original) {
    std::string text = platform::LowerAscii(original);
    // Without a "d" both parts stay empty, so the text rolls as one eight-sided die with no
    // modifier.
    std::string countText, sidesText, modifierText = "0";
    if (std::size_t d = text.find('d'); d != std::string::npos) {
        countText = text.substr(0, d);
        sidesText = text.substr(d + 1);
    }
    for (char sign : {'+', '-'}) {
        if (std::size_t at = sidesText.find(sign); at != std::string::npos) {
            // The sign stays with the modifier because ParseInt reads it: "6+3" becomes sides "6"
            // and modifier "+3".
            modifierText = sidesText.substr(at);
            sidesText.resize(at);
        }
    }
    std::int32_t count = 1, sides = 8, modifier = 0;
    if (!ParseInt(countText, count)) count = 1;
    if (!ParseInt(sidesText, sides)) sides = 8;
    if (!ParseInt(modifierText, modifier)) modifier = 0;
    if (count > kMaxDiceCount) count = kMaxDiceCount;

    // 1000 dice of the largest size exceed 32 bits, so the sum is 64-bit and clamped at the end.
    std::int64_t sum = 0;
    for (std::int32_t i = 0; i < count; ++i) sum += RollDie(sides);
    // "1/2" is no integer, so one die was rolled; a 5 halves to 2, and a 1 halves to 0, which the
    // next step lifts to 1.
    if (countText == "1/2") sum /= 2;
    std::int64_t result = sum + modifier;
    // Only an exact 0 is lifted: "1d4-3" gives 1 on a roll of 3 but stays -2 on a roll of 1.
    if (result == 0) result = 1;
    if (result > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (result < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(result);
}

std::string SignedNumberText(std::int32_t value) {
    std::string digits = std::to_string(value);
    return value >= 0 ? "+" + digits : digits;
}

std::int32_t StrToIntOrZero(std::string_view text) {
    std::int32_t value = 0;
    return ParseInt(text, value) ? value : 0;
}

float StrToFloatOrZero(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && text[begin] == ' ') ++begin;
    while (end > begin && text[end - 1] == ' ') --end;
    text = text.substr(begin, end - begin);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        // The sign is taken off by hand because from_chars does not accept a leading plus.
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Only digits and a point may open the number: no "inf", "nan" or hex.
    if (text.empty() || !(IsDigit(text[0]) || text[0] == '.')) return 0.0f;
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                     std::chars_format::general);
    // The whole text must be used up, so "1.5x" reads as 0.
    if (ec != std::errc() || ptr != text.data() + text.size()) return 0.0f;
    // Tested before the cast, since a double beyond float's range has no defined conversion.
    if (value > std::numeric_limits<float>::max()) return 0.0f;
    return static_cast<float>(negative ? -value : value);
}

float CoinValue(std::string_view text) {
    std::string_view number = text;
    std::string unit;
    // "12 sp" splits after the 2 and gives 12 * 0.1 = 1.2; a missing or unknown unit leaves the
    // number unscaled.
    std::size_t lastDigit = text.find_last_of("0123456789");
    if (lastDigit != std::string_view::npos) {
        number = text.substr(0, lastDigit + 1);
        unit = platform::LowerAscii(platform::Trim(text.substr(lastDigit + 1)));
    }
    float value = StrToFloatOrZero(number);
    if (unit == "pp") return value * 10.0f;
    if (unit == "sp") return value * 0.1f;
    if (unit == "cp") return value * 0.01f;
    return value;
}

std::string FileNameOf(std::string_view path) {
    std::size_t slash = path.rfind('\\');
    if (slash == std::string_view::npos) return {};
    return std::string(path.substr(slash + 1));
}

}  // namespace zarvo
