// The composite human model: body by gender and style, face and hair
// textures in the map's table, hair geometry from a hair model, blinking,
// missing files, records that rebuild the model, and the swap while another
// thread holds the model.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <string>
#include <vector>

#include "client/world/tests/rules_fixture.h"
#include "client/world/thing_record.h"
#include "engine/cgm_file.h"
#include "engine/model_editing.h"
#include "engine/model_records.h"
#include "engine/textures.h"
#include "platform/text.h"

namespace zarvo::testing {
namespace {

// A triangle around a point.
std::vector<vn3d::TVertexRecord> Triangle(vn3d::TVector3 at) {
    // Three corners, the second and third 0.1 away along x and y. The first is the given point
    // itself, which is why tests can read a single vertex, Front()[0], and compare it with that
    // point.
    std::vector<vn3d::TVertexRecord> out;
    for (vn3d::TVector3 p : {vn3d::TVector3{at.x, at.y, at.z}, vn3d::TVector3{at.x + 0.1f, at.y, at.z},
                             vn3d::TVector3{at.x, at.y + 0.1f, at.z}}) {
        vn3d::TVertexRecord v;
        // Both positions start equal. The hair tests read BasePosition, so a vertex with only
        // Position set would tell them nothing.
        v.Position = p;
        v.BasePosition = p;
        v.Normal = {0, 0, 1};
        out.push_back(v);
    }
    return out;
}

// The triangle is given relative to the element, while its origin goes into Position; the two are
// not added together here. Keeping them apart lets the hair test tell which origin was subtracted
// and which was added. The returned pointer may be dropped, since the element belongs to the model
// passed in.
vn3d::TElementRecord* AddElement(vn3d::TModelRecord* model, const std::u16string& name, vn3d::TVector3 position,
                                 vn3d::TVector3 triangleAt) {
    auto vertices = Triangle(triangleAt);
    vn3d::TElementRecord* e = vn3d::NewElement(model, vertices);
    vn3d::SetElementName(e, name);
    e->Position = position;
    return e;
}

// A body model: a marker element that names it, "Head" and "Hair".
void WriteBody(const std::filesystem::path& path, const std::u16string& marker) {
    vn3d::TModelPtr model(vn3d::NewModel());
    AddElement(model.get(), marker, {0, 0, 0}, {0, 0, 0});
    AddElement(model.get(), u"Head", {0, 1.6f, 0}, {0, 0, 0});
    // Hair is the one body element with its triangle off zero. Its 0.5 marks the body's own hair,
    // and its height of 1.8 enters the shift of a hair model's vertices.
    AddElement(model.get(), u"Hair", {0, 1.8f, 0}, {0.5f, 0.5f, 0.5f});
    vn3d::ComputeModelBounds(model.get());
    // A fatal assertion needs a void function and ends this helper alone: the caller runs on with
    // the failure recorded.
    ASSERT_TRUE(vn3d::SaveModelFile(path, model.get())) << path;
}

// Writes a picture of one colour, two pixels wide; the texture test checks that width to see that
// the file was really read.
void WriteImage(const std::filesystem::path& path, QRgb colour) {
    QImage image(2, 2, QImage::Format_RGB888);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "BMP")) << path;
}

// Puts a small set of bodies, hair and pictures on disk and makes a creature that has not built
// its model yet. What is left out matters as much: there is no body 7, no hair model 4 and no face
// pattern 9, and tests count on those being missing.
class HumanModelTest : public RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        WriteBody(models / "Human_Female02.cgm", u"Female02");
        WriteBody(models / "Human_Male02.cgm", u"Male02");
        WriteBody(models / "Human_Male03.cgm", u"Male03");
        vn3d::TModelPtr hair(vn3d::NewModel());
        AddElement(hair.get(), u"Hair", {0.1f, 0.2f, 0.3f}, {1.0f, 2.0f, 3.0f});
        ASSERT_TRUE(vn3d::SaveModelFile(models / "Female_Hair03.cgm", hair.get()));
        std::filesystem::create_directories(program / "images");
        WriteImage(program / "images" / "zv_Human_FemaleFace1_1.bmp", qRgb(200, 150, 120));
        WriteImage(program / "images" / "zv_Human_FemaleFace1_b.bmp", qRgb(180, 130, 100));
        WriteImage(program / "images" / "zv_Hair1_1.bmp", qRgb(90, 60, 20));
        map = NewRulesMap();
        creature = Creature<TPlayer>(map);
        // This flag lets BuildHumanModel build the body; with it cleared the call goes no further
        // than filling in the style numbers.
        creature->ImageFlags = kImageHumanModel;
    }

    // Searches the model that is current at the time of the call. Ask again after each build,
    // because a build can replace the model and leave an earlier element pointer behind.
    vn3d::TElementRecord* Element(const std::u16string& name) const {
        return vn3d::FindElementByName(creature->CurrentModel(), name);
    }

    TWorld* map = nullptr;
    TPlayer* creature = nullptr;
};

