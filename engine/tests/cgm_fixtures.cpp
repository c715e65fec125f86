/*
 * Builds models and model files in memory from fixed values, so a test can compare what it reads
 * against known numbers. Current models come from the engine's own calls, while images of older
 * versions are written field by field through a BinaryWriter. Offsets unknown at first are patched
 * in once the later blocks have been placed. Version 5 images can be split into chunks, edited and
 * joined again, and 3DS files are built from nested chunks whose lengths are filled in on closing.
 * The model builders share the current texture table and reuse a texture they find there by name.
 */
#include "engine/tests/cgm_fixtures.h"

#include <bit>
#include <cstring>

#include "engine/model_editing.h"
#include "engine/modifier_skin.h"
#include "engine/modifier_uvw.h"
#include "engine/modifiers.h"
#include "engine/vector_math.h"

namespace vn3d::testing {

namespace {

// One point feeds every field: (1, 0, 0) is also the base position, the texture coordinate and the
// input of the normal. A vertex's other data can therefore be worked out from its position.
TVertexRecord VertexAt(const TVector3& p) {
    TVertexRecord v;
    v.Position = p;
    v.BasePosition = p;
    v.TexCoord = p;
    v.Normal = MakeVertexNormal(p);
    return v;
}

std::vector<TVertexRecord> TriangleList(std::initializer_list<TVector3> positions) {
    std::vector<TVertexRecord> out;
    for (const TVector3& p : positions) out.push_back(VertexAt(p));
    return out;
}

TElementRecord* Mesh(TModelRecord* m, std::initializer_list<TVector3> positions, const std::u16string& name) {
    std::vector<TVertexRecord> vertices = TriangleList(positions);
    TElementRecord* e = NewElement(m, vertices);
    SetElementName(e, name);
    return e;
}

void WriteVector(platform::BinaryWriter& out, const TVector3& v) {
    out.f32(v.x);
    out.f32(v.y);
    out.f32(v.z);
}

}  // namespace

void InitModelFileEngine() {
    BuildSinCosTables();
    InstallModifierListFactory();
    InitTextureUnit();
}

// ============================================================================
// The sample model
// ============================================================================

std::vector<std::uint8_t> StonePixels() {
    // The alpha values are 255, 255, 128 and 0, so opaque, half and fully transparent pixels all
    // occur.
    return {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 128, 100, 110, 120, 0};
}

TSampleModel BuildSampleModel() {
    TSampleModel s;
    s.Model.reset(NewModel());
    TModelRecord* m = s.Model.get();
    if (TBaseTextureTable* table = CurrentTextureTable) {
        // Looking the name up first keeps a second call from adding another "Stone". Without a
        // current table, Stone stays null and Body gets no texture.
        s.Stone = table->FindByName("Stone");
        if (!s.Stone) {
            s.Stone = table->AddTexture(2, 2, "Stone");
            s.Stone->Pixels = StonePixels();
        }
    }

    // Two triangles of a unit square that share the diagonal (0,0,0)-(1,1,0): six corners, but
    // only four distinct positions.
    TElementRecord* body = Mesh(m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}}, u"Body");
    body->Texture = s.Stone;
    body->TextureOffset = {0.25f, 0.5f, 0};
    body->TextureScale = {2, 3, 1};
    body->Flags = kElementCullBack | kElementAlphaTest;
    body->AlphaFunc = 516;
    body->AlphaRef = 0.5f;
    body->BlendSrc = 770;
    body->BlendDst = 771;
    body->Position = {1, 2, 3};
    body->Rotation = {10, 20, 30};

    TElementRecord* arm = Mesh(m, {{0, 0, 0}, {0.2f, 0, 0}, {0.2f, 1, 0}}, u"Old");
    // Must be read before the rename below, which gives the element another name id and leaves
    // "Old" as a string without a user.
    s.OldNameId = arm->NameId;
    SetElementName(arm, u"Arm");
    arm->Position = {2, 0, 0};
    LinkElement(body, arm);

    TElementRecord* hip = Mesh(m, {{0, 0, 0}}, u"Hip");
    // Bones start as one-vertex elements from the same helper and become bones only by this change
    // of kind.
    hip->Kind = ekBone;
    TElementRecord* knee = Mesh(m, {{0, 0, 0}}, u"Knee");
    knee->Kind = ekBone;
    knee->Position = {0, 1, 0};
    LinkElement(hip, knee);

    // The cast relies on the kind passed to Add, so the two must be changed together.
    auto* uvw = static_cast<TUVWModifierObject*>(body->Modifiers->Add(body, kModifierUVW));
    uvw->Kind = kUVWPlane;
    uvw->Orientation = kUVWOrientXZ;
    uvw->Params[0] = 1.5f;
    uvw->Params[1] = 2.5f;
    uvw->Params[2] = 3.5f;
    auto* skin = static_cast<TSkinModifierObject*>(arm->Modifiers->Add(arm, kModifierSkin));
    skin->Bones.Add(std::make_unique<TVN3D_Bone>(knee));
    skin->RefreshBones();
    skin->CollectExtraneousVertices();
    ApplyModifiers(m, kModUVWSettings);

    m->PropertyStringId = AddModelString(m, u"walk\tslow\r\nscale\t2");
    NewAnimation(m, "Wave");
    // The key takes the pose the element has at the time of the call, so Arm is moved to (2, 0.5,
    // 0) for frame 10 and then put back. 0.5 is exact in a float, so y returns to exactly 0 and
    // the bounds below are computed from the rest pose.
    arm->Position.y += 0.5f;
    SetAnimationKey(m, 0, 10, arm->ListIndex);
    arm->Position.y -= 0.5f;
    ComputeModelBounds(m);
    return s;
}

