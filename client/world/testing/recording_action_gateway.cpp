/*
 * Turns each outgoing action into an entry at the end of Calls instead of sending it. An override
 * passes its name and main thing to Record, then writes its other arguments into the entry it gets
 * back. Tests read the log through CallsOf and CountOf, which compare that name exactly. Questions
 * about links are answered from LinkNames, which a test fills beforehand.
 */
#include "client/world/testing/recording_action_gateway.h"

#include <algorithm>

#include "platform/text.h"

namespace zarvo::testing {

// The returned reference points into Calls, so it holds only until the next entry is added or the
// log is cleared. Callers fill it at once and do not keep it.
TGatewayCall& TRecordingActionGateway::Record(const std::string& method, Thing* subject) {
    TGatewayCall call;
    call.Method = method;
    call.Subject = subject;
    Calls.push_back(std::move(call));
    return Calls.back();
}

void TRecordingActionGateway::SendToAll(std::span<const std::uint8_t> message) {
    // The span does not own its bytes, so they are copied for a test to read after the sender's
    // buffer is gone.
    Record("SendToAll").Bytes.assign(message.begin(), message.end());
}

void TRecordingActionGateway::SendBatchToAll(const TMessageBatch& batch) {
    Record("SendBatchToAll").Bytes = batch.Bytes();
}

void TRecordingActionGateway::SendThingCommand(Thing* thing, std::int32_t type, float value) {
    auto& call = Record("SendThingCommand", thing);
    call.Value1 = type;
    call.Number = value;
}

// The three floats are not recorded, so a test can check the map and text of a notification but
// not its position.
void TRecordingActionGateway::SendNotification(TWorld* map, const std::string& text, float, float, float) {
    auto& call = Record("SendNotification");
    call.Map = map;
    call.Text = text;
}

void TRecordingActionGateway::SendThingCode(Thing* thing, std::int32_t type) {
    Record("SendThingCode", thing).Value1 = type;
}

void TRecordingActionGateway::SendCombatAction(Thing* creature, std::int32_t actionState, std::int32_t actionId,
                                               std::int32_t furtherAction, std::int32_t targetId) {
    auto& call = Record("SendCombatAction", creature);
    call.Value1 = actionState;
    call.Value2 = actionId;
    call.Value3 = furtherAction;
    call.Value4 = targetId;
}

void TRecordingActionGateway::SendVisibility(Thing* thing, bool shown) {
    Record("SendVisibility", thing).Value1 = shown ? 1 : 0;
}

void TRecordingActionGateway::SendLunge(Thing* thing, std::uint8_t flag, Thing* other) {
    auto& call = Record("SendLunge", thing);
    call.Value1 = flag;
    call.Other = other;
}

void TRecordingActionGateway::SendResetMapState() { Record("SendResetMapState"); }

void TRecordingActionGateway::PublishThing(Thing* thing) { Record("PublishThing", thing); }

void TRecordingActionGateway::SendPath(Thing* thing, bool walk) { Record("SendPath", thing).Value1 = walk ? 1 : 0; }

void TRecordingActionGateway::SendHealth(Thing* thing) { Record("SendHealth", thing); }

void TRecordingActionGateway::SendModifiers(Thing* thing) { Record("SendModifiers", thing); }

void TRecordingActionGateway::SendModel(Thing* thing) { Record("SendModel", thing); }

void TRecordingActionGateway::SendAddCarriedItem(Thing* carrier, Thing* item, std::uint8_t flag) {
    auto& call = Record("SendAddCarriedItem", carrier);
    // The carrier is already the Subject; the item goes into Other.
    call.Other = item;
    call.Value1 = flag;
}

void TRecordingActionGateway::CommitMoves(TWorld* map) { Record("CommitMoves").Map = map; }

void TRecordingActionGateway::SendPosition(Thing* thing) { Record("SendPosition", thing); }

void TRecordingActionGateway::SendTurn(TWorld* map) { Record("SendTurn").Map = map; }

void TRecordingActionGateway::SendVerb(Thing* thing, const std::string& caption) {
    Record("SendVerb", thing).Text = caption;
}

void TRecordingActionGateway::SendAttackResult(Thing* creature) { Record("SendAttackResult", creature); }

void TRecordingActionGateway::SendInitiativeOrder(TWorld* map, TMessageBatch* batch) {
    auto& call = Record("SendInitiativeOrder");
    call.Map = map;
    // Only the pointer is kept, so a test may read through it only while the caller's batch is
    // alive.
    call.Batch = batch;
}

void TRecordingActionGateway::SendThingState(TConnection*, Thing* thing, TMessageBatch* batch) {
    Record("SendThingState", thing).Batch = batch;
}

void TRecordingActionGateway::SendThingModifiers(TConnection*, Thing* thing, TMessageBatch* batch) {
    Record("SendThingModifiers", thing).Batch = batch;
}

// Leaves no entry in the log. Case is ignored for ASCII letters, so "Alice" finds the link
// "alice"; with no LinkNames the answer is false.
bool TRecordingActionGateway::HasLinkNamed(const std::string& name) {
    return std::any_of(LinkNames.begin(), LinkNames.end(),
                       [&](const std::string& link) { return platform::SameTextAscii(link, name); });
}

bool TRecordingActionGateway::SendAttackRequest(const std::string& linkName, Thing* creature) {
    // Recorded before the lookup, so a request to an unknown link appears in the log too, although
    // the caller gets false.
    Record("SendAttackRequest", creature).Text = linkName;
    return HasLinkNamed(linkName);
}

// Returns copies of the entries, which stay valid after Clear; the things they point to are not
// copied.
std::vector<TGatewayCall> TRecordingActionGateway::CallsOf(const std::string& method) const {
    std::vector<TGatewayCall> out;
    std::copy_if(Calls.begin(), Calls.end(), std::back_inserter(out),
                 [&](const TGatewayCall& c) { return c.Method == method; });
    return out;
}

// A name that was never recorded gives 0, so it must be spelled just as the override passes it to
// Record.
int TRecordingActionGateway::CountOf(const std::string& method) const {
    return static_cast<int>(
        std::count_if(Calls.begin(), Calls.end(), [&](const TGatewayCall& c) { return c.Method == method; }));
}

}  // namespace zarvo::testing
