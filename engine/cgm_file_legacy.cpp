// Readers of the older model file versions: 0-1 (legacy triangles only),
// 2 (legacy triangles grouped into elements) and 3-4 (element chunks with
// texture records, 8-bit strings and animations kept apart).
//
// Sections (grep the banners):
//   SHARED TABLES
//   VERSION 0-1
//   VERSION 2
//   VERSION 3-4
#include <algorithm>
#include <array>
#include <cstring>

#include "engine/cgm_file_internal.h"
#include "engine/model_editing.h"
#include "engine/model_range.h"
#include "platform/text.h"

namespace vn3d::cgm_detail {

namespace {

// Header fields of versions 0-4.
struct TOldHeader {
    // Byte offset from the start of the buffer. In versions 2-4 the model record image starts 256
    // bytes after it, while versions 0-1 keep their fields directly at it.
    std::int32_t ModelBlock = 0;
    std::int32_t TextureOffset = 0;
    // The counts are signed and come straight from the file. Each table reader refuses a negative
    // one and checks it against the bytes left before it allocates.
    std::int32_t TextureCount = 0;
    std::int32_t StringOffset = 0;
    std::int32_t StringCount = 0;
};

// Takes the five fields at bytes 4 to 23, so it fails on a buffer shorter than 24 bytes. It checks
// no value: signs, offsets and counts are left to the callers.
bool ReadOldHeader(Bytes buffer, TOldHeader& h) {
    platform::BinaryReader in(buffer);
    in.skip(4);
    h.ModelBlock = in.i32();
    h.TextureOffset = in.i32();
    h.TextureCount = in.i32();
    h.StringOffset = in.i32();
    h.StringCount = in.i32();
    return in.ok();
}

// A reader positioned at offset; failed when the offset is negative or past
// the end.
platform::BinaryReader ReaderAt(Bytes buffer, std::int64_t offset) {
    platform::BinaryReader in(buffer);
    // An offset equal to the buffer size passes and gives a reader with nothing left. The offset
    // is 64-bit so that callers can pass sums such as ModelBlock + 256 without overflowing 32
    // bits.
    if (offset < 0 || static_cast<std::uint64_t>(offset) > buffer.size())
        in.fail();
    else
        in.seek(static_cast<std::size_t>(offset));
    return in;
}

// ============================================================================
// SHARED TABLES
// ============================================================================

// The texture records of versions 2-4. Records whose name is already in the
// current table (or earlier in the file) are skipped; the others are staged
// with the pixels at their stored offset. names receives every record's name
// in record order.
bool StageOldTextures(Bytes buffer, const TOldHeader& h, TTextureStaging& staging, std::vector<std::string>& names) {
    if (h.TextureCount < 0) return false;
    // With no records the stored offset is never looked at, so any value is accepted there. The
    // string and animation readers do the same.
    if (h.TextureCount == 0) return true;
    platform::BinaryReader in = ReaderAt(buffer, h.TextureOffset);
    // Dividing the remaining bytes, instead of multiplying the count, cannot overflow. With 300
    // bytes left and 128-byte records a count of 2 passes and 3 fails.
    if (!in.ok() || in.remaining() / kTextureFileRecordSize < static_cast<std::size_t>(h.TextureCount)) return false;
    for (std::int32_t i = 0; i < h.TextureCount; ++i) {
        // The sub-reader takes the full 128 bytes, so the next record starts in the right place
        // however few fields are read from this one.
        platform::BinaryReader r = in.sub(kTextureFileRecordSize);
        const std::string name = r.shortString(kTextureFileNameLength);
        const std::int32_t byteCount = r.i32();
        const std::int32_t pixelOffset = r.i32();
        const std::int32_t width = r.i32();
        const std::int32_t height = r.i32();
        r.skip(4);
        const std::int32_t textureId = r.i32();
        if (!r.ok()) return false;
        // Added before the duplicate test, so names[i] belongs to record i even when the record is
        // skipped. The elements' stored texture indexes rely on this.
        names.push_back(name);
        // A skipped record's size and pixel offset are not checked, so bad values there do not
        // fail the file.
        if (!staging.Find(name).IsNone()) continue;
        // Also ensures that byteCount is positive before the cast to size_t below. A 64 x 32
        // texture must state 8192 bytes.
        if (!TexturePixelCountValid(width, height, byteCount)) return false;
        platform::BinaryReader pixels = ReaderAt(buffer, pixelOffset);
        Bytes bytes = pixels.view(static_cast<std::size_t>(byteCount));
        if (!pixels.ok()) return false;
        // The texture gets its pixels as soon as it is staged, so no texture from these versions
        // is still pending when the caller commits.
        staging.SetPixels(staging.Stage(name, width, height, textureId), bytes);
    }
    return true;
}

// The string entries of versions 2-4: 20 bytes each, with the file offset of
// an 8-bit text at +12. A text is kept only when it lies wholly inside the
// file and its byte length (terminator included) is 1 to 20.
bool ReadOldStrings(Bytes buffer, const TOldHeader& h, TModelRecord& model) {
    // Emptied first, so a zero count or an early failure leaves no entries and a capacity of 0.
    model.Strings.clear();
    model.StringCapacity = 0;
    if (h.StringCount < 0) return false;
    if (h.StringCount == 0) return true;
    platform::BinaryReader in = ReaderAt(buffer, h.StringOffset);
    if (!in.ok() || in.remaining() / kStringEntryImageSize < static_cast<std::size_t>(h.StringCount)) return false;
    // Every entry keeps its place and its Id, even when its text is dropped below.
    model.Strings.resize(static_cast<std::size_t>(h.StringCount));
    for (TStringEntry& entry : model.Strings) {
        platform::BinaryReader r = in.sub(kStringEntryImageSize);
        entry.Reserved = r.i32();
        entry.Id = r.i32();
        const std::int32_t byteLength = r.i32();
        const std::int32_t textOffset = r.i32();
        if (!r.ok()) return false;
        // Set before the text checks, so an entry that leaves the loop early has a length of 0 to
        // match its empty text.
        entry.ByteLength = 0;
        entry.UseCount = 0;
        // A length out of range costs only this entry its text; the rest of the model still loads.
        // A text offset outside the file is treated the same way below.
        if (byteLength < 1 || byteLength > 20) continue;
        platform::BinaryReader text = ReaderAt(buffer, textOffset);
        // The last byte the length allows is the terminator.
        std::string narrow = text.fixedString(static_cast<std::size_t>(byteLength));
        if (!text.ok()) continue;
        // Drops the terminator's byte if the text came back at full length. A stored length of 6
        // keeps at most 5 characters.
        narrow.resize(std::min<std::size_t>(narrow.size(), static_cast<std::size_t>(byteLength) - 1));
        entry.Text = platform::Cp1252ToUtf16(narrow);
        // The stored length counts 8-bit characters with the terminator, and the text is now
        // 16-bit, so 6 bytes become 12.
        entry.ByteLength = 2 * byteLength;
    }
    // Leaves room for ten more entries: 7 strings give a capacity of 17.
    model.StringCapacity = h.StringCount + 10;
    return true;
}

// Animations of versions 2-4 at the offset the model record holds: each
// record directly followed by its keys.
bool ReadOldAnimations(Bytes buffer, std::int32_t offset, std::int32_t count, TModelRecord& model) {
    model.Animations.clear();
    model.AnimationCapacity = 0;
    if (count < 0) return false;
    if (count == 0) return true;
    platform::BinaryReader in = ReaderAt(buffer, offset);
    // A lower bound only, since the keys lie between the records. It keeps the allocation below in
    // proportion to the file; the reads in the loop find a file that is too short for its keys.
    if (!in.ok() || in.remaining() / kAnimationImageSize < static_cast<std::size_t>(count)) return false;
    // Filled apart from the model, so a failure halfway leaves model.Animations empty and not
    // partly read.
    std::vector<TAnimationRecord> animations(static_cast<std::size_t>(count));
    for (TAnimationRecord& a : animations) {
        std::int32_t keyCount = 0;
        if (!ReadAnimationImage(in, a, &keyCount) || keyCount < 0 || a.KeyCapacity < 0) return false;
        if (!ReadAnimationKeyArray(in, keyCount, a.Keys)) return false;
        // The capacity must not be below the number of keys held. A stored capacity of 4 with 6
        // keys becomes 6, and a stored 10 stays 10.
        a.KeyCapacity = std::max(a.KeyCapacity, keyCount);
    }
    model.Animations = std::move(animations);
    model.AnimationCapacity = count;
    return true;
}

// Orientation class of a legacy triangle: 3 when the midpoint of vertices 1
// and 2 has vertex 3's z, else 2 when it has its y, else 1.
std::uint8_t OrientationClass(const TLegacyTriangle& t) {
    // The comparisons are exact, with no tolerance. With z values 2, 4 and 3 the midpoint is 3 and
    // the class is 3. Because z is tested first, a triangle that matches in both z and y is class
    // 3 as well.
    const float mz = (t.Vertex[0].z + t.Vertex[1].z) * 0.5f;
    const float my = (t.Vertex[0].y + t.Vertex[1].y) * 0.5f;
    if (mz == t.Vertex[2].z) return 3;
    if (my == t.Vertex[2].y) return 2;
    return 1;
}

// The last step of ReadModelV2 and ReadModelV3, run when nothing can fail any more. ReadModelV0
// does not use it and keeps the bounds stored in its file.
void FinishOldModel(TModelRecord& model, TBaseTextureTable* textures) {
    // Until now the field held the file offset of the animations, which must not be left behind as
    // an animation number.
    model.CurrentAnimation = 0;
    model.LegacyTriangles.shrink_to_fit();
    FixElementLinks(&model);
    ComputeModelBounds(&model);
    // Set even when the file added no texture to the table.
    if (textures) textures->Changed = 1;
}

}  // namespace

// ============================================================================
// VERSION 0-1
// ============================================================================

TModelPtr ReadModelV0(Bytes buffer, TBaseTextureTable* textures) {
    TOldHeader h;
    // An offset of 0 is refused here, while versions 2-4 accept it.
    if (!ReadOldHeader(buffer, h) || h.ModelBlock <= 0) return nullptr;
    platform::BinaryReader in = ReaderAt(buffer, h.ModelBlock);
    in.skip(4);
    const std::int32_t count = in.i32();
    TModelPtr model(NewModel());
    // Braces evaluate their items from left to right, so x, y and z are read in file order.
    // Function arguments would give no such guarantee.
    model->BoundsMin = {in.f32(), in.f32(), in.f32()};
    model->BoundsMax = {in.f32(), in.f32(), in.f32()};
    for (float& f : model->LegacyFloats) f = in.f32();
    // The triangle records follow at A+56.
    constexpr std::size_t kRecordSize = 58;
    // One test of ok() covers all the block reads above, so count and the floats are not used
    // before it.
    if (!in.ok() || count < 0 || in.remaining() / kRecordSize < static_cast<std::size_t>(count)) return nullptr;
    model->LegacyTriangles.resize(static_cast<std::size_t>(count));
    for (TLegacyTriangle& t : model->LegacyTriangles) {
        // Of the 58 bytes, the value is at +4 and the nine floats fill +10 to +45. The last 12
        // bytes are left unread.
        platform::BinaryReader r = in.sub(kRecordSize);
        r.skip(4);
        t.Value = r.i16();
        r.skip(4);
        for (TVector3& v : t.Vertex) v = {r.f32(), r.f32(), r.f32()};
        if (!r.ok()) return nullptr;
    }
    // Refuses the model when the float values taken from the file are not finite. It runs after
    // all of them have been read, as in the later versions.
    if (!ModelValuesFinite(*model)) return nullptr;
    if (textures) textures->Changed = 1;
    return model;
}

// ============================================================================
// VERSION 2
// ============================================================================

TModelPtr ReadModelV2(Bytes buffer, TBaseTextureTable* textures) {
    TOldHeader h;
    if (!ReadOldHeader(buffer, h) || h.ModelBlock < 0) return nullptr;
    platform::BinaryReader block = ReaderAt(buffer, h.ModelBlock);
    // The block holds the offset of the triangles at +0 and that of the groups at +8. Both count
    // from the start of the buffer.
    const std::int32_t legacyOffset = block.i32();
    block.skip(4);
    const std::int32_t groupOffset = block.i32();
    if (!block.ok()) return nullptr;

    // The old model record: the fields of today's record except the group
    // count at +60 and the offset of the animations at +104.
    platform::BinaryReader record = ReaderAt(buffer, std::int64_t{h.ModelBlock} + 256);
    // A copy of the reader, so that looking ahead to +60 leaves record at the start for
    // ReadModelImage.
    platform::BinaryReader groupCountField = record;
    groupCountField.skip(60);
    const std::int32_t groupCount = groupCountField.i32();
    TModelPtr model(NewModel());
    TModelImageCounts counts;
    if (!groupCountField.ok() || !ReadModelImage(record, *model, &counts)) return nullptr;
    // ReadModelImage has put the value at +104 into this field. It is saved here for
    // ReadOldAnimations, and FinishOldModel later resets the field.
    const std::int32_t animationOffset = model->CurrentAnimation;
    model->Busy = 0;

    // Legacy triangles, each with its orientation class.
    const std::int32_t triangleCount = counts.LegacyTriangleCount;
    if (triangleCount < 0) return nullptr;
    if (triangleCount > 0) {
        platform::BinaryReader in = ReaderAt(buffer, legacyOffset);
        if (!in.ok() || in.remaining() / kLegacyTriangleImageSize < static_cast<std::size_t>(triangleCount))
            return nullptr;
        model->LegacyTriangles.resize(static_cast<std::size_t>(triangleCount));
        for (TLegacyTriangle& t : model->LegacyTriangles) {
            if (!ReadLegacyTriangleImage(in, t)) return nullptr;
            // Computed from the vertices just read, whatever class the stored image may hold.
            t.OrientationClass = OrientationClass(t);
        }
    }

    TTextureStaging staging(textures);
    std::vector<std::string> textureNames;
    if (!StageOldTextures(buffer, h, staging, textureNames)) return nullptr;

    // Groups: a 14-byte head, then the element layout from its offset 0 cut
    // to the rest of the 512 bytes.
    constexpr std::size_t kGroupSize = 512;
    constexpr std::size_t kGroupHeadSize = 14;
    if (groupCount < 0) return nullptr;
    // Pairs each new element with its texture record index. The index can be turned into a table
    // texture only after Commit, so it waits here.
    std::vector<std::pair<TElementRecord*, std::int32_t>> textured;
    if (groupCount > 0) {
        platform::BinaryReader in = ReaderAt(buffer, groupOffset);
        if (!in.ok() || in.remaining() / kGroupSize < static_cast<std::size_t>(groupCount)) return nullptr;
        for (std::int32_t g = 0; g < groupCount; ++g) {
            platform::BinaryReader group = in.sub(kGroupSize);
            // The group head has its triangle count at +0 and, at +8, the byte offset of its first
            // triangle within the legacy array.
            const std::int32_t groupTriangles = group.i32();
            group.skip(4);
            const std::int32_t firstTriangleByte = group.i32();
            group.skip(2);
            // Filled with zeros first. The group supplies 512 - 14 = 498 bytes, and any element
            // field beyond those reads as 0.
            std::array<std::uint8_t, kElementImageSize> image{};
            group.bytes(image.data(), kGroupSize - kGroupHeadSize);
            // Only a holder for the decoded fields. The ones the model needs are copied to the
            // real element below.
            TElementRecord stored;
            TElementImageSlots slots;
            platform::BinaryReader imageReader(image.data(), image.size());
            if (!group.ok() || !ReadElementImage(imageReader, stored, &slots)) return nullptr;
            // The group's triangles lie inside the legacy array.
            if (groupTriangles < 0 || firstTriangleByte < 0 ||
                std::int64_t{firstTriangleByte} + std::int64_t{groupTriangles} * 39 > std::int64_t{triangleCount} * 39)
                return nullptr;
            // The sums in the check above are 64-bit, so large stored values cannot wrap past it.
            // For example, 3 triangles from byte 78 end at 78 + 117 = 195, which needs at least 5
            // triangles in the array.
            platform::BinaryReader triangles = ReaderAt(buffer, std::int64_t{legacyOffset} + firstTriangleByte);
            std::vector<TVertexRecord> vertices;
            vertices.reserve(static_cast<std::size_t>(groupTriangles) * 3);
            for (std::int32_t t = 0; t < groupTriangles; ++t) {
                TLegacyTriangle tri;
                if (!ReadLegacyTriangleImage(triangles, tri)) return nullptr;
                // Only the corner positions are taken from the triangle. The normal is derived
                // from the position, which also serves as texture coordinate and base position.
                for (const TVector3& p : tri.Vertex) {
                    TVertexRecord v;
                    v.Position = p;
                    v.Normal = MakeVertexNormal(p);
                    v.TexCoord = p;
                    v.BasePosition = p;
                    vertices.push_back(v);
                }
            }

            auto made = std::make_unique<TElementRecord>();
            // The element list takes ownership on Add. This plain pointer is kept to fill the
            // element here and to set its texture after Commit.
            TElementRecord* e = made.get();
            model->Elements->Add(std::move(made));
            // Fields are copied one by one, so those not listed, such as the stored counts, keep
            // the values of a new element.
            e->TextureOffset = stored.TextureOffset;
            e->TextureScale = stored.TextureScale;
            e->Flags = stored.Flags;
            e->AlphaFunc = stored.AlphaFunc;
            e->AlphaRef = stored.AlphaRef;
            e->BlendSrc = stored.BlendSrc;
            e->BlendDst = stored.BlendDst;
            e->Position = stored.Position;
            e->NameId = stored.NameId;
            e->ElementId = stored.ElementId;
            e->Rotation = stored.Rotation;
            e->Kind = stored.Kind;
            e->FirstChildId = stored.FirstChildId;
            e->NextSiblingId = stored.NextSiblingId;
            e->HasParent = stored.HasParent;
            std::copy(std::begin(stored.Changes), std::end(stored.Changes), std::begin(e->Changes));
            e->Visible = stored.Visible;
            e->SecondNameId = stored.SecondNameId;
            SetElementVertices(e, vertices);
            // The list stays empty, since no modifiers are read from this version.
            e->Modifiers = ModifierListFactory(model.get());
            textured.emplace_back(e, slots.Texture);
        }
    }

    if (!ReadOldStrings(buffer, h, *model)) return nullptr;
    if (!ReadOldAnimations(buffer, animationOffset, counts.AnimationCount, *model)) return nullptr;
    if (!ModelValuesFinite(*model)) return nullptr;

    // Placed after the last check that can return nil. Every earlier return drops the staged
    // textures and leaves the table untouched.
    staging.Commit();
    // A group's texture record index becomes the table's texture of that
    // record's name; a name the table lacks gives the table's first texture.
    for (auto [e, index] : textured) {
        TBaseTextureTable* table = textures;
        // Without a table, or with an index outside the records, the element's texture is left
        // unset. The fallback to the first texture applies only to a valid index whose name is not
        // found.
        if (!table || index < 0 || index >= static_cast<std::int32_t>(textureNames.size())) continue;
        TBaseTextureClass* t = table->FindByName(textureNames[static_cast<std::size_t>(index)]);
        e->Texture = t ? t : table->Get(0);
    }
    FinishOldModel(*model, textures);
    return model;
}

// ============================================================================
// VERSION 3-4
// ============================================================================

TModelPtr ReadModelV3(Bytes buffer, std::uint8_t version, TBaseTextureTable* textures) {
    TOldHeader h;
    if (!ReadOldHeader(buffer, h) || h.ModelBlock < 0) return nullptr;
    platform::BinaryReader block = ReaderAt(buffer, h.ModelBlock);
    block.skip(8);
    // The chunks start at this offset from the beginning of the buffer, not from the model block.
    const std::int32_t firstChunk = block.i32();
    platform::BinaryReader record = ReaderAt(buffer, std::int64_t{h.ModelBlock} + 256);
    TModelPtr model(NewModel());
    TModelImageCounts counts;
    if (!block.ok() || firstChunk < 0 || !ReadModelImage(record, *model, &counts)) return nullptr;
    // +104 holds the offset of the animations in these versions.
    const std::int32_t animationOffset = model->CurrentAnimation;
    model->Busy = 0;
    model->LegacyTriangles.clear();

    std::vector<TChunk> chunks;
    // The whole chain is checked before any chunk is used, so the loops below need only compare
    // payload sizes with counts. The payloads are views into buffer and own no bytes.
    if (!CollectChunks(buffer, static_cast<std::size_t>(firstChunk), chunks)) return nullptr;

    // Holds what the file says about an element until it can be used. There is one slot per
    // element chunk, in file order, and slots.back() is the element that the following geometry
    // chunks belong to.
    struct TSlot {
        TElementRecord* Element = nullptr;
        // Position among the file's texture records, turned into a table texture after Commit.
        std::int32_t TextureRecord = -1;
        // The element image gives the counts and separate chunks give the data, so the counts are
        // kept to check those payload sizes.
        std::int32_t StoredVertexCount = 0;
        std::int32_t StoredFaceCount = 0;
        // Versions 3 and auxiliary elements: stored geometry is not read.
        bool GeometryCleared = false;
    };
    std::vector<TSlot> slots;
    for (const TChunk& c : chunks) {
        switch (c.Type) {
            case ckElement: {
                auto made = std::make_unique<TElementRecord>();
                TElementImageSlots stored;
                platform::BinaryReader in(c.Payload);
                if (!ReadElementImage(in, *made, &stored)) return nullptr;
                // The state stored for these fields is discarded. Visible is forced to 1 here,
                // while version 2 keeps the stored value.
                made->Texture = nullptr;
                made->Hovered = 0;
                made->Selected = 0;
                made->Locked = 0;
                made->Visible = 1;
                // The capacities stay 0 until a geometry chunk has supplied vertices or faces.
                made->VertexCapacity = 0;
                made->FaceCapacity = 0;
                TSlot slot;
                slot.TextureRecord = stored.Texture;
                slot.StoredVertexCount = stored.VertexCount;
                slot.StoredFaceCount = stored.FaceCount;
                // This affects only the ckVertices and ckFaces chunks. A ckTriangleVertices chunk
                // is still read, and it is the one way a version 3 element gets geometry here.
                if (version == 3 || made->Kind == ekDummy || made->Kind == ekBone) {
                    slot.GeometryCleared = true;
                    slot.StoredVertexCount = 0;
                    slot.StoredFaceCount = 0;
                }
                if (version == 4) made->Reserved137[0] = made->Reserved137[1] = 0;
                slot.Element = made.get();
                model->Elements->Add(std::move(made));
                slot.Element->Modifiers = ModifierListFactory(model.get());
                slots.push_back(slot);
                break;
            }
            case ckTriangleVertices: {
                if (slots.empty()) return nullptr;
                TElementRecord* e = slots.back().Element;
                // This count comes from the element's own image and covers vertices, not
                // triangles. Two triangles are 6 vertices, so the payload must be 6 x 48 = 288
                // bytes.
                const std::int32_t count = e->TriangleVertexCount;
                if (count < 0 || c.Payload.size() != static_cast<std::size_t>(count) * kVertexImageSize)
                    return nullptr;
                platform::BinaryReader in(c.Payload);
                std::vector<TVertexRecord> vertices;
                if (!ReadVertexArray(in, count, vertices)) return nullptr;
                SetElementVertices(e, vertices);
                // Taken from the element after SetElementVertices has run, so the capacities match
                // what it holds and not the stored figures.
                e->VertexCapacity = e->VertexCount();
                e->FaceCapacity = e->FaceCount();
                break;
            }
            case ckVertices: {
                if (slots.empty()) return nullptr;
                TSlot& slot = slots.back();
                // Leaves before the size check, so a payload for a cleared element is ignored and
                // does not fail the file.
                if (slot.GeometryCleared) break;
                const std::int32_t count = slot.StoredVertexCount;
                if (count < 0 || c.Payload.size() != static_cast<std::size_t>(count) * kVertexImageSize)
                    return nullptr;
                platform::BinaryReader in(c.Payload);
                std::vector<TVertexRecord> vertices;
                if (!ReadVertexArray(in, count, vertices)) return nullptr;
                // Both buffers start with the same vertices. The copy must come before the move,
                // which empties the local list.
                slot.Element->Buffers[0] = vertices;
                slot.Element->Buffers[1] = std::move(vertices);
                slot.Element->VertexCapacity = count;
                break;
            }
            case ckFaces: {
                if (slots.empty()) return nullptr;
                TSlot& slot = slots.back();
                if (slot.GeometryCleared) break;
                const std::int32_t count = slot.StoredFaceCount;
                if (count < 0 || c.Payload.size() != static_cast<std::size_t>(count) * kFaceImageSize)
                    return nullptr;
                platform::BinaryReader in(c.Payload);
                // Indexes are not checked yet, because the element's vertex chunk may follow its
                // face chunk.
                if (!ReadFaceArray(in, count, slot.Element->Faces)) return nullptr;
                slot.Element->FaceCapacity = count;
                break;
            }
            case ckModifier:
                // Guarantees the four type bytes and an element ahead of the modifier. The second
                // pass relies on both and does not test them again.
                if (slots.empty() || c.Payload.size() < 4) return nullptr;
                break;
            // Other chunk types, ckEnd among them, are skipped without failing the file.
            default: break;
        }
    }
    // Done once all chunks are read and the vertex counts are final. With 4 vertices the indexes
    // -1 to 3 are kept, and a face that uses 4 becomes -1, -1, -1 as a whole.
    for (const TSlot& slot : slots) ClearOutOfRangeFaces(*slot.Element);

    // Modifiers, once every element exists.
    int current = -1;
    for (const TChunk& c : chunks) {
        if (c.Type == ckElement) {
            // The first pass added one slot for each element chunk, so counting those chunks again
            // gives the matching slot.
            ++current;
        } else if (c.Type == ckModifier) {
            TElementRecord* e = slots[static_cast<std::size_t>(current)].Element;
            if (!e->Modifiers) return nullptr;
            platform::BinaryReader in(c.Payload);
            const std::int32_t type = in.i32();
            TVN_ModifierObject* m = e->Modifiers->Add(e, type);
            // Everything after the type belongs to the modifier's own state, which ReadState
            // decodes.
            platform::BinaryReader state = in.sub(in.remaining());
            // One modifier that cannot be made or read fails the whole file. The model pointer
            // then releases the elements built so far.
            if (!m || !m->ReadState(state)) return nullptr;
        }
    }

    TTextureStaging staging(textures);
    std::vector<std::string> textureNames;
    if (!StageOldTextures(buffer, h, staging, textureNames)) return nullptr;
    if (!ReadOldStrings(buffer, h, *model)) return nullptr;
    if (!ReadOldAnimations(buffer, animationOffset, counts.AnimationCount, *model)) return nullptr;
    if (!ModelValuesFinite(*model)) return nullptr;

    // FindByName below searches the table alone, so the staged textures must be in it first.
    staging.Commit();
    // An element's texture record index becomes the table's texture of that
    // record's name; none when the index or the name is not found.
    if (TBaseTextureTable* table = textures)
        for (const TSlot& slot : slots)
            if (slot.TextureRecord >= 0 && slot.TextureRecord < static_cast<std::int32_t>(textureNames.size()))
                slot.Element->Texture = table->FindByName(textureNames[static_cast<std::size_t>(slot.TextureRecord)]);
    // Runs after the textures are assigned, and replaces the bounds read from the record with
    // computed ones.
    FinishOldModel(*model, textures);
    return model;
}

}  // namespace vn3d::cgm_detail
