/*
 * Ties the number in a message header's Type word to one name, so that builders, senders and
 * receivers agree on it. The constants are grouped by subject and not by value, so neighbouring
 * numbers can stand in different groups. They are signed while the header and the Build functions
 * use unsigned words; the casts there keep the number because each value is positive. None of them
 * is 0, the answer NetMessageType gives for a message too short to have a header.
 */
#pragma once
// The message types of the game protocol and of the lobby protocol, by name.
//
// msgThingPlaced (119), msgThingRemoved (126) and msgDropAllItems (2010) are
// declared with the world's action-gateway interface, which builds them; they
// are included from there so that every type has exactly one name.

#include <cstdint>

#include "client/world/action_gateway.h"

namespace zarvo {

// Link control and joining.
inline constexpr std::int32_t msgDiscover = 5;
inline constexpr std::int32_t msgGameAnnounce = 6;
// Lies below kFirstAcknowledgedType, as does msgAckList: an acknowledgement that had to be
// acknowledged itself would be answered without end. The acknowledged sequence travels in the
// header's aux word, not in the body.
inline constexpr std::int32_t msgAck = 35;
inline constexpr std::int32_t msgAckList = 36;
// From here on the joining types are above 100, so unlike the discovery and announcement types
// they fall in the acknowledged range.
inline constexpr std::int32_t msgHelloGame = 135;
inline constexpr std::int32_t msgHelloLobby = 136;
inline constexpr std::int32_t msgSyncRequestA = 1011;
inline constexpr std::int32_t msgSyncRequestB = 1012;
inline constexpr std::int32_t msgNewWorld = 1024;

// Things.
inline constexpr std::int32_t msgThingRecord = 103;
inline constexpr std::int32_t msgControlGranted = 104;
inline constexpr std::int32_t msgControlReleased = 105;
inline constexpr std::int32_t msgHealth = 106;
inline constexpr std::int32_t msgThingVisible = 108;
inline constexpr std::int32_t msgSetModel = 111;
inline constexpr std::int32_t msgThingStats = 113;
inline constexpr std::int32_t msgSpawnThing = 114;
inline constexpr std::int32_t msgLunge = 115;
inline constexpr std::int32_t msgNotification = 116;
inline constexpr std::int32_t msgAttackText = 117;
inline constexpr std::int32_t msgSetListText = 118;
// 119 is left out before this line because msgThingPlaced holds it; in the same way 126 is missing
// before msgRequestThing and 2010 before msgAddCarriedItem. Two constants with the same value
// would still compile, and a receiver could not tell their messages apart.
inline constexpr std::int32_t msgCombatAction = 120;
inline constexpr std::int32_t msgAttackRequest = 121;
inline constexpr std::int32_t msgAttackResult = 122;
inline constexpr std::int32_t msgThingBinaryRecord = 123;
inline constexpr std::int32_t msgExecuteVerb = 124;
inline constexpr std::int32_t msgSetHeading = 125;
inline constexpr std::int32_t msgRequestThing = 127;
inline constexpr std::int32_t msgCarriedItems = 1014;
inline constexpr std::int32_t msgModifier = 2007;
inline constexpr std::int32_t msgRequestModifierDef = 2008;
inline constexpr std::int32_t msgModifierDef = 2009;
inline constexpr std::int32_t msgAddCarriedItem = 2011;
inline constexpr std::int32_t msgModifierListBegin = 2012;
inline constexpr std::int32_t msgModifierListEnd = 2013;

// Positions and paths.
inline constexpr std::int32_t msgThingPosition = 2000;
// The numbers 2002 to 2004, between msgThingPosition and this one, belong to the file messages
// further down. Search the whole list, not just the group, before giving out a number.
inline constexpr std::int32_t msgStopPath = 2005;
inline constexpr std::int32_t msgMovePath = 2006;

// Turns and initiative.
inline constexpr std::int32_t msgTurn = 107;
inline constexpr std::int32_t msgInitiativeReset = 1007;
inline constexpr std::int32_t msgInitiativeAdd = 1008;
inline constexpr std::int32_t msgInitiativeRebuild = 1009;
inline constexpr std::int32_t msgInitiativeOrder = 1013;

// Maps and terrain.
inline constexpr std::int32_t msgResetMapState = 109;
inline constexpr std::int32_t msgMapUpdating = 1004;
inline constexpr std::int32_t msgMapUpdated = 1005;
inline constexpr std::int32_t msgTerrainRow = 1006;
inline constexpr std::int32_t msgMapListBegin = 1015;
inline constexpr std::int32_t msgMapListEntry = 1016;
inline constexpr std::int32_t msgMapListEnd = 1017;
inline constexpr std::int32_t msgMapUpdateBegin = 1018;
inline constexpr std::int32_t msgMapUpdateEnd = 1019;
inline constexpr std::int32_t msgTerrainBlock = 1020;
inline constexpr std::int32_t msgTerrainCell = 1021;
inline constexpr std::int32_t msgMapProperties = 1023;

// Time and weather.
inline constexpr std::int32_t msgHourOfDay = 112;
inline constexpr std::int32_t msgEnvironment = 134;

// Files and portraits.
inline constexpr std::int32_t msgSetAvatar = 128;
inline constexpr std::int32_t msgRequestAvatar = 131;
inline constexpr std::int32_t msgAvatarFileBegin = 132;
inline constexpr std::int32_t msgAvatarFileData = 133;
inline constexpr std::int32_t msgRequestModelFile = 2002;
inline constexpr std::int32_t msgFileBegin = 2003;
inline constexpr std::int32_t msgFileData = 2004;

// Lobby.
inline constexpr std::int32_t msgChatText = 3001;
// The header does not say which layout follows a type. Sender and reader must agree on it: a text
// sent through SendLobbyText starts at offset 16, while SendLobbyCommand sends a fixed 24-byte
// body without text.
inline constexpr std::int32_t msgJoinChannel = 3002;
inline constexpr std::int32_t msgChannelNotice = 3004;
inline constexpr std::int32_t msgNamesList = 3008;
inline constexpr std::int32_t msgServerGame = 3009;
inline constexpr std::int32_t msgRequestGameList = 3010;
inline constexpr std::int32_t msgJoinPart = 3011;
inline constexpr std::int32_t msgNick = 3012;
inline constexpr std::int32_t msgQueryInfo = 3014;
inline constexpr std::int32_t msgInfoReply = 3015;
inline constexpr std::int32_t msgChatAction = 3016;

// Datagrams of these types are acknowledged when they carry a link sequence.
inline constexpr std::int32_t kFirstAcknowledgedType = 100;

}  // namespace zarvo
