#pragma once
// Pieces shared by the model file readers of every version: the chunk walk,
// the staging of textures a file carries, and the old (8-bit) string and
// animation tables of versions 2-4. Not part of the engine's interface.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/cgm_file.h"
#include "engine/textures.h"

namespace vn3d::cgm_detail {

using Bytes = std::span<const std::uint8_t>;

// One chunk of a version 3-5 file.
struct TChunk {
    std::int32_t Type = 0;
    std::int32_t Index = 0;
    Bytes Payload;
};

// Reads the chunk head at offset and takes its payload. Fails when the head
// or the payload reaches past the end of the buffer or the payload size is
// negative; *next is the offset of the chunk after it.
bool ReadChunkAt(Bytes buffer, std::size_t offset, TChunk& chunk, std::size_t* next);

// Walks the chunks from offset up to and including the first ckEnd. Fails
// when a chunk is malformed or the buffer ends without ckEnd.
bool CollectChunks(Bytes buffer, std::size_t offset, std::vector<TChunk>& chunks);

// ----------------------------------------------------------------------------
// Textures carried by a file
// ----------------------------------------------------------------------------
// Textures are staged while the file is read and go into the target table
// only once the whole model has been read, so a malformed file leaves the
// table exactly as it was. Without a target table nothing is added.
class TTextureStaging {
public:
    explicit TTextureStaging(TBaseTextureTable* table) : table_(table) {}

    TBaseTextureTable* Table() const { return table_; }

    // A texture of the current table (Existing) or one staged by this read.
    struct TRef {
        TBaseTextureClass* Existing = nullptr;
        int Staged = -1;
        bool IsNone() const { return !Existing && Staged < 0; }
    };

    // The texture of that name (ignoring letter case) already in the target
    // table, else one staged earlier by this read, else none.
    TRef Find(const std::string& name) const;
    // Stages a new texture waiting for its pixels.
    TRef Stage(const std::string& name, std::int32_t width, std::int32_t height, std::int32_t textureId);
    // Whether the texture still waits for its pixels (only staged ones do).
    bool Pending(TRef ref) const;
    // Gives a pending staged texture its pixels.
    void SetPixels(TRef ref, Bytes pixels);

    // Adds every staged texture to the target table (one that a name of the
    // table meanwhile matches is not added) and answers, per staged index,
    // the table's texture. A staged texture that never got its pixels is
    // added without any.
    void Commit();
    // The table texture a reference names after Commit.
    TBaseTextureClass* Resolve(TRef ref) const;

private:
    struct TStaged {
        std::string Name;
        std::int32_t Width = 0;
        std::int32_t Height = 0;
        std::int32_t TextureId = 0;
        std::vector<std::uint8_t> Pixels;
        bool PixelsPending = true;
        TBaseTextureClass* Committed = nullptr;
    };
    TBaseTextureTable* table_ = nullptr;
    std::vector<TStaged> staged_;
};

// Whether width and height are above 0 and byteCount is width x height x 4.
bool TexturePixelCountValid(std::int32_t width, std::int32_t height, std::int32_t byteCount);

// ----------------------------------------------------------------------------
// Version 0-4 readers (cgm_file_legacy.cpp)
// ----------------------------------------------------------------------------
TModelPtr ReadModelV0(Bytes buffer, TBaseTextureTable* textures);
TModelPtr ReadModelV2(Bytes buffer, TBaseTextureTable* textures);
TModelPtr ReadModelV3(Bytes buffer, std::uint8_t version, TBaseTextureTable* textures);

// Faces with an index below -1 or not below the vertex count become
// -1, -1, -1.
void ClearOutOfRangeFaces(TElementRecord& element);

}  // namespace vn3d::cgm_detail