// The two file names treat numbers differently. A body always gets a zero in front, so 12 gives
// 012, while a hair file gets one for 3 but none for 123. Face names say Female whatever the
// body's gender.
TEST(HumanModelNames, FilesAndTexturesFollowTheStyleNumbers) {
    EXPECT_EQ(HumanBodyFileName("Female", 2), "Human_Female02.cgm");
    EXPECT_EQ(HumanBodyFileName("Male", 12), "Human_Male012.cgm");
    EXPECT_EQ(HumanFaceTextureName(3, 4), "zv_Human_FemaleFace3_4");
    EXPECT_EQ(HumanBlinkTextureName(3), "zv_Human_FemaleFace3_b");
    EXPECT_EQ(HumanHairTextureName(11), "zv_Hair1_11");
    EXPECT_EQ(HumanHairFileName(3), "Female_Hair03.cgm");
    EXPECT_EQ(HumanHairFileName(123), "Female_Hair123.cgm");
}

TEST_F(HumanModelTest, TheGenderChoosesTheBody) {
    struct Case {
        const char* gender;
        const char16_t* marker;
    };
    // Only the whole word counts, in either case: "F" and an empty gender give the male body. Each
    // round rebuilds the same creature, so finding the marker also shows that the previous body
    // was replaced.
    for (auto [gender, marker] : std::initializer_list<Case>{
             {"FEMALE", u"Female02"}, {"female", u"Female02"}, {"F", u"Male02"}, {"", u"Male02"}, {"Male", u"Male02"}}) {
        creature->Gender = gender;
        creature->BuildHumanModel();
        ASSERT_NE(creature->CurrentModel(), nullptr) << gender;
        EXPECT_NE(Element(marker), nullptr) << gender;
    }
}

TEST_F(HumanModelTest, StyleNumbersOfZeroReadAsTheirDefaults) {
    creature->BuildHumanModel();
    // The defaults are written back into the fields, not just used for the build: body style 0
    // becomes 2, the others become 1. A number already set, like the 3 below, is kept.
    EXPECT_EQ(creature->BodyStyle, 2);
    EXPECT_EQ(creature->FaceStyle, 1);
    EXPECT_EQ(creature->FacePattern, 1);
    EXPECT_EQ(creature->HairStyle, 1);
    EXPECT_EQ(creature->HairPattern, 1);
    creature->BodyStyle = 3;
    creature->BuildHumanModel();
    EXPECT_NE(Element(u"Male03"), nullptr);
}

TEST_F(HumanModelTest, FaceAndHairTexturesComeFromTheMapsTable) {
    creature->BuildHumanModel();
    vn3d::TTextureTable& table = *map->TextureTable;
    auto* face = table.FindByWideName(u"zv_Human_FemaleFace1_1");
    auto* blink = table.FindByWideName(u"zv_Human_FemaleFace1_b");
    auto* hair = table.FindByWideName(u"zv_Hair1_1");
    ASSERT_NE(face, nullptr);
    ASSERT_NE(blink, nullptr);
    ASSERT_NE(hair, nullptr);
    EXPECT_EQ(face->Width, 2);
    EXPECT_TRUE(face->HasPixels());
    // These compare addresses: the creature, the head element and the table must all share one
    // entry, not hold equal copies.
    EXPECT_EQ(creature->FaceTexture, face);
    EXPECT_EQ(creature->BlinkTexture, blink);
    EXPECT_EQ(Element(u"Head")->Texture, face);
    EXPECT_EQ(Element(u"Hair")->Texture, hair);
    ASSERT_NE(creature->HeadTextureSlot(), nullptr);
    EXPECT_EQ(*creature->HeadTextureSlot(), face);

    // Building again reuses the entries.
    const int count = table.Count();
    creature->BuildHumanModel();
    EXPECT_EQ(table.Count(), count);
    EXPECT_EQ(creature->FaceTexture, face);
}

