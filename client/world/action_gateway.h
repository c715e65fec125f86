#pragma once
// The action gateway: the one door through which the world model and the
// play field tell the joined game what the local player did. Each operation
// turns one kind of world action into one protocol message (or a batch of
// them) and queues it on the game links; none of them blocks.
//
// The world model only knows this interface. The networking layer installs
// the real gateway in ActionGateway at start-up; until then (and in tools
// and tests that run without a network) the pointer is empty and every
// caller skips the send. The world never waits on the gateway.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

class Thing;
class TWorld;
// A game link of the networking layer.
class TConnection;

// A batch of complete messages that leaves as one write per link.
class TMessageBatch {
public:
    void Append(const void* data, std::size_t size);
    void Append(std::span<const std::uint8_t> bytes) { Append(bytes.data(), bytes.size()); }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::size_t Size() const { return bytes_.size(); }
    bool Empty() const { return bytes_.empty(); }

private:
    std::vector<std::uint8_t> bytes_;
};

// Message types the world core builds or names.
inline constexpr std::int32_t msgThingPlaced = 119;
inline constexpr std::int32_t msgThingRemoved = 126;
inline constexpr std::int32_t msgDropAllItems = 2010;

class TActionGateway {
public:
    virtual ~TActionGateway() = default;

    // Queues a ready message on every link.
    virtual void SendToAll(std::span<const std::uint8_t> message) = 0;
    // Queues a batch on every link, without waking the network thread.
    virtual void SendBatchToAll(const TMessageBatch& batch) = 0;
    // A 24-byte message of the type with the value at 16 and the thing id at
    // 20; the value is a float (the heading of msgSetHeading).
    virtual void SendThingCommand(Thing* thing, std::int32_t type, float value) = 0;
    virtual void SendNotification(TWorld* map, const std::string& text, float x, float y, float z) = 0;
    virtual void SendThingCode(Thing* thing, std::int32_t type) = 0;
    virtual void SendCombatAction(Thing* creature, std::int32_t actionState, std::int32_t actionId,
                                  std::int32_t furtherAction, std::int32_t targetId) = 0;
    virtual void SendVisibility(Thing* thing, bool shown) = 0;
    virtual void SendLunge(Thing* thing, std::uint8_t flag, Thing* other) = 0;
    virtual void SendResetMapState() = 0;
    virtual void PublishThing(Thing* thing) = 0;
    virtual void SendPath(Thing* thing, bool walk) = 0;
    virtual void SendHealth(Thing* thing) = 0;
    virtual void SendModifiers(Thing* thing) = 0;
    virtual void SendModel(Thing* thing) = 0;
    virtual void SendAddCarriedItem(Thing* carrier, Thing* item, std::uint8_t flag) = 0;
    virtual void CommitMoves(TWorld* map) = 0;
    virtual void SendPosition(Thing* thing) = 0;
    virtual void SendTurn(TWorld* map) = 0;
    virtual void SendVerb(Thing* thing, const std::string& caption) = 0;
    virtual void SendAttackResult(Thing* creature) = 0;
    virtual void SendInitiativeOrder(TWorld* map, TMessageBatch* batch) = 0;
    // The full state of a thing, appended to the batch when one is given,
    // else sent to the link as a batch of its own.
    virtual void SendThingState(TConnection* link, Thing* thing, TMessageBatch* batch) = 0;
    virtual void SendThingModifiers(TConnection* link, Thing* thing, TMessageBatch* batch) = 0;
    // Whether a game link's player carries that name (ignoring case): the
    // participant who controls a creature of that controller name.
    virtual bool HasLinkNamed(const std::string& name) {
        (void)name;
        return false;
    }
    // Queues msgAttackRequest (121), the creature's attack state from its
    // attacks object, on the link whose player carries that name, so that
    // participant rolls the attack; false when no link has the name.
    virtual bool SendAttackRequest(const std::string& linkName, Thing* creature) {
        (void)linkName;
        (void)creature;
        return false;
    }
    virtual TWorld* GetWorld() = 0;
    virtual void SetWorld(TWorld* map) = 0;
};

// The one gateway, installed by the networking layer; nothing until then.
extern TActionGateway* ActionGateway;

// The 48-byte message that drops a carried item at a place: header (type
// 119, aux 0, length 48), 12 zero, 16 thing id, 20 position x, y, z,
// 32 move target x, y, z, 44 step.
std::vector<std::uint8_t> BuildDropItemMessage(const Thing& item);

}  // namespace zarvo
