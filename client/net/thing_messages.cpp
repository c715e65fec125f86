/*
 * Turns a thing's current fields into two fixed-size messages. Both builders append field after
 * field to a writer, so the order of the calls alone decides each offset, and both start with the
 * same 16-byte header. The length in it comes from the size constants and isn't measured, so a
 * changed field needs a changed constant.
 */
#include "client/net/thing_messages.h"

#include "client/net/message_types.h"
#include "client/world/thing.h"
#include "client/world/world_map.h"
#include "platform/binary_io.h"

namespace zarvo {

std::vector<std::uint8_t> BuildThingRecordMessage(const Thing& thing) {
    const TWorld* map = thing.GetWorld();
    platform::BinaryWriter out;
    out.i32(msgThingRecord);
    out.u32(0);
    out.u32(static_cast<std::uint32_t>(kThingRecordMessageSize));
    out.u32(0);
    // A short string fills 101 bytes whatever its length, which keeps the later offsets fixed.
    out.shortString(thing.ClassName(), 100);
    out.i32(thing.NetworkId);
    out.f32(thing.Position.x);
    out.f32(thing.Position.y);
    out.f32(thing.Position.z);
    out.shortString(thing.GetDisplayName(), 100);
    out.i32(thing.GetInitiative());
    out.f32(thing.HitPointFraction());
    out.u32(0);
    out.i32(thing.ControlValue);
    out.u8(thing.Visible);
    out.i32(thing.Speed);
    out.u8(thing.OnGround);
    out.u8(0);
    out.f32(thing.Heading);
    // A thing that is on no map reports map number 0.
    out.i32(map ? map->MapNumber : 0);
    return out.take();
}

std::vector<std::uint8_t> BuildThingStatsMessage(const Thing& thing) {
    platform::BinaryWriter out;
    out.i32(msgThingStats);
    out.u32(0);
    out.u32(static_cast<std::uint32_t>(kThingStatsMessageSize));
    out.u32(0);
    out.i32(thing.NetworkId);
    for (std::int32_t v : {thing.Strength, thing.Dexterity, thing.Constitution, thing.Intelligence, thing.Wisdom,
                           thing.Charisma, thing.Fae, thing.HitPoints, thing.MaxHitPoints})
        out.i32(v);
    return out.take();
}

}  // namespace zarvo