TEST_F(HumanModelTest, AMissingPictureLeavesAnEmptyEntryThatIsNotLoadedAgain) {
    creature->FacePattern = 9;
    creature->BuildHumanModel();
    vn3d::TTextureTable& table = *map->TextureTable;
    auto* face = table.FindByWideName(u"zv_Human_FemaleFace1_9");
    ASSERT_NE(face, nullptr);
    EXPECT_FALSE(face->HasPixels());
    EXPECT_EQ(Element(u"Head")->Texture, face);
    // The picture appears later; the entry stays as it was.
    WriteImage(program / "images" / "zv_Human_FemaleFace1_9.bmp", qRgb(1, 2, 3));
    creature->BuildHumanModel();
    EXPECT_EQ(table.FindByWideName(u"zv_Human_FemaleFace1_9"), face);
    EXPECT_FALSE(face->HasPixels());
}

TEST_F(HumanModelTest, HairStylesAboveOneTakeTheHairModelsGeometry) {
    creature->BuildHumanModel();
    std::vector<vn3d::TVector3> own;
    // Values are copied out because the next build replaces the model they come from.
    for (const auto& v : Element(u"Hair")->Front()) own.push_back(v.BasePosition);
    ASSERT_EQ(own.size(), 3u);
    EXPECT_FLOAT_EQ(own[0].x, 0.5f);

    creature->HairStyle = 3;
    creature->BuildHumanModel();
    vn3d::TElementRecord* hair = Element(u"Hair");
    ASSERT_EQ(hair->VertexCount(), 3);
    // The hair model's vertices, less the body hair's origin, plus the hair
    // model element's origin.
    const vn3d::TVector3 expected = {1.0f - 0.0f + 0.1f, 2.0f - 1.8f + 0.2f, 3.0f - 0.0f + 0.3f};
    // With the body hair's origin at (0, 1.8, 0) and the hair model's at (0.1, 0.2, 0.3), the
    // vertex (1, 2, 3) ends at (1.1, 0.4, 3.3).
    const vn3d::TVector3 got = hair->Front()[0].BasePosition;
    EXPECT_NEAR(got.x, expected.x, 1e-5);
    EXPECT_NEAR(got.y, expected.y, 1e-5);
    EXPECT_NEAR(got.z, expected.z, 1e-5);
    // The hair style changes the shape only; the texture follows HairPattern, which is still 1.
    EXPECT_EQ(hair->Texture, map->TextureTable->FindByWideName(u"zv_Hair1_1"));

    // A hair style without a hair model keeps the body's own hair.
    creature->HairStyle = 4;
    creature->BuildHumanModel();
    EXPECT_FLOAT_EQ(Element(u"Hair")->Front()[0].BasePosition.x, 0.5f);
}

TEST_F(HumanModelTest, AMissingBodyLeavesNoModelAndNoBlinking) {
    creature->BodyStyle = 7;
    creature->BuildHumanModel();
    EXPECT_EQ(creature->CurrentModel(), nullptr);
    EXPECT_EQ(creature->HeadTextureSlot(), nullptr);
    for (int i = 0; i < 5; ++i) creature->Tick();
    EXPECT_EQ(creature->BlinkCountdown, 0);
}

TEST_F(HumanModelTest, WithoutTheImageFlagOnlyTheStylesAreNormalised) {
    creature->ImageFlags = 0;
    creature->BuildHumanModel();
    EXPECT_EQ(creature->CurrentModel(), nullptr);
    EXPECT_EQ(creature->BodyStyle, 2);
    EXPECT_EQ(map->TextureTable->FindByWideName(u"zv_Human_FemaleFace1_1"), nullptr);
    // The plain model is built instead.
    TModelShape shape;
    WriteModelFile(models / "PyramidGreen.cgm", shape);
    // BuildModel picks the kind of model by the image flag, so the same call below, with the flag
    // set again, gives a body with a head.
    creature->BuildModel();
    EXPECT_NE(creature->CurrentModel(), nullptr);
    EXPECT_EQ(creature->HeadTextureSlot(), nullptr);
    creature->ImageFlags = kImageHumanModel;
    creature->BuildModel();
    EXPECT_NE(Element(u"Head"), nullptr);
}

