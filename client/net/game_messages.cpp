/*
 * Turns the game's actions into protocol messages and decodes received messages into plain values.
 * A builder first writes the 12-byte head through WriteHead, with the total length already in it,
 * then adds the fields in layout order, so its size constant and its writes must change together.
 * A reader wraps the input in TMessageIn, which cuts it through MessageBytes, tests the size once
 * with Holds and then picks fields by fixed offset. The functions share no state and need no call
 * order between them. ReadThingBinaryRecordMessage and ReadFileDataMessage return views, so the
 * caller's buffer must outlive their results.
 */
#include "client/net/game_messages.h"

#include <algorithm>

#include "client/net/message_types.h"
#include "client/net/net_message.h"
#include "client/world/rules_bases.h"
#include "platform/binary_io.h"

namespace zarvo {

namespace {

// Writes the type at 0, aux at 4 and the total length at 8. The length counts these 12 bytes too
// and is not compared with what the caller writes later: BuildHealthMessage passes 24 and must
// follow with exactly 12 bytes.
void WriteHead(platform::BinaryWriter& out, std::int32_t type, std::uint32_t aux, std::size_t length) {
    out.i32(type);
    out.u32(aux);
    out.u32(static_cast<std::uint32_t>(length));
}

// The bytes of one received message, and readers placed at an offset of it.
class TMessageIn {
public:
    // The cut happens once, here, so every later size test and offset refers to the message alone
    // and not to bytes behind it in the buffer. A buffer without a usable header leaves bytes_
    // empty, and Holds then answers false even for 0.
    explicit TMessageIn(std::span<const std::uint8_t> buffer) : bytes_(MessageBytes(buffer)) {}

    // Whether the message holds its header and n bytes in all.
    bool Holds(std::size_t n) const { return !bytes_.empty() && bytes_.size() >= n; }
    std::size_t Size() const { return bytes_.size(); }
    std::span<const std::uint8_t> Bytes() const { return bytes_; }

    // Each call makes a fresh reader, so fetching one field never moves the position of another.
    // The offset is not compared with the size here; callers test Holds for the end of their last
    // fixed field first.
    platform::BinaryReader At(std::size_t offset) const {
        platform::BinaryReader in(bytes_);
        in.seek(offset);
        return in;
    }
    // Aux is the second word of the head, so it is present in any message for which Holds answered
    // true.
    std::uint32_t Aux() const { return At(4).u32(); }
    std::int32_t I32(std::size_t offset) const { return At(offset).i32(); }
    float F32(std::size_t offset) const { return At(offset).f32(); }
    std::uint8_t U8(std::size_t offset) const { return At(offset).u8(); }
    vn3d::TVector3 Vec(std::size_t offset) const {
        platform::BinaryReader in = At(offset);
        vn3d::TVector3 v;
        v.x = in.f32();
        v.y = in.f32();
        v.z = in.f32();
        return v;
    }
    // A short string takes one byte more than its capacity, which fixes where the next field
    // starts: a capacity of 100 at 16 ends at 117.
    std::string Short(std::size_t offset, std::size_t capacity) const { return At(offset).shortString(capacity); }
    // A NUL-ended text, at most maxChars characters and never past the end.
    std::string Text(std::size_t offset, std::size_t maxChars) const {
        return ReadMessageText(bytes_, offset, maxChars);
    }

private:
    // A view of the caller's buffer, not a copy. The buffer must stay alive as long as this object
    // and any span taken from Bytes().
    std::span<const std::uint8_t> bytes_;
};

// A pair list whose count at 16 must fit the message with its pairs.
std::optional<std::vector<TIdPair>> ReadPairList(const TMessageIn& m) {
    // This test must come before the count is read, and it also keeps the subtraction below from
    // wrapping round.
    if (!m.Holds(kPairListHeadSize)) return std::nullopt;
    const std::uint32_t count = m.At(16).u32();
    // Dividing the room left avoids the overflow that count * 8 could have, and it bounds the
    // allocation below by the size of the message. With 44 bytes the room is 24 / 8 = 3 pairs, so
    // a count of 3 passes and 4 is refused. Bytes left over after the pairs are tolerated.
    if (count > (m.Size() - kPairListHeadSize) / 8) return std::nullopt;
    std::vector<TIdPair> pairs(count);
    platform::BinaryReader in = m.At(kPairListHeadSize);
    for (TIdPair& p : pairs) {
        p.First = in.i32();
        p.Second = in.i32();
    }
    return pairs;
}

}  // namespace

// ============================================================================
// Message bytes
// ============================================================================

std::span<const std::uint8_t> MessageBytes(std::span<const std::uint8_t> buffer) {
    // A missing header and a length too small to cover the header give the same empty answer.
    auto header = ReadNetMessageHeader(buffer);
    if (!header || header->Length < kNetHeaderSize) return {};
    // The smaller of the two sizes wins: a 40-byte buffer with a header length of 24 gives 24
    // bytes, and one with a header length of 100 gives all 40. A message that arrived incomplete
    // is therefore passed on short, and the readers' size tests decide whether it is enough.
    return buffer.first(std::min<std::size_t>(buffer.size(), header->Length));
}

std::optional<std::int32_t> ReadThingIdMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    // 20 is the end of the id at 16; longer messages pass as well, and the rest is ignored.
    if (!m.Holds(20)) return std::nullopt;
    return m.I32(16);
}

