// The look of each body style: build and outfit, for both genders.
//   1 peasant      linen shirt and trousers (a long skirt and apron for women)
//   2 adventurer   shirt, leather jerkin, tall boots (the creature's default)
//   3 soldier      mail shirt under a red tabard
//   4 mage         long robe with wide sleeves and gold trim
//   5 noble        doublet and hose (a long gown for women)
//   6 ranger       leather and a green cloak
//   7 priest       white robe with a golden stole
//   8 rogue        dark leathers with a strap across and a red sash
//   9 knight       plate armour under a blue surcoat
#include <algorithm>
#include <array>

#include "assets/human_parts.h"

namespace zarvo::assets {

namespace {

QColor Rgb(unsigned value) { return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF); }

struct TStyleLook {
    // Girth and width of the shoulders, as factors of an average build.
    float Build;
    float Shoulders;
    float LegSwing;
    THumanOutfit Outfit;
};

const std::array<TStyleLook, 9>& StyleLooks() {
    static const std::array<TStyleLook, 9> looks = {{
        {1.0f, 1.0f, 28.0f,
         {.Top = THumanTop::Shirt, .Cloth = Rgb(0xD8CDB2), .Trim = Rgb(0x8C7A5A), .Legs = Rgb(0x6B4E33),
          .Boots = Rgb(0x4A3524), .Belt = Rgb(0x9C8660), .Buckle = Rgb(0x9C8660)}},
        {1.0f, 1.04f, 28.0f,
         {.Top = THumanTop::Jerkin, .Cloth = Rgb(0x4F7A3A), .Over = Rgb(0x7A5230), .Trim = Rgb(0x4A301C),
          .Legs = Rgb(0x9B8560), .Boots = Rgb(0x4A3020), .Belt = Rgb(0x3A2616), .Buckle = Rgb(0xC8A848),
          .TallBoots = true}},
        {1.08f, 1.08f, 28.0f,
         {.Top = THumanTop::Mail, .Cloth = Rgb(0x8A8F96), .Over = Rgb(0x9A2A25), .Trim = Rgb(0xD8B040),
          .Legs = Rgb(0x3D3228), .Boots = Rgb(0x262220), .Belt = Rgb(0x201A16), .Buckle = Rgb(0xC8A848), .Hem = 0.046f,
          .TallBoots = true, .Tabard = true}},
        {0.93f, 1.0f, 16.0f,
         {.Top = THumanTop::Robe, .Cloth = Rgb(0x2C3E7A), .Trim = Rgb(0xC9A640), .Legs = Rgb(0x2C3E7A),
          .Boots = Rgb(0x2A2420), .Belt = Rgb(0xC9A640), .Buckle = Rgb(0xC9A640), .Hem = 0.0065f,
          .WideSleeves = true}},
        {1.0f, 1.0f, 28.0f,
         {.Top = THumanTop::Doublet, .Cloth = Rgb(0x7A1F2E), .Over = Rgb(0xE8E0D0), .Trim = Rgb(0xD4AF37),
          .Legs = Rgb(0x262428), .Boots = Rgb(0x1C1A1C), .Belt = Rgb(0x2A1A12), .Buckle = Rgb(0xC8A848),
          .TallBoots = true}},
        {0.97f, 1.0f, 28.0f,
         {.Top = THumanTop::Jerkin, .Cloth = Rgb(0x5A6B3A), .Over = Rgb(0x5C4024), .Trim = Rgb(0x3A2A18),
          .Legs = Rgb(0x5A4630), .Boots = Rgb(0x3A2A1A), .Belt = Rgb(0x2E2014), .Buckle = Rgb(0xC8A848), .Cloak = true,
          .CloakColour = Rgb(0x2F4A2A), .TallBoots = true}},
        {1.06f, 1.0f, 16.0f,
         {.Top = THumanTop::Robe, .Cloth = Rgb(0xE4E0D6), .Over = Rgb(0xC8A030), .Trim = Rgb(0xC8A030),
          .Legs = Rgb(0xE4E0D6), .Boots = Rgb(0x5A4632), .Belt = Rgb(0xB89868), .Buckle = Rgb(0xC8A848),
          .Hem = 0.0065f, .Tabard = true}},
        {0.93f, 1.0f, 28.0f,
         {.Top = THumanTop::Leather, .Cloth = Rgb(0x2E2E33), .Over = Rgb(0x5A3A22), .Trim = Rgb(0x8A8A90),
          .Legs = Rgb(0x34343A), .Boots = Rgb(0x18181A), .Belt = Rgb(0x6A1A1A), .Buckle = Rgb(0xA8A8B0),
          .TallBoots = true}},
        {1.1f, 1.06f, 28.0f,
         {.Top = THumanTop::Plate, .Cloth = Rgb(0xB4B8C0), .Over = Rgb(0x2A4A8A), .Trim = Rgb(0xD8B040),
          .Legs = Rgb(0xB4B8C0), .Boots = Rgb(0xA0A4AC), .Belt = Rgb(0x3A2A1C), .Buckle = Rgb(0xC8A848), .Hem = 0.047f,
          .Pauldrons = true, .TallBoots = true, .Tabard = true}},
    }};
    return looks;
}

}  // namespace

THumanDesign HumanDesign(bool female, std::int32_t style) {
    const std::size_t index = static_cast<std::size_t>(std::clamp(style, 1, 9) - 1);
    const TStyleLook& look = StyleLooks()[index];
    THumanDesign d;
    d.Female = female;
    d.Build = look.Build;
    d.Shoulders = look.Shoulders;
    d.LegSwing = look.LegSwing;
    d.Outfit = look.Outfit;
    d.Hair = THumanHairShape::Short;
    if (!female) return d;

    // A woman's build, her own longer hair and a few outfits of her own.
    d.Hair = THumanHairShape::Shoulder;
    d.Build *= 0.94f;
    d.Shoulders *= 0.9f;
    d.Hips = 1.06f;
    THumanOutfit& o = d.Outfit;
    switch (style) {
        case 1:
            o.Legs = Rgb(0x5E6B45);
            o.Over = Rgb(0xE6DFCB);
            o.Hem = 0.007f;
            d.LegSwing = 18.0f;
            break;
        case 2:
            o.Cloth = Rgb(0x3F7A78);
            break;
        case 4:
            o.Cloth = o.Legs = Rgb(0x5A2C7A);
            break;
        case 5:
            o.Top = THumanTop::Gown;
            o.Cloth = o.Legs = Rgb(0x1F6B4A);
            o.Hem = 0.003f;
            o.TallBoots = false;
            d.LegSwing = 14.0f;
            break;
        default:
            break;
    }
    return d;
}

}  // namespace zarvo::assets
