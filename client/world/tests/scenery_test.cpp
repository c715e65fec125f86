// Scenery: the classes and the map-created hook of the unit, the variants
// chosen at creation, models shared per map and read once, missing model
// files, the life of shared models, and the scenery record block.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/world/tests/wildlife_test_support.h"
#include "client/world/world_lock.h"
#include "engine/model_records.h"
#include "platform/binary_io.h"
#include "platform/text.h"

namespace zarvo::testing {
namespace {

// Every test starts with a map that has a grid, and with the control object that holds the map's
// shared models. Control stays null when the map has none, which the tests that depend on it would
// notice.
class SceneryTest : public WildlifeTest {
protected:
    void SetUp() override {
        WildlifeTest::SetUp();
        MapWithGrid();
        for (Thing* thing : map->ActiveSlots())
            if (auto* found = dynamic_cast<TTerrainImageControlObject*>(thing)) control = found;
    }

    // Creates a thing by class name, adds it to the map and places it.
    template <class T = TTerrainObjectEx>
    T* Placed(const char* className, TWorld* target = nullptr) {
        // The map takes the new thing over, so callers get a plain pointer that they must not
        // delete.
        Thing* thing = Root->CreateByName(className);
        EXPECT_NE(thing, nullptr) << className;
        (target ? target : map)->AddThing(thing);
        // Placing comes after adding because it builds the model, and the search for shared models
        // goes through the thing's map. In the other order the scenery would find no control
        // object and load a model of its own.
        thing->AfterPlacement();
        return dynamic_cast<T*>(thing);
    }

    // The layout is four bytes of variant, one length byte and ten characters, 15 bytes in all,
    // padded to 30. The block starts at byte 300 of a record, so the length is at 304 and the name
    // at 305.
    static std::vector<std::uint8_t> SceneryBlock(std::int32_t variant, const std::string& name) {
        platform::BinaryWriter out;
        out.i32(variant);
        out.shortString(name, 10);
        out.padTo(30);
        return out.take();
    }

    TTerrainImageControlObject* control = nullptr;
};

// ============================================================================
// Unit
// ============================================================================

TEST_F(SceneryTest, TheUnitsRegisterTheirClassesInOrder) {
    const std::vector<std::string> expected = {
        "TTree",  "TTree01", "TTree02",  "TTreeF",  "TBoulder", "TLilly", "TReedCluster", "TReed",
        "TGrass01", "TLilac01", "TIvy01", "TShrub01", "TPondFish", "TFish", "TButterfly01"};
    ASSERT_GE(Root->ClassCount(), static_cast<int>(expected.size()));
    std::vector<std::string> tail;
    // Only the last fifteen classes are compared, since other units may have registered theirs
    // earlier.
    for (auto it = Root->Classes.end() - static_cast<std::ptrdiff_t>(expected.size()); it != Root->Classes.end(); ++it)
        tail.push_back((*it)->Name);
    EXPECT_EQ(tail, expected);
    // Created by name in any letter case, as their own classes.
    for (const std::string& name : expected) {
        // Nothing adds these things to a map, so the unique_ptr frees them.
        std::unique_ptr<Thing> thing(Root->CreateByName(platform::LowerAscii(name)));
        ASSERT_NE(thing, nullptr) << name;
        EXPECT_EQ(thing->ClassName(), name);
    }
}

TWorldProc gEarlierHook = nullptr;
// Starts at -1 so that a hook that never ran cannot be taken for one that saw an empty map.
int gThingsSeenByEarlierHook = -1;

// Sets a unit name of its own so that the test can tell whether the scenery handler ran later and
// replaced it.
void EarlierHook(TWorld* map) {
    if (gEarlierHook) gEarlierHook(map);
    map->SetUnitName("uEarlier");
    gThingsSeenByEarlierHook = map->ThingCount();
}

TEST_F(SceneryTest, EveryMapButTheDefaultWorldGetsOneHiddenControlObject) {
    // The hook runs after the one it replaced, then names the map's unit.
    OnWorldCreated = nullptr;
    // With the chain emptied this hook is the first in it, and starting the unit again puts the
    // scenery handler behind it. The new map must then be empty when the earlier hook counts its
    // things.
    gEarlierHook = ChainWorldCreated(&EarlierHook);
    InitSceneryUnit();
    TWorld* other = Root->NewWorld(64, 64);
    EXPECT_EQ(gThingsSeenByEarlierHook, 0);
    EXPECT_EQ(other->UnitName, "uTerrainObjects");

    // One map was made under the chain from SetUp and the other under the rebuilt one; both must
    // have exactly one control object.
    for (TWorld* world : {map, other}) {
        int controls = 0;
        for (Thing* thing : world->ActiveSlots())
            if (dynamic_cast<TTerrainImageControlObject*>(thing)) ++controls;
        EXPECT_EQ(controls, 1);
    }
    for (Thing* thing : Root->DefaultWorld->ActiveSlots())
        EXPECT_EQ(dynamic_cast<TTerrainImageControlObject*>(thing), nullptr);

    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->OwnerMap, map);
    EXPECT_EQ(control->LocalOnly, 1);
    EXPECT_EQ(control->OnGround, 0);
    EXPECT_EQ(control->Visible, 0);
    EXPECT_FALSE(control->IsActive());
    // Placed, it joins no draw list.
    control->AfterPlacement();
    EXPECT_FALSE(map->ObjectList.Contains(control));