TEST_F(HumanModelTest, TheEyesCloseForTenFrames) {
    creature->BuildHumanModel();
    vn3d::TBaseTextureClass** slot = creature->HeadTextureSlot();
    ASSERT_NE(slot, nullptr);
    // Each tick first asks whether to idle (999: no), then, while the eyes
    // are open, whether to blink.
    services->QueueRandom(999);
    // 25 is the lowest number that leaves the eyes open; 24, queued next, closes them.
    services->QueueRandom(25);
    creature->Tick();
    EXPECT_EQ(*slot, creature->FaceTexture);

    services->QueueRandom(999);
    services->QueueRandom(24);
    creature->Tick();
    EXPECT_EQ(*slot, creature->BlinkTexture);
    // The tick that closes the eyes already counts, leaving 9. Eight more bring it to 1, and the
    // one after reaches 0 and puts the face back. While the eyes are closed no blink number is
    // drawn, so those ticks queue only the 999.
    EXPECT_EQ(creature->BlinkCountdown, 9);
    for (int frame = 0; frame < 8; ++frame) {
        services->QueueRandom(999);
        creature->Tick();
        EXPECT_EQ(*slot, creature->BlinkTexture) << frame;
    }
    services->QueueRandom(999);
    creature->Tick();
    EXPECT_EQ(creature->BlinkCountdown, 0);
    EXPECT_EQ(*slot, creature->FaceTexture);
}

TEST_F(HumanModelTest, AModelSetByFileEndsTheBlinking) {
    creature->BuildHumanModel();
    TModelShape shape;
    WriteModelFile(models / "Plain.cgm", shape);
    creature->SetModelFile("Plain.cgm");
    EXPECT_EQ(creature->HeadTextureSlot(), nullptr);
    services->QueueRandom(999);
    // A 0 would start a blink if there were still a head slot, so the countdown staying at zero is
    // due to the missing slot.
    services->QueueRandom(0);
    creature->Tick();
    EXPECT_EQ(creature->BlinkCountdown, 0);
}

TEST_F(HumanModelTest, ACreatureRecordRebuildsTheModel) {
    WriteBody(models / "Human_Female03.cgm", u"Female03");
    auto* source = Creature<TNPC>(map);
    source->ImageFlags = kImageHumanModel;
    source->BodyStyle = 3;
    TLoadStreamObject writer;
    // Writer and reader must agree on this setting and on the 6 passed to each call, or the record
    // would be read with a different layout.
    writer.SkipBaseBlocks = 1;
    std::vector<std::uint8_t> record(static_cast<std::size_t>(source->RecordSize(6)), 0);
    ASSERT_TRUE(source->SaveToRecord(record, writer, 6));
    // Cleared so that a human body after loading can only come from what the record carries.
    creature->ImageFlags = 0;
    TLoadStreamObject reader;
    reader.SkipBaseBlocks = 1;
    ASSERT_TRUE(creature->LoadFromRecord(record, reader, 6));
    // No gender: a player client draws the female body, of the style sent.
    EXPECT_EQ(creature->Gender, "Female");
    ASSERT_NE(creature->CurrentModel(), nullptr);
    EXPECT_EQ(creature->BodyStyle, 3);
    EXPECT_NE(Element(u"Female03"), nullptr);
}

TEST_F(HumanModelTest, TheOldModelOutlivesABusyMark) {
    creature->BuildHumanModel();
    vn3d::TModelRecord* old = creature->CurrentModel();
    creature->BeginBusy();
    creature->BodyStyle = 3;
    creature->BuildHumanModel();
    // The new model becomes current at once, even while the mark is held.
    EXPECT_NE(creature->CurrentModel(), old);
    // Still readable: the thread that took the mark may be drawing it.
    EXPECT_NE(vn3d::FindElementByName(old, u"Male02"), nullptr);
    // The old pointer is not read after this, as the test relies on it only while the mark is
    // held.
    creature->EndBusy();
    EXPECT_NE(Element(u"Male03"), nullptr);
}

}  // namespace
}  // namespace zarvo::testing