// The element count is targetBytes divided by the size of one element, rounded down but at least
// 1. A tiny target therefore still gives one full mesh, and the texture's 262144 pixel bytes come
// on top of the count.
TModelPtr BuildLargeModel(std::size_t targetBytes) {
    TModelPtr model(NewModel());
    TModelRecord* m = model.get();
    TBaseTextureClass* texture = nullptr;
    if (TBaseTextureTable* table = CurrentTextureTable) {
        texture = table->FindByName("Large");
        if (!texture) {
            texture = table->AddTexture(256, 256, "Large");
            texture->Pixels.assign(256 * 256 * 4, 0);
            // The cast keeps the low byte, so the values wrap: i = 36 gives 252 and i = 37 gives
            // 3. The pattern repeats every 256 bytes.
            for (std::size_t i = 0; i < texture->Pixels.size(); ++i)
                texture->Pixels[i] = static_cast<std::uint8_t>(i * 7);
        }
    }
    constexpr int kVertices = 4096;
    // The three heads are for the element, vertices and faces chunks. The face count is kVertices
    // - 2 because of the strip built below; if that loop changes, this sum must follow.
    constexpr std::size_t kElementBytes = 3 * kChunkHeaderSize + kElementImageSize + kVertices * kVertexImageSize +
                                          (kVertices - 2) * kFaceImageSize;
    const std::size_t elements = std::max<std::size_t>(1, targetBytes / kElementBytes);
    for (std::size_t n = 0; n < elements; ++n) {
        TElementRecord* e = NewElement(m, {});
        // Letters repeat after 26 elements, so element 26 is "PartA" again and the string count
        // stays small however large the model is.
        SetElementName(e, u"Part" + std::u16string(1, static_cast<char16_t>(u'A' + n % 26)));
        e->Texture = texture;
        e->Position = {static_cast<float>(n), 0, 0};
        std::vector<TVertexRecord> vertices(kVertices);
        // A 64 x 64 grid at depth n: vertex 130 lies at (2, 2, n). Within an element no two
        // positions are equal.
        for (int i = 0; i < kVertices; ++i)
            vertices[static_cast<std::size_t>(i)] =
                VertexAt({static_cast<float>(i % 64), static_cast<float>(i / 64), static_cast<float>(n)});
        // Copy first, then move: in the opposite order the first buffer would be filled from a
        // vector already moved from.
        e->Buffers[0] = vertices;
        e->Buffers[1] = std::move(vertices);
        e->VertexCapacity = kVertices;
        // Overlapping triples, from 0, 1, 2 up to 4093, 4094, 4095, which gives 4094 faces. The
        // bound i + 2 keeps the last index inside the vertex buffer.
        for (int i = 0; i + 2 < kVertices; ++i) e->Faces.push_back({{i, i + 1, i + 2}, -1});
        e->FaceCapacity = static_cast<std::int32_t>(e->Faces.size());
    }
    NewAnimation(m, "Idle");
    ComputeModelBounds(m);
    return model;
}

