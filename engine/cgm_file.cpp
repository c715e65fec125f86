// The CGM model file: chunk walk, texture staging, the version 5 reader,
// the writer and the file entry points. The readers of versions 0-4 are in
// cgm_file_legacy.cpp.
//
// Sections (grep the banners):
//   CHUNKS
//   TEXTURE STAGING
//   VERSION 5 READER
//   ENTRY POINTS
//   WRITER
//   SAVING
#include "engine/cgm_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <unordered_set>

#include "engine/cgm_file_internal.h"
#include "engine/model_editing.h"
#include "engine/model_range.h"
#include "engine/textures.h"
#include "platform/file_replace.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace vn3d {

namespace cgm_detail {

// ============================================================================
// CHUNKS
// ============================================================================

bool ReadChunkAt(Bytes buffer, std::size_t offset, TChunk& chunk, std::size_t* next) {
    // The bounds checks rest on the reader's sticky state: after a failed seek, sub or view
    // nothing read is used, and the chunk is refused. A payload size larger than the rest of the
    // buffer therefore ends in false instead of a view past the end.
    platform::BinaryReader in(buffer);
    if (!in.seek(offset)) return false;
    platform::BinaryReader head = in.sub(kChunkHeaderSize);
    if (!head.ok()) return false;
    head.skip(4);  // flag and header size: not interpreted
    // The type stands at byte 4 of the head, the payload size at 8 and the index at 12. The
    // remaining bytes of the head are not read; the payload starts after the whole head.
    chunk.Type = head.i32();
    const std::int32_t payloadSize = head.i32();
    chunk.Index = head.i32();
    // Checked before the cast to size_t, which would turn a negative size into a huge one.
    if (payloadSize < 0) return false;
    chunk.Payload = in.view(static_cast<std::size_t>(payloadSize));
    if (!in.ok()) return false;
    *next = in.pos();
    return true;
}

// Succeeds only when the walk meets a ckEnd chunk, so on success the list is never empty and its
// last entry is the end chunk. Bytes after ckEnd are ignored. A buffer that runs out first gives
// false, and the list may then hold the chunks read so far.
bool CollectChunks(Bytes buffer, std::size_t offset, std::vector<TChunk>& chunks) {
    chunks.clear();
    // Each chunk takes at least its 32-byte head, so the walk ends.
    while (offset < buffer.size()) {
        TChunk chunk;
        std::size_t next = 0;
        if (!ReadChunkAt(buffer, offset, chunk, &next)) return false;
        chunks.push_back(chunk);
        if (chunk.Type == ckEnd) return true;
        offset = next;
    }
    return false;
}

// ============================================================================
// TEXTURE STAGING
// ============================================================================

bool TexturePixelCountValid(std::int32_t width, std::int32_t height, std::int32_t byteCount) {
    // A 64 x 32 texture has 2048 pixels at 4 bytes each, so only a byte count of 8192 passes.
    if (width <= 0 || height <= 0 || byteCount <= 0 || byteCount % 4 != 0) return false;
    // The product is formed in 64 bits because two large int32 sizes overflow 32 bits: 65536 x
    // 65536 is 2^32.
    return std::int64_t{width} * height == byteCount / 4;
}

// The table is asked before the staged entries, so a texture already loaded wins over one of the
// same name from this file. If neither knows the name, the ref comes back as none and the caller
// stages a new entry.
TTextureStaging::TRef TTextureStaging::Find(const std::string& name) const {
    TRef ref;
    if (table_) ref.Existing = table_->FindByName(name);
    if (ref.Existing) return ref;
    for (std::size_t i = 0; i < staged_.size(); ++i)
        if (platform::SameTextAscii(staged_[i].Name, name)) {
            ref.Staged = static_cast<int>(i);
            break;
        }
    return ref;
}

// Only fills the staging list; the texture table is untouched until Commit. The caller looks the
// name up with Find first, since no check for duplicates happens here.
TTextureStaging::TRef TTextureStaging::Stage(const std::string& name, std::int32_t width, std::int32_t height,
                                              std::int32_t textureId) {
    TStaged s;
    s.Name = name;
    s.Width = width;
    s.Height = height;
    s.TextureId = textureId;
    staged_.push_back(std::move(s));
    TRef ref;
    // The ref holds an index and not a pointer, so it stays valid when staged_ grows and moves its
    // entries.
    ref.Staged = static_cast<int>(staged_.size()) - 1;
    return ref;
}

bool TTextureStaging::Pending(TRef ref) const {
    return ref.Staged >= 0 && staged_[static_cast<std::size_t>(ref.Staged)].PixelsPending;
}

void TTextureStaging::SetPixels(TRef ref, Bytes pixels) {
    // Only the first pixels of a staged entry are taken. A ref to a texture of the table, or to an
    // entry that already has its pixels, leaves everything as it is.
    if (!Pending(ref)) return;
    TStaged& s = staged_[static_cast<std::size_t>(ref.Staged)];
    // Copied, because the span points into the file buffer, which need not live as long as the
    // texture.
    s.Pixels.assign(pixels.begin(), pixels.end());
    s.PixelsPending = false;
}

void TTextureStaging::Commit() {
    TBaseTextureTable* table = table_;
    // Without a table the staged textures go nowhere, and no entry gets its Committed pointer
    // here.
    if (!table) return;
    // One lock over the whole commit: the render thread sees each texture
    // complete (size and pixels) or not at all.
    auto lock = table->Lock();
    for (TStaged& s : staged_) {
        // The name is looked up again under the lock, because a texture of that name may have
        // entered the table since Find. The one in the table is then used and the staged pixels
        // are dropped.
        if (TBaseTextureClass* existing = table->FindByName(s.Name)) {
            s.Committed = existing;
            continue;
        }
        TBaseTextureClass* t = table->AddTexture(s.Width, s.Height, s.Name);
        t->TextureId = s.TextureId;
        t->Uploaded = 0;
        t->PixelsPending = 0;
        // Moved, not copied, so the staged entry holds no usable pixels afterwards and Commit is
        // meant to run once.
        t->Pixels = std::move(s.Pixels);
        s.Committed = t;
    }
    table->Changed = 1;
}

// A staged ref gives its texture only after Commit, which fills Committed. A ref that is none
// gives null, which leaves the element without a texture.
TBaseTextureClass* TTextureStaging::Resolve(TRef ref) const {
    if (ref.Existing) return ref.Existing;
    if (ref.Staged >= 0) return staged_[static_cast<std::size_t>(ref.Staged)].Committed;
    return nullptr;
}

void ClearOutOfRangeFaces(TElementRecord& element) {
    // Valid indices run from -1 to the vertex count less 1. With 8 vertices the face (0, 1, 8) has
    // one bad index and becomes (-1, -1, -1), while (0, 1, 7) stays. The face is kept as an entry,
    // so the face count and the positions of later faces do not change.
    const std::int32_t vertexCount = element.VertexCount();
    for (TFaceRecord& f : element.Faces) {
        bool bad = false;
        for (std::int32_t index : f.Index) bad = bad || index < -1 || index >= vertexCount;
        if (bad) f.Index[0] = f.Index[1] = f.Index[2] = -1;
    }
}

}  // namespace cgm_detail

