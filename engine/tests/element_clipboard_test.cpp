/*
 * Checks the binary block that carries copied elements, without any system clipboard. A block is a
 * 12-byte head followed by records, each with a 9-byte head and a payload, closed by an end
 * record. Building and pasting are tested against each other, and also against blocks patched, cut
 * or written by hand. Two outcomes for bad input are kept apart: damage to the structure or a
 * float that is not finite refuses the whole paste and leaves the model unchanged, while an
 * unknown texture index, a face naming a missing vertex or an unknown record kind costs only that
 * item.
 */
#include "engine/element_clipboard.h"

#include <gtest/gtest.h>

#include <bit>

#include "engine/model_editing.h"
#include "engine/modifiers.h"
#include "engine/tests/cgm_fixtures.h"
#include "engine/tests/model_test_support.h"
#include "engine/textures.h"

namespace vn3d {
namespace {

using platform::BinaryReader;
using platform::BinaryWriter;
using testing::AddMesh;
using testing::ExpectNear;
using testing::ModelTest;

// One record head as read from a block. The offset of its payload lets tests patch single fields
// in place.
struct RecordView {
    std::int32_t headSize;
    std::uint8_t kind;
    std::int32_t size;
    std::size_t payloadOffset;
};

// Walks a block's records up to and including the end record.
std::vector<RecordView> Records(const std::vector<std::uint8_t>& block) {
    std::vector<RecordView> out;
    BinaryReader in(block);
    // Records start right behind the block head, whose own fields the layout test reads
    // separately.
    in.seek(kClipboardHeadSize);
    while (in.remaining() >= kClipboardRecordHeadSize) {
        RecordView r;
        r.headSize = in.i32();
        r.kind = in.u8();
        r.size = in.i32();
        r.payloadOffset = in.pos();
        out.push_back(r);
        // The end record is stored before the loop stops, so it counts as the last entry. A
        // payload running past the block also stops the walk.
        if (r.kind == crEnd || !in.skip(static_cast<std::size_t>(r.size))) break;
    }
    return out;
}

class Clipboard : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // The order fixes the stored indices: Grass is 0 and Stone is 1.
        grass = table.AddTexture(2, 2, u"Grass");
        stone = table.AddTexture(2, 2, u"Stone");
    }

    // A textured, named, turned element with two faces, and an untextured
    // one with vertices but no faces.
    void MakeSource() {
        // The six corners hold two repeated points, so the element ends up with four vertices and
        // two faces.
        arm = AddMesh(model.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}}, {1, 2, 3});
        arm->Texture = stone;
        arm->TextureOffset = {0.5f, 0.25f, 0};
        arm->TextureScale = {2, 2, 1};
        arm->Flags = kElementAlphaTest | kElementCullBack;
        arm->AlphaFunc = 516;
        arm->AlphaRef = 0.5f;
        arm->BlendSrc = 770;
        arm->BlendDst = 771;
        arm->Rotation = {10, 20, 30};
        arm->Changes[2] = 0.75f;
        SetElementName(arm, u"Arm");
        dot = NewElement(model.get(), {});
        // A single point makes a vertex but no triangle, which gives the case of an element
        // without a face record.
        SetElementVertices(dot, testing::Triangles({{5, 5, 5}}));
        dot->Kind = ekDummy;
        SetElementName(dot, u"Dot");
        // The link and the modifier are here so that the paste test can show that neither is
        // carried over.
        ASSERT_TRUE(LinkElement(arm, dot));
        arm->Modifiers->Add(arm, kModifierUVW);
    }

    testing::TTestTextureTable table;
    TBaseTextureClass* grass = nullptr;
    TBaseTextureClass* stone = nullptr;
    TElementRecord* arm = nullptr;
    TElementRecord* dot = nullptr;
};