// ============================================================================
// Older versions
// ============================================================================

std::vector<std::uint8_t> BuildVersion0Image() {
    // The model block starts at 256 and takes 4 + 4 + 48 bytes, so the first triangle record lies
    // at 312, the second at 370, and the image ends at 428.
    platform::BinaryWriter out;
    out.bytes("CGM", 3);
    out.u8(1);
    out.i32(256);
    out.padTo(256);
    // Model block at 256: triangle count at +4, twelve floats at +8.
    out.i32(0);
    out.i32(2);
    for (int i = 1; i <= 12; ++i) out.f32(static_cast<float>(i));
    // Only holds the values: the fields are written one at a time, since the compiler's padding
    // after the 16-bit member would not match the file's layout.
    struct Tri {
        std::int16_t value;
        TVector3 v[3];
    };
    const Tri tris[2] = {{7, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {-2, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}}};
    for (const Tri& t : tris) {
        // 58-byte record: the value at +4, vertices at +10, +22 and +34.
        out.zeros(4);
        out.i16(t.value);
        out.zeros(4);
        for (const TVector3& v : t.v) WriteVector(out, v);
        out.zeros(12);
    }
    return out.take();
}

namespace {

// Header fields of versions 2-4 patched in once the offsets are known.
void PatchOldHeader(platform::BinaryWriter& out, std::int32_t textures, std::int32_t textureCount,
                    std::int32_t strings, std::int32_t stringCount) {
    // These positions lie in the padding up to byte 256, so the caller must have written that
    // padding before patching.
    out.patchI32(8, textures);
    out.patchI32(12, textureCount);
    out.patchI32(16, strings);
    out.patchI32(20, stringCount);
}

// A "Brick" texture record (2 x 2, id 7) and its pixels at pixelOffset.
void WriteOldTextureRecord(platform::BinaryWriter& out, std::int32_t pixelOffset) {
    out.shortString("Brick", kTextureFileNameLength);
    // 16 is the byte size of the StonePixels data that both callers place at pixelOffset.
    out.i32(16);
    out.i32(pixelOffset);
    out.i32(2);
    out.i32(2);
    out.i32(0);
    out.i32(7);
    out.zeros(63);
}

// Strings of versions 2-4 from the current position: three entries, then
// their texts. String 2 is too long to keep; string 3 lies past the end.
void WriteOldStrings(platform::BinaryWriter& out) {
    const auto entries = static_cast<std::int32_t>(out.size());
    // Three entries of five 32-bit fields take 60 bytes, so the texts begin there. The first takes
    // 5 bytes, "Body" and its zero. With entries at 2300 the texts are at 2360 and 2365.
    const std::int32_t text1 = entries + 60;
    const std::int32_t text2 = text1 + 5;
    struct Entry {
        std::int32_t id, length, offset;
    };
    // The third offset, 16777216, is far beyond the few thousand bytes of these images.
    for (Entry e : {Entry{1, 5, text1}, {2, 25, text2}, {3, 4, 1 << 24}}) {
        out.i32(0);
        out.i32(e.id);
        out.i32(e.length);
        out.i32(e.offset);
        out.i32(0);
    }
    out.bytes("Body", 5);
    // The length of 25 includes the terminating zero that c_str() supplies after the 24 letters.
    out.bytes(std::string(24, 'A').c_str(), 25);
}

// One animation record (id 1, length 40) with one key.
void WriteOldAnimation(platform::BinaryWriter& out) {
    TAnimationRecord a;
    a.Id = 1;
    a.Length = 40;
    a.KeyCapacity = 10;
    TAnimationKey k;
    k.Frame = 5;
    k.Kind = kKeyElementTransform;
    k.ElementId = 1;
    k.Translation = {1, 2, 3};
    k.Rotation = {0, 90, 0};
    a.Keys.push_back(k);
    WriteAnimationImage(out, a);
    WriteAnimationKeyImage(out, k);
}

// Starts from the current record layout and overwrites the fields that older files use
// differently. The offsets are relative to the record's start and must be kept in step with
// WriteModelImage. A caller that does not know the animation offset yet passes 0 and patches byte
// 104 later.
std::vector<std::uint8_t> OldModelRecord(std::int32_t legacyCount, std::int32_t groupCount,
                                         std::int32_t animationOffset) {
    TModelRecord m;
    m.LastElementId = 2;
    m.LastStringId = 3;
    m.Carried68 = 99;
    m.BoundsMin = {-1, -2, -3};
    m.BoundsMax = {4, 5, 6};
    platform::BinaryWriter out;
    WriteModelImage(out, m);
    std::vector<std::uint8_t> bytes = out.take();
    PatchI32(bytes, 52, legacyCount);
    PatchI32(bytes, 60, groupCount);
    PatchI32(bytes, 104, animationOffset);
    PatchI32(bytes, 108, 1);
    return bytes;
}

}  // namespace