// ============================================================================
// VERSION 5 READER
// ============================================================================

namespace {

using cgm_detail::Bytes;
using cgm_detail::TChunk;
using cgm_detail::TTextureStaging;

// A string table of a model file may hold entries no chunk fills (texts no
// longer used are not saved), so its size is not bounded by the chunks. It
// is bounded by this many entries, or one per 16 bytes of a larger file.
constexpr std::size_t kMinStringTableLimit = 65536;

// The two limits meet at 1 MiB (65536 x 16). A 4 MiB file may declare 262144 entries, while a file
// of a few bytes may still declare 65536.
std::size_t StringTableLimit(std::size_t bufferSize) { return std::max(kMinStringTableLimit, bufferSize / 16); }

// A payload of exactly count records of the given size.
bool PayloadHolds(Bytes payload, std::int32_t count, std::size_t recordSize) {
    // The sign is tested first, since a negative count would become a huge size in the cast. The
    // size must match exactly: a payload with bytes left over is refused just like a short one.
    return count >= 0 && payload.size() == static_cast<std::size_t>(count) * recordSize;
}

// Reads one buffer once: Read moves the model out, and the members keep the state of that single
// run. The buffer is only viewed and must outlive the reader. The first pass builds the records,
// the second restores modifiers, and Finish is the only step that touches the texture table.
class TVersion5Reader {
public:
    TVersion5Reader(Bytes buffer, TBaseTextureTable* textures) : buffer_(buffer), staging_(textures) {}

