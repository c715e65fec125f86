#include "assets/tests/human_fixture.h"

#include "client/world/startup_services.h"
#include "engine/textures.h"
#include "platform/paths.h"

namespace zarvo::testing {

std::filesystem::path DataSetFolder() { return ZARVO_DATA_SET_DIR; }

void DataSetHumanTest::SetUp() {
    RulesTest::SetUp();
    // The models and pictures are looked up where the data set lies.
    platform::SetProgramFolderForTests(DataSetFolder());
    ProgramFolder = DataSetFolder();
    map = NewRulesMap();
    // As on the client's threads, models read while a map is shown put
    // their textures into that map's table.
    previousTable_ = vn3d::CurrentTextureTable;
    vn3d::CurrentTextureTable = map->TextureTable.get();
}

void DataSetHumanTest::TearDown() {
    vn3d::CurrentTextureTable = previousTable_;
    RulesTest::TearDown();
}

TPlayer* DataSetHumanTest::Human(const THumanLook& look) {
    TPlayer* creature = Creature<TPlayer>(map);
    creature->Gender = look.Gender;
    creature->BodyStyle = look.Body;
    creature->FaceStyle = look.Face;
    creature->FacePattern = look.FacePattern;
    creature->HairStyle = look.Hair;
    creature->HairPattern = look.HairPattern;
    creature->ImageFlags = kImageHumanModel;
    creature->BuildModel();
    return creature;
}

}  // namespace zarvo::testing
