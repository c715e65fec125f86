/*
 * Collects message bytes for a batch and serializes a dropped item into the fixed layout that the
 * protocol expects.
 */
#include "client/world/action_gateway.h"

#include "client/world/thing.h"
#include "platform/binary_io.h"

namespace zarvo {

TActionGateway* ActionGateway = nullptr;

void TMessageBatch::Append(const void* data, std::size_t size) {
    // A zero size returns before data is used, so an empty span may bring a null pointer.
    if (size == 0) return;
    auto* bytes = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), bytes, bytes + size);
}

std::vector<std::uint8_t> BuildDropItemMessage(const Thing& item) {
    platform::BinaryWriter out;
    out.i32(msgThingPlaced);
    out.i32(0);
    // Total length, header included: five integers and seven floats of 4 bytes each.
    out.i32(48);
    out.i32(0);
    out.i32(item.NetworkId);
    out.f32(item.Position.x);
    out.f32(item.Position.y);
    out.f32(item.Position.z);
    out.f32(item.MoveTarget.x);
    out.f32(item.MoveTarget.y);
    out.f32(item.MoveTarget.z);
    out.f32(item.Step);
    return out.take();
}

}  // namespace zarvo
