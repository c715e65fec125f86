#pragma once
// The CGM model file: the engine's own model format. Both programs read it;
// only the editor writes it. A file carries one model: the model record,
// every element with its vertices, faces and modifier states, the images of
// the textures its elements use, the used string-table entries and every
// animation with its keys.
//
// Version 5 is written; versions 0-1, 2 and 3-4 are still read. Version 3-5
// files are sequences of chunks (a 32-byte head, then the payload).
//
// Model files also arrive from the network (a host sends them to the
// client), so the reader treats every byte as hostile: every chunk head,
// payload size, count and index is checked, and a malformed buffer gives
// nil without leaking anything and without leaving a half-added texture in
// the current texture table.
//
// Textures a file carries are added to CurrentTextureTable (a texture whose
// name is already there, in any letter case, is reused and the file's pixels
// are ignored). The reader and the writer make no GL call: new textures are
// uploaded by the next draw.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "engine/model_records.h"
#include "engine/modifiers.h"
#include "platform/binary_io.h"

namespace vn3d {

class TBaseTextureTable;

// ============================================================================
// File layout
// ============================================================================

inline constexpr std::size_t kModelFileHeaderSize = 256;
inline constexpr std::size_t kChunkHeaderSize = 32;
inline constexpr std::size_t kTextureFileRecordSize = 128;
// The version the writer writes.
inline constexpr std::uint8_t kModelFileVersion = 5;
// Longest texture name stored in a texture record.
inline constexpr std::size_t kTextureFileNameLength = 40;

// Chunk types.
inline constexpr std::int32_t ckEnd = 1;
inline constexpr std::int32_t ckElement = 2;
// Versions 3-4 only: a triangle vertex list (three 48-byte vertices each).
inline constexpr std::int32_t ckTriangleVertices = 3;
inline constexpr std::int32_t ckModifier = 4;
inline constexpr std::int32_t ckVertices = 5;
inline constexpr std::int32_t ckFaces = 6;
inline constexpr std::int32_t ckModel = 7;
inline constexpr std::int32_t ckStringEntry = 8;
inline constexpr std::int32_t ckStringText = 9;
inline constexpr std::int32_t ckAnimation = 10;
inline constexpr std::int32_t ckAnimationKeys = 11;
inline constexpr std::int32_t ckTextureHeader = 12;
inline constexpr std::int32_t ckTexturePixels = 13;
inline constexpr std::int32_t ckTextureLink = 14;

// ============================================================================
// Reading
// ============================================================================

// Reads a whole model file. The name is used as given when it exists, else
// resolved ignoring letter case (either slash). Answers nil when the file is
// missing, empty or malformed.
TModelPtr LoadModelFile(const std::u16string& fileName);
TModelPtr LoadModelFile(const std::filesystem::path& fileName);
// The same, with the textures the file carries added to the given table
// instead of the current one: a thread that loads a model for a map other
// than the one being drawn (the network thread, a creature building its
// body) names that map's table. A nil table adds no texture.
TModelPtr LoadModelFile(const std::filesystem::path& fileName, TBaseTextureTable* textures);

// Parses a model file image held in memory; dispatches on the version byte
// (below 2: the oldest layout, 2, 3 or 4, anything else: version 5 chunks).
// Answers nil for a malformed image; nothing of a half-read model survives.
// Textures go to the current table, or to the one given.
TModelPtr ParseModelBuffer(std::span<const std::uint8_t> buffer);
TModelPtr ParseModelBuffer(std::span<const std::uint8_t> buffer, TBaseTextureTable* textures);
TModelPtr ParseModelBuffer(const void* buffer, std::size_t size);

// ============================================================================
// Writing (the editor)
// ============================================================================

// The version 5 image of the model. Gives every texture of the current table
// that has none a texture id from the model's counter, marks the textures
// the model uses (their save byte) and recounts the string uses, as saving
// does.
std::vector<std::uint8_t> BuildModelFileImage(TModelRecord* model);

// Writes the version 5 file: the image goes to a temporary file beside the
// target, which is then renamed over it, so a failed save never leaves a
// truncated model behind. A name that is a symbolic link saves into the file
// the link leads to (to the end of a chain; a link that leads nowhere makes
// that file), and the link stays. Answers false (and leaves any existing
// file as it was) when the model is nil or the file cannot be written
// completely; then error, when given, holds the system's error of the step
// that failed (permission denied, no such folder, a folder of that name,
// disk full, links that loop).
bool SaveModelFile(const std::u16string& fileName, TModelRecord* model, std::error_code* error = nullptr);
bool SaveModelFile(const std::filesystem::path& fileName, TModelRecord* model, std::error_code* error = nullptr);

// Appends a 32-byte chunk head.
void WriteChunkHeader(platform::BinaryWriter& out, std::int32_t type, std::int32_t payloadSize, std::int16_t flag,
                      std::int32_t index);
// The flag a chunk type carries in its head: 1 for types 1, 2, 4, 5, 6, 7.
std::int16_t ChunkFlag(std::int32_t type);

}  // namespace vn3d