    TModelPtr Read() {
        platform::BinaryReader header(buffer_);
        header.skip(4);
        const std::int32_t firstChunk = header.i32();
        // The header holds the offset of the first chunk after the four bytes of signature and
        // version, so the chunks need not start at a fixed place.
        if (!header.ok() || firstChunk < 0) return nullptr;
        std::vector<TChunk> chunks;
        if (!cgm_detail::CollectChunks(buffer_, static_cast<std::size_t>(firstChunk), chunks)) return nullptr;
        // The last chunk is ckEnd; everything before it is read in two passes.
        const std::span<const TChunk> body(chunks.data(), chunks.size() - 1);
        // The model is tested as well because a file holding nothing but the end chunk passes the
        // loop without ever making one.
        if (!FirstPass(body) || !model_) return nullptr;
        // Done after the whole first pass, so a face chunk may stand before the vertex chunk of
        // its element, and before the modifiers read their state from the finished mesh.
        for (const TElementSlot& slot : elements_) cgm_detail::ClearOutOfRangeFaces(*slot.Element);
        if (!SecondPass(body)) return nullptr;
        // Checked before the textures go into the table: a refused file
        // leaves nothing behind.
        if (!ModelValuesFinite(*model_)) return nullptr;
        Finish();
        return std::move(model_);
    }

private:
    // Ties an element to the counts its own chunk declared. The vertex and face chunks that follow
    // are measured against these counts.
    struct TElementSlot {
        TElementRecord* Element = nullptr;
        std::int32_t StoredVertexCount = 0;
        std::int32_t StoredFaceCount = 0;
    };
    // A link is kept as a ref until Finish, because a staged texture has no table entry to point
    // to before the commit.
    struct TLink {
        TElementRecord* Element = nullptr;
        TTextureStaging::TRef Texture;
    };

    // The order of chunks carries meaning: vertices and faces belong to the last element read,
    // pixels and links to the last texture header. The passes work through the chunks in file
    // order and stop at the first one refused.
    bool FirstPass(std::span<const TChunk> chunks) {
        for (const TChunk& c : chunks) {
            // The model chunk comes first, and only once.
            if (c.Type == ckModel) {
                if (model_ || !ReadModel(c)) return false;
                continue;
            }
            if (!model_) return false;
            bool ok = true;
            switch (c.Type) {
                case ckElement: ok = ReadElement(c); break;
                // Here the chunk is only checked: an element must stand before it and its payload
                // must hold the 4-byte type. SecondPass relies on both.
                case ckModifier: ok = !elements_.empty() && c.Payload.size() >= 4; break;
                case ckVertices: ok = ReadVertices(c); break;
                case ckFaces: ok = ReadFaces(c); break;
                case ckStringEntry: ok = ReadStringEntry(c); break;
                case ckStringText: ok = ReadStringText(c); break;
                case ckAnimation: ok = ReadAnimation(c); break;
                case ckAnimationKeys: ok = ReadAnimationKeys(c); break;
                case ckTextureHeader: ok = ReadTextureHeader(c); break;
                case ckTexturePixels: ok = ReadTexturePixels(c); break;
                case ckTextureLink: ok = ReadTextureLink(c); break;
                default: break;  // unknown types (3 included) are skipped
            }
            if (!ok) return false;
        }
        return true;
    }

    // Modifiers come back once every element exists: a skin names its bones
    // by element list index. A modifier chunk belongs to the element chunk
    // before it.
    bool SecondPass(std::span<const TChunk> chunks) {
        // Counts element chunks, and since ReadElement adds one slot for each, the count is also
        // the index into elements_. It is at least 0 at the first modifier because FirstPass
        // refused a modifier without an element.
        int current = -1;
        for (const TChunk& c : chunks) {
            if (c.Type == ckElement) {
                ++current;
            } else if (c.Type == ckModifier) {
                TElementRecord* e = elements_[static_cast<std::size_t>(current)].Element;
                if (!e->Modifiers) return false;
                platform::BinaryReader in(c.Payload);
                const std::int32_t type = in.i32();
                TVN_ModifierObject* m = e->Modifiers->Add(e, type);
                // The modifier gets a reader over the rest of its own payload only, so it cannot
                // read on into the next chunk. A type the list does not add refuses the whole
                // file.
                platform::BinaryReader state = in.sub(in.remaining());
                if (!m || !m->ReadState(state)) return false;
            }
        }
        return true;
    }

