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
#include <string>
#include <vector>

#include <QImage>

namespace vn3d {
struct TModelRecord;
class TBaseTextureClass;
}  // namespace vn3d

namespace zarvo::assets {

// Writes files under one program folder and remembers what it wrote. Names
// are relative to the folder, with "\\" or "/" between components, in the
// letter case the programs ask for.
class TDataSetWriter {
public:
    explicit TDataSetWriter(std::filesystem::path root) : root_(std::move(root)) {}

    // A 24-bit Windows bitmap (BGR, rows bottom-up, each row padded to four
    // bytes), the only form the programs' bitmap readers take. Alpha is
    // dropped.
    bool Picture(const std::string& name, const QImage& image);
    // A model file through the engine's writer (textures the elements use
    // travel inside it), with the editor's view zoom framing the model.
    bool Model(const std::string& name, vn3d::TModelRecord* model);
    // A text file of lines, each ended by CR LF, in Windows-1252.
    bool Text(const std::string& name, const std::vector<std::string>& lines);

    const std::filesystem::path& Root() const { return root_; }
    // Every name written so far, as given.
    const std::vector<std::string>& Written() const { return written_; }
    // False once any write failed; Failures() says which.
    bool Ok() const { return failures_.empty(); }
    const std::vector<std::string>& Failures() const { return failures_; }

private:
    std::filesystem::path PathOf(const std::string& name) const;
    bool Note(const std::string& name, bool ok);

    std::filesystem::path root_;
    std::vector<std::string> written_;
    std::vector<std::string> failures_;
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
