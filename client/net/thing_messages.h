#pragma once
// The two messages built straight from a thing's fields: its record (class,
// id, position, name, health, control, visibility, speed, heading, map) and
// its stats (abilities and hit points).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zarvo {

class Thing;

inline constexpr std::size_t kThingRecordMessageSize = 265;
inline constexpr std::size_t kThingStatsMessageSize = 56;

// msgThingRecord, 265 bytes: 16 class name SS[100]; 117 id; 121, 125, 129
// position; 133 display name SS[100]; 234 initiative; 238 hit-point
// fraction; 242 zero; 246 control value; 250 visible; 251 speed in feet;
// 255 on ground; 257 heading; 261 the map number of the thing's map.
std::vector<std::uint8_t> BuildThingRecordMessage(const Thing& thing);
// msgThingStats, 56 bytes: 16 id; 20 .. 44 Strength, Dexterity,
// Constitution, Intelligence, Wisdom, Charisma, Fae; 48 HitPoints;
// 52 MaxHitPoints.
std::vector<std::uint8_t> BuildThingStatsMessage(const Thing& thing);

}  // namespace zarvo