// ============================================================================
// Link control
// ============================================================================

std::vector<std::uint8_t> BuildHelloMessage(std::int32_t type, std::string_view playerName, std::uint16_t udpPort) {
    platform::BinaryWriter out;
    WriteHead(out, type, 0, kHelloMessageSize);
    out.u32(0);
    out.u32(6);
    out.u32(0);
    // The name is cut to 29 characters for a field of 30, which leaves room for the closing NUL.
    // The field covers 24 to 53.
    out.fixedString(std::string(playerName.substr(0, std::min(playerName.size(), kHelloNameChars))),
                    kHelloNameChars + 1);
    // Zeroes the gap from the end of the name to the port, so the port lands at 92 whatever comes
    // before it.
    out.padTo(92);
    // The port in network byte order in the low 16 bits of the field.
    out.u8(static_cast<std::uint8_t>(udpPort >> 8));
    // High byte first, written by hand so that the result does not depend on the writer's own byte
    // order: port 5000 is 0x1388 and gives 0x13 at 92 and 0x88 at 93. The padding after it fills
    // 94 and 95. Without a port argument all four bytes are 0.
    out.u8(static_cast<std::uint8_t>(udpPort & 0xFF));
    out.padTo(kHelloMessageSize);
    return out.take();
}

std::vector<std::uint8_t> BuildDiscoverMessage(std::string_view playerName) {
    // No port is passed, so the field at 92 stays 0; BuildDiscoverDatagram relies on this when it
    // cuts the message there.
    return BuildHelloMessage(msgDiscover, playerName);
}

std::vector<std::uint8_t> BuildHelloGameMessage(std::string_view playerName, std::uint16_t udpPort) {
    return BuildHelloMessage(msgHelloGame, playerName, udpPort);
}

std::vector<std::uint8_t> BuildHelloLobbyMessage(std::string_view playerName) {
    return BuildHelloMessage(msgHelloLobby, playerName);
}

std::vector<std::uint8_t> BuildDiscoverDatagram(std::string_view playerName) {
    const std::vector<std::uint8_t> message = BuildDiscoverMessage(playerName);
    // Only the message's last four bytes are dropped, and they are the unused port field. The
    // length in the head still says 96, so a receiver sees four bytes fewer than announced;
    // MessageBytes copes with that by taking the smaller size.
    return BuildReliableDatagram(kDiscoverySequence,
                                 std::span(message).first(kDiscoverDatagramSize - kDatagramSequenceSize));
}

