#pragma once
// Shared set-up of the game-data catalogue tests: the rules set-up (root,
// power list, living creatures) with the catalogue unit started and a
// first map (so the default world exists), and small file helpers.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/world/game_data_catalogue.h"
#include "client/world/tests/rules_fixture.h"

namespace zarvo::testing {

class CatalogueTest : public RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        InitGameDataCatalogue();
        items = WorldItemsCatalogue();
        ASSERT_NE(items, nullptr);
        map = NewMap();
    }

    void TearDown() override {
        FinalizeGameDataCatalogue();
        items = nullptr;
        RulesTest::TearDown();
    }

    // Reads the elements as the children of "<zarvo_data>".
    void Load(const std::string& elements) { items->LoadDataText("<zarvo_data>" + elements + "</zarvo_data>"); }

    template <class T = TBaseItem>
    T* Find(const TThingList& list, const std::string& name) {
        return dynamic_cast<T*>(list.FindByName(name));
    }

    static std::vector<std::string> Names(const TThingList& list) {
        std::vector<std::string> names;
        for (Thing* thing : list) names.push_back(thing ? thing->Name : std::string("<nil>"));
        return names;
    }

    static void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    static std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TWorldItems* items = nullptr;
    TWorld* map = nullptr;
};

}  // namespace zarvo::testing
