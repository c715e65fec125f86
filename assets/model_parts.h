#pragma once
// Small steps shared by the writers of the ground, thing, scenery and
// wildlife models: textures made once per name, element turns keyed into
// an animation, and the finishing of a model before it is written.

#include <cstdint>
#include <string>
#include <vector>

#include <QImage>

#include "engine/model_records.h"

namespace vn3d {
class TBaseTextureClass;
}

namespace zarvo::assets {

class TDataSetWriter;

// The texture of that name in the current table, its picture made only
// when the name is new (several models share it).
template <class MakePicture>
vn3d::TBaseTextureClass* SharedTexture(const std::string& name, MakePicture make);

// An element turned to Rotation (degrees, relative to its parent) at Frame.
struct TTurnKey {
    std::int32_t Frame;
    vn3d::TElementRecord* Element;
    vn3d::TVector3 Rotation;
};

// A new animation of that name whose frame 0 holds every element's pose,
// with the keys given; its length is its last key's frame. The elements
// keep their poses. Answers the animation's index.
int AddTurnAnimation(vn3d::TModelRecord* model, const std::string& name, const std::vector<TTurnKey>& keys);

// The bounds of the model, then the file through the writer.
void WriteModel(TDataSetWriter& out, const std::string& file, vn3d::TModelRecord* model);

}  // namespace zarvo::assets

#include "assets/data_set.h"
#include "engine/textures.h"

namespace zarvo::assets {

template <class MakePicture>
vn3d::TBaseTextureClass* SharedTexture(const std::string& name, MakePicture make) {
    if (vn3d::CurrentTextureTable)
        if (vn3d::TBaseTextureClass* found = vn3d::CurrentTextureTable->FindByName(name)) return found;
    return MakeTexture(name, make());
}

}  // namespace zarvo::assets
