// The dispatcher's portraits and received files: a thing's portrait
// picture, and the portrait and model files the host sends as a begin
// message (the name) followed by a data message (the bytes).
//
// A received file is written to a temporary file beside its place and
// renamed over it once all its bytes are written, so a transfer that is
// refused, cut short or replaced by another never leaves half a file where
// the old one was. The place is the received name in lower case under the
// user's "Images\Avatars\" or model folder (an existing file of that name
// in another letter case is the one replaced), so the lower-case name the
// refresh looks for is the file's. A symbolic link in that place is kept,
// and the file it leads to is the one replaced.
//
// A data message always ends with the refresh of the things that show the
// file the last begin message named, whether its bytes were written or
// refused (no begin before it, a begin of the other kind, a write that
// failed): they then take the file as it is on disk.
//
// Sections:
//   helpers
//   portraits
//   transfers
//   the step table
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "client/net/dispatcher.h"
#include "client/net/dispatcher_steps.h"
#include "client/net/game_messages.h"
#include "client/net/message_types.h"
#include "client/world/root.h"
#include "client/world/startup_services.h"
#include "client/world/thing.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "engine/textures.h"
#include "platform/file_replace.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// ============================================================================
// Helpers
// ============================================================================

constexpr TStepResult kApplied = TStepResult::Applied;
constexpr TStepResult kRefused = TStepResult::Refused;
using TTransferKind = TNetDispatcher::TTransferKind;

constexpr const char* kAvatarFolder = "Images\\Avatars\\";

