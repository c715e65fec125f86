#pragma once
// The composite human models that the default data set carries: which style
// numbers of a creature's sheet find a body, a face, a hair model and a hair
// picture. The file and texture names are the client's own
// (client/world/human_model_names.h); the generator writes these files and
// the tests look for them under the same names.
//
//   body styles   1 .. 9 for each gender (the creature's default is 2)
//   face styles   1 .. 5, each with patterns 1 .. 4 (eye colours) and a
//                 closed-eyes picture
//   hair styles   1 is each body's own hair; 2 .. 6 are hair models
//   hair patterns 1 .. 6 (hair colours)

#include <cstdint>
#include <string>
#include <vector>

namespace zarvo::assets {

inline constexpr std::int32_t kHumanBodyStyleCount = 9;
inline constexpr std::int32_t kHumanFaceStyleCount = 5;
inline constexpr std::int32_t kHumanFacePatternCount = 4;
inline constexpr std::int32_t kHumanFirstHairModelStyle = 2;
inline constexpr std::int32_t kHumanLastHairModelStyle = 6;
inline constexpr std::int32_t kHumanHairPatternCount = 6;

// The folders of the program folder that the files go into, as the rest of
// the data set names them.
inline constexpr const char* kModelsFolder = "Models\\";
inline constexpr const char* kImagesFolder = "Images\\";

// The sheet genders that choose the two bodies.
inline const std::vector<std::string> kHumanSheetGenders = {"female", "male"};

struct THumanBody {
    // "Female" or "Male", as the client names the body.
    std::string Gender;
    std::int32_t Style = 0;
    // The model file, relative to the program folder.
    std::string File;
};
std::vector<THumanBody> HumanBodies();

struct THumanHairModel {
    std::int32_t Style = 0;
    std::string File;
};
std::vector<THumanHairModel> HumanHairModels();

// A face picture: the open eyes of a face style with one pattern, or its
// closed eyes (Pattern 0).
struct THumanFacePicture {
    std::int32_t Style = 0;
    std::int32_t Pattern = 0;
    std::string TextureName;
    // The picture file, relative to the program folder.
    std::string File;
};
std::vector<THumanFacePicture> HumanFacePictures();

struct THumanHairPicture {
    std::int32_t Pattern = 0;
    std::string TextureName;
    std::string File;
};
std::vector<THumanHairPicture> HumanHairPictures();

}  // namespace zarvo::assets
