#pragma once
// A list of axis-aligned line segments in grid coordinates: the extra wall
// lines of a terrain grid and the cutting lines of a navigation-mesh build.

#include <cstdint>
#include <vector>

namespace zarvo {

// A line from (x1, y1) to (x2, y2); 16 bytes in stored form.
struct TLineSegment {
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::int32_t x2 = 0;
    std::int32_t y2 = 0;
    bool operator==(const TLineSegment&) const = default;
};

class TLineSegmentList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    // Appends the segment unless one with the same start point is held
    // (whatever its end).
    void AddUnique(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
    // A copy of the segment; all zero for an index out of range.
    TLineSegment Get(int index) const;
    // True when the segment's ends coincide; false out of range.
    bool IsPoint(int index) const;
    // Index of the first segment starting at (x, y); -1.
    int IndexOf(std::int32_t x, std::int32_t y) const;
    // Frees every record and empties the list.
    void FreeItems() { items_.clear(); }

private:
    std::vector<TLineSegment> items_;
};

}  // namespace zarvo
