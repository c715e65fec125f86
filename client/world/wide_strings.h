#pragma once
// Routines on wide (UTF-16) strings with 1-based positions.

#include <cstdint>
#include <string>
#include <string_view>

namespace zarvo {

// Position of the first occurrence of sub in s; 0 when absent or when
// either is empty.
std::int32_t WidePos(std::u16string_view sub, std::u16string_view s);
// count characters from index on: an index below 1 counts as 1, one past the
// end gives an empty result, a negative count counts as 0, and the count is
// cut to what remains.
std::u16string WideCopy(std::u16string_view s, std::int32_t index, std::int32_t count);
// The number of UTF-16 code units.
std::int32_t WideLength(std::u16string_view s);

}  // namespace zarvo