// Each block has a fixed offset: model block 256, model record 512, triangles 768, groups 900,
// texture record 2000, pixels 2200, strings 2300, animation 2500. A block that grows must still
// end before the next one starts, or the offsets stated elsewhere in the image no longer match.
std::vector<std::uint8_t> BuildVersion2Image() {
    platform::BinaryWriter out;
    out.bytes("CGM", 3);
    out.u8(2);
    out.i32(256);
    out.padTo(256);
    // Model block: legacy triangles at 768, groups at 900.
    out.i32(768);
    out.i32(0);
    out.i32(900);
    out.padTo(512);
    const std::vector<std::uint8_t> record = OldModelRecord(3, 2, 2500);
    out.bytes(record.data(), record.size());

    out.padTo(768);
    // The triangles lie in different planes: z = 0, y = 0 and x = y. Their edge cross products are
    // (0, 0, 1), (0, 10, 0) and (10, -10, 0), one for each orientation class.
    const TLegacyTriangle tris[3] = {{11, 0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
                                     {12, 0, {{0, 0, 0}, {0, 0, 2}, {5, 0, 9}}},
                                     {13, 0, {{0, 0, 0}, {2, 2, 2}, {0, 0, 5}}}};
    for (const TLegacyTriangle& t : tris) WriteLegacyTriangleImage(out, t);

    out.padTo(900);
    struct Group {
        std::int32_t triangles, firstByte, texture, id, firstChild;
        std::uint8_t hasParent;
    };
    // firstByte counts bytes, not triangles: the second group skips the two triangles of the
    // first, 2 x 39 = 78.
    for (Group g : {Group{2, 0, 0, 1, 2, 0}, {1, 78, -1, 2, 0, 1}}) {
        out.i32(g.triangles);
        out.i32(0);
        out.i32(g.firstByte);
        out.zeros(2);
        TElementRecord e;
        e.ElementId = g.id;
        e.FirstChildId = g.firstChild;
        e.HasParent = g.hasParent;
        e.Visible = 1;
        e.TextureScale = {2, 2, 1};
        if (g.id == 1) {
            e.NameId = 1;
            e.Position = {1, 2, 3};
            e.Rotation = {0, 0, 45};
            e.Flags = kElementBlend;
            e.SecondNameId = 2;
        }
        platform::BinaryWriter image;
        WriteElementImage(image, e, g.texture);
        // The fields above take 14 bytes (three 32-bit values and two zeros), so the element image
        // is cut by as many at its end and a group record is kElementImageSize bytes in total.
        out.bytes(image.data().data(), kElementImageSize - 14);
    }

    out.padTo(2000);
    WriteOldTextureRecord(out, 2200);
    out.padTo(2200);
    const std::vector<std::uint8_t> pixels = StonePixels();
    out.bytes(pixels.data(), pixels.size());
    out.padTo(2300);
    WriteOldStrings(out);
    out.padTo(2500);
    WriteOldAnimation(out);
    PatchOldHeader(out, 2000, 1, 2300, 3);
    return out.take();
}

// Unlike version 2, the blocks after the chunk list have no fixed place. Their offsets are taken
// from the writer's size as each one starts and patched in at the end. Any version other than 3
// gets the vertices and faces chunks.
std::vector<std::uint8_t> BuildVersion3Image(std::uint8_t version) {
    platform::BinaryWriter out;
    out.bytes("CGM", 3);
    out.u8(version);
    out.i32(256);
    out.padTo(256);
    // Model block: the first chunk at 768.
    out.i32(0);
    out.i32(0);
    out.i32(768);
    out.padTo(512);
    // Kept for the animation offset, which is patched into this record once the animation has been
    // placed.
    const std::size_t recordAt = out.size();
    const std::vector<std::uint8_t> record = OldModelRecord(0, 0, 0);
    out.bytes(record.data(), record.size());
    out.padTo(768);

    // The stated size is taken from the payload itself, so head and data cannot disagree. The
    // index is 0 for every chunk.
    auto chunk = [&out](std::int32_t type, const std::vector<std::uint8_t>& payload) {
        WriteChunkHeader(out, type, static_cast<std::int32_t>(payload.size()), ChunkFlag(type), 0);
        out.bytes(payload.data(), payload.size());
    };
    auto vertexBytes = [](const std::vector<TVertexRecord>& vertices) {
        platform::BinaryWriter w;
        WriteVertexArray(w, vertices);
        return w.take();
    };

    const std::vector<TVertexRecord> quad = TriangleList({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    TElementRecord mesh;
    mesh.ElementId = 1;
    mesh.NameId = 1;
    mesh.Kind = ekMesh;
    mesh.Hovered = mesh.Selected = mesh.Locked = 1;
    mesh.Visible = 0;
    mesh.Reserved137[0] = 5;
    mesh.Reserved137[1] = 6;
    mesh.TriangleVertexCount = 6;
    mesh.TextureScale = {1, 1, 1};
    mesh.Buffers[0] = quad;
    mesh.Buffers[1] = quad;
    // Only vertices 0 to 3 exist, so the second face points outside the buffer. These faces get a
    // chunk of their own only in the version 4 layout.
    mesh.Faces = {{{0, 1, 2}, -1}, {{0, 2, 9}, -1}};
    platform::BinaryWriter meshImage;
    WriteElementImage(meshImage, mesh, 0);
    chunk(ckElement, meshImage.take());
    if (version == 3) {
        chunk(ckTriangleVertices,
              vertexBytes(TriangleList({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}})));
        // Stored vertices of version 3 files are not read.
        chunk(ckVertices, vertexBytes(TriangleList({{7, 7, 7}, {8, 8, 8}, {9, 9, 9}, {6, 6, 6}})));
    } else {
        chunk(ckVertices, vertexBytes(quad));
        platform::BinaryWriter faces;
        WriteFaceArray(faces, mesh.Faces);
        chunk(ckFaces, faces.take());
    }
    // The chunk stands after the data of element 1 and before the head of element 2, which is what
    // ties it to element 1. The payload is 34 bytes: two 32-bit values, two bytes and six floats.
    platform::BinaryWriter uvw;
    uvw.i32(kModifierUVW);
    uvw.i32(0);
    uvw.u8(2);
    uvw.u8(2);
    for (float f : {0.0f, 0.0f, 0.0f, 4.0f, 5.0f, 6.0f}) uvw.f32(f);
    chunk(ckModifier, uvw.take());

    TElementRecord dummy;
    dummy.ElementId = 2;
    dummy.Kind = ekDummy;
    // The corners of a cube from -1 to 1, the four at z = 1 first, then the four at z = -1 in the
    // same order.
    const std::vector<TVertexRecord> corners = TriangleList(
        {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}});
    dummy.Buffers[0] = corners;
    dummy.Buffers[1] = corners;
    platform::BinaryWriter dummyImage;
    WriteElementImage(dummyImage, dummy, -1);
    chunk(ckElement, dummyImage.take());
    chunk(ckVertices, vertexBytes(corners));
    chunk(ckEnd, {});

    const auto textures = static_cast<std::int32_t>(out.size());
    // The pixels follow the record directly, so the record must be exactly 128 bytes long: six
    // 32-bit fields and 63 zeros make 87, which leaves 41 for the name field.
    WriteOldTextureRecord(out, textures + 128);
    const std::vector<std::uint8_t> pixels = StonePixels();
    out.bytes(pixels.data(), pixels.size());
    const auto strings = static_cast<std::int32_t>(out.size());
    WriteOldStrings(out);
    const auto animations = static_cast<std::int32_t>(out.size());
    WriteOldAnimation(out);
    PatchOldHeader(out, textures, 1, strings, 3);
    // Same field as byte 104 in OldModelRecord. With the record at 512 this is byte 616 of the
    // image.
    out.patchI32(recordAt + 104, animations);
    return out.take();
}

// ============================================================================
// Chunk lists
// ============================================================================

void PatchI32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t value) {
    // Low byte first on any host: 258 becomes 2, 1, 0, 0. The shift is done on the unsigned value,
    // so negative numbers keep their bit pattern. The vector is not enlarged: offset + 3 must
    // already be inside it.
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}

