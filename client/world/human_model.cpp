// The composite human model of a living creature: a body model chosen by
// gender and body style, face and blink textures on its "Head" element, and
// hair geometry and texture on its "Hair" element (names in
// human_model_names.h). Textures come from the map's texture table or are
// added there once and loaded from the program's "images" folder.
#include "client/world/human_model_names.h"
#include "client/world/living_creatures.h"
#include "client/world/startup_services.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "engine/cgm_file.h"
#include "engine/model_editing.h"
#include "engine/model_records.h"
#include "engine/textures.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace zarvo {

namespace {

std::filesystem::path ImagesFolder() {
    std::filesystem::path base = ProgramFolder.empty() ? platform::ProgramFolder() : ProgramFolder;
    return base / kHumanPictureFolder;
}

// The texture of that name in the table, or a new entry loaded from its
// picture. A picture that cannot be read leaves the entry empty; it is
// found (and not loaded again) the next time.
vn3d::TTextureClass* FindOrLoadTexture(vn3d::TTextureTable* table, const std::string& name) {
    if (!table) return nullptr;
    const std::u16string wide = platform::Cp1252ToUtf16(name);
    if (vn3d::TTextureClass* found = table->FindByWideName(wide)) return found;
    vn3d::TTextureClass* texture = table->AddTexture(0, 0, wide);
    if (texture) texture->LoadTextureFile(ImagesFolder() / HumanPictureFileName(name));
    return texture;
}

}  // namespace

void TLiveMobile::BuildHumanModel() {
    if (BodyStyle == 0) BodyStyle = 2;
    if (FaceStyle == 0) FaceStyle = 1;
    if (FacePattern == 0) FacePattern = 1;
    if (HairStyle == 0) HairStyle = 1;
    if (HairPattern == 0) HairPattern = 1;
    if (!(ImageFlags & kImageHumanModel)) return;

    // Everything is read and built outside the world lock; only the swap
    // is made under it.
    const std::string gender = HumanBodyGender(Gender);
    TWorld* map = GetWorld();
    vn3d::TModelPtr body =
        vn3d::LoadModelFile(FindModelFile(HumanBodyFileName(gender, BodyStyle)), TextureTableOf(map));
    vn3d::TTextureTable* table = map ? map->TextureTable.get() : nullptr;
    vn3d::TTextureClass* faceTexture = FindOrLoadTexture(table, HumanFaceTextureName(FaceStyle, FacePattern));
    vn3d::TTextureClass* blinkTexture = FindOrLoadTexture(table, HumanBlinkTextureName(FaceStyle));
    vn3d::TTextureClass* hairTexture = FindOrLoadTexture(table, HumanHairTextureName(HairPattern));

    std::int32_t headIndex = -1;
    if (body) {
        if (vn3d::TElementRecord* head = vn3d::FindElementByName(body.get(), u"Head")) {
            headIndex = head->ListIndex;
            head->Texture = faceTexture;
        }
        vn3d::TElementRecord* bodyHair = vn3d::FindElementByName(body.get(), u"Hair");
        if (HairStyle > 1 && bodyHair) {
            vn3d::TModelPtr hair =
                vn3d::LoadModelFile(FindModelFile(HumanHairFileName(HairStyle)), TextureTableOf(map));
            const vn3d::TElementRecord* from = hair ? vn3d::FindElementByName(hair.get(), u"Hair") : nullptr;
            if (from) {
                // The hair keeps its place relative to the hair model's
                // element once it sits in the body's element.
                vn3d::CopyElementGeometry(from, bodyHair);
                const vn3d::TVector3 bodyOrigin = vn3d::GetElementOrigin(bodyHair);
                const vn3d::TVector3 hairOrigin = vn3d::GetElementOrigin(from);
                vn3d::TranslateElementVertices(bodyHair, -bodyOrigin.x, -bodyOrigin.y, -bodyOrigin.z);
                vn3d::TranslateElementVertices(bodyHair, hairOrigin.x, hairOrigin.y, hairOrigin.z);
            }
        }
        if (bodyHair) bodyHair->Texture = hairTexture;
    }

    // The old model is freed once no other thread draws or animates it.
    {
        TWorldLockGuard lock(WorldLock());
        // The motion thread blinks with these while it steps the map.
        FaceTexture = faceTexture;
        BlinkTexture = blinkTexture;
        ReplaceModel(body.release(), true);
        ReadModelProperties();
        headModel_ = CurrentModel();
        headElement_ = headModel_ ? headIndex : -1;
        BlinkCountdown = 0;
        FindBones();
    }
}

}  // namespace zarvo