    void Finish() {
        // Has to come before the links are resolved, because Resolve answers for a staged texture
        // with the pointer that Commit stores. When several links name one element, the last one
        // wins.
        staging_.Commit();
        for (const TLink& link : links_) link.Element->Texture = staging_.Resolve(link.Texture);
        FixElementLinks(model_.get());
        ComputeModelBounds(model_.get());
        if (TBaseTextureTable* table = staging_.Table()) table->Changed = 1;
    }

    bool ReadModel(const TChunk& c) {
        model_.reset(NewModel());
        platform::BinaryReader in(c.Payload);
        TModelImageCounts counts;
        if (!ReadModelImage(in, *model_, &counts)) return false;
        model_->LegacyTriangles.clear();
        model_->Busy = 0;
        // Both counts are checked before the tables are allocated, so a damaged count cannot ask
        // for memory out of proportion to the limits below.
        if (counts.StringCount < 0 || counts.AnimationCount < 0) return false;
        if (static_cast<std::size_t>(counts.StringCount) > StringTableLimit(buffer_.size())) return false;
        // Every animation has a chunk of its own.
        if (static_cast<std::size_t>(counts.AnimationCount) > buffer_.size() / (kChunkHeaderSize + kAnimationImageSize))
            return false;
        // All slots exist from here on and the string chunks fill them by index. The table is not
        // resized later, so pointers into it hold for the rest of the read.
        model_->Strings.assign(static_cast<std::size_t>(counts.StringCount), TStringEntry{});
        // Leaves room for ten more entries: 5 strings give a capacity of 15, while an empty table
        // has a capacity of 0.
        model_->StringCapacity = counts.StringCount > 0 ? counts.StringCount + 10 : 0;
        model_->Animations.assign(static_cast<std::size_t>(counts.AnimationCount), TAnimationRecord{});
        model_->AnimationCapacity = counts.AnimationCount;
        // One count per animation, 0 until its chunk is read. A key chunk that comes before its
        // animation chunk can therefore only be empty.
        storedKeyCounts_.assign(static_cast<std::size_t>(counts.AnimationCount), 0);
        return true;
    }

    bool ReadElement(const TChunk& c) {
        auto made = std::make_unique<TElementRecord>();
        platform::BinaryReader in(c.Payload);
        TElementImageSlots slots;
        if (!ReadElementImage(in, *made, &slots)) return false;
        made->Texture = nullptr;
        made->Hovered = 0;
        // Capacities follow the arrays the vertex and face chunks bring.
        made->VertexCapacity = 0;
        made->FaceCapacity = 0;
        // The raw pointer is taken before ownership moves to the model's element list. It stays
        // usable in elements_ and links_ as long as the model lives.
        TElementRecord* e = made.get();
        model_->Elements->Add(std::move(made));
        e->Modifiers = ModifierListFactory(model_.get());
        elements_.push_back({e, slots.VertexCount, slots.FaceCount});
        return true;
    }

    bool ReadVertices(const TChunk& c) {
        // Vertices with no element before them have no owner, so the file is refused.
        if (elements_.empty()) return false;
        TElementSlot& slot = elements_.back();
        if (!PayloadHolds(c.Payload, slot.StoredVertexCount, kVertexImageSize)) return false;
        platform::BinaryReader in(c.Payload);
        // Read once into the back buffer, then copied whole into the front.
        if (!ReadVertexArray(in, slot.StoredVertexCount, slot.Element->Buffers[1])) return false;
        slot.Element->Buffers[0] = slot.Element->Buffers[1];
        slot.Element->VertexCapacity = slot.StoredVertexCount;
        return true;
    }

    bool ReadFaces(const TChunk& c) {
        if (elements_.empty()) return false;
        TElementSlot& slot = elements_.back();
        if (!PayloadHolds(c.Payload, slot.StoredFaceCount, kFaceImageSize)) return false;
        platform::BinaryReader in(c.Payload);
        // The indices are taken as stored; Read clears the faces that point outside the vertices
        // once the first pass is over.
        if (!ReadFaceArray(in, slot.StoredFaceCount, slot.Element->Faces)) return false;
        slot.Element->FaceCapacity = slot.StoredFaceCount;
        return true;
    }

    TStringEntry* StringAt(std::int32_t index) {
        if (index < 0 || static_cast<std::size_t>(index) >= model_->Strings.size()) return nullptr;
        return &model_->Strings[static_cast<std::size_t>(index)];
    }

