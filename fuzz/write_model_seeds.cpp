// Writes the seed corpora of the model file and 3DS fuzz targets from the
// test fixtures: model_seed_writer <fuzz/corpus folder>.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/cgm_file.h"
#include "engine/tests/cgm_fixtures.h"

namespace {

// An existing file is replaced. A folder that cannot be made throws from create_directories
// instead of giving false; false reports a stream that failed to open or to take the bytes.
bool Write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A version 5 image with one float of a chunk's payload replaced.
std::vector<std::uint8_t> WithFloat(const std::vector<std::uint8_t>& good, std::int32_t type, int n, std::size_t offset,
                                    float value) {
    // The image is taken apart and encoded anew, so offset counts bytes from the start of the
    // chunk's payload, not of the file. FindChunk's result serves as an index straight away, so
    // type and n must name a chunk that the image has.
    vn3d::testing::TTestImage image = vn3d::testing::DecodeImage(good);
    vn3d::testing::PatchF32(image.Chunks[static_cast<std::size_t>(vn3d::testing::FindChunk(image, type, n))].Payload,
                            offset, value);
    return vn3d::testing::EncodeImage(image);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    using namespace vn3d;
    // Comes before the first model is built or encoded below.
    testing::InitModelFileEngine();
    const std::filesystem::path cgm = std::filesystem::path(argv[1]) / "engine_cgm_parse_fuzz";
    const std::filesystem::path tds = std::filesystem::path(argv[1]) / "engine_import_3ds_fuzz";
    bool ok = true;
    {
        testing::TSampleModel sample = testing::BuildSampleModel();
        // Write stands left of && so that it runs even after an earlier failure: one bad path
        // still leaves the other seeds written, and ok stays false once it has turned false.
        ok = Write(cgm / "sample_v5.cgm", BuildModelFileImage(sample.Model.get())) && ok;
    }
    {
        TModelPtr empty(NewModel());
        ok = Write(cgm / "empty_v5.cgm", BuildModelFileImage(empty.get())) && ok;
    }
    // Damaged by floats that are no number: a vertex, a key, a skin's rest
    // place, a UVW size, a legacy triangle, a group's position.
    {
        constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
        constexpr float kInf = std::numeric_limits<float>::infinity();
        testing::TSampleModel sample = testing::BuildSampleModel();
        // Each WithFloat call below starts from this same undamaged image and returns a new one,
        // so every seed made from it carries exactly one bad float.
        const std::vector<std::uint8_t> good = BuildModelFileImage(sample.Model.get());
        ok = Write(cgm / "nan_vertex_v5.cgm", WithFloat(good, ckVertices, 0, 0, kNaN)) && ok;
        ok = Write(cgm / "inf_key_v5.cgm", WithFloat(good, ckAnimationKeys, 0, 9, kInf)) && ok;
        ok = Write(cgm / "inf_skin_rest_v5.cgm", WithFloat(good, ckModifier, 1, 4 + 8 + 16, -kInf)) && ok;
        ok = Write(cgm / "nan_uvw_size_v5.cgm", WithFloat(good, ckModifier, 0, 4 + 18, kNaN)) && ok;
        std::vector<std::uint8_t> legacy = testing::BuildVersion0Image();
        // Patched in place without decoding, so the offset counts from the start of the whole
        // image: 256 + 56 + 10 = 322.
        testing::PatchF32(legacy, 256 + 56 + 10, kInf);
        ok = Write(cgm / "inf_legacy_v0.cgm", legacy) && ok;
        std::vector<std::uint8_t> groups = testing::BuildVersion2Image();
        testing::PatchF32(groups, 900 + 14 + 48, kNaN);
        ok = Write(cgm / "nan_group_v2.cgm", groups) && ok;
    }
    ok = Write(cgm / "legacy_v0.cgm", testing::BuildVersion0Image()) && ok;
    ok = Write(cgm / "groups_v2.cgm", testing::BuildVersion2Image()) && ok;
    // One builder makes both seeds; its argument is the only difference between this call and the
    // next.
    ok = Write(cgm / "chunks_v3.cgm", testing::BuildVersion3Image(3)) && ok;
    ok = Write(cgm / "chunks_v4.cgm", testing::BuildVersion3Image(4)) && ok;

    // A rectangle 2 wide and 6 high in the plane z = 4, with one texture coordinate per vertex,
    // split into two triangles that share the edge from vertex 0 to vertex 2.
    const testing::T3dsObject quad{"Wall",
                                   {{0, 0, 4}, {2, 0, 4}, {2, 6, 4}, {0, 6, 4}},
                                   {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                                   {{0, 1, 2}, {0, 2, 3}}};
    testing::T3dsObject bare = quad;
    bare.Name = "Bare";
    // Leaves an object with vertices and faces but no texture coordinates, so two_objects.3ds
    // holds one object of each kind.
    bare.Uvs.clear();
    ok = Write(tds / "two_objects.3ds", testing::Build3dsImage({quad, bare})) && ok;
    ok = Write(tds / "no_objects.3ds", testing::Build3dsImage({})) && ok;
    // Damaged: a vertex and a texture coordinate that are no number,
    // vertices that centring would move past the float range, a file cut
    // short of its main chunk.
    testing::T3dsObject nanVertex = quad;
    nanVertex.Vertices[1].y = std::numeric_limits<float>::quiet_NaN();
    ok = Write(tds / "nan_vertex.3ds", testing::Build3dsImage({nanVertex})) && ok;
    testing::T3dsObject infUv = quad;
    infUv.Uvs[2].first = -std::numeric_limits<float>::infinity();
    ok = Write(tds / "inf_uv.3ds", testing::Build3dsImage({infUv})) && ok;
    // Each x is finite, as a float reaches about 3.4e38, but the distance from -3e38 to 3e38 is
    // 6e38, which overflows to infinity in float arithmetic.
    const testing::T3dsObject far{"Far", {{3e38f, 0, 0}, {3e38f, 1, 0}, {-3e38f, 0, 1}}, {}, {{0, 1, 2}}};
    ok = Write(tds / "far_centring.3ds", testing::Build3dsImage({far})) && ok;
    std::vector<std::uint8_t> cut = testing::Build3dsImage({quad, bare});
    // Drops the last 10 bytes and leaves the rest as built, so lengths recorded earlier in the
    // image still describe the full file.
    cut.resize(cut.size() - 10);
    ok = Write(tds / "truncated.3ds", cut) && ok;
    // Exit code 1 means that at least one seed was not written; 2, above, means wrong arguments.
    return ok ? 0 : 1;
}
