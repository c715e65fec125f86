#include "engine/import_3ds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/model_range.h"
#include "engine/tests/cgm_fixtures.h"
#include "platform/text.h"

namespace vn3d {
namespace {

using testing::Build3dsImage;
using testing::T3dsObject;
using testing::T3dsWriter;

class Import3dsTest : public ::testing::Test {
protected:
    void SetUp() override { testing::InitModelFileEngine(); }
};

// A quad of two faces in the file's x-y plane at z = 4 (the model's y).
T3dsObject Quad(const std::string& name) {
    return {name,
            {{0, 0, 4}, {2, 0, 4}, {2, 6, 4}, {0, 6, 4}},
            {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
            {{0, 1, 2}, {0, 2, 3}}};
}

TEST_F(Import3dsTest, ImportsAnObjectWithSwappedAxesAroundItsCentre) {
    TModelPtr m = Import3DSBuffer(Build3dsImage({Quad("Wall")}));
    ASSERT_TRUE(m);
    ASSERT_EQ(m->Elements->Count(), 1);
    TElementRecord* e = m->Elements->Get(0);
    EXPECT_EQ(GetElementName(e), u"Wall");
    EXPECT_EQ(e->Kind, ekMesh);
    // The file's (x, y, z) become (x, z, y); the centre (1, 4, 3) becomes
    // the element's position and the vertices are relative to it.
    EXPECT_FLOAT_EQ(e->Position.x, 1);
    EXPECT_FLOAT_EQ(e->Position.y, 4);
    EXPECT_FLOAT_EQ(e->Position.z, 3);
    ASSERT_EQ(e->VertexCount(), 4);
    const TVertexRecord& v2 = e->Front()[2];
    EXPECT_FLOAT_EQ(v2.BasePosition.x, 1);
    EXPECT_FLOAT_EQ(v2.BasePosition.y, 0);
    EXPECT_FLOAT_EQ(v2.BasePosition.z, 3);
    EXPECT_FLOAT_EQ(v2.Position.z, 3);
    EXPECT_EQ(v2.TexCoord.x, 1);
    EXPECT_EQ(v2.TexCoord.y, 1);
    EXPECT_EQ(v2.TexCoord.z, 0);
    // Both buffers hold the same vertices.
    EXPECT_EQ(e->Buffers[0][3].BasePosition.z, e->Buffers[1][3].BasePosition.z);
    // Smoothed normals: the quad lies in the model's x-z plane.
    EXPECT_NEAR(std::abs(v2.Normal.y), 1.0f, 1e-6f);
    ASSERT_EQ(e->FaceCount(), 2);
    EXPECT_EQ(e->Faces[1].Index[2], 3);
    EXPECT_EQ(e->Faces[1].Extra, 0);
    EXPECT_EQ(e->VertexCapacity, 4);
    EXPECT_EQ(e->FaceCapacity, 2);
    // Bounds: the element's vertices moved by its position.
    EXPECT_FLOAT_EQ(m->BoundsMax.x, 2);
    EXPECT_FLOAT_EQ(m->BoundsMax.y, 4);
    EXPECT_FLOAT_EQ(m->BoundsMax.z, 6);
}

TEST_F(Import3dsTest, FollowsTheFileForEdgeCases) {
    // No texture-coordinate chunk: coordinates 0.
    T3dsObject noUv = Quad("Bare");
    noUv.Uvs.clear();
    // A face index equal to the vertex count becomes 0.
    T3dsObject badIndex = Quad("Bad");
    badIndex.Faces = {{0, 1, 4}};

    TModelPtr m = Import3DSBuffer(Build3dsImage({noUv}));
    ASSERT_TRUE(m);
    ASSERT_EQ(m->Elements->Count(), 1);
    for (const TVertexRecord& v : m->Elements->Get(0)->Front()) {
        EXPECT_EQ(v.TexCoord.x, 0);
        EXPECT_EQ(v.TexCoord.y, 0);
    }

    m = Import3DSBuffer(Build3dsImage({badIndex}));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Elements->Get(0)->Faces[0].Index[2], 0);

    // Two objects of one name: two elements of that name.
    m = Import3DSBuffer(Build3dsImage({Quad("Twin"), Quad("Twin")}));
    ASSERT_TRUE(m);
    ASSERT_EQ(m->Elements->Count(), 2);
    EXPECT_EQ(GetElementName(m->Elements->Get(0)), u"Twin");
    EXPECT_EQ(GetElementName(m->Elements->Get(1)), u"Twin");
    EXPECT_NE(m->Elements->Get(0)->ElementId, m->Elements->Get(1)->ElementId);

    // Mesh data without objects: a model without elements.
    m = Import3DSBuffer(Build3dsImage({}));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Elements->Count(), 0);
    EXPECT_EQ(m->BoundsMax.x, 0);
    EXPECT_EQ(m->BoundsMin.y, 0);
}

TEST_F(Import3dsTest, RefusesAWrongFirstChunkAndMissingFiles) {
    std::vector<std::uint8_t> image = Build3dsImage({Quad("Wall")});
    image[0] = 0x3D;
    EXPECT_FALSE(Import3DSBuffer(image));
    EXPECT_FALSE(Import3DSBuffer({}));
    EXPECT_FALSE(Import3DSBuffer(std::vector<std::uint8_t>{0x4D, 0x4D, 6}));
    EXPECT_FALSE(Import3DSFile(std::filesystem::path("/nonexistent/model.3ds")));
    EXPECT_FALSE(Import3DSFile(std::u16string()));
}

TEST_F(Import3dsTest, ReadsFromAFile) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("import3ds_" + std::to_string(::getpid()) + ".3DS");
    const std::vector<std::uint8_t> image = Build3dsImage({Quad("Wall"), Quad("Door")});
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    TModelPtr m = Import3DSFile(platform::Utf8ToUtf16(path.string()));
    std::filesystem::remove(path);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->Elements->Count(), 2);
    EXPECT_EQ(GetElementName(m->Elements->Get(1)), u"Door");
}