    bool ReadStringEntry(const TChunk& c) {
        TStringEntry* entry = StringAt(c.Index);
        if (!entry) return false;
        platform::BinaryReader in(c.Payload);
        // Read into a local first, so a failed read leaves the slot alone. Success replaces the
        // whole slot with its text, which is why the text chunk has to follow the entry chunk.
        TStringEntry read;
        if (!ReadStringEntryImage(in, read) || read.ByteLength < 0) return false;
        *entry = std::move(read);
        return true;
    }

    bool ReadStringText(const TChunk& c) {
        TStringEntry* entry = StringAt(c.Index);
        // The byte length set by the entry chunk bounds the text: a longer payload is refused, a
        // shorter one is accepted.
        if (!entry || c.Payload.size() > static_cast<std::size_t>(entry->ByteLength)) return false;
        platform::BinaryReader in(c.Payload);
        std::u16string text;
        if (!ReadWideText(in, static_cast<std::int32_t>(c.Payload.size()), text)) return false;
        // The last character the byte length allows is the terminator.
        const std::size_t maxChars = entry->ByteLength >= 2 ? static_cast<std::size_t>(entry->ByteLength) / 2 - 1 : 0;
        // A byte length of 10 allows 10 / 2 - 1 = 4 characters plus the terminator; lengths 0 to 3
        // leave an empty text.
        if (text.size() > maxChars) text.resize(maxChars);
        entry->Text = std::move(text);
        return true;
    }

    bool ReadAnimation(const TChunk& c) {
        if (c.Index < 0 || static_cast<std::size_t>(c.Index) >= model_->Animations.size()) return false;
        platform::BinaryReader in(c.Payload);
        TAnimationRecord read;
        std::int32_t keyCount = 0;
        if (!ReadAnimationImage(in, read, &keyCount) || keyCount < 0 || read.KeyCapacity < 0) return false;
        // Replaces the whole record, keys included, so the key chunk has to come after this one.
        model_->Animations[static_cast<std::size_t>(c.Index)] = std::move(read);
        // The stored count is kept beside the record, since the key array is still empty and the
        // next chunk has to be checked against it.
        storedKeyCounts_[static_cast<std::size_t>(c.Index)] = keyCount;
        return true;
    }

    bool ReadAnimationKeys(const TChunk& c) {
        if (c.Index < 0 || static_cast<std::size_t>(c.Index) >= model_->Animations.size()) return false;
        TAnimationRecord& a = model_->Animations[static_cast<std::size_t>(c.Index)];
        const std::int32_t count = storedKeyCounts_[static_cast<std::size_t>(c.Index)];
        if (!PayloadHolds(c.Payload, count, kAnimationKeyImageSize)) return false;
        platform::BinaryReader in(c.Payload);
        if (!ReadAnimationKeyArray(in, count, a.Keys)) return false;
        // The key array must hold every key: its capacity grows to the count.
        a.KeyCapacity = std::max(a.KeyCapacity, count);
        return true;
    }

    bool ReadTextureHeader(const TChunk& c) {
        platform::BinaryReader in(c.Payload);
        const std::string name = in.shortString(kTextureFileNameLength);
        const std::int32_t byteCount = in.i32();
        in.skip(4);  // pixel offset of the older versions
        const std::int32_t width = in.i32();
        const std::int32_t height = in.i32();
        in.skip(4);
        const std::int32_t textureId = in.i32();
        if (!in.ok() || !cgm_detail::TexturePixelCountValid(width, height, byteCount)) return false;
        // A texture of that name already in the table is used as it is.
        texture_ = staging_.Find(name);
        if (texture_.IsNone()) texture_ = staging_.Stage(name, width, height, textureId);
        // Taken from this header even when the texture is reused, because the pixel chunk in the
        // file still has to match its own header.
        textureByteCount_ = byteCount;
        haveTexture_ = true;
        return true;
    }

    bool ReadTexturePixels(const TChunk& c) {
        if (!haveTexture_ || c.Payload.size() != static_cast<std::size_t>(textureByteCount_)) return false;
        // A reused texture keeps its own pixels.
        staging_.SetPixels(texture_, c.Payload);
        return true;
    }

    bool ReadTextureLink(const TChunk& c) {
        platform::BinaryReader in(c.Payload);
        // The payload is an index in the order of the element chunks, and the element must already
        // have been read. A link before any texture header carries a ref that is none.
        const std::int32_t index = in.i32();
        if (!in.ok() || index < 0 || static_cast<std::size_t>(index) >= elements_.size()) return false;
        links_.push_back({elements_[static_cast<std::size_t>(index)].Element, texture_});
        return true;
    }

