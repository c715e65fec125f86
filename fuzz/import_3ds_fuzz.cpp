// Fuzz target: the 3DS importer over arbitrary bytes. Whatever imports must
// also save as a model file that reads back.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/cgm_file.h"
#include "engine/import_3ds.h"
#include "engine/modifiers.h"
#include "engine/textures.h"
#include "engine/vector_math.h"

namespace {

bool Init() {
    vn3d::BuildSinCosTables();
    vn3d::InstallModifierListFactory();
    vn3d::InitTextureUnit();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = Init();
    (void)ready;
    vn3d::TModelPtr model = vn3d::Import3DSBuffer(std::span<const std::uint8_t>(data, size));
    if (model) {
        const std::vector<std::uint8_t> image = vn3d::BuildModelFileImage(model.get());
        vn3d::TModelPtr back = vn3d::ParseModelBuffer(image);
        if (!back || back->Elements->Count() != model->Elements->Count()) __builtin_trap();
    }
    return 0;
}
