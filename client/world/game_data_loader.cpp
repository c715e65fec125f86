// The game-data loader thread and the files it writes: "Monsters.dat" (from
// the monster files, sorted by name) and, through the creature elements,
// "Players.dat" and "NPCs.dat".
//
// Sections:
//   monster record   the record image, its name, sorting the file
//   monster files    TMonsterStringList
//   loader           start, stop, the steps of the thread, folder scans
#include <algorithm>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <system_error>

#include "client/world/debug_log.h"
#include "client/world/game_data_catalogue.h"
#include "client/world/game_data_files.h"
#include "client/world/root.h"
#include "client/world/rules_helpers.h"
#include "client/world/shutdown_object.h"
#include "client/world/startup_services.h"
#include "client/world/world_lock.h"
#include "platform/binary_io.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace zarvo {

namespace fs = std::filesystem;

std::atomic<TMainWindowShownProc> LoaderMainWindowShown{nullptr};
std::atomic<TPostMainControlProc> LoaderPostMainControl{nullptr};

// ============================================================================
// Monster record
// ============================================================================

bool TMonsterRecord::SetElement(const std::string& tag, const std::string& value) {
    static constexpr const char* kAbilities[] = {"<str>", "<dex>", "<con>", "<int>", "<wis>", "<cha>"};
    for (int i = 0; i < 6; ++i)
        if (tag == kAbilities[i]) {
            Abilities[i] = StrToIntOrZero(value);
            return true;
        }
    if (tag == "<name>")
        Name = value;
    else if (tag == "<hitdice>")
        HitDice = value;
    else if (tag == "<initbonus>")
        InitBonus = value;
    else if (tag == "<speed>")
        Speed = StrToIntOrZero(value);
    else if (tag == "<ac>")
        ArmourClass = value;
    else if (tag == "<attacks>")
        Attacks = value;
    else if (tag == "<damage>")
        Damage = value;
    else if (tag == "<face>")
        Face = StrToIntOrZero(value);
    else if (tag == "<reach>")
        Reach = StrToIntOrZero(value);
    else if (tag == "<other>" || tag == "<extraordinaryabilities>")
        Other = value;
    else if (tag == "<fort>")
        Fortitude = StrToIntOrZero(value);
    else if (tag == "<ref>")
        Reflex = StrToIntOrZero(value);
    else if (tag == "<will>")
        Will = StrToIntOrZero(value);
    else if (tag == "<skills>")
        Skills = value;
    else if (tag == "<feats>")
        Feats = value;
    else if (tag == "<cr>")
        ChallengeRating = StrToFloatOrZero(value);
    else if (tag == "<treasure>")
        Treasure = value;
    else if (tag == "<hands>")
        Hands = !value.empty() && std::string_view("12TtYy").find(value[0]) != std::string_view::npos ? 1 : 0;
    else if (tag == "<shortname>")
        ShortName = value;
    else if (tag == "<image>")
        Image = value;
    else
        return false;
    return true;
}

// Monster record image: 2,000 bytes; texts are a length byte and up to the
// window's characters.
//      4  name (100)          464  face               1020  feats (255)
//    105  hit dice (50)       468  reach              1428  challenge rating (float)
//    156  initiative (50)     472  other (255)        1432  treasure (30)
//    207  speed               728  fortitude          1504  hands (byte)
//    211  armour class (50)   732  reflex             1505  short name (100)
//    262  attacks (100)       736  will               1608  image (100)
//    363  damage (100)        740  six abilities
//                             764  skills (255)
std::vector<std::uint8_t> MonsterRecordImage(const TMonsterRecord& r) {
    platform::BinaryWriter out;
    out.padTo(4);
    out.shortString(r.Name, 100);
    out.shortString(r.HitDice, 50);
    out.shortString(r.InitBonus, 50);
    out.i32(r.Speed);
    out.shortString(r.ArmourClass, 50);
    out.shortString(r.Attacks, 100);
    out.shortString(r.Damage, 100);
    out.i32(r.Face);
    out.i32(r.Reach);
    out.shortString(r.Other, 255);
    out.i32(r.Fortitude);
    out.i32(r.Reflex);
    out.i32(r.Will);
    for (std::int32_t ability : r.Abilities) out.i32(ability);
    out.shortString(r.Skills, 255);
    out.shortString(r.Feats, 255);
    out.padTo(1428);
    out.f32(r.ChallengeRating);
    out.shortString(r.Treasure, 30);
    out.padTo(1504);
    out.u8(r.Hands);
    out.shortString(r.ShortName, 100);
    out.padTo(1608);
    out.shortString(r.Image, 100);
    out.padTo(kMonsterRecordSize);
    return out.take();
}

std::string MonsterRecordName(std::span<const std::uint8_t> image) {
    platform::BinaryReader in(image);
    in.skip(4);
    std::string name = in.shortString(100);
    return in.ok() ? name : std::string();
}