    Bytes buffer_;
    TModelPtr model_;
    // Slots in the order of the element chunks; modifiers and texture links find their element by
    // this index.
    std::vector<TElementSlot> elements_;
    std::vector<std::int32_t> storedKeyCounts_;
    TTextureStaging staging_;
    // The texture of the latest header chunk, which the pixel and link chunks after it refer to.
    // It means something for pixels only once haveTexture_ is set.
    TTextureStaging::TRef texture_;
    std::int32_t textureByteCount_ = 0;
    bool haveTexture_ = false;
    std::vector<TLink> links_;
};

// Entries with a text get the byte length of the text they hold, so the
// entry and its text agree whatever the file said.
void NormaliseStringLengths(TModelRecord& model) {
    // Two bytes for each UTF-16 unit and two for the terminator: a text of 3 units gives 8. A
    // length of 0 is left alone, so an entry marked as having no text stays that way.
    for (TStringEntry& s : model.Strings)
        if (s.ByteLength > 0) s.ByteLength = static_cast<std::int32_t>(2 * s.Text.size() + 2);
}

}  // namespace

// ============================================================================
// ENTRY POINTS
// ============================================================================

TModelPtr ParseModelBuffer(std::span<const std::uint8_t> buffer, TBaseTextureTable* textures) {
    // The version is the byte at index 3, after the three signature bytes, so a shorter buffer has
    // none.
    if (buffer.size() < 4) return nullptr;
    const std::uint8_t version = buffer[3];
    TModelPtr model;
    if (version < 2)
        model = cgm_detail::ReadModelV0(buffer, textures);
    else if (version == 2)
        model = cgm_detail::ReadModelV2(buffer, textures);
    else if (version == 3 || version == 4)
        model = cgm_detail::ReadModelV3(buffer, version, textures);
    else
        model = TVersion5Reader(buffer, textures).Read();
    // Applied to the result of every reader, so callers see the same rule for all versions. A
    // refused file stays null.
    if (model) NormaliseStringLengths(*model);
    return model;
}

TModelPtr ParseModelBuffer(std::span<const std::uint8_t> buffer) { return ParseModelBuffer(buffer, CurrentTextureTable); }

TModelPtr ParseModelBuffer(const void* buffer, std::size_t size) {
    if (!buffer) return nullptr;
    return ParseModelBuffer(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(buffer), size));
}

namespace {

// A name as given when it exists, else resolved ignoring letter case.
std::filesystem::path ResolveModelName(const std::filesystem::path& fileName) {
    // The overloads with an error code are used so that a failing look-up does not throw. If
    // nothing is found, the name goes back unchanged and the caller's own file check refuses it.
    std::error_code ec;
    if (std::filesystem::exists(fileName, ec)) return fileName;
    if (auto found = platform::ResolvePath(std::filesystem::current_path(ec), fileName.string())) return *found;
    return fileName;
}

}  // namespace

TModelPtr LoadModelFile(const std::filesystem::path& fileName) { return LoadModelFile(fileName, CurrentTextureTable); }

TModelPtr LoadModelFile(const std::filesystem::path& fileName, TBaseTextureTable* textures) {
    const std::filesystem::path path = ResolveModelName(fileName);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::vector<std::uint8_t> buffer;
    const auto size = std::filesystem::file_size(path, ec);
    // An empty file is refused here, before the buffer is sized and read.
    if (ec || size == 0) return nullptr;
    buffer.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    // A file that shrank while being read is refused like a damaged one.
    if (in.gcount() != static_cast<std::streamsize>(buffer.size())) return nullptr;
    return ParseModelBuffer(buffer, textures);
}

TModelPtr LoadModelFile(const std::u16string& fileName) {
    if (fileName.empty()) return nullptr;
    return LoadModelFile(std::filesystem::path(platform::Utf16ToUtf8(fileName)));
}

// ============================================================================
// WRITER
// ============================================================================

std::int16_t ChunkFlag(std::int32_t type) {
    // The flag is written for the format's sake; ReadChunkAt skips it and goes by the type alone.
    switch (type) {
        case ckEnd:
        case ckElement:
        case ckModifier:
        case ckVertices:
        case ckFaces:
        case ckModel: return 1;
        default: return 0;
    }
}

