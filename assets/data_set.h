#pragma once
// The default data set: every glyph sheet, picture, model and name list that
// the client and the editor read from their program folder, made by code at
// build time (see make_data_set.cpp). Nothing in it is copied from elsewhere:
// pictures are drawn procedurally or with QPainter, glyphs are rendered from
// a font that a Debian package installs, and models are written through the
// engine's own model writer.
//
// Each family of files has its own writer function below, in a source file of
// its own; make_data_set.cpp calls them all in this order.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QImage>

#include "assets/data_set_record.h"

namespace vn3d {
struct TModelRecord;
class TBaseTextureClass;
}  // namespace vn3d

namespace zarvo::assets {

// Writes files under one program folder and remembers what it wrote. Names
// are relative to the folder, with "\\" or "/" between components, in the
// letter case the programs ask for (a file or folder already there under
// another letter case is the one taken, as the programs would).
//
// A file of someone's own in the place of one of the set is never
// overwritten: the writer reads the folder's record of what the generator
// wrote there before (data_set_record.h) and, for every file,
//   - writes it when there is none;
//   - leaves it as it is when it already holds the bytes to be written;
//   - replaces it when it still holds what the record says the generator
//     wrote there last;
//   - otherwise leaves it alone and names it in Kept(): it is someone's
//     own, or the record cannot vouch for it (no record, a record that
//     does not read, an entry that is missing or damaged).
// Each file is written as a new file that then replaces the old one, so a
// file is never left half written. Before it replaces one, the writer saves
// the record with the file's new bytes entered as being written: the record
// never lags what is in the folder, and a run stopped anywhere leaves every
// file it wrote known as the generator's. SaveRecord writes the final
// record; a record or file that already holds its bytes is not written
// again, so a folder that is up to date may be read-only.
// A writer holds its folder (TFolderLock) from before it reads the record
// until it goes: a run into a folder that another run is writing waits for
// that run to finish, then finds its files and record whole.
class TDataSetWriter {
public:
    // Takes the folder, first calling waiting() when another run holds it.
    explicit TDataSetWriter(std::filesystem::path root, const std::function<void()>& waiting = {});

    // A 24-bit Windows bitmap (BGR, rows bottom-up, each row padded to four
    // bytes), the only form the programs' bitmap readers take. Alpha is
    // dropped.
    bool Picture(const std::string& name, const QImage& image);
    // A model file through the engine's writer (textures the elements use
    // travel inside it), with the editor's view zoom framing the model.
    bool Model(const std::string& name, vn3d::TModelRecord* model);
    // A text file of lines, each ended by CR LF, in Windows-1252.
    bool Text(const std::string& name, const std::vector<std::string>& lines);
    // A file of these bytes. False when it should have been written and
    // could not; a file left alone is no failure.
    bool File(const std::string& name, const std::vector<std::uint8_t>& bytes);

    // Writes the record of the files that now hold what the generator made
    // (those it wrote or found already so; those it left alone are not in
    // it), replacing the old record in one step unless it already reads so.
    // False when it had to be written and could not.
    bool SaveRecord();

    const std::filesystem::path& Root() const { return root_; }
    // Every name whose file now holds what the writer made, as given.
    const std::vector<std::string>& Written() const { return written_; }
    // How many of those it wrote (the rest already held those bytes).
    std::size_t Changed() const { return changed_; }
    // Every name whose file the writer left alone, as given.
    const std::vector<std::string>& Kept() const { return kept_; }
    // How the folder's record read when the writer started.
    const TDataSetRecord& PreviousRecord() const { return previous_; }
    // False once any write failed; Failures() says which.
    bool Ok() const { return failures_.empty(); }
    const std::vector<std::string>& Failures() const { return failures_; }

private:
    // Notes a file that could not be made; answers false.
    bool Fail(const std::string& name);

    std::filesystem::path root_;
    // Taken before the record is read.
    TFolderLock hold_;
    TDataSetRecord previous_;
    TDataSetRecord record_;
    std::vector<std::string> written_;
    std::vector<std::string> kept_;
    std::vector<std::string> failures_;
    std::size_t changed_ = 0;
};

// Where a model file's header keeps the editor's view zoom.
inline constexpr std::size_t kModelViewZoomOffset = 8;
// The view zoom a model is stored with: its farthest point from the origin
// comes to 0.9 of the editor's view (which shows -1 .. 1 times the zoom).
float ViewZoomFor(vn3d::TModelRecord* model);

// The bytes of a 24-bit bitmap file of the image (what Picture writes).
std::vector<std::uint8_t> BitmapFileImage(const QImage& image);

// Adds the image to the current texture table under the name (or answers the
// texture of that name already there), as RGBA rows bottom-up. Sides must be
// powers of two. Models whose elements point at it carry it when saved.
vn3d::TBaseTextureClass* MakeTexture(const std::string& name, const QImage& image);

// ============================================================================
// The families of files
// ============================================================================

// The glyph sheets "Script5" and "Script6".
void WriteFontSheets(TDataSetWriter& out);
// Pictures of the in-view interface, walls, flames and snow under "Images\".
void WriteInterfacePictures(TDataSetWriter& out);
// "Professions.txt" and "Personalities.txt".
void WriteNameLists(TDataSetWriter& out);
// "Models\Terrain\Terrain_Main.cgm" and "Models\Terrain\Terrain_Blasted.cgm".
void WriteGroundModels(TDataSetWriter& out);
// Markers, flags, path marks, the dead marker and carried items.
void WriteThingModels(TDataSetWriter& out);
// Scenery and wildlife.
void WriteSceneryModels(TDataSetWriter& out);
// The composite human bodies with their face and hair pictures.
void WriteHumanModels(TDataSetWriter& out);

}  // namespace zarvo::assets