// ============================================================================
// Things: builders
// ============================================================================

std::vector<std::uint8_t> BuildThingCommandMessage(std::int32_t type, float value, std::int32_t id) {
    platform::BinaryWriter out;
    WriteHead(out, type, 0, kThingCommandMessageSize);
    // The zero word fills 12 to 15, so the fields that follow start at 16, where the readers look
    // for them. The other builders here that write a body directly do the same.
    out.u32(0);
    out.f32(value);
    // The id comes after the value, the reverse of most thing messages; ReadSetHeadingMessage
    // reads them in this order.
    out.i32(id);
    return out.take();
}

std::vector<std::uint8_t> BuildHealthMessage(const Thing& thing) {
    platform::BinaryWriter out;
    WriteHead(out, msgHealth, 0, kHealthMessageSize);
    out.u32(0);
    out.i32(thing.NetworkId);
    out.f32(thing.HitPointFraction());
    return out.take();
}

std::vector<std::uint8_t> BuildThingVisibleMessage(const Thing& thing, bool shown) {
    platform::BinaryWriter out;
    // The state travels in aux as 1 or 2, not in the body, so 0 is never sent as a state.
    WriteHead(out, msgThingVisible, shown ? 1 : 2, kThingVisibleMessageSize);
    out.u32(0);
    out.i32(thing.NetworkId);
    // The id ends at 20 and four zero bytes bring the message to 24. ReadThingVisibleMessage needs
    // only the first 20.
    out.padTo(kThingVisibleMessageSize);
    return out.take();
}

std::vector<std::uint8_t> BuildSetModelMessage(const Thing& thing) {
    // The id is handed over as the text message's own word, which ReadSetModelMessage takes from
    // 12, and not as a body field at 16.
    return BuildTextMessage(msgSetModel, static_cast<std::uint32_t>(thing.NetworkId), thing.ModelFile);
}

std::vector<std::uint8_t> BuildLungeMessage(const Thing& thing, const Thing& other, std::uint8_t flag) {
    platform::BinaryWriter out;
    WriteHead(out, msgLunge, 0, kLungeMessageSize);
    out.u32(0);
    out.i32(thing.NetworkId);
    out.i32(other.NetworkId);
    out.u8(flag);
    return out.take();
}

std::vector<std::uint8_t> BuildNotificationMessage(std::string_view text, float x, float y, float z) {
    platform::BinaryWriter out;
    WriteHead(out, msgNotification, 0, kNotificationMessageSize);
    out.u32(0);
    out.f32(x);
    out.f32(y);
    out.f32(z);
    out.shortString(std::string(text), kNotificationChars);
    return out.take();
}

std::vector<std::uint8_t> BuildAttackTextMessage(std::int32_t id, std::string_view attackLines) {
    return BuildText2Message(msgAttackText, 0, static_cast<std::uint32_t>(id), attackLines);
}

std::vector<std::uint8_t> BuildCombatActionMessage(std::int32_t id, std::int32_t actionState, std::int32_t actionId,
                                                   std::int32_t targetId, std::int32_t furtherAction) {
    platform::BinaryWriter out;
    WriteHead(out, msgCombatAction, 0, kCombatActionMessageSize);
    out.u32(0);
    out.i32(id);
    out.i32(actionState);
    out.i32(actionId);
    out.i32(targetId);
    out.i32(furtherAction);
    return out.take();
}

