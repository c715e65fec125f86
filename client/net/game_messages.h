#pragma once
// The payloads of the game protocol: a builder for every message the client
// sends and a reader for every message it takes from the host, but for the
// terrain messages, which the terrain unit reads as it applies them.
//
// Builders zero-fill the whole message and write its fields at their
// offsets; bytes a layout does not name stay 0. Readers take a message as
// received and answer nothing when it is too short for the fields they
// read, when a count does not fit the message, or when a name would leave
// its folder: the caller then ignores the message and nothing in the world
// changes. A message counts as long as its header says, never longer than
// the bytes actually given.
//
// Sections:
//   sizes              fixed lengths and limits of the layouts
//   message bytes      the part of a buffer that belongs to a message
//   link control       discovery and hello messages
//   things: builders   the messages the action gateway builds
//   things: readers    the thing messages the dispatcher applies
//   positions, paths, turns and initiative
//   maps
//   time and weather
//   files and portraits

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/world/thing.h"

namespace zarvo {

class TBaseAttacksObject;
class TBaseModifierObject;

// ============================================================================
// Sizes
// ============================================================================

inline constexpr std::size_t kHelloMessageSize = 96;
// Characters of the player name in discovery and hello messages.
inline constexpr std::size_t kHelloNameChars = 29;
// The discovery datagram: the sequence word and the first 92 bytes of the
// message.
inline constexpr std::size_t kDiscoverDatagramSize = 96;

inline constexpr std::size_t kThingCommandMessageSize = 24;
inline constexpr std::size_t kHealthMessageSize = 24;
inline constexpr std::size_t kThingVisibleMessageSize = 24;
inline constexpr std::size_t kSpawnThingMessageSize = 385;
inline constexpr std::size_t kLungeMessageSize = 25;
inline constexpr std::size_t kNotificationMessageSize = 284;
inline constexpr std::size_t kNotificationChars = 255;
inline constexpr std::size_t kThingPlacedMessageSize = 44;
inline constexpr std::size_t kCombatActionMessageSize = 36;
inline constexpr std::size_t kAttackRequestMessageSize = 880;
inline constexpr std::size_t kAttackResultMessageSize = 36;
inline constexpr std::size_t kThingBinaryRecordHeadSize = 20;
inline constexpr std::size_t kExecuteVerbMessageSize = 101;
inline constexpr std::size_t kVerbCaptionChars = 80;
inline constexpr std::size_t kModifierMessageSize = 113;
inline constexpr std::size_t kModifierNameField = 81;
// The modifier definition text of msgModifierDef is read up to this length.
inline constexpr std::size_t kModifierDefChars = 513;
inline constexpr std::size_t kAddCarriedItemMessageSize = 25;
inline constexpr std::size_t kThingPositionMessageSize = 32;
inline constexpr std::size_t kTurnMessageSize = 24;
inline constexpr std::size_t kInitiativeAddMessageSize = 24;

// msgMovePath: 36 bytes of head, then 8 per waypoint. Receivers accept at
// most 299 waypoints, and only from a message of at least 44 bytes.
inline constexpr std::size_t kMovePathHeadSize = 36;
inline constexpr std::size_t kMinUsableMovePathSize = 44;
inline constexpr std::int32_t kMaxPathWaypoints = 299;

// Pair lists (msgCarriedItems, msgInitiativeOrder): 20 bytes of head, then
// 8 per pair.
inline constexpr std::size_t kPairListHeadSize = 20;
// The most initiative pairs a sender puts into one message.
inline constexpr std::int32_t kMaxInitiativePairs = 999;

inline constexpr std::size_t kMapListMessageSize = 2000;
inline constexpr std::size_t kMapTitleChars = 255;
inline constexpr std::size_t kMapDescriptionField = 1025;
inline constexpr std::size_t kHourOfDayMessageSize = 20;
inline constexpr std::size_t kEnvironmentMessageSize = 42;

// ============================================================================
// Message bytes
// ============================================================================

// The bytes of the buffer that belong to the message at its start: cut to
// the total length its header gives. Empty when there is no whole header or
// the header's length is below 12.
std::span<const std::uint8_t> MessageBytes(std::span<const std::uint8_t> buffer);

// A CommandMessage's parameter, or the thing id at 16 of the messages that
// carry only an id (control granted and released, thing removed, drop all
// items, modifier list begin, stop path, requests).
std::optional<std::int32_t> ReadThingIdMessage(std::span<const std::uint8_t> message);

// ============================================================================
// Link control
// ============================================================================

// msgDiscover, msgHelloGame and msgHelloLobby, 96 bytes: 16 u32 6; 20 u32 0;
// 24 the player name (at most 29 characters) ended by NUL; msgHelloGame
// also 92 the client's UDP port in network byte order in the low 16 bits.
std::vector<std::uint8_t> BuildHelloMessage(std::int32_t type, std::string_view playerName,
                                            std::uint16_t udpPort = 0);
std::vector<std::uint8_t> BuildDiscoverMessage(std::string_view playerName);
std::vector<std::uint8_t> BuildHelloGameMessage(std::string_view playerName, std::uint16_t udpPort);
std::vector<std::uint8_t> BuildHelloLobbyMessage(std::string_view playerName);
// The 96-byte discovery datagram: sequence 0xFFFFFFFF and the first 92 bytes
// of msgDiscover.
std::vector<std::uint8_t> BuildDiscoverDatagram(std::string_view playerName);

// ============================================================================
// Things: builders
// ============================================================================

// 24 bytes: the type, the value at 16 (a float: msgSetHeading carries the
// heading there), the thing id at 20.
std::vector<std::uint8_t> BuildThingCommandMessage(std::int32_t type, float value, std::int32_t id);
// msgHealth (106): 16 id; 20 hit-point fraction.
std::vector<std::uint8_t> BuildHealthMessage(const Thing& thing);
// msgThingVisible (108): aux 1 shown, 2 hidden; 16 id.
std::vector<std::uint8_t> BuildThingVisibleMessage(const Thing& thing, bool shown);
// msgSetModel (111), a TextMessage: 12 id; 16 the model file name (also
// when empty).
std::vector<std::uint8_t> BuildSetModelMessage(const Thing& thing);
// msgLunge (115): 16 id; 20 the other thing's id; 24 the byte.
std::vector<std::uint8_t> BuildLungeMessage(const Thing& thing, const Thing& other, std::uint8_t flag);
// msgNotification (116): 16, 20, 24 x, y, z; 28 SS[255] text.
std::vector<std::uint8_t> BuildNotificationMessage(std::string_view text, float x, float y, float z);
// msgAttackText (117), a Text2Message: 12 zero; 16 id; 20 the attack lines.
std::vector<std::uint8_t> BuildAttackTextMessage(std::int32_t id, std::string_view attackLines);
// msgCombatAction (120): 16 id; 20 action state; 24 action id; 28 target id
// or -1; 32 the creature's further action value.
std::vector<std::uint8_t> BuildCombatActionMessage(std::int32_t id, std::int32_t actionState, std::int32_t actionId,
                                                   std::int32_t targetId, std::int32_t furtherAction);
// msgAttackRequest (121), 880 bytes, from a living creature and its attacks
// object; the critical range at 876 is left 0, as the client sends it.
std::vector<std::uint8_t> BuildAttackRequestMessage(const Thing& attacker, const TBaseAttacksObject& attacks);
// msgAttackResult (122): 16 id; 20 attack total; 24 damage total.
std::vector<std::uint8_t> BuildAttackResultMessage(std::int32_t id, std::int32_t attackTotal,
                                                   std::int32_t damageTotal);
// The 20-byte head of msgThingBinaryRecord (123): type, aux 0, length =
// record size + 20, zero, 16 id. The record follows it.
std::vector<std::uint8_t> BuildThingBinaryRecordHead(std::int32_t id, std::size_t recordSize);
// msgExecuteVerb (124): 16 id; 20 SS[80] the verb caption.
std::vector<std::uint8_t> BuildExecuteVerbMessage(std::int32_t id, std::string_view caption);
// msgModifier (2007), 113 bytes: 16 id; 20 modifier id; 24 the name in an
// 81-byte field (at most 80 characters); 105 the value (the rounds left);
// 109 zero.
std::vector<std::uint8_t> BuildModifierMessage(std::int32_t id, const TBaseModifierObject& modifier);
// msgModifierListBegin (2012) and msgModifierListEnd (2013): 113 bytes, the
// id at 16.
std::vector<std::uint8_t> BuildModifierListMarker(std::int32_t type, std::int32_t id);
// msgAddCarriedItem (2011): 16 carrier id; 20 item id; 24 the byte.
std::vector<std::uint8_t> BuildAddCarriedItemMessage(std::int32_t carrierId, std::int32_t itemId,
                                                     std::uint8_t flag);

// ============================================================================
// Things: readers
// ============================================================================

// msgThingRecord (103), 265 bytes.
struct TThingRecordMessage {
    std::string ClassName;
    std::int32_t Id = 0;
    vn3d::TVector3 Position;
    std::string Name;
    std::int32_t Initiative = 0;
    float HitPointFraction = 0;
    std::int32_t ControlValue = 0;
    std::uint8_t Visible = 0;
    std::int32_t Speed = 0;
    std::uint8_t OnGround = 0;
    float Heading = 0;
    std::int32_t MapNumber = 0;
};
std::optional<TThingRecordMessage> ReadThingRecordMessage(std::span<const std::uint8_t> message);

struct THealthMessage {
    std::int32_t Id = 0;
    float HitPointFraction = 0;
};
std::optional<THealthMessage> ReadHealthMessage(std::span<const std::uint8_t> message);

struct TThingVisibleMessage {
    // 1 shown, 2 hidden; any other value changes nothing.
    std::uint32_t Aux = 0;
    std::int32_t Id = 0;
};
std::optional<TThingVisibleMessage> ReadThingVisibleMessage(std::span<const std::uint8_t> message);

// msgSetModel: the id at 12, unlike the other thing messages.
struct TSetModelMessage {
    std::int32_t Id = 0;
    std::string ModelFile;
};
std::optional<TSetModelMessage> ReadSetModelMessage(std::span<const std::uint8_t> message);

// msgThingStats (113), 56 bytes.
struct TThingStatsMessage {
    std::int32_t Id = 0;
    // Strength, Dexterity, Constitution, Intelligence, Wisdom, Charisma.
    std::array<std::int32_t, 6> Abilities{};
    std::int32_t Fae = 0;
    std::int32_t HitPoints = 0;
    std::int32_t MaxHitPoints = 0;
};
std::optional<TThingStatsMessage> ReadThingStatsMessage(std::span<const std::uint8_t> message);

// msgSpawnThing (114), at least 385 bytes; it carries no network id.
struct TSpawnThingMessage {
    std::string ClassName;
    vn3d::TVector3 Position;
    std::string ModelFile;
};
std::optional<TSpawnThingMessage> ReadSpawnThingMessage(std::span<const std::uint8_t> message);

struct TLungeMessage {
    std::int32_t Id = 0;
    std::int32_t OtherId = 0;
    std::uint8_t Flag = 0;
};
std::optional<TLungeMessage> ReadLungeMessage(std::span<const std::uint8_t> message);

struct TNotificationMessage {
    float X = 0, Y = 0, Z = 0;
    std::string Text;
};
std::optional<TNotificationMessage> ReadNotificationMessage(std::span<const std::uint8_t> message);

// msgAttackText (117, id at 16) and msgSetListText (118): an id and the text
// from 20 to its NUL.
struct TThingTextMessage {
    std::int32_t Id = 0;
    std::string Text;
};
std::optional<TThingTextMessage> ReadAttackTextMessage(std::span<const std::uint8_t> message);
std::optional<TThingTextMessage> ReadSetListTextMessage(std::span<const std::uint8_t> message);

// msgThingPlaced (119), 44 bytes (the world core's drop message adds the
// step at 44).
struct TThingPlacedMessage {
    std::int32_t Id = 0;
    vn3d::TVector3 Position;
    vn3d::TVector3 MoveTarget;
};
std::optional<TThingPlacedMessage> ReadThingPlacedMessage(std::span<const std::uint8_t> message);

// msgAttackRequest (121), 880 bytes: the attack state of a creature's
// attacks object, for the player who controls it to roll.
struct TAttackRequestMessage {
    std::int32_t AttackerId = 0;
    std::int32_t TargetId = 0;
    std::int32_t AttackModifier = 0;
    std::int32_t DamageValue = 0;
    std::int32_t StrengthModifier = 0;
    std::int32_t TargetArmourClass = 0;
    std::string AttackAbilityText;
    std::string DamageAbilityText;
    std::string TargetArmourText;
    std::string ChosenLine;
    std::string CurrentAttack;
    std::string DamageDice;
    std::int32_t CriticalRange = 0;
};
std::optional<TAttackRequestMessage> ReadAttackRequestMessage(std::span<const std::uint8_t> message);

// msgThingBinaryRecord (123): the id at 16 and the record from 20 to the end
// of the message. The record is a view into the message; the caller checks
// it holds the record size of its version (LoadFromRecord refuses less).
struct TThingBinaryRecordMessage {
    std::int32_t Id = 0;
    std::span<const std::uint8_t> Record;
};
std::optional<TThingBinaryRecordMessage> ReadThingBinaryRecordMessage(std::span<const std::uint8_t> message);

struct TExecuteVerbMessage {
    std::int32_t Id = 0;
    std::string Caption;
};
std::optional<TExecuteVerbMessage> ReadExecuteVerbMessage(std::span<const std::uint8_t> message);

// msgSetHeading (125): the heading at 16, the id at 20.
struct TSetHeadingMessage {
    float Heading = 0;
    std::int32_t Id = 0;
};
std::optional<TSetHeadingMessage> ReadSetHeadingMessage(std::span<const std::uint8_t> message);

// A pair of a pair list: two 32-bit values.
struct TIdPair {
    std::int32_t First = 0;
    std::int32_t Second = 0;
    bool operator==(const TIdPair&) const = default;
};

// msgCarriedItems (1014): the count at 16 and that many (carrier id, item
// id) pairs from 20. Refused when the pairs do not fit the message.
std::optional<std::vector<TIdPair>> ReadCarriedItemsMessage(std::span<const std::uint8_t> message);

// msgModifier (2007), 113 bytes.
struct TModifierMessage {
    std::int32_t Id = 0;
    std::int32_t ModifierId = 0;
    // At most 81 characters.
    std::string Name;
    std::int32_t Value = 0;
};
std::optional<TModifierMessage> ReadModifierMessage(std::span<const std::uint8_t> message);

// msgModifierDef (2009), a TextMessage: the modifier id at 12 and the
// definition text at 16 (at most 513 characters).
struct TModifierDefMessage {
    std::int32_t ModifierId = 0;
    std::string Text;
};
std::optional<TModifierDefMessage> ReadModifierDefMessage(std::span<const std::uint8_t> message);

// msgAddCarriedItem (2011), 25 bytes.
struct TAddCarriedItemMessage {
    std::int32_t CarrierId = 0;
    std::int32_t ItemId = 0;
    std::uint8_t Flag = 0;
};
std::optional<TAddCarriedItemMessage> ReadAddCarriedItemMessage(std::span<const std::uint8_t> message);

// ============================================================================
// Positions and paths
// ============================================================================

// msgThingPosition (2000): 16 id; 20, 24, 28 x, y, z.
std::vector<std::uint8_t> BuildThingPositionMessage(const Thing& thing);

struct TThingPositionMessage {
    std::int32_t Id = 0;
    vn3d::TVector3 Position;
};
std::optional<TThingPositionMessage> ReadThingPositionMessage(std::span<const std::uint8_t> message);

// msgMovePath (2006): aux 1 = start walking; 16 id; 20, 24 the grid column
// and row of the last waypoint; 28 waypoint count; 32 squares left; from 36
// the (column, row) pairs. A path of more than 299 records sends its first
// 299, while the last-waypoint fields keep naming the path's destination.
std::vector<std::uint8_t> BuildMovePathMessage(const Thing& thing, bool walk);

struct TMovePathMessage {
    std::uint32_t Aux = 0;
    std::int32_t Id = 0;
    std::int32_t LastColumn = 0;
    std::int32_t LastRow = 0;
    std::int32_t Count = 0;
    std::int32_t SquaresLeft = 0;
    // Set when the message is at least 44 bytes long, 0 < count < 300 and
    // every pair lies inside the message; the waypoints are then filled.
    // Otherwise the receiver drops the path and asks for one to the last
    // waypoint itself.
    bool HasWaypoints = false;
    std::vector<TGridCell> Waypoints;

