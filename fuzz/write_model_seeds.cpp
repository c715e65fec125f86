// Writes the seed corpora of the model file and 3DS fuzz targets from the
// test fixtures: model_seed_writer <fuzz/corpus folder>.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/cgm_file.h"
#include "engine/tests/cgm_fixtures.h"

namespace {

bool Write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    using namespace vn3d;
    testing::InitModelFileEngine();
    const std::filesystem::path cgm = std::filesystem::path(argv[1]) / "engine_cgm_parse_fuzz";
    const std::filesystem::path tds = std::filesystem::path(argv[1]) / "engine_import_3ds_fuzz";
    bool ok = true;
    {
        testing::TSampleModel sample = testing::BuildSampleModel();
        ok = Write(cgm / "sample_v5.cgm", BuildModelFileImage(sample.Model.get())) && ok;
    }
    {
        TModelPtr empty(NewModel());
        ok = Write(cgm / "empty_v5.cgm", BuildModelFileImage(empty.get())) && ok;
    }
    ok = Write(cgm / "legacy_v0.cgm", testing::BuildVersion0Image()) && ok;
    ok = Write(cgm / "groups_v2.cgm", testing::BuildVersion2Image()) && ok;
    ok = Write(cgm / "chunks_v3.cgm", testing::BuildVersion3Image(3)) && ok;
    ok = Write(cgm / "chunks_v4.cgm", testing::BuildVersion3Image(4)) && ok;

    const testing::T3dsObject quad{"Wall",
                                   {{0, 0, 4}, {2, 0, 4}, {2, 6, 4}, {0, 6, 4}},
                                   {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                                   {{0, 1, 2}, {0, 2, 3}}};
    testing::T3dsObject bare = quad;
    bare.Name = "Bare";
    bare.Uvs.clear();
    ok = Write(tds / "two_objects.3ds", testing::Build3dsImage({quad, bare})) && ok;
    ok = Write(tds / "no_objects.3ds", testing::Build3dsImage({})) && ok;
    return ok ? 0 : 1;
}