std::vector<std::uint8_t> BuildAttackRequestMessage(const Thing& attacker, const TBaseAttacksObject& attacks) {
    platform::BinaryWriter out;
    WriteHead(out, msgAttackRequest, 0, kAttackRequestMessageSize);
    out.u32(0);
    out.i32(attacker.NetworkId);
    // A creature without a target sends -1 in place of an id, so a null AttackTarget is never
    // followed.
    out.i32(attacker.AttackTarget ? attacker.AttackTarget->NetworkId : -1);
    out.i32(attacks.AttackModifier);
    out.i32(attacks.DamageValue);
    out.i32(attacks.StrengthModifier);
    out.i32(attacks.TargetArmourClass);
    // The six texts have fixed widths of capacity plus one byte, whatever their contents: they
    // start at 40, 296, 552, 633, 714 and 795 and end at 876. ReadAttackRequestMessage walks the
    // same sequence, so order and capacities must stay equal on both sides.
    out.shortString(attacks.AttackAbilityText, 255);
    out.shortString(attacks.DamageAbilityText, 255);
    out.shortString(attacks.TargetArmourText, 80);
    out.shortString(attacks.ChosenLine, 80);
    out.shortString(attacks.CurrentAttack, 80);
    out.shortString(attacks.DamageDice, 80);
    // The critical range at 876 stays 0 when the client sends the request.
    out.padTo(kAttackRequestMessageSize);
    return out.take();
}

std::vector<std::uint8_t> BuildAttackResultMessage(std::int32_t id, std::int32_t attackTotal,
                                                   std::int32_t damageTotal) {
    platform::BinaryWriter out;
    WriteHead(out, msgAttackResult, 0, kAttackResultMessageSize);
    out.u32(0);
    out.i32(id);
    out.i32(attackTotal);
    out.i32(damageTotal);
    // The three values end at 28; the last eight bytes are zero.
    out.padTo(kAttackResultMessageSize);
    return out.take();
}

std::vector<std::uint8_t> BuildThingBinaryRecordHead(std::int32_t id, std::size_t recordSize) {
    platform::BinaryWriter out;
    // The length announces a record that is not part of the result. A recordSize of 300 gives 320
    // in the head while 20 bytes are returned, so the caller must send exactly 300 record bytes
    // after them.
    WriteHead(out, msgThingBinaryRecord, 0, recordSize + kThingBinaryRecordHeadSize);
    out.u32(0);
    out.i32(id);
    return out.take();
}

std::vector<std::uint8_t> BuildExecuteVerbMessage(std::int32_t id, std::string_view caption) {
    platform::BinaryWriter out;
    WriteHead(out, msgExecuteVerb, 0, kExecuteVerbMessageSize);
    out.u32(0);
    out.i32(id);
    out.shortString(std::string(caption), kVerbCaptionChars);
    return out.take();
}

std::vector<std::uint8_t> BuildModifierMessage(std::int32_t id, const TBaseModifierObject& modifier) {
    platform::BinaryWriter out;
    WriteHead(out, msgModifier, 0, kModifierMessageSize);
    out.u32(0);
    out.i32(id);
    out.i32(modifier.Id);
    // The name field always takes its 81 bytes, from 24 to 104, which puts the duration at 105
    // where ReadModifierMessage expects it.
    out.fixedString(modifier.Name, kModifierNameField);
    out.i32(modifier.Duration);
    out.u32(0);
    return out.take();
}

std::vector<std::uint8_t> BuildModifierListMarker(std::int32_t type, std::int32_t id) {
    platform::BinaryWriter out;
    WriteHead(out, type, 0, kModifierMessageSize);
    out.u32(0);
    out.i32(id);
    // Markers have the length of a full modifier message, with everything after the id left zero.
    out.padTo(kModifierMessageSize);
    return out.take();
}

std::vector<std::uint8_t> BuildAddCarriedItemMessage(std::int32_t carrierId, std::int32_t itemId,
                                                     std::uint8_t flag) {
    platform::BinaryWriter out;
    WriteHead(out, msgAddCarriedItem, 0, kAddCarriedItemMessageSize);
    out.u32(0);
    out.i32(carrierId);
    out.i32(itemId);
    out.u8(flag);
    return out.take();
}

// ============================================================================
// Things: readers
// ============================================================================