void WriteChunkHeader(platform::BinaryWriter& out, std::int32_t type, std::int32_t payloadSize, std::int16_t flag,
                      std::int32_t index) {
    // The fields add up to the 32 bytes of the head: 2 + 2 for flag and size, 4 each for type,
    // payload size, index and a zero, then 12 zero bytes.
    out.i16(flag);
    out.i16(static_cast<std::int16_t>(kChunkHeaderSize));
    out.i32(type);
    out.i32(payloadSize);
    out.i32(index);
    out.i32(0);
    out.zeros(12);
}

namespace {

// Writes a chunk whose payload body() writes; its size is patched in after.
template <typename Body>
void WriteChunk(platform::BinaryWriter& out, std::int32_t type, std::int32_t index, Body body) {
    const std::size_t head = out.size();
    WriteChunkHeader(out, type, 0, ChunkFlag(type), index);
    const std::size_t start = out.size();
    body();
    // The payload size stands 8 bytes into the head, after flag (2), head size (2) and type (4).
    // Measuring what body() wrote keeps the size right without the caller working it out.
    out.patchI32(head + 8, static_cast<std::int32_t>(out.size() - start));
}

void WriteTextureFileRecord(platform::BinaryWriter& out, const TBaseTextureClass& t) {
    // The order of the fields must match ReadTextureHeader, which reads them one after another
    // without names or tags.
    out.shortString(t.Name8(), kTextureFileNameLength);
    out.i32(t.PixelByteCount());
    // Pixel offset: only the older versions kept pixels apart.
    out.i32(0);
    out.i32(t.Width);
    out.i32(t.Height);
    out.i32(0);
    out.i32(t.TextureId);
    out.zeros(63);
}

// The next id of a counter read from a file, which may stand anywhere.
std::int32_t NextId(std::int32_t& counter) {
    // Added as unsigned because signed overflow is undefined. A counter at 2147483647 goes on at
    // -2147483648.
    counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + 1u);
    return counter;
}

}  // namespace