bool SortMonsterFile(const fs::path& path) {
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return false;
    }
    const std::size_t count = bytes.size() / kMonsterRecordSize;
    auto record = [&](std::size_t i) {
        return std::span<const std::uint8_t>(bytes).subspan(i * kMonsterRecordSize, kMonsterRecordSize);
    };
    std::vector<std::string> names(count);
    for (std::size_t i = 0; i < count; ++i) names[i] = MonsterRecordName(record(i));
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // A stable sort: neighbours of equal names are never swapped, as a
    // bubble sort over the file leaves them.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return NameLess(names[a], names[b]); });
    if (std::is_sorted(order.begin(), order.end())) return true;

    std::vector<std::uint8_t> sorted;
    sorted.reserve(bytes.size());
    for (std::size_t i : order) {
        auto r = record(i);
        sorted.insert(sorted.end(), r.begin(), r.end());
    }
    sorted.insert(sorted.end(), bytes.begin() + static_cast<std::ptrdiff_t>(count * kMonsterRecordSize), bytes.end());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(sorted.data()), static_cast<std::streamsize>(sorted.size()));
    return static_cast<bool>(out);
}

// ============================================================================
// Monster files
// ============================================================================

int TMonsterStringList::ReadMonsters() {
    if (CurrentTag != "<zarvo_data>") return 0;
    int written = 0;
    ForEachChild("</zarvo_data>", [this, &written](TXMLStringList& list, const std::string& tag, bool closed,
                                                   const std::string& value) {
        if (tag != "<monster>" || closed || !value.empty()) return;
        Record = TMonsterRecord{};
        list.ForEachChild("</monster>", [this](TXMLStringList&, const std::string& child, bool, const std::string& v) {
            Record.SetElement(child, v);
        });
        const std::vector<std::uint8_t> image = MonsterRecordImage(Record);
        if (Output) Output->write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        ++written;
    });
    return written;
}

// ============================================================================
// Loader
// ============================================================================

namespace {

// While the loader waits for the world lock, how often it looks whether it
// is told to stop.
constexpr int kWorldLockStopPollMs = 1;

// The regular files of a folder whose names end with the extension
// (ignoring case), in name order; nothing for an empty or missing folder.
std::vector<fs::path> FilesWithExtension(const fs::path& folder, std::string_view extension) {
    std::vector<fs::path> files;
    if (folder.empty()) return files;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        const std::string name = it->path().filename().string();
        if (name.size() > extension.size() &&
            platform::SameTextAscii(std::string_view(name).substr(name.size() - extension.size()), extension))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return NameLess(a.filename().string(), b.filename().string()); });
    return files;
}

// A sub-folder of base whatever its letter case; empty when missing.
fs::path SubFolder(const fs::path& base, std::string_view name) {
    if (base.empty()) return {};
    return platform::ResolvePath(base, name).value_or(fs::path());
}

bool NameContains(const fs::path& file, std::string_view part) {
    return platform::PosTextAscii(part, file.filename().string()) > 0;
}

// A file name as the catalogue's 8-bit lists hold it.
std::string ListName(const fs::path& file) { return platform::Utf8ToCp1252(file.filename().string()); }

std::optional<fs::file_time_type> LastWriteTime(const fs::path& path) {
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) return std::nullopt;
    auto time = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return time;
}

void SortByName(std::vector<Thing*>& things) {
    std::stable_sort(things.begin(), things.end(), [](const Thing* a, const Thing* b) {
        return NameLess(a ? a->Name : std::string(), b ? b->Name : std::string());
    });
}

}  // namespace

fs::path TWorldItems::ProgramFile(std::string_view name) const {
    if (Folders.Program.empty()) return {};
    return platform::ResolvePathForWrite(Folders.Program, name);
}

bool TWorldItems::Terminating() const { return stopEvent_.IsSet() || (ExitEvent && ExitEvent->IsSet()); }

void TWorldItems::Pause(int ms) {
    if (ms <= 0) return;
    if (ExitEvent)
        platform::WaitForAny({stopEvent_, *ExitEvent}, ms);
    else
        platform::WaitForOne(stopEvent_, ms);
}

std::unique_lock<TWorldLock> TWorldItems::LockWorld() const {
    // Whoever holds the world lock may be the one freeing the root and this
    // catalogue, waiting for the loader to end: the loader waits for its
    // turn, looking every millisecond whether it is told to stop, and then
    // gives its place up.
    if (!WorldLock().LockUnless([this] { return Terminating(); }, kWorldLockStopPollMs)) return {};
    return std::unique_lock<TWorldLock>(WorldLock(), std::adopt_lock);
}

bool TWorldItems::StartLoader() {
    if (!IsHostRole() || !SingleInstanceOk || loaderThread_.Started() || loaderThread_.Ended().IsSet())
        return false;
    // Busy from now on, so a shutdown never finds the loader unmarked.
    if (ShutdownObject) ShutdownObject->SetLoaderBusy(true);
    if (loaderThread_.Start([this] { RunLoader(); })) return true;
    if (ShutdownObject) ShutdownObject->SetLoaderBusy(false);
    return false;
}

void TWorldItems::StopLoader() {
    if (!loaderThread_.Started()) return;
    stopEvent_.Set();
    loaderThread_.Join();
}