bool IsRegularFile(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// The place of a received file: its lower-case name under the user's
// "Images\Avatars\" folder (portraits) or model folder; nothing while that
// folder is not known.
std::optional<fs::path> ReceivedFilePath(bool avatar, const std::string& lower) {
    const fs::path& base = avatar ? PerUserFolder : ModelsFolder;
    if (base.empty()) return std::nullopt;
    return platform::ResolvePathForWrite(
        base, platform::Cp1252ToUtf8(avatar ? std::string(kAvatarFolder) + lower : lower));
}

// A model file name as the refresh compares it: lower case, "\\" between
// steps, ".cgm" at the end.
std::string ComparableModelName(std::string_view name) {
    std::string s = platform::LowerAscii(name);
    for (char& c : s)
        if (c == '/') c = '\\';
    if (s.find(".cgm") == std::string::npos) s += ".cgm";
    return s;
}

// Whether a thing's model file names the received file: the same name, or
// a name that ends in it after a folder step ("Models\\orc.cgm" uses
// "orc.cgm"; "bigorc.cgm" does not).
bool UsesModelFile(const std::string& modelFile, const std::string& received) {
    if (modelFile.empty()) return false;
    const std::string mine = ComparableModelName(modelFile);
    const std::string theirs = ComparableModelName(received);
    if (mine.size() < theirs.size() || mine.compare(mine.size() - theirs.size(), theirs.size(), theirs) != 0)
        return false;
    return mine.size() == theirs.size() || mine[mine.size() - theirs.size() - 1] == '\\';
}

// ============================================================================
// Portraits
// ============================================================================

// 128: the thing's portrait picture; one that is not here is asked for,
// once per name in this run.
TStepResult SetAvatar(TStep& step) {
    std::optional<TSetAvatarMessage> m = ReadSetAvatarMessage(step.Message);
    if (!m) return kRefused;
    const std::string& name = m->FileName;
    const fs::path file = FindAvatarFile(name);
    const bool onDisk = !name.empty() && IsRegularFile(file);
    TWorldLockGuard lock(WorldLock());
    Thing* thing = step.World ? step.World->FindByNetId(m->Id) : nullptr;
    if (!thing) return kApplied;
    thing->AvatarFile = name;
    if (onDisk) {
        vn3d::TTextureTable* table = step.World->TextureTable.get();
        if (!table) return kApplied;
        const std::u16string wide = platform::Cp1252ToUtf16(name);
        vn3d::TTextureClass* texture = table->FindByWideName(wide);
        if (!texture) {
            texture = table->AddTexture(0, 0, wide);
            if (texture) texture->LoadTextureFile(file);
        }
        thing->AvatarTexture = texture;
    } else if (!name.empty() && FirstRequestOf(name)) {
        step.AnswerText(msgRequestAvatar, name, true);
    }
    return kApplied;
}

// ============================================================================
// Transfers
// ============================================================================

// 132, 2003: a new file under the received name. Whatever the message
// holds, a transfer still open ends here: its data would never come.
TStepResult FileBegin(TStep& step) {
    TNetDispatcher& dispatcher = step.Dispatcher;
    dispatcher.DiscardTransfer(step.Context);
    std::optional<std::string> name = ReadFileBeginMessage(step.Message);
    if (!name) return kRefused;
    const bool avatar = step.Type == msgAvatarFileBegin;
    const std::string lower = platform::LowerAscii(*name);
    // The name the data message refreshes, even when no file can be made
    // for it.
    step.Context.TransferFileName() = platform::Cp1252ToUtf16(lower);
    const std::optional<fs::path> place = ReceivedFilePath(avatar, lower);
    if (!place) return kRefused;
    const fs::path& target = *place;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    // A link in the file's place is kept: the file it leads to is replaced.
    std::optional<platform::TFileReplacement> replacement = platform::BeginFileReplacement(target, ec);
    if (!replacement) return kRefused;
    dispatcher.Transfer = {avatar ? TTransferKind::Avatar : TTransferKind::Model, *replacement};
    step.Context.TransferFile() = replacement->File;
    return kApplied;
}

// Writes the data of the open transfer of that kind into its place; false
// (and the transfer discarded, the old file untouched) when there is no
// such transfer or the file cannot be written whole.
bool CompleteTransfer(TStep& step, TTransferKind kind) {
    TNetDispatcher& dispatcher = step.Dispatcher;
    TNetDispatcher::TTransfer& transfer = dispatcher.Transfer;
    std::optional<std::span<const std::uint8_t>> data = ReadFileDataMessage(step.Message);
    const int file = transfer.Replacement.File;
    const bool open = transfer.Kind == kind && file >= 0 && step.Context.TransferFile() == file;
    std::error_code ec;
    if (!data || !open || data->size() > kMaxTransferFileBytes ||
        !platform::WriteFileReplacement(transfer.Replacement, *data, ec)) {
        dispatcher.DiscardTransfer(step.Context);
        return false;
    }
    step.Context.TransferFile() = -1;
    const bool written = platform::FinishFileReplacement(transfer.Replacement, ec);
    transfer = {};
    return written;
}

// A texture of the last announced portrait for every thing that shows it.
// Nothing without a name or without its picture on disk: a thing keeps the
// picture it has rather than take an empty texture.
void RefreshPortraits(TStep& step) {
    TWorld* map = step.World;
    const std::u16string name = step.Context.TransferFileName();
    if (!map || name.empty()) return;
    const std::string lower = platform::Utf16ToCp1252(name);
    const std::optional<fs::path> file = ReceivedFilePath(true, lower);
    if (!file || !IsRegularFile(*file)) return;
    vn3d::TTextureTable* table = nullptr;
    {
        TWorldLockGuard lock(WorldLock());
        table = map->TextureTable.get();
    }
    if (!table) return;
    // Loaded under the table's own lock; the things take it under the
    // world lock.
    vn3d::TTextureClass* texture = table->AddTexture(0, 0, name);
    if (!texture) return;
    texture->LoadTextureFile(*file);
    TWorldLockGuard lock(WorldLock());
    for (Thing* thing : map->ActiveSlots())
        if (thing && platform::LowerAscii(thing->AvatarFile) == lower) thing->AvatarTexture = texture;
}

// Every thing that uses the last announced model file loads it again.
// Nothing without a name or without the file on disk: a thing keeps the
// model it has rather than lose it to a file that cannot be read.
void RefreshModelUsers(TStep& step) {
    TWorld* map = step.World;
    const std::string name = platform::Utf16ToCp1252(step.Context.TransferFileName());
    if (!map || name.empty() || !ModelFileExists(name)) return;
    // Marked busy, so none is freed while its model is read without the
    // world lock.
    std::vector<Thing*> users;
    {
        TWorldLockGuard lock(WorldLock());
        for (Thing* thing : map->ActiveSlots()) {
            if (!thing || !UsesModelFile(thing->ModelFile, name)) continue;
            thing->BeginBusy();
            users.push_back(thing);
        }
    }
    for (Thing* thing : users) {
        {
            TWorldLockGuard lock(WorldLock());
            if (thing->OwnsModel && thing->CurrentModel()) thing->ReplaceModel(nullptr, true);
            thing->ModelFile.clear();
        }
        thing->SetModelFile(name);
        thing->EndBusy();
    }
}

// 133: the portrait file, then a texture of it for every thing that shows
// it.
TStepResult AvatarFileData(TStep& step) {
    const bool written = CompleteTransfer(step, TTransferKind::Avatar);
    RefreshPortraits(step);
    return written ? kApplied : kRefused;
}

// 2004: the model file, then every thing that uses it loads it again.
TStepResult ModelFileData(TStep& step) {
    const bool written = CompleteTransfer(step, TTransferKind::Model);
    RefreshModelUsers(step);
    return written ? kApplied : kRefused;
}

}  // namespace

void TNetDispatcher::DiscardTransfer(TDispatchContext& context) {
    if (Transfer.Kind == TTransferKind::None) return;
    // Closed only when it is still the context's: a descriptor closed
    // elsewhere may have been given to another file since.
    if (Transfer.Replacement.File >= 0 && context.TransferFile() == Transfer.Replacement.File)
        context.TransferFile() = -1;
    else
        Transfer.Replacement.File = -1;
    platform::AbandonFileReplacement(Transfer.Replacement);
    Transfer = {};
}

// ============================================================================
// The step table
// ============================================================================

bool RunFileStep(TStep& step, TStepResult& result) {
    TStepResult (*run)(TStep&) = nullptr;
    switch (step.Type) {
        case msgSetAvatar: run = SetAvatar; break;
        case msgAvatarFileBegin:
        case msgFileBegin: run = FileBegin; break;
        case msgAvatarFileData: run = AvatarFileData; break;
        case msgFileData: run = ModelFileData; break;
        default: return false;
    }
    result = run(step);
    return true;
}

}  // namespace zarvo
