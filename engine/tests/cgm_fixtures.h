#pragma once
// Models and file images made for the tests, the fuzz seeds and the
// benchmark: a sample model with every kind of content the model file
// carries, model file images of the older versions built byte by byte, 3DS
// images, and a chunk list that tests edit to make malformed files.
//
// No test framework here: the benchmark and the seed writer use it too.

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/cgm_file.h"
#include "engine/model_records.h"
#include "engine/textures.h"
#include "platform/binary_io.h"

namespace vn3d::testing {

// The engine start-up steps the model file needs, without GL: sine and
// cosine tables, modifier-list factory, default texture table.
void InitModelFileEngine();

// ----------------------------------------------------------------------------
// The sample model
// ----------------------------------------------------------------------------
// Elements (list index: name, kind):
//   0 "Body"  mesh, textured "Stone" (2 x 2), UVW plane map, culled, alpha test
//   1 "Arm"   mesh, child of Body, skinned by the two bones (it was first named
//             "Old": that string is no longer used)
//   2 "Hip"   bone
//   3 "Knee"  bone, child of Hip
// Strings: the four names, "Old", the property text and the animation name.
// Animation 0 "Wave": the frame-0 pose of every element and a key of Arm at
// frame 10.
struct TSampleModel {
    TModelPtr Model;
    TBaseTextureClass* Stone = nullptr;
    std::int32_t OldNameId = 0;
};
// Adds the "Stone" texture to the current table (unless it is there).
TSampleModel BuildSampleModel();
// The four RGBA pixels of the sample texture.
std::vector<std::uint8_t> StonePixels();

// A model of about targetBytes in its file image: meshes of many vertices,
// a 256 x 256 texture, a few strings and an animation. Vertices are filled
// in directly (no de-duplication).
TModelPtr BuildLargeModel(std::size_t targetBytes);

// ----------------------------------------------------------------------------
// Older versions, byte by byte
// ----------------------------------------------------------------------------
// Version 0-1 (version byte 1): two legacy triangles.
//   triangle 0: value 7,  vertices (0,0,0) (1,0,0) (0,1,0)
//   triangle 1: value -2, vertices (1,1,1) (2,2,2) (3,3,3)
//   the twelve floats of the model block are 1 .. 12.
std::vector<std::uint8_t> BuildVersion0Image();
// Version 2: three legacy triangles (orientation classes 3, 2, 1), two
// groups: group 0 (id 1, triangles 0-1, texture record 0 "Brick", named by
// string 1 "Body", first child id 2, position (1,2,3), rotation (0,0,45),
// scale (2,2,1), visible) and group 1 (id 2, triangle 2, has-parent, no
// texture). One texture record "Brick" (2 x 2, id 7). Strings: id 1 "Body"
// (byte length 5), id 2 with a byte length of 25 (text dropped), id 3 whose
// text lies past the end of the file. One animation (id 1, length 40) with
// one key (frame 5, element 1, translation (1,2,3), rotation (0,90,0)).
std::vector<std::uint8_t> BuildVersion2Image();
// Version 3 or 4: element 1 (mesh, id 1, texture record 0, hovered, selected,
// locked, invisible, reserved 137 = {5, 6}) and element 2 (dummy, id 2,
// stored with 8 vertices and a vertices chunk). Version 3 gives element 1 a
// triangle vertex list of two triangles (4 distinct positions); version 4
// gives it a vertices chunk of 4 vertices and a faces chunk of two faces,
// the second naming vertex 9. Element 1 carries a UVW modifier (sphere,
// orientation 2). One texture record "Brick", strings as in version 2, one
// animation as in version 2.
std::vector<std::uint8_t> BuildVersion3Image(std::uint8_t version);

// ----------------------------------------------------------------------------
// Chunk lists of version 5 images
// ----------------------------------------------------------------------------
struct TTestChunk {
    std::int16_t Flag = 0;
    std::int32_t Type = 0;
    std::int32_t Index = 0;
    std::vector<std::uint8_t> Payload;
    // When set, the head states this payload size instead of the real one.
    bool OverrideSize = false;
    std::int32_t StatedSize = 0;
};
struct TTestImage {
    // The 256-byte file header.
    std::vector<std::uint8_t> Header;
    std::vector<TTestChunk> Chunks;
};
// Splits a well-formed version 5 image into its header and chunks.
TTestImage DecodeImage(const std::vector<std::uint8_t>& image);
std::vector<std::uint8_t> EncodeImage(const TTestImage& image);
// Index of the n-th chunk of a type; -1 when there is none.
int FindChunk(const TTestImage& image, std::int32_t type, int n = 0);
// Little-endian patches of a payload.
void PatchI32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t value);
void PatchF32(std::vector<std::uint8_t>& bytes, std::size_t offset, float value);
std::int32_t PeekI32(const std::vector<std::uint8_t>& bytes, std::size_t offset);

// ----------------------------------------------------------------------------
// 3DS images
// ----------------------------------------------------------------------------
// Writes nested 3DS chunks: Begin writes a head whose length End fills in.
class T3dsWriter {
public:
    void Begin(std::uint16_t id);
    void End();
    platform::BinaryWriter& Out() { return out_; }
    std::vector<std::uint8_t> Take() { return out_.take(); }

    // Leaf chunks.
    void Version(std::uint32_t version);
    void VertexList(const std::vector<TVector3>& vertices, int statedCount = -1);
    void TextureCoords(const std::vector<std::pair<float, float>>& uvs);
    void FaceList(const std::vector<std::array<std::uint16_t, 3>>& faces);
    // Begins a named object (End closes it).
    void BeginObject(const std::string& name);

private:
    platform::BinaryWriter out_;
    std::vector<std::size_t> open_;
};

// A whole file: main chunk, version, mesh data with its version chunk, and
// one object per entry (triangle mesh with the lists given; no
// texture-coordinate chunk when uvs is empty).
struct T3dsObject {
    std::string Name;
    std::vector<TVector3> Vertices;
    std::vector<std::pair<float, float>> Uvs;
    std::vector<std::array<std::uint16_t, 3>> Faces;
};
std::vector<std::uint8_t> Build3dsImage(const std::vector<T3dsObject>& objects);

// Floats that are no finite number, for the tests and seeds of damaged files.
inline constexpr float kNotFinite[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                       -std::numeric_limits<float>::infinity()};

}  // namespace vn3d::testing