TEST_F(Clipboard, BlockLayout) {
    MakeSource();
    // This third element, at position 2, is not selected and must not appear in the block.
    NewElement(model.get(), {});
    // Listed out of order and with an index past the list: the block holds
    // the selected elements in list order.
    const int selected[] = {1, 0, 7};
    const std::vector<std::uint8_t> block = BuildElementClipboardBlock(model.get(), selected);
    BinaryReader head(block);
    EXPECT_EQ(head.i32(), 12);
    EXPECT_EQ(head.i32(), 1);
    // The third head field counts the elements, here 2. Position 7 matches nothing and is not
    // counted.
    EXPECT_EQ(head.i32(), 2);

    const std::vector<RecordView> records = Records(block);
    std::vector<int> kinds;
    for (const RecordView& r : records) {
        kinds.push_back(r.kind);
        EXPECT_EQ(r.headSize, 9);
    }
    // The element without faces has no face record.
    EXPECT_EQ(kinds, (std::vector<int>{crVertices, crFaces, crElement, crName, crVertices, crElement, crName, crEnd}));
    // Vertices take 48 bytes, faces 16 and the element image 512. The name "Arm" takes 8: three
    // letters and a terminator at two bytes each.
    EXPECT_EQ(records[0].size, 4 * 48);
    EXPECT_EQ(records[1].size, 2 * 16);
    EXPECT_EQ(records[2].size, 512);
    EXPECT_EQ(records[3].size, 8);
    EXPECT_EQ(records[4].size, 48);
    EXPECT_EQ(records[7].size, 0);
    // Here that is 12 for the head, 8 * 9 for the record heads and 1312 for the payloads, 1396
    // bytes in all. Nothing may lie between the records or behind the end.
    std::size_t expected = 12;
    for (const RecordView& r : records) expected += 9 + static_cast<std::size_t>(r.size);
    EXPECT_EQ(block.size(), expected);

    // The element record carries the texture as its index in the current
    // table (-1 for none) and is otherwise the element's stored image.
    BinaryReader armImage(block);
    armImage.seek(records[2].payloadOffset);
    EXPECT_EQ(armImage.i32(), 1);
    BinaryReader dotImage(block);
    dotImage.seek(records[5].payloadOffset);
    EXPECT_EQ(dotImage.i32(), -1);
    BinaryWriter stored;
    WriteElementImage(stored, *arm, 1);
    EXPECT_TRUE(std::equal(stored.data().begin(), stored.data().end(), block.begin() + records[2].payloadOffset));
    // The name, UTF-16 with its terminator.
    BinaryReader name(block);
    name.seek(records[3].payloadOffset);
    for (char16_t c : std::u16string(u"Arm")) EXPECT_EQ(name.u16(), c);
    EXPECT_EQ(name.u16(), 0);
}

TEST_F(Clipboard, NothingSelectedGivesAnEmptyBlock) {
    MakeSource();
    const std::vector<std::uint8_t> block = BuildElementClipboardBlock(model.get(), {});
    // Only the block head and the end record remain. Pasting that succeeds and adds nothing, so
    // true does not mean that elements were added.
    EXPECT_EQ(block.size(), 12u + 9u);
    TModelPtr target{NewModel()};
    EXPECT_TRUE(PasteElementClipboardBlock(target.get(), block));
    EXPECT_EQ(target->Elements->Count(), 0);
}

TEST_F(Clipboard, PasteMakesNewElementsFromTheBlock) {
    MakeSource();
    const int selected[] = {0, 1};
    const std::vector<std::uint8_t> block = BuildElementClipboardBlock(model.get(), selected);

    // Into a model that already has an element named Arm01 and ids in use.
    TModelPtr target{NewModel()};
    SetElementName(NewElement(target.get(), {}), u"Arm01");
    ASSERT_TRUE(PasteElementClipboardBlock(target.get(), block));
    ASSERT_EQ(target->Elements->Count(), 3);
    TElementRecord* a = target->Elements->Get(1);
    TElementRecord* d = target->Elements->Get(2);

    // The target's own element holds id 1, so the pasted ones continue with 2 and 3 instead of
    // bringing their ids along.
    EXPECT_EQ(a->ElementId, 2);
    EXPECT_EQ(d->ElementId, 3);
    // A pasted name gets the first free number behind it: Arm01 is taken here, so Arm becomes
    // Arm02, while Dot becomes Dot01.
    EXPECT_EQ(GetElementName(a), u"Arm02");
    EXPECT_EQ(GetElementName(d), u"Dot01");
    EXPECT_EQ(a->Texture, stone);
    EXPECT_EQ(d->Texture, nullptr);
    ExpectNear(a->TextureOffset, arm->TextureOffset);
    ExpectNear(a->TextureScale, arm->TextureScale);
    EXPECT_EQ(a->Flags, arm->Flags);
    EXPECT_EQ(a->AlphaFunc, 516);
    EXPECT_FLOAT_EQ(a->AlphaRef, 0.5f);
    EXPECT_EQ(a->BlendSrc, 770);
    EXPECT_EQ(a->BlendDst, 771);
    ExpectNear(a->Position, {1, 2, 3});
    ExpectNear(a->Rotation, {10, 20, 30});
    EXPECT_FLOAT_EQ(a->Changes[2], 0.75f);
    EXPECT_EQ(d->Kind, ekDummy);
    EXPECT_EQ(a->Visible, 1);
    // No links and no modifiers come along.
    EXPECT_EQ(a->FirstChildId, 0);
    EXPECT_EQ(d->HasParent, 0);
    EXPECT_EQ(d->ParentId, 0);
    EXPECT_EQ(a->Modifiers->Count(), 0);
    // Geometry: both buffers from the copied front buffer, the faces.
    ASSERT_EQ(a->VertexCount(), 4);
    EXPECT_EQ(a->VertexCapacity, 4);
    EXPECT_EQ(a->Buffers[0].size(), a->Buffers[1].size());
    ExpectNear(a->Buffers[1][3].Position, arm->Front()[3].Position);
    ASSERT_EQ(a->FaceCount(), 2);
    EXPECT_EQ(a->Faces[1].Index[0], arm->Faces[1].Index[0]);
    EXPECT_EQ(d->VertexCount(), 1);
    EXPECT_EQ(d->FaceCount(), 0);

    // Copying the pasted elements gives the same records apart from ids,
    // names and links.
    const int pasted[] = {1, 2};
    const std::vector<std::uint8_t> again = BuildElementClipboardBlock(target.get(), pasted);
    // Only the number of records is compared, because the ids and names inside them differ.
    EXPECT_EQ(Records(again).size(), Records(block).size());
}

