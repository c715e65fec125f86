#pragma once
// An action gateway for tests: it sends nothing and records every call in
// order, so a test can assert which actions a world change reports (and
// with what), and read the bytes of the messages and batches it was given.

#include <cstdint>
#include <string>
#include <vector>

#include "client/world/action_gateway.h"

namespace zarvo::testing {

struct TGatewayCall {
    // The operation's name, e.g. "SendThingCode".
    std::string Method;
    Thing* Subject = nullptr;
    Thing* Other = nullptr;
    TWorld* Map = nullptr;
    std::int32_t Value1 = 0;
    std::int32_t Value2 = 0;
    std::int32_t Value3 = 0;
    std::int32_t Value4 = 0;
    std::string Text;
    // A float argument (the value of SendThingCommand).
    float Number = 0;
    // A message given to SendToAll, or a batch given to SendBatchToAll.
    std::vector<std::uint8_t> Bytes;
    // A batch the caller passed in (SendThingState, SendInitiativeOrder).
    const TMessageBatch* Batch = nullptr;
};

class TRecordingActionGateway : public TActionGateway {
public:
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
    // True for the names in LinkNames (ignoring case).
    bool HasLinkNamed(const std::string& name) override;
    // Recorded with the link name as Text; true for the names in LinkNames.
    bool SendAttackRequest(const std::string& linkName, Thing* creature) override;
    TWorld* GetWorld() override { return world_; }
    void SetWorld(TWorld* map) override { world_ = map; }

    // The calls of one operation, in order.
    std::vector<TGatewayCall> CallsOf(const std::string& method) const;
    int CountOf(const std::string& method) const;
    void Clear() { Calls.clear(); }

    std::vector<TGatewayCall> Calls;
    // The player names of the game links the double pretends to have.
    std::vector<std::string> LinkNames;

private:
    TGatewayCall& Record(const std::string& method, Thing* subject = nullptr);

    TWorld* world_ = nullptr;
};

// Installs a recording gateway as ActionGateway for a scope.
class ScopedRecordingGateway {
public:
    ScopedRecordingGateway() : previous_(ActionGateway) { ActionGateway = &gateway; }
    ~ScopedRecordingGateway() { ActionGateway = previous_; }
    ScopedRecordingGateway(const ScopedRecordingGateway&) = delete;
    ScopedRecordingGateway& operator=(const ScopedRecordingGateway&) = delete;

    TRecordingActionGateway gateway;

private:
    TActionGateway* previous_;
};

}  // namespace zarvo::testing
