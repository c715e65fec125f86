// The models of the default data set that the programs open by name: every
// name comes from the programs' own tables, and each file must be in the
// build's program folder where the look-up finds it, read through the
// engine's model reader, have the size its kind has on the ground, and hold
// the elements and animations that the code asks for. The ground models
// must give every cell type a ground of its own where the terrain reads it.
//
// Needs the data set written into the build's bin/ (ZARVO_BIN_DIR).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "client/field/context_menus.h"
#include "client/world/axis_markers.h"
#include "client/world/game_data_catalogue.h"
#include "client/world/ground_tiles.h"
#include "client/world/living_creatures.h"
#include "client/world/scenery.h"
#include "client/world/terrain.h"
#include "client/world/terrain_grid.h"
#include "client/world/thing.h"
#include "client/world/wildlife.h"
#include "engine/animation.h"
#include "engine/cgm_file.h"
#include "engine/modifiers.h"
#include "engine/textures.h"
#include "engine/vector_math.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace zarvo::assets {
namespace {

const std::filesystem::path kBin{ZARVO_BIN_DIR};

class ModelFilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        vn3d::BuildSinCosTables();
        vn3d::InstallModifierListFactory();
        vn3d::InitTextureUnit();
    }
    static void TearDownTestSuite() { vn3d::DoneTextureUnit(); }

    // The model as the programs find it: the name under the program folder
    // through the one resolver, then the engine's reader.
    static vn3d::TModelPtr Load(const std::string& name) {
        const auto file = platform::ResolvePath(kBin, name);
        EXPECT_TRUE(file.has_value()) << name << " is not in " << kBin;
        if (!file) return nullptr;
        vn3d::TModelPtr model = vn3d::LoadModelFile(*file);
        EXPECT_NE(model, nullptr) << name << " does not read as a model";
        return model;
    }
};

// Every element is a textured mesh whose faces name its own vertices and
// whose normals are of unit length: untextured elements would show plain
// white, bad normals black or glaring.
void ExpectSoundElements(const vn3d::TModelRecord& model, const std::string& name) {
    ASSERT_GT(model.Elements->Count(), 0) << name;
    for (const auto& e : *model.Elements) {
        const std::string element = platform::Utf16ToUtf8(vn3d::GetElementName(e.get()));
        EXPECT_EQ(e->Kind, vn3d::ekMesh) << name << " " << element;
        ASSERT_NE(e->Texture, nullptr) << name << " " << element;
        EXPECT_TRUE(e->Texture->HasPixels()) << name << " " << element;
        EXPECT_GT(e->FaceCount(), 0) << name << " " << element;
        for (const vn3d::TFaceRecord& f : e->Faces)
            for (std::int32_t i : f.Index) ASSERT_TRUE(i >= 0 && i < e->VertexCount()) << name << " " << element;
        for (const vn3d::TVertexRecord& v : e->Front()) {
            const float length = std::sqrt(v.Normal.x * v.Normal.x + v.Normal.y * v.Normal.y + v.Normal.z * v.Normal.z);
            ASSERT_NEAR(length, 1.0f, 0.01f) << name << " " << element;
        }
    }
}

// Starts the animation of that name (found ignoring case, as things find
// theirs), steps it through, and answers how many elements it turned.
int ElementsTurnedBy(vn3d::TModelRecord& model, const std::string& animation) {
    int index = -1;
    for (std::size_t a = 0; a < model.Animations.size() && index < 0; ++a)
        if (platform::LowerAscii(platform::Utf16ToUtf8(vn3d::GetModelString(&model, model.Animations[a].NameId))) ==
            platform::LowerAscii(animation))
            index = static_cast<int>(a);
    if (index < 0) return 0;
    vn3d::StartAnimation(&model, index);
    std::vector<vn3d::TVector3> start;
    for (const auto& e : *model.Elements) start.push_back(e->Rotation);
    std::set<int> turned;
    for (int frame = 0; frame < 60 && vn3d::StepAnimation(&model, index) != vn3d::kStepPastLastKey; ++frame)
        for (const auto& e : *model.Elements) {
            const vn3d::TVector3& r = start[static_cast<std::size_t>(e->ListIndex)];
            if (std::fabs(e->Rotation.x - r.x) + std::fabs(e->Rotation.y - r.y) + std::fabs(e->Rotation.z - r.z) > 5.0f)
                turned.insert(e->ListIndex);
        }
    return static_cast<int>(turned.size());
}

std::string InModels(const std::string& name) { return "Models\\" + name; }

// ============================================================================
// Markers, flags, path marks, the dead and items
// ============================================================================

