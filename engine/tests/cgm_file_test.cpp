/*
 * Checks that models survive being written to and read from CGM images and files, and that damaged
 * input is refused without leaving textures behind. Most tests build the sample model, encode it
 * to bytes, take the image apart into header and chunks, change something and parse it again.
 * Textures go into the table that CurrentTextureTable names unless a reader is given another, so
 * the fixture installs its own table and restores the old one. The later tests save to a folder
 * made for each test, and the link tests add a second folder on another file system.
 */
#include "engine/cgm_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>

#include "engine/model_editing.h"
#include "engine/modifier_skin.h"
#include "engine/modifier_uvw.h"
#include "engine/tests/cgm_fixtures.h"
#include "platform/testing/file_limits.h"
#include "platform/testing/replace_calls.h"
#include "platform/text.h"

namespace vn3d {
namespace {

using testing::BuildSampleModel;
using testing::DecodeImage;
using testing::EncodeImage;
using testing::FindChunk;
using testing::PatchI32;
using testing::TTestImage;

// A file that cannot be opened reads as an empty vector, not as an error, so callers compare the
// result with bytes they know or assert the save first.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Opening this way truncates, so older and longer content does not survive. The folder must exist
// already. The stream closes on return, which puts the bytes in the file before the next step
// looks at it.
void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each test runs with a table of its own as the current texture table.
class CgmFileTest : public ::testing::Test {
protected:
    // The old table pointer has to be saved before the global is overwritten. Tests may then point
    // the global at tables of their own without putting it back, because TearDown restores it.
    void SetUp() override {
        testing::InitModelFileEngine();
        saved_ = CurrentTextureTable;
        CurrentTextureTable = &table;
        // Process id and test name together keep test processes that run side by side out of each
        // other's folders.
        dir_ = std::filesystem::temp_directory_path() /
               ("cgm_file_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so a run that broke off may have left a folder of the same
        // name. The tests that count files need an empty one.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // Tests often leave the global pointing at a table local to their body, which is gone by
        // now, so the pointer must be replaced here in every case.
        CurrentTextureTable = saved_;
        std::filesystem::remove_all(dir_);
    }
    // An empty name gives the test's folder itself with a trailing separator, which the tests use
    // to list the folder and to try it as a file name.
    std::filesystem::path Path(const std::string& name) const { return dir_ / name; }

    TTextureTable table;

private:
    // The table that was current before the test; only remembered here, not owned.
    TBaseTextureTable* saved_ = nullptr;
    std::filesystem::path dir_;
};

// Field-by-field comparison of two models (texture by name).
void ExpectSameModel(const TModelRecord& a, const TModelRecord& b) {
    // An ASSERT in this helper ends the helper, not the calling test. It is used where unequal
    // counts would make the loops below index past the end of the shorter model.
    ASSERT_EQ(a.Elements->Count(), b.Elements->Count());
    EXPECT_EQ(a.LastElementId, b.LastElementId);
    EXPECT_EQ(a.LastStringId, b.LastStringId);
    EXPECT_EQ(a.LastAnimationId, b.LastAnimationId);
    EXPECT_EQ(a.PropertyStringId, b.PropertyStringId);
    for (int i = 0; i < a.Elements->Count(); ++i) {
        const TElementRecord& x = *a.Elements->Get(i);
        const TElementRecord& y = *b.Elements->Get(i);
        SCOPED_TRACE("element " + std::to_string(i));
        EXPECT_EQ(GetElementName(&x), GetElementName(&y));
        EXPECT_EQ(x.ElementId, y.ElementId);
        EXPECT_EQ(x.Kind, y.Kind);
        EXPECT_EQ(x.Flags, y.Flags);
        EXPECT_EQ(x.AlphaFunc, y.AlphaFunc);
        EXPECT_EQ(x.AlphaRef, y.AlphaRef);
        EXPECT_EQ(x.BlendSrc, y.BlendSrc);
        EXPECT_EQ(x.BlendDst, y.BlendDst);
        EXPECT_EQ(x.HasParent, y.HasParent);
        EXPECT_EQ(x.FirstChildId, y.FirstChildId);
        EXPECT_EQ(x.NextSiblingId, y.NextSiblingId);
        // Parents are different objects in the two models, so they are compared by id, with 0
        // standing for no parent.
        EXPECT_EQ(x.Parent ? x.Parent->ElementId : 0, y.Parent ? y.Parent->ElementId : 0);
        EXPECT_EQ(x.Position.x, y.Position.x);
        EXPECT_EQ(x.Position.y, y.Position.y);
        EXPECT_EQ(x.Position.z, y.Position.z);
        EXPECT_EQ(x.Rotation.z, y.Rotation.z);
        EXPECT_EQ(x.TextureOffset.y, y.TextureOffset.y);
        EXPECT_EQ(x.TextureScale.y, y.TextureScale.y);
        EXPECT_EQ(x.Texture ? x.Texture->Name : u"", y.Texture ? y.Texture->Name : u"");
        ASSERT_EQ(x.VertexCount(), y.VertexCount());
        for (int v = 0; v < x.VertexCount(); ++v) {
            const TVertexRecord& p = x.Front()[static_cast<std::size_t>(v)];
            const TVertexRecord& q = y.Front()[static_cast<std::size_t>(v)];
            // One component stands for each vertex vector: x of the position, y of the base
            // position, z of the texture coordinate and x of the normal. A test that depends on
            // the other components has to compare them itself.
            EXPECT_EQ(p.Position.x, q.Position.x);
            EXPECT_EQ(p.BasePosition.y, q.BasePosition.y);
            EXPECT_EQ(p.TexCoord.z, q.TexCoord.z);
            EXPECT_EQ(p.Normal.x, q.Normal.x);
        }
        ASSERT_EQ(x.FaceCount(), y.FaceCount());
        for (int f = 0; f < x.FaceCount(); ++f)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(x.Faces[static_cast<std::size_t>(f)].Index[k], y.Faces[static_cast<std::size_t>(f)].Index[k]);
        ASSERT_EQ(x.Modifiers->Count(), y.Modifiers->Count());
        // Modifiers are matched by type and order only. Their settings differ from type to type,
        // so the round trip test casts and checks them on its own.
        for (int m = 0; m < x.Modifiers->Count(); ++m) EXPECT_EQ(x.Modifiers->Get(m)->TypeId, y.Modifiers->Get(m)->TypeId);
    }
    ASSERT_EQ(a.Animations.size(), b.Animations.size());
    for (std::size_t i = 0; i < a.Animations.size(); ++i) {
        EXPECT_EQ(a.Animations[i].Id, b.Animations[i].Id);
        // The name is looked up in each model's own string table, so this checks the text the id
        // leads to and not just the number.
        EXPECT_EQ(GetModelString(&a, a.Animations[i].NameId), GetModelString(&b, b.Animations[i].NameId));
        ASSERT_EQ(a.Animations[i].Keys.size(), b.Animations[i].Keys.size());
        for (std::size_t k = 0; k < a.Animations[i].Keys.size(); ++k) {
            EXPECT_EQ(a.Animations[i].Keys[k].Frame, b.Animations[i].Keys[k].Frame);
            EXPECT_EQ(a.Animations[i].Keys[k].ElementId, b.Animations[i].Keys[k].ElementId);
            EXPECT_EQ(a.Animations[i].Keys[k].Translation.y, b.Animations[i].Keys[k].Translation.y);
        }
    }
}

// ============================================================================
// Version 5 round trip
// ============================================================================

TEST_F(CgmFileTest, RoundTripKeepsTheWholeModel) {
    testing::TSampleModel sample = BuildSampleModel();
    // The fixture's table is still current here. The save gives the sample's texture its id, which
    // is compared with the loaded one further down.
    ASSERT_TRUE(SaveModelFile(Path("sample.cgm"), sample.Model.get()));
    const std::vector<std::uint8_t> first = ReadFile(Path("sample.cgm"));

    // A fresh table: the texture comes from the file.
    TTextureTable other;
    CurrentTextureTable = &other;
    // Declared after the table so that it is destroyed first: its elements point at textures that
    // the table holds.
    TModelPtr loaded = LoadModelFile(Path("sample.cgm"));
    ASSERT_TRUE(loaded);
    ExpectSameModel(*sample.Model, *loaded);

    ASSERT_EQ(other.Count(), 1);
    TBaseTextureClass* stone = other.Get(0);
    EXPECT_EQ(stone->Name, u"Stone");
    EXPECT_EQ(stone->Width, 2);
    EXPECT_EQ(stone->Height, 2);
    EXPECT_EQ(stone->Pixels, testing::StonePixels());
    // The sample's texture got this id while being saved and the file carried it over. The next
    // check makes sure that the two are not equal merely because both are 0.
    EXPECT_EQ(stone->TextureId, sample.Stone->TextureId);
    EXPECT_NE(stone->TextureId, 0);
    EXPECT_EQ(stone->PixelsPending, 0);
    EXPECT_EQ(stone->Uploaded, 0);
    EXPECT_EQ(other.Changed, 1);
    EXPECT_EQ(loaded->Elements->Get(0)->Texture, stone);
    EXPECT_EQ(loaded->Elements->Get(1)->Texture, nullptr);

    // Strings and properties.
    EXPECT_EQ(GetModelProperty(loaded.get(), "walk"), "slow");
    EXPECT_EQ(GetElementName(loaded->Elements->Get(3)), u"Knee");
    // Reading leaves room for ten more strings. The sample has seven slots, six used and one
    // emptied, so the capacity comes out as 17.
    EXPECT_EQ(loaded->StringCapacity, static_cast<std::int32_t>(loaded->Strings.size()) + 10);

    // Modifiers, restored once every element existed.
    auto* uvw = dynamic_cast<TUVWModifierObject*>(loaded->Elements->Get(0)->Modifiers->Get(0));
    // The cast gives null for a modifier of another type; stopping here keeps the next lines from
    // using it.
    ASSERT_NE(uvw, nullptr);
    EXPECT_EQ(uvw->Orientation, kUVWOrientXZ);
    EXPECT_EQ(uvw->Params[2], 3.5f);
    auto* skin = dynamic_cast<TSkinModifierObject*>(loaded->Elements->Get(1)->Modifiers->Get(0));
    auto* savedSkin = dynamic_cast<TSkinModifierObject*>(sample.Model->Elements->Get(1)->Modifiers->Get(0));
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->BoneCount(), savedSkin->BoneCount());
    for (int b = 0; b < skin->BoneCount(); ++b) {
        // Bones hold element pointers, which must differ between the models, so the position in
        // the element list is what has to agree.
        EXPECT_EQ(skin->Bones.Get(b)->Element->ListIndex, savedSkin->Bones.Get(b)->Element->ListIndex);
        EXPECT_EQ(skin->Bones.Get(b)->Influences.size(), savedSkin->Bones.Get(b)->Influences.size());
        // The bone names an element of the loaded model, not of the saved one.
        EXPECT_EQ(skin->Bones.Get(b)->Element->Owner, loaded.get());
    }

