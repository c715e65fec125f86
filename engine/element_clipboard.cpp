/*
 * Turns selected elements into a block of bytes and such a block back into new elements. Building
 * writes each element's vertices and faces ahead of the element itself and its name after it.
 * Pasting relies on that order: arrays wait until an element record claims them, and a name goes
 * to the element made last. A block is split into records and its floats are checked before the
 * model is touched, so a refused block changes nothing.
 */
#include "engine/element_clipboard.h"

#include <algorithm>
#include <bit>

#include "engine/model_editing.h"
#include "engine/model_range.h"
#include "engine/textures.h"

namespace vn3d {

std::string ElementClipboardFormat;

void RegisterElementClipboardFormat() { ElementClipboardFormat = "st_DXFProcCBF"; }

namespace {

// Writes 4 + 1 + 4 = 9 bytes. The payload size must match what the caller writes next, or the
// reader looks for the following head in the wrong place.
void WriteRecordHead(platform::BinaryWriter& out, std::uint8_t kind, std::size_t payloadSize) {
    out.i32(static_cast<std::int32_t>(kClipboardRecordHeadSize));
    out.u8(kind);
    out.i32(static_cast<std::int32_t>(payloadSize));
}

int TextureIndex(const TBaseTextureClass* texture) {
    TBaseTextureTable* table = CurrentTextureTable;
    if (!texture || !table) return -1;
    return table->IndexOf(texture);
}

// Offsets of the position and rotation in the element image.
constexpr std::size_t kImagePositionOffset = 48;
// Each is three floats in a row, so bytes 48 to 59 and 68 to 79 are replaced and the eight between
// them stay. Both offsets must follow the layout WriteElementImage produces.
constexpr std::size_t kImageRotationOffset = 68;

// The element image with the element's position and turn in the model
// (where and how it is drawn) in place of those in its parent's space: a
// pasted element has no parent, and so it is drawn where the copied one
// was, by this editor and by any other that reads the block.
void WriteDrawnElementImage(platform::BinaryWriter& out, const TElementRecord& e, int textureIndex) {
    // Marks where the image begins, since the writer already holds earlier records and the offsets
    // count from the image.
    const std::size_t start = out.size();
    WriteElementImage(out, e, textureIndex);
    const TPlace place = GetElementDrawnPlace(&e);
    auto patch = [&out, start](std::size_t offset, const TVector3& v) {
        out.patchU32(start + offset, std::bit_cast<std::uint32_t>(v.x));
        out.patchU32(start + offset + 4, std::bit_cast<std::uint32_t>(v.y));
        out.patchU32(start + offset + 8, std::bit_cast<std::uint32_t>(v.z));
    };
    patch(kImagePositionOffset, place.Position);
    patch(kImageRotationOffset, place.Rotation);
}

// The payload is a view, not a copy: the block must outlive its records.
struct Record {
    std::uint8_t kind = crEnd;
    std::span<const std::uint8_t> payload;
};

// Splits the block into its records up to the end record; false when the
// block is not one this format can hold.
bool SplitBlock(std::span<const std::uint8_t> block, std::vector<Record>& records) {
    platform::BinaryReader in(block);
    in.skip(4);
    if (in.i32() != kClipboardVersion) return false;
    in.skip(4);
    // Catches a block shorter than its head. The element count just skipped plays no part; the end
    // record stops the walk.
    if (!in.ok()) return false;
    while (true) {
        // A block without an end record ends here, once too few bytes are left for another head.
        if (in.remaining() < kClipboardRecordHeadSize) return false;
        in.skip(4);
        Record r;
        r.kind = in.u8();
        const std::int32_t size = in.i32();
        // Checked before the view is taken, so no payload reaches past the block: with 20 bytes
        // left, a size of 24 is refused.
        if (size < 0 || static_cast<std::size_t>(size) > in.remaining()) return false;
        r.payload = in.view(static_cast<std::size_t>(size));
        // Returns before the push, so the end record is not in the list, and bytes after it are
        // ignored.
        if (r.kind == crEnd) return true;
        switch (r.kind) {
            case crElement:
                if (r.payload.size() != kElementImageSize) return false;
                break;
            case crVertices:
                if (r.payload.size() % kVertexImageSize != 0) return false;
                break;
            case crFaces:
                if (r.payload.size() % kFaceImageSize != 0) return false;
                break;
            default:
                // Names, and kinds this reader does not know, are taken as
                // they are (unknown ones are skipped).
                break;
        }
        records.push_back(r);
    }
}

// Whether every float the records carry is finite: the element records'
// texture places, positions, turns and changes, and the vertices. A block
// with one that is no number is damaged and pastes nothing.
bool RecordValuesFinite(const std::vector<Record>& records) {
    // Decodes into throwaway records purely to test them. Faces are passed over here; their
    // indices are checked when they are pasted.
    for (const Record& r : records) {
        platform::BinaryReader in(r.payload);
        if (r.kind == crElement) {
            TElementRecord stored;
            TElementImageSlots slots;
            if (!ReadElementImage(in, stored, &slots) || !ElementValuesFinite(stored)) return false;
        } else if (r.kind == crVertices) {
            std::vector<TVertexRecord> vertices;
            if (!ReadVertexArray(in, static_cast<std::int32_t>(r.payload.size() / kVertexImageSize), vertices) ||
                !VerticesFinite(vertices))
                return false;
        }
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> BuildElementClipboardBlock(const TModelRecord* model, std::span<const int> selected) {
    platform::BinaryWriter out;
    std::vector<const TElementRecord*> elements;
    // Walks the model, not the selection, so the order of the selection has no effect and an index
    // listed twice copies its element once. A null model yields a block with just head and end
    // record.
    if (model)
        for (const auto& e : *model->Elements)
            if (std::find(selected.begin(), selected.end(), e->ListIndex) != selected.end()) elements.push_back(e.get());

    out.i32(static_cast<std::int32_t>(kClipboardHeadSize));
    out.i32(kClipboardVersion);
    out.i32(static_cast<std::int32_t>(elements.size()));
    for (const TElementRecord* e : elements) {
        const std::vector<TVertexRecord>& vertices = e->Front();
        if (!vertices.empty()) {
            WriteRecordHead(out, crVertices, vertices.size() * kVertexImageSize);
            WriteVertexArray(out, vertices);
        }
        if (!e->Faces.empty()) {
            WriteRecordHead(out, crFaces, e->Faces.size() * kFaceImageSize);
            WriteFaceArray(out, e->Faces);
        }
        // Has to follow this element's arrays and precede its name, because pasting pairs them by
        // order alone.
        WriteRecordHead(out, crElement, kElementImageSize);
        WriteDrawnElementImage(out, *e, TextureIndex(e->Texture));
        std::u16string name = GetElementName(e);
        // Two bytes for each UTF-16 unit and two more at the end: "Bone" takes 10.
        WriteRecordHead(out, crName, 2 * name.size() + 2);
        WriteWideText(out, name);
    }
    WriteRecordHead(out, crEnd, 0);
    return out.take();
}

bool PasteElementClipboardBlock(TModelRecord* model, std::span<const std::uint8_t> block) {
    if (!model) return false;
    std::vector<Record> records;
    // Both checks come before the first NewElement, so a refusal needs no undoing. A valid block
    // without elements returns true and adds nothing.
    if (!SplitBlock(block, records) || !RecordValuesFinite(records)) return false;

    std::vector<TVertexRecord> pendingVertices;
    std::vector<TFaceRecord> pendingFaces;
    TElementRecord* last = nullptr;
    for (const Record& r : records) {
        platform::BinaryReader in(r.payload);
        switch (r.kind) {
            case crVertices:
                ReadVertexArray(in, static_cast<std::int32_t>(r.payload.size() / kVertexImageSize), pendingVertices);
                break;
            case crFaces:
                ReadFaceArray(in, static_cast<std::int32_t>(r.payload.size() / kFaceImageSize), pendingFaces);
                break;
            case crElement: {
                TElementRecord stored;
                TElementImageSlots slots;
                // The result needs no test: the same bytes were already decoded successfully by
                // RecordValuesFinite.
                ReadElementImage(in, stored, &slots);
                TElementRecord* e = NewElement(model, {});
                TBaseTextureTable* table = CurrentTextureTable;
                // The texture travels as a position, so it resolves to whatever the current table
                // holds there at paste time.
                e->Texture = table ? table->Get(slots.Texture) : nullptr;
                e->TextureOffset = stored.TextureOffset;
                e->TextureScale = stored.TextureScale;
                e->Flags = stored.Flags;
                e->AlphaFunc = stored.AlphaFunc;
                e->AlphaRef = stored.AlphaRef;
                e->BlendSrc = stored.BlendSrc;
                e->BlendDst = stored.BlendDst;
                e->Position = stored.Position;
                e->Rotation = stored.Rotation;
                e->Kind = stored.Kind;
                std::copy(std::begin(stored.Changes), std::end(stored.Changes), std::begin(e->Changes));
                if (!pendingVertices.empty()) {
                    e->VertexCapacity = static_cast<std::int32_t>(pendingVertices.size());
                    // Copied first and moved second; the other way round, the copy would be taken
                    // from a vector already emptied.
                    e->Buffers[0] = pendingVertices;
                    e->Buffers[1] = std::move(pendingVertices);
                }
                // A face may only name the pasted vertices (or -1, unused).
                const auto vertexCount = e->VertexCount();
                // The count is read after the buffers are filled. With 3 vertices, faces 0, 1, 2
                // and 0, 1, -1 stay and 0, 1, 3 goes; with no vertices, only faces of all -1 stay.
                std::erase_if(pendingFaces, [vertexCount](const TFaceRecord& f) {
                    return std::any_of(std::begin(f.Index), std::end(f.Index),
                                       [vertexCount](std::int32_t i) { return i < -1 || i >= vertexCount; });
                });
                e->FaceCapacity = static_cast<std::int32_t>(pendingFaces.size());
                e->Faces = std::move(pendingFaces);
                // Keeps the next element from inheriting these arrays when it has no records of
                // its own, and resets the moved-from vectors to a known state.
                pendingVertices.clear();
                pendingFaces.clear();
                last = e;
                break;
            }
            case crName: {
                // A name ahead of the first element has nothing to apply to and is dropped.
                if (!last) break;
                std::u16string name;
                ReadWideText(in, static_cast<std::int32_t>(r.payload.size()), name);
                SetElementName(last, MakeUniqueElementName(model, name));
                break;
            }
            default:
                break;
        }
    }
    return true;
}

}  // namespace vn3d
