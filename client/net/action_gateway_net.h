#pragma once
// The action gateway of the networking layer: it turns world actions into
// game messages and queues them on the game links it owns (the network
// thread fills that list when the client joins a game).
//
// Three ways of sending recur:
//   E  the message goes to every link in list order, while the gateway is
//      enabled (checked before each link);
//   A  the message goes to every link, enabled or not;
//   B  the messages are collected in a batch, and a copy of the batch is
//      queued on every link's stream queue without waking the network
//      thread; it leaves with the link's next flush.
//
// Threads: the operations are called from the field threads, the path
// resolver, the main thread and the network thread, with or without the
// world lock. They read the things they are given, build the messages
// first, and only then take the link list's lock to queue them, so no
// thing is read under the list lock. Every message is built in memory of
// its own call, so two threads sending at once share nothing but the
// links' queues, which have their own locks.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "client/net/connection_list.h"
#include "client/world/action_gateway.h"

namespace zarvo {

class TSocketBuffer;

// Whether the link's player controls the thing: the link is of kind 0, or
// of kind 1 while the thing's ControlValue is 1, or the thing's
// OwnerPlayerName equals the link's player name ignoring case. A link that
// knows no player (not a TZarvoConnection) answers as a new one does: the
// name "New Player" and kind 2.
bool LinkControlsThing(const TConnection* link, const Thing& thing);

class TNetActionGateway : public TActionGateway {
public:
    // Things whose record of the current version is longer than this also
    // send it whole (msgThingBinaryRecord).
    static constexpr std::int32_t kBinaryRecordThreshold = 300;

    // ---- Operations of the world's interface ---------------------------------
    void SendToAll(std::span<const std::uint8_t> message) override;
    void SendBatchToAll(const TMessageBatch& batch) override;
    void SendThingCommand(Thing* thing, std::int32_t type, float value) override;
    void SendNotification(TWorld* map, const std::string& text, float x, float y, float z) override;
    void SendThingCode(Thing* thing, std::int32_t type) override;
    void SendCombatAction(Thing* creature, std::int32_t actionState, std::int32_t actionId,
                          std::int32_t furtherAction, std::int32_t targetId) override;
    void SendVisibility(Thing* thing, bool shown) override;
    void SendLunge(Thing* thing, std::uint8_t flag, Thing* other) override;
    void SendResetMapState() override;
    void PublishThing(Thing* thing) override;
    void SendPath(Thing* thing, bool walk) override;
    void SendHealth(Thing* thing) override;
    void SendModifiers(Thing* thing) override;
    void SendModel(Thing* thing) override;
    void SendAddCarriedItem(Thing* carrier, Thing* item, std::uint8_t flag) override;
    void CommitMoves(TWorld* map) override;
    void SendPosition(Thing* thing) override;
    void SendTurn(TWorld* map) override;
    void SendVerb(Thing* thing, const std::string& caption) override;
    void SendAttackResult(Thing* creature) override;
    void SendInitiativeOrder(TWorld* map, TMessageBatch* batch) override;
    void SendThingState(TConnection* link, Thing* thing, TMessageBatch* batch) override;
    void SendThingModifiers(TConnection* link, Thing* thing, TMessageBatch* batch) override;
    // Whether a game link's player carries the name (ignoring case).
    bool HasLinkNamed(const std::string& name) override;
    // Queues msgAttackRequest with the creature's attack state on the last
    // link whose player carries the name; false when there is none, or the
    // creature has no attacks object.
    bool SendAttackRequest(const std::string& linkName, Thing* creature) override;
    // The map whose actions are reported: the one set last, or the root's
    // current map while none is set.
    TWorld* GetWorld() override;
    void SetWorld(TWorld* map) override;

    // ---- Network thread -----------------------------------------------------------
    // The game links; the network thread adds the game link when the client
    // joins and frees the links when it stops.
    TZarvoConnectionList& Links() { return links_; }
    const TZarvoConnectionList& Links() const { return links_; }
    // Set by the network thread once its sockets are ready, cleared when it
    // stops; false at creation.
    void SetEnabled(bool enabled) { enabled_.store(enabled); }
    bool Enabled() const { return enabled_.load(); }
    // The aux value of the next msgInitiativeOrder.
    std::int32_t MessageCounter() const { return messageCounter_.load(); }

    // Clears the current map when it is the given one (a map going away).
    void ForgetWorld(TWorld* map);

private:
    // Queues the message on every link: pattern E when checkEnabled is set,
    // else pattern A.
    void QueueOnLinks(std::span<const std::uint8_t> message, bool checkEnabled);
    // Appends the state messages of one thing: its record; control granted
    // (with stats and attack lines) or released when a link's answer is
    // given; its model file; its whole record when longer than the base
    // block; its modifier list.
    void AppendThingState(TMessageBatch& out, Thing& thing, std::optional<bool> controls);

    TZarvoConnectionList links_;
    std::atomic<TWorld*> world_{nullptr};
    std::atomic<bool> enabled_{false};
    std::atomic<std::int32_t> messageCounter_{0};
};

// ============================================================================
// Start-up
// ============================================================================

// Makes the one gateway ("Creating ActionGateway" under "Main"), installs it
// as ActionGateway and chains the map-destroyed hook, whose handler lets the
// gateway forget a map that goes away. Call once, after InitWorldCore.
void InitActionGateway();
// Uninstalls and frees the gateway (its links with it). Call before
// FinalizeWorldCore, after the network thread stopped.
void FinalizeActionGateway();
// The gateway made by InitActionGateway, for the network thread; nothing
// before InitActionGateway and after FinalizeActionGateway.
TNetActionGateway* NetActionGateway();

}  // namespace zarvo
