#pragma once
// The UVW map modifier: writes texture coordinates of its element from the
// base positions, by a box, plane, sphere or cylinder projection.

#include "engine/modifiers.h"

namespace vn3d {

// Mapping kinds.
inline constexpr std::uint8_t kUVWBox = 0;
inline constexpr std::uint8_t kUVWPlane = 1;
inline constexpr std::uint8_t kUVWSphere = 2;
inline constexpr std::uint8_t kUVWCylinder = 3;
// Orientations: which coordinates are swapped after the projection.
inline constexpr std::uint8_t kUVWOrientXY = 0;
inline constexpr std::uint8_t kUVWOrientXZ = 1;
inline constexpr std::uint8_t kUVWOrientYZ = 2;

inline constexpr std::int32_t kUVWStateSize = 30;

class TUVWModifierObject : public TVN_ModifierObject {
public:
    // A plane map in the xy orientation, sized to the element's bounding
    // box (a size of exactly 0 becomes 1).
    explicit TUVWModifierObject(TElementRecord* element);

    // Writes the texture coordinates of the front buffer and copies them
    // into the back buffer; positions are untouched.
    void Apply(std::int32_t changeFlags) override;
    std::int32_t DataSize() const override { return kUVWStateSize; }
    bool ReadState(platform::BinaryReader& in) override;
    // Flag 32: the UVW settings changed.
    bool Affects(std::int32_t changeFlags) const override { return (changeFlags & kModUVWSettings) != 0; }
    void WriteState(platform::BinaryWriter& out) const override;
    // The sizes follow the figure's scale and turn (the box of the edited
    // box), so the mapping of the edited vertices stays the same.
    bool FigureEditFits(const TFigureEdit& edit) const override;
    void FigureEdited(const TFigureEdit& edit) override;
    TVN_ModifierObject* CopyTo(TElementRecord* target) const override;

    std::uint8_t Kind = kUVWPlane;
    std::uint8_t Orientation = kUVWOrientXY;
    // Kept and saved for the editor; the mapping does not use them.
    float Params[3] = {0, 0, 0};
    float SizeX = 1;
    float SizeZ = 1;
    float SizeY = 1;
};

}  // namespace vn3d