// Building the image also changes what it reads: textures get save marks and missing ids, the
// model's id counter moves on, and the string uses are counted anew. The table lock is held to the
// end, so the textures cannot change between marking and writing. A null model gives an empty
// image.
std::vector<std::uint8_t> BuildModelFileImage(TModelRecord* model) {
    if (!model) return {};
    TBaseTextureTable* table = CurrentTextureTable;
    std::unique_lock<std::recursive_mutex> lock;
    if (table) lock = table->Lock();

    // Textures: the save byte marks those the model uses; every texture of
    // the table gets an id.
    std::unordered_set<const TBaseTextureClass*> inTable;
    if (table) {
        for (int i = 0; i < table->Count(); ++i) {
            table->Get(i)->Save = 0;
            // The set lets an element's texture pointer be checked without following it. One that
            // is not in the table is neither marked nor written.
            inTable.insert(table->Get(i));
        }
        for (const auto& e : *model->Elements)
            if (e->Texture && inTable.count(e->Texture)) e->Texture->Save = 1;
        for (int i = 0; i < table->Count(); ++i)
            if (table->Get(i)->TextureId == 0) table->Get(i)->TextureId = NextId(model->TextureIdCounter);
    }

    platform::BinaryWriter out;
    out.bytes("CGM", 3);
    out.u8(kModelFileVersion);
    // This is the offset the reader takes as the place of the first chunk, so it must equal the
    // size the header is padded to.
    out.i32(static_cast<std::int32_t>(kModelFileHeaderSize));
    out.padTo(kModelFileHeaderSize);

    // Must be the first chunk, since the version 5 reader refuses any other type before the model
    // exists.
    WriteChunk(out, ckModel, 0, [&] { WriteModelImage(out, *model); });

    for (const auto& e : *model->Elements) {
        // Vertices, faces and modifiers follow their element directly, because the reader gives
        // them to the element chunk read last.
        WriteChunk(out, ckElement, 0, [&] { WriteElementImage(out, *e); });
        // Written also when empty.
        WriteChunk(out, ckVertices, 0, [&] { WriteVertexArray(out, e->Front()); });
        WriteChunk(out, ckFaces, 0, [&] { WriteFaceArray(out, e->Faces); });
        if (!e->Modifiers) continue;
        for (int i = 0; i < e->Modifiers->Count(); ++i) {
            const TVN_ModifierObject* m = e->Modifiers->Get(i);
            WriteChunk(out, ckModifier, 0, [&] {
                out.i32(m->TypeId);
                m->WriteState(out);
            });
        }
    }

    if (table) {
        // Textures come after all elements, so each element index in a link is already known when
        // the file is read back. Within a texture the order is header, pixels, links.
        for (int i = 0; i < table->Count(); ++i) {
            const TBaseTextureClass* t = table->Get(i);
            // Pixels that do not fill the size would make the file unreadable.
            if (!t->Save || !cgm_detail::TexturePixelCountValid(t->Width, t->Height, t->PixelByteCount())) continue;
            WriteChunk(out, ckTextureHeader, 0, [&] { WriteTextureFileRecord(out, *t); });
            WriteChunk(out, ckTexturePixels, 0, [&] { out.bytes(t->Pixels.data(), t->Pixels.size()); });
            for (const auto& e : *model->Elements)
                if (e->Texture == t) WriteChunk(out, ckTextureLink, 0, [&] { out.i32(e->ListIndex); });
        }
    }

    // Has to run before the loop, which leaves out entries by their use count.
    CountStringUses(model);
    for (std::size_t i = 0; i < model->Strings.size(); ++i) {
        // A copy, so correcting the byte length for the file does not alter the model being saved.
        TStringEntry entry = model->Strings[i];
        // Id 0 marks a free slot, never a live entry.
        if (entry.UseCount <= 0 || entry.Id == 0) continue;
        // The entry's byte length always matches the text written after it.
        if (entry.ByteLength > 0) entry.ByteLength = static_cast<std::int32_t>(2 * entry.Text.size() + 2);
        // The index is the slot in the table, not a running number. Skipped entries leave gaps,
        // and the reader puts the others back into their old slots.
        const auto index = static_cast<std::int32_t>(i);
        WriteChunk(out, ckStringEntry, index, [&] { WriteStringEntryImage(out, entry); });
        // An entry of byte length 0 still gets a text chunk with an empty payload, which the
        // reader accepts as an empty text.
        WriteChunk(out, ckStringText, index, [&] {
            if (entry.ByteLength > 0) WriteWideText(out, entry.Text);
        });
    }

    // Animations are written even without keys, in which case the key chunk is empty. The
    // animation chunk goes first because it brings the count the key chunk is checked against.
    for (std::size_t i = 0; i < model->Animations.size(); ++i) {
        const TAnimationRecord& a = model->Animations[i];
        const auto index = static_cast<std::int32_t>(i);
        WriteChunk(out, ckAnimation, index, [&] { WriteAnimationImage(out, a); });
        WriteChunk(out, ckAnimationKeys, index, [&] { WriteAnimationKeyArray(out, a.Keys); });
    }

    // The reader refuses a buffer without this chunk, so a file cut off at a chunk boundary is
    // noticed.
    WriteChunkHeader(out, ckEnd, 0, ChunkFlag(ckEnd), 0);
    return out.take();
}

// ============================================================================
// SAVING
// ============================================================================

bool SaveModelFile(const std::filesystem::path& fileName, TModelRecord* model, std::error_code* error) {
    std::error_code why;
    // Every return goes through here, so the caller's error code is set on each path and a success
    // clears an old error left in it.
    auto answer = [&](bool saved) {
        if (error) *error = saved ? std::error_code() : why;
        return saved;
    };
    if (!model || fileName.empty()) {
        why = std::make_error_code(std::errc::invalid_argument);
        return answer(false);
    }
    std::error_code ec;
    std::filesystem::path target = fileName;
    // A bare file name has no parent path; "." makes the folder test look at the current directory
    // instead of an empty path.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // A name with backslashes or a folder written in another letter case
    // than on disk is resolved the way every look-up is.
    if (fileName.string().find('\\') != std::string::npos || !std::filesystem::is_directory(folder, ec))
        target = platform::ResolvePathForWrite(std::filesystem::current_path(ec), fileName.string());
    // Tested on the resolved target, since resolving may have led to another name than the one
    // given.
    if (std::filesystem::is_directory(target, ec)) {
        why = std::make_error_code(std::errc::is_a_directory);
        return answer(false);
    }
    // The whole image is built in memory before the file is touched, and a failed write reports
    // its reason through why.
    return answer(platform::ReplaceFileContents(target, BuildModelFileImage(model), why));
}

bool SaveModelFile(const std::u16string& fileName, TModelRecord* model, std::error_code* error) {
    // An empty name needs no test here: it becomes an empty path, which the other overload refuses
    // as an invalid argument.
    return SaveModelFile(std::filesystem::path(platform::Utf16ToUtf8(fileName)), model, error);
}

}  // namespace vn3d
