// Fuzz target: any bytes as a game-data file, read into a fresh catalogue
// (with the root's power list, modifier definitions and creature classes
// there to receive what it makes) and as a monster file. Nothing may crash
// or leak, and every monster record written is whole.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>

#include "client/world/attacks.h"
#include "client/world/conditions.h"
#include "client/world/game_data_catalogue.h"
#include "client/world/game_data_files.h"
#include "client/world/living_creatures.h"
#include "client/world/root.h"
#include "client/world/startup_services.h"
#include "platform/settings.h"

namespace {

// The world core once per process, with its settings and files in a
// temporary folder of its own. No map is made: what the catalogue makes for
// creatures stays its own and goes with it.
std::filesystem::path SetUpOnce() {
    std::string pattern = (std::filesystem::temp_directory_path() / "catalogue_fuzz_XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    static std::filesystem::path folder;
    folder = pattern;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
    platform::Settings::UseFolder(folder / "settings");
    zarvo::ProgramFolder = folder;
    zarvo::CreateAttacksObject = []() -> std::unique_ptr<zarvo::TBaseAttacksObject> {
        return std::make_unique<zarvo::TAttacksObject>();
    };
    zarvo::CreateModifierCollection = []() -> std::unique_ptr<zarvo::TBaseModifierCollection> {
        return std::make_unique<zarvo::TModifierCollection>();
    };
    zarvo::InitWorldCore();
    zarvo::InitLivingCreatures();
    zarvo::Root->Powers = std::make_unique<zarvo::TPowerList>();
    zarvo::InitGameDataCatalogue();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder = SetUpOnce();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    {
        zarvo::TWorldItems items;
        items.Folders = {folder, {}, {}};
        items.LoadDataText(text);
        for (zarvo::Thing* thing : items)
            if (!thing) __builtin_trap();
    }
    // What the catalogue handed to the root goes before the next input.
    zarvo::Root->Powers->Clear();
    for (zarvo::Thing* thing : zarvo::Root->OwnedThings) delete thing;
    zarvo::Root->OwnedThings.ClearList();
    if (zarvo::Root->ThingListA.Count() || zarvo::Root->ThingListB.Count()) __builtin_trap();
    zarvo::MonsterTemplates->Items.clear();

    std::ostringstream out;
    zarvo::TMonsterStringList monsters(&out);
    monsters.LoadFromText(text);
    const int written = monsters.ReadMonsters();
    if (out.str().size() != static_cast<std::size_t>(written) * zarvo::kMonsterRecordSize) __builtin_trap();
    return 0;
}
