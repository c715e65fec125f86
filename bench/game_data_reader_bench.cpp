// Reading of game-data files: a file of a few MB in the XML-like line format
// (monsters on one line each, items spread over lines, entities in the
// texts), written by the benchmark into a temporary folder, loaded, re-flowed
// and walked to its last element as the catalogue does.

#include "client/world/game_data_reader.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A data file of about targetBytes: half monsters written on one line each,
// half items with one child per line.
std::string GameDataText(std::size_t targetBytes) {
    std::string text = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<zarvo_data>\r\n";
    for (int i = 0; text.size() < targetBytes; ++i) {
        const std::string n = std::to_string(i);
        text += "<monster><name>Orc &amp; Kin " + n + "</name><hit_dice>2d8+" + std::to_string(i % 7) +
                "</hit_dice><armour_class>(10 Base, +2 Natural, -1 size)</armour_class>"
                "<attacks>Greataxe +4 melee; 2 Claws +1, Bite -2</attacks>"
                "<skills><skill>Listen 3</skill><skill>Spot 2</skill></skills></monster>\r\n";
        text += "  <item>\r\n    <name>Rope " + n + "</name>\r\n    <cost>1 sp</cost>\r\n"
                "    <weight>10</weight>\r\n    <notes>&lt;silk&gt; &quot;50 ft.&quot;</notes>\r\n  </item>\r\n";
    }
    text += "</zarvo_data>\r\n";
    return text;
}

class DataFile {
public:
    explicit DataFile(std::size_t bytes) {
        std::string pattern = (fs::temp_directory_path() / "zarvo_bench_xml_XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        folder_ = pattern;
        path_ = folder_ / "Bench.xml";
        std::string text = GameDataText(bytes);
        size_ = text.size();
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~DataFile() {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    const fs::path& path() const { return path_; }
    std::size_t size() const { return size_; }

private:
    fs::path folder_, path_;
    std::size_t size_ = 0;
};

// Load and walk every element, descending into each one that does not close
// on its own line.
void WalkAll(zarvo::TXMLStringList& list, std::string_view endTag, std::size_t& values) {
    list.ForEachChild(endTag, [&](zarvo::TXMLStringList& l, const std::string& tag, bool closed,
                                  const std::string& value) {
        values += value.size();
        if (!closed && tag.size() > 2 && tag[1] != '/' && tag[1] != '?' && tag != "<zarvo_data>")
            WalkAll(l, "</" + tag.substr(1), values);
    });
}

void BM_ReadGameDataFile(benchmark::State& state) {
    DataFile file(static_cast<std::size_t>(state.range(0)) << 20);
    for (auto _ : state) {
        zarvo::TXMLStringList list;
        list.LoadFromPath(file.path());
        std::size_t values = 0;
        WalkAll(list, "</zarvo_data>", values);
        benchmark::DoNotOptimize(values);
        state.counters["lines"] = static_cast<double>(list.Count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ReadGameDataFile)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_ReflowOnly(benchmark::State& state) {
    const std::string text = GameDataText(static_cast<std::size_t>(state.range(0)) << 20);
    for (auto _ : state) benchmark::DoNotOptimize(zarvo::TXMLStream::Reflow(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReflowOnly)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
