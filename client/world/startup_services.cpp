/*
 * Creates and releases the process-wide services that other code reaches through globals, and
 * resolves file names against the program and user folders. Start-up makes the shutdown object and
 * the events before it starts the debug log; exit sets the exit event and waits for the log writer
 * before it releases them. The look-ups read the folder globals, so their results depend on
 * SetUpFolders having run.
 */
#include "client/world/startup_services.h"

#include <QEvent>

#include <string>
#include <system_error>

#include "client/world/debug_log.h"
#include "client/world/shutdown_object.h"
#include "platform/paths.h"
#include "platform/system_services.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace zarvo {

std::int32_t OSVersionCode = 6;
std::uint8_t SingleInstanceOk = 1;
std::unique_ptr<TShutdownObject> ShutdownObject;
std::unique_ptr<platform::Event> ExitEvent;
std::unique_ptr<platform::Event> FieldWakeEvent;
int MainControlMessage = 0;
fs::path ProgramFolder;
fs::path PerUserFolder;
fs::path ModelsFolder;
fs::path ScriptsFolder;

namespace {

// Should the process end through exit() before FinalizeStartupServices (with
// no exit guard armed), threads may still wait on the exit event and mark
// the shutdown object: they are told to stop, and both are left allocated
// rather than freed under them.
struct TServicesAtExit {
    // Defined after the pointers above, so it is destroyed before them and can release them in
    // time. After FinalizeStartupServices the shutdown object is null and nothing happens here.
    ~TServicesAtExit() {
        if (!ShutdownObject) return;
        if (ExitEvent) ExitEvent->Set();
        (void)ExitEvent.release();
        (void)FieldWakeEvent.release();
        (void)ShutdownObject.release();
    }
} servicesAtExit;

// How long exit waits for the debug writer to finish.
constexpr int kDebugWriterExitWaitMs = 10000;

std::optional<fs::path> FindFile(const fs::path& base, std::string_view name) {
    // With an empty base only a name that starts with a slash is looked up, so an unset user
    // folder simply yields no match for a relative name.
    if (base.empty() && !(!name.empty() && (name.front() == '/' || name.front() == '\\'))) return std::nullopt;
    auto path = platform::ResolvePath(base, platform::Cp1252ToUtf8(name));
    std::error_code ec;
    // A folder of that name does not count as a file.
    if (!path || fs::is_directory(*path, ec)) return std::nullopt;
    return path;
}

// Falls back to the current directory while ProgramFolder is empty, as it is before SetUpFolders
// and after exit.
fs::path BaseFolder() {
    if (!ProgramFolder.empty()) return ProgramFolder;
    std::error_code ec;
    return fs::current_path(ec);
}

void CreateFolder(const fs::path& folder) {
    std::error_code ec;
    // The error is dropped, so one folder that cannot be made does not stop the set-up of the
    // others.
    fs::create_directories(folder, ec);
}

}  // namespace

void SetUpFolders() {
    ProgramFolder = platform::ProgramFolder();
    // Cleared first, so that the early return below leaves no folders from a previous call.
    PerUserFolder.clear();
    ModelsFolder.clear();
    ScriptsFolder.clear();
    fs::path user = platform::PerUserFolder();
    if (user.empty()) return;
    CreateFolder(user);
    PerUserFolder = user;
    // Missing parents are created too, which also makes "Images".
    CreateFolder(platform::ResolvePathForWrite(user, "Images\\Avatars"));
    ModelsFolder = platform::ResolvePathForWrite(user, "Models");
    CreateFolder(ModelsFolder);
    ScriptsFolder = platform::ResolvePathForWrite(user, "Scripts");
    CreateFolder(ScriptsFolder);
}

void InitStartupServices() {
    platform::Randomize();
    OSVersionCode = 6;
    SingleInstanceOk = 1;
    ShutdownObject = std::make_unique<TShutdownObject>();
    ExitEvent = std::make_unique<platform::Event>(platform::EventReset::Manual, false);
    FieldWakeEvent = std::make_unique<platform::Event>(platform::EventReset::Auto, false);
    // The type is registered once per process: exit does not reset it, and a later start-up keeps
    // the number.
    if (MainControlMessage == 0) MainControlMessage = QEvent::registerEventType();
    SetUpFolders();
    std::error_code ec;
    fs::current_path(ProgramFolder, ec);
    StartDebugLog();
}

void FinalizeStartupServices() {
    // Nothing was set up, or exit has already run: a second call does nothing.
    if (!ShutdownObject) return;
    // Normally the main window has set it already; the writer ends only then.
    ExitEvent->Set();
    bool inTime = FinishDebugLog(kDebugWriterExitWaitMs);
    ExitEvent.reset();
    FieldWakeEvent.reset();
    ShutdownObject.reset();
    if (!inTime) AppendDebugLine("[Main]: Timeout on Shutdown Object");
    AppendDebugLine("****DebugMode Terminated " + DebugDateText() + " at " + DebugTimeText() + " succesfully.");
    DebugMode = false;
    ProgramFolder.clear();
    PerUserFolder.clear();
    ModelsFolder.clear();
    ScriptsFolder.clear();
}

bool FileExists(std::string_view name) { return FindFile(BaseFolder(), name).has_value(); }

fs::path FindProgramFile(std::string_view name) {
    if (auto path = FindFile(BaseFolder(), name)) return *path;
    fs::path result = BaseFolder();
    // Adding the name part by part makes real subfolders of a "\\" separated name, even where the
    // system does not treat that character as a separator.
    for (const std::string& part : platform::SplitRelativeName(platform::Cp1252ToUtf8(name))) result /= part;
    return result;
}

fs::path FindModelFile(std::string_view name) {
    // For "tree02.cgm" the program folder comes first, then its "Models" folder, then the user's,
    // so a program file wins over a user's file of the same name.
    if (auto path = FindFile(BaseFolder(), name)) return *path;
    if (auto path = FindFile(BaseFolder(), "Models\\" + std::string(name))) return *path;
    if (auto path = FindFile(ModelsFolder, name)) return *path;
    return fs::path(platform::Cp1252ToUtf8(name));
}

fs::path FindAvatarFile(std::string_view name) {
    if (auto path = FindFile(BaseFolder(), name)) return *path;
    if (auto path = FindFile(BaseFolder(), "images\\Avatars\\" + std::string(name))) return *path;
    // The user's pictures come last, so they cannot replace one found in the program folder.
    if (auto path = FindFile(PerUserFolder, "images\\Avatars\\" + std::string(name))) return *path;
    return fs::path(platform::Cp1252ToUtf8(name));
}

}  // namespace zarvo
