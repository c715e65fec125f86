// The composite human models: a body for every gender and body style, the
// hair models, and the face and hair pictures the creature code loads by
// name (see human_styles.h for which ones, human_parts.h for how they are
// made).
#include "assets/data_set.h"
#include "assets/human_parts.h"
#include "assets/human_styles.h"
#include "client/world/human_model_names.h"
#include "engine/model_records.h"
#include "engine/textures.h"

namespace zarvo::assets {

namespace {

// The texture of a body's clothes, named after its model file.
std::string BodyTextureName(const std::string& file) {
    std::string base = file.substr(file.find_last_of('\\') + 1);
    base = base.substr(0, base.rfind('.'));
    return "zv_" + base + "_Body";
}

// Makes a texture table current for the scope: the human models are saved
// from a table of their own, so the texture ids in their files do not
// depend on what else was made before them.
class TScopedTextureTable {
public:
    TScopedTextureTable() : previous_(vn3d::CurrentTextureTable) { vn3d::CurrentTextureTable = &table_; }
    ~TScopedTextureTable() { vn3d::CurrentTextureTable = previous_; }
    TScopedTextureTable(const TScopedTextureTable&) = delete;
    TScopedTextureTable& operator=(const TScopedTextureTable&) = delete;

private:
    vn3d::TTextureTable table_;
    vn3d::TBaseTextureTable* previous_;
};

}  // namespace

void WriteHumanModels(TDataSetWriter& out) {
    const TScopedTextureTable textures;
    for (const THumanFacePicture& face : HumanFacePictures())
        out.Picture(face.File, HumanFacePicture(face.Style, face.Pattern));
    for (const THumanHairPicture& hair : HumanHairPictures())
        out.Picture(hair.File, HumanHairPicture(hair.Pattern));

    // The models carry a face and hair of their own under names no picture
    // has, so that a creature's own face and hair pictures are always read
    // from their files; the editor shows these.
    vn3d::TBaseTextureClass* face = MakeTexture(
        "zv_Human_DefaultFace", HumanFacePicture(1, 1).scaled(128, 128, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    vn3d::TBaseTextureClass* hair = MakeTexture("zv_Human_DefaultHair", HumanHairPicture(1));

    const std::string female = HumanBodyGender("female");
    for (const THumanBody& body : HumanBodies()) {
        const THumanDesign design = HumanDesign(body.Gender == female, body.Style);
        vn3d::TBaseTextureClass* clothes = MakeTexture(BodyTextureName(body.File), HumanBodyPicture(design));
        vn3d::TModelPtr model(BuildHumanBody(design, clothes, face, hair));
        out.Model(body.File, model.get());
    }
    for (const THumanHairModel& style : HumanHairModels()) {
        vn3d::TModelPtr model(BuildHairModel(style.Style, hair));
        out.Model(style.File, model.get());
    }
}

}  // namespace zarvo::assets