TEST_F(ModelFilesTest, MarkersFlagsItemsAndTheDeadAreThereAtTheirSize) {
    // Heights in world units (a cell is 0.1): markers of creatures about a
    // cell, a flag one cell, things lying on the ground low.
    struct Case {
        std::string File;
        float MinHeight, MaxHeight;
        // An animation the code plays, with how many elements it turns.
        std::string Animation;
        int Turned;
    };
    std::vector<Case> cases = {
        {InModels(kDefaultModelFile), 0.08f, 0.14f, "", 0},
        {InModels(kPlayerModelFile), 0.08f, 0.14f, "", 0},
        {InModels(kMonsterModelFile), 0.08f, 0.14f, "", 0},
        {InModels(kNPCModelFile), 0.08f, 0.14f, "", 0},
        {InModels(kDefaultItemModelFile), 0.02f, 0.06f, "", 0},
        {InModels(kRingModelFile), 0.003f, 0.02f, "", 0},
        {InModels(kRodModelFile), 0.003f, 0.02f, "", 0},
        {InModels(kWandModelFile), 0.003f, 0.02f, "", 0},
        // Things play their model's idle animation by themselves, for ever.
        {InModels(kRedFlagModelFile), 0.09f, 0.12f, kIdleAnimationName, 3},
        {InModels(kGreenFlagModelFile), 0.09f, 0.12f, kIdleAnimationName, 3},
        {kPathMarkerModelFile, 0.005f, 0.05f, "", 0},
        {InModels(kDeadModelFile), 0.01f, 0.04f, "", 0},
    };
    for (char digit = '0'; digit <= '9'; ++digit)
        cases.push_back({InModels(StoredCoordModelFile(static_cast<std::uint16_t>(digit))), 0.1f, 0.2f, "", 0});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        vn3d::TModelPtr model = Load(c.File);
        if (!model) continue;
        ExpectSoundElements(*model, c.File);
        EXPECT_GE(model->BoundsMax.y, c.MinHeight);
        EXPECT_LE(model->BoundsMax.y, c.MaxHeight);
        // Standing on the ground, not sunk into it.
        EXPECT_GE(model->BoundsMin.y, -0.001f);
        if (!c.Animation.empty()) {
            EXPECT_EQ(ElementsTurnedBy(*model, c.Animation), c.Turned);
        }
    }
}

// The box of an element's vertices where the model places them (of those
// the filter keeps, when there is one).
struct TPartBox {
    vn3d::TVector3 Min, Max;
};

TPartBox PartBox(const vn3d::TElementRecord& element,
                 const std::function<bool(const vn3d::TVector3&)>& keep = {}) {
    const vn3d::TVector3 at = vn3d::GetElementModelPosition(&element);
    TPartBox box{{1e9f, 1e9f, 1e9f}, {-1e9f, -1e9f, -1e9f}};
    for (const vn3d::TVertexRecord& v : element.Front()) {
        const vn3d::TVector3 p{v.Position.x + at.x, v.Position.y + at.y, v.Position.z + at.z};
        if (keep && !keep(p)) continue;
        box.Min = {std::min(box.Min.x, p.x), std::min(box.Min.y, p.y), std::min(box.Min.z, p.z)};
        box.Max = {std::max(box.Max.x, p.x), std::max(box.Max.y, p.y), std::max(box.Max.z, p.z)};
    }
    return box;
}

// How far apart two boxes are along one axis (0 x, 1 y, 2 z): negative when
// they overlap there, 0 when they just touch.
float GapAlong(const TPartBox& a, const TPartBox& b, int axis) {
    auto along = [axis](const vn3d::TVector3& v) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
    return std::max(along(b.Min) - along(a.Max), along(a.Min) - along(b.Max));
}

