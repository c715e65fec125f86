// Fuzz target for the byte blocks the engine takes from outside: the element
// clipboard block and the saved states of the skin and UVW modifiers. The
// first byte chooses the reader; the rest is its input. Whatever is read must
// then survive linking, bounds, deformation and being written out again.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/element_clipboard.h"
#include "engine/model_editing.h"
#include "engine/modifier_skin.h"
#include "engine/modifier_uvw.h"
#include "engine/modifiers.h"
#include "engine/textures.h"
#include "engine/vector_math.h"

namespace {

using namespace vn3d;

// A small rig: a mesh and a chain of three bones.
TModelPtr MakeModel() {
    TModelPtr model{NewModel()};
    const TVertexRecord triangle[] = {
        {{0, 0, 0}, {}, {}, {0, 0, 0}}, {{1, 0, 0}, {}, {}, {1, 0, 0}}, {{0, 1, 0}, {}, {}, {0, 1, 0}}};
    NewElement(model.get(), triangle);
    TElementRecord* previous = nullptr;
    for (int i = 0; i < 3; ++i) {
        const TVertexRecord origin[] = {{}};
        TElementRecord* bone = NewElement(model.get(), origin);
        bone->Kind = ekBone;
        bone->Position = {1, 0, 0};
        if (previous) LinkElement(previous, bone);
        previous = bone;
    }
    return model;
}

void Exercise(TModelRecord* model) {
    FixElementLinks(model);
    ComputeModelBounds(model);
    ApplyModifiers(model, kModAnimationFrame);
    ApplyModifiers(model, kModUVWSettings);
    for (const auto& e : *model->Elements) {
        platform::BinaryWriter out;
        e->Modifiers->WriteStateAll(out);
    }
    std::vector<int> all;
    for (int i = 0; i < model->Elements->Count(); ++i) all.push_back(i);
    BuildElementClipboardBlock(model, all);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        BuildSinCosTables();
        InstallModifierListFactory();
        RegisterElementClipboardFormat();
        InitTextureUnit();
        DefaultTextureTable->AddTexture(2, 2, "one");
        return true;
    }();
    (void)ready;
    if (size < 1) return 0;
    const std::span<const std::uint8_t> input(data + 1, size - 1);
    TModelPtr model = MakeModel();
    TElementRecord* mesh = model->Elements->Get(0);
    switch (data[0] % 3) {
        case 0:
            PasteElementClipboardBlock(model.get(), input);
            break;
        case 1: {
            platform::BinaryReader in(input);
            mesh->Modifiers->Add(mesh, kModifierSkin)->ReadState(in);
            break;
        }
        default: {
            platform::BinaryReader in(input);
            mesh->Modifiers->Add(mesh, kModifierUVW)->ReadState(in);
            break;
        }
    }
    Exercise(model.get());
    return 0;
}
