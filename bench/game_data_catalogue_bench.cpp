// Loading game data into the catalogue: a data text of a few MB (armour,
// weapons, potions and gems spread over lines, with a later definition of
// every tenth name amending the earlier one), and a monster file of a few
// MB turned into "Monsters.dat" records and sorted.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "client/world/game_data_catalogue.h"
#include "client/world/game_data_files.h"

namespace fs = std::filesystem;

namespace {

// About targetBytes of definitions; names repeat every tenth element so
// merging finds earlier entries.
std::string CatalogueText(std::size_t targetBytes) {
    static const char* const kElements[] = {"armour", "weapon", "potion", "gem", "wonderous_item"};
    std::string text = "<?xml version=\"1.0\"?>\r\n<zarvo_data>\r\n";
    for (int i = 0; text.size() < targetBytes; ++i) {
        const char* element = kElements[i % 5];
        const std::string name = "Item " + std::to_string(i % 10 == 9 ? i - 5 : i);
        text += std::string("  <") + element + ">\r\n    <name>" + name + "</name>\r\n" +
                "    <cost>" + std::to_string(i % 90 + 1) + " sp</cost>\r\n    <weight>2.5</weight>\r\n" +
                "    <description>Well made &amp; sturdy, &quot;number " + std::to_string(i) +
                "&quot;</description>\r\n    <class>light</class>\r\n    <damage>1d6</damage>\r\n  </" + element +
                ">\r\n";
    }
    return text + "</zarvo_data>\r\n";
}

// About targetBytes of monsters on one line each, names in no order.
std::string MonsterText(std::size_t targetBytes) {
    std::string text = "<zarvo_data>\r\n";
    for (int i = 0; text.size() < targetBytes; ++i) {
        text += "<monster><name>Beast " + std::to_string((i * 7919) % 100003) +
                "</name><hitdice>2d8+2</hitdice><speed>30</speed><ac>14 (+4 natural)</ac>"
                "<attacks>2 claws +3, bite +1</attacks><damage>claw 1d4+2, bite 1d6+1</damage>"
                "<str>15</str><dex>12</dex><con>14</con><int>2</int><wis>12</wis><cha>6</cha>"
                "<skills>Listen +4, Spot +4</skills><cr>1.5</cr><hands>no</hands></monster>\r\n";
    }
    return text + "</zarvo_data>\r\n";
}

void BM_LoadCatalogueText(benchmark::State& state) {
    const std::string text = CatalogueText(static_cast<std::size_t>(state.range(0)) << 20);
    std::size_t definitions = 0;
    for (auto _ : state) {
        zarvo::TWorldItems items;
        items.Folders = {};
        items.LoadDataText(text);
        definitions = static_cast<std::size_t>(items.Count());
        benchmark::DoNotOptimize(definitions);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["definitions"] = static_cast<double>(definitions);
}
BENCHMARK(BM_LoadCatalogueText)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_BuildMonsterFile(benchmark::State& state) {
    const std::string text = MonsterText(static_cast<std::size_t>(state.range(0)) << 20);
    std::string pattern = (fs::temp_directory_path() / "zarvo_bench_monsters_XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    const fs::path folder = pattern;
    const fs::path path = folder / zarvo::kMonstersFileName;
    int records = 0;
    for (auto _ : state) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            zarvo::TMonsterStringList list(&out);
            list.LoadFromText(text);
            records = list.ReadMonsters();
        }
        zarvo::SortMonsterFile(path);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["records"] = records;
    std::error_code ec;
    fs::remove_all(folder, ec);
}
BENCHMARK(BM_BuildMonsterFile)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