TEST_F(ModelFilesTest, PartsThatHoldOnToEachOtherTouch) {
    // A part set on another (a crystal on a wand's tip, a knob on a pole)
    // must meet it: their boxes overlap or touch along every axis, or the
    // part floats clear of what holds it.
    struct Case {
        std::string File;
        std::u16string Part, Holder;
    };
    const std::vector<Case> cases = {
        {InModels(kWandModelFile), u"Crystal", u"Wand"},
        {InModels(kRodModelFile), u"Bands", u"Shaft"},
        {InModels(kRingModelFile), u"Stone", u"Band"},
        {InModels(kRedFlagModelFile), u"Knob", u"Pole"},
        {InModels(kRedFlagModelFile), u"Foot", u"Pole"},
        {InModels(kRedFlagModelFile), u"Cloth1", u"Pole"},
        {InModels(kDefaultModelFile), u"Pyramid", u"Foot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File + " " + platform::Utf16ToUtf8(c.Part) + " on " + platform::Utf16ToUtf8(c.Holder));
        vn3d::TModelPtr model = Load(c.File);
        if (!model) continue;
        const vn3d::TElementRecord* part = vn3d::FindElementByName(model.get(), c.Part);
        const vn3d::TElementRecord* holder = vn3d::FindElementByName(model.get(), c.Holder);
        ASSERT_NE(part, nullptr);
        ASSERT_NE(holder, nullptr);
        const TPartBox a = PartBox(*part), b = PartBox(*holder);
        for (int axis = 0; axis < 3; ++axis) EXPECT_LE(GapAlong(a, b, axis), 0.0f) << "axis " << axis;
    }
}

TEST_F(ModelFilesTest, TheWandsCrystalIsSeatedOnTheShaftsTip) {
    // The wand lies along x, its crystal at the narrow end (+x).
    vn3d::TModelPtr model = Load(InModels(kWandModelFile));
    ASSERT_NE(model, nullptr);
    const vn3d::TElementRecord* shaft = vn3d::FindElementByName(model.get(), u"Wand");
    const vn3d::TElementRecord* crystal = vn3d::FindElementByName(model.get(), u"Crystal");
    ASSERT_NE(shaft, nullptr);
    ASSERT_NE(crystal, nullptr);
    const TPartBox s = PartBox(*shaft), c = PartBox(*crystal);
    // Along the shaft (that the two meet is checked with the other parts):
    // the crystal reaches on past the tip and starts near it, within the
    // last third of the shaft.
    EXPECT_GT(c.Max.x, s.Max.x);
    EXPECT_GT(c.Min.x, s.Max.x - (s.Max.x - s.Min.x) / 3.0f);
    // Across it: the crystal takes in the ring of the shaft's open end.
    const TPartBox tip = PartBox(*shaft, [&](const vn3d::TVector3& p) { return p.x >= s.Max.x - 1e-4f; });
    ASSERT_LE(tip.Min.y, tip.Max.y);
    EXPECT_LE(c.Min.y, tip.Min.y);
    EXPECT_GE(c.Max.y, tip.Max.y);
    EXPECT_LE(c.Min.z, tip.Min.z);
    EXPECT_GE(c.Max.z, tip.Max.z);
}

TEST_F(ModelFilesTest, TheDeadLiesAsLongAsACreatureStands) {
    vn3d::TModelPtr model = Load(InModels(kDeadModelFile));
    ASSERT_NE(model, nullptr);
    const float length = std::max(model->BoundsMax.x - model->BoundsMin.x, model->BoundsMax.z - model->BoundsMin.z);
    EXPECT_GE(length, 0.09f);
    EXPECT_LE(length, 0.16f);
}

// ============================================================================
// Scenery and wildlife
// ============================================================================

TEST_F(ModelFilesTest, EverySceneryModelTheClassesPickIsThereAtItsSize) {
    for (const TSceneryModels& models : kSceneryModels) {
        // Trees stand three to six cells; the smaller plants below that.
        const bool tree = std::string(models.BaseName) == kTreeModels.BaseName;
        for (std::int32_t variant = 1; variant <= models.Variants; ++variant) {
            // The name as the shared-model look-up builds it: lower case.
            const std::string file = SharedModelFileName(platform::LowerAscii(models.BaseName), variant);
            SCOPED_TRACE(file);
            vn3d::TModelPtr model = Load(InModels(file));
            if (!model) continue;
            ExpectSoundElements(*model, file);
            // Rooted at the ground: at most a little below it.
            EXPECT_GE(model->BoundsMin.y, -0.01f);
            EXPECT_GE(model->BoundsMax.y, tree ? 0.3f : 0.02f);
            EXPECT_LE(model->BoundsMax.y, tree ? 0.6f : 0.28f);
        }
    }
    vn3d::TModelPtr boulder = Load(InModels(kBoulderModelFile));
    ASSERT_NE(boulder, nullptr);
    ExpectSoundElements(*boulder, kBoulderModelFile);
    EXPECT_GE(boulder->BoundsMax.y, 0.03f);
    EXPECT_LE(boulder->BoundsMax.y, 0.12f);
}

TEST_F(ModelFilesTest, TheFishSwimsWithItsTailAndTheButterflyFlapsItsWings) {
    // The fish: a thing plays its model's walking animation while it moves.
    vn3d::TModelPtr fish = Load(InModels(kPondFishModelFile));
    ASSERT_NE(fish, nullptr);
    ExpectSoundElements(*fish, kPondFishModelFile);
    const vn3d::TElementRecord* tail = vn3d::FindElementByName(fish.get(), u"Tail");
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(ElementsTurnedBy(*fish, kWalkAnimationName), 1);
    EXPECT_NE(tail->Rotation.y, 0.0f);
    const float length = fish->BoundsMax.z - fish->BoundsMin.z;
    EXPECT_GT(length, 0.02f);
    EXPECT_LT(length, 0.08f);

    // The butterfly plays its flap for ever: both wings turn.
    vn3d::TModelPtr butterfly = Load(InModels(kButterflyModelFile));
    ASSERT_NE(butterfly, nullptr);
    ExpectSoundElements(*butterfly, kButterflyModelFile);
    EXPECT_EQ(ElementsTurnedBy(*butterfly, kButterflyFlapAnimation), 2);
    const float span = butterfly->BoundsMax.x - butterfly->BoundsMin.x;
    EXPECT_GT(span, 0.015f);
    EXPECT_LT(span, 0.06f);
}

// ============================================================================
// Ground
// ============================================================================

struct TMeanColour {
    double R = 0, G = 0, B = 0;
};

// The mean colour of the texels inside a rectangle of texture coordinates.
TMeanColour MeanIn(const vn3d::TBaseTextureClass& texture, const TTexRect& r) {
    TMeanColour mean;
    int n = 0;
    const int x0 = static_cast<int>(std::ceil(r.S0 * static_cast<float>(texture.Width)));
    const int x1 = static_cast<int>(std::floor(r.S1 * static_cast<float>(texture.Width)));
    const int y0 = static_cast<int>(std::ceil(r.T0 * static_cast<float>(texture.Height)));
    const int y1 = static_cast<int>(std::floor(r.T1 * static_cast<float>(texture.Height)));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(texture.Width) +
                                    static_cast<std::size_t>(x)) * 4;
            mean.R += texture.Pixels[at];
            mean.G += texture.Pixels[at + 1];
            mean.B += texture.Pixels[at + 2];
            ++n;
        }
    if (n > 0) mean = {mean.R / n, mean.G / n, mean.B / n};
    return mean;
}

