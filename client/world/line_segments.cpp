/*
 * Keeps segments in insertion order in a flat list keyed by start point, which every add searches
 * from the front.
 */
#include "client/world/line_segments.h"

namespace zarvo {

void TLineSegmentList::AddUnique(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    // With (1, 2)-(5, 2) held, (1, 2)-(1, 9) is dropped, but the reversed (5, 2)-(1, 2) goes in
    // because its start differs.
    if (IndexOf(x1, y1) != -1) return;
    items_.push_back({x1, y1, x2, y2});
}

TLineSegment TLineSegmentList::Get(int index) const {
    if (index < 0 || index >= Count()) return {};
    return items_[static_cast<std::size_t>(index)];
}

bool TLineSegmentList::IsPoint(int index) const {
    if (index < 0 || index >= Count()) return false;
    const TLineSegment& s = items_[static_cast<std::size_t>(index)];
    return s.x1 == s.x2 && s.y1 == s.y2;
}

int TLineSegmentList::IndexOf(std::int32_t x, std::int32_t y) const {
    for (int i = 0; i < Count(); ++i) {
        const TLineSegment& s = items_[static_cast<std::size_t>(i)];
        if (s.x1 == x && s.y1 == y) return i;
    }
    return -1;
}

}  // namespace zarvo