void PatchF32(std::vector<std::uint8_t>& bytes, std::size_t offset, float value) {
    // Copies the bits rather than converting the number, so infinities and NaN can be written too.
    PatchI32(bytes, offset, std::bit_cast<std::int32_t>(value));
}

std::int32_t PeekI32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    platform::BinaryReader in(bytes.data(), bytes.size());
    in.seek(offset);
    return in.i32();
}

// Needs at least a full file header, since that range is copied before anything is checked. The
// skipped head bytes are not kept, so EncodeImage cannot give back any values they held.
TTestImage DecodeImage(const std::vector<std::uint8_t>& image) {
    TTestImage out;
    out.Header.assign(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(kModelFileHeaderSize));
    platform::BinaryReader in(image.data(), image.size());
    in.seek(kModelFileHeaderSize);
    while (in.ok() && !in.atEnd()) {
        TTestChunk c;
        c.Flag = in.i16();
        in.skip(2);
        c.Type = in.i32();
        const std::int32_t size = in.i32();
        c.Index = in.i32();
        in.skip(16);
        // The stated size decides where the next head is read, so one wrong size would misplace
        // every chunk after it.
        std::span<const std::uint8_t> payload = in.view(static_cast<std::size_t>(size));
        c.Payload.assign(payload.begin(), payload.end());
        out.Chunks.push_back(std::move(c));
    }
    return out;
}