std::optional<TThingRecordMessage> ReadThingRecordMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    // The fields are packed without alignment, and 265 is the end of the last one, the map number
    // at 261. Each name takes 101 bytes, so the first runs from 16 to 116 and the second from 133
    // to 233. The bytes at 242 to 245 and at 256 are not read.
    if (!m.Holds(265)) return std::nullopt;
    TThingRecordMessage r;
    r.ClassName = m.Short(16, 100);
    r.Id = m.I32(117);
    r.Position = m.Vec(121);
    r.Name = m.Short(133, 100);
    r.Initiative = m.I32(234);
    r.HitPointFraction = m.F32(238);
    r.ControlValue = m.I32(246);
    r.Visible = m.U8(250);
    r.Speed = m.I32(251);
    r.OnGround = m.U8(255);
    r.Heading = m.F32(257);
    r.MapNumber = m.I32(261);
    return r;
}

std::optional<THealthMessage> ReadHealthMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    if (!m.Holds(kHealthMessageSize)) return std::nullopt;
    return THealthMessage{m.I32(16), m.F32(20)};
}

std::optional<TThingVisibleMessage> ReadThingVisibleMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    if (!m.Holds(20)) return std::nullopt;
    return TThingVisibleMessage{m.Aux(), m.I32(16)};
}

std::optional<TSetModelMessage> ReadSetModelMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    // Only the head and the id word are required: a message of 16 bytes is accepted and gives an
    // empty file name.
    if (!m.Holds(16)) return std::nullopt;
    return TSetModelMessage{m.I32(12), m.Text(16, kMaxMessageText)};
}

std::optional<TThingStatsMessage> ReadThingStatsMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    // 56 is the 16 bytes before the fields plus ten 32-bit values: the id, six abilities and three
    // further numbers. The reader runs straight through them, so the order of the lines below is
    // the layout.
    if (!m.Holds(56)) return std::nullopt;
    TThingStatsMessage r;
    platform::BinaryReader in = m.At(16);
    r.Id = in.i32();
    for (std::int32_t& a : r.Abilities) a = in.i32();
    r.Fae = in.i32();
    r.HitPoints = in.i32();
    r.MaxHitPoints = in.i32();
    return r;
}

std::optional<TSpawnThingMessage> ReadSpawnThingMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    if (!m.Holds(kSpawnThingMessageSize)) return std::nullopt;
    // The parts join without gaps: the class name from 16 to 116, the position from 117 to 128 and
    // the model file from 129 to the end at 385.
    return TSpawnThingMessage{m.Short(16, 100), m.Vec(117), m.Short(129, 255)};
}

std::optional<TLungeMessage> ReadLungeMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    if (!m.Holds(kLungeMessageSize)) return std::nullopt;
    return TLungeMessage{m.I32(16), m.I32(20), m.U8(24)};
}

std::optional<TNotificationMessage> ReadNotificationMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    if (!m.Holds(kNotificationMessageSize)) return std::nullopt;
    return TNotificationMessage{m.F32(16), m.F32(20), m.F32(24), m.Short(28, kNotificationChars)};
}

std::optional<TThingTextMessage> ReadAttackTextMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    if (!m.Holds(20)) return std::nullopt;
    // The text is capped at kMaxMessageText characters, unlike the list text below, which may run
    // to the end of the message.
    return TThingTextMessage{m.I32(16), m.Text(20, kMaxMessageText)};
}

std::optional<TThingTextMessage> ReadSetListTextMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    if (!m.Holds(20)) return std::nullopt;
    // Passing the message size as the limit leaves only the NUL or the end of the message to stop
    // the text.
    return TThingTextMessage{m.I32(16), m.Text(20, m.Size())};
}

std::optional<TThingPlacedMessage> ReadThingPlacedMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    if (!m.Holds(kThingPlacedMessageSize)) return std::nullopt;
    return TThingPlacedMessage{m.I32(16), m.Vec(20), m.Vec(32)};
}