    // Saving the loaded model twice gives the same bytes; the first save
    // differs only in capacity fields, which reading sets to the counts.
    ASSERT_TRUE(SaveModelFile(Path("second.cgm"), loaded.get()));
    TModelPtr again = LoadModelFile(Path("second.cgm"));
    ASSERT_TRUE(again);
    ASSERT_TRUE(SaveModelFile(Path("third.cgm"), again.get()));
    const std::vector<std::uint8_t> second = ReadFile(Path("second.cgm"));
    EXPECT_EQ(second, ReadFile(Path("third.cgm")));
    EXPECT_EQ(first.size(), second.size());
    // Two loads went into this table. The second found Stone there by name and used it, so the
    // count stays at one.
    EXPECT_EQ(other.Count(), 1);
}

TEST_F(CgmFileTest, WritesTheChunksInOrder) {
    testing::TSampleModel sample = BuildSampleModel();
    const TTestImage image = DecodeImage(BuildModelFileImage(sample.Model.get()));
    EXPECT_EQ(std::string(image.Header.begin(), image.Header.begin() + 3), "CGM");
    EXPECT_EQ(image.Header[3], 5);
    // The value at offset 4 tells where the first chunk starts. The malformed cases patch this
    // same field to send the reader out of the image.
    EXPECT_EQ(testing::PeekI32(image.Header, 4), 256);
    std::vector<std::int32_t> types;
    for (const auto& c : image.Chunks) types.push_back(c.Type);
    // Model; per element: element, vertices, faces, modifiers; texture with
    // its link; used strings; animation; end.
    std::vector<std::int32_t> expected{ckModel, ckElement, ckVertices, ckFaces, ckModifier, ckElement, ckVertices,
                                       ckFaces, ckModifier, ckElement, ckVertices, ckFaces, ckElement, ckVertices,
                                       ckFaces, ckTextureHeader, ckTexturePixels, ckTextureLink};
    // Strings: the four names, the property text and the animation name;
    // "Old" is not used any more.
    for (int i = 0; i < 6; ++i) {
        // A string takes two chunks, its entry and directly after it the text. Other tests rely on
        // this by taking the chunk at entry + 1 as the text.
        expected.push_back(ckStringEntry);
        expected.push_back(ckStringText);
    }
    for (std::int32_t t : {ckAnimation, ckAnimationKeys, ckEnd}) expected.push_back(t);
    // 33 chunks in all: the 18 listed at the start, two for each of the six strings, and three to
    // finish. Only the first two of the four elements carry a modifier, hence the shorter runs for
    // the last two.
    EXPECT_EQ(types, expected);
    // The flag follows from the chunk type alone, so the writer and ChunkFlag must agree for each
    // chunk in the file.
    for (const auto& c : image.Chunks) EXPECT_EQ(c.Flag, ChunkFlag(c.Type)) << c.Type;
    EXPECT_EQ(ChunkFlag(ckEnd), 1);
    EXPECT_EQ(ChunkFlag(ckStringEntry), 0);
    // The texture link names element 0 in its payload.
    EXPECT_EQ(testing::PeekI32(image.Chunks[static_cast<std::size_t>(FindChunk(image, ckTextureLink))].Payload, 0), 0);
}

TEST_F(CgmFileTest, UnusedStringsAreNotWrittenAndReadBackAsEmptySlots) {
    testing::TSampleModel sample = BuildSampleModel();
    const std::vector<std::uint8_t> bytes = BuildModelFileImage(sample.Model.get());
    const TTestImage image = DecodeImage(bytes);
    // The last argument picks the nth chunk of the type, counted from 0. FindChunk answers -1 when
    // there are no more, which ends the loop.
    for (int n = 0; FindChunk(image, ckStringEntry, n) >= 0; ++n) {
        const auto& c = image.Chunks[static_cast<std::size_t>(FindChunk(image, ckStringEntry, n))];
        // The string's id lies at offset 4 of the entry's payload; the unused name's id must not
        // turn up in any entry.
        EXPECT_NE(testing::PeekI32(c.Payload, 4), sample.OldNameId);
    }
    TModelPtr loaded = ParseModelBuffer(bytes);
    ASSERT_TRUE(loaded);
    // The number of slots stays the same although one string was not written. Ids that elements
    // hold therefore still lead to the right text, as the lookup of "Arm" below shows.
    ASSERT_EQ(loaded->Strings.size(), sample.Model->Strings.size());
    int emptySlots = 0;
    for (const TStringEntry& s : loaded->Strings)
        if (s.Id == 0 && s.Text.empty() && s.ByteLength == 0) ++emptySlots;
    EXPECT_EQ(emptySlots, 1);
    // An id whose string was dropped gives an empty text, not the text of a neighbouring slot.
    EXPECT_EQ(GetModelString(loaded.get(), sample.OldNameId), u"");
    EXPECT_EQ(GetModelString(loaded.get(), loaded->Elements->Get(1)->NameId), u"Arm");
}

TEST_F(CgmFileTest, TextureNamedInAnotherCaseReusesTheTablesTexture) {
    testing::TSampleModel sample = BuildSampleModel();
    const std::vector<std::uint8_t> bytes = BuildModelFileImage(sample.Model.get());

    TTextureTable other;
    CurrentTextureTable = &other;
    // Same size as the sample's Stone but spelled in capitals, so only a lookup that ignores case
    // can find it.
    TBaseTextureClass* mine = other.AddTexture(2, 2, "STONE");
    // 2 x 2 pixels of four bytes make 16. The value 1 throughout differs from the file's pixels,
    // so overwriting them would show.
    mine->Pixels.assign(16, 1);
    TModelPtr loaded = ParseModelBuffer(bytes);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(other.Count(), 1);
    EXPECT_EQ(loaded->Elements->Get(0)->Texture, mine);
    // The file's pixels are ignored.
    EXPECT_EQ(mine->Pixels, std::vector<std::uint8_t>(16, 1));
}

// A thread that loads a model for another map than the one being drawn names
// that map's table: the textures go there, and the current table (which the
// render thread may be drawing with) is left alone.
TEST_F(CgmFileTest, TexturesGoIntoTheTableTheReaderIsGiven) {
    testing::TSampleModel sample = BuildSampleModel();
    const std::vector<std::uint8_t> version5 = BuildModelFileImage(sample.Model.get());
    std::filesystem::path file = Path("given.cgm");
    ASSERT_TRUE(SaveModelFile(file, sample.Model.get()));
    // Emptied only after the version 5 image and file exist, because saving needs the sample's
    // texture. From here on, a count other than 0 means that a reader has touched the current
    // table.
    table.Clear();
    struct Case {
        const char* what;
        std::function<TModelPtr(TBaseTextureTable*)> read;
    };
    // The cases cover the routes on which a table is handed down: the chunk reader from memory and
    // from a file, and the readers of the older layouts.
    const Case cases[] = {
        {"version 5 image", [&](TBaseTextureTable* t) { return ParseModelBuffer(version5, t); }},
        {"version 5 file", [&](TBaseTextureTable* t) { return LoadModelFile(file, t); }},
        {"version 2 image", [&](TBaseTextureTable* t) { return ParseModelBuffer(testing::BuildVersion2Image(), t); }},
        {"version 4 image", [&](TBaseTextureTable* t) { return ParseModelBuffer(testing::BuildVersion3Image(4), t); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new table for each case, declared before the model so that it outlives the elements
        // pointing into it.
        TTextureTable mapTable;
        TModelPtr loaded = c.read(&mapTable);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(table.Count(), 0);
        ASSERT_GT(mapTable.Count(), 0);
        EXPECT_EQ(loaded->Elements->Get(0)->Texture->Table, &mapTable);
        EXPECT_TRUE(mapTable.Changed);
        // Without a table the model reads, untextured.
        TModelPtr bare = c.read(nullptr);
        ASSERT_TRUE(bare);
        EXPECT_EQ(bare->Elements->Get(0)->Texture, nullptr);
        // A null table is taken at its word: the reader does not fall back to the current table,
        // which is still empty.
        EXPECT_EQ(table.Count(), 0);
    }
}

TEST_F(CgmFileTest, ModelWithoutTexturesWritesNoTextureChunksAndEmptyElementsKeepTheirChunks) {
    TModelPtr model(NewModel());
    NewElement(model.get(), {});
    const TTestImage image = DecodeImage(BuildModelFileImage(model.get()));
    EXPECT_EQ(FindChunk(image, ckTextureHeader), -1);
    EXPECT_EQ(FindChunk(image, ckTextureLink), -1);
    ASSERT_GE(FindChunk(image, ckVertices), 0);
    EXPECT_TRUE(image.Chunks[static_cast<std::size_t>(FindChunk(image, ckVertices))].Payload.empty());
    EXPECT_TRUE(image.Chunks[static_cast<std::size_t>(FindChunk(image, ckFaces))].Payload.empty());
    // The image goes back unedited, so this shows that payloads of length zero are accepted and
    // read as an element with no vertices.
    TModelPtr loaded = ParseModelBuffer(EncodeImage(image));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Elements->Get(0)->VertexCount(), 0);
}

TEST_F(CgmFileTest, SaveGivesEveryTextureOfTheTableAnId) {
    testing::TSampleModel sample = BuildSampleModel();
    TBaseTextureClass* unused = table.AddTexture(2, 2, "Unused");
    const std::int32_t counter = sample.Model->TextureIdCounter;
    // Called for what it does to the model and the table; the returned bytes are not needed.
    BuildModelFileImage(sample.Model.get());
    // The counter moves once for Stone and once for the unused texture, so ids are given to the
    // whole table and not just to what the model uses.
    EXPECT_EQ(sample.Model->TextureIdCounter, counter + 2);
    EXPECT_NE(unused->TextureId, 0);
    // Having an id is separate from being marked: Save is 1 for the texture that an element uses
    // and 0 for the other.
    EXPECT_EQ(unused->Save, 0);
    EXPECT_EQ(sample.Stone->Save, 1);
}

// ============================================================================
// Fields the reader sets
// ============================================================================

TEST_F(CgmFileTest, ReaderResetsTransientFields) {
    testing::TSampleModel sample = BuildSampleModel();
    TElementRecord* body = sample.Model->Elements->Get(0);
    // The marks are set to 1 before writing, so a 0 after reading can only come from the reader or
    // writer clearing them.
    body->Hovered = 1;
    body->Selected = 1;
    body->Locked = 1;
    sample.Model->Busy = 1;
    TModelPtr loaded = ParseModelBuffer(BuildModelFileImage(sample.Model.get()));
    ASSERT_TRUE(loaded);
    const TElementRecord* e = loaded->Elements->Get(0);
    // Version 5 drops the hover mark but keeps selection and lock. The test for versions 3 and 4
    // expects 0 for all three, so the rules must not be merged.
    EXPECT_EQ(e->Hovered, 0);
    EXPECT_EQ(e->Selected, 1);
    EXPECT_EQ(e->Locked, 1);
    EXPECT_EQ(loaded->Busy, 0);
    // Capacities are set to what was read, so the first vertex or face added after loading has no
    // spare room.
    EXPECT_EQ(e->VertexCapacity, e->VertexCount());
    EXPECT_EQ(e->FaceCapacity, e->FaceCount());
    EXPECT_EQ(e->ListIndex, 0);
    EXPECT_EQ(e->Owner, loaded.get());
    // Bounds are recomputed from the elements.
    EXPECT_GT(loaded->BoundsMax.x, 0);
}

TEST_F(CgmFileTest, Version5FaceIndexOutOfRangeBecomesUnused) {
    testing::TSampleModel sample = BuildSampleModel();
    TTestImage image = DecodeImage(BuildModelFileImage(sample.Model.get()));
    auto& faces = image.Chunks[static_cast<std::size_t>(FindChunk(image, ckFaces))].Payload;
    // Body has four vertices: index 4 and index -7 are out of range.
    PatchI32(faces, 4, 4);
    // Face records are 16 bytes long, so this patch lands in the second face while the one above
    // hits the first.
    PatchI32(faces, 16 + 8, -7);
    TModelPtr loaded = ParseModelBuffer(EncodeImage(image));
    ASSERT_TRUE(loaded);
    const auto& f = loaded->Elements->Get(0)->Faces;
    // The faces stay in the list, so the numbering of the others does not shift.
    ASSERT_EQ(f.size(), 2u);
    // One bad corner is enough: all three indices of the face become -1, including those that were
    // in range.
    for (const TFaceRecord& face : f)
        for (std::int32_t index : face.Index) EXPECT_EQ(index, -1);
}

TEST_F(CgmFileTest, KeysBeyondTheCapacityGrowIt) {
    testing::TSampleModel sample = BuildSampleModel();
    TTestImage image = DecodeImage(BuildModelFileImage(sample.Model.get()));
    auto& anim = image.Chunks[static_cast<std::size_t>(FindChunk(image, ckAnimation))].Payload;
    // Key capacity (offset 16) below the key count (offset 12).
    PatchI32(anim, 16, 1);
    TModelPtr loaded = ParseModelBuffer(EncodeImage(image));
    ASSERT_TRUE(loaded);
    const TAnimationRecord& a = loaded->Animations[0];
    EXPECT_EQ(a.Keys.size(), sample.Model->Animations[0].Keys.size());
    // The count decides. A capacity of 1 with more keys than that is raised to the count; it
    // neither refuses the file nor cuts keys off.
    EXPECT_EQ(a.KeyCapacity, static_cast<std::int32_t>(a.Keys.size()));
}

TEST_F(CgmFileTest, StringTextStaysWithinItsByteLength) {
    testing::TSampleModel sample = BuildSampleModel();
    TTestImage image = DecodeImage(BuildModelFileImage(sample.Model.get()));
    // "Body" has byte length 10; its text arrives without a terminator and
    // four bytes shorter: the terminator is forced after three characters.
    const int entry = FindChunk(image, ckStringEntry);
    auto& e = image.Chunks[static_cast<std::size_t>(entry)].Payload;
    // Four characters and a terminator at two bytes each: 5 x 2 = 10.
    ASSERT_EQ(testing::PeekI32(e, 8), 10);
    // Length and payload have to change together, since a text longer than its stated byte length
    // refuses the file. Eight bytes hold four characters, and the last of them gives way to the
    // terminator, which leaves "Bod".
    PatchI32(e, 8, 8);
    auto& text = image.Chunks[static_cast<std::size_t>(entry + 1)].Payload;
    text = {'B', 0, 'o', 0, 'd', 0, 'y', 0};
    TModelPtr loaded = ParseModelBuffer(EncodeImage(image));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(GetElementName(loaded->Elements->Get(0)), u"Bod");
    EXPECT_EQ(loaded->Strings[0].ByteLength, 8);
}

// ============================================================================
// Malformed version 5 images
// ============================================================================

// Each case edits a well-formed image; every one must give nil, leave the
// texture table as it was and leak nothing (checked under the asan preset).
TEST_F(CgmFileTest, MalformedImagesGiveNilCleanly) {
    testing::TSampleModel sample = BuildSampleModel();
    const std::vector<std::uint8_t> good = BuildModelFileImage(sample.Model.get());
    // The texture is read into an empty table, so a failed read would show
    // as a texture left behind.
    TTextureTable empty;
    CurrentTextureTable = &empty;
    // Shows that the unedited image parses, so that each refusal below is due to its edit. The
    // model is dropped at once but its texture stays in the table, hence the Clear before the
    // cases start.
    ASSERT_TRUE(ParseModelBuffer(good));
    ASSERT_EQ(empty.Count(), 1);
    empty.Clear();

    using Edit = std::function<void(TTestImage&)>;
    // Returns the nth chunk of a type for editing in place. The chunk has to exist, because -1
    // cast to an unsigned index would lie far outside the list. The reference ends when the list
    // grows or shrinks.
    auto chunk = [](TTestImage& im, std::int32_t type, int n = 0) -> testing::TTestChunk& {
        return im.Chunks[static_cast<std::size_t>(FindChunk(im, type, n))];
    };
    struct Case {
        const char* what;
        Edit edit;
    };
    // Many values sit just beside the limit. Body has four vertices of 48 bytes and two faces of
    // 16, so 3 * 48 is one vertex short, and 5 * 48 and 3 * 16 are one record too many. String
    // index 7 is the first outside seven slots, and texture link 4 the first outside four
    // elements. A pixel count of 12 misses 2 x 2 x 4 = 16.
    const Case cases[] = {
        {"no end chunk", [](TTestImage& im) { im.Chunks.pop_back(); }},
        {"end before the model", [](TTestImage& im) { im.Chunks.insert(im.Chunks.begin(), testing::TTestChunk{1, ckEnd, 0, {}}); }},
        {"element before the model",
         [](TTestImage& im) { std::swap(im.Chunks[0], im.Chunks[1]); }},
        {"second model chunk", [&](TTestImage& im) { im.Chunks.insert(im.Chunks.begin() + 1, chunk(im, ckModel)); }},
        {"negative payload size",
         [&](TTestImage& im) {
             // The stated size is written in place of the real one while the payload keeps its
             // bytes. Resizing the payload could not produce this, as the two would then agree
             // again.
             auto& c = chunk(im, ckFaces);
             c.OverrideSize = true;
             c.StatedSize = -16;
         }},
        {"payload past the end",
         [&](TTestImage& im) {
             auto& c = im.Chunks.back();
             c.OverrideSize = true;
             // The last chunk has nothing behind it, so any size above its real payload runs past
             // the end of the image.
             c.StatedSize = 1000;
         }},
        {"first chunk offset past the end", [](TTestImage& im) { PatchI32(im.Header, 4, 1 << 30); }},
        {"first chunk offset negative", [](TTestImage& im) { PatchI32(im.Header, 4, -32); }},
        {"short model record", [&](TTestImage& im) { chunk(im, ckModel).Payload.resize(100); }},
        {"short element record", [&](TTestImage& im) { chunk(im, ckElement).Payload.resize(511); }},
        {"vertices short of the count", [&](TTestImage& im) { chunk(im, ckVertices).Payload.resize(3 * 48); }},
        {"vertices beyond the count", [&](TTestImage& im) { chunk(im, ckVertices).Payload.resize(5 * 48); }},
        {"vertex count negative", [&](TTestImage& im) { PatchI32(chunk(im, ckElement).Payload, 161, -1); }},
        {"faces beyond the count", [&](TTestImage& im) { chunk(im, ckFaces).Payload.resize(3 * 16); }},
        {"vertices before any element",
         [&](TTestImage& im) { im.Chunks.insert(im.Chunks.begin() + 1, chunk(im, ckVertices)); }},
        {"modifier before any element",
         [&](TTestImage& im) { im.Chunks.insert(im.Chunks.begin() + 1, chunk(im, ckModifier)); }},
        {"modifier without a type", [&](TTestImage& im) { chunk(im, ckModifier).Payload.resize(2); }},
        {"skin state with too many bones",
         [&](TTestImage& im) { PatchI32(chunk(im, ckModifier, 1).Payload, 8, 1 << 28); }},
        {"string entry index outside the table", [&](TTestImage& im) { chunk(im, ckStringEntry).Index = 1000; }},
        {"string entry index negative", [&](TTestImage& im) { chunk(im, ckStringEntry).Index = -1; }},
        {"string text index outside the table", [&](TTestImage& im) { chunk(im, ckStringText).Index = 7; }},
        {"string text longer than its byte length",
         [&](TTestImage& im) { chunk(im, ckStringText).Payload.resize(40, 'x'); }},
        {"string byte length negative", [&](TTestImage& im) { PatchI32(chunk(im, ckStringEntry).Payload, 8, -2); }},
        {"string count beyond any file", [&](TTestImage& im) { PatchI32(chunk(im, ckModel).Payload, 80, 1 << 30); }},
        {"string count negative", [&](TTestImage& im) { PatchI32(chunk(im, ckModel).Payload, 80, -1); }},
        {"animation count beyond the file", [&](TTestImage& im) { PatchI32(chunk(im, ckModel).Payload, 108, 100000); }},
        {"animation index outside the table", [&](TTestImage& im) { chunk(im, ckAnimation).Index = 1; }},
        {"key index outside the table", [&](TTestImage& im) { chunk(im, ckAnimationKeys).Index = -3; }},
        {"keys short of the count", [&](TTestImage& im) { chunk(im, ckAnimationKeys).Payload.resize(128); }},
        {"key count negative", [&](TTestImage& im) { PatchI32(chunk(im, ckAnimation).Payload, 12, -1); }},
        {"texture of zero width", [&](TTestImage& im) { PatchI32(chunk(im, ckTextureHeader).Payload, 49, 0); }},
        {"texture of negative height", [&](TTestImage& im) { PatchI32(chunk(im, ckTextureHeader).Payload, 53, -2); }},
        {"pixel count not width x height x 4",
         [&](TTestImage& im) { PatchI32(chunk(im, ckTextureHeader).Payload, 41, 12); }},
        {"pixels short of the count", [&](TTestImage& im) { chunk(im, ckTexturePixels).Payload.resize(12); }},
        {"pixels before any texture",
         [&](TTestImage& im) { im.Chunks.insert(im.Chunks.begin() + 1, chunk(im, ckTexturePixels)); }},
        {"texture link outside the element list",
         [&](TTestImage& im) { PatchI32(chunk(im, ckTextureLink).Payload, 0, 4); }},
        {"texture link negative", [&](TTestImage& im) { PatchI32(chunk(im, ckTextureLink).Payload, 0, -1); }},
        {"texture link without its index", [&](TTestImage& im) { chunk(im, ckTextureLink).Payload.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken apart anew for each case, so edits do not add up and each refusal belongs to one
        // change.
        TTestImage image = DecodeImage(good);
        c.edit(image);
        EXPECT_FALSE(ParseModelBuffer(EncodeImage(image)));
        // Texture chunks come before the strings and animations. In the cases that damage those
        // later chunks the texture has already been read when the error shows, and the reader must
        // take it out again.
        EXPECT_EQ(empty.Count(), 0);
    }

    // Cut anywhere, the image is refused.
    for (std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{200}, std::size_t{256}, std::size_t{300},
                             good.size() / 2, good.size() - 33, good.size() - 1}) {
        SCOPED_TRACE(size);
        // Chunks start at offset 256, so the sizes cut inside the signature and header, exactly
        // before the first chunk, shortly after its start, in the middle and close to the end,
        // down to a single missing byte.
        std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(ParseModelBuffer(cut));
        EXPECT_EQ(empty.Count(), 0);
    }
    // The overload for raw memory refuses a null pointer even when the size claims ten bytes.
    EXPECT_FALSE(ParseModelBuffer(nullptr, 10));
}

// Every float a file carries is checked: one that is no number refuses the
// file, and nothing of it (its texture included) is left behind.
TEST_F(CgmFileTest, FloatsThatAreNoFiniteNumberRefuseTheFile) {
    testing::TSampleModel sample = BuildSampleModel();
    const std::vector<std::uint8_t> good = BuildModelFileImage(sample.Model.get());
    TTextureTable empty;
    CurrentTextureTable = &empty;
    struct Case {
        const char* what;
        std::int32_t type;
        // Which chunk of the type to patch, counted from 0: modifier 0 is the UVW one and modifier
        // 1 the skin.
        int n;
        // Sums read as record, field, component. For the key turn, 128 skips the first key, 21 is
        // where the turn starts and 8 its third float, giving 157. For the vertex normal, 48 skips
        // one vertex, 12 leads to the normal and 4 to its y, giving 64. Records are packed, so
        // offsets need not be multiples of four.
        std::size_t offset;
    };
    // Offsets inside the payloads; a modifier payload starts with its type.
    const Case cases[] = {
        {"model box", ckModel, 0, 4 + 12},
        {"element texture offset", ckElement, 0, 4},
        {"element texture scale", ckElement, 0, 16 + 8},
        {"element alpha reference", ckElement, 0, 36},
        {"element position", ckElement, 1, 48},
        {"element turn", ckElement, 0, 68 + 4},
        {"element change per frame", ckElement, 0, 106 + 20},
        {"vertex position", ckVertices, 0, 0},
        {"vertex normal", ckVertices, 0, 48 + 12 + 4},
        {"vertex texture coordinate", ckVertices, 0, 24},
        {"vertex base position", ckVertices, 0, 36 + 8},
        {"key translation", ckAnimationKeys, 0, 9},
        {"key turn", ckAnimationKeys, 0, 128 + 21 + 8},
        {"UVW parameter", ckModifier, 0, 4 + 6},
        {"UVW size", ckModifier, 0, 4 + 18 + 4},
        {"skin envelope", ckModifier, 1, 4 + 8 + 4},
        {"skin tip envelope", ckModifier, 1, 4 + 8 + 8},
        {"skin rest place", ckModifier, 1, 4 + 8 + 16 + 4},
        {"skin influence weight", ckModifier, 1, 4 + 8 + 52 + 4},
    };
    for (const Case& c : cases)
        for (float value : testing::kNotFinite) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(value));
            TTestImage image = DecodeImage(good);
            const int at = FindChunk(image, c.type, c.n);
            ASSERT_GE(at, 0);
            std::vector<std::uint8_t>& payload = image.Chunks[static_cast<std::size_t>(at)].Payload;
            // Keeps the patch inside the payload: if the layout or the sample shrinks, the test
            // stops here and does not write past the end.
            ASSERT_LE(c.offset + 4, payload.size());
            testing::PatchF32(payload, c.offset, value);
            EXPECT_FALSE(ParseModelBuffer(EncodeImage(image)));
            // The texture chunks precede the animation keys, so for a bad key this also shows that
            // a texture already read is removed.
            EXPECT_EQ(empty.Count(), 0);
        }
}

// ============================================================================
// Older versions
// ============================================================================

TEST_F(CgmFileTest, Version0KeepsLegacyTrianglesOnly) {
    TModelPtr m = ParseModelBuffer(testing::BuildVersion0Image());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Elements->Count(), 0);
    ASSERT_EQ(m->LegacyTriangles.size(), 2u);
    EXPECT_EQ(m->LegacyTriangles[0].Value, 7);
    EXPECT_EQ(m->LegacyTriangles[1].Value, -2);
    EXPECT_EQ(m->LegacyTriangles[0].OrientationClass, 0);
    EXPECT_EQ(m->LegacyTriangles[0].Vertex[1].x, 1);
    EXPECT_EQ(m->LegacyTriangles[1].Vertex[2].z, 3);
    EXPECT_EQ(m->BoundsMin.x, 1);
    EXPECT_EQ(m->BoundsMax.z, 6);
    EXPECT_EQ(m->LegacyFloats[0], 7);
    EXPECT_EQ(m->LegacyFloats[5], 12);
    EXPECT_EQ(table.Changed, 1);

