#pragma once
// 3D Studio (3DS) import: the triangle meshes of a 3DS file become a new
// model, one mesh element per triangle-mesh object, with vertex positions,
// texture coordinates and faces. Materials, lights, cameras and key-frame
// data are ignored.
//
// The file is read with positioned reads (no whole-file buffer); every chunk
// head, count and list goes through the bounds-checked reader, and a chunk
// is never read past its parent's end or the end of the file. A file whose
// main chunk reaches past its end (a truncated file) gives no model, and so
// does one with a position or texture coordinate that is no finite float,
// or whose vertices, made relative to their element's centre, would pass
// the float range. A file without objects gives a model without elements.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "engine/model_records.h"
#include "engine/modifiers.h"

namespace vn3d {

// Chunk ids the importer handles.
inline constexpr std::uint16_t k3dsMain = 0x4D4D;
inline constexpr std::uint16_t k3dsVersion = 0x0002;
inline constexpr std::uint16_t k3dsMeshData = 0x3D3D;
inline constexpr std::uint16_t k3dsNamedObject = 0x4000;
inline constexpr std::uint16_t k3dsTriangleMesh = 0x4100;
inline constexpr std::uint16_t k3dsVertexList = 0x4110;
inline constexpr std::uint16_t k3dsFaceList = 0x4120;
inline constexpr std::uint16_t k3dsTextureCoords = 0x4140;

// Answers nil when the file cannot be opened, does not start with the main
// chunk or is damaged (above). Vertices are stored with y and z exchanged; each element's
// vertices are made relative to its own centre, which becomes its position.
TModelPtr Import3DSFile(const std::u16string& fileName);
TModelPtr Import3DSFile(const std::filesystem::path& fileName);
// The same over a file image in memory.
TModelPtr Import3DSBuffer(std::span<const std::uint8_t> buffer);

}  // namespace vn3d