std::optional<TAttackRequestMessage> ReadAttackRequestMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    if (!m.Holds(kAttackRequestMessageSize)) return std::nullopt;
    TAttackRequestMessage r;
    // One reader moves through all the fields, and each short string advances it by its whole
    // field, so a changed capacity would shift everything after it.
    platform::BinaryReader in = m.At(16);
    r.AttackerId = in.i32();
    r.TargetId = in.i32();
    r.AttackModifier = in.i32();
    r.DamageValue = in.i32();
    r.StrengthModifier = in.i32();
    r.TargetArmourClass = in.i32();
    r.AttackAbilityText = in.shortString(255);
    r.DamageAbilityText = in.shortString(255);
    r.TargetArmourText = in.shortString(80);
    r.ChosenLine = in.shortString(80);
    r.CurrentAttack = in.shortString(80);
    r.DamageDice = in.shortString(80);
    r.CriticalRange = in.i32();
    return r;
}

std::optional<TThingBinaryRecordMessage> ReadThingBinaryRecordMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    if (!m.Holds(kThingBinaryRecordHeadSize)) return std::nullopt;
    // The record is whatever follows the head, possibly nothing. Its size is not judged here, and
    // it points into the message that was passed in.
    return TThingBinaryRecordMessage{m.I32(16), m.Bytes().subspan(kThingBinaryRecordHeadSize)};
}

std::optional<TExecuteVerbMessage> ReadExecuteVerbMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    if (!m.Holds(kExecuteVerbMessageSize)) return std::nullopt;
    return TExecuteVerbMessage{m.I32(16), m.Short(20, kVerbCaptionChars)};
}

std::optional<TSetHeadingMessage> ReadSetHeadingMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    if (!m.Holds(kThingCommandMessageSize)) return std::nullopt;
    return TSetHeadingMessage{m.F32(16), m.I32(20)};
}

std::optional<std::vector<TIdPair>> ReadCarriedItemsMessage(std::span<const std::uint8_t> message) {
    // The pairs are copied out, so the result does not depend on the message buffer.
    return ReadPairList(TMessageIn(message));
}

std::optional<TModifierMessage> ReadModifierMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    // The value at 105 is the last field read.
    if (!m.Holds(109)) return std::nullopt;
    // The name may fill all 81 bytes without a NUL; the limit then stops it at 105, before the
    // value.
    return TModifierMessage{m.I32(16), m.I32(20), m.Text(24, kModifierNameField), m.I32(105)};
}

std::optional<TModifierDefMessage> ReadModifierDefMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    if (!m.Holds(16)) return std::nullopt;
    return TModifierDefMessage{m.I32(12), m.Text(16, kModifierDefChars)};
}

std::optional<TAddCarriedItemMessage> ReadAddCarriedItemMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    if (!m.Holds(kAddCarriedItemMessageSize)) return std::nullopt;
    return TAddCarriedItemMessage{m.I32(16), m.I32(20), m.U8(24)};
}

// ============================================================================
// Positions and paths
// ============================================================================

std::vector<std::uint8_t> BuildThingPositionMessage(const Thing& thing) {
    platform::BinaryWriter out;
    WriteHead(out, msgThingPosition, 0, kThingPositionMessageSize);
    out.u32(0);
    out.i32(thing.NetworkId);
    out.f32(thing.Position.x);
    out.f32(thing.Position.y);
    out.f32(thing.Position.z);
    return out.take();
}

std::optional<TThingPositionMessage> ReadThingPositionMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    if (!m.Holds(kThingPositionMessageSize)) return std::nullopt;
    return TThingPositionMessage{m.I32(16), m.Vec(20)};
}

