/*
 * Joins gender words and style numbers into the file and texture names the human model is loaded
 * by, without checking ranges or whether such a file exists.
 */
#include "client/world/human_model_names.h"

#include <cstdio>

#include "platform/text.h"

namespace zarvo {

std::string HumanBodyGender(const std::string& gender) {
    return platform::LowerAscii(gender) == "female" ? "Female" : "Male";
}

std::string HumanBodyFileName(const std::string& gender, std::int32_t bodyStyle) {
    // The zero is fixed text, not padding: style 2 gives Human_Male02.cgm, style 12 would give
    // Human_Male012.cgm.
    return "Human_" + gender + "0" + std::to_string(bodyStyle) + ".cgm";
}

std::string HumanFaceTextureName(std::int32_t faceStyle, std::int32_t facePattern) {
    return "zv_Human_FemaleFace" + std::to_string(faceStyle) + "_" + std::to_string(facePattern);
}

std::string HumanBlinkTextureName(std::int32_t faceStyle) {
    return "zv_Human_FemaleFace" + std::to_string(faceStyle) + "_b";
}

std::string HumanHairTextureName(std::int32_t hairPattern) { return "zv_Hair1_" + std::to_string(hairPattern); }

std::string HumanHairFileName(std::int32_t hairStyle) {
    char digits[16];
    // The precision pads to two digits, so 3 becomes 03 while 12 stays 12.
    std::snprintf(digits, sizeof digits, "%.2d", static_cast<int>(hairStyle));
    return std::string("Female_Hair") + digits + ".cgm";
}

std::string HumanPictureFileName(const std::string& textureName) { return textureName + ".bmp"; }

}  // namespace zarvo