TEST_F(Clipboard, PastedElementsAreDrawnWhereTheCopiedOnesWere) {
    // A turned body, a turned head hanging from it and a hat from the head.
    TElementRecord* body = AddMesh(model.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {1, 2, 3});
    body->Rotation = {10, 20, 30};
    TElementRecord* head = AddMesh(model.get(), {{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0.25f}}, {0.5f, 1, 0});
    ASSERT_TRUE(LinkElement(body, head));
    head->Position = {0.5f, 1, 0};
    head->Rotation = {0, 0, -40};
    TElementRecord* hat = AddMesh(model.get(), {{0, 0, 0}, {0.25f, 0, 0}, {0, 0, 0.25f}}, {0, 0.5f, 0});
    ASSERT_TRUE(LinkElement(head, hat));
    hat->Position = {0, 0.5f, 0};
    hat->Rotation = {15, 0, 0};
    struct Case {
        const char* what;
        std::vector<int> selected;
    };
    const Case cases[] = {{"the head", {1}},
                          {"the hat", {2}},
                          {"the head and the hat that hangs from it", {1, 2}},
                          {"all three", {0, 1, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = model->Elements->Count();
        // Pasting into the same model lets one drawing pass give both the originals and the
        // copies. A copy has no parent, so the places and turns of the copied element's ancestors
        // must be contained in its own.
        ASSERT_TRUE(PasteElementClipboardBlock(model.get(), BuildElementClipboardBlock(model.get(), c.selected)));
        ASSERT_EQ(model->Elements->Count(), before + static_cast<int>(c.selected.size()));
        const auto drawn = testing::DrawnVertices(model.get());
        for (std::size_t i = 0; i < c.selected.size(); ++i) {
            const TElementRecord* copied = model->Elements->Get(c.selected[i]);
            // Pasted elements go to the end of the list in list order. The selections above are
            // ascending, so the i-th copy belongs to the i-th selected entry.
            const TElementRecord* pasted = model->Elements->Get(before + static_cast<int>(i));
            EXPECT_EQ(pasted->HasParent, 0);
            const auto& want = drawn.at(copied->ElementId);
            const auto& got = drawn.at(pasted->ElementId);
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t v = 0; v < want.size(); ++v) ExpectNear(got[v].Position, want[v].Position);
        }
        while (model->Elements->Count() > before) DeleteElement(model.get(), model->Elements->Count() - 1);
    }
}

TEST_F(Clipboard, StoredTexturesOutsideTheTableAreDropped) {
    MakeSource();
    const int selected[] = {0};
    std::vector<std::uint8_t> block = BuildElementClipboardBlock(model.get(), selected);
    // Record 2 is the element record, behind the vertices and the faces, and its payload begins
    // with the texture index.
    const std::size_t slot = Records(block)[2].payloadOffset;
    // The table holds two textures, so 2 is the first index past it. Index 0 is the valid one that
    // shows the patched slot is really read.
    for (std::int32_t index : {-1, 2, 1000, -7, 0}) {
        BinaryWriter patched;
        patched.bytes(block);
        patched.patchI32(slot, index);
        TModelPtr target{NewModel()};
        ASSERT_TRUE(PasteElementClipboardBlock(target.get(), patched.data()));
        EXPECT_EQ(target->Elements->Get(0)->Texture, index == 0 ? grass : nullptr) << index;
    }
}

TEST_F(Clipboard, ANameBeforeAnyElementIsIgnored) {
    // Written by hand, since building from a model puts a name only behind its element. The name
    // payload is 4 bytes: one letter and the terminator.
    BinaryWriter out;
    out.i32(12);
    out.i32(1);
    out.i32(0);
    out.i32(9);
    out.u8(crName);
    out.i32(4);
    out.u16(u'X');
    out.u16(0);
    out.i32(9);
    out.u8(crEnd);
    out.i32(0);
    EXPECT_TRUE(PasteElementClipboardBlock(model.get(), out.data()));
    EXPECT_EQ(model->Elements->Count(), 0);
    // The name must not be left behind in the model's strings either.
    EXPECT_TRUE(model->Strings.empty());
}

class MalformedBlocks : public Clipboard {};

TEST_F(MalformedBlocks, AreRefusedAndTheModelStaysAsItWas) {
    MakeSource();
    const int selected[] = {0, 1};
    const std::vector<std::uint8_t> good = BuildElementClipboardBlock(model.get(), selected);
    const std::vector<RecordView> records = Records(good);
    // Overwrites four bytes in a copy of the good block, so every case differs from it in one
    // field only.
    auto patched = [&](std::size_t offset, std::int32_t value) {
        BinaryWriter out;
        out.bytes(good);
        out.patchI32(offset, value);
        return out.take();
    };
    auto cut = [&](std::size_t size) { return std::vector<std::uint8_t>(good.begin(), good.begin() + size); };
    // The size field of record i sits 5 bytes into its head.
    auto sizeField = [&](std::size_t i) { return records[i].payloadOffset - 4; };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> block;
    };
    // The sizes miss by as little as possible: 191 is one short of four vertices, 17 one more than
    // a face and 511 one short of an element image. 0x7FFFFFF0 lies close to the largest 32-bit
    // value, so adding it to an offset in that width would overflow.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"head cut", cut(11)},
        {"version 2", patched(4, 2)},
        {"version 0", patched(4, 0)},
        {"no end record", cut(good.size() - 9)},
        {"cut inside a payload", cut(records[0].payloadOffset + 100)},
        {"cut inside a record head", cut(records[1].payloadOffset - 2)},
        {"payload past the end", patched(sizeField(0), 0x7FFFFFF0)},
        {"negative payload size", patched(sizeField(1), -16)},
        {"vertices not whole records", patched(sizeField(0), 4 * 48 - 1)},
        {"faces not whole records", patched(sizeField(1), 17)},
        {"element record too short", patched(sizeField(2), 511)},
    };
    TModelPtr target{NewModel()};
    SetElementName(NewElement(target.get(), {}), u"Keep");
    for (const Case& c : cases) {
        EXPECT_FALSE(PasteElementClipboardBlock(target.get(), c.block)) << c.name;
        EXPECT_EQ(target->Elements->Count(), 1) << c.name;
        // A refused paste must not use up an element id or leave a string behind, even when the
        // fault comes after records that read well.
        EXPECT_EQ(target->LastElementId, 1) << c.name;
        EXPECT_EQ(target->Strings.size(), 1u) << c.name;
    }
    EXPECT_FALSE(PasteElementClipboardBlock(nullptr, good));
    // The unchanged block still pastes into the same model, which shows that the refusals came
    // from the changes and did no lasting harm.
    EXPECT_TRUE(PasteElementClipboardBlock(target.get(), good));
    EXPECT_EQ(target->Elements->Count(), 3);
}

