#pragma once
// The file and texture names of the composite human model, built from a
// creature's gender and style numbers (decimal, no leading zeros):
//   body   Human_<Female|Male>0<body style>.cgm
//   hair   Female_Hair<hair style, two digits at least>.cgm (styles above 1)
//   face   zv_Human_FemaleFace<face style>_<face pattern>
//   blink  zv_Human_FemaleFace<face style>_b
//   hair   zv_Hair1_<hair pattern>
// Textures are pictures <name>.bmp in the program's "images" folder.
//
// Kept apart from the creature so that the data-set generator builds the
// same names from the same code.

#include <cstdint>
#include <string>

namespace zarvo {

// "Female" when the sheet's gender is female in any letter case, else
// "Male".
std::string HumanBodyGender(const std::string& gender);
std::string HumanBodyFileName(const std::string& gender, std::int32_t bodyStyle);
std::string HumanFaceTextureName(std::int32_t faceStyle, std::int32_t facePattern);
std::string HumanBlinkTextureName(std::int32_t faceStyle);
std::string HumanHairTextureName(std::int32_t hairPattern);
std::string HumanHairFileName(std::int32_t hairStyle);

// The folder of the program folder that holds the face and hair pictures,
// and a picture's file name for a texture name.
inline constexpr const char* kHumanPictureFolder = "images";
std::string HumanPictureFileName(const std::string& textureName);

}  // namespace zarvo