    // The control object of a thing's own map, none without a map or in
    // the default world.
    auto* elsewhere = Add<Thing>(other);
    // Two checks are needed, because a null answer would also differ from this map's control
    // object.
    EXPECT_NE(FindSceneryControl(elsewhere), control);
    EXPECT_NE(FindSceneryControl(elsewhere), nullptr);
    // This thing belongs to no map, which is the case where the search has nowhere to look.
    std::unique_ptr<Thing> loose(NewThing<Thing>());
    EXPECT_EQ(FindSceneryControl(loose.get()), nullptr);
    EXPECT_EQ(FindSceneryControl(Add<Thing>(Root->DefaultWorld)), nullptr);
}

TEST_F(SceneryTest, AMapResetKeepsTheControlObjectAndItsModels) {
    WriteModel("tree02.cgm");
    auto* tree = Placed("TTree02");
    vn3d::TModelRecord* model = tree->CurrentModel();
    // The tree has to stand behind the control object, or the count after the reset would not show
    // that the tree was removed.
    ASSERT_GT(tree->MapIndex, control->MapIndex);
    map->ResetForMapState();
    // The tree went; the control object (local to this participant) ends
    // the run of things a reset frees.
    EXPECT_EQ(map->ThingCount(), control->MapIndex + 1);
    EXPECT_EQ(FindSceneryControl(Add<Thing>(map)), control);
    std::filesystem::remove(models / "tree02.cgm");
    // With the file gone, the same pointer can only come from the control object's list, so the
    // reset kept the entries and not just the object.
    EXPECT_EQ(Placed("TTree02")->CurrentModel(), model);
}

// ============================================================================
// Variants
// ============================================================================

TEST_F(SceneryTest, EachClassSetsItsBaseNameAndVariant) {
    struct Case {
        const char* className;
        const char* baseName;
        std::int32_t variant;
    };
    // These values are set by creation alone, before there is a map. Variant -1 marks scenery that
    // does not share a model, and the base name still has its capital letter, which building the
    // model later lowers.
    for (const Case& c : {Case{"TGrass01", "Grass", 1}, Case{"TReed", "Reeds", 1}, Case{"TIvy01", "Ivy", 1},
                          Case{"TShrub01", "Shrub", 1}, Case{"TTree", "", -1}, Case{"TTree01", "Tree", 1},
                          Case{"TTree02", "Tree", 2}, Case{"TTreeF", "Tree", 3}}) {
        std::unique_ptr<Thing> thing(Root->CreateByName(c.className));
        auto* scenery = dynamic_cast<TTerrainObjectEx*>(thing.get());
        ASSERT_NE(scenery, nullptr) << c.className;
        EXPECT_EQ(scenery->BaseName, c.baseName) << c.className;
        EXPECT_EQ(scenery->Variant, c.variant) << c.className;
        EXPECT_EQ(scenery->Kind, kindTerrainObject);
    }
}

TEST_F(SceneryTest, RandomVariantsFollowTheirDice) {
    struct Case {
        const char* className;
        const char* baseName;
        std::vector<std::int32_t> variantByDie;
    };
    // The position in each list is the raw die and the value is the variant. A lilac has ten
    // faces: 4 and 5 give variant 2, 6 and 7 give variant 3, and the other six give variant 1. For
    // a raw 4 the test queues 14, which is 4 modulo 10 but would be 6 on eight faces.
    for (const Case& c : {Case{"TLilac01", "Lilac", {1, 1, 1, 1, 2, 2, 3, 3, 1, 1}},
                          Case{"TLilly", "Lillies", {1, 1, 2, 2, 3, 3, 4, 4, 5, 5}},
                          Case{"TReedCluster", "Reeds", {2, 3, 4}}}) {
        const auto faces = static_cast<std::int32_t>(c.variantByDie.size());
        for (std::int32_t die = 0; die < faces; ++die) {
            // Queued as faces + die: the die comes out only with that many faces.
            dice.QueueRandom(faces + die);
            std::unique_ptr<Thing> thing(Root->CreateByName(c.className));
            auto* scenery = dynamic_cast<TTerrainObjectEx*>(thing.get());
            ASSERT_NE(scenery, nullptr);
            EXPECT_EQ(scenery->BaseName, c.baseName);
            EXPECT_EQ(scenery->Variant, c.variantByDie[static_cast<std::size_t>(die)]) << c.className << " " << die;
        }
    }
}

TEST_F(SceneryTest, EveryClassPicksFromTheModelTableAndEveryModelThereIsPicked) {
    // The data set ships the models of the table; every registered class
    // with a shared model must pick one of them, and each is picked by some
    // class. Many draws of the fixed-seed dice reach every face.
    std::set<std::pair<std::string, std::int32_t>> picked;
    for (const TThingClass* classRef : Root->Classes) {
        // In the dice tested above the rarest variant has two faces of ten, so 200 draws miss it
        // with a chance of 0.8 to the power 200, which is practically nil.
        for (int draw = 0; draw < 200; ++draw) {
            std::unique_ptr<Thing> thing(Root->CreateByName(classRef->Name));
            auto* scenery = dynamic_cast<TTerrainObjectEx*>(thing.get());
            // A class without a shared model is left after its first draw.
            if (!scenery || scenery->Variant == -1) break;
            bool listed = false;
            for (const TSceneryModels& models : kSceneryModels)
                listed = listed || (scenery->BaseName == models.BaseName && scenery->Variant >= 1 &&
                                    scenery->Variant <= models.Variants);
            EXPECT_TRUE(listed) << classRef->Name << " picks " << scenery->BaseName << " " << scenery->Variant;
            picked.emplace(scenery->BaseName, scenery->Variant);
        }
    }
    std::set<std::pair<std::string, std::int32_t>> listed;
    for (const TSceneryModels& models : kSceneryModels)
        for (std::int32_t variant = 1; variant <= models.Variants; ++variant) listed.emplace(models.BaseName, variant);
    // The loop has already shown that nothing outside the table is picked. Equality adds the other
    // direction: a table row or variant that no class can reach fails here.
    EXPECT_EQ(picked, listed);
}

TEST_F(SceneryTest, TreesWithVariantsFaceARandomHeading) {
    for (const char* className : {"TTree01", "TTree02", "TTreeF"}) {
        // The last value, 377, comes out as 17 only when the die has 360 faces, so it fixes the
        // size of the die as well as its use.
        for (std::int32_t die : {0, 359, 360 + 17}) {
            dice.QueueRandom(die);
            std::unique_ptr<Thing> tree(Root->CreateByName(className));
            EXPECT_EQ(tree->Heading, static_cast<float>(die % 360)) << className;
        }
    }
    // The plain tree does not turn.
    dice.QueueRandom(123);
    std::unique_ptr<Thing> plain(Root->CreateByName("TTree"));
    EXPECT_EQ(plain->Heading, 0.0f);
    // The queued 123 is still there after the plain tree was made, so its creation drew no number.
    // Being below 1000, it comes out unchanged.
    EXPECT_EQ(platform::Random(1000), 123);
}

TEST_F(SceneryTest, TheModelFileHasTheVariantInTwoDigitsAtLeast) {
    struct Case {
        const char* baseName;
        std::int32_t variant;
        const char* file;
    };
    // The padding applies to the digits and not to the sign, so -3 becomes "-03", and a number
    // with three digits is not cut.
    for (const Case& c : {Case{"grass", 1, "grass01.cgm"}, Case{"grass", 12, "grass12.cgm"},
                          Case{"tree", 2, "tree02.cgm"}, Case{"tree", 0, "tree00.cgm"},
                          Case{"reeds", 123, "reeds123.cgm"}, Case{"ivy", -3, "ivy-03.cgm"}})
        EXPECT_EQ(SharedModelFileName(c.baseName, c.variant), c.file);
}

// ============================================================================
// Shared models
// ============================================================================

TEST_F(SceneryTest, TreesOfOneVariantShareOneModelAndOtherVariantsLoadTheirOwn) {
    // The look-up ignores the letter case of the files.
    WriteModel("Tree02.CGM");
    WriteModel("tree01.cgm");
    // The order of placing matters, because the list below is checked by position: the first tree
    // makes entry 0 with variant 2, and the third makes entry 1 with variant 1.
    auto* first = Placed("TTree02");
    auto* second = Placed("TTree02");
    auto* other = Placed("TTree01");

    ASSERT_NE(first->CurrentModel(), nullptr);
    EXPECT_EQ(second->CurrentModel(), first->CurrentModel());
    ASSERT_NE(other->CurrentModel(), nullptr);
    EXPECT_NE(other->CurrentModel(), first->CurrentModel());
    for (auto* tree : {first, second, other}) {
        // A shared model is not the tree's own, and the flag says so. The base name is in lower
        // case by now because building the model changed it, so the list entries carry the
        // lower-case name too.
        EXPECT_EQ(tree->OwnsModel, 0);
        EXPECT_EQ(tree->BaseName, "tree");
    }
    ASSERT_EQ(control->Images.Count(), 2);
    EXPECT_EQ(control->Images.Get(0)->Name, "tree");
    EXPECT_EQ(control->Images.Get(0)->Variant, 2);
    EXPECT_EQ(control->Images.Get(0)->Model.get(), first->CurrentModel());
    EXPECT_EQ(control->Images.Get(1)->Variant, 1);
    EXPECT_EQ(control->Images.Get(1)->Model.get(), other->CurrentModel());
    // An index outside the list, on either side, gives null and does not fail.
    EXPECT_EQ(control->Images.Get(2), nullptr);
    EXPECT_EQ(control->Images.Get(-1), nullptr);
}

TEST_F(SceneryTest, AModelIsReadOncePerMap) {
    const auto file = WriteModel("grass01.cgm");
    auto* first = Placed("TGrass01");
    ASSERT_NE(first->CurrentModel(), nullptr);
    // Gone from the disk, the grass still has its model in this map.
    std::filesystem::remove(file);
    // The file no longer exists, so a second read would have given no model.
    EXPECT_EQ(Placed("TGrass01")->CurrentModel(), first->CurrentModel());

    // Another map reads the file for itself.
    TWorld* other = Root->NewWorld(64, 64);
    // The first map still holds the model, yet this one gets none: entries are not passed between
    // maps.
    EXPECT_EQ(Placed("TGrass01", other)->CurrentModel(), nullptr);
    WriteModel("grass01.cgm");
    // A third map is needed because the second one has already noted the grass as missing and
    // would not look at the disk again.
    TWorld* third = Root->NewWorld(64, 64);
    vn3d::TModelRecord* thirds = Placed("TGrass01", third)->CurrentModel();
    ASSERT_NE(thirds, nullptr);
    // Both maps read a file of the same name, but each has its own copy in memory.
    EXPECT_NE(thirds, first->CurrentModel());
}

TEST_F(SceneryTest, AMissingModelFileLeavesEveryThingOfThatVariantWithoutAModel) {
    auto* first = Placed("TShrub01");
    EXPECT_EQ(first->CurrentModel(), nullptr);
    EXPECT_EQ(first->OwnsModel, 0);
    // The failed read is kept as an entry with a null model, which is what stops later shrubs from
    // trying again.
    ASSERT_EQ(control->Images.Count(), 1);
    EXPECT_EQ(control->Images.Get(0)->Model, nullptr);
    // The entry stands for the map: a file written later is not read, and
    // placing again reads nothing else.
    WriteModel("shrub01.cgm");
    WriteModel("PyramidGreen.cgm");
    // Both files exist now. The missing model and the empty file name therefore show that a shrub
    // neither reads its own file late nor falls back on PyramidGreen.cgm.
    auto* second = Placed("TShrub01");
    EXPECT_EQ(second->CurrentModel(), nullptr);
    // The mark is cleared so that the thing goes through placement as if it had not been placed
    // yet.
    second->Placed = 0;
    second->AfterPlacement();
    EXPECT_EQ(second->CurrentModel(), nullptr);
    EXPECT_EQ(second->ModelFile, "");
    EXPECT_EQ(control->Images.Count(), 1);
}

TEST_F(SceneryTest, WithoutAControlObjectOrAVariantSceneryHasItsOwnModel) {
    WriteModel("PyramidGreen.cgm");
    WriteModel("tree02.cgm");
    struct Case {
        const char* className;
        bool defaultWorld;
        const char* clearBaseName;  // non-null: the base name is emptied
    };
    // Each row takes away one thing sharing needs: the default world has no control object, the
    // plain tree has variant -1, and the last tree has no base name.
    for (const Case& c : {Case{"TTree02", true, nullptr}, Case{"TTree", false, nullptr},
                          Case{"TTree02", false, "yes"}}) {
        Thing* thing = Root->CreateByName(c.className);
        auto* scenery = dynamic_cast<TTerrainObjectEx*>(thing);
        ASSERT_NE(scenery, nullptr);
        // This has to come before the thing is placed, because placing builds the model from the
        // base name.
        if (c.clearBaseName) scenery->BaseName.clear();
        (c.defaultWorld ? Root->DefaultWorld : map)->AddThing(thing);
        thing->AfterPlacement();
        ASSERT_NE(thing->CurrentModel(), nullptr) << c.className;
        EXPECT_EQ(thing->OwnsModel, 1) << c.className;
        EXPECT_EQ(thing->ModelFile, "PyramidGreen.cgm") << c.className;
    }
    // The tree02.cgm file was there to be read, so the empty list shows that sharing was never
    // tried, not that it failed.
    EXPECT_EQ(control->Images.Count(), 0);
}

TEST_F(SceneryTest, ASharedModelOutlivesTheThingsAndTheControlObjectThatHeldIt) {
    WriteModel("lilac02.cgm");
    // Raw dice 4 and 5 both give variant 2, so the two lilacs share lilac02.cgm although their
    // rolls differ.
    dice.QueueRandom(4);
    auto* first = Placed("TLilac01");
    dice.QueueRandom(5);
    auto* second = Placed("TLilac01");
    vn3d::TModelRecord* model = second->CurrentModel();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(first->CurrentModel(), model);

    // Freeing the other lilac and then the control object leaves the second lilac as the last
    // holder. From here on the fixture's control pointer must not be used.
    map->FreeThing(first);
    map->FreeThing(control);
    EXPECT_EQ(FindSceneryControl(second), nullptr);
    // Still whole: a freed model here would be a use after free.
    EXPECT_EQ(second->CurrentModel(), model);
    // The model's contents are read and not just its address, since a pointer to freed memory
    // would still compare equal. Computing the bounds goes on to the geometry.
    ASSERT_NE(model->Elements, nullptr);
    EXPECT_EQ(model->Elements->Count(), 1);
    vn3d::ComputeModelBounds(model);
    EXPECT_FLOAT_EQ(model->BoundsMax.y, 0.2f);
}

TEST_F(SceneryTest, ThingsBuiltOnSeveralThreadsAtOnceShareOneModel) {
    WriteModel("reeds03.cgm");
    std::vector<TTerrainObjectEx*> reeds;
    // The things are made on one thread, each with a raw die of 1 for variant 3, so the order of
    // the queued dice stays certain. Only the building of the models runs in parallel.
    for (int i = 0; i < 32; ++i) {
        dice.QueueRandom(1);
        Thing* thing = Root->CreateByName("TReedCluster");
        map->AddThing(thing);
        reeds.push_back(dynamic_cast<TTerrainObjectEx*>(thing));
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The number t is copied because the loop changes it while threads run. Thread 1 takes
        // reeds 1, 5, 9 and so on to 29, so each thread builds eight and no reed is built by two.
        threads.emplace_back([&reeds, t] {
            for (std::size_t i = static_cast<std::size_t>(t); i < reeds.size(); i += 4) reeds[i]->BuildModel();
        });
    }
    // All threads must have ended before the list and the reeds are read without a lock.
    for (auto& thread : threads) thread.join();
    // One entry means that threads asking for the same missing variant at once did not each add
    // their own.
    ASSERT_EQ(control->Images.Count(), 1);
    vn3d::TModelRecord* model = control->Images.Get(0)->Model.get();
    ASSERT_NE(model, nullptr);
    for (auto* reed : reeds) EXPECT_EQ(reed->CurrentModel(), model);
}

TEST_F(SceneryTest, ABoulderLoadsItsOwnModel) {
    auto* missing = Placed<TBoulder>("TBoulder");
    ASSERT_NE(missing, nullptr);
    // No model file has been written yet, and a boulder without one is still placed, just with no
    // model.
    EXPECT_EQ(missing->CurrentModel(), nullptr);
    EXPECT_EQ(missing->Kind, kindTerrainObject);
    EXPECT_EQ(missing->HoverLight, 0);

    WriteModel("boulder01.cgm");
    // Unlike shared scenery, an earlier failure is not remembered: boulders placed after the file
    // is written find it in the same map.
    auto* first = Placed<TBoulder>("TBoulder");
    auto* second = Placed<TBoulder>("TBoulder");
    ASSERT_NE(first->CurrentModel(), nullptr);
    EXPECT_NE(second->CurrentModel(), first->CurrentModel());
    EXPECT_EQ(first->OwnsModel, 1);
    // The class asks for this spelling while the file on disk is in lower case, so the look-up
    // must ignore letter case here as well.
    EXPECT_EQ(first->ModelFile, "Boulder01.CGM");
    EXPECT_EQ(control->Images.Count(), 0);
}

// ============================================================================
// Records
// ============================================================================

TEST_F(SceneryTest, TheSceneryBlockComesFromVersionFive) {
    std::unique_ptr<Thing> thing(Root->CreateByName("TTree02"));
    auto& tree = dynamic_cast<TTerrainObjectEx&>(*thing);
    struct Case {
        std::int32_t version;
        std::int32_t size;
    };
    // From version 5 the 30 bytes of the scenery block follow the first 300, which makes 330.
    // Older versions end before it.
    for (const Case& c : {Case{2, 256}, Case{4, 300}, Case{5, 330}, Case{6, 330}})
        EXPECT_EQ(tree.RecordSize(c.version), c.size) << c.version;

    // Before its model is built the base name keeps its letters.
    auto record = RecordOf(tree, 6);
    EXPECT_EQ(std::vector<std::uint8_t>(record.begin() + 300, record.end()), SceneryBlock(2, "Tree"));
    record = RecordOf(tree, 5);
    EXPECT_EQ(std::vector<std::uint8_t>(record.begin() + 300, record.end()), SceneryBlock(2, "Tree"));

    // A long name is cut to ten characters.
    tree.BaseName = "Abcdefghijkl";
    tree.Variant = -1;
    // The name has twelve letters and the field ten. Variant -1 is written like any other value,
    // so scenery without a variant has a block too.
    record = RecordOf(tree, 6);
    EXPECT_EQ(std::vector<std::uint8_t>(record.begin() + 300, record.end()), SceneryBlock(-1, "Abcdefghij"));
    // The stored length is that of the cut name, 10 and not 12.
    EXPECT_EQ(record[304], 10);
}

TEST_F(SceneryTest, ReadingTheBlockTakesTheVariantAndTheNameFromVersionFive) {
    // The highest raw die gives the lilly variant 5, which differs from the grass's 1, so a value
    // taken from the record can be told from one set at creation.
    dice.QueueRandom(9);
    std::unique_ptr<Thing> lilly(Root->CreateByName("TLilly"));
    auto v6 = RecordOf(*lilly, 6);
    auto v4 = RecordOf(*lilly, 4);

    struct Case {
        std::int32_t version;
        std::vector<std::uint8_t>* record;
        std::int32_t variant;
        const char* baseName;
    };
    // The version 6 record turns the grass into "Lillies" 5, while the version 4 record has no
    // block and leaves "Grass" 1 as creation set it.
    for (const Case& c : {Case{6, &v6, 5, "Lillies"}, Case{4, &v4, 1, "Grass"}}) {
        std::unique_ptr<Thing> grass(Root->CreateByName("TGrass01"));
        auto& scenery = dynamic_cast<TTerrainObjectEx&>(*grass);
        ASSERT_TRUE(LoadRecord(scenery, *c.record, c.version)) << c.version;
        EXPECT_EQ(scenery.Variant, c.variant) << c.version;
        EXPECT_EQ(scenery.BaseName, c.baseName) << c.version;
    }

    // A stored length past ten reads ten characters.
    std::vector<std::uint8_t> longName = v6;
    // This is the length byte, at 300 + 4. A reader that trusted 200 would run far beyond the ten
    // characters of the field and past the end of the record.
    longName[304] = 200;
    for (std::size_t i = 0; i < 10; ++i) longName[305 + i] = static_cast<std::uint8_t>('a' + i);
    std::unique_ptr<Thing> grass(Root->CreateByName("TGrass01"));
    auto& scenery = dynamic_cast<TTerrainObjectEx&>(*grass);
    ASSERT_TRUE(LoadRecord(scenery, longName, 6));
    EXPECT_EQ(scenery.BaseName, "abcdefghij");

    // A record too short for the block is refused and changes nothing.
    v6.resize(329);
    // At 329 bytes the record is one short of the 330 it needs. The shortening comes last because
    // the steps above use the full record.
    std::unique_ptr<Thing> other(Root->CreateByName("TGrass01"));
    auto& kept = dynamic_cast<TTerrainObjectEx&>(*other);
    EXPECT_FALSE(LoadRecord(kept, v6, 6));
    // The values from creation show that the length was checked before any field was taken,
    // although the variant and the name were both still in the data.
    EXPECT_EQ(kept.Variant, 1);
    EXPECT_EQ(kept.BaseName, "Grass");
}

}  // namespace
}  // namespace zarvo::testing
