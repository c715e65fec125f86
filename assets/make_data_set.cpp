// Writes the default data set into a program folder:
//   zarvo_make_data_set <program folder>
// Run by the build after the generator itself is built; it writes the same
// bytes every time, so the files' contents depend only on this code.
#include <cstdio>
#include <filesystem>

#include <QGuiApplication>

#include "assets/data_set.h"
#include "engine/modifiers.h"
#include "engine/textures.h"
#include "engine/vector_math.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <program folder>\n", argv[0]);
        return 2;
    }
    // Glyphs are rendered with QPainter, which needs a GUI application; no
    // display is used.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);

    vn3d::BuildSinCosTables();
    vn3d::InstallModifierListFactory();
    vn3d::InitTextureUnit();

    zarvo::assets::TDataSetWriter out{std::filesystem::path(argv[1])};
    zarvo::assets::WriteFontSheets(out);
    zarvo::assets::WriteInterfacePictures(out);
    zarvo::assets::WriteNameLists(out);
    zarvo::assets::WriteGroundModels(out);
    zarvo::assets::WriteThingModels(out);
    zarvo::assets::WriteSceneryModels(out);
    zarvo::assets::WriteHumanModels(out);

    vn3d::DoneTextureUnit();
    for (const std::string& name : out.Failures()) std::fprintf(stderr, "could not write %s\n", name.c_str());
    std::printf("%zu files written into %s\n", out.Written().size(), argv[1]);
    return out.Ok() ? 0 : 1;
}
