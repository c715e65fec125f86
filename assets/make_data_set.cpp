// Writes the default data set into a program folder:
//   zarvo_make_data_set <program folder>
// Run by the build after the generator itself is built, which is also after
// any change to the libraries it links. It writes the same bytes every time,
// so the files' contents depend only on this code; a file that someone put
// in the place of one of the set is left as it is and named on the output
// (see TDataSetWriter). Runs into one folder take turns: a run that finds
// another one writing there says so and waits for it.
//
// For tests that put runs beside each other: with ZARVO_DATA_SET_HOLD naming
// a FIFO, the run, once it holds the folder, opens the FIFO, says "holding
// <folder>" and reads the FIFO until every writer has closed it, before it
// writes anything.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <QGuiApplication>

#include "assets/data_set.h"
#include "engine/modifiers.h"
#include "engine/textures.h"
#include "engine/vector_math.h"
#include "platform/paths.h"

namespace {

// Stays while the FIFO that ZARVO_DATA_SET_HOLD names has a writer. The
// FIFO is open before the run says that it holds the folder, so a writer
// that closes it once it read that line always lets the run go on.
void HoldWhileAsked(const std::string& folder) {
    const char* fifo = std::getenv("ZARVO_DATA_SET_HOLD");
    if (!fifo || !*fifo) return;
    const int fd = open(fifo, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::printf("zarvo_make_data_set: holding %s\n", folder.c_str());
    std::fflush(stdout);
    std::array<char, 256> chunk{};
    for (;;) {
        const ssize_t got = read(fd, chunk.data(), chunk.size());
        if (got > 0 || (got < 0 && errno == EINTR)) continue;
        break;
    }
    close(fd);
}

}  // namespace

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

    const std::string folder = argv[1];
    const auto waiting = [&] {
        std::printf("zarvo_make_data_set: waiting for another run of the generator into %s to finish\n",
                    folder.c_str());
        std::fflush(stdout);
    };
    zarvo::assets::TDataSetWriter out{std::filesystem::path(folder), waiting};
    HoldWhileAsked(folder);
    zarvo::assets::WriteFontSheets(out);
    zarvo::assets::WriteInterfacePictures(out);
    zarvo::assets::WriteNameLists(out);
    zarvo::assets::WriteGroundModels(out);
    zarvo::assets::WriteThingModels(out);
    zarvo::assets::WriteSceneryModels(out);
    zarvo::assets::WriteHumanModels(out);

    vn3d::DoneTextureUnit();
    // The record and the list are written only when they change, like the
    // files: a run over a folder that is up to date writes nothing.
    const bool recorded = out.SaveRecord();
    // Every file of the set where it lies (a file found under another letter
    // case is the one in place), so that the build notices one that is
    // missing, whether the generator wrote it, kept someone's or could not
    // write it. Sorted, so that the list changes only with the set.
    const std::filesystem::path root(argv[1]);
    std::set<std::string> inSet;
    for (const std::vector<std::string>* list : {&out.Written(), &out.Kept(), &out.Failures()})
        for (const std::string& name : *list)
            inSet.insert(platform::ResolvePathForWrite(root, name).lexically_relative(root).generic_string());
    std::string names;
    for (const std::string& name : inSet) names += name + '\n';
    const bool listed = zarvo::assets::UpdateFile(root / zarvo::assets::kDataSetFilesList, names);

    switch (out.PreviousRecord().State()) {
        case zarvo::assets::TDataSetRecord::TState::Read:
            if (out.PreviousRecord().BadLines() > 0 || !out.PreviousRecord().Disputed().empty())
                std::printf("zarvo_make_data_set: %zu damaged entries skipped in the record %s/%s\n",
                            out.PreviousRecord().BadLines() + out.PreviousRecord().Disputed().size(), folder.c_str(),
                            zarvo::assets::kDataSetRecordFile);
            break;
        case zarvo::assets::TDataSetRecord::TState::Unreadable:
            std::printf("zarvo_make_data_set: the record %s/%s could not be read: files that differ from the set "
                        "are kept as they are, and the record is written anew\n",
                        folder.c_str(), zarvo::assets::kDataSetRecordFile);
            break;
        case zarvo::assets::TDataSetRecord::TState::Missing:
            break;
    }
    // One line for every file left alone, where the build's output shows it.
    for (const std::string& name : out.Kept())
        std::printf("zarvo_make_data_set: kept %s/%s as it is: it is not the file the generator last wrote there, "
                    "so it may be someone's own (delete it to have the generator write it again)\n",
                    folder.c_str(), zarvo::assets::RecordName(name).c_str());
    // One line for every file that should have been written and was not.
    for (const std::string& name : out.Failures())
        std::fprintf(stderr, "zarvo_make_data_set: could not write %s/%s\n", folder.c_str(),
                     zarvo::assets::RecordName(name).c_str());
    if (!recorded)
        std::fprintf(stderr, "zarvo_make_data_set: could not write the record %s/%s\n", folder.c_str(),
                     zarvo::assets::kDataSetRecordFile);
    if (!listed)
        std::fprintf(stderr, "zarvo_make_data_set: could not write the list %s/%s\n", folder.c_str(),
                     zarvo::assets::kDataSetFilesList);
    std::printf("%zu files of the data set in %s: %zu written, %zu already up to date, %zu kept as they were\n",
                out.Written().size() + out.Kept().size(), folder.c_str(), out.Changed(),
                out.Written().size() - out.Changed(), out.Kept().size());
    return out.Ok() && recorded && listed ? 0 : 1;
}