std::vector<std::uint8_t> BuildMovePathMessage(const Thing& thing, bool walk) {
    const std::span<const TPathRecord> path = thing.PathRecords();
    // The cap is the receiver's limit: ReadMovePathMessage gives no waypoints for a larger count.
    const std::size_t count = std::min(path.size(), static_cast<std::size_t>(kMaxPathWaypoints));
    const std::size_t length = kMovePathHeadSize + count * 8;
    platform::BinaryWriter out;
    WriteHead(out, msgMovePath, walk ? 1 : 0, length);
    out.u32(0);
    out.i32(thing.NetworkId);
    // The destination comes from the whole path, not from the part sent. For 400 records the
    // message carries 299 pairs in 36 + 299 * 8 = 2428 bytes, yet these two fields name the 400th.
    // An empty path has no last record, so it sends 0, 0 and a count of 0.
    out.i32(path.empty() ? 0 : path.back().GridX);
    out.i32(path.empty() ? 0 : path.back().GridY);
    out.i32(static_cast<std::int32_t>(count));
    out.i32(thing.SquaresLeft);
    for (const TPathRecord& r : path.first(count)) {
        out.i32(r.GridX);
        out.i32(r.GridY);
    }
    return out.take();
}

std::optional<TMovePathMessage> ReadMovePathMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    // Only the head is demanded. A message whose waypoints are unusable still returns its id and
    // destination, with HasWaypoints left false.
    if (!m.Holds(kMovePathHeadSize)) return std::nullopt;
    TMovePathMessage r;
    r.Aux = m.Aux();
    platform::BinaryReader in = m.At(16);
    r.Id = in.i32();
    r.LastColumn = in.i32();
    r.LastRow = in.i32();
    r.Count = in.i32();
    r.SquaresLeft = in.i32();
    // The count is signed and comes from the message. Testing it for a positive value first keeps
    // a negative one from turning into a huge size in the cast below, and the upper limit bounds
    // the resize.
    const bool countUsable = r.Count > 0 && r.Count <= kMaxPathWaypoints;
    // All the pairs must be present: a count of 3 needs 36 + 24 = 60 bytes, so a 52-byte message
    // yields no waypoints at all rather than the first two.
    if (m.Size() >= kMinUsableMovePathSize && countUsable &&
        kMovePathHeadSize + static_cast<std::size_t>(r.Count) * 8 <= m.Size()) {
        r.HasWaypoints = true;
        r.Waypoints.resize(static_cast<std::size_t>(r.Count));
        // The reader has just passed the five head fields and stands at 36, the first pair; a read
        // inserted above would misplace every waypoint.
        for (TGridCell& c : r.Waypoints) {
            c.Column = in.i32();
            c.Row = in.i32();
        }
    }
    return r;
}

// ============================================================================
// Turns and initiative
// ============================================================================

std::vector<std::uint8_t> BuildTurnMessage(std::int32_t round, std::int32_t id) {
    platform::BinaryWriter out;
    WriteHead(out, msgTurn, 0, kTurnMessageSize);
    out.u32(0);
    out.i32(round);
    out.i32(id);
    return out.take();
}

std::optional<TTurnMessage> ReadTurnMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    if (!m.Holds(kTurnMessageSize)) return std::nullopt;
    return TTurnMessage{m.I32(16), m.I32(20)};
}

std::optional<TInitiativeAddMessage> ReadInitiativeAddMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    if (!m.Holds(kInitiativeAddMessageSize)) return std::nullopt;
    return TInitiativeAddMessage{m.I32(16), m.I32(20)};
}

std::vector<std::uint8_t> BuildInitiativeOrderMessage(std::uint32_t counter, std::span<const TIdPair> pairs) {
    // Pairs beyond the 999th are dropped without notice to the caller, and both the length and the
    // count field use the reduced number. A full message is 20 + 999 * 8 = 8012 bytes.
    const std::size_t count = std::min(pairs.size(), static_cast<std::size_t>(kMaxInitiativePairs));
    platform::BinaryWriter out;
    WriteHead(out, msgInitiativeOrder, counter, kPairListHeadSize + count * 8);
    out.u32(0);
    out.u32(static_cast<std::uint32_t>(count));
    for (const TIdPair& p : pairs.first(count)) {
        out.i32(p.First);
        out.i32(p.Second);
    }
    return out.take();
}