    // A model block at offset 0 or less gives no model; a triangle count
    // beyond the file or negative too.
    for (auto [offset, value] : {std::pair{4, 0}, {4, -5}, {260, 1000}, {260, -1}}) {
        // Built anew for each pair, so only one field is wrong at a time. Offset 4 holds the place
        // of the model block and offset 260 the triangle count.
        std::vector<std::uint8_t> bad = testing::BuildVersion0Image();
        PatchI32(bad, static_cast<std::size_t>(offset), value);
        EXPECT_FALSE(ParseModelBuffer(bad)) << offset << " " << value;
    }
}

TEST_F(CgmFileTest, Version2BuildsElementsFromGroups) {
    TModelPtr m = ParseModelBuffer(testing::BuildVersion2Image());
    ASSERT_TRUE(m);
    ASSERT_EQ(m->LegacyTriangles.size(), 3u);
    // Here the classes are filled in, unlike in the version 0 image, whose first triangle has
    // class 0.
    EXPECT_EQ(m->LegacyTriangles[0].OrientationClass, 3);
    EXPECT_EQ(m->LegacyTriangles[1].OrientationClass, 2);
    EXPECT_EQ(m->LegacyTriangles[2].OrientationClass, 1);
    EXPECT_EQ(m->Carried68, 99);

    ASSERT_EQ(m->Elements->Count(), 2);
    const TElementRecord* e = m->Elements->Get(0);
    EXPECT_EQ(e->ElementId, 1);
    EXPECT_EQ(e->Position.z, 3);
    EXPECT_EQ(e->Rotation.z, 45);
    EXPECT_EQ(e->TextureScale.x, 2);
    EXPECT_EQ(e->Flags, kElementBlend);
    EXPECT_EQ(e->SecondNameId, 2);
    EXPECT_EQ(e->Visible, 1);
    EXPECT_NE(e->Modifiers, nullptr);
    // Two triangles sharing a corner: five positions, two faces; normals
    // and texture coordinates made from the positions.
    ASSERT_EQ(e->VertexCount(), 5);
    ASSERT_EQ(e->FaceCount(), 2);
    const TVertexRecord& v = e->Front()[4];
    EXPECT_EQ(v.Position.x, 5);
    EXPECT_EQ(v.TexCoord.z, 9);
    // The position is divided by its squared length and not by its length. With x = 5 and z = 9
    // that is 25 + 81 = 106, so x becomes 5 / 106, about 0.047; a unit normal would have about
    // 0.486. Normals of such old files are therefore not of length one.
    EXPECT_FLOAT_EQ(v.Normal.x, 5.0f / 106.0f);
    ASSERT_NE(e->Texture, nullptr);
    EXPECT_EQ(e->Texture->Name, u"Brick");
    EXPECT_EQ(e->Texture->Pixels, testing::StonePixels());
    EXPECT_EQ(e->Texture->TextureId, 7);
    EXPECT_EQ(GetElementName(e), u"Body");

    // The second group is the first's child.
    const TElementRecord* child = m->Elements->Get(1);
    EXPECT_EQ(child->VertexCount(), 3);
    EXPECT_EQ(child->Texture, nullptr);
    // Checked from both ends, because the parent pointer and the first-child pointer are separate
    // fields that must agree.
    EXPECT_EQ(child->Parent, e);
    EXPECT_EQ(e->FirstChild, child);

    // Strings: 8-bit texts of 1 to 20 bytes inside the file are kept.
    ASSERT_EQ(m->Strings.size(), 3u);
    // The 8-bit text is stored as UTF-16 with a terminator, so "Body" takes (4 + 1) x 2 = 10
    // bytes.
    EXPECT_EQ(m->Strings[0].ByteLength, 10);
    EXPECT_EQ(GetModelString(m.get(), 2), u"");
    // A text that is not kept still fills its slot with length 0, so the ids of the strings after
    // it do not move.
    EXPECT_EQ(m->Strings[1].ByteLength, 0);
    EXPECT_EQ(GetModelString(m.get(), 3), u"");
    for (const TStringEntry& s : m->Strings) EXPECT_EQ(s.UseCount, 0);

    ASSERT_EQ(m->Animations.size(), 1u);
    EXPECT_EQ(m->Animations[0].Length, 40);
    ASSERT_EQ(m->Animations[0].Keys.size(), 1u);
    EXPECT_EQ(m->Animations[0].Keys[0].Rotation.y, 90);
    EXPECT_EQ(m->CurrentAnimation, 0);
}

TEST_F(CgmFileTest, Version2ReusesATextureAlreadyInTheTable) {
    // The name alone decides. This texture is 4 x 4 and in lower case, while the file's Brick has
    // 16 bytes of pixels, enough for 2 x 2, and the reader still takes the one in the table.
    TBaseTextureClass* mine = table.AddTexture(4, 4, "brick");
    TModelPtr m = ParseModelBuffer(testing::BuildVersion2Image());
    ASSERT_TRUE(m);
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(m->Elements->Get(0)->Texture, mine);
}

TEST_F(CgmFileTest, Versions3And4ReadElementChunksAndOldTables) {
    for (std::uint8_t version : {3, 4}) {
        SCOPED_TRACE(static_cast<int>(version));
        // Without this the second version would find the first one's Brick and reuse it, and its
        // own texture reading would go untested.
        table.Clear();
        TModelPtr m = ParseModelBuffer(testing::BuildVersion3Image(version));
        ASSERT_TRUE(m);
        ASSERT_EQ(m->Elements->Count(), 2);
        const TElementRecord* e = m->Elements->Get(0);
        EXPECT_EQ(e->Hovered, 0);
        EXPECT_EQ(e->Selected, 0);
        EXPECT_EQ(e->Locked, 0);
        EXPECT_EQ(e->Visible, 1);
        // The versions differ here: the stored value 5 comes through from version 3, while version
        // 4 gives 0.
        EXPECT_EQ(e->Reserved137[0], version == 4 ? 0 : 5);
        ASSERT_NE(e->Texture, nullptr);
        EXPECT_EQ(e->Texture->Name, u"Brick");
        EXPECT_EQ(GetElementName(e), u"Body");
        ASSERT_EQ(e->VertexCount(), 4);
        ASSERT_EQ(e->FaceCount(), 2);
        EXPECT_EQ(e->Front()[2].Position.y, 1);
        if (version == 3) {
            // Geometry from the triangle vertex list.
            EXPECT_EQ(e->Faces[1].Index[2], 3);
        } else {
            // A face naming vertex 9 of four is no face.
            EXPECT_EQ(e->Faces[0].Index[2], 2);
            // Same rule as in version 5: one index outside the vertices turns the whole face to
            // -1, and the face still counts.
            for (std::int32_t index : e->Faces[1].Index) EXPECT_EQ(index, -1);
        }
        auto* uvw = dynamic_cast<TUVWModifierObject*>(e->Modifiers->Get(0));
        ASSERT_NE(uvw, nullptr);
        EXPECT_EQ(uvw->Kind, kUVWSphere);
        EXPECT_EQ(uvw->SizeY, 6);

        // A dummy's stored vertices read as empty.
        const TElementRecord* dummy = m->Elements->Get(1);
        EXPECT_EQ(dummy->Kind, ekDummy);
        EXPECT_EQ(dummy->VertexCount(), 0);
        EXPECT_EQ(dummy->Texture, nullptr);

        ASSERT_EQ(m->Animations.size(), 1u);
        EXPECT_EQ(m->Animations[0].Keys[0].Frame, 5);
        EXPECT_EQ(m->CurrentAnimation, 0);
        EXPECT_EQ(m->Strings.size(), 3u);
    }
}

TEST_F(CgmFileTest, FloatsOfOldImagesThatAreNoFiniteNumberRefuseTheFile) {
    struct Case {
        const char* what;
        std::uint8_t version;
        // Offsets count from the start of the file. In versions 3 and 4 the first chunk lies at
        // 768 and has a 32-byte header, so 768 + 32 + 68 = 868 is the turn in the element record.
        // Adding the 512-byte record and the next header leads to the vertices: 768 + 32 + 512 +
        // 32 + 12 is the first vertex's normal.
        std::size_t offset;
    };
    const Case cases[] = {
        {"v1 model box", 1, 256 + 8},
        {"v1 legacy triangle", 1, 256 + 56 + 58 + 22 + 4},
        {"v2 legacy triangle", 2, 768 + 3},
        {"v2 group position", 2, 900 + 14 + 48 + 8},
        {"v2 group texture scale", 2, 900 + 14 + 16},
        {"v2 key translation", 2, 2500 + 128 + 9},
        {"v2 key turn", 2, 2500 + 128 + 21 + 4},
        {"v3 element turn", 3, 768 + 32 + 68},
        {"v3 triangle vertex", 3, 768 + 32 + 512 + 32 + 48 + 4},
        {"v4 vertex normal", 4, 768 + 32 + 512 + 32 + 12},
        {"v4 element change per frame", 4, 768 + 32 + 106},
    };
    for (const Case& c : cases)
        for (float value : testing::kNotFinite) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(value));
            table.Clear();
            // The version 1 cases patch the image of the version 0 builder; versions 3 and 4 share
            // a builder that takes the version.
            std::vector<std::uint8_t> image = c.version == 1   ? testing::BuildVersion0Image()
                                              : c.version == 2 ? testing::BuildVersion2Image()
                                                               : testing::BuildVersion3Image(c.version);
            // Proves that the image is accepted before the patch. It may leave a texture in the
            // table, so the table is cleared again before the patched image is tried; otherwise
            // the count at the end would say nothing.
            ASSERT_TRUE(ParseModelBuffer(image));
            table.Clear();
            testing::PatchF32(image, c.offset, value);
            EXPECT_FALSE(ParseModelBuffer(image));
            EXPECT_EQ(table.Count(), 0);
        }
}