// The loader. Waits on: the stop event and ExitEvent (its pauses end early
// on either). Takes: the world lock while it adds to the root's lists and
// maps, never while it reads files or pauses.
void TWorldItems::RunLoader() {
    struct BusyMark {
        BusyMark() {
            if (ShutdownObject) ShutdownObject->SetLoaderBusy(true);
        }
        ~BusyMark() {
            if (ShutdownObject) ShutdownObject->SetLoaderBusy(false);
        }
    } busy;

    // 1. Start.
    Pause(Delays.StartMs);
    DebugLog("Item", "Starting");
    EveryThingLoaded = 0;
    if (Terminating()) return;

    // 2. A missing "Monsters.dat" must be rebuilt.
    const fs::path monstersFile = ProgramFile(kMonstersFileName);
    const std::optional<fs::file_time_type> monstersTime = LastWriteTime(monstersFile);
    bool rebuild = !monstersTime.has_value();

    // 3. The data files of the program folder; a newer monster file asks
    //    for a rebuild.
    for (const fs::path& file : FilesWithExtension(Folders.Program, ".xml")) {
        if (Terminating()) return;
        if (NameContains(file, ".monster.xml")) {
            auto time = LastWriteTime(file);
            if (!rebuild && time && *time > *monstersTime) rebuild = true;
        } else if (!NameContains(file, ".schema.xml")) {
            LoadDataFile(file);
        }
    }

    // 4. "Monsters.dat" from the monster files.
    if (rebuild) {
        if (Terminating()) return;
        RebuildMonsterFile();
    }

    // 5. The data files of the per-user folder.
    for (const fs::path& file : FilesWithExtension(Folders.PerUser, ".xml")) {
        if (Terminating()) return;
        if (!NameContains(file, ".schema.xml")) LoadDataFile(file);
    }

    // 6. The catalogue's lists in name order.
    if (Terminating()) return;
    SortCatalogueLists();

    // 7. Everything is loaded: tell the main window.
    if (Terminating()) return;
    EveryThingLoaded = 1;
    TMainWindowShownProc shown = LoaderMainWindowShown.load();
    if (!shown || !shown()) Pause(Delays.NoMainWindowMs);
    Pause(Delays.BeforeReportMs);
    if (Terminating()) return;
    if (TPostMainControlProc post = LoaderPostMainControl.load()) post(kItemsLoadedControlCode);

    // 8, 9. Model files and avatar pictures.
    if (Terminating()) return;
    CollectModelNames();
    if (Terminating()) return;
    CollectAvatarNames();

    // 10.
    DebugLog("Item", EveryThingLoaded ? "Root.WorldItems.EveryThingLoaded = True"
                                      : "Root.WorldItems.EveryThingLoaded = False");

    // 11. Schema files, of the program folder and then of the per-user one.
    for (const fs::path* folder : {&Folders.Program, &Folders.PerUser}) {
        for (const fs::path& file : FilesWithExtension(*folder, ".xml")) {
            if (Terminating()) return;
            if (NameContains(file, ".schema.xml")) LoadDataFile(file);
        }
    }

    // 12. Done.
    if (MonsterTemplates) MonsterTemplates->Sort();
    DebugLog("Item", "***Complete");
}

void TWorldItems::RebuildMonsterFile() {
    const fs::path path = ProgramFile(kMonstersFileName);
    if (path.empty()) return;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) return;
        for (const fs::path& file : FilesWithExtension(Folders.Program, ".xml")) {
            if (Terminating()) break;
            if (!NameContains(file, ".monster.xml")) continue;
            TMonsterStringList list(&out);
            list.LoadFromPath(file);
            list.ReadMonsters();
        }
    }
    SortMonsterFile(path);
}

void TWorldItems::SortCatalogueLists() {
    for (TThingList* list : std::initializer_list<TThingList*>{this, &Armour, &Art, &Gems, &Potions, &Rings, &Rods,
                                                              &Wands, &Weapons, &WondrousItems})
        SortByName(list->Items);
}

void TWorldItems::CollectModelNames() {
    std::vector<std::string> names;
    for (const fs::path& file : FilesWithExtension(SubFolder(Folders.Program, "models"), ".cgm"))
        names.push_back(platform::LowerAscii(ListName(file)));
    for (const fs::path& file : FilesWithExtension(Folders.Models, ".cgm"))
        names.push_back(platform::LowerAscii(ListName(file)));
    auto lock = LockWorld();
    if (!lock.owns_lock() || !Root) return;
    // The root's name list doubles as the list of model files there are.
    for (const std::string& name : names)
        if (Root->NameList.IndexOf(name) < 0) Root->NameList.Add(name);
}

void TWorldItems::CollectAvatarNames() {
    for (const fs::path& file : FilesWithExtension(SubFolder(Folders.Program, "images\\avatars"), ".bmp")) {
        if (NameContains(file, "woman"))
            FemaleAvatars.Add(ListName(file));
        else if (NameContains(file, "man"))
            MaleAvatars.Add(ListName(file));
    }
}

}  // namespace zarvo
