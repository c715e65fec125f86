#pragma once
// The inbound dispatcher: applies every message of the joined game to the
// client's copy of the world. It is the game link's OnMessage procedure (one
// call per complete stream message) and also takes the datagrams of the
// link's peer; it runs on the network thread and changes world objects
// while the play field's threads keep running, taking the world lock for
// each change and releasing it before it waits on the field (map reset and
// map switch pause the field) or sends on the link.
//
// Its answers to the host (requests for missing things, models, portraits
// and modifier definitions, the synchronisation requests after a new map)
// are queued on the link that delivered the message.
//
// Every message is taken as hostile: a message too short for what a step
// reads, a count that does not fit, a file transfer out of order or too
// large, a grid that does not exist, is refused without touching the world
// and logged as "Exception in Command: <type>" under "Sock"; a message that
// names a thing the map does not hold is ignored. A file's data message
// writes nothing when it is refused, but still refreshes the things that
// show the file its begin message named, from the file on disk.
//
// The steps live in dispatcher_things.cpp (things, positions, paths),
// dispatcher_maps.cpp (turns, initiative, maps, time and weather),
// dispatcher_terrain.cpp (received terrain) and dispatcher_files.cpp
// (portraits and model files); the frame and the state in dispatcher.cpp;
// the unit on the network thread in dispatcher_thread.cpp.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_replace.h"

namespace zarvo {

class TConnection;
class TField;
class TLoadStreamObject;
class TWorld;

// ============================================================================
// What the dispatcher works on
// ============================================================================

// The joined game's state that the dispatcher reads and changes besides the
// world: kept by the network thread in the program.
class TDispatchContext {
public:
    virtual ~TDispatchContext() = default;

    // The map every step changes (DispatchWorld): a map made at each join
    // and each new-map message, shown once the map update ends.
    virtual TWorld* GetDispatchWorld() = 0;
    virtual void SetDispatchWorld(TWorld* map) = 0;
    // Answers whether the first player record since the join is still
    // awaited, and clears the mark.
    virtual bool TakeFirstPlayerPending() = 0;
    // The counter of the last accepted initiative order.
    virtual std::int32_t LastInitiativeCounter() = 0;
    virtual void SetLastInitiativeCounter(std::int32_t counter) = 0;
    // Decodes received thing records; nothing when none was made.
    virtual TLoadStreamObject* RecordLoadContext() = 0;
    // The file being received (-1 when none) and its lower-case name.
    virtual int& TransferFile() = 0;
    virtual std::u16string& TransferFileName() = 0;
    // Adds the text to the dispatch map's status lines and to the log.
    virtual void ShowNetMessage(const std::string& text) = 0;
    // The play field paused around map resets and switches; nothing while
    // there is none.
    virtual TField* Field() = 0;
};

// The same state held here, for a dispatcher that runs without the network
// thread (tools and tests that feed it messages of their own).
class TStandaloneDispatchContext : public TDispatchContext {
public:
    TWorld* GetDispatchWorld() override;
    void SetDispatchWorld(TWorld* map) override { World = map; }
    bool TakeFirstPlayerPending() override { return FirstPlayerPending.exchange(false); }
    std::int32_t LastInitiativeCounter() override { return InitiativeCounter; }
    void SetLastInitiativeCounter(std::int32_t counter) override { InitiativeCounter = counter; }
    TLoadStreamObject* RecordLoadContext() override { return LoadContext; }
    int& TransferFile() override { return File; }
    std::u16string& TransferFileName() override { return FileName; }
    void ShowNetMessage(const std::string& text) override;
    TField* Field() override { return PlayField; }

    // Nothing: the root's current map (which it then keeps).
    TWorld* World = nullptr;
    std::atomic<bool> FirstPlayerPending{false};
    std::int32_t InitiativeCounter = 0;
    TLoadStreamObject* LoadContext = nullptr;
    int File = -1;
    std::u16string FileName;
    TField* PlayField = nullptr;
};

// ============================================================================
// The map list
// ============================================================================

// The maps the host offers: each entry is the whole 2000-byte map-list
// message (title at 20, description at 276). No window shows it; the main
// window is told when a list is complete.
class TMapListTable {
public:
    static constexpr std::size_t kEntrySize = 2000;
    static constexpr int kCapacity = 32;
    using Entry = std::array<std::uint8_t, kEntrySize>;

    // The first message of a list empties the table.
    void Begin();
    // Appends the entry; a full table replaces its last entry.
    void Append(const Entry& entry);
    int Count() const;
    // Copies of the entries, in order.
    std::vector<Entry> Entries() const;

private:
    mutable std::mutex lock_;
    std::array<Entry, kCapacity> entries_{};
    int count_ = 0;
};

// ============================================================================
// The dispatcher
// ============================================================================

// The largest file a transfer may bring; a larger one is refused.
inline constexpr std::size_t kMaxTransferFileBytes = 32u * 1024u * 1024u;

class TNetDispatcher {
public:
    TNetDispatcher() = default;
    // Discards a transfer still open (its temporary file goes).
    ~TNetDispatcher();
    TNetDispatcher(const TNetDispatcher&) = delete;
    TNetDispatcher& operator=(const TNetDispatcher&) = delete;

    // Handles one message (at least its header; a buffer longer than the
    // header's length is cut to it). The link may be nothing: the answers
    // are then dropped.
    void DispatchNetMessage(TDispatchContext& context, TConnection* link, std::span<const std::uint8_t> message);

    // Closes and removes the file of a transfer that never got its data.
    void DiscardTransfer(TDispatchContext& context);

    TMapListTable MapList;

    // ---- State of the steps (network thread) --------------------------------
    // Blocks of received terrain since the map update began: the progress
    // line counts them (64 blocks of 32 x 32 cells make a 256 x 256 grid).
    std::int32_t TerrainBlocks = 0;

    // The transfer between a begin message and its data message.
    enum class TTransferKind { None, Avatar, Model };
    struct TTransfer {
        TTransferKind Kind = TTransferKind::None;
        // The new file the begin message opened beside the file it replaces
        // (its descriptor is the context's TransferFile while the transfer
        // is open).
        platform::TFileReplacement Replacement;
    };
    TTransfer Transfer;
};

// ModelFileExists: ".cgm" is appended to the name when its lower-case form
// does not contain it; true when the file exists under the program's
// "Models\" folder or, failing that, under the user's model folder.
bool ModelFileExists(std::string_view name);

// ============================================================================
// Unit state
// ============================================================================

// The program's dispatcher, made by InitNetDispatcher; nothing before.
TNetDispatcher* NetDispatcher();
// Makes the program's dispatcher and installs it as the network thread's
// procedure for the joined game's messages (DispatchNetMessageProc); the
// state it reads and changes is the network thread's.
void InitNetDispatcher();
// Removes the procedure and frees the dispatcher; call after the network
// thread has ended.
void FinalizeNetDispatcher();

}  // namespace zarvo
