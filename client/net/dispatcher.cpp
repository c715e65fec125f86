// The inbound dispatcher: the frame that reads a message's type and runs its
// step, the state the steps share, and the unit's start-up.
#include "client/net/dispatcher.h"

#include <system_error>

#include "client/net/connection.h"
#include "client/net/dispatcher_steps.h"
#include "client/net/game_messages.h"
#include "client/net/net_message.h"
#include "client/world/debug_log.h"
#include "client/world/root.h"
#include "client/world/startup_services.h"
#include "client/world/thing.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace zarvo {

namespace fs = std::filesystem;

// ============================================================================
// Standalone state
// ============================================================================

TWorld* TStandaloneDispatchContext::GetDispatchWorld() {
    // The world is looked up until one is found and then kept, so a later change of
    // Root->CurrentWorld is not followed while World stays set.
    if (!World && Root) {
        TWorldLockGuard lock(WorldLock());
        World = Root->CurrentWorld;
    }
    return World;
}

void TStandaloneDispatchContext::ShowNetMessage(const std::string& text) {
    {
        // GetDispatchWorld may take this lock again on the same thread, so it has to be reentrant.
        // The inner block releases this hold before the text is logged.
        TWorldLockGuard lock(WorldLock());
        TWorld* map = GetDispatchWorld();
        if (map && map->FieldStrings) {
            map->FieldStrings->Add(text);
            map->FieldStrings->SetIndexIfSet(0);
        }
    }
    DebugLog("Sock", text);
}

// ============================================================================
// Map list
// ============================================================================

void TMapListTable::Begin() {
    // Only the count is reset; old entries stay in the array, but Entries copies no further than
    // the count.
    std::lock_guard guard(lock_);
    count_ = 0;
}

void TMapListTable::Append(const Entry& entry) {
    // Once the table is full, each further entry replaces the last one: the count stays at
    // kCapacity and the earlier entries keep their places.
    std::lock_guard guard(lock_);
    if (count_ < kCapacity)
        entries_[static_cast<std::size_t>(count_++)] = entry;
    else
        entries_[kCapacity - 1] = entry;
}

int TMapListTable::Count() const {
    std::lock_guard guard(lock_);
    return count_;
}

std::vector<TMapListTable::Entry> TMapListTable::Entries() const {
    // Returns a copy made under the lock, so the caller can walk it while another thread refills
    // the table.
    std::lock_guard guard(lock_);
    return {entries_.begin(), entries_.begin() + count_};
}

// ============================================================================
// Frame
// ============================================================================

void TStep::Answer(std::int32_t type, std::uint32_t parameter) {
    // Answers only collect in the Outbox while the step runs; DispatchNetMessage sends them
    // afterwards. The false means no flush follows this one.
    Outbox.push_back({BuildCommandMessage(static_cast<std::uint32_t>(type), parameter), false});
}

void TStep::AnswerText(std::int32_t type, const std::string& text, bool flush) {
    Outbox.push_back({BuildTextMessage(static_cast<std::uint32_t>(type), 0, text), flush});
}

TNetDispatcher::~TNetDispatcher() {
    // The descriptor belongs to the context, which may be gone: only the
    // temporary file is left to remove.
    if (Transfer.Kind != TTransferKind::None) {
        Transfer.Replacement.File = -1;
        platform::AbandonFileReplacement(Transfer.Replacement);
    }
}

// Runs one message from start to end: the type picks the step, the step works on the shared TStep,
// and its answers go out last. The world is fetched once beforehand and may be null, so steps must
// allow for that.
void TNetDispatcher::DispatchNetMessage(TDispatchContext& context, TConnection* link,
                                        std::span<const std::uint8_t> buffer) {
    const std::span<const std::uint8_t> message = MessageBytes(buffer);
    if (message.empty()) return;
    TStep step{*this, context, link, message, static_cast<std::int32_t>(NetMessageType(message)),
               context.GetDispatchWorld(), {}};

    TStepResult result = TStepResult::Applied;
    // Each group answers whether it knows the type, and the first that does ends the search, so
    // the order would matter if two groups shared a type. Whether the message could be applied
    // comes back separately in result.
    const bool known = RunThingStep(step, result) || RunMapStep(step, result) || RunFileStep(step, result);
    // A type without a step is ignored; a step that could not apply its
    // message is logged as the original's guard around every step logged an
    // exception.
    if (known && result == TStepResult::Refused)
        DebugLog("Sock", "Exception in Command: " + std::to_string(step.Type));

    // Without a link there is nobody to answer, so the Outbox is discarded although the step has
    // run.
    if (!link) return;
    for (const TOutgoing& out : step.Outbox) {
        link->SendNetMessage(out.Message);
        if (out.Flush) link->FlushTCP();
    }
}

// ============================================================================
// Shared by the steps
// ============================================================================

bool IsLiving(Thing* thing) { return thing && thing->IsMobile(); }

// Root->ExtraStrings serves as the memory: the first call for a name adds it and answers true,
// later ones find it and answer false. Without a Root the answer is false too, so nothing gets
// requested.
bool FirstRequestOf(const std::string& name) {
    if (!Root || Root->ExtraStrings.IndexOf(name) >= 0) return false;
    Root->ExtraStrings.Add(name);
    return true;
}

bool ModelFileExists(std::string_view name) {
    std::string file(name);
    // The extension is looked for in lower case but the name keeps its own: "Tree.CGM" stays as it
    // is, "tree" becomes "tree.cgm".
    if (platform::LowerAscii(file).find(".cgm") == std::string::npos) file += ".cgm";
    auto existsUnder = [](const fs::path& base, const std::string& relative) {
        if (base.empty()) return false;
        std::optional<fs::path> path = platform::ResolvePath(base, platform::Cp1252ToUtf8(relative));
        std::error_code ec;
        // The error_code overload turns a failed file query into false where the other would
        // throw.
        return path.has_value() && fs::is_regular_file(*path, ec);
    };
    std::error_code ec;
    // If the current folder cannot be read either, the path is empty and existsUnder answers false
    // for it, leaving ModelsFolder as the only place searched.
    const fs::path program = ProgramFolder.empty() ? fs::current_path(ec) : ProgramFolder;
    return existsUnder(program, "Models\\" + file) || existsUnder(ModelsFolder, file);
}

}  // namespace zarvo