TEST_F(CgmFileTest, MalformedOldImagesGiveNilCleanly) {
    struct Case {
        const char* what;
        std::uint8_t version;
        std::size_t offset;
        // Written as a 32-bit integer at the offset, over whatever the builder put there.
        std::int32_t value;
    };
    // Here too some values lie just over the limit: the version 2 image has three legacy
    // triangles, so a group of 4 reaches past them; 15 pixel bytes miss the 16 of a 2 x 2 texture;
    // and 5 stored vertices disagree with the four that are there.
    const Case cases[] = {
        {"v2 model block past the end", 2, 4, 1 << 20},
        {"v2 legacy count beyond the file", 2, 512 + 52, 100000},
        {"v2 legacy count negative", 2, 512 + 52, -1},
        {"v2 group count beyond the file", 2, 512 + 60, 50},
        {"v2 group triangles past the legacy array", 2, 900, 4},
        {"v2 group first triangle past the array", 2, 900 + 8, 90},
        {"v2 texture count beyond the file", 2, 12, 1000},
        {"v2 texture pixels past the end", 2, 2000 + 45, 1 << 20},
        {"v2 texture pixel count not w x h x 4", 2, 2000 + 41, 15},
        {"v2 string count beyond the file", 2, 20, 100000},
        {"v2 string count negative", 2, 20, -4},
        {"v2 animation past the end", 2, 512 + 104, 1 << 20},
        {"v2 animation key count beyond the file", 2, 2500 + 12, 1000},
        {"v3 first chunk past the end", 3, 256 + 8, 1 << 20},
        {"v3 triangle vertex count wrong", 3, 768 + 32 + 145, 7},
        {"v4 stored vertex count wrong", 4, 768 + 32 + 161, 5},
        {"v4 texture count negative", 4, 12, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        table.Clear();
        std::vector<std::uint8_t> image =
            c.version == 2 ? testing::BuildVersion2Image() : testing::BuildVersion3Image(c.version);
        PatchI32(image, c.offset, c.value);
        EXPECT_FALSE(ParseModelBuffer(image));
        EXPECT_EQ(table.Count(), 0);
    }
    // Cut anywhere.
    for (std::uint8_t version : {2, 3, 4}) {
        std::vector<std::uint8_t> image =
            version == 2 ? testing::BuildVersion2Image() : testing::BuildVersion3Image(version);
        // 97 is 3 x 32 + 1, so each cut falls one byte further along than the last, measured
        // against 32-byte chunk headers. The loop stops below the full size, since the whole image
        // would be accepted.
        for (std::size_t size = 0; size < image.size(); size += 97) {
            std::vector<std::uint8_t> cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size));
            EXPECT_FALSE(ParseModelBuffer(cut)) << static_cast<int>(version) << " cut at " << size;
        }
    }
}

