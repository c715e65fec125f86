/*
 * Expands the style and pattern ranges of the header into flat lists, one entry for each model or
 * picture file. File and texture names come from the client's naming functions, and the folder
 * prefix is put in front here. Each call builds a new list and no state is shared.
 */
#include "assets/human_styles.h"

#include "client/world/human_model_names.h"

namespace zarvo::assets {

std::vector<THumanBody> HumanBodies() {
    std::vector<THumanBody> bodies;
    // Entries are grouped by gender, nine styles each, 18 in all.
    for (const std::string& sheetGender : kHumanSheetGenders) {
        const std::string gender = HumanBodyGender(sheetGender);
        for (std::int32_t style = 1; style <= kHumanBodyStyleCount; ++style)
            bodies.push_back({gender, style, kModelsFolder + HumanBodyFileName(gender, style)});
    }
    return bodies;
}

std::vector<THumanHairModel> HumanHairModels() {
    std::vector<THumanHairModel> hair;
    for (std::int32_t style = kHumanFirstHairModelStyle; style <= kHumanLastHairModelStyle; ++style)
        hair.push_back({style, kModelsFolder + HumanHairFileName(style)});
    return hair;
}

std::vector<THumanFacePicture> HumanFacePictures() {
    std::vector<THumanFacePicture> faces;
    auto add = [&faces](std::int32_t style, std::int32_t pattern, const std::string& name) {
        faces.push_back({style, pattern, name, kImagesFolder + HumanPictureFileName(name)});
    };
    // Each style adds its four eye colours and then its closed eyes as pattern 0, which makes 5 *
    // (4 + 1) = 25 entries.
    for (std::int32_t style = 1; style <= kHumanFaceStyleCount; ++style) {
        for (std::int32_t pattern = 1; pattern <= kHumanFacePatternCount; ++pattern)
            add(style, pattern, HumanFaceTextureName(style, pattern));
        add(style, 0, HumanBlinkTextureName(style));
    }
    return faces;
}

std::vector<THumanHairPicture> HumanHairPictures() {
    std::vector<THumanHairPicture> hair;
    for (std::int32_t pattern = 1; pattern <= kHumanHairPatternCount; ++pattern) {
        const std::string name = HumanHairTextureName(pattern);
        hair.push_back({pattern, name, kImagesFolder + HumanPictureFileName(name)});
    }
    return hair;
}

}  // namespace zarvo::assets