TEST_F(ModelFilesTest, EveryCellTypeHasAGroundOfItsOwnWhereTheTerrainReadsIt) {
    for (const char* file : kGroundModelFiles) {
        SCOPED_TRACE(file);
        vn3d::TModelPtr model = Load(file);
        if (!model) continue;
        ExpectSoundElements(*model, file);
        // The terrain takes the texture of the first element.
        const vn3d::TBaseTextureClass* ground = model->Elements->Get(0)->Texture;
        ASSERT_NE(ground, nullptr);
        EXPECT_TRUE(vn3d::IsPowerOfTwo(ground->Width) && vn3d::IsPowerOfTwo(ground->Height));

        // Each type's look over the cells of one repeat of its square, as
        // the terrain's rectangles cut it.
        std::vector<std::pair<std::int32_t, TMeanColour>> looks;
        for (std::int32_t type = -1; type <= 200; ++type) {
            if (!HasGroundTile(type) || type == kCellVoid) continue;
            const std::int32_t cells = GroundTileOf(type).Cells;
            TMeanColour sum;
            for (std::int32_t x = 0; x < cells; ++x)
                for (std::int32_t y = 0; y < cells; ++y) {
                    const TMeanColour m = MeanIn(*ground, GroundTileRect(type, x, y, 0, 0));
                    sum = {sum.R + m.R, sum.G + m.G, sum.B + m.B};
                }
            const double n = static_cast<double>(cells * cells);
            looks.emplace_back(type, TMeanColour{sum.R / n, sum.G / n, sum.B / n});
        }
        ASSERT_EQ(looks.size(), 29u);
        // No two types look alike, and none is the terrain's water blue
        // (water is drawn over the ground in its own colour).
        for (std::size_t i = 0; i < looks.size(); ++i) {
            const TMeanColour& a = looks[i].second;
            EXPECT_FALSE(a.B > 200 && a.R < 60 && a.G < 60) << "type " << looks[i].first;
            for (std::size_t j = i + 1; j < looks.size(); ++j) {
                const TMeanColour& b = looks[j].second;
                const double distance = std::sqrt((a.R - b.R) * (a.R - b.R) + (a.G - b.G) * (a.G - b.G) +
                                                  (a.B - b.B) * (a.B - b.B));
                EXPECT_GT(distance, 8.0) << "types " << looks[i].first << " and " << looks[j].first;
            }
        }
    }
}

}  // namespace
}  // namespace zarvo::assets