std::vector<std::uint8_t> EncodeImage(const TTestImage& image) {
    platform::BinaryWriter out;
    out.bytes(image.Header.data(), image.Header.size());
    for (const TTestChunk& c : image.Chunks) {
        const auto size = static_cast<std::int32_t>(c.Payload.size());
        // Only the head changes with OverrideSize; the real payload is still written whole. With
        // 10 payload bytes and a StatedSize of 1000, the head claims 990 bytes that do not belong
        // to the chunk.
        WriteChunkHeader(out, c.Type, c.OverrideSize ? c.StatedSize : size, c.Flag, c.Index);
        out.bytes(c.Payload.data(), c.Payload.size());
    }
    return out.take();
}

int FindChunk(const TTestImage& image, std::int32_t type, int n) {
    // n is counted down only on chunks of the right type, because && stops at a mismatch. For
    // types A, B, A and n = 1, the first A brings n to 0 and the second returns index 2.
    for (std::size_t i = 0; i < image.Chunks.size(); ++i)
        if (image.Chunks[i].Type == type && n-- == 0) return static_cast<int>(i);
    return -1;
}

// ============================================================================
// 3DS images
// ============================================================================

void T3dsWriter::Begin(std::uint16_t id) {
    // The start is saved before the id is written, because the length counts the head as well. The
    // length stays 0 until End.
    open_.push_back(out_.size());
    out_.u16(id);
    out_.i32(0);
}

