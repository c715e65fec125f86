// The composite human models of the data set in the build's program
// folder: every body, hair model and picture the creature code can ask for
// is there and reads through the engine's readers, a creature built from
// each finds the elements, bones, skin and animations it looks up, the
// carried-item dummy follows the right hand, and writing the files again
// gives the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

#include "assets/data_set.h"
#include "assets/human_styles.h"
#include "assets/tests/human_fixture.h"
#include "client/world/startup_services.h"
#include "engine/animation.h"
#include "engine/cgm_file.h"
#include "engine/model_records.h"
#include "engine/modifier_skin.h"
#include "engine/textures.h"

namespace zarvo::testing {
namespace {

using vn3d::TVector3;

// Returns the first skin modifier, or null when there is none. A null element ends the loop before
// its first pass, so the result of a name lookup that found nothing can be passed straight in.
vn3d::TSkinModifierObject* SkinOf(vn3d::TElementRecord* element) {
    for (int i = 0; element && i < element->Modifiers->Count(); ++i)
        if (auto* skin = dynamic_cast<vn3d::TSkinModifierObject*>(element->Modifiers->Get(i))) return skin;
    return nullptr;
}

// The plain mean of the listed vertices, so an index listed twice counts twice. The list must not
// be empty: 0 / 0 would make each coordinate NaN, and a distance to that is below no limit.
TVector3 Centre(const std::vector<vn3d::TVertexRecord>& vertices, const std::vector<std::int32_t>& indices) {
    TVector3 sum;
    for (std::int32_t i : indices) {
        const TVector3& p = vertices[static_cast<std::size_t>(i)].Position;
        sum = {sum.x + p.x, sum.y + p.y, sum.z + p.z};
    }
    const float n = static_cast<float>(indices.size());
    return {sum.x / n, sum.y / n, sum.z / n};
}

float Distance(const TVector3& a, const TVector3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// n & (n - 1) clears the lowest set bit, which leaves 0 only when that was the sole one: 64 & 63
// is 0, 96 & 95 is 64. Zero would pass that step too, hence n > 0 first.
bool IsPowerOfTwo(std::int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

// Binary mode keeps line ends as they lie on disk. A file that cannot be opened gives an empty
// vector rather than an error, so a caller that compares two files must first check that it read
// something.
std::vector<char> Bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class HumanDataSetTest : public DataSetHumanTest {};

// ============================================================================
// Files
// ============================================================================

TEST_F(HumanDataSetTest, EveryModelAndPictureTheCreatureCodeCanAskForReads) {
    for (const assets::THumanBody& body : assets::HumanBodies()) {
        SCOPED_TRACE(body.File);
        // The name is built from gender and style, the way a creature's look is given; the table's
        // own File only labels the trace.
        ASSERT_TRUE(std::filesystem::is_regular_file(DataSetFolder() / "Models" / HumanBodyFileName(body.Gender, body.Style)));
        EXPECT_NE(vn3d::LoadModelFile(FindModelFile(HumanBodyFileName(body.Gender, body.Style))), nullptr);
    }
    for (const assets::THumanHairModel& hair : assets::HumanHairModels()) {
        SCOPED_TRACE(hair.File);
        const vn3d::TModelPtr model = vn3d::LoadModelFile(FindModelFile(HumanHairFileName(hair.Style)));
        ASSERT_NE(model, nullptr);
        // Well over a token mesh: a hair file that reads but holds next to nothing fails here.
        EXPECT_GT(vn3d::FindElementByName(model.get(), u"Hair")->FaceCount(), 100);
    }
    std::vector<std::string> pictures;
    for (const assets::THumanFacePicture& face : assets::HumanFacePictures()) pictures.push_back(face.TextureName);
    for (const assets::THumanHairPicture& hair : assets::HumanHairPictures()) pictures.push_back(hair.TextureName);
    for (const std::string& name : pictures) {
        SCOPED_TRACE(name);
        // A new texture for each picture, so pixels left from the one before cannot make a failed
        // load look good.
        vn3d::TTextureClass texture;
        // Where the creature code reads it from, in its letter case.
        ASSERT_TRUE(texture.LoadTextureFile(ProgramFolder / kHumanPictureFolder / HumanPictureFileName(name)))
            << texture.Message;
        EXPECT_TRUE(IsPowerOfTwo(texture.Width) && IsPowerOfTwo(texture.Height));
        EXPECT_TRUE(texture.HasPixels());
    }
}

TEST_F(HumanDataSetTest, EveryFaceBlinksAndEveryHairColourAndStyleIsDrawn) {
    // Each face pattern with its face's closed eyes.
    for (std::int32_t face = 1; face <= assets::kHumanFaceStyleCount; ++face)
        for (std::int32_t pattern = 1; pattern <= assets::kHumanFacePatternCount; ++pattern) {
            // The values are gender, body style, face style and face pattern; hair style and hair
            // pattern follow where a test sets them, as further down.
            TPlayer* creature = Human({"Male", 2, face, pattern});
            ASSERT_NE(creature->HeadTextureSlot(), nullptr) << face << "_" << pattern;
            EXPECT_TRUE(creature->FaceTexture->HasPixels()) << face << "_" << pattern;
            EXPECT_TRUE(creature->BlinkTexture->HasPixels()) << face;
            // Having pixels is not enough: if one picture served as both, the creature would never
            // be seen to blink.
            EXPECT_NE(creature->FaceTexture->Pixels, creature->BlinkTexture->Pixels);
        }
    for (std::int32_t pattern = 1; pattern <= assets::kHumanHairPatternCount; ++pattern) {
        TPlayer* creature = Human({"Female", 2, 1, 1, 1, pattern});
        EXPECT_TRUE(vn3d::FindElementByName(creature->CurrentModel(), u"Hair")->Texture->HasPixels()) << pattern;
    }

    // Every hair model puts its own hair on the head, on both bodies.
    for (const std::string gender : {"Female", "Male"}) {
        // Collects one number per style, the height of its hair's lowest point. A set drops
        // repeats, so its size tells how many styles differ.
        std::set<std::size_t> shapes;
        for (std::int32_t style = 1; style <= assets::kHumanLastHairModelStyle; ++style) {
            SCOPED_TRACE(gender + " hair " + std::to_string(style));
            TPlayer* creature = Human({gender, 5, 1, 1, style, 2});
            vn3d::TElementRecord* hair = vn3d::FindElementByName(creature->CurrentModel(), u"Hair");
            vn3d::TElementRecord* head = vn3d::FindElementByName(creature->CurrentModel(), u"Head");
            // In model space the hair's crown sits on the head's crown and
            // it is as wide as the head; the styles differ in length.
            TVector3 headMin, headMax, hairMin, hairMax;
            vn3d::GetElementBounds(head, headMin, headMax);
            vn3d::GetElementBounds(hair, hairMin, hairMax);
            // Bounds and vertex positions are relative to the element's own origin, so the origin
            // is added before heights of hair and head are compared.
            const TVector3 origin = vn3d::GetElementOrigin(hair);
            EXPECT_NEAR(origin.y + hairMax.y, vn3d::GetElementOrigin(head).y + headMax.y, 0.0015f);
            EXPECT_LT(hairMin.x, headMin.x + 0.001f);
            EXPECT_GT(hairMax.x, headMax.x - 0.001f);
            // Starts above any vertex of a figure about 0.12 tall, so the first vertex replaces
            // it.
            float lowest = 1;
            for (const vn3d::TVertexRecord& v : hair->Front()) lowest = std::min(lowest, origin.y + v.Position.y);
            // Rounded to steps of 0.0001: lowest points at 0.07121 and 0.07124 both become 712 and
            // count as one shape, which fails the count below. Two styles must therefore differ
            // visibly, not by float noise.
            shapes.insert(static_cast<std::size_t>(std::lround(lowest * 1e4f)));
        }
        EXPECT_EQ(shapes.size(), static_cast<std::size_t>(assets::kHumanLastHairModelStyle)) << gender;
    }
}

// ============================================================================
// Bodies
// ============================================================================

TEST_F(HumanDataSetTest, EveryBodyHasTheElementsBonesSkinAndAnimationsTheCreatureLooksUp) {
    for (const assets::THumanBody& body : assets::HumanBodies()) {
        SCOPED_TRACE(body.File);
        TPlayer* creature = Human({body.Gender, body.Style});
        vn3d::TModelRecord* model = creature->CurrentModel();
        ASSERT_NE(model, nullptr);

        // About one and a fifth cells tall, standing on the ground.
        EXPECT_NEAR(model->BoundsMax.y, 0.12f, 0.002f);
        EXPECT_NEAR(model->BoundsMin.y, 0.0f, 0.0005f);
        // Compared exactly, with no tolerance: the label height has to be the model's upper bound
        // itself, not a value near it.
        EXPECT_EQ(creature->LabelHeight, model->BoundsMax.y);
        // Drawn as a person, not as a busy loop of idling.
        EXPECT_GE(creature->StandAnimation, 0);
        EXPECT_GE(creature->WalkAnimation, 0);
        for (std::int32_t idle : creature->IdleAnimations) EXPECT_GE(idle, 0);
        EXPECT_EQ(creature->AlwaysAnimate, 0);
        // Carried items are drawn at the right hand.
        ASSERT_GE(creature->HandBone, 0);
        // The assertion before this keeps a negative index from reaching Get.
        EXPECT_EQ(vn3d::GetElementName(model->Elements->Get(creature->HandBone)), u"hand_r");

        // The face, the hair and the clothes are textured meshes with
        // normals and texture coordinates.
        for (const char16_t* name : {u"Head", u"Hair", u"Body"}) {
            vn3d::TElementRecord* e = vn3d::FindElementByName(model, name);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->Kind, vn3d::ekMesh);
            ASSERT_NE(e->Texture, nullptr);
            EXPECT_TRUE(e->Texture->HasPixels());
            for (const vn3d::TVertexRecord& v : e->Front()) {
                // Assertions, not expectations, inside the vertex loop: the first bad vertex ends
                // the test instead of reporting thousands.
                ASSERT_NEAR(std::sqrt(v.Normal.x * v.Normal.x + v.Normal.y * v.Normal.y + v.Normal.z * v.Normal.z), 1.0f, 1e-3f);
                ASSERT_GE(v.TexCoord.x, 0.0f);
                ASSERT_LE(v.TexCoord.x, 1.0f);
                ASSERT_GE(v.TexCoord.y, 0.0f);
                ASSERT_LE(v.TexCoord.y, 1.0f);
            }
        }

        // The skin: every bone a bone element, every vertex of the body
        // moved by exactly one bone.
        vn3d::TElementRecord* mesh = vn3d::FindElementByName(model, u"Body");
        vn3d::TSkinModifierObject* skin = SkinOf(mesh);
        ASSERT_NE(skin, nullptr);
        // Counts, per body vertex, how many influences name it across all the bones.
        std::vector<int> owners(static_cast<std::size_t>(mesh->VertexCount()), 0);
        for (int b = 0; b < skin->BoneCount(); ++b) {
            EXPECT_EQ(skin->Bones.Get(b)->Element->Kind, vn3d::ekBone);
            for (const vn3d::TBoneInfluence& inf : skin->Bones.Get(b)->Influences)
                ++owners[static_cast<std::size_t>(inf.VertexIndex)];
        }
        // A count of 0 is a vertex that no bone moves and that would stay behind in a walk; 2 is
        // one listed twice, as where two bones meet and both claim it.
        for (std::size_t v = 0; v < owners.size(); ++v) ASSERT_EQ(owners[v], 1) << "vertex " << v;
    }
}

TEST_F(HumanDataSetTest, StandingAfterAnyAnimationBringsTheBodyBackToRest) {
    TPlayer* creature = Human({"Male", 2});
    vn3d::TModelRecord* model = creature->CurrentModel();
    vn3d::TElementRecord* mesh = vn3d::FindElementByName(model, u"Body");
    // A copy, taken before anything plays. The animations change the mesh's own vertices, so a
    // reference would move along with them and every comparison would pass.
    const std::vector<vn3d::TVertexRecord> rest = mesh->Front();
    for (const char* animation : {"walk", "idle1", "idle2", "idle3"}) {
        SCOPED_TRACE(animation);
        creature->PlayAnimationNamed(animation);
        float moved = 0;
        for (int frame = 0; frame < 7; ++frame) {
            vn3d::StepAnimation(model, creature->CurrentAnimation);
            for (std::size_t v = 0; v < rest.size(); ++v)
                moved = std::max(moved, Distance(mesh->Front()[v].Position, rest[v].Position));
        }
        // Without this, an animation that moved nothing would pass the return to rest below for no
        // reason.
        EXPECT_GT(moved, 0.001f);
        // No step follows before the check, so starting to stand must itself restore the pose. The
        // same creature goes through all four animations against one copy, so an error that builds
        // up from one to the next shows as well.
        creature->PlayAnimation(creature->StandAnimation);
        for (std::size_t v = 0; v < rest.size(); ++v)
            ASSERT_LT(Distance(mesh->Front()[v].Position, rest[v].Position), 1e-6f) << "vertex " << v;
    }
}

TEST_F(HumanDataSetTest, TheCarriedItemDummyFollowsTheRightHand) {
    for (const char* gender : {"Female", "Male"}) {
        TPlayer* creature = Human({gender, 3});
        vn3d::TModelRecord* model = creature->CurrentModel();
        vn3d::TElementRecord* mesh = vn3d::FindElementByName(model, u"Body");
        vn3d::TSkinModifierObject* skin = SkinOf(mesh);
        // The right hand's vertices are the influences of the bone below
        // the right wrist.
        std::vector<std::int32_t> hand;
        // Takes the vertex indices from the skin once; their positions are read anew at each
        // frame, since the skin moves them.
        for (const vn3d::TBoneInfluence& inf :
             skin->Bones.FindByElement(vn3d::FindElementByName(model, u"Fingers_R"))->Influences)
            hand.push_back(inf.VertexIndex);
        ASSERT_FALSE(hand.empty());
        vn3d::TElementRecord* dummy = model->Elements->Get(creature->HandBone);
        for (const char* animation : {"stand", "walk", "idle3"}) {
            creature->PlayAnimationNamed(animation);
            for (int frame = 0; frame < 20; ++frame) {
                // Checked before the step, so frame 0 is the pose as the animation starts. The
                // dummy may be at most 0.002 from the hand's centre, under a fiftieth of the
                // body's height.
                ASSERT_LT(Distance(dummy->Position, Centre(mesh->Front(), hand)), 0.002f)
                    << gender << " " << animation << " frame " << frame;
                // Starts the animation over at its end, so that one shorter than 20 frames is
                // followed through its restart too.
                if (vn3d::StepAnimation(model, creature->CurrentAnimation) == vn3d::kStepPastLastKey)
                    vn3d::StartAnimation(model, creature->CurrentAnimation);
            }
        }
    }
}

// ============================================================================
// Writing
// ============================================================================

TEST_F(HumanDataSetTest, WritingTheHumansAgainGivesTheSameFiles) {
    // A folder apart from the data set, so the files compared below are never the ones just
    // written.
    const std::filesystem::path again = root / "again";
    assets::TDataSetWriter out(again);
    assets::WriteHumanModels(out);
    ASSERT_TRUE(out.Ok());
    for (const std::string& name : out.Written()) {
        std::string relative = name;
        // The writer's names separate folders with a backslash, which is an ordinary character in
        // a POSIX file name: "Images\a.txt" has to become "Images/a.txt" to be found.
        std::replace(relative.begin(), relative.end(), '\\', '/');
        SCOPED_TRACE(relative);
        const std::vector<char> written = Bytes(again / relative);
        // Must come before the comparison: two files that could not be read would both be empty
        // and equal.
        ASSERT_FALSE(written.empty());
        // Compared inside EXPECT_TRUE so that a difference does not print two whole files byte by
        // byte.
        EXPECT_TRUE(written == Bytes(DataSetFolder() / relative));
    }
}

}  // namespace
}  // namespace zarvo::testing