// ============================================================================
// Files
// ============================================================================

TEST_F(CgmFileTest, LoadModelFileFailsOnMissingEmptyAndDamagedFiles) {
    EXPECT_FALSE(LoadModelFile(Path("missing.cgm")));
    // An empty name passed as UTF-16 text takes the other overload, so both ways of naming a file
    // are tried.
    EXPECT_FALSE(LoadModelFile(std::u16string()));
    WriteFile(Path("empty.cgm"), {});
    EXPECT_FALSE(LoadModelFile(Path("empty.cgm")));
    // Signature and version are right, but the file ends after two of the four bytes that hold the
    // first chunk's offset.
    WriteFile(Path("short.cgm"), {'C', 'G', 'M', 5, 0, 1});
    EXPECT_FALSE(LoadModelFile(Path("short.cgm")));
    EXPECT_FALSE(LoadModelFile(Path("")));
    // A folder may carry a model's name. Opening it must fail as a missing file does, not give an
    // empty model.
    std::filesystem::create_directories(Path("folder.cgm"));
    EXPECT_FALSE(LoadModelFile(Path("folder.cgm")));
}

TEST_F(CgmFileTest, LoadModelFileFindsANameInAnotherCase) {
    testing::TSampleModel sample = BuildSampleModel();
    std::filesystem::create_directories(Path("Models/Terrain"));
    ASSERT_TRUE(SaveModelFile(Path("Models/Terrain/Terrain_Main.cgm"), sample.Model.get()));
    // Only the parts below the test's folder change their case, and they are joined with
    // backslashes. The lookup has to match folder by folder and take the backslash as a separator.
    const std::u16string wide = platform::Utf8ToUtf16(Path("MODELS").string() + "\\terrain\\terrain_main.CGM");
    TModelPtr loaded = LoadModelFile(wide);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Elements->Count(), 4);

    // Saving finds the folder the same way.
    const std::u16string copy = platform::Utf8ToUtf16(Path("models").string() + "\\TERRAIN\\Copy.cgm");
    // Copy.cgm does not exist yet, so only the folders can be matched. The new file keeps its name
    // as given, which the exact path below confirms.
    ASSERT_TRUE(SaveModelFile(copy, loaded.get()));
    EXPECT_TRUE(std::filesystem::exists(Path("Models/Terrain/Copy.cgm")));
}

