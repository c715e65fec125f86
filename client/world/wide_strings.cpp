/*
 * Searches, slices and measures UTF-16 strings with positions that start at 1, absorbing
 * out-of-range arguments instead of failing on them.
 */
#include "client/world/wide_strings.h"

#include "platform/text.h"

namespace zarvo {

std::int32_t WidePos(std::u16string_view sub, std::u16string_view s) {
    if (sub.empty() || s.empty()) return 0;
    return static_cast<std::int32_t>(platform::Pos(sub, s));
}

std::u16string WideCopy(std::u16string_view s, std::int32_t index, std::int32_t count) {
    if (index < 1) index = 1;
    if (count < 0) count = 0;
    std::size_t start = static_cast<std::size_t>(index) - 1;
    // substr would throw for a start beyond the end, so that case leaves first.
    if (start >= s.size()) return {};
    return std::u16string(s.substr(start, static_cast<std::size_t>(count)));
}

std::int32_t WideLength(std::u16string_view s) { return static_cast<std::int32_t>(s.size()); }

}  // namespace zarvo