    bool StartWalking() const { return Aux == 1; }
};
// Answers nothing for a message shorter than its 36-byte head.
std::optional<TMovePathMessage> ReadMovePathMessage(std::span<const std::uint8_t> message);

// ============================================================================
// Turns and initiative
// ============================================================================

// msgTurn (107): 16 the round number; 20 the id whose turn it is, or -1.
std::vector<std::uint8_t> BuildTurnMessage(std::int32_t round, std::int32_t id);

struct TTurnMessage {
    std::int32_t Round = 0;
    std::int32_t Id = -1;
};
std::optional<TTurnMessage> ReadTurnMessage(std::span<const std::uint8_t> message);

// msgInitiativeAdd (1008): 16 id; 20 initiative total.
struct TInitiativeAddMessage {
    std::int32_t Id = 0;
    std::int32_t Total = 0;
};
std::optional<TInitiativeAddMessage> ReadInitiativeAddMessage(std::span<const std::uint8_t> message);

// msgInitiativeOrder (1013): aux the sender's counter; 16 count; from 20
// the (id, initiative total or position) pairs. At most 999 pairs are
// written.
std::vector<std::uint8_t> BuildInitiativeOrderMessage(std::uint32_t counter, std::span<const TIdPair> pairs);

struct TInitiativeOrderMessage {
    std::uint32_t Counter = 0;
    std::vector<TIdPair> Pairs;
};
// Refused when the pairs do not fit the message.
std::optional<TInitiativeOrderMessage> ReadInitiativeOrderMessage(std::span<const std::uint8_t> message);

// ============================================================================
// Maps
// ============================================================================

// The terrain messages (msgTerrainRow, msgTerrainBlock, msgTerrainCell and
// msgMapProperties) are read by the terrain unit that applies them
// (client/world/terrain_transfer.h).

// msgMapListBegin, msgMapListEntry and msgMapListEnd (1015 to 1017), 2000
// bytes each: 20 SS[255] the map title; 276 the description in a 1025-byte
// field. The receiver keeps the whole 2000 bytes.
struct TMapListEntryMessage {
    std::string Title;
    std::string Description;
    std::array<std::uint8_t, kMapListMessageSize> Bytes{};
};
std::optional<TMapListEntryMessage> ReadMapListEntryMessage(std::span<const std::uint8_t> message);

// ============================================================================
// Time and weather
// ============================================================================

// msgHourOfDay (112), at least 20 bytes: the hour at 16.
std::optional<std::int32_t> ReadHourOfDayMessage(std::span<const std::uint8_t> message);

// msgEnvironment (134), at least 42 bytes.
struct TEnvironmentMessage {
    std::int32_t Hour = 0;
    // 0 none, 1 rain, 2 snow.
    std::int32_t WeatherKind = 0;
    std::int32_t WeatherValue = 0;
    std::uint8_t FogOfWar = 0;
    std::uint8_t Dark = 0;
};
std::optional<TEnvironmentMessage> ReadEnvironmentMessage(std::span<const std::uint8_t> message);

// ============================================================================
// Files and portraits
// ============================================================================

// True for a file name that stays inside the folder it is put in: not
// empty, no NUL, no ":" (drive letters), no leading separator and no "." or
// ".." step; "\\" and "/" both separate steps.
bool IsSafeTransferName(std::string_view name);

// msgSetAvatar (128): 16 id; 20 the portrait file name.
struct TSetAvatarMessage {
    std::int32_t Id = 0;
    std::string FileName;
};
std::optional<TSetAvatarMessage> ReadSetAvatarMessage(std::span<const std::uint8_t> message);

// msgAvatarFileBegin (132) and msgFileBegin (2003): the file name at 16.
// A name that would leave its folder (IsSafeTransferName) is refused, so no
// file outside the portrait or model folder is ever created.
std::optional<std::string> ReadFileBeginMessage(std::span<const std::uint8_t> message);

// msgAvatarFileData (133) and msgFileData (2004): the file's bytes from 16,
// total length - 17 of them (one further byte ends the message). A view
// into the message.
std::optional<std::span<const std::uint8_t>> ReadFileDataMessage(std::span<const std::uint8_t> message);

}  // namespace zarvo
