// Fuzz target: the model file reader over arbitrary bytes (model files also
// arrive from the network). Whatever reads must write again, and its written
// image must be stable: read, write, read, write gives the same bytes twice.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/cgm_file.h"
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
    {
        vn3d::TModelPtr model = vn3d::ParseModelBuffer(data, size);
        if (model) {
            const std::vector<std::uint8_t> first = vn3d::BuildModelFileImage(model.get());
            vn3d::TModelPtr again = vn3d::ParseModelBuffer(first);
            if (!again) __builtin_trap();
            const std::vector<std::uint8_t> second = vn3d::BuildModelFileImage(again.get());
            vn3d::TModelPtr third = vn3d::ParseModelBuffer(second);
            if (!third || vn3d::BuildModelFileImage(third.get()) != second) __builtin_trap();
        }
    }
    // Textures a file added go with the models that used them.
    vn3d::CurrentTextureTable->Clear();
    return 0;
}