// A face list needs a vertex list before it.
TEST_F(Import3dsTest, SkipsAFaceListWithoutVertices) {
    T3dsWriter w;
    w.Begin(k3dsMain);
    w.Begin(k3dsMeshData);
    w.Begin(0x3D3E);
    w.Version(3);
    w.End();
    w.BeginObject("Faces");
    w.Begin(k3dsTriangleMesh);
    w.FaceList({{0, 1, 2}});
    w.End();
    w.End();
    w.End();
    w.End();
    TModelPtr m = Import3DSBuffer(w.Take());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Elements->Count(), 0);
}

// Lists, names and chunks never reach past what holds them.
TEST_F(Import3dsTest, StaysWithinChunksAndTheFile) {
    // A vertex count beyond the chunk: only the vertices present are read.
    {
        T3dsWriter w;
        w.Begin(k3dsMain);
        w.Begin(k3dsMeshData);
        w.Begin(0x3D3E);
        w.Version(3);
        w.End();
        w.BeginObject("Short");
        w.Begin(k3dsTriangleMesh);
        w.VertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 60000);
        w.FaceList({{0, 1, 2}});
        w.End();
        w.End();
        w.End();
        w.End();
        TModelPtr m = Import3DSBuffer(w.Take());
        ASSERT_TRUE(m);
        ASSERT_EQ(m->Elements->Count(), 1);
        EXPECT_EQ(m->Elements->Get(0)->VertexCount(), 3);
    }
    // A name longer than its window is cut at the window; a name whose
    // chunk ends before any terminator is cut at the chunk's end.
    {
        T3dsWriter w;
        w.Begin(k3dsMain);
        w.Begin(k3dsMeshData);
        w.Begin(0x3D3E);
        w.Version(3);
        w.End();
        const std::string longName(1500, 'n');
        w.BeginObject(longName);
        w.End();
        w.Begin(k3dsNamedObject);
        w.Out().bytes("Cut", 3);
        w.End();
        w.BeginObject("Last");
        w.Begin(k3dsTriangleMesh);
        w.VertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        w.FaceList({{0, 1, 2}});
        w.End();
        w.End();
        w.End();
        w.End();
        TModelPtr m = Import3DSBuffer(w.Take());
        ASSERT_TRUE(m);
        ASSERT_EQ(m->Elements->Count(), 1);
        EXPECT_EQ(GetElementName(m->Elements->Get(0)), u"Last");
    }
    // A vertex list reaching past its triangle mesh ends that mesh's walk:
    // no element from it, and nothing read beyond its parent.
    {
        T3dsWriter w;
        w.Begin(k3dsMain);
        w.Begin(k3dsMeshData);
        w.Begin(0x3D3E);
        w.Version(3);
        w.End();
        w.BeginObject("Over");
        w.Begin(k3dsTriangleMesh);
        w.VertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        w.FaceList({{0, 1, 2}});
        w.End();
        w.End();
        w.End();
        w.End();
        std::vector<std::uint8_t> image = w.Take();
        // The vertex list is the first chunk of the triangle mesh.
        std::size_t at = 0;
        for (std::size_t i = 0; i + 1 < image.size(); ++i)
            if (image[i] == 0x10 && image[i + 1] == 0x41) {
                at = i;
                break;
            }
        ASSERT_NE(at, 0u);
        testing::PatchI32(image, at + 2, 5000);
        TModelPtr m = Import3DSBuffer(image);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->Elements->Count(), 0);
    }
}

