/*
 * Checks the byte images that model records are written to, the repair of links between elements,
 * and the bounds, places and lookups computed from a model. The image tests fill a record, write
 * it and compare values at fixed byte offsets; the round trips also read the bytes back and write
 * them a second time. Array counts come back beside the record, and the test uses them to fill or
 * size the arrays before going on. The link tests set only ids, let FixElementLinks build the
 * pointers and then inspect those. The remaining tests use small inputs whose results can be
 * worked out by hand.
 */
#include "engine/model_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "engine/model_editing.h"
#include "engine/model_range.h"
#include "engine/tests/model_test_support.h"

namespace vn3d {
namespace {

using platform::BinaryReader;
using platform::BinaryWriter;
using testing::AddMesh;
using testing::ModelTest;

// Builds a new reader for each call, so no read position carries over and the offsets can be
// checked in any order.
std::int32_t I32At(const std::vector<std::uint8_t>& b, std::size_t off) {
    BinaryReader r(b);
    r.seek(off);
    return r.i32();
}

float F32At(const std::vector<std::uint8_t>& b, std::size_t off) {
    BinaryReader r(b);
    r.seek(off);
    return r.f32();
}

// An element with a distinct value in every stored field.
void FillElement(TElementRecord& e) {
    e.TextureOffset = {0.5f, 0.25f, 0.125f};
    e.TextureScale = {2, 3, 4};
    // Two bits, so the image must hold their sum, 40, at offset 28.
    e.Flags = 8 | 32;
    e.AlphaFunc = 516;
    e.AlphaRef = 0.75f;
    e.BlendSrc = 770;
    e.BlendDst = 771;
    e.Position = {1, 2, 3};
    e.NameId = 11;
    e.ElementId = 12;
    e.Rotation = {10, 20, 30};
    e.Kind = ekBone;
    e.FirstChildId = 13;
    e.NextSiblingId = 14;
    e.HasParent = 1;
    // Gives 0.5, 1.0 and so on up to 3.0. The first and last of these are looked for at offsets
    // 106 and 126, five floats apart.
    for (int i = 0; i < 6; ++i) e.Changes[i] = 0.5f * (i + 1);
    e.Visible = 1;
    e.Hovered = 1;
    e.Selected = 1;
    e.SecondNameId = 15;
    e.Reserved137[0] = 16;
    e.Reserved137[1] = 17;
    e.TriangleVertexCount = 18;
    // Two vertices against a capacity of 25, and below one face against a capacity of 26: a writer
    // that mixed up count and capacity would show at once.
    e.Buffers[0] = {testing::V(1, 2, 3), testing::V(4, 5, 6)};
    // Both buffers hold the same vertices, so what Front() returns does not depend on
    // BufferSelect, which is set to 1 further down.
    e.Buffers[1] = e.Buffers[0];
    e.VertexCapacity = 25;
    e.Faces = {TFaceRecord{{0, 1, -1}, -1}};
    e.FaceCapacity = 26;
    e.ParentId = 19;
    e.ListIndex = 20;
    e.Locked = 1;
    e.BufferSelect = 1;
    // References that must never reach the image.
    e.Texture = reinterpret_cast<TBaseTextureClass*>(0x1234);
    e.AfterDraw = [](void*, TElementRecord*) {};
    e.AfterDrawData = &e;
}

TEST(RecordImages, ElementImageHasTheFieldsAtTheirOffsetsAndZeroReferences) {
    TElementRecord e;
    FillElement(e);
    BinaryWriter out;
    WriteElementImage(out, e);
    const std::vector<std::uint8_t>& b = out.data();
    // Fatal on purpose: the reads below use fixed offsets and mean nothing if the image has
    // another size.
    ASSERT_EQ(b.size(), kElementImageSize);

    struct Field {
        std::size_t offset;
        std::int32_t value;
    };
    // The list takes its type from the entry that names Field, so one entry has to keep the name.
    // Offset 0 must be zero although FillElement set Texture. Offsets 161 and 173 hold the sizes
    // of the vertex and face arrays, 2 and 1, with the capacities 25 and 26 four bytes after each.
    for (auto [offset, value] : {Field{0, 0}, {28, 40}, {32, 516}, {40, 770}, {44, 771}, {60, 11}, {64, 12}, {81, 0},
                                 {85, 13}, {89, 0}, {93, 14}, {98, 0}, {102, 0}, {133, 15}, {137, 16}, {141, 17},
                                 {145, 18}, {149, 0}, {153, 0}, {157, 0}, {161, 2}, {165, 25}, {169, 0}, {173, 1},
                                 {177, 26}, {181, 0}, {185, 19}, {189, 20}, {194, 0}, {198, 0}, {203, 0}})
        EXPECT_EQ(I32At(b, offset), value) << "offset " << offset;
    // Vectors are probed at their ends. Offset 4 is the first component of TextureOffset and 24
    // the last of TextureScale, so the six floats between them must be packed without gaps.
    EXPECT_FLOAT_EQ(F32At(b, 4), 0.5f);
    EXPECT_FLOAT_EQ(F32At(b, 24), 4);
    EXPECT_FLOAT_EQ(F32At(b, 36), 0.75f);
    EXPECT_FLOAT_EQ(F32At(b, 56), 3);
    EXPECT_FLOAT_EQ(F32At(b, 76), 30);
    EXPECT_FLOAT_EQ(F32At(b, 106), 0.5f);
    EXPECT_FLOAT_EQ(F32At(b, 126), 3);
    // Kind takes a single byte at 80, which is why the next integer is read at 81. The image has
    // no padding, so the fields behind it sit at odd offsets.
    EXPECT_EQ(b[80], ekBone);
    EXPECT_EQ(b[97], 1);
    EXPECT_EQ(b[130], 1);
    EXPECT_EQ(b[131], 1);
    EXPECT_EQ(b[132], 1);
    EXPECT_EQ(b[193], 1);
    EXPECT_EQ(b[202], 1);
    // The tail after the last field must be zero. ASSERT stops at the first bad byte instead of
    // reporting up to 305 of them.
    for (std::size_t i = 207; i < 512; ++i) ASSERT_EQ(b[i], 0) << i;

    // A clipboard image carries the texture index at offset 0.
    BinaryWriter clip;
    WriteElementImage(clip, e, 7);
    EXPECT_EQ(I32At(clip.data(), 0), 7);
}

// Writes header, vertices and faces one after the other, reads them in the same order and writes
// the result again. Comparing the two byte streams covers every stored field, including those that
// have no check of their own.
TEST(RecordImages, ElementImageRoundTripsByteForByte) {
    TElementRecord e;
    FillElement(e);
    BinaryWriter out;
    WriteElementImage(out, e, 5);
    WriteVertexArray(out, e.Front());
    WriteFaceArray(out, e.Faces);

    BinaryReader in(out.data());
    TElementRecord back;
    TElementImageSlots slots;
    // The header carries only the array sizes. They are returned in slots because the vertices and
    // faces follow later in the stream, and the two array readers need them as arguments.
    ASSERT_TRUE(ReadElementImage(in, back, &slots));
    EXPECT_EQ(slots.Texture, 5);
    EXPECT_EQ(slots.VertexCount, 2);
    EXPECT_EQ(slots.FaceCount, 1);
    // References are never taken from an image.
    EXPECT_EQ(back.Texture, nullptr);
    EXPECT_EQ(back.AfterDraw, nullptr);
    ASSERT_TRUE(ReadVertexArray(in, slots.VertexCount, back.Buffers[0]));
    // Only the front buffer was written, so the second one has to be filled from it.
    back.Buffers[1] = back.Buffers[0];
    ASSERT_TRUE(ReadFaceArray(in, slots.FaceCount, back.Faces));
    // Nothing may be left over: the three readers together must consume exactly what the three
    // writers produced.
    EXPECT_TRUE(in.atEnd());

    BinaryWriter again;
    // The index 5 is passed again because the record that was read has no texture to derive it
    // from.
    WriteElementImage(again, back, 5);
    WriteVertexArray(again, back.Front());
    WriteFaceArray(again, back.Faces);
    EXPECT_EQ(again.data(), out.data());
}

TEST(RecordImages, ModelImageRoundTripsWithZeroReferences) {
    TModelPtr m{NewModel()};
    m->BoundsMin = {-1, -2, -3};
    m->BoundsMax = {1, 2, 3};
    for (int i = 0; i < 6; ++i) m->LegacyFloats[i] = 10.0f + i;
    // The image stores sizes, not contents. The resized vectors must appear as 2 at offset 52, 3
    // at offset 80 and 1 at offset 108.
    m->LegacyTriangles.resize(2);
    m->Carried68 = 68;
    m->TextureIdCounter = 72;
    m->Strings.resize(3);
    m->StringCapacity = 10;
    m->LastStringId = 88;
    m->LastElementId = 92;
    m->Animations.resize(1);
    m->LastAnimationId = 100;
    m->CurrentAnimation = -1;
    m->AnimationCapacity = 10;
    m->CurrentFrame = 116;
    m->PropertyStringId = 120;
    m->Busy = 1;
    BinaryWriter out;
    WriteModelImage(out, *m);
    const std::vector<std::uint8_t>& b = out.data();
    ASSERT_EQ(b.size(), kModelImageSize);
    struct Field {
        std::size_t offset;
        std::int32_t value;
    };
    for (auto [offset, value] : {Field{0, 0}, {52, 2}, {56, 0}, {60, 0}, {64, 0}, {68, 68}, {72, 72}, {76, 0}, {80, 3},
                                 {84, 10}, {88, 88}, {92, 92}, {96, 0}, {100, 100}, {104, -1}, {108, 1}, {112, 10},
                                 {116, 116}, {120, 120}})
        EXPECT_EQ(I32At(b, offset), value) << "offset " << offset;
    // Six floats of bounds run from offset 4 to 24 and six LegacyFloats from 28 to 48, so the last
    // of those is 10 + 5 = 15.
    EXPECT_FLOAT_EQ(F32At(b, 4), -1);
    EXPECT_FLOAT_EQ(F32At(b, 24), 3);
    EXPECT_FLOAT_EQ(F32At(b, 28), 10);
    EXPECT_FLOAT_EQ(F32At(b, 48), 15);
    EXPECT_EQ(b[124], 1);

    BinaryReader in(b);
    TModelPtr read{NewModel()};
    TModelImageCounts counts;
    ASSERT_TRUE(ReadModelImage(in, *read, &counts));
    EXPECT_EQ(counts.LegacyTriangleCount, 2);
    EXPECT_EQ(counts.StringCount, 3);
    EXPECT_EQ(counts.AnimationCount, 1);
    // The writer takes its counts from the vectors, so they are given the sizes that were read.
    // Otherwise the second image could not repeat 2, 3 and 1.
    read->LegacyTriangles.resize(static_cast<std::size_t>(counts.LegacyTriangleCount));
    read->Strings.resize(static_cast<std::size_t>(counts.StringCount));
    read->Animations.resize(static_cast<std::size_t>(counts.AnimationCount));
    BinaryWriter again;
    WriteModelImage(again, *read);
    EXPECT_EQ(again.data(), b);
}

TEST(RecordImages, SmallRecordsHaveTheirLayouts) {
    BinaryWriter out;
    TVertexRecord v{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    WriteVertexImage(out, v);
    ASSERT_EQ(out.size(), kVertexImageSize);
    // Twelve packed floats: the third vector starts at 6 * 4 = 24 and the last float lies at 11 *
    // 4 = 44.
    EXPECT_FLOAT_EQ(F32At(out.data(), 24), 7);
    EXPECT_FLOAT_EQ(F32At(out.data(), 44), 12);

    BinaryWriter s;
    WriteStringEntryImage(s, TStringEntry{0, 7, 12, 2, u"Hello"});
    ASSERT_EQ(s.size(), kStringEntryImageSize);
    EXPECT_EQ(I32At(s.data(), 4), 7);
    EXPECT_EQ(I32At(s.data(), 8), 12);
    EXPECT_EQ(I32At(s.data(), 12), 2);
    // The text itself is not part of the entry image; its slot stays zero even though the entry
    // holds "Hello".
    EXPECT_EQ(I32At(s.data(), 16), 0);

    TAnimationRecord a{3, 4, 30, 10, {TAnimationKey{}, TAnimationKey{}}};
    BinaryWriter ab;
    WriteAnimationImage(ab, a);
    ASSERT_EQ(ab.size(), kAnimationImageSize);
    EXPECT_EQ(I32At(ab.data(), 8), 30);
    // The number of keys stands between the two values that are neighbours in the initializer, so
    // 30 is found at 8, the count 2 at 12 and the 10 only at 16.
    EXPECT_EQ(I32At(ab.data(), 12), 2);
    EXPECT_EQ(I32At(ab.data(), 16), 10);
    EXPECT_EQ(I32At(ab.data(), 20), 0);

    TAnimationKey k{5, kKeyElementTransform, 9, {1, 2, 3}, {4, 5, 6}};
    BinaryWriter kb;
    WriteAnimationKeyImage(kb, k);
    ASSERT_EQ(kb.size(), kAnimationKeyImageSize);
    // The key kind is one byte at offset 4. It moves the element id to 5 and the six floats to 9
    // through 29.
    EXPECT_EQ(kb.data()[4], 3);
    EXPECT_EQ(I32At(kb.data(), 5), 9);
    EXPECT_FLOAT_EQ(F32At(kb.data(), 9), 1);
    EXPECT_FLOAT_EQ(F32At(kb.data(), 29), 6);
    BinaryReader kin(kb.data());
    TAnimationKey kr;
    ASSERT_TRUE(ReadAnimationKeyImage(kin, kr));
    EXPECT_EQ(kr.ElementId, 9);
    EXPECT_FLOAT_EQ(kr.Rotation.z, 6);

    BinaryWriter t;
    WriteLegacyTriangleImage(t, TLegacyTriangle{-2, 3, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}});
    EXPECT_EQ(t.size(), kLegacyTriangleImageSize);
}

TEST(RecordImages, ShortImagesAreRefusedAndLeaveTheRecordAlone) {
    TElementRecord e;
    e.ElementId = 42;
    // One byte too few, and all bits set: a reader that copied fields before checking the length
    // would leave -1 in ElementId instead of 42.
    std::vector<std::uint8_t> shortImage(kElementImageSize - 1, 0xFF);
    BinaryReader in(shortImage);
    EXPECT_FALSE(ReadElementImage(in, e, nullptr));
    EXPECT_EQ(e.ElementId, 42);

    TModelPtr m{NewModel()};
    m->LastElementId = 9;
    // LastElementId lies at offset 92, inside these 100 bytes. A reader that filled the model as
    // it went along would already have overwritten the 9.
    std::vector<std::uint8_t> shortModel(100, 0xFF);
    BinaryReader min(shortModel);
    EXPECT_FALSE(ReadModelImage(min, *m, nullptr));
    EXPECT_EQ(m->LastElementId, 9);

    std::vector<TVertexRecord> vertices{testing::V(1, 1, 1)};
    // Room for two vertices while three are asked for. The read must fail as a whole, so the
    // vector keeps its single old entry.
    std::vector<std::uint8_t> bytes(kVertexImageSize * 2);
    BinaryReader vin(bytes);
    EXPECT_FALSE(ReadVertexArray(vin, 3, vertices));
    EXPECT_EQ(vertices.size(), 1u);
    // A negative count must be refused before it is used as a size, where it would become a huge
    // unsigned number.
    BinaryReader negative(bytes);
    EXPECT_FALSE(ReadVertexArray(negative, -1, vertices));
}

TEST(RecordImages, BufferSelectFromAnImageIsTakenModuloTwo) {
    std::vector<std::uint8_t> image(kElementImageSize, 0);
    // Offset 202 is the BufferSelect byte. The value picks one of two buffers, so 7 has to come
    // out as 7 % 2 = 1 and not as an index past them.
    image[202] = 7;
    BinaryReader in(image);
    TElementRecord e;
    ASSERT_TRUE(ReadElementImage(in, e, nullptr));
    EXPECT_EQ(e.BufferSelect.load(), 1);
}

TEST(RecordImages, WideTextStopsAtTheTerminatorAndStaysInside) {
    BinaryWriter out;
    WriteWideText(out, u"Bone");
    // Four characters and the terminator, two bytes each.
    ASSERT_EQ(out.size(), 10u);
    BinaryReader in(out.data());
    std::u16string text;
    ASSERT_TRUE(ReadWideText(in, 10, text));
    EXPECT_EQ(text, u"Bone");
    BinaryReader odd(out.data());
    // Three bytes hold one whole character and half of the next; only the whole one may be
    // returned.
    ASSERT_TRUE(ReadWideText(odd, 3, text));
    EXPECT_EQ(text, u"B");
    BinaryReader past(out.data());
    // Twelve bytes are asked of a stream of ten, so the read fails instead of returning what there
    // is.
    EXPECT_FALSE(ReadWideText(past, 12, text));
}

// ---------------------------------------------------------------------------
// Links
// ---------------------------------------------------------------------------

class Links : public ModelTest {
protected:
    // n elements with ids 1..n and no geometry.
    void MakeElements(int n) {
        for (int i = 0; i < n; ++i) NewElement(model.get(), {});
    }
    // Takes a list index, not an id: E(0) is the element with id 1.
    TElementRecord* E(int index) { return model->Elements->Get(index); }
};

TEST_F(Links, IdsThatNameNoElementAreCleared) {
    MakeElements(2);
    E(0)->FirstChildId = 99;
    E(1)->NextSiblingId = 98;
    // Only ids 1 and 2 exist, so 99 and 98 cannot be resolved. The ids are reset along with the
    // pointers, so a later pass or a saved image does not carry them on.
    FixElementLinks(model.get());
    EXPECT_EQ(E(0)->FirstChildId, 0);
    EXPECT_EQ(E(0)->FirstChild, nullptr);
    EXPECT_EQ(E(1)->NextSiblingId, 0);
}

TEST_F(Links, ChainsGetTheirParents) {
    MakeElements(3);
    E(0)->FirstChildId = E(1)->ElementId;
    E(1)->NextSiblingId = E(2)->ElementId;
    FixElementLinks(model.get());
    EXPECT_EQ(E(0)->FirstChild, E(1));
    EXPECT_EQ(E(1)->NextSibling, E(2));
    EXPECT_EQ(E(1)->Parent, E(0));
    // The third element is reached through its sibling, yet its parent is the owner of the chain,
    // not the element before it.
    EXPECT_EQ(E(2)->Parent, E(0));
    EXPECT_EQ(E(2)->ParentId, E(0)->ElementId);
    EXPECT_EQ(E(0)->Parent, nullptr);
}

TEST_F(Links, CyclesAreCut) {
    struct Link {
        int from;
        bool firstChild;
        int to;
    };
    // cuts is the number of links FixElementLinks has to drop from the case; all others must
    // survive.
    struct Case {
        const char* name;
        std::vector<Link> links;
        int cuts;
    };
    const std::vector<Case> cases = {
        {"self as child", {{0, true, 0}}, 1},
        {"self as sibling", {{1, false, 1}}, 1},
        {"two-element loop", {{0, true, 1}, {1, true, 0}}, 1},
        {"loop through siblings", {{0, true, 1}, {1, false, 2}, {2, true, 0}}, 1},
        {"element in two chains", {{0, true, 2}, {1, true, 2}}, 1},
        {"loop below a root", {{0, true, 1}, {1, true, 2}, {2, true, 3}, {3, false, 1}}, 1},
    };
    for (const Case& c : cases) {
        // A new model for each case makes the ids start at 1 again and leaves no links from the
        // case before.
        model.reset(NewModel());
        MakeElements(4);
        for (const Link& l : c.links) {
            if (l.firstChild) E(l.from)->FirstChildId = E(l.to)->ElementId;
            else E(l.from)->NextSiblingId = E(l.to)->ElementId;
        }
        FixElementLinks(model.get());
        int kept = 0;
        // Counts the surviving links by their pointers. For the two-element loop, 2 links minus 1
        // cut means that exactly one pointer is left: cutting both would fail as well.
        for (int i = 0; i < 4; ++i) kept += (E(i)->FirstChild != nullptr) + (E(i)->NextSibling != nullptr);
        EXPECT_EQ(kept, static_cast<int>(c.links.size()) - c.cuts) << c.name;
        // Every walk ends: each element is reached at most once from the
        // roots, and parent chains end.
        for (int i = 0; i < 4; ++i) {
            // With four elements, no element can have more than the three others below it.
            EXPECT_LE(CollectDescendants(E(i)).size(), 3u) << c.name;
            int depth = 0;
            // A chain of four elements has at most three steps upward. ASSERT leaves the loop on
            // the fourth, so a cycle gives a failure and not a hang.
            for (TElementRecord* p = E(i)->Parent; p; p = p->Parent) ASSERT_LT(++depth, 4) << c.name;
        }
        // No result is compared; the call only has to return on links that were cyclic before the
        // repair.
        ComputeModelBounds(model.get());
    }
}

TEST_F(Links, IndexOfElementIdZeroIsNotFound) {
    MakeElements(2);
    // An id of 0 stands for "no element" in the link fields, so looking it up must fail even when
    // an element really carries it.
    E(1)->ElementId = 0;
    EXPECT_EQ(IndexOfElementId(model.get(), 0), -1);
    EXPECT_EQ(IndexOfElementId(model.get(), E(0)->ElementId), 0);
    EXPECT_EQ(IndexOfElementId(nullptr, 1), -1);
    EXPECT_EQ(FindElementById(model.get(), 77), nullptr);
}

// ---------------------------------------------------------------------------
// Geometry and lookups
// ---------------------------------------------------------------------------

TEST_F(ModelTest, ElementBoundsAlwaysContainTheOrigin) {
    TElementRecord* e = AddMesh(model.get(), {{2, 1, 1}, {3, 2, 1}, {4, 1, 2}});
    TVector3 min, max;
    GetElementBounds(e, min, max);
    testing::ExpectNear(min, {0, 0, 0});
    testing::ExpectNear(max, {4, 2, 2});
    // The centre is the mean of the vertices, not the middle of the box: x is (2 + 3 + 4) / 3 = 3
    // and y is (1 + 2 + 1) / 3, while the box would give 2 and 1.
    testing::ExpectNear(GetElementCentre(e), {3, 4.0f / 3, 4.0f / 3});
}

TEST_F(ModelTest, ModelBoundsAddParentPositions) {
    TElementRecord* root = AddMesh(model.get(), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {10, 0, 0});
    TElementRecord* child = AddMesh(model.get(), {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, {0, 5, 0});
    ASSERT_TRUE(LinkElement(root, child));
    // Linking made the child relative to the root.
    testing::ExpectNear(child->Position, {-10, 5, 0});
    ComputeModelBounds(model.get());
    // The child's lowest vertex lies at y = 4 in the model: the box keeps
    // the origin as its minimum.
    testing::ExpectNear(model->BoundsMin, {0, 0, 0});
    // The root's vertex (1, 0, 0) at x = 10 gives 11. The child's place is (10, 0, 0) + (-10, 5,
    // 0) = (0, 5, 0), which gives the 5 in y.
    testing::ExpectNear(model->BoundsMax, {11, 5, 1});
    testing::ExpectNear(GetElementModelPosition(child), {0, 5, 0});
    testing::ExpectNear(GetElementOrigin(child), {0, 5, 0});
    // This equals the mean of the stored positions, (10 - 10) / 2 and (0 + 5) / 2. The middle of
    // the box would be (5.5, 2.5, 0.5).
    testing::ExpectNear(GetModelCentre(model.get()), {0, 2.5f, 0});
}

TEST_F(ModelTest, PlacesUpTheParentChainAreAddedInDouble) {
    constexpr float kFloatMax = std::numeric_limits<float>::max();
    struct Case {
        const char* name;
        // Positions along x from the root down; the last element is asked.
        std::vector<float> chain;
        float place;
        bool finite;
    };
    // Floats end near 3.4e38. In the second case, adding from the grandchild upward passes through
    // 6e38, which a float cannot hold, although the total is only 3e38. In the last two cases the
    // total itself is out of range.
    for (const Case& c : {Case{"near", {1, 2, 3}, 6, true},
                          {"root -3e38, child +3e38, grandchild +3e38", {-3e38f, 3e38f, 3e38f}, 3e38f, true},
                          {"root +3e38, child -3e38, grandchild -3e38", {3e38f, -3e38f, -3e38f}, -3e38f, true},
                          {"root +3e38, child +3e38", {3e38f, 3e38f}, kFloatMax, false},
                          {"root -3e38, child -3e38", {-3e38f, -3e38f}, -kFloatMax, false}}) {
        SCOPED_TRACE(c.name);
        TModelPtr m{NewModel()};
        TElementRecord* parent = nullptr;
        for (float x : c.chain) {
            TElementRecord* e = AddMesh(m.get(), {});
            if (parent) {
                ASSERT_TRUE(LinkElement(parent, e));
            }
            // Set after linking, because LinkElement rewrites the child's position relative to its
            // parent.
            e->Position = {x, 0, 0};
            parent = e;
        }
        // Beyond the float range the position stops at its edge.
        EXPECT_EQ(GetElementModelPosition(parent).x, c.place);
        EXPECT_EQ(GetElementOrigin(parent).x, c.place);
        // Finite is what tells a clamped place from one that really lies at the edge of the range.
        EXPECT_EQ(GetElementPlace(parent).Finite, c.finite);
    }
}

TEST_F(ModelTest, ModelPropertyIsFoundByName) {
    EXPECT_EQ(GetModelProperty(model.get(), "walk"), "");
    model->PropertyStringId = AddModelString(model.get(), u"FastWalk\tRun01\r\nwalk\tWalk02\r\nIdle\tStand");
    struct Case {
        const char* name;
        const char* value;
    };
    // The search ignores case and does not insist on the start of a line: "walk" matches the end
    // of "FastWalk" first and gives Run01, not the Walk02 of its own line. The value ends at the
    // line break or at the end of the text, and an unknown name gives an empty string.
    for (auto [name, value] : {Case{"walk", "Run01"}, {"WALK", "Run01"}, {"idle", "Stand"}, {"fastwalk", "Run01"},
                               {"jump", ""},
                               // An empty name finds the first TAB.
                               {"", "Run01"}})
        EXPECT_EQ(GetModelProperty(model.get(), name), value) << name;
    EXPECT_EQ(GetModelProperty(nullptr, "walk"), "");
}

TEST_F(ModelTest, NamesAndStringsAreLookedUp) {
    TElementRecord* a = AddMesh(model.get(), {});
    TElementRecord* b = AddMesh(model.get(), {});
    SetElementName(a, u"Arm");
    SetElementName(b, u"Leg");
    EXPECT_EQ(FindElementByName(model.get(), u"LEG"), b);
    EXPECT_EQ(FindElementByName(model.get(), u"Tail"), nullptr);
    EXPECT_EQ(GetElementName(a), u"Arm");
    EXPECT_EQ(GetModelString(model.get(), 999), u"");
    // The characters are still in the entry; a ByteLength of 0 alone makes it read as empty.
    model->Strings[0].ByteLength = 0;
    EXPECT_EQ(GetModelString(model.get(), model->Strings[0].Id), u"");
}

TEST_F(ModelTest, CopyElementGeometryKeepsTheSelectByte) {
    TElementRecord* a = AddMesh(model.get(), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    TElementRecord* b = AddMesh(model.get(), {});
    // Differs from the source's select byte if that was left at 0, so copying it along with the
    // geometry would show.
    b->BufferSelect = 1;
    CopyElementGeometry(a, b);
    EXPECT_EQ(b->VertexCount(), 3);
    EXPECT_EQ(b->FaceCount(), 1);
    EXPECT_EQ(b->BufferSelect.load(), 1);
}

// Uses raw pointers to call FreeModel directly; the other tests leave the release to TModelPtr.
TEST(ModelLifetime, FreeModelAcceptsNil) {
    FreeModel(nullptr);
    TModelRecord* m = NewModel();
    EXPECT_EQ(m->Elements->Owner(), m);
    FreeModel(m);
}

TEST(ModelLifetime, BusyByteIsTakenOnce) {
    TModelPtr m{NewModel()};
    EXPECT_TRUE(m->TryEnterBusy());
    // The refused attempt must not change the state: one LeaveBusy is enough to make the next
    // attempt succeed.
    EXPECT_FALSE(m->TryEnterBusy());
    m->LeaveBusy();
    EXPECT_TRUE(m->TryEnterBusy());
}

}  // namespace
}  // namespace vn3d