// A float that is no finite number anywhere in the block refuses the whole
// paste, also when it is in the last element.
TEST_F(MalformedBlocks, FloatsThatAreNoFiniteNumberAreRefused) {
    MakeSource();
    const int selected[] = {0, 1};
    const std::vector<std::uint8_t> good = BuildElementClipboardBlock(model.get(), selected);
    const std::vector<RecordView> records = Records(good);
    // The payload of the n-th record of a kind.
    auto payload = [&](std::uint8_t kind, int n) {
        for (const RecordView& r : records)
            if (r.kind == kind && n-- == 0) return r.payloadOffset;
        // ADD_FAILURE is used because the fatal checks return without a value, which a function
        // returning an offset cannot do.
        ADD_FAILURE() << "no record of kind " << int{kind};
        return std::size_t{0};
    };
    struct Case {
        const char* what;
        std::uint8_t kind;
        int n;
        std::size_t offset;
    };
    // Offsets count from the start of the payload. In a vertex payload each full 48 skips one
    // vertex, so 3 * 48 + 36 is byte 36 of the fourth, the last one Arm has.
    const Case cases[] = {
        {"texture offset", crElement, 0, 4},
        {"texture scale", crElement, 0, 16 + 4},
        {"alpha reference", crElement, 0, 36},
        {"position", crElement, 1, 48 + 8},
        {"turn", crElement, 1, 68},
        {"change per frame", crElement, 0, 106 + 8},
        {"vertex position", crVertices, 1, 0},
        {"vertex normal", crVertices, 0, 48 + 16},
        {"vertex texture coordinate", crVertices, 0, 24 + 8},
        {"vertex base position", crVertices, 0, 3 * 48 + 36},
    };
    TModelPtr target{NewModel()};
    SetElementName(NewElement(target.get(), {}), u"Keep");
    for (const Case& c : cases)
        for (float value : testing::kNotFinite) {
            BinaryWriter out;
            out.bytes(good);
            // The float's bits are written through an integer, so the exact pattern lands in the
            // block and no size field changes.
            out.patchI32(payload(c.kind, c.n) + c.offset, std::bit_cast<std::int32_t>(value));
            EXPECT_FALSE(PasteElementClipboardBlock(target.get(), out.data())) << c.what << " " << value;
            // Some cases spoil Dot, which follows an intact Arm, so Arm must not be left in the
            // model either.
            EXPECT_EQ(target->Elements->Count(), 1) << c.what;
            EXPECT_EQ(target->LastElementId, 1) << c.what;
        }
}