// A main chunk that reaches past the end of the file is a truncated file;
// an intact file without objects still opens, empty.
TEST_F(Import3dsTest, TruncatedFilesAreRefused) {
    const std::vector<std::uint8_t> image = Build3dsImage({Quad("First"), Quad("Second")});
    ASSERT_TRUE(Import3DSBuffer(image));
    for (std::size_t size = 0; size < image.size(); ++size) {
        std::vector<std::uint8_t> part(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(Import3DSBuffer(part)) << size;
    }
    const std::string junk("MM\x10\x00\x00\x00junkjunk", 14);
    EXPECT_FALSE(Import3DSBuffer(std::vector<std::uint8_t>(junk.begin(), junk.end())));
    // A main chunk shorter than its own head.
    std::vector<std::uint8_t> empty = Build3dsImage({});
    testing::PatchI32(empty, 2, 5);
    EXPECT_FALSE(Import3DSBuffer(empty));
    EXPECT_TRUE(Import3DSBuffer(Build3dsImage({})));
}

// Positions and texture coordinates that are no finite number, and vertices
// that centring would move past the float range, refuse the file.
TEST_F(Import3dsTest, ValuesThatAreNoFiniteFloatRefuseTheFile) {
    struct Case {
        const char* what;
        std::size_t vertex;
        int field;  // 0-2: position x, y, z; 3-4: u, v
    };
    for (const Case& c : {Case{"x", 0, 0}, {"y", 1, 1}, {"z", 2, 2}, {"u", 3, 3}, {"v", 1, 4}})
        for (float value : testing::kNotFinite) {
            T3dsObject object = Quad("Bad");
            if (c.field < 3) {
                float* p[] = {&object.Vertices[c.vertex].x, &object.Vertices[c.vertex].y, &object.Vertices[c.vertex].z};
                *p[c.field] = value;
            } else {
                (c.field == 3 ? object.Uvs[c.vertex].first : object.Uvs[c.vertex].second) = value;
            }
            EXPECT_FALSE(Import3DSBuffer(Build3dsImage({Quad("Good"), object}))) << c.what << " " << value;
        }

    // Centred on x = 1e38, the vertex at -3e38 would lie at -4e38.
    T3dsObject far{"Far", {{3e38f, 0, 0}, {3e38f, 1, 0}, {-3e38f, 0, 1}}, {}, {{0, 1, 2}}};
    EXPECT_FALSE(Import3DSBuffer(Build3dsImage({far})));
    // Vertices as far apart whose centre lies between them import, with
    // finite normals.
    far.Vertices = {{3e38f, 0, 0}, {-3e38f, 0, 0}, {0, 1, 0}};
    TModelPtr m = Import3DSBuffer(Build3dsImage({far}));
    ASSERT_TRUE(m);
    for (const TVertexRecord& v : m->Elements->Get(0)->Front()) {
        EXPECT_TRUE(VectorFinite(v.Normal));
        EXPECT_TRUE(VectorFinite(v.BasePosition));
    }
    EXPECT_NEAR(std::abs(m->Elements->Get(0)->Front()[0].Normal.y), 1.0f, 1e-6f);
}

}  // namespace
}  // namespace vn3d
