// Fuzz target: the editor's DXF reader over arbitrary text (DXF files come
// from users). Whatever it reads must be a sound model: finite positions,
// faces that name vertices of their element, and a model file image that
// reads back.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "editor/dxf_reader.h"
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

bool Finite(const vn3d::TVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = Init();
    (void)ready;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    vantor::TDxfLoadHooks hooks;
    vn3d::TModelPtr model = vantor::ReadDxf(in, size, u"fuzz.dxf", hooks);
    // A text without a single section is no drawing and gives no model.
    if (!model) return 0;
    if (!Finite(model->BoundsMin) || !Finite(model->BoundsMax)) __builtin_trap();
    for (const auto& e : *model->Elements) {
        if (!Finite(e->Position)) __builtin_trap();
        if (e->Buffers[0].size() != e->Buffers[1].size()) __builtin_trap();
        for (const vn3d::TVertexRecord& v : e->Front())
            if (!Finite(v.Position) || !Finite(v.BasePosition)) __builtin_trap();
        for (const vn3d::TFaceRecord& f : e->Faces)
            for (std::int32_t i : f.Index)
                if (i < 0 || i >= e->VertexCount()) __builtin_trap();
    }
    const std::vector<std::uint8_t> image = vn3d::BuildModelFileImage(model.get());
    vn3d::TModelPtr again = vn3d::ParseModelBuffer(image);
    if (!again || again->Elements->Count() != model->Elements->Count()) __builtin_trap();
    return 0;
}
