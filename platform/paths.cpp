/*
 * Finds the program's own folder and the per-user data folder, and turns names with either kind of
 * slash into real paths. Both resolvers cut a name with SplitRelativeName and walk it from the
 * base one component at a time, asking MatchComponent for the entry on disk. ResolvePath gives up
 * at the first component it can't find, while ResolvePathForWrite goes on with the names as given.
 */
#include "platform/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/text.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

std::mutex g_folderMutex;
fs::path g_programFolderOverride;

// Matches one component in dir: the exact name if present, else the first
// entry equal ignoring ASCII case (in a stable, sorted order).
std::optional<fs::path> MatchComponent(const fs::path& dir, const std::string& component) {
    std::error_code ec;
    fs::path exact = dir / component;
    // symlink_status doesn't follow the link, so a dangling link still counts as an exact match.
    if (fs::exists(fs::symlink_status(exact, ec))) return exact;
    std::optional<std::string> best;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        // Directory order is unspecified, so the smallest name in byte order wins: asked for
        // "terrain" with "Terrain" and "TERRAIN" present, it picks "TERRAIN".
        if (SameTextAscii(entry, component) && (!best || entry < *best)) best = entry;
    }
    if (!best) return std::nullopt;
    return dir / *best;
}

}  // namespace

fs::path ProgramFolder() {
    {
        std::lock_guard lock(g_folderMutex);
        if (!g_programFolderOverride.empty()) return g_programFolderOverride;
    }
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec);
    return exe.parent_path();
}

void SetProgramFolderForTests(const fs::path& folder) {
    std::lock_guard lock(g_folderMutex);
    g_programFolderOverride = folder;
}

fs::path PerUserFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is passed over and HOME is tried next.
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "Zarvo";
    const char* home = std::getenv("HOME");
    if (home && *home) return fs::path(home) / ".local" / "share" / "Zarvo";
    return {};
}

std::vector<std::string> SplitRelativeName(std::string_view name) {
    std::vector<std::string> parts;
    std::string current;
    auto flush = [&] {
        // "Models\.//a.cgm" gives "Models" and "a.cgm"; ".." is kept, for the caller to judge.
        if (!current.empty() && current != ".") parts.push_back(current);
        current.clear();
    };
    for (char c : name) {
        if (c == '\\' || c == '/')
            flush();
        else
            current += c;
    }
    flush();
    return parts;
}

std::optional<fs::path> ResolvePath(const fs::path& base, std::string_view name) {
    if (name.empty()) return std::nullopt;
    fs::path at = (name.front() == '/' || name.front() == '\\') ? fs::path("/") : base;
    std::error_code ec;
    for (const std::string& component : SplitRelativeName(name)) {
        if (component == "..") return std::nullopt;
        if (!fs::is_directory(at, ec)) return std::nullopt;
        auto next = MatchComponent(at, component);
        if (!next) return std::nullopt;
        at = *next;
    }
    // A dangling link matches as a component, but exists follows it, so such a name answers
    // nothing.
    if (!fs::exists(at, ec)) return std::nullopt;
    return at;
}

fs::path ResolvePathForWrite(const fs::path& base, std::string_view name) {
    fs::path at = (!name.empty() && (name.front() == '/' || name.front() == '\\')) ? fs::path("/") : base;
    bool matching = true;
    std::error_code ec;
    for (const std::string& component : SplitRelativeName(name)) {
        if (matching && fs::is_directory(at, ec)) {
            if (auto next = MatchComponent(at, component)) {
                at = *next;
                continue;
            }
        }
        // One miss ends the matching for good: with only "Models" on disk, "models\New\a.cgm"
        // becomes Models/New/a.cgm under base.
        matching = false;
        at /= component;
    }
    return at;
}

}  // namespace platform
