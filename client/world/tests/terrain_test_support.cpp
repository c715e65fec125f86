/*
 * Sets up and takes down the terrain tests' world and builds what they start from. TerrainWithGrid
 * creates a world without grids, hangs a terrain on it through MakeTerrain and adds one grid at
 * the wanted origin. SetUp and TearDown both clear the global mesh factory, so no test inherits
 * another's.
 */
#include "client/world/tests/terrain_test_support.h"

#include "engine/cgm_file.h"
#include "engine/model_records.h"
#include "engine/textures.h"
#include "platform/paths.h"

namespace zarvo::testing {

void TerrainTest::SetUp() {
    WorldCoreTest::SetUp();
    CreateNavigationMesh = nullptr;
}

void TerrainTest::TearDown() {
    // The terrain unit is finalized while the world fixture still stands, hence before the base
    // TearDown.
    FinalizeTerrainUnit();
    CreateNavigationMesh = nullptr;
    WorldCoreTest::TearDown();
}

TTerrain* TerrainTest::MakeTerrain(TWorld* target) {
    auto terrain = std::make_unique<TTerrain>(target);
    TTerrain* raw = terrain.get();
    // The world owns the terrain from here; the returned pointer is borrowed.
    target->Terrain = std::move(terrain);
    return raw;
}

TTerrain* TerrainTest::TerrainWithGrid(std::int32_t originX, std::int32_t originY, std::int32_t width,
                                       std::int32_t height) {
    map = Root->NewWorld(0, 0);
    TTerrain* terrain = MakeTerrain(map);
    auto* grid = static_cast<TMap*>(terrain->AddMap(width, height));
    grid->OriginX = originX;
    grid->OriginY = originY;
    return terrain;
}

std::filesystem::path TerrainTest::WriteGroundModel(const char* relativeName) {
    vn3d::TModelPtr model = MakeModel(TModelShape{});
    vn3d::TBaseTextureTable* table = vn3d::CurrentTextureTable;
    vn3d::TBaseTextureClass* texture = table->AddTexture(4, 4, relativeName);
    // 4 x 4 pixels of 4 bytes, 64 bytes in all.
    texture->Pixels.assign(4 * 4 * 4, 200);
    model->Elements->Get(0)->Texture = texture;
    const std::filesystem::path path = platform::ResolvePathForWrite(program, relativeName);
    std::filesystem::create_directories(path.parent_path());
    EXPECT_TRUE(vn3d::SaveModelFile(path, model.get())) << path;
    return path;
}

}  // namespace zarvo::testing
