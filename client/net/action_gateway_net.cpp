/*
 * Turns world events into game messages and queues them on the game links. A sender first checks
 * its arguments, then builds the bytes in memory of its own call, and only then walks the link
 * list, so the list lock is never held while a thing is being read. Longer state goes through a
 * batch that the caller may supply, so that several things can travel together. The links, the
 * enabled flag, the current map and the message counter are the state shared between threads; the
 * last three are atomics. Start-up creates one gateway and hooks map destruction, so that a
 * destroyed map is not kept as the current one.
 */
#include "client/net/action_gateway_net.h"

#include <optional>
#include <vector>

#include "client/net/game_messages.h"
#include "client/net/message_types.h"
#include "client/net/net_message.h"
#include "client/net/socket_buffer.h"
#include "client/net/thing_messages.h"
#include "client/world/debug_log.h"
#include "client/world/panel_base.h"
#include "client/world/root.h"
#include "client/world/rules_bases.h"
#include "client/world/scene_bases.h"
#include "client/world/thing.h"
#include "client/world/thing_record.h"
#include "client/world/world_map.h"
#include "platform/text.h"

namespace zarvo {

namespace {

// Accepts null, so callers can test a pointer and its kind in one step.
bool IsLiving(Thing* thing) { return thing && thing->IsMobile(); }

bool LivingAndPresent(Thing* thing) { return IsLiving(thing) && !thing->Removed; }

// The control rule over values copied from the thing, so that the list
// walk reads nothing of the world.
bool LinkControls(const TConnection* link, std::int32_t controlValue, const std::string& ownerLower) {
    const auto* player = dynamic_cast<const TZarvoConnection*>(link);
    const std::int32_t kind = player ? player->LinkKind() : TZarvoConnection::kDefaultLinkKind;
    // The tests run from widest to narrowest. A kind 1 link with controlValue 0 is not refused
    // here but falls through to the name comparison, as does a link of kind 2.
    if (kind == 0) return true;
    if (kind == 1 && controlValue == 1) return true;
    const std::string name = player ? player->PlayerName() : std::string(TZarvoConnection::kNewPlayerName);
    // Only the link's name is lowered here; ownerLower must arrive already in lower case, or an
    // owner such as "Ann" would never match.
    return platform::LowerAscii(name) == ownerLower;
}

// Things whose state is never sent: gone, carried, hidden from the other
// participants or kept on this client.
bool StateWithheld(const Thing& thing) {
    return thing.Removed || thing.Container || thing.HideFromPeers || thing.LocalOnly;
}

}  // namespace

bool LinkControlsThing(const TConnection* link, const Thing& thing) {
    return LinkControls(link, thing.ControlValue, platform::LowerAscii(thing.OwnerPlayerName));
}

// ============================================================================
// Queueing
// ============================================================================

void TNetActionGateway::QueueOnLinks(std::span<const std::uint8_t> message, bool checkEnabled) {
    // The walk cannot be ended from inside the callback, so this flag makes the remaining visits
    // do nothing. It also stays set if the gateway is enabled again meanwhile, so the links served
    // are always an unbroken run from the start of the list.
    bool stopped = false;
    links_.ForEach([&](TConnection& link) {
        if (stopped || (checkEnabled && !enabled_.load())) {
            stopped = true;
            return;
        }
        link.SendNetMessage(message);
    });
}

void TNetActionGateway::SendToAll(std::span<const std::uint8_t> message) {
    if (message.empty()) return;
    QueueOnLinks(message, true);
}

// The namespace must be spelled out: inside the class the bare name finds this member, which hides
// the free function taking the link list.
void TNetActionGateway::SendBatchToAll(const TMessageBatch& batch) { zarvo::SendBatchToAll(batch, links_); }

// ============================================================================
// Single messages
// ============================================================================

void TNetActionGateway::SendThingCommand(Thing* thing, std::int32_t type, float value) {
    if (!thing) return;
    QueueOnLinks(BuildThingCommandMessage(type, value, thing->NetworkId), true);
}

void TNetActionGateway::SendNotification(TWorld* map, const std::string& text, float x, float y, float z) {
    // Only the reported map may notify; a text about another map is dropped. GetWorld may adopt
    // the root's current map as a side effect of this test.
    if (!map || map != GetWorld()) return;
    QueueOnLinks(BuildNotificationMessage(text, x, y, z), false);
}

void TNetActionGateway::SendThingCode(Thing* thing, std::int32_t type) {
    if (!thing) return;
    QueueOnLinks(BuildCommandMessage(static_cast<std::uint32_t>(type), static_cast<std::uint32_t>(thing->NetworkId)),
                 false);
}

void TNetActionGateway::SendCombatAction(Thing* creature, std::int32_t actionState, std::int32_t actionId,
                                         std::int32_t furtherAction, std::int32_t targetId) {
    if (!LivingAndPresent(creature)) return;
    // The builder takes targetId before furtherAction, the reverse of this method's own
    // parameters. Both are plain integers, so swapping them would still compile.
    QueueOnLinks(BuildCombatActionMessage(creature->NetworkId, actionState, actionId, targetId, furtherAction), false);
}

void TNetActionGateway::SendVisibility(Thing* thing, bool shown) {
    if (!IsHostRole() || !thing || thing->LocalOnly) return;
    QueueOnLinks(BuildThingVisibleMessage(*thing, shown), true);
}

void TNetActionGateway::SendLunge(Thing* thing, std::uint8_t flag, Thing* other) {
    // A lunge at nothing has nobody to name.
    if (!LivingAndPresent(thing) || !other) return;
    QueueOnLinks(BuildLungeMessage(*thing, *other, flag), false);
}

void TNetActionGateway::SendResetMapState() {
    if (!IsHostRole()) return;
    QueueOnLinks(BuildCommandMessage(msgResetMapState, 0), false);
}

void TNetActionGateway::SendPath(Thing* thing, bool walk) {
    // An absent, removed or non-mobile thing is refused first, because the path is read through
    // the pointer. An empty path sends nothing at all.
    if (!LivingAndPresent(thing) || thing->PathRecords().empty()) return;
    QueueOnLinks(BuildMovePathMessage(*thing, walk), true);
}

void TNetActionGateway::SendHealth(Thing* thing) {
    if (!thing) return;
    QueueOnLinks(BuildHealthMessage(*thing), true);
}

void TNetActionGateway::SendModel(Thing* thing) {
    if (!thing) return;
    QueueOnLinks(BuildSetModelMessage(*thing), false);
}

void TNetActionGateway::SendAddCarriedItem(Thing* carrier, Thing* item, std::uint8_t flag) {
    if (!carrier || !item) return;
    SendToAll(BuildAddCarriedItemMessage(carrier->NetworkId, item->NetworkId, flag));
}

void TNetActionGateway::CommitMoves(TWorld* map) {
    if (!map) return;
    // The selection may change while the messages are queued; walk a copy.
    const std::vector<Thing*> selected = map->SelectedList.Items;
    // Null entries are skipped by SendPosition. Each position is a message of its own with its own
    // enabled check, so disabling the gateway midway leaves out the rest.
    for (Thing* thing : selected) SendPosition(thing);
}

void TNetActionGateway::SendPosition(Thing* thing) {
    if (!thing) return;
    QueueOnLinks(BuildThingPositionMessage(*thing), true);
}

void TNetActionGateway::SendTurn(TWorld* map) {
    // Without an initiative list there is no round to report.
    if (!map || !map->InitiativeList) return;
    TBaseInitiativeList* list = map->InitiativeList;
    Thing* current = list->Get(list->CurrentIndex);
    // The round is reported even when nobody can be named: an empty slot, or a current thing that
    // does not take turns, gives the id -1.
    const std::int32_t id = current && current->TakesTurns ? current->NetworkId : -1;
    QueueOnLinks(BuildTurnMessage(list->Round, id), true);
}

void TNetActionGateway::SendVerb(Thing* thing, const std::string& caption) {
    if (!thing) return;
    QueueOnLinks(BuildExecuteVerbMessage(thing->NetworkId, caption), true);
}

void TNetActionGateway::SendAttackResult(Thing* creature) {
    if (!LivingAndPresent(creature)) return;
    // The totals come from the current map's attack roll window; without one
    // there is no roll to report.
    TWorld* map = GetWorld();
    TBasePanelAttack* window = map ? map->AttackPanel : nullptr;
    if (!window) return;
    QueueOnLinks(BuildAttackResultMessage(creature->NetworkId, window->AttackTotal, window->DamageTotal), false);
}

bool TNetActionGateway::HasLinkNamed(const std::string& name) { return links_.IndexOfName(name) >= 0; }

bool TNetActionGateway::SendAttackRequest(const std::string& linkName, Thing* creature) {
    if (!creature || !creature->Attacks) return false;
    const std::vector<std::uint8_t> message = BuildAttackRequestMessage(*creature, *creature->Attacks);
    // The lock is held from the lookup until the message is queued, since the index and the
    // pointer are good only while the list cannot change. The message is built beforehand, so the
    // creature is not read under the lock.
    std::lock_guard lock(links_.Lock());
    TZarvoConnection* link = links_.Get(links_.IndexOfName(linkName));
    if (!link) return false;
    link->SendNetMessage(message);
    return true;
}

// ============================================================================
// Batches
// ============================================================================

void TNetActionGateway::SendInitiativeOrder(TWorld* map, TMessageBatch* batch) {
    if (!IsHostRole() || !map || !map->InitiativeList) return;
    const TThingList& order = map->InitiativeList->TurnTakers;
    // Only the things that are named get a pair, and the count says how many
    // pairs follow, so a receiver never looks up an empty slot.
    std::vector<TIdPair> pairs;
    // Pairs come in slot order, and the turn order travels as the second number. With slots A, B
    // and turn takers B, A the pairs are (A, 1) and (B, 0). Things missing from the turn takers
    // get no pair.
    for (Thing* thing : map->ActiveSlots()) {
        if (pairs.size() >= static_cast<std::size_t>(kMaxInitiativePairs)) break;
        if (!thing || thing->LocalOnly || !thing->IsActive()) continue;
        const int position = order.IndexOf(thing);
        if (position >= 0) pairs.push_back({thing->NetworkId, position});
    }
    // fetch_add returns the value before the increment, so the first message carries 0 and two
    // threads never get the same number. The number is used up even when no pair was found, as
    // that message is sent too.
    const std::uint32_t counter = static_cast<std::uint32_t>(messageCounter_.fetch_add(1));
    const std::vector<std::uint8_t> message = BuildInitiativeOrderMessage(counter, pairs);
    // With a caller's batch the message is only appended; sending it is then up to the caller.
    if (batch) {
        batch->Append(message);
        return;
    }
    TSocketBuffer own;
    own.Append(message);
    zarvo::SendBatchToAll(own, links_);
}

void TNetActionGateway::SendModifiers(Thing* thing) {
    // The hidden and local-only checks belong here, because SendThingModifiers does not make them
    // itself.
    if (!thing || thing->HideFromPeers || thing->LocalOnly) return;
    TSocketBuffer batch;
    SendThingModifiers(nullptr, thing, &batch);
    // The batch stays empty for a thing that is not mobile or has no modifiers; then nothing is
    // queued.
    if (!batch.Empty()) zarvo::SendBatchToAll(batch, links_);
}

void TNetActionGateway::SendThingModifiers(TConnection* link, Thing* thing, TMessageBatch* batch) {
    if (!IsLiving(thing) || !thing->Modifiers || thing->Modifiers->Count() == 0) return;
    // A private batch exists only when the caller gave none. The reference out points into it, so
    // out must not be used after own has been moved away at the end.
    auto own = batch ? nullptr : std::make_unique<TSocketBuffer>();
    TMessageBatch& out = batch ? *batch : *own;
    const std::int32_t id = thing->NetworkId;
    out.Append(BuildModifierListMarker(msgModifierListBegin, id));
    const TBaseModifierCollection& modifiers = *thing->Modifiers;
    for (int i = 0; i < modifiers.Count(); ++i) {
        const TBaseModifierObject* m = modifiers.Get(i);
        // Empty slots, id 0 and kinds other than 1 and 2 are left out. The begin and end markers
        // still go out if every entry is skipped, so the pair is never broken.
        if (!m || m->Id == 0 || (m->Kind != 1 && m->Kind != 2)) continue;
        out.Append(BuildModifierMessage(id, *m));
    }
    out.Append(BuildModifierListMarker(msgModifierListEnd, id));
    if (own) TSocketBuffer::SendToAndFree(std::move(own), link);
}

void TNetActionGateway::AppendThingState(TMessageBatch& out, Thing& thing, std::optional<bool> controls) {
    const std::int32_t id = thing.NetworkId;
    out.Append(BuildThingRecordMessage(thing));
    // The optional has three answers: true grants control and adds stats and attack lines, false
    // releases it, and no value says nothing about control.
    if (controls && *controls) {
        out.Append(BuildCommandMessage(msgControlGranted, static_cast<std::uint32_t>(id)));
        out.Append(BuildThingStatsMessage(thing));
        if (thing.IsMobile() && thing.Attacks)
            out.Append(BuildAttackTextMessage(id, thing.Attacks->GetAttacksText()));
    } else if (controls) {
        out.Append(BuildCommandMessage(msgControlReleased, static_cast<std::uint32_t>(id)));
    }
    if (!thing.ModelFile.empty()) out.Append(BuildSetModelMessage(thing));

    // A thing that stores more than the base block sends its whole record.
    const std::int32_t size = thing.RecordSize(kThingRecordVersion);
    // The comparison is strict: a record of 300 bytes is not sent whole, one of 301 is.
    if (size > kBinaryRecordThreshold) {
        std::vector<std::uint8_t> record(static_cast<std::size_t>(size), 0);
        // A context of this call: its string table serves only this record,
        // and no other sender shares it.
        TLoadStreamObject context;
        context.SkipBaseBlocks = 1;
        // The head announces the length of the bytes that follow it, so both are appended
        // together, and only after the record was written successfully. A failed save adds
        // neither.
        if (thing.SaveToRecord(record, context, kThingRecordVersion)) {
            out.Append(BuildThingBinaryRecordHead(id, record.size()));
            out.Append(record);
        }
    }

    SendThingModifiers(nullptr, &thing, &out);
}

void TNetActionGateway::SendThingState(TConnection* link, Thing* thing, TMessageBatch* batch) {
    if (!thing || StateWithheld(*thing)) return;
    auto own = batch ? nullptr : std::make_unique<TSocketBuffer>();
    TMessageBatch& out = batch ? *batch : *own;
    // Without a link there is no player to ask, so the state is built with no control message,
    // which suits a batch that is not meant for one particular player.
    AppendThingState(out, *thing, link ? std::optional<bool>(LinkControlsThing(link, *thing)) : std::nullopt);
    if (own) TSocketBuffer::SendToAndFree(std::move(own), link);
}

void TNetActionGateway::PublishThing(Thing* thing) {
    if (!thing || thing->HideFromPeers || thing->LocalOnly) return;
    // Checked before building, since two complete states are costly to make when nobody would
    // receive them.
    if (StateWithheld(*thing) || !enabled_.load() || links_.Count() == 0) return;
    // Both forms of the state (the link's player controls the thing, or
    // not) are built before the list is walked, so that the walk under the
    // list lock reads nothing of the world.
    TSocketBuffer controlled;
    TSocketBuffer released;
    AppendThingState(controlled, *thing, true);
    AppendThingState(released, *thing, false);

    // Copied here for the same reason: LinkControls compares these values for each link during the
    // walk, and the name needs lowering only once.
    const std::int32_t controlValue = thing->ControlValue;
    const std::string ownerLower = platform::LowerAscii(thing->OwnerPlayerName);
    bool stopped = false;
    links_.ForEach([&](TConnection& link) {
        if (stopped || !enabled_.load()) {
            stopped = true;
            return;
        }
        SendBatchTo(LinkControls(&link, controlValue, ownerLower) ? controlled : released, &link);
    });
}

// ============================================================================
// Current map
// ============================================================================

TWorld* TNetActionGateway::GetWorld() {
    TWorld* map = world_.load();
    if (map || !Root) return map;
    // First use, or the map held before went away: take the shown map.
    TWorld* current = Root->CurrentWorld;
    // Here map is null and serves as the expected value, so the root's map is stored only if no
    // other thread has set one since the load. Reading the field again returns whichever store
    // won.
    world_.compare_exchange_strong(map, current);
    return world_.load();
}

void TNetActionGateway::SetWorld(TWorld* map) { world_.store(map); }

void TNetActionGateway::ForgetWorld(TWorld* map) {
    TWorld* expected = map;
    // Clears the field only if it still holds this map. The destruction of some other map, or a
    // SetWorld that came first, leaves the current one alone.
    world_.compare_exchange_strong(expected, nullptr);
}

// ============================================================================
// Start-up
// ============================================================================

namespace {

std::unique_ptr<TNetActionGateway> TheGateway;
TWorldProc PreviousWorldDestroyed = nullptr;

void ForgetDestroyedWorld(TWorld* map) {
    if (TheGateway) TheGateway->ForgetWorld(map);
    // The handler that was installed earlier still runs, after the gateway has let go of the map.
    if (PreviousWorldDestroyed) PreviousWorldDestroyed(map);
}

}  // namespace

void InitActionGateway() {
    // A second call must not reach the chaining below: the handler would be stored as its own
    // predecessor and call itself without end.
    if (TheGateway) return;
    DebugLog("Main", "Creating ActionGateway");
    TheGateway = std::make_unique<TNetActionGateway>();
    ActionGateway = TheGateway.get();
    PreviousWorldDestroyed = ChainWorldDestroyed(ForgetDestroyedWorld);
}

void FinalizeActionGateway() {
    if (!TheGateway) return;
    if (ActionGateway == TheGateway.get()) ActionGateway = nullptr;
    // The hook is put back only while this handler is still the installed one. If another was
    // chained on top, this one stays reachable through it and does nothing, because both pointers
    // it tests are null by then.
    if (OnWorldDestroyed == ForgetDestroyedWorld) OnWorldDestroyed = PreviousWorldDestroyed;
    PreviousWorldDestroyed = nullptr;
    TheGateway.reset();
}

// Null outside the span between the two calls above, so callers have to test it.
TNetActionGateway* NetActionGateway() { return TheGateway.get(); }

}  // namespace zarvo