TEST_F(CgmFileTest, SaveReplacesTheFileWhole) {
    testing::TSampleModel sample = BuildSampleModel();
    // Filler of a known size and value: any of it left over after the save would break the
    // comparison below.
    WriteFile(Path("model.cgm"), std::vector<std::uint8_t>(5000, 0xEE));
    ASSERT_TRUE(SaveModelFile(platform::Utf8ToUtf16(Path("model.cgm").string()), sample.Model.get()));
    // Relies on two builds of an unchanged model giving the same bytes.
    EXPECT_EQ(ReadFile(Path("model.cgm")), BuildModelFileImage(sample.Model.get()));
    // Nothing but the file itself is left in the folder.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Path(""))) {
        (void)entry;
        ++files;
    }
    // A new file that was written beside the old one and not renamed or removed would make this
    // two.
    EXPECT_EQ(files, 1);
}

TEST_F(CgmFileTest, SaveReportsFailureAndKeepsTheOldFile) {
    testing::TSampleModel sample = BuildSampleModel();
    // Each failure says why, in the system's terms.
    std::error_code error;
    EXPECT_FALSE(SaveModelFile(Path("no/such/folder/model.cgm"), sample.Model.get(), &error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    // A save does not create missing folders, not even the first one of the path.
    EXPECT_FALSE(std::filesystem::exists(Path("no")));
    EXPECT_FALSE(SaveModelFile(Path("x.cgm"), nullptr, &error));
    EXPECT_EQ(error, std::errc::invalid_argument);
    std::filesystem::create_directories(Path("folder.cgm"));
    EXPECT_FALSE(SaveModelFile(Path("folder.cgm"), sample.Model.get(), &error));
    EXPECT_EQ(error, std::errc::is_a_directory);
    WriteFile(Path("plain"), {1});
    EXPECT_FALSE(SaveModelFile(Path("plain/model.cgm"), sample.Model.get(), &error));
    EXPECT_EQ(error, std::errc::not_a_directory);
    // A save that works clears what an earlier one left.
    EXPECT_TRUE(SaveModelFile(Path("fine.cgm"), sample.Model.get(), &error));
    EXPECT_FALSE(error);
    // Taken away again, like "plain" below, so that the count at the end sees only full.cgm.
    std::filesystem::remove(Path("fine.cgm"));
    std::filesystem::remove(Path("plain"));

    // A disk that fills up: writes beyond a file size limit fail.
    const std::vector<std::uint8_t> old(100, 0x11);
    WriteFile(Path("full.cgm"), old);
    // The old file of 100 bytes was written outside the limit and is below it. The new image
    // cannot fit: its four element records of 512 bytes alone make 2048, more than the 1000
    // allowed.
    EXPECT_FALSE(platform::testing::WithFileSizeLimit(
        1000, [&] { return SaveModelFile(Path("full.cgm"), sample.Model.get(), &error); }));
    EXPECT_EQ(error, std::errc::file_too_large);
    // The old content is intact, so the bytes that failed were not being written over it.
    EXPECT_EQ(ReadFile(Path("full.cgm")), old);
    int files = 0;
    // Adds 1 for a regular file and 0 for folder.cgm, which is still there from the earlier case.
    for (const auto& entry : std::filesystem::directory_iterator(Path(""))) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

// ============================================================================
// Saving through symbolic links
// ============================================================================

// Links made for a case: each name (under the case's folder) and what the
// link holds, "{case}" standing for the case's folder and "{other}" for its
// folder on another file system.
struct TLink {
    std::string Name, Target;
};

// Adds a folder under /dev/shm to the base fixture, so that links can lead onto another file
// system. Each test makes its cases through MakeCase, which has to run before Expand, Names or
// ExpectLinksKept because it sets the folders they work on.
class CgmFileLinkTest : public CgmFileTest {
protected:
    void SetUp() override {
        // Comes first, because the name of the second folder is taken from the base fixture's
        // folder and so is as distinct as that one.
        CgmFileTest::SetUp();
        // A new file made beside a link in the test's folder could not be
        // renamed onto a file here.
        other_ = std::filesystem::path("/dev/shm") / Path("x").parent_path().filename();
        std::filesystem::remove_all(other_);
        std::filesystem::create_directories(other_);
        struct stat here {}, there {};
        ASSERT_EQ(::stat(Path("").c_str(), &here), 0);
        ASSERT_EQ(::stat(other_.c_str(), &there), 0);
        // On one and the same device a rename between the folders would work, and the cases that
        // cross file systems would pass without proving anything.
        ASSERT_NE(here.st_dev, there.st_dev) << "/dev/shm is no file system of its own";
    }
    void TearDown() override {
        // googletest calls this even after a failed ASSERT in SetUp, so the second folder does not
        // stay behind on a machine where the device check fails.
        std::filesystem::remove_all(other_);
        CgmFileTest::TearDown();
    }

    // Makes the case's folders ("project", "library" here and on the other
    // file system) and its links.
    void MakeCase(const std::string& name, const std::vector<TLink>& links) {
        caseDir_ = Path(name);
        caseOther_ = other_ / name;
        for (const char* folder : {"project", "library"}) {
            std::filesystem::create_directories(caseDir_ / folder);
            std::filesystem::create_directories(caseOther_ / folder);
        }
        // A link may be made before its target exists, which the loops, the dangling links and the
        // pipe depend on. Targets without a placeholder stay relative and are resolved from the
        // folder of the link, not from the working directory.
        for (const TLink& link : links) std::filesystem::create_symlink(Expand(link.Target), caseDir_ / link.Name);
    }
    // Replaces the first occurrence of each placeholder and returns other text unchanged:
    // "{other}/library/model.cgm" becomes a full path, "../library/model.cgm" stays as it is.
    std::filesystem::path Expand(std::string text) const {
        for (auto [key, value] : {std::pair{"{case}", caseDir_}, std::pair{"{other}", caseOther_}})
            if (const auto at = text.find(key); at != std::string::npos) text.replace(at, strlen(key), value.string());
        return text;
    }
    // Every name under both folders of the case, links included.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        // The walk does not enter linked folders. is_directory does follow links, so a link onto a
        // folder would be skipped if is_symlink were not asked as well. The error code keeps loops
        // and dangling links from throwing there. The prefix tells equal names in the two folders
        // apart.
        for (const auto& [root, prefix] : {std::pair{caseDir_, "{case}/"}, std::pair{caseOther_, "{other}/"}})
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
                if (std::error_code ec; !entry.is_directory(ec) || entry.is_symlink())
                    names.insert(prefix + entry.path().lexically_relative(root).string());
        return names;
    }
    void ExpectLinksKept(const std::vector<TLink>& links) const {
        for (const TLink& link : links) {
            std::error_code ec;
            // Reads what the link holds without following it. If a save had put a plain file in
            // its place, the call would fail and give an empty path, which differs from the
            // target.
            EXPECT_EQ(std::filesystem::read_symlink(caseDir_ / link.Name, ec), Expand(link.Target)) << link.Name;
        }
    }

private:
    std::filesystem::path other_, caseDir_, caseOther_;
};

mode_t ModeOf(const std::filesystem::path& file) {
    struct stat st {};
    // stat follows links, so this is the mode of the file behind them. The mask drops the file
    // type and keeps the permission bits; a file that cannot be examined gives 0.
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

mode_t NewFileMode() {
    // The mask can only be read by setting one, so it is 0 for a moment and put back by the next
    // call. It belongs to the whole process, so no other thread should create files meanwhile.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022, for example, a new file gets 0644.
    return 0666 & ~mask;
}

TEST_F(CgmFileLinkTest, ASaveThroughLinksWritesTheFileBehindThemAndKeepsThem) {
    testing::TSampleModel sample = BuildSampleModel();
    const std::vector<std::uint8_t> image = BuildModelFileImage(sample.Model.get());
    struct Case {
        std::string What;
        std::vector<TLink> Links;
        // The file the save must write; there before it when Existing.
        std::string File;
        bool Existing;
    };
    const std::vector<Case> cases = {
        {"relative", {{"project/link.cgm", "../library/model.cgm"}}, "{case}/library/model.cgm", true},
        {"absolute", {{"project/link.cgm", "{case}/library/model.cgm"}}, "{case}/library/model.cgm", true},
        // Relative, relative into another folder, absolute onto another
        // file system.
        {"chain",
         {{"project/link.cgm", "next.cgm"},
          {"project/next.cgm", "../library/last.cgm"},
          {"library/last.cgm", "{other}/library/model.cgm"}},
         "{other}/library/model.cgm",
         true},
        // The file the link names is made, as writing through it would.
        {"nowhere", {{"project/link.cgm", "../library/new.cgm"}}, "{case}/library/new.cgm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        MakeCase(c.What, c.Links);
        const std::filesystem::path file = Expand(c.File);
        if (c.Existing) {
            WriteFile(file, std::vector<std::uint8_t>(5000, 0xEE));
            // 0640 differs from the 0644 that a new file gets under the common mask 022, so a save
            // that forgot to carry the mode over would show.
            std::filesystem::permissions(file, std::filesystem::perms(0640));
        }
        std::set<std::string> names = Names();
        // For a file that was there this adds nothing, as a set holds a name once. In the
        // "nowhere" case it adds the single new name that the save may leave.
        names.insert(c.File);

        platform::testing::TRecordedReplaceCalls calls;
        // Installed after the case's files are set up, so the record holds the steps of the save
        // alone. It is declared after the recorder and therefore ends before it.
        platform::ScopedReplaceCalls scope(calls);
        std::error_code error;
        // The save gets the first link only; in the chain it has to follow two more by itself.
        ASSERT_TRUE(SaveModelFile(Path(c.What) / c.Links.front().Name, sample.Model.get(), &error)) << error.message();
        EXPECT_FALSE(error);
        ExpectLinksKept(c.Links);
        EXPECT_EQ(ReadFile(file), image);
        // A user's model outlasts a crash: the file, then its new name in
        // the folder of the file behind the links, reach the disk.
        const std::filesystem::path folder = std::filesystem::canonical(file.parent_path());
        // The order matters. If the rename came before the file's sync, a crash could leave the
        // name on content that never reached the disk, and without the folder's sync the rename
        // itself could be lost. Each step is in the target's folder, because a rename cannot cross
        // file systems.
        EXPECT_EQ(calls.Steps(), (std::vector<platform::testing::TReplaceStep>{
                                     {"sync file", folder}, {"rename", folder}, {"sync folder", folder}}));
        // A replaced file keeps its permissions, while a file made for a dangling link gets those
        // of any new file.
        EXPECT_EQ(ModeOf(file), c.Existing ? 0640 : NewFileMode());
        // No new file is left beside the links or the file.
        EXPECT_EQ(Names(), names);
    }
}

TEST_F(CgmFileLinkTest, ASaveThroughLinksThatFailsSaysWhyAndChangesNothing) {
    testing::TSampleModel sample = BuildSampleModel();
    const std::vector<std::uint8_t> old(100, 0x11);
    struct Case {
        std::string What;
        std::vector<TLink> Links;
        std::errc Error;
        // The save runs as on a full disk.
        bool Full = false;
    };
    const std::vector<Case> cases = {
        {"loop", {{"project/a.cgm", "b.cgm"}, {"project/b.cgm", "a.cgm"}}, std::errc::too_many_symbolic_link_levels},
        {"onto_itself", {{"project/a.cgm", "a.cgm"}}, std::errc::too_many_symbolic_link_levels},
        {"missing_folder", {{"project/a.cgm", "../missing/model.cgm"}}, std::errc::no_such_file_or_directory},
        {"onto_a_folder", {{"project/a.cgm", "{other}/library"}}, std::errc::is_a_directory},
        // A pipe stands for a device here: neither is replaced by a plain file.
        {"onto_a_pipe", {{"project/a.cgm", "pipe"}}, std::errc::operation_not_supported},
        {"full", {{"project/a.cgm", "{other}/library/model.cgm"}}, std::errc::file_too_large, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        MakeCase(c.What, c.Links);
        // Written in every case, though only "full" links to it, so the check that it is unchanged
        // holds for all of them. It must follow MakeCase, which creates its folder.
        WriteFile(Expand("{other}/library/model.cgm"), old);
        // Made after the link that names it and before the names are listed, so it belongs to the
        // state that must not change.
        ASSERT_EQ(::mkfifo(Expand("{case}/project/pipe").c_str(), 0644), 0);
        const std::set<std::string> names = Names();

        std::error_code error;
        auto save = [&] { return SaveModelFile(Path(c.What) / c.Links.front().Name, sample.Model.get(), &error); };
        // Only the "full" case runs under the limit of 1000 bytes; the others must fail because of
        // their links alone.
        EXPECT_FALSE(c.Full ? platform::testing::WithFileSizeLimit(1000, save) : save());
        EXPECT_EQ(error, c.Error) << error.message();
        ExpectLinksKept(c.Links);
        EXPECT_EQ(ReadFile(Expand("{other}/library/model.cgm")), old);
        // Checked by type and not by reading, since opening a pipe that has no writer would block
        // the test.
        EXPECT_TRUE(std::filesystem::is_fifo(Expand("{case}/project/pipe")));
        // The same names as before: no half-written file remains beside the links or in the folder
        // they lead to.
        EXPECT_EQ(Names(), names);
    }
}

}  // namespace
}  // namespace vn3d