std::optional<TInitiativeOrderMessage> ReadInitiativeOrderMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    auto pairs = ReadPairList(m);
    if (!pairs) return std::nullopt;
    // Aux is read only after ReadPairList has succeeded, which proves that the head is there. The
    // 999 limit of the builder is not applied here; the message size alone limits the count.
    return TInitiativeOrderMessage{m.Aux(), std::move(*pairs)};
}

// ============================================================================
// Maps
// ============================================================================

std::optional<TMapListEntryMessage> ReadMapListEntryMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    if (!m.Holds(kMapListMessageSize)) return std::nullopt;
    TMapListEntryMessage r;
    r.Title = m.Short(20, kMapTitleChars);
    // The title's 256 bytes from 20 end exactly here. The description stops at its NUL or after
    // 1025 characters, at 1301.
    r.Description = m.Text(276, kMapDescriptionField);
    // The copy takes 2000 bytes unconditionally, which the size test above makes possible;
    // anything a longer message holds after them is left out.
    std::copy_n(m.Bytes().begin(), kMapListMessageSize, r.Bytes.begin());
    return r;
}

// ============================================================================
// Time and weather
// ============================================================================

std::optional<std::int32_t> ReadHourOfDayMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    if (!m.Holds(kHourOfDayMessageSize)) return std::nullopt;
    return m.I32(16);
}

std::optional<TEnvironmentMessage> ReadEnvironmentMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    if (!m.Holds(kEnvironmentMessageSize)) return std::nullopt;
    // The word at 20 and the bytes from 33 to 40 are passed over. The last field is the single
    // byte at 41, which makes 42 the least size.
    return TEnvironmentMessage{m.I32(16), m.I32(24), m.I32(28), m.U8(32), m.U8(41)};
}

// ============================================================================
// Files and portraits
// ============================================================================

bool IsSafeTransferName(std::string_view name) {
    // The empty name has to be refused first, because front() below needs at least one character.
    if (name.empty()) return false;
    if (name.find('\0') != std::string_view::npos || name.find(':') != std::string_view::npos) return false;
    if (name.front() == '/' || name.front() == '\\') return false;
    std::size_t start = 0;
    // Looks at each step between separators of either kind: "a/b\\..\\c" is refused at its third
    // step, while "a..b" passes because only a whole step of one or two dots counts. The loop
    // includes start == size so that the part after a final separator is examined too; that part
    // is empty and passes, as do empty steps in the middle.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view step = name.substr(start, end - start);
        if (step == "." || step == "..") return false;
        // After the last step, end equals the size, so start goes one past it and the loop ends.
        start = end + 1;
    }
    return true;
}

std::optional<TSetAvatarMessage> ReadSetAvatarMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    if (!m.Holds(20)) return std::nullopt;
    return TSetAvatarMessage{m.I32(16), m.Text(20, m.Size())};
}

std::optional<std::string> ReadFileBeginMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    if (!m.Holds(16)) return std::nullopt;
    std::string name = m.Text(16, m.Size());
    // A refused name and a message that is too short give the same empty answer. A 16-byte message
    // has no room for a name and is refused here as empty.
    if (!IsSafeTransferName(name)) return std::nullopt;
    return name;
}

std::optional<std::span<const std::uint8_t>> ReadFileDataMessage(std::span<const std::uint8_t> message) {
    TMessageIn m(message);
    if (!m.Holds(17)) return std::nullopt;
    // The data runs from 16 up to, but not including, the last byte: a message of 1041 bytes gives
    // 1024. At the least size of 17 the result is an empty view, which differs from the nullopt of
    // a shorter message.
    return m.Bytes().subspan(16, m.Size() - 17);
}

}  // namespace zarvo