TEST_F(MalformedBlocks, FacesNamingVerticesThatWereNotPastedAreDropped) {
    MakeSource();
    const int selected[] = {0};
    std::vector<std::uint8_t> block = BuildElementClipboardBlock(model.get(), selected);
    const std::vector<RecordView> records = Records(block);
    ASSERT_EQ(records[1].kind, crFaces);
    BinaryWriter out;
    out.bytes(block);
    // Face 0 names vertex 4 of 4; face 1 keeps its indices, one set to -1.
    out.patchI32(records[1].payloadOffset + 4, 4);
    // A face is 16 bytes, so this is the third index of face 1. An index of -1 is accepted, unlike
    // 4, which is one past the last vertex.
    out.patchI32(records[1].payloadOffset + 16 + 8, -1);
    TModelPtr target{NewModel()};
    ASSERT_TRUE(PasteElementClipboardBlock(target.get(), out.data()));
    TElementRecord* e = target->Elements->Get(0);
    ASSERT_EQ(e->FaceCount(), 1);
    // The surviving face moves up to position 0, and its -1 shows that it is the former face 1.
    EXPECT_EQ(e->Faces[0].Index[2], -1);
}

TEST_F(MalformedBlocks, UnknownRecordKindsAreSkipped) {
    BinaryWriter out;
    out.i32(12);
    out.i32(1);
    out.i32(1);
    out.i32(9);
    // Kind 2 has no meaning to the reader, which must use the size of 3 to step over it. Otherwise
    // the element record behind it would be read from the wrong place.
    out.u8(2);
    out.i32(3);
    out.zeros(3);
    out.i32(9);
    out.u8(crElement);
    out.i32(512);
    TElementRecord e;
    e.Position = {4, 5, 6};
    // No vertex, face or name record accompanies this element, so the paste must also accept an
    // element record alone. The -1 stands for no texture.
    WriteElementImage(out, e, -1);
    out.i32(9);
    out.u8(crEnd);
    out.i32(0);
    ASSERT_TRUE(PasteElementClipboardBlock(model.get(), out.data()));
    ASSERT_EQ(model->Elements->Count(), 1);
    ExpectNear(model->Elements->Get(0)->Position, {4, 5, 6});
}

TEST(ClipboardFormat, IsRegisteredAtStartUp) {
    // There is no fixture here, so the test registers the format itself and does not depend on an
    // earlier test having done so.
    RegisterElementClipboardFormat();
    EXPECT_EQ(ElementClipboardFormat, "st_DXFProcCBF");
}

}  // namespace
}  // namespace vn3d