// Closes the chunk opened last, so inner chunks must be closed before outer ones, and each call
// needs an open Begin. The length includes the 6-byte head: a chunk holding one 32-bit value
// states 10.
void T3dsWriter::End() {
    const std::size_t start = open_.back();
    open_.pop_back();
    out_.patchI32(start + 2, static_cast<std::int32_t>(out_.size() - start));
}

// Writes the value alone, without a head. The caller puts Begin and End around it, as both version
// chunks in Build3dsImage show, because their ids differ.
void T3dsWriter::Version(std::uint32_t version) {
    out_.u32(version);
}

// A statedCount of 0 or more replaces the true count while all vertices are still written, which
// gives a list that contradicts its own count. The count field has 16 bits, so 65536 vertices
// would be stated as 0.
void T3dsWriter::VertexList(const std::vector<TVector3>& vertices, int statedCount) {
    Begin(0x4110);
    out_.u16(static_cast<std::uint16_t>(statedCount >= 0 ? statedCount : static_cast<int>(vertices.size())));
    for (const TVector3& v : vertices) WriteVector(out_, v);
    End();
}

void T3dsWriter::TextureCoords(const std::vector<std::pair<float, float>>& uvs) {
    Begin(0x4140);
    out_.u16(static_cast<std::uint16_t>(uvs.size()));
    for (auto [u, v] : uvs) {
        out_.f32(u);
        out_.f32(v);
    }
    End();
}

void T3dsWriter::FaceList(const std::vector<std::array<std::uint16_t, 3>>& faces) {
    Begin(0x4120);
    out_.u16(static_cast<std::uint16_t>(faces.size()));
    for (const auto& f : faces) {
        for (std::uint16_t index : f) out_.u16(index);
        // A fourth 16-bit value follows the three indexes, so a face takes 8 bytes.
        out_.u16(7);
    }
    End();
}

// Leaves the chunk open after the zero-terminated name, so that the mesh chunk can be nested
// inside it.
void T3dsWriter::BeginObject(const std::string& name) {
    Begin(0x4000);
    out_.bytes(name.data(), name.size());
    out_.u8(0);
}

std::vector<std::uint8_t> Build3dsImage(const std::vector<T3dsObject>& objects) {
    T3dsWriter w;
    w.Begin(0x4D4D);
    w.Begin(0x0002);
    w.Version(3);
    w.End();
    w.Begin(0x3D3D);
    w.Begin(0x3D3E);
    w.Version(3);
    w.End();
    for (const T3dsObject& o : objects) {
        w.BeginObject(o.Name);
        w.Begin(0x4100);
        w.VertexList(o.Vertices);
        if (!o.Uvs.empty()) w.TextureCoords(o.Uvs);
        w.FaceList(o.Faces);
        // The first End closes the mesh, the second the object begun by BeginObject.
        w.End();
        w.End();
    }
    // Closes the mesh data and then the main chunk. Both must be closed before Take, or their
    // lengths would remain 0. An empty object list still gives a complete file with the two
    // version chunks.
    w.End();
    w.End();
    return w.Take();
}

}  // namespace vn3d::testing
